#!/usr/bin/env python3
"""Fails on an include line that goes against the layers of docs/architecture.md.

Each source folder belongs to one layer; a file may include headers of its own
layer and of the layers below it. Layers that call each other by design are
grouped (core and console; sim and collision), and the upward includes the
architecture names are listed in ALLOWED. Run from anywhere:
  python3 tools/checkIncludes/checkIncludes.py [repository root]
"""
import os
import re
import sys

# Folder prefixes (repository-relative, longest match wins) and their layer.
LAYERS = [
    ("engine/platformLinux/", 1), ("engine/platform/", 1),
    ("engine/math/", 2),
    ("engine/core/", 3), ("engine/console/", 3),
    ("engine/sim/", 4), ("engine/collision/", 4),
    ("engine/dgl/", 5),
    ("engine/i18n/", 6), ("engine/audio/", 6), ("engine/gui/", 6), ("engine/sceneGraph/", 6),
    ("engine/terrain/", 6), ("engine/ts/", 6), ("engine/interior/", 6), ("engine/lightingSystem/", 6),
    ("engine/vfx/", 6),
    ("engine/game/", 7), ("engine/editor/", 7),
    ("src/", 8), ("game/", 8),
    ("apps/", 9),
]
NAMES = {1: "platform", 2: "math", 3: "core and console", 4: "sim and collision", 5: "graphics",
         6: "scene and world areas", 7: "engine main", 8: "game", 9: "program"}
# Upward includes the architecture names: (including folder, included folder).
ALLOWED = [
    # Platform, core and console call each other and link as a group.
    ("engine/platform/", "engine/core/"), ("engine/platform/", "engine/console/"),
    ("engine/platformLinux/", "engine/core/"), ("engine/platformLinux/", "engine/console/"),
]
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_DIRS = ["engine", "game", "src", "apps"]
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def layer_of(rel):
    best = None
    for prefix, layer in LAYERS:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def resolve(root, including, name):
    # Same search order as the build: the file's own folder, then engine/, then the root.
    for base in (os.path.dirname(including), os.path.join(root, "engine"), root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    problems = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                mine = layer_of(rel)
                if mine is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE_RE.match(line)
                        if not match:
                            continue
                        target = resolve(root, path, match.group(1))
                        if target is None:
                            continue
                        theirs = layer_of(target)
                        allowed = any(rel.startswith(a) and target.startswith(b) for a, b in ALLOWED)
                        if theirs is not None and theirs > mine and not allowed:
                            problems.append(f"{rel}:{number}: includes {target} ({NAMES[theirs]}) from {NAMES[mine]}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include lines go against docs/architecture.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
