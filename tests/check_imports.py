#!/usr/bin/env python3
"""Checks that every deliverable imports only DLLs that Windows itself ships,
so that no MinGW runtime DLL has to lie beside it."""
import re
import subprocess
import sys

SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll",
          "uxtheme.dll", "winhttp.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll",
          "comdlg32.dll", "shlwapi.dll"}


def main():
    objdump, files = sys.argv[1], sys.argv[2:]
    failed = False
    for f in files:
        text = subprocess.run([objdump, "-p", f], check=True, capture_output=True, text=True).stdout
        names = sorted({n.lower() for n in re.findall(r"DLL Name: (\S+)", text)})
        foreign = [n for n in names if n not in SYSTEM]
        print(f"{f}: {' '.join(names)}")
        if foreign:
            failed = True
            print(f"FAIL {f} needs {' '.join(foreign)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
