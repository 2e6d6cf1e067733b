#!/usr/bin/env python3
"""Checks that every #include in app/ goes down the layer order of app/README.md.

The order is read from the table under "## Layers" in app/README.md: one row per layer, lowest
first, its folders in backticks in the second column. A folder may include folders of lower rows
and the engine; nothing of its own row (folders in one row stand side by side) and nothing above.
engine/ includes nothing of app/ or localbackend/, and localbackend/ nothing of app/.
Prints every include that breaks the order and exits 1 if there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]((?:app|engine|localbackend)/[^">]+)[">]')


def read_layers():
    """Folder name -> row number, from the table of app/README.md."""
    ranks = {}
    in_section = False
    row = 0
    with open(os.path.join(ROOT, "app", "README.md"), encoding="utf-8") as readme:
        for line in readme:
            if line.startswith("## "):
                in_section = line.strip() == "## Layers"
                continue
            if not in_section or not line.startswith("|"):
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if len(cells) < 2 or set(cells[0]) <= set("-: "):
                continue
            folders = re.findall(r"`([^`]+)`", cells[1])
            if not folders:
                continue
            row += 1
            for folder in folders:
                ranks[folder.rstrip("/")] = row
    return ranks


def sources(top):
    for directory, _, files in os.walk(os.path.join(ROOT, top)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, ROOT).replace(os.sep, "/")


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def app_folder(path):
    """The layer folder of a path below app/: its first folder, or the entry point's file stem."""
    parts = path.split("/")
    if len(parts) == 2:
        return os.path.splitext(parts[1])[0]
    return parts[1]


def main():
    ranks = read_layers()
    if not ranks:
        print("check_layers: no layer table under '## Layers' in app/README.md")
        return 1
    faults = []
    for path in sources("app"):
        own = app_folder(path)
        if own not in ranks:
            faults.append(f"{path}: folder '{own}' has no row in the layer table of app/README.md")
            continue
        for number, target in includes(path):
            top = target.split("/")[0]
            if top == "localbackend":
                faults.append(f"{path}:{number}: includes {target} (the app reaches the backend only over the wire)")
                continue
            if top != "app":
                continue
            other = app_folder(target)
            if other == own:
                continue
            if other not in ranks:
                faults.append(f"{path}:{number}: includes {target}, whose folder has no row in the layer table")
            elif ranks[other] >= ranks[own]:
                where = "its own row" if ranks[other] == ranks[own] else "a higher row"
                faults.append(f"{path}:{number}: {own} includes {target} ({other} is in {where})")
    for top, banned in (("engine", ("app", "localbackend")), ("localbackend", ("app",))):
        for path in sources(top):
            for number, target in includes(path):
                if target.split("/")[0] in banned:
                    faults.append(f"{path}:{number}: {top} includes {target}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer order")
        return 1
    print(f"check_layers: {len(ranks)} app folders in order, engine/ and localbackend/ stand alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
