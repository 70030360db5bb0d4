"""Checks what Castle Game Engine's converter made of .glb worlds: every
sphere and cylinder where the scene has it, and the camera.

    python3 castle_check.py X3D EXPECTED.bin NAME

X3D is the converter's XML encoding of one world; EXPECTED.bin is the scene
that layout_scene.py recomputed from the layout (its format is given there).
The converter writes one Transform for each shape node of the world, with
the Group of its mesh (DEF or USE "sphere" or "cylinder") inside, and one
for the camera ("Viewpoint"). A sphere's mesh is the unit sphere, so its
scale is its radius; a cylinder's runs from y = -0.5 to 0.5 before its
transform. Places must agree within 1e-4, as for the other clients. Prints
"ok: NAME ..." or "FAIL: NAME: ..." and exits 0 or 1.
"""

import math
import struct
import sys
import xml.etree.ElementTree as ElementTree

TOLERANCE = 1e-4


def numbers(element, name, default):
    text = element.get(name)
    return [float(word) for word in text.split()] if text is not None else default


def rotate(axis_angle, p):
    """Rodrigues' rotation of p about the axis (x y z) by the angle."""
    x, y, z, angle = axis_angle
    length = math.sqrt(x * x + y * y + z * z)
    if length == 0.0 or angle == 0.0:
        return p
    k = (x / length, y / length, z / length)
    c, s = math.cos(angle), math.sin(angle)
    dot = k[0] * p[0] + k[1] * p[1] + k[2] * p[2]
    cross = (k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0])
    return tuple(p[i] * c + cross[i] * s + k[i] * dot * (1.0 - c) for i in range(3))


def place(transform, local):
    scale = numbers(transform, "scale", [1.0, 1.0, 1.0])
    rotation = numbers(transform, "rotation", [0.0, 0.0, 1.0, 0.0])
    translation = numbers(transform, "translation", [0.0, 0.0, 0.0])
    scaled = tuple(local[i] * scale[i] for i in range(3))
    turned = rotate(rotation, scaled)
    return tuple(turned[i] + translation[i] for i in range(3))


def distance(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


def check(x3d_path, expected_path, name):
    with open(expected_path, "rb") as f:
        data = f.read()
    sphere_count, edge_count = struct.unpack_from("<qq", data, 0)
    values = struct.unpack_from("<%dd" % ((len(data) - 16) // 8), data, 16)
    spheres = [values[4 * i:4 * i + 4] for i in range(sphere_count)]
    base = 4 * sphere_count
    edges = [values[base + 6 * i:base + 6 * i + 6] for i in range(edge_count)]

    scene = ElementTree.parse(x3d_path).getroot().find("Scene")
    if scene is None:
        return "no Scene in the converter's output"
    found_spheres = found_edges = 0
    camera = None
    worst = 0.0
    for transform in scene.findall("Transform"):
        if transform.get("DEF") == "Viewpoint":
            camera = place(transform, (0.0, 0.0, 0.0))
            continue
        group = transform.find("Group")
        kind = None if group is None else group.get("DEF") or group.get("USE")
        if kind == "sphere":
            if found_spheres >= sphere_count:
                return "more spheres than the scene has"
            e = spheres[found_spheres]
            centre = place(transform, (0.0, 0.0, 0.0))
            worst = max(worst, distance(centre, e[:3]))
            for s in numbers(transform, "scale", [1.0, 1.0, 1.0]):
                worst = max(worst, abs(s - e[3]))
            found_spheres += 1
        elif kind == "cylinder":
            if found_edges >= edge_count:
                return "more cylinders than the scene has"
            e = edges[found_edges]
            a = place(transform, (0.0, -0.5, 0.0))
            b = place(transform, (0.0, 0.5, 0.0))
            worst = max(worst, min(max(distance(a, e[:3]), distance(b, e[3:])),
                                   max(distance(a, e[3:]), distance(b, e[:3]))))
            found_edges += 1
        else:
            return "a Transform that holds neither a sphere nor a cylinder: %s" % transform.get("DEF")
    if (found_spheres, found_edges) != (sphere_count, edge_count):
        return "%d spheres and %d cylinders, want %d and %d" % (found_spheres, found_edges, sphere_count, edge_count)
    if camera is None or distance(camera, (0.0, 0.0, 20.0)) > 1e-6:
        return "no camera at (0, 0, 20)"
    if worst > TOLERANCE:
        return "a shape is %.1e away from its place" % worst
    print("ok: %s: %d spheres and %d cylinders where the scene has them (largest difference %.1e)"
          % (name, found_spheres, found_edges, worst))
    return None


if __name__ == "__main__":
    fault = check(sys.argv[1], sys.argv[2], sys.argv[3])
    if fault is not None:
        print("FAIL: %s: %s" % (sys.argv[3], fault))
        sys.exit(1)
