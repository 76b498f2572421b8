#!/usr/bin/env python3
"""Fails on an include line or a link that goes against docs/architecture.md.

Each source folder belongs to one layer; a file may include headers of its own
layer and of the layers below it. The upward includes the architecture names
are listed in ALLOWED. The link lists of the areas (the DEPS of each
kv_add_area call in a CMakeLists.txt) are read too:
- an area links only areas of its own layer or below (ALLOWED again);
- no two areas link each other, through any path, save inside a group of
  GROUPS (areas that call each other and link as one);
- each area of a group links every other area of it, directly or through
  the areas it links, so that whatever links one shared library of a group
  loads the whole group;
- a file of an area includes a header of another area only when its area
  links that one (directly or through the areas it links), so that the game
  libraries' order holds for their includes as well;
- above the platform, only the program (apps/) includes the Linux platform's
  headers (engine/platformLinux/); the rest reach it through engine/platform.
Both include forms are read: "quoted" (the file's own folder first) and
<angled> (the include path only).
Run from anywhere:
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
    ("engine/vfx/", 6), ("engine/vfx/choreo/", 7),
    ("engine/game/", 7), ("engine/editor/", 7),
    ("src/", 8), ("game/", 8),
    ("apps/", 9),
]
NAMES = {1: "platform", 2: "math", 3: "core and console", 4: "sim and collision", 5: "graphics",
         6: "scene and world areas", 7: "engine main", 8: "game", 9: "program"}
# Upward includes and links the architecture names: (including folder, included folder).
ALLOWED = [
    # Platform, core and console call each other and link as a group.
    ("engine/platform/", "engine/core/"), ("engine/platform/", "engine/console/"),
    ("engine/platformLinux/", "engine/core/"), ("engine/platformLinux/", "engine/console/"),
]
# Areas that call each other and link as one. Math sits inside the first: it
# links only the platform, which links core and console, which link math.
GROUPS = [
    {"kv_platform", "kv_math", "kv_core", "kv_console"},
    {"kv_sim", "kv_collision"},
    {"kv_gameObjectSystem", "kv_gameMessage"},
]
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# Folders only the platform and the program may include from above.
PRIVATE = [("engine/platformLinux/", ("engine/platformLinux/", "engine/platform/", "apps/"),
            "the Linux platform, reached through engine/platform")]
AREA_RE = re.compile(r"\bkv_add_area\s*\(([^)]*)\)")
SOURCE_DIRS = ["engine", "game", "src", "apps"]
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl", ".inc")


def layer_of(rel):
    best = None
    for prefix, layer in LAYERS:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def allowed(including, included):
    return any(including.startswith(a) and included.startswith(b) for a, b in ALLOWED)


def resolve(root, including, name, quoted=True):
    # Same search order as the build: the file's own folder (quoted form only), then engine/, then the root.
    bases = [os.path.join(root, "engine"), root]
    if quoted:
        bases.insert(0, os.path.dirname(including))
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def walk_sources(root, suffixes):
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(suffixes):
                    path = os.path.join(folder, name)
                    yield path, os.path.relpath(path, root)


def read_areas(root):
    """{library: (CMakeLists.txt, [folders], [linked libraries])} from the kv_add_area calls."""
    areas = {}
    for path, rel in walk_sources(root, ("CMakeLists.txt",)):
        with open(path, encoding="utf-8", errors="replace") as listing:
            text = re.sub(r"#[^\n]*", "", listing.read())
        here = os.path.dirname(rel)
        for call in AREA_RE.finditer(text):
            words = call.group(1).split()
            folders, links, part = [here], [], None
            for word in words[1:]:
                if word in ("DIRS", "DEPS", "SYSTEM"):
                    part = word
                elif part == "DIRS":
                    folders.append(os.path.normpath(os.path.join(here, word)))
                elif part == "DEPS" and word.startswith("kv_"):
                    links.append(word)
            areas["kv_" + words[0]] = (rel, folders, links)
    return areas


def reachable(areas, start):
    seen, todo = set(), [start]
    while todo:
        for linked in areas.get(todo.pop(), (None, [], []))[2]:
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def same_group(a, b):
    return a == b or any(a in group and b in group for group in GROUPS)


def check_links(areas, problems):
    reach = {name: reachable(areas, name) for name in areas}
    for name, (listing, folders, links) in sorted(areas.items()):
        mine = layer_of(folders[0] + "/")
        for linked in links:
            if linked not in areas:
                continue
            theirs = layer_of(areas[linked][1][0] + "/")
            if mine and theirs and theirs > mine and not allowed(folders[0] + "/", areas[linked][1][0] + "/"):
                problems.append(f"{listing}: {name} links {linked} ({NAMES[theirs]}) from {NAMES[mine]}")
    reported = set()
    for name in sorted(areas):
        loop = sorted(other for other in reach[name] if name in reach[other] and not same_group(name, other))
        cycle = tuple(sorted(set(loop) | {name}))
        if loop and cycle not in reported:
            reported.add(cycle)
            names = ", ".join(cycle[:-1]) + " and " + cycle[-1]
            problems.append(f"{areas[name][0]}: {names} link each other")
    for group in GROUPS:
        for name in sorted(group & areas.keys()):
            for other in sorted((group & areas.keys()) - reach[name] - {name}):
                problems.append(f"{areas[name][0]}: {name} does not link {other} of its group")
    return reach


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    problems = []
    areas = read_areas(root)
    reach = check_links(areas, problems)
    area_of_folder = {folder: name for name, (_, folders, _) in areas.items() for folder in folders}

    def area_of(rel):
        folder = os.path.dirname(rel)
        while folder and folder not in area_of_folder:
            folder = os.path.dirname(folder)
        return area_of_folder.get(folder)

    for path, rel in walk_sources(root, SUFFIXES):
        mine = layer_of(rel)
        if mine is None:
            continue
        my_area = area_of(rel)
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                quoted = match.group(1) is not None
                target = resolve(root, path, match.group(1) if quoted else match.group(2), quoted)
                if target is None:
                    continue
                private = next((p for p in PRIVATE if target.startswith(p[0]) and not rel.startswith(p[1])), None)
                if private:
                    problems.append(f"{rel}:{number}: includes {target} ({private[2]}) from {NAMES[mine]}")
                    continue
                theirs = layer_of(target)
                if theirs is not None and theirs > mine and not allowed(rel, target):
                    problems.append(f"{rel}:{number}: includes {target} ({NAMES[theirs]}) from {NAMES[mine]}")
                    continue
                their_area = area_of(target)
                if my_area and their_area and not same_group(my_area, their_area) and \
                        not any(same_group(linked, their_area) for linked in reach[my_area]):
                    problems.append(f"{rel}:{number}: includes {target} of {their_area}, which {my_area} does not link")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include lines or links go against docs/architecture.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
