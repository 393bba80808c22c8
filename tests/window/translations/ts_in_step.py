#!/usr/bin/env python3
"""Runs lupdate over the window's sources into copies of the committed .ts files and fails when
that changes what they hold: a text in the code with no entry (lupdate adds it unfinished) or an
entry whose text has left the code (lupdate marks it vanished or obsolete).
Usage: ts_in_step.py LUPDATE SOURCE_TREE LANGUAGE..."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def entries(path):
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            found[(name, message.findtext("source"))] = translation.get("type", "finished")
    return found


def main():
    lupdate, tree, languages = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        copies = []
        for language in languages:
            committed = os.path.join(tree, "src/window/translations", f"tessaly_{language}.ts")
            copy = os.path.join(scratch, f"tessaly_{language}.ts")
            shutil.copyfile(committed, copy)
            copies.append((language, committed, copy))
        subprocess.run([lupdate, "-silent", "-locations", "none", "-I", "src", "src/window", "-ts"] +
                       [c for _, _, c in copies], cwd=tree, check=True)
        for language, committed, copy in copies:
            before, after = entries(committed), entries(copy)
            for key, state in sorted(after.items()):
                if key not in before:
                    failures.append(f"{language}: no entry for {key[0]}: {key[1]!r}")
                elif state != "finished":
                    failures.append(f"{language}: {state}: {key[0]}: {key[1]!r}")
    for line in failures:
        print(line)
    print(f"{len(languages)} languages checked, {len(failures)} entries missing or out of step")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
