#!/usr/bin/env python3
"""Writes the source models of the bundled shapes as glTF 2.0 (one .gltf
file each, buffers embedded) and their textures as PNG, with the standard
library only. The build turns each .gltf into a .dts with kvshape.

    python3 content/shapes/src/makeModels.py      # rewrites content/shapes/<name>/

Axes are glTF's (+Y up, +Z forward); kvshape turns them into the engine's
(+Z up, +Y forward). Node names carry the shape maker's conventions:
"detail-N" marks a detail level of pixel size N, "Collision-N" and "LOS-N"
collision levels; a mesh node "<object>-<N>" is object <object> at the
level N ("Col-N" and "LOSCol-N" at the collision levels); an animation
"<name>_blend" is a blend sequence, "<name>_once" plays once, any other
name loops. The one-detail props (house, tree, cliff) mark their detail at
4 pixels: a shape's smallest detail size is also where its shadow ends.
"""
import base64, json, math, os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)


def png(path, w, h, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(w) for c in pixel(x, y)) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def palette_png(path, colours):
    """A 16x16 texture of four 8x8 tiles; tile i is at uv (0.25 + 0.5 (i % 2), 0.25 + 0.5 (i // 2))."""
    png(path, 16, 16, lambda x, y: colours[(x // 8) + 2 * (y // 8)])


def tile_uv(i):
    return (0.25 + 0.5 * (i % 2), 0.25 + 0.5 * (i // 2))


class Gltf:
    def __init__(self):
        self.blob = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "kvgame makeModels.py"}, "scenes": [{"nodes": []}],
                    "scene": 0, "nodes": [], "meshes": [], "accessors": [], "bufferViews": [], "materials": [],
                    "textures": [], "images": [], "samplers": [{}]}

    def view(self, data, target=None):
        while len(self.blob) % 4:
            self.blob.append(0)
        v = {"buffer": 0, "byteOffset": len(self.blob), "byteLength": len(data)}
        if target:
            v["target"] = target
        self.blob += data
        self.doc["bufferViews"].append(v)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, ctype=5126, target=None):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = [c for v in values for c in (v if isinstance(v, (list, tuple)) else [v])]
        fmt = {5126: "f", 5123: "H", 5121: "B"}[ctype]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        a = {"bufferView": self.view(data, target), "componentType": ctype, "count": len(values), "type": kind}
        if kind == "VEC3" and ctype == 5126:
            a["min"] = [min(v[i] for v in values) for i in range(3)]
            a["max"] = [max(v[i] for v in values) for i in range(3)]
        if kind == "SCALAR" and ctype == 5126:
            a["min"], a["max"] = [min(values)], [max(values)]
        self.doc["accessors"].append(a)
        return len(self.doc["accessors"]) - 1

    def material(self, name, image):
        if not self.doc["images"]:
            self.doc["images"].append({"uri": image})
            self.doc["textures"].append({"source": 0, "sampler": 0})
        self.doc["materials"].append({"name": name, "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                                             "metallicFactor": 0.0}})
        return len(self.doc["materials"]) - 1

    def mesh(self, name, tris, material, joints=None, weights=None):
        """tris: list of triangles, each three (position, uv) corners."""
        pos, uv, nrm, idx = [], [], [], []
        jnt, wgt = [], []
        for t in tris:
            a, b, c = (p for p, _ in t)
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
            l = math.sqrt(sum(x * x for x in n)) or 1.0
            n = [x / l for x in n]
            for p, t_uv in t:
                key = (tuple(p), tuple(t_uv), tuple(round(x, 5) for x in n))
                idx.append(len(pos))
                pos.append(list(p)), uv.append(list(t_uv)), nrm.append(n)
                if joints:
                    j, w = joints(p), weights(p)
                    jnt.append(j), wgt.append(w)
        attrs = {"POSITION": self.accessor(pos, "VEC3", target=34962),
                 "NORMAL": self.accessor(nrm, "VEC3", target=34962),
                 "TEXCOORD_0": self.accessor(uv, "VEC2", target=34962)}
        if joints:
            attrs["JOINTS_0"] = self.accessor(jnt, "VEC4", 5121, 34962)
            attrs["WEIGHTS_0"] = self.accessor(wgt, "VEC4", target=34962)
        prim = {"attributes": attrs, "indices": self.accessor(idx, "SCALAR", 5123, 34963), "material": material}
        self.doc["meshes"].append({"name": name, "primitives": [prim]})
        return len(self.doc["meshes"]) - 1

    def node(self, name, parent=None, mesh=None, t=None, r=None, s=None, skin=None):
        n = {"name": name}
        if mesh is not None:
            n["mesh"] = mesh
        if skin is not None:
            n["skin"] = skin
        if t:
            n["translation"] = list(t)
        if r:
            n["rotation"] = list(r)
        if s:
            n["scale"] = list(s)
        self.doc["nodes"].append(n)
        i = len(self.doc["nodes"]) - 1
        if parent is None:
            self.doc["scenes"][0]["nodes"].append(i)
        else:
            self.doc["nodes"][parent].setdefault("children", []).append(i)
        return i

    def animation(self, name, channels):
        """channels: (node, path, times, values)."""
        samplers, chans = [], []
        for node, path, times, values in channels:
            kind = "VEC4" if path == "rotation" else "VEC3"
            samplers.append({"input": self.accessor(times, "SCALAR"), "output": self.accessor(values, kind),
                             "interpolation": "LINEAR"})
            chans.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        self.doc.setdefault("animations", []).append({"name": name, "samplers": samplers, "channels": chans})

    def save(self, path):
        self.doc["buffers"] = [{"byteLength": len(self.blob),
                                "uri": "data:application/octet-stream;base64," + base64.b64encode(self.blob).decode()}]
        if not self.doc["images"]:
            for k in ("images", "textures", "samplers"):
                del self.doc[k]
        with open(path, "w") as f:
            json.dump(self.doc, f, indent=1)
            f.write("\n")


def box_tris(lo, hi, tiles=(0, 0, 0, 0, 0, 0), faces_kept=(True,) * 6):
    """Twelve outward triangles of an axis box; tiles: the texture tile of each face (+x -x +y -y +z -z),
    faces_kept: which of those faces it has."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)),
             ((x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)),
             ((x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)),
             ((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)),
             ((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)),
             ((x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0))]
    out = []
    for f, tile, kept in zip(faces, tiles, faces_kept):
        if not kept:
            continue
        cu, cv = tile_uv(tile)
        uvs = [(cu - 0.2, cv + 0.2), (cu + 0.2, cv + 0.2), (cu + 0.2, cv - 0.2), (cu - 0.2, cv - 0.2)]
        out.append([(f[0], uvs[0]), (f[1], uvs[1]), (f[2], uvs[2])])
        out.append([(f[0], uvs[0]), (f[2], uvs[2]), (f[3], uvs[3])])
    return out


def pyramid_tris(lo, hi, apex, tile):
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    cu, cv = tile_uv(tile)
    c = [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)]  # base corners at height y0
    uv = (cu, cv)
    out = []
    # Outward slopes; the base faces down.
    for i in range(4):
        a, b = c[i], c[(i + 1) % 4]
        out.append([(b, uv), (apex, uv), (a, uv)])
    out.append([(c[0], uv), (c[2], uv), (c[1], uv)])
    out.append([(c[0], uv), (c[3], uv), (c[2], uv)])
    return out


def cone_tris(radius, y0, y1, sides, tile, base=True):
    """A cone of the given sides standing on y0, its apex at y1, with or without its base."""
    uv = tile_uv(tile)
    out = []
    for i in range(sides):
        a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
        p0 = (radius * math.cos(a0), y0, -radius * math.sin(a0))
        p1 = (radius * math.cos(a1), y0, -radius * math.sin(a1))
        out.append([(p0, uv), (p1, uv), ((0.0, y1, 0.0), uv)])
        if base:
            out.append([(p1, uv), (p0, uv), ((0.0, y0, 0.0), uv)])
    return out


def quat_axis(axis, angle):
    s = math.sin(angle / 2)
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)]


def make_box(folder):
    palette_png(os.path.join(folder, "box.png"), [(200, 60, 40), (40, 160, 60), (50, 70, 200), (230, 210, 60)])
    g = Gltf()
    mat = g.material("box", "box.png")
    root = g.node("box")
    g.node("box-64", root, g.mesh("box64", box_tris((-1, 0, -1), (1, 2, 1), (0, 0, 1, 1, 2, 2)), mat))
    g.node("box-16", root, g.mesh("box16", box_tris((-1, 0, -1), (1, 2, 1), (3, 3, 3, 3, 3, 3)), mat))
    g.node("Col-1", root, g.mesh("col", box_tris((-1, 0, -1), (1, 2, 1)), mat))
    lid = g.node("lid", root, t=(0, 2, 0))
    g.node("lid-64", lid, g.mesh("lid64", box_tris((-0.5, 0, -0.5), (0.5, 0.5, 0.5), (3,) * 6), mat))
    g.node("eye", root, t=(0, 1.5, 0.5))
    g.node("cam", root, t=(0, 3, -4))
    g.node("mount0", root, t=(0, 2.5, 0))
    g.node("detail-64")
    g.node("detail-16")
    g.node("Collision-1")
    times = [i / 8 for i in range(9)]
    g.animation("spin", [(lid, "rotation", times, [quat_axis((0, 1, 0), 2 * math.pi * t) for t in times])])
    g.animation("lift_blend", [(lid, "translation", [0.0, 0.5, 1.0], [(0, 2, 0), (0, 2.5, 0), (0, 3, 0)])])
    g.save(os.path.join(folder, "box.gltf"))


def make_character(folder):
    palette_png(os.path.join(folder, "character.png"), [(90, 60, 40), (220, 180, 140), (60, 60, 160), (30, 30, 30)])
    g = Gltf()
    mat = g.material("character", "character.png")
    root = g.node("character")
    hip = g.node("hip", root, t=(0, 1, 0))
    leg = g.node("leg", hip, t=(0, 0, 0))
    # Body above the hip follows the hip bone; the leg below it the leg bone.
    tris = box_tris((-0.3, 1.0, -0.2), (0.3, 2.0, 0.2), (0, 0, 0, 0, 1, 1)) + \
        box_tris((-0.15, 0.0, -0.15), (0.15, 1.0, 0.15), (2, 2, 2, 2, 3, 3))
    joints = lambda p: (0, 1, 0, 0)
    weights = lambda p: (1.0, 0.0, 0, 0) if p[1] >= 1.0 else (0.0, 1.0, 0, 0)
    mesh = g.mesh("body", tris, mat, joints, weights)
    inverse_binds = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1]] * 2  # column-major: bones at y = 1
    g.doc["skins"] = [{"joints": [hip, leg], "skeleton": hip,
                       "inverseBindMatrices": g.accessor(inverse_binds, "MAT4")}]
    g.node("body-32", root, mesh, skin=0)
    g.node("detail-32")
    times = [i / 8 for i in range(9)]
    g.animation("walk", [
        (leg, "rotation", times, [quat_axis((1, 0, 0), 0.5 * math.sin(2 * math.pi * t)) for t in times]),
        (hip, "translation", times, [(0, 1 + 0.05 * abs(math.sin(2 * math.pi * t)), 0) for t in times])])
    g.save(os.path.join(folder, "character.gltf"))


def make_gun(folder):
    """A mounted image: a barrel whose "fire" recoils it and whose "fire_vis"
    goes with it as the muzzle flash of a random-flash state."""
    palette_png(os.path.join(folder, "gun.png"), [(70, 70, 80), (230, 170, 40), (40, 40, 40), (120, 120, 130)])
    g = Gltf()
    mat = g.material("gun", "gun.png")
    root = g.node("gun")
    barrel = g.node("barrel", root)
    g.node("barrel-16", barrel, g.mesh("barrel16", box_tris((-0.1, -0.1, 0), (0.1, 0.1, 1), (0,) * 6), mat))
    flash = g.node("flash", root, t=(0, 0, 1.1))
    g.node("flash-16", flash, g.mesh("flash16", box_tris((-0.15, -0.15, 0), (0.15, 0.15, 0.3), (1,) * 6), mat))
    g.node("muzzlePoint", root, t=(0, 0, 1.2))
    g.node("ejectPoint", root, t=(0, 0.1, 0.3))
    g.node("detail-16")
    times = [0.0, 0.25, 0.5]
    g.animation("fire", [(barrel, "translation", times, [(0, 0, 0), (0, 0, -0.2), (0, 0, 0)])])
    g.animation("fire_vis", [(flash, "scale", times, [(1, 1, 1), (0.2, 0.2, 0.2), (1, 1, 1)])])
    g.save(os.path.join(folder, "gun.gltf"))


def make_wedge(folder, name, scale):
    palette_png(os.path.join(folder, name + ".png"), [(120, 110, 100), (90, 80, 70), (150, 140, 120), (60, 90, 50)])
    g = Gltf()
    mat = g.material(name, name + ".png")
    # A ramp rising along -z (the engine's +y): a triangular prism 4 wide.
    a, b, c = (-2, 0, 2), (-2, 0, -2), (-2, 4, -2)
    d, e, f = (2, 0, 2), (2, 0, -2), (2, 4, -2)
    t0, t1, t2 = (tile_uv(i) for i in range(3))
    tris = [[(a, t0), (c, t0), (b, t0)], [(d, t0), (e, t0), (f, t0)],
            [(a, t1), (d, t1), (f, t1)], [(a, t1), (f, t1), (c, t1)],
            [(b, t2), (c, t2), (f, t2)], [(b, t2), (f, t2), (e, t2)],
            [(a, t2), (b, t2), (e, t2)], [(a, t2), (e, t2), (d, t2)]]
    root = g.node(name)
    g.node(name + "-4", root, g.mesh("wedge", tris, mat), s=scale)
    g.node("Col-1", root, g.mesh("wedgeCol", tris, mat), s=scale)
    g.node("detail-4")
    g.node("Collision-1")
    g.save(os.path.join(folder, name + ".gltf"))


def make_house(folder):
    palette_png(os.path.join(folder, "house.png"), [(200, 180, 140), (150, 60, 40), (110, 80, 50), (90, 120, 160)])
    g = Gltf()
    mat = g.material("house", "house.png")
    root = g.node("house")
    # The walls have no floor (it lies on the ground) and no top (it lies
    # wholly inside the roof).
    walls = box_tris((-2, 0, -2), (2, 3, 2), (0, 0, 0, 0, 2, 2), (True, True, False, False, True, True))
    roof = pyramid_tris((-2.3, 3, -2.3), (2.3, 3, 2.3), (0, 5, 0), 1)
    g.node("house-4", root, g.mesh("house", walls + roof, mat))
    g.node("Col-1", root, g.mesh("houseCol", box_tris((-2, 0, -2), (2, 5, 2)), mat))
    g.node("detail-4")
    g.node("Collision-1")
    g.save(os.path.join(folder, "house.gltf"))


def make_tree(folder):
    palette_png(os.path.join(folder, "tree.png"), [(40, 120, 40), (100, 70, 40), (30, 90, 30), (60, 150, 60)])
    g = Gltf()
    mat = g.material("tree", "tree.png")
    root = g.node("tree")
    trunk = cone_tris(0.3, 0, 2, 6, 1, base=False)  # its base lies on the ground
    crown = cone_tris(1.5, 1.5, 6, 10, 0)
    g.node("tree-4", root, g.mesh("tree", trunk + crown, mat))
    g.node("Col-1", root, g.mesh("treeCol", cone_tris(0.3, 0, 6, 6, 1), mat))
    g.node("detail-4")
    g.node("Collision-1")
    g.save(os.path.join(folder, "tree.gltf"))


def main():
    for name, make in (("box", make_box), ("character", make_character), ("house", make_house),
                       ("tree", make_tree), ("gun", make_gun)):
        folder = os.path.join(OUT, name)
        os.makedirs(folder, exist_ok=True)
        make(folder)
    folder = os.path.join(OUT, "cliff")
    os.makedirs(folder, exist_ok=True)
    make_wedge(folder, "wedge", (1, 1, 1))
    make_wedge(folder, "wedgeTall", (1, 2, 1))


if __name__ == "__main__":
    main()
