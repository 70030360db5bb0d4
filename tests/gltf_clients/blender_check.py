"""Blender's own glTF importer reads a world; every shape must stand where
the scene of its layout has it (layout_scene.py, which the VRML world holds
too).

    blender -b --factory-startup --python blender_check.py -- WORLD LAYOUT EDGES NAMES [WORLD LAYOUT EDGES NAMES ...]

WORLD is a .glb or .gltf file, LAYOUT the .uugxyz it was made from, EDGES
"true" when it was written with its edges, NAMES "-" for a world without a
node table, else the names and colours make_named_table.py meant for it
(and where it holds them, the edges' looks of make_edge_styles.py: each
cylinder's colour and radius).

Spheres are found by their names (the node labels), cylinders by their mesh;
each cylinder is paired with the scene's cylinder nearest to it. Each
sphere's centre and radius and each cylinder's two end points, taken from
the imported objects' world matrices and mesh vertices, must match within
1e-4, and a cylinder named "12-40" (Blender adds ".001" to a repeated name)
must join spheres 12 and 40. glTF is y-up and Blender z-up: the importer
turns (x, y, z) into (x, -z, y).

With NAMES, spheres are found by the index their node keeps in its extras
(Blender's custom properties), and each must be named by its name as Blender
keeps one: its first 63 bytes, cut before a character they would split (a
name used before gets ".001", ".002"...), keep the name as written, its index
and its row, and have its colour (its material's diffuse colour, glTF's
linear factor). Instanced, the spheres object keeps every name and row in
node order.

A world past the instancing threshold holds two instanced nodes; an importer
without EXT_mesh_gpu_instancing, as Blender 3.4's, shows each mesh once,
which is accepted and reported. Prints one line per world; exit status 1 on
any fault.
"""

import json
import math
import os
import sys
import time

import bpy
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_scene  # noqa: E402

TOLERANCE = 1e-4
CELL = 0.5  # grid cell for pairing cylinders, far above the tolerance


def blender_point(p):
    return Vector((p[0], -p[2], p[1]))


def cell_of(p):
    return tuple(math.floor(c / CELL) for c in p)


def pair_error(a, b, ea, eb):
    return min(max((a - ea).length, (b - eb).length), max((a - eb).length, (b - ea).length))


def cylinder_ends(obj):
    """The two cap centres in world space. The unit cylinder's axis is the
    local coordinate spanning 1 (the others span the diameter, 2)."""
    local = [v.co for v in obj.data.vertices]
    spans = [max(v[i] for v in local) - min(v[i] for v in local) for i in range(3)]
    axis = min(range(3), key=lambda i: spans[i])
    a, b = Vector((0, 0, 0)), Vector((0, 0, 0))
    a[axis], b[axis] = -0.5, 0.5
    return obj.matrix_world @ a, obj.matrix_world @ b


def blender_name(name):
    """A name as Blender keeps it: at most 63 bytes of UTF-8, whole characters."""
    cut = name.encode()[:63]
    return cut.decode(errors="ignore")


def linear(hex_colour):
    """glTF's linear factors of "#rrggbb" (the sRGB curve)."""
    channels = [int(hex_colour[k:k + 2], 16) / 255 for k in (1, 3, 5)]
    return [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]


def named_fault(spheres, named):
    """The first way the spheres' names, rows and colours differ from NAMES."""
    for index, obj in spheres.items():
        i = int(index)
        want = named["names"][i]
        kept = blender_name(want)
        base, _, number = obj.name.rpartition(".")
        if obj.name != kept and not (base == kept and number.isdigit()):
            return f"sphere {i} is named {obj.name!r}, want {kept!r}"
        if obj.get("name") != want or obj["columns"]["index"] != str(i):
            return f"sphere {i} keeps {obj.get('name')!r} and row {dict(obj['columns'])!r}"
        colour = obj.active_material.diffuse_color
        if max(abs(colour[k] - c) for k, c in enumerate(linear(named["colours"][i]))) > 1e-4:
            return f"sphere {i} is {tuple(colour)}, want {named['colours'][i]}"
    return None


def edge_fault(obj, a, b, want):
    """How a cylinder's colour and radius differ from its look in NAMES, or None."""
    colour = obj.active_material.diffuse_color
    if max(abs(colour[k] - c) for k, c in enumerate(linear(want[0]))) > 1e-4:
        return f"cylinder {obj.name} is {tuple(colour)}, want {want[0]}"
    axis = (b - a).normalized()
    radius = max(((p - a) - axis * (p - a).dot(axis)).length
                 for p in (obj.matrix_world @ v.co for v in obj.data.vertices))
    if abs(radius - want[1]) > 1e-5:
        return f"cylinder {obj.name} has radius {radius}, want {want[1]}"
    return None


def instanced_fault(spheres, named):
    obj = spheres.get("spheres")
    if obj is None or list(obj.get("names", [])) != named["names"]:
        return "the instanced spheres do not keep the names in node order"
    labels = list(obj["columns"]["label"])
    if len(labels) != len(named["names"]) or list(obj["columns"]["index"])[-1] != str(len(labels) - 1):
        return "the instanced spheres do not keep the rows in node order"
    return None


def check(world, layout, show_edges, named):
    name = os.path.basename(world)
    with open(layout) as f:
        expected = layout_scene.scene(f.read(), show_edges)
    bpy.ops.wm.read_factory_settings(use_empty=True)
    start = time.monotonic()
    # The importer's default shading ("use normal data") fails in Debian
    # 12's Blender 3.4 with its numpy 1.24 (np.bool is gone); smooth
    # shading takes another path and suits spheres and cylinders.
    result = bpy.ops.import_scene.gltf(filepath=world, import_shading="SMOOTH")
    seconds = time.monotonic() - start
    if result != {"FINISHED"}:
        print(f"FAIL: Blender did not import {name}: {result}")
        return 1

    spheres, cylinders = {}, []
    for obj in bpy.data.objects:
        if obj.type != "MESH":
            continue
        kind = obj.data.name.split(".")[0]
        if kind == "sphere":
            key = str(obj["index"]) if named is not None and "index" in obj else obj.name
            spheres[key] = obj
        elif kind == "cylinder":
            cylinders.append(obj)
    want = (len(expected["spheres"]), len(expected["edges"]))
    got = (len(spheres), len(cylinders))
    if got != want:
        instanced = "spheres" in spheres or any(c.name == "edges" for c in cylinders)
        if instanced and got == (min(want[0], 1), min(want[1], 1)):
            fault = instanced_fault(spheres, named) if named is not None else None
            if fault is not None:
                print(f"FAIL: {name}: {fault}")
                return 1
            print(f"ok: {name}: imported in {seconds:.2f} s; this Blender does not read instancing "
                  f"and shows each mesh once ({want[0]} spheres and {want[1]} cylinders in the file)"
                  + ("; the names and rows in node order" if named is not None else ""))
            return 0
        print(f"FAIL: {name}: {got[0]} spheres and {got[1]} cylinders, want {want[0]} and {want[1]}")
        return 1

    worst = 0.0
    centres = []
    for index, (x, y, z, r) in enumerate(expected["spheres"]):
        obj = spheres.get(str(index))
        if obj is None:
            print(f"FAIL: {name}: no sphere named {index}")
            return 1
        centre = obj.matrix_world.translation
        centres.append(blender_point((x, y, z)))
        worst = max(worst, (centre - centres[-1]).length)
        radius = max((obj.matrix_world @ v.co - centre).length for v in obj.data.vertices)
        worst = max(worst, abs(radius - r))

    grid = {}
    wanted = [(blender_point(e[0:3]), blender_point(e[3:6])) for e in expected["edges"]]
    for i, (a, b) in enumerate(wanted):
        grid.setdefault(cell_of((a + b) / 2), []).append(i)
    taken = set()
    for obj in cylinders:
        a, b = cylinder_ends(obj)
        cx, cy, cz = cell_of((a + b) / 2)
        best, best_error = None, math.inf
        for nx in (cx - 1, cx, cx + 1):
            for ny in (cy - 1, cy, cy + 1):
                for nz in (cz - 1, cz, cz + 1):
                    for i in grid.get((nx, ny, nz), ()):
                        if i not in taken:
                            error = pair_error(a, b, *wanted[i])
                            if error < best_error:
                                best, best_error = i, error
        if best is None:
            print(f"FAIL: {name}: cylinder {obj.name} matches no cylinder of the scene")
            return 1
        taken.add(best)
        worst = max(worst, best_error)
        if named is not None and "edges" in named:
            fault = edge_fault(obj, a, b, named["edges"][best])
            if fault is not None:
                print(f"FAIL: {name}: {fault}")
                return 1
        ends = obj.name.split(".")[0].split("-")
        f, t = centres[int(ends[0])], centres[int(ends[1])]
        worst = max(worst, abs(pair_error(a, b, f, t) - 0.2))

    if named is not None:
        fault = named_fault(spheres, named)
        if fault is not None:
            print(f"FAIL: {name}: {fault}")
            return 1
    status = "ok" if worst <= TOLERANCE else "FAIL"
    print(f"{status}: {name}: imported in {seconds:.2f} s; {got[0]} spheres and {got[1]} cylinders "
          f"where the scene has them (largest difference {worst:.1e})"
          + ("; names, rows and colours as the table has them" if named is not None else "")
          + ("; edge colours and widths as the edge table has them" if named and "edges" in named and got[1] else ""))
    return 0 if worst <= TOLERANCE else 1


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    failed = 0
    for i in range(0, len(args) - 3, 4):
        named = None
        if args[i + 3] != "-":
            with open(args[i + 3], encoding="utf-8") as f:
                named = json.load(f)
        failed |= check(args[i], args[i + 1], args[i + 2] == "true", named)
    return failed


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    os._exit(code)
