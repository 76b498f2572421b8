#!/usr/bin/env python3
"""Fails on an include line, a link or a hook against the area table (docs/areas.txt).

Each row of the table gives an area's folders, layer, public headers, the areas
it may include and link, and the hook slots it declares and fills. A file may
include headers of its own layer and of the layers below it (and of its group,
named in the table). The link lists of the areas (the DEPS of each kv_add_area
call in a CMakeLists.txt) are read too:
- every area has a row, and every row an area (or a program folder);
- a file includes another area's header only when that header is public and
  its row lets it include that area; an area links only the areas its row names;
- every hook slot a file declares (KV_DECLARE_HOOK...) is in its area's row,
  every row's slot is declared, and each declared slot is filled by some row;
- an area links only areas of its own layer or below (its group excepted);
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

TABLE = os.path.join("docs", "areas.txt")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# Folders only the platform and the program may include from above.
PRIVATE = [("engine/platformLinux/", ("engine/platformLinux/", "engine/platform/", "apps/"),
            "the Linux platform, reached through engine/platform")]
AREA_RE = re.compile(r"\bkv_add_area\s*\(([^)]*)\)")
SOURCE_DIRS = ["engine", "game", "src", "apps"]
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl", ".inc")


LAYERS, NAMES, GROUPS, ROWS = [], {}, [], {}


def read_table(root):
    """Fills LAYERS, NAMES, GROUPS and ROWS ({area: {key: [words]}}) from the table."""
    del LAYERS[:], GROUPS[:]
    NAMES.clear(), ROWS.clear()
    row, key = None, None
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            text = line.split("#", 1)[0].rstrip()
            if not text:
                continue
            words = text.split()
            if not line[0].isspace():
                row = None
                if words[0] == "layer":
                    NAMES[int(words[1])] = " ".join(words[2:])
                elif words[0] == "group":
                    GROUPS.append(set(words[1:]))
                elif words[0] == "area":
                    row = ROWS.setdefault(words[1], {"line": number})
                continue
            if row is None:
                continue
            if words[0] in ("folders", "layer", "public", "includes", "declares", "fills"):
                key, words = words[0], words[1:]
            row.setdefault(key, []).extend(w for w in words if w != "-")
    for name, row in ROWS.items():
        for folder in row.get("folders", []):
            LAYERS.append((folder.rstrip("/") + "/", int(row["layer"][0]), name))


def layer_of(rel):
    best = None
    for prefix, layer, _ in LAYERS:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def row_of(rel):
    best = None
    for prefix, _, name in LAYERS:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, name)
    return best[1] if best else None


def allowed(including, included):
    a, b = row_of(including), row_of(included)
    return a is not None and b is not None and same_group(a, b)


def may_include(mine, theirs):
    wanted = ROWS.get(mine, {}).get("includes", [])
    return "*" in wanted or theirs in wanted or same_group(mine, theirs)


def is_public(area, target):
    row = ROWS.get(area, {})
    public = row.get("public", [])
    if "*" in public:
        return True
    first = row.get("folders", [""])[0]
    return os.path.relpath(target, first) in public


HOOK_RE = re.compile(r"\bKV_DECLARE_HOOK(_TABLE)?\(")


def declared_hooks(text):
    """The slot or table of each KV_DECLARE_HOOK / KV_DECLARE_HOOK_TABLE (an element index dropped)."""
    names = []
    for match in HOOK_RE.finditer(text):
        i, depth = match.end(), 0
        j = i
        while j < len(text):
            c = text[j]
            if c in "([":
                depth += 1
            elif c in ")]":
                if depth == 0:
                    break
                depth -= 1
            elif c == "," and depth == 0:
                break
            j += 1
        name = re.sub(r"\[\d+\]$", "", text[i:j].strip())
        if name and name != "slot" and name not in names:
            names.append(name)
    return names


def check_hooks(root, areas, area_of, problems):
    found = {}
    for path, rel in walk_sources(root, SUFFIXES):
        area = area_of(rel)
        if not area or os.path.basename(rel).lower() == "hooklist.h":
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for name in declared_hooks(source.read()):
                found.setdefault(area, {}).setdefault(name, rel)
    filled = {name for row in ROWS.values() for name in row.get("fills", [])}
    declared = {name for row in ROWS.values() for name in row.get("declares", [])}
    for area, names in sorted(found.items()):
        for name, rel in names.items():
            if name not in ROWS.get(area, {}).get("declares", []):
                problems.append(f"{rel}: {area} declares the hook {name}, which its row in {TABLE} does not name")
    for area, row in sorted(ROWS.items()):
        for name in row.get("declares", []):
            if name not in found.get(area, {}):
                problems.append(f"{TABLE}:{row['line']}: {area} declares the hook {name}, which no file of it declares")
            elif name not in filled:
                problems.append(f"{TABLE}:{row['line']}: {area} declares the hook {name}, which no area fills")
        for name in row.get("fills", []):
            if name not in declared:
                problems.append(f"{TABLE}:{row['line']}: {area} fills the hook {name}, which no area declares")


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
        if name not in ROWS:
            problems.append(f"{listing}: {name} has no row in {TABLE}")
        elif sorted(ROWS[name].get("folders", [])) != sorted(folders):
            problems.append(f"{listing}: {name}'s folders differ from its row in {TABLE}")
    for name, row in sorted(ROWS.items()):
        if name not in areas and "*" not in row.get("includes", []):
            problems.append(f"{TABLE}:{row['line']}: {name} is no area")
    for name, (listing, folders, links) in sorted(areas.items()):
        mine = layer_of(folders[0] + "/")
        for linked in links:
            if linked not in areas:
                continue
            if name in ROWS and not may_include(name, linked):
                problems.append(f"{listing}: {name} links {linked}, which its row in {TABLE} does not name")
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
    read_table(root)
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
                    continue
                including = my_area or row_of(rel)
                if their_area and including and their_area != including:
                    if not may_include(including, their_area):
                        problems.append(f"{rel}:{number}: includes {target} of {their_area}, "
                                        f"which the row of {including} in {TABLE} does not name")
                    elif not is_public(their_area, target):
                        problems.append(f"{rel}:{number}: includes {target}, "
                                        f"which the row of {their_area} in {TABLE} does not call public")
    check_hooks(root, areas, area_of, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include lines, links or hooks go against {TABLE}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
