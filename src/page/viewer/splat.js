// The moving frames of a large graph, drawn on the CPU. Past kSplatNodes
// nodes a software renderer spends about 130 ms on a million points'
// vertices whatever their shader or format, while projecting the nodes
// here and writing each one's disc into a picture of the window takes a
// quarter of that; the picture then goes to the GPU as one texture over
// the window. Every shown node is drawn, as the simple frame's discs draw
// it: its projected size, never less than the discs' least (kLeastNodePixels),
// the nearest in front (a depth a pixel), in the discs' colours and marks.
import * as THREE from 'three';
import { kSplatNodes, kSelectedColour, kNeighbourColour, kDim } from './tuning.js';
import { squareGeometry } from './build.js';
import { splatMaterial } from './shaders.js';

export const splatting = (page) => page.sphereCount > kSplatNodes;

// The picture at the drawing buffer's size, made again when that changes.
function pictureOf(page) {
  const gl = page.gl, width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
  const old = page.splat;
  if (old && old.width === width && old.height === height) return old;
  if (old) { page.scene.remove(old.mesh); old.texture.dispose(); old.mesh.material.dispose(); }
  const pixels = new Uint8Array(width * height * 4);
  const texture = new THREE.DataTexture(pixels, width, height, THREE.RGBAFormat, THREE.UnsignedByteType);
  texture.minFilter = THREE.NearestFilter;
  texture.magFilter = THREE.NearestFilter;
  const mesh = new THREE.Mesh(squareGeometry(1, 1), splatMaterial(texture));
  mesh.frustumCulled = false;
  mesh.renderOrder = -1;  // first: the marker and the labels over it
  page.scene.add(mesh);
  page.splat = { width, height, texture, mesh, colour: new Uint32Array(pixels.buffer), depth: new Float32Array(width * height) };
  return page.splat;
}

const byte = (v) => Math.min(255, Math.round(v * 255));
const packed = (r, g, b) => (r | (g << 8) | (b << 16) | 0xff000000) >>> 0;

// The rule of each node's colour as disc.frag gives it: its own (tinted)
// or the nodes' one colour, at 0.8, and the selection's marks (mark.glsl:
// the rest faded toward the background, `bg` in bytes).
function colourRule(u, tints, marks, bg) {
  const tinted = u.tinted.value > 0.5, c = u.colour.value, one = [byte(c.x) * 0.8, byte(c.y) * 0.8, byte(c.z) * 0.8];
  const plain = (i) => (tinted ? packed(Math.round(tints[i * 4] * 0.8), Math.round(tints[i * 4 + 1] * 0.8), Math.round(tints[i * 4 + 2] * 0.8))
    : packed(Math.round(one[0]), Math.round(one[1]), Math.round(one[2])));
  if (u.selecting.value < 0.5) return plain;
  const selected = packed(...kSelectedColour.map(byte)), [nr, ng, nb] = kNeighbourColour.map((v) => v * 255);
  return (i) => {
    const m = marks[i], p = plain(i), r = p & 255, g = (p >>> 8) & 255, b = (p >>> 16) & 255;
    if (m > 1) return selected;
    if (m > 0) return packed(Math.round((r + nr) / 2), Math.round((g + ng) / 2), Math.round((b + nb) / 2));
    return packed(Math.round(bg[0] + (r - bg[0]) * kDim), Math.round(bg[1] + (g - bg[1]) * kDim), Math.round(bg[2] + (b - bg[2]) * kDim));
  };
}

// Node i's disc of `size` pixels centred at (x, y), where nothing nearer is.
function writeDisc(s, x, y, size, w, colour) {
  const half = size / 2, width = s.width, height = s.height;
  const x0 = Math.max(0, Math.ceil(x - half - 0.5)), x1 = Math.min(width - 1, Math.ceil(x + half - 0.5) - 1);
  const y0 = Math.max(0, Math.ceil(y - half - 0.5)), y1 = Math.min(height - 1, Math.ceil(y + half - 0.5) - 1);
  const inverse = 1 / half;
  for (let py = y0; py <= y1; ++py) {
    const dy = (py + 0.5 - y) * inverse;
    for (let px = x0; px <= x1; ++px) {
      const dx = (px + 0.5 - x) * inverse, k = py * width + px;
      if (dx * dx + dy * dy > 1 || w >= s.depth[k]) continue;
      s.depth[k] = w;
      s.colour[k] = colour;
    }
  }
}

const viewProjection = new THREE.Matrix4();

// Draws the nodes into the picture and shows it (or hides it: `on` false).
export function showSplat(page, on) {
  if (!on) { if (page.splat) page.splat.mesh.visible = false; return; }
  const s = pictureOf(page), discs = page.meshes.discs, u = discs.material.uniforms, a = discs.geometry.attributes;
  const place = a.position.array, radius = a.radius.array, tints = a.tint.array, marks = a.mark.array;
  page.camera.updateMatrixWorld();
  const P = viewProjection.multiplyMatrices(page.camera.projectionMatrix, page.camera.matrixWorldInverse).elements;
  const grow = 2 * u.nodeScale.value * u.pixelsPerUnit.value, least = u.least.value, largest = u.largest.value;
  const bg = u.background.value.map(byte), hw = s.width / 2, hh = s.height / 2, colourOf = colourRule(u, tints, marks, bg);
  s.colour.fill(packed(bg[0], bg[1], bg[2]));
  s.depth.fill(Infinity);
  for (let i = 0, o = 0; i < page.sphereCount; ++i, o += 3) {
    if (tints[i * 4 + 3] < 128) continue;  // hidden
    const x = place[o], y = place[o + 1], z = place[o + 2];
    const w = P[3] * x + P[7] * y + P[11] * z + P[15], cz = P[2] * x + P[6] * y + P[10] * z + P[14];
    if (w <= 0 || cz < -w || cz > w) continue;
    const sx = ((P[0] * x + P[4] * y + P[8] * z + P[12]) / w + 1) * hw, sy = ((P[1] * x + P[5] * y + P[9] * z + P[13]) / w + 1) * hh;
    const size = Math.min(Math.max(grow * radius[i] / w, least), largest);
    if (sx + size < 0 || sy + size < 0 || sx - size > s.width || sy - size > s.height) continue;
    writeDisc(s, sx, sy, size, w, colourOf(i));
  }
  s.texture.needsUpdate = true;
  s.mesh.visible = true;
}
