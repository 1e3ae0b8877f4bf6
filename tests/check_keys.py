"""Every language key that the code looks up has a text in en.json, and the
other language files hold the same keys with the same placeholders.

    check_keys.py PLUGIN_DIR [--complete]

With --complete every other language file must also hold every key of
en.json.

A key is a string literal of the sources (plugin/**/*.cpp, *.h) that is
passed to a look-up (L, L8, Loc, LocVars, TR, TRVar) or that lies in a
namespace of the keys (the part before the first dot of any en.json key,
such as "dialog." or "language."). Literals that end in a dot are prefixes
of keys built at run time and are not checked.
"""

import json
import os
import re
import sys

LOOKUP = re.compile(r'\b(?:L|L8|Loc|LocVars|TR|TRVar)\s*\(\s*L?"((?:[^"\\\n]|\\.)*)"')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
KEY_SHAPE = re.compile(r"^[a-z][a-z0-9_]*(\.[a-z0-9_]+)+$")
BRACES = re.compile(r"\{[a-z_]+\}")
PRINTF = re.compile(r"%[-+ 0#]*\d*[diu]")
LANGUAGES = ("en", "de", "uk", "ru")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def without_comments(text):
    """The source with its comments blanked; string and character literals stay."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def used_keys(root, namespaces):
    """Key -> first source file that uses it."""
    found = {}
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = without_comments(f.read())
            keys = [m.group(1) for m in LOOKUP.finditer(text)]
            keys += [m.group(1) for m in LITERAL.finditer(text)
                     if KEY_SHAPE.match(m.group(1)) and m.group(1).split(".", 1)[0] in namespaces]
            for key in keys:
                if not key.endswith("."):
                    found.setdefault(key, path)
    return found


def main(argv):
    plugin = argv[1]
    complete = "--complete" in argv[2:]
    lang_dir = os.path.join(plugin, "language")
    texts = {code: load(os.path.join(lang_dir, code + ".json")) for code in LANGUAGES}
    en = texts["en"]
    namespaces = {k.split(".", 1)[0] for k in en}
    problems = []
    used = used_keys(plugin, namespaces)
    for key, path in sorted(used.items()):
        if key not in en:
            problems.append("%s: key %r has no text in en.json" % (os.path.relpath(path, plugin), key))
    for code in LANGUAGES[1:]:
        for key, value in en.items():
            other = texts[code].get(key)
            if other is None:
                if complete:
                    problems.append("%s.json: no text for %r" % (code, key))
                continue
            if sorted(BRACES.findall(value)) != sorted(BRACES.findall(other)):
                problems.append("%s.json: %r has other placeholders than in en.json" % (code, key))
            if len(PRINTF.findall(value)) != len(PRINTF.findall(other)):
                problems.append("%s.json: %r has another number of integer fields" % (code, key))
        for key in texts[code]:
            if key not in en:
                problems.append("%s.json: %r is not in en.json" % (code, key))
    for p in problems:
        print(p)
    print("check_keys: %d keys used, %d problem(s)" % (len(used), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
