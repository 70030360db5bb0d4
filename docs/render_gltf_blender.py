"""Renders a glTF world in Blender without a window (Cycles on the CPU):
the world's own camera, a light at the camera as VRML's headlight, a black
background.

    blender -b --factory-startup --python docs/render_gltf_blender.py -- WORLD.glb PICTURE.png [W H]
"""

import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
world, picture = args[0], args[1]
width, height = (int(args[2]), int(args[3])) if len(args) >= 4 else (480, 360)

bpy.ops.wm.read_factory_settings(use_empty=True)
# Smooth shading: Debian 12's Blender 3.4 fails on the default "use normal
# data" with its numpy.
bpy.ops.import_scene.gltf(filepath=world, import_shading="SMOOTH")
scene = bpy.context.scene
camera = next(o for o in bpy.data.objects if o.type == "CAMERA")
scene.camera = camera
camera.data.sensor_fit = "VERTICAL"  # yfov is the vertical field of view

light = bpy.data.objects.new("headlight", bpy.data.lights.new("headlight", "SUN"))
light.data.energy = 3.0
light.matrix_world = camera.matrix_world
scene.collection.objects.link(light)

scene.world = bpy.data.worlds.new("black")
scene.world.color = (0, 0, 0)
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 32
scene.cycles.use_denoising = False
scene.cycles.transparent_max_bounces = 32
scene.view_settings.view_transform = "Standard"
scene.render.resolution_x, scene.render.resolution_y = width, height
scene.render.resolution_percentage = 100
scene.render.filepath = picture
bpy.ops.render.render(write_still=True)
