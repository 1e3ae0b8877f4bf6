#!/usr/bin/env python3
"""Checks the export tables of both plug-in builds: plain names at their
interface ordinals, nothing decorated, nothing extra."""
import re
import subprocess
import sys

# The host interface: name -> ordinal.
INTERFACE = {
    "FsContentGetDefaultViewW": 1, "FsContentGetDefaultSortOrder": 2,
    "FsContentGetValueW": 3, "FsContentGetSupportedFieldW": 4,
    "FsContentGetSupportedField": 5, "FsGetDefRootNameW": 6,
    "FsSetDefaultParams": 7, "FsExtractCustomIconW": 8, "FsGetLocalNameW": 9,
    "FsLinksToLocalFiles": 10, "FsStatusInfoW": 11, "FsRemoveDirW": 12,
    "FsDeleteFileW": 13, "FsMkDirW": 14, "FsPutFileW": 15, "FsExecuteFileW": 16,
    "FsFindClose": 17, "FsFindNextW": 18, "FsFindFirstW": 19, "FsInitW": 20,
}
# The entry points built so far; each must be present.
REQUIRED = ["FsGetDefRootNameW", "FsSetDefaultParams", "FsInitW",
            "FsFindFirstW", "FsFindNextW", "FsFindClose",
            "FsExecuteFileW", "FsLinksToLocalFiles", "FsGetLocalNameW",
            "FsContentGetSupportedField", "FsContentGetSupportedFieldW",
            "FsContentGetDefaultSortOrder", "FsContentGetDefaultViewW",
            "FsContentGetValueW", "FsExtractCustomIconW",
            "FsStatusInfoW", "FsRemoveDirW", "FsDeleteFileW", "FsMkDirW", "FsPutFileW"]


def exports(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    base = int(re.search(r"Ordinal Base (\d+)", text).group(1))
    table = text.split("[Ordinal/Name Pointer] Table", 1)[1]
    found = {}
    for idx, name in re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M):
        found[name] = int(idx) + base
    return found


def check(objdump, dll):
    errors = []
    found = exports(objdump, dll)
    for name, ordinal in found.items():
        if name not in INTERFACE:
            errors.append(f"{dll}: unexpected export {name}")
        elif INTERFACE[name] != ordinal:
            errors.append(f"{dll}: {name} at ordinal {ordinal}, expected {INTERFACE[name]}")
    for name in REQUIRED:
        if name not in found:
            errors.append(f"{dll}: {name} is missing")
    print(f"{dll}: " + ", ".join(f"{n}@{o}" for n, o in sorted(found.items(), key=lambda x: x[1])))
    return errors


def main():
    objdump, dlls = sys.argv[1], sys.argv[2:]
    errors = []
    for dll in dlls:
        errors += check(objdump, dll)
    for e in errors:
        print("FAIL " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
