// The viewer of a Vantrel page. It decodes the embedded instance data and
// draws it with three.js, and answers the user (fit, pick, select, search,
// snapshot). Every place, size, colour and setting comes from the page (the
// converter's scene and its settings), none from here. The choices made here
// are about drawing only: how many facets a shape gets, which labels are
// drawn when there are many, what is drawn while the camera moves.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

window.vantrelViewer = true;  // the scripts have loaded
const say = window.vantrelSay || (() => {});
const timings = { start: performance.now() };
const settings = JSON.parse(document.getElementById('vantrel-scene').textContent);

// Spheres are drawn as impostors: one square per sphere, turned to face the
// camera, on which each pixel finds where its ray meets the sphere (exact at
// any zoom, two triangles a sphere, the depth of the true surface). Cylinders
// are meshes of these many sides up to kCylinderMeshLimit of them, and lines
// beyond, so that a large graph stays cheap for a software renderer. The
// node scale (the page's setting, and its slider) scales the spheres and
// the cylinders' radius alike.
const kCylinderMeshLimit = 5000;
const kCylinderSides = [[2000, 16], [Infinity, 8]];
// Labels: with more spheres than this, only the spheres nearest the camera
// (in front of it) are labelled, chosen again as the camera moves.
const kLabelLimit = 5000;
// A label's height on screen, in CSS pixels, whatever the zoom.
const kLabelPixels = [10, 40];
// Light: a headlight, as a VRML browser has, and some ambient light, as
// shares of the full colour.
const kAmbient = 0.2, kHeadlight = 0.8;
// While the camera moves, a frame whose full detail took longer than this
// (ms) is drawn simpler: spheres as flat discs, no edges. Full detail comes
// back this long (ms) after the camera stops.
const kSimpleFrameMs = 50, kRestMs = 300;
// A full frame that takes longer than kProgressiveMs (or, before one is
// measured, a graph of more shapes than kProgressiveShapes) is drawn in
// slices of about kSliceMs each, one per turn of the browser, into a
// picture kept between them: the spheres first, then the edges, so that
// the page answers its events between slices and shows full detail
// building up instead of waiting seconds for one frame.
const kProgressiveMs = 150, kProgressiveShapes = 300000, kSliceMs = 80;
// Work done between two yields to the browser while the page opens.
const kChunk = 1 << 18;
// Colours of a selection (drawing only): the selected node, its
// neighbours and edges, and how much the rest is dimmed.
const kSelectedColour = [1, 0.45, 0.1], kNeighbourColour = [1, 1, 1], kDim = 0.25;

function sidesFor(count) {
  for (const row of kCylinderSides) if (count <= row[0]) return row[1];
  return 8;
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// ---- data -----------------------------------------------------------------

const kAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const kSextets = new Uint8Array(128).fill(255);
for (let i = 0; i < 64; ++i) kSextets[kAlphabet.charCodeAt(i)] = i;

// For browsers without Uint8Array.prototype.setFromBase64: writes the bytes
// of `text` from `bytes[at]` on and returns how many.
function decodeBase64Into(text, bytes, at) {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61) --end;  // '='
  let out = at, group = 0, bits = 0;
  for (let i = 0; i < end; ++i) {
    const value = kSextets[text.charCodeAt(i) & 127];
    if (value === 255) continue;  // white space
    group = (group << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[out++] = (group >> bits) & 255;
    }
  }
  return out - at;
}

let decoder = '';
// Decodes the blocks one at a time, yielding between them, so the page
// stays responsive and the status line shows the progress.
async function decodeData(byteCount) {
  const bytes = new Uint8Array(byteCount);
  let at = 0;
  decoder = bytes.setFromBase64 ? 'setFromBase64' : 'own';
  const blocks = document.querySelectorAll('script.vantrel-data');
  let done = 0;
  for (const block of blocks) {
    const text = block.textContent;
    if (bytes.setFromBase64) {
      at += bytes.subarray(at).setFromBase64(text).written;
    } else {
      at += decodeBase64Into(text, bytes, at);
    }
    block.textContent = '';  // the text is not needed again
    ++done;
    if (blocks.length > 1) {
      say(`Decoding the scene: ${Math.round(done / blocks.length * 100)} %`);
      await nextTask();
    }
  }
  if (at !== byteCount) throw new Error(`page data holds ${at} bytes, not ${byteCount}`);
  return bytes.buffer;
}

// The grid of packed points (x in bits 0-20, y in 21-41, z in 42-62).
const gridMin = settings.gridMin;
const gridStep = settings.gridSpan.map((span) => span / (2 ** settings.pointBits - 1));
const kMask = 2 ** settings.pointBits - 1;
const kCylinderBytes = 24;

function unpack(words, w, point) {
  const low = words[w], high = words[w + 1];
  point[0] = gridMin[0] + (low & kMask) * gridStep[0];
  point[1] = gridMin[1] + ((low >>> 21) | ((high & 1023) << 11)) * gridStep[1];
  point[2] = gridMin[2] + ((high >>> 10) & kMask) * gridStep[2];
}

async function fillSphereMatrices(buffer, count, m) {
  const words = new Uint32Array(buffer, 0, count * 3);
  const floats = new Float32Array(buffer, 0, count * 3);
  const centre = [0, 0, 0];
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    unpack(words, i * 3, centre);
    const r = floats[i * 3 + 2];
    m[o] = r; m[o + 5] = r; m[o + 10] = r; m[o + 15] = 1;
    m[o + 12] = centre[0]; m[o + 13] = centre[1]; m[o + 14] = centre[2];
    if ((i + 1) % kChunk === 0) {
      say(`Placing the spheres: ${Math.round(i / count * 100)} %`);
      await nextTask();
    }
  }
}

// A direction folded onto an octahedron, two 16-bit coordinates in a word.
function unfoldDirection(word, d) {
  let u = (word & 65535) / 65535 * 2 - 1, v = (word >>> 16) / 65535 * 2 - 1;
  const w = 1 - Math.abs(u) - Math.abs(v);
  if (w < 0) {
    const fu = (1 - Math.abs(v)) * (u >= 0 ? 1 : -1), fv = (1 - Math.abs(u)) * (v >= 0 ? 1 : -1);
    u = fu; v = fv;
  }
  const n = Math.hypot(u, v, w);
  d[0] = u / n; d[1] = v / n; d[2] = w / n;
}

// A cylinder of height 1 along y, turned onto the segment between its two
// ends (the shortest turn), stretched to the segment's length and moved to
// its middle. A cylinder packed by its midpoint, height and direction (its
// ends on one point of the grid) is laid the same way along its direction.
async function fillCylinderMatrices(buffer, offset, count, m, nodes) {
  const words = new Uint32Array(buffer, offset, count * 6);
  const floats = new Float32Array(buffer, offset, count * 6);
  const a = [0, 0, 0], b = [0, 0, 0], d = [0, 0, 0];
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    const w = i * 6;
    let dx, dy, dz, length;
    if (words[w + 1] & 0x80000000) {
      words[w + 1] &= 0x7fffffff;
      unpack(words, w, a);
      length = floats[w + 2];
      unfoldDirection(words[w + 3], d);
      const h = length * 0.5;
      b[0] = a[0] + d[0] * h; b[1] = a[1] + d[1] * h; b[2] = a[2] + d[2] * h;
      a[0] -= d[0] * h; a[1] -= d[1] * h; a[2] -= d[2] * h;
      dx = d[0] * length; dy = d[1] * length; dz = d[2] * length;
    } else {
      unpack(words, w, a);
      unpack(words, w + 2, b);
      dx = b[0] - a[0]; dy = b[1] - a[1]; dz = b[2] - a[2];
      length = Math.sqrt(dx * dx + dy * dy + dz * dz);
    }
    nodes[i * 2] = words[w + 4];
    nodes[i * 2 + 1] = words[w + 5];
    if (dy < 0) { dx = -dx; dy = -dy; dz = -dz; }  // same cylinder, no turn near -y
    const x = dx / length, y = dy / length, z = dz / length, k = 1 / (1 + y);
    m[o] = 1 - x * x * k; m[o + 1] = -x; m[o + 2] = -x * z * k;
    m[o + 4] = x * length; m[o + 5] = y * length; m[o + 6] = z * length;
    m[o + 8] = -x * z * k; m[o + 9] = -z; m[o + 10] = 1 - z * z * k;
    m[o + 12] = (a[0] + b[0]) * 0.5; m[o + 13] = (a[1] + b[1]) * 0.5; m[o + 14] = (a[2] + b[2]) * 0.5;
    m[o + 15] = 1;
    if ((i + 1) % kChunk === 0) {
      say(`Placing the edges: ${Math.round(i / count * 100)} %`);
      await nextTask();
    }
  }
}

// Each node's edges, built once when first asked for: the cylinders of node
// i are list[offset[i] .. offset[i + 1]).
function edgeIndex(nodes, sphereCount, cylinderCount) {
  const offset = new Uint32Array(sphereCount + 1);
  for (let c = 0; c < cylinderCount * 2; ++c) ++offset[nodes[c] + 1];
  for (let i = 0; i < sphereCount; ++i) offset[i + 1] += offset[i];
  const fill = offset.slice(0, sphereCount), list = new Uint32Array(cylinderCount * 2);
  for (let c = 0; c < cylinderCount; ++c) {
    list[fill[nodes[c * 2]]++] = c;
    list[fill[nodes[c * 2 + 1]]++] = c;
  }
  return { offset, list };
}

// ---- labels ---------------------------------------------------------------

// One texture of the ten digits in the label colour, with a white halo for
// contrast against any background; a label is a row of digit quads facing
// the camera, its lower left corner at the sphere's centre.
function digitAtlas() {
  const cellWidth = 40, cellHeight = 64;
  const canvas = document.createElement('canvas');
  canvas.width = cellWidth * 10;
  canvas.height = cellHeight;
  const context = canvas.getContext('2d');
  const [r, g, b] = settings.labelColour.map((c) => Math.round(c * 255));
  context.font = `bold ${cellHeight * 0.78}px sans-serif`;
  context.textAlign = 'center';
  context.textBaseline = 'alphabetic';
  context.lineJoin = 'round';
  context.lineWidth = 9;
  context.strokeStyle = '#fff';
  context.fillStyle = `rgb(${r}, ${g}, ${b})`;
  for (let d = 0; d < 10; ++d) {
    context.strokeText(String(d), d * cellWidth + cellWidth / 2, cellHeight * 0.84);
    context.fillText(String(d), d * cellWidth + cellWidth / 2, cellHeight * 0.84);
  }
  const texture = new THREE.CanvasTexture(canvas);
  texture.generateMipmaps = false;
  texture.minFilter = THREE.LinearFilter;
  return { texture, aspect: cellWidth / cellHeight };
}

function makeLabels(centres, sphereCount, view) {
  const atlas = digitAtlas();
  const digits = String(Math.max(sphereCount - 1, 0)).length;
  const capacity = (Math.min(sphereCount, kLabelLimit) + 2) * digits;
  const geometry = new THREE.InstancedBufferGeometry();
  geometry.setIndex([0, 1, 2, 0, 2, 3]);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], 3));
  const anchor = new THREE.InstancedBufferAttribute(new Float32Array(capacity * 3), 3);
  const glyph = new THREE.InstancedBufferAttribute(new Float32Array(capacity * 2), 2);
  const shown = new THREE.InstancedBufferAttribute(new Uint8Array(capacity), 1);
  for (const attribute of [anchor, glyph, shown]) attribute.setUsage(THREE.DynamicDrawUsage);
  geometry.setAttribute('anchor', anchor);
  geometry.setAttribute('glyph', glyph);
  geometry.setAttribute('shown', shown);
  geometry.instanceCount = 0;
  const material = new THREE.ShaderMaterial({
    uniforms: {
      atlas: { value: atlas.texture },
      size: { value: settings.labelSize },
      aspect: { value: atlas.aspect },
      pixelsPerUnit: view.pixelsPerUnit,
      viewport: view.viewport,
      limits: { value: new THREE.Vector2(...kLabelPixels) },
    },
    vertexShader: `
      attribute vec3 anchor;
      attribute vec2 glyph;  // the digit, its place in the label
      attribute float shown;
      uniform float size;
      uniform float aspect;
      uniform float pixelsPerUnit;  // CSS pixels of one unit at distance 1
      uniform vec2 viewport;        // CSS pixels
      uniform vec2 limits;
      varying vec2 vUv;
      void main() {
        vec4 place = modelViewMatrix * vec4(anchor, 1.0);
        float pixels = clamp(size * pixelsPerUnit / max(-place.z, 1e-6), limits.x, limits.y);
        vec4 clip = projectionMatrix * place;
        vec2 offset = vec2((glyph.y + position.x) * aspect, position.y) * pixels;
        clip.xy += offset * 2.0 / viewport * clip.w;
        gl_Position = shown > 0.5 && place.z < 0.0 ? clip : vec4(2.0, 2.0, 2.0, 1.0);
        vUv = vec2((glyph.x + position.x) / 10.0, position.y);
      }`,
    fragmentShader: `
      uniform sampler2D atlas;
      varying vec2 vUv;
      void main() {
        vec4 texel = texture2D(atlas, vUv);
        if (texel.a < 0.05) discard;
        gl_FragColor = vec4(texel.rgb / texel.a, texel.a);
      }`,
    transparent: true,
    depthTest: false,
    depthWrite: false,
    stencilWrite: true, stencilRef: 1, stencilFunc: THREE.AlwaysStencilFunc, stencilZPass: THREE.ReplaceStencilOp,
  });
  atlas.texture.colorSpace = THREE.NoColorSpace;
  atlas.texture.premultiplyAlpha = false;
  const mesh = new THREE.Mesh(geometry, material);
  mesh.frustumCulled = false;
  mesh.renderOrder = 3;

  const labels = { mesh, shown: 0, visible: 0, chooseMs: 0, update: null, declutter: null, must: [] };
  const chosen = new Uint32Array(Math.min(sphereCount, kLabelLimit) + 2);
  let chosenCount = 0, glyphCount = 0;

  function setLabels(indices, count) {
    let n = 0;
    for (let j = 0; j < count; ++j) {
      const i = indices[j];
      const text = String(i);
      for (let p = 0; p < text.length; ++p, ++n) {
        anchor.array[n * 3] = centres[i * 16 + 12];
        anchor.array[n * 3 + 1] = centres[i * 16 + 13];
        anchor.array[n * 3 + 2] = centres[i * 16 + 14];
        glyph.array[n * 2] = text.charCodeAt(p) - 48;
        glyph.array[n * 2 + 1] = p;
      }
    }
    geometry.instanceCount = n;
    glyphCount = n;
    anchor.needsUpdate = true;
    glyph.needsUpdate = true;
    labels.shown = count;
  }

  // Never two labels over each other: the labels are placed nearest first
  // on a grid of 4-pixel cells, and one that meets a placed label is hidden.
  // The nodes in `labels.must` (hovered, selected) go first.
  const kCell = 4;
  let cells = null, cellColumns = 0, cellRows = 0;
  const order = [], start = [], depth = [];
  const point = new THREE.Vector3();
  function declutter(camera) {
    const width = view.viewport.value.x, height = view.viewport.value.y;
    cellColumns = Math.ceil(width / kCell) + 1; cellRows = Math.ceil(height / kCell) + 1;
    if (!cells || cells.length < cellColumns * cellRows) cells = new Uint8Array(cellColumns * cellRows);
    cells.fill(0);
    shown.array.fill(0, 0, glyphCount);
    order.length = 0; start.length = 0; depth.length = 0;
    for (let g = 0; g < glyphCount; ++g) {
      if (glyph.array[g * 2 + 1] !== 0) continue;
      start.push(g);
    }
    const view3 = camera.matrixWorldInverse.elements;
    for (let l = 0; l < start.length; ++l) {
      const g = start[l];
      const x = anchor.array[g * 3], y = anchor.array[g * 3 + 1], z = anchor.array[g * 3 + 2];
      depth.push(-(view3[2] * x + view3[6] * y + view3[10] * z + view3[14]));
      order.push(l);
    }
    const mustFirst = new Set(labels.must);
    const isMust = (l) => mustFirst.size > 0 && mustFirst.has(labelNode(start[l]));
    order.sort((p, q) => (isMust(q) - isMust(p)) || (depth[p] - depth[q]));
    let visible = 0;
    for (const l of order) {
      if (!(depth[l] > 0)) continue;
      const g = start[l];
      let end = g + 1;
      while (end < glyphCount && glyph.array[end * 2 + 1] !== 0) ++end;
      point.set(anchor.array[g * 3], anchor.array[g * 3 + 1], anchor.array[g * 3 + 2]).project(camera);
      const pixels = Math.min(Math.max(settings.labelSize * view.pixelsPerUnit.value / depth[l], kLabelPixels[0]), kLabelPixels[1]);
      const left = (point.x + 1) / 2 * width, bottom = (1 - point.y) / 2 * height;
      const right = left + (end - g) * atlas.aspect * pixels, top = bottom - pixels;
      if (right < 0 || left > width || bottom < 0 || top > height) continue;
      const c0 = Math.max(0, Math.floor(left / kCell)), c1 = Math.min(cellColumns - 1, Math.floor(right / kCell));
      const r0 = Math.max(0, Math.floor(top / kCell)), r1 = Math.min(cellRows - 1, Math.floor(bottom / kCell));
      let free = true;
      for (let r = r0; r <= r1 && free; ++r) for (let c = c0; c <= c1; ++c) if (cells[r * cellColumns + c]) { free = false; break; }
      if (!free && !isMust(l)) continue;
      for (let r = r0; r <= r1; ++r) cells.fill(1, r * cellColumns + c0, r * cellColumns + c1 + 1);
      shown.array.fill(1, g, end);
      ++visible;
    }
    shown.needsUpdate = true;
    labels.visible = visible;
  }
  function labelNode(g) {
    let text = '';
    for (let e = g; e < glyphCount && (e === g || glyph.array[e * 2 + 1] !== 0); ++e) text += glyph.array[e * 2];
    return Number(text);
  }
  labels.declutter = declutter;

  // The kLabelLimit spheres nearest the camera among those in front of it:
  // a histogram of the distances finds the bin where the count is reached,
  // and that bin's spheres are sorted.
  const distance = sphereCount > kLabelLimit ? new Float32Array(sphereCount) : null;
  const kBins = 4096;
  const histogram = new Uint32Array(kBins);
  function chooseNearest(camera) {
    const begin = performance.now();
    const e = camera.matrixWorld.elements;
    const cx = e[12], cy = e[13], cz = e[14], fx = -e[8], fy = -e[9], fz = -e[10];
    let far = 0;
    for (let i = 0, o = 12; i < sphereCount; ++i, o += 16) {
      const x = centres[o] - cx, y = centres[o + 1] - cy, z = centres[o + 2] - cz;
      const d = x * fx + y * fy + z * fz > 0 ? Math.sqrt(x * x + y * y + z * z) : Infinity;
      distance[i] = d;
      if (d !== Infinity && d > far) far = d;
    }
    histogram.fill(0);
    const scale = (kBins - 1) / (far || 1);
    for (let i = 0; i < sphereCount; ++i) {
      const d = distance[i];
      if (d !== Infinity) ++histogram[Math.floor(d * scale)];
    }
    let bin = 0, below = 0;
    while (bin < kBins && below + histogram[bin] <= kLabelLimit) below += histogram[bin++];
    let n = 0;
    const edge = [];
    for (let i = 0; i < sphereCount; ++i) {
      const d = distance[i];
      if (d === Infinity) continue;
      const b = Math.floor(d * scale);
      if (b < bin) chosen[n++] = i;
      else if (b === bin) edge.push(i);
    }
    edge.sort((p, q) => distance[p] - distance[q]);
    for (let j = 0; n < kLabelLimit && j < edge.length; ++j) chosen[n++] = edge[j];
    chosenCount = n;
    withMust();
    labels.chooseMs = performance.now() - begin;
  }
  // The chosen labels and those that must show (hovered, selected), each once.
  function withMust() {
    let n = chosenCount;
    for (const i of labels.must) {
      if (i === null || i === undefined) continue;
      let found = false;
      for (let j = 0; j < n && !found; ++j) found = chosen[j] === i;
      if (!found && n < chosen.length) chosen[n++] = i;
    }
    setLabels(chosen, n);
  }
  labels.setMust = (list, camera) => {
    labels.must = list;
    withMust();
    declutter(camera);
  };

  if (sphereCount <= kLabelLimit) {
    for (let i = 0; i < sphereCount; ++i) chosen[i] = i;
    chosenCount = sphereCount;
    setLabels(chosen, sphereCount);
  } else {
    labels.update = chooseNearest;
  }
  return labels;
}

// ---- impostors ------------------------------------------------------------

// Impostors light the colour as it is displayed, as a VRML browser does:
// no conversion per pixel, which a software renderer pays for dearly. A
// selection marks instances (`mark`: 0 the rest, 1 a neighbour or its edge,
// 2 the selected node) and dims the rest.
const kMarkColour = `
  uniform float selecting;
  uniform vec3 selectedColour;
  uniform vec3 neighbourColour;
  uniform float dim;
  vec4 marked(vec3 c, float a, float m) {
    if (selecting < 0.5) return vec4(c, a);
    if (m > 1.5) return vec4(selectedColour, 1.0);
    if (m > 0.5) return vec4(mix(c, neighbourColour, 0.5), max(a, 0.8));
    return vec4(c * dim, a * dim);
  }`;
const markUniforms = () => ({
  selecting: { value: 0 },
  selectedColour: { value: new THREE.Vector3(...kSelectedColour) },
  neighbourColour: { value: new THREE.Vector3(...kNeighbourColour) },
  dim: { value: kDim },
});

function impostorMaterial(rgb, opacity, vertexShader, fragmentShader, shared) {
  return new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(rgb[0], rgb[1], rgb[2]) },
      opacity: shared.opacity || { value: opacity },
      ambient: { value: kAmbient },
      headlight: { value: kHeadlight },
      radius: { value: settings.edgeRadius },
      nodeScale: shared.nodeScale,
      pixelsPerUnit: shared.pixelsPerUnit || { value: 1 },
      ...markUniforms(),
    },
    vertexShader,
    fragmentShader,
    transparent: true,
    // Edges are drawn first and write their depth even when translucent,
    // so that a sphere behind an edge is hidden where the edge covers it
    // and a sphere in front of one is blended over it.
    depthWrite: shared.depthWrite,
    // Labels mark their pixels in the stencil buffer; an edge drawn after
    // them (a slice of a progressive frame) leaves those pixels alone.
    ...(shared.keepLabels ? {
      stencilWrite: true, stencilRef: 1, stencilFunc: THREE.NotEqualStencilFunc,
      stencilFail: THREE.KeepStencilOp, stencilZFail: THREE.KeepStencilOp, stencilZPass: THREE.KeepStencilOp,
    } : {}),
  });
}

// The square stands at the sphere's centre, at right angles to the ray from
// the eye, just large enough to hold the sphere's outline.
const kSphereVertex = `
  attribute vec4 sphere;
  attribute float mark;
  uniform float nodeScale;
  varying vec3 vCorner;
  varying vec3 vCentre;
  varying float vRadius;
  varying float vMark;
  void main() {
    // The sphere's centre (xyz) and radius (w), the same at its four
    // corners; the corner comes from the vertex's number.
    int k = gl_VertexID - (gl_VertexID / 4) * 4;
    vec2 corner = vec2(k == 1 || k == 2 ? 1.0 : -1.0, k >= 2 ? 1.0 : -1.0);
    vec4 centre = modelViewMatrix * vec4(sphere.xyz, 1.0);
    float r = sphere.w * nodeScale;
    float d = length(centre.xyz);
    vec3 ray = centre.xyz / d;
    vec3 side = normalize(cross(ray, abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 up = cross(side, ray);
    float extent = d > r * 1.001 ? r * d / sqrt(d * d - r * r) : 0.0;  // the eye inside: nothing
    vCorner = centre.xyz + (side * corner.x + up * corner.y) * extent;
    vCentre = centre.xyz;
    vRadius = r;
    vMark = mark;
    gl_Position = projectionMatrix * vec4(vCorner, 1.0);
  }`;
const kSphereFragment = `
  uniform mat4 projectionMatrix;
  uniform vec3 colour;
  uniform float opacity;
  uniform float ambient;
  uniform float headlight;
  varying vec3 vCorner;
  varying vec3 vCentre;
  varying float vRadius;
  varying float vMark;
  ${kMarkColour}
  void main() {
    vec3 ray = normalize(vCorner);
    float b = dot(ray, vCentre);
    float disc = b * b - dot(vCentre, vCentre) + vRadius * vRadius;
    if (disc < 0.0) discard;
    vec3 hit = ray * (b - sqrt(disc));
    vec3 normal = (hit - vCentre) / vRadius;
    vec4 clip = projectionMatrix * vec4(hit, 1.0);
    gl_FragDepth = 0.5 * clip.z / clip.w + 0.5;
    gl_FragColor = marked(colour * (ambient + headlight * max(normal.z, 0.0)), opacity, vMark);
  }`;
// A strip along the axis, turned about it to face the eye.
// A cylinder mesh lit by the headlight as the impostors are.
const kMeshVertex = `
  attribute float mark;
  uniform float nodeScale;
  varying vec3 vNormal;
  varying float vMark;
  void main() {
    vNormal = normalize(mat3(modelViewMatrix) * mat3(instanceMatrix) * normal);
    vMark = mark;
    vec3 place = vec3(position.x * nodeScale, position.y, position.z * nodeScale);
    gl_Position = projectionMatrix * modelViewMatrix * instanceMatrix * vec4(place, 1.0);
  }`;
const kMeshFragment = `
  uniform vec3 colour;
  uniform float opacity;
  uniform float ambient;
  uniform float headlight;
  varying vec3 vNormal;
  varying float vMark;
  ${kMarkColour}
  void main() {
    gl_FragColor = marked(colour * (ambient + headlight * max(normalize(vNormal).z, 0.0)), opacity, vMark);
  }`;
// Edges as lines of one pixel, lit as a cylinder is on average.
const kLineVertex = `
  attribute float mark;
  varying float vMark;
  void main() {
    vMark = mark;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  }`;
const kLineFragment = `
  uniform vec3 colour;
  uniform float opacity;
  uniform float ambient;
  uniform float headlight;
  varying float vMark;
  ${kMarkColour}
  void main() {
    gl_FragColor = marked(colour * (ambient + headlight * 0.785), opacity, vMark);
  }`;
// The simple frame: each sphere a flat disc of its projected size.
const kDiscVertex = `
  attribute float radius;
  attribute float mark;
  uniform float nodeScale;
  uniform float pixelsPerUnit;  // drawing-buffer pixels of one unit at distance 1
  uniform float largest;
  varying float vMark;
  void main() {
    vec4 place = modelViewMatrix * vec4(position, 1.0);
    gl_Position = projectionMatrix * place;
    gl_PointSize = place.z < 0.0 ? clamp(2.0 * radius * nodeScale * pixelsPerUnit / -place.z, 1.0, largest) : 0.0;
    vMark = mark;
  }`;
const kDiscFragment = `
  uniform vec3 colour;
  uniform float opacity;
  varying float vMark;
  ${kMarkColour}
  void main() {
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    if (dot(p, p) > 1.0) discard;
    gl_FragColor = marked(colour * 0.8, opacity, vMark);
  }`;

function squareGeometry(halfWidth, halfHeight) {
  const geometry = new THREE.BufferGeometry();
  geometry.setIndex([0, 1, 2, 0, 2, 3]);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(
    [-halfWidth, -halfHeight, 0, halfWidth, -halfHeight, 0, halfWidth, halfHeight, 0, -halfWidth, halfHeight, 0], 3));
  return geometry;
}

// ---- page elements ----------------------------------------------------------

const kStyle = `
#vantrel-panel { position: fixed; right: 8px; top: 8px; display: flex; flex-direction: column; gap: 6px;
  padding: 6px; background: rgba(20, 20, 28, 0.8); color: #eee; font: 12px/1.3 sans-serif; border-radius: 6px; width: 13em; }
#vantrel-panel summary { cursor: pointer; }
#vantrel-panel label { display: flex; justify-content: space-between; align-items: center; gap: 6px; }
#vantrel-panel input[type=range] { width: 7em; }
#vantrel-panel .row { display: flex; gap: 6px; }
#vantrel-panel button { flex: 1; font: inherit; }
#vantrel-search { font: inherit; width: 100%; box-sizing: border-box; }
#vantrel-message { color: #fc8; }
#vantrel-message:empty { display: none; }
#vantrel-readout { position: fixed; left: 8px; bottom: 8px; padding: 4px 8px; background: rgba(20, 20, 28, 0.85);
  color: #fff; font: 14px/1.4 sans-serif; border-radius: 4px; pointer-events: none; }
#vantrel-readout:empty { display: none; }
.vantrel-overlay { position: fixed; left: 8px; top: 8px; padding: 8px 12px; background: rgba(20, 20, 28, 0.9);
  color: #eee; font: 13px/1.5 sans-serif; border-radius: 6px; white-space: pre; }
.vantrel-overlay[hidden] { display: none; }
`;
const kHelp = `Keys and gestures
  drag (left button, one finger)   turn about the centre
  drag (right button, two fingers) move sideways
  wheel, pinch                     zoom towards the pointer
  hover a sphere                   its number, id and neighbours
  click a sphere                   select it and its neighbours
  click empty space, Escape        clear the selection
  double-click a sphere            fly to it
  f, Fit                           the whole graph in the window
  v                                the world's own viewpoint
  p, Snapshot                      save the view as a PNG
  i                                counts and frame time
  ?                                this help
  search: 12 (a number as labelled) or id 13 (the layout's id)`;

function element(tag, attributes = {}, text = '') {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

// ---- scene ----------------------------------------------------------------

function colourOf(rgb) {
  return new THREE.Color().setRGB(rgb[0], rgb[1], rgb[2], THREE.SRGBColorSpace);
}

async function start() {
  const sphereCount = settings.spheres, cylinderCount = settings.cylinders;
  const buffer = await decodeData(sphereCount * 12 + cylinderCount * kCylinderBytes);
  timings.decoded = performance.now();

  const scene = new THREE.Scene();
  scene.background = colourOf(settings.background);
  const view = {
    pixelsPerUnit: { value: 1 },   // CSS pixels
    bufferPixelsPerUnit: { value: 1 },
    viewport: { value: new THREE.Vector2(innerWidth, innerHeight) },
  };
  const nodeScale = { value: settings.nodeScale };
  const edgeOpacity = { value: settings.edgeOpacity };

  // Shapes of unit size: each instance matrix scales a sphere of radius 1
  // and a cylinder of height 1 (the radius is the edges' own). The instance
  // matrices hold the scene; what is drawn is built from them: a software
  // renderer pays per instance of an instanced draw, so the spheres are one
  // plain mesh of squares, and beyond kCylinderMeshLimit the edges are one
  // plain set of line segments.
  const shapes = { sphereRadius: 1, cylinderHeight: 1, cylinderRadius: settings.edgeRadius, cylinderMesh: false };
  const spheres = new THREE.InstancedMesh(squareGeometry(1, 1), new THREE.MeshBasicMaterial(), sphereCount);
  say('Placing the spheres…');
  await fillSphereMatrices(buffer, sphereCount, spheres.instanceMatrix.array);
  const centres = spheres.instanceMatrix.array;
  const sphereMarks = new Uint8Array(sphereCount);  // of each sphere: 0, 1 a neighbour, 2 selected

  const squares = new THREE.BufferGeometry();
  const squareMarks = new THREE.BufferAttribute(new Uint8Array(sphereCount * 4), 1);
  {
    const centre = new Float32Array(sphereCount * 16);  // x, y, z, radius at each corner
    const index = new Uint32Array(sphereCount * 6);
    for (let i = 0; i < sphereCount; ++i) {
      for (let k = 0; k < 4; ++k) {
        const o = i * 16 + k * 4;
        centre[o] = centres[i * 16 + 12]; centre[o + 1] = centres[i * 16 + 13]; centre[o + 2] = centres[i * 16 + 14];
        centre[o + 3] = centres[i * 16];
      }
      const v = i * 4, o = i * 6;
      index[o] = v; index[o + 1] = v + 1; index[o + 2] = v + 2; index[o + 3] = v; index[o + 4] = v + 2; index[o + 5] = v + 3;
    }
    squares.setAttribute('sphere', new THREE.BufferAttribute(centre, 4));
    squares.setAttribute('mark', squareMarks);
    squares.setIndex(new THREE.BufferAttribute(index, 1));
  }
  const sphereMesh = new THREE.Mesh(squares, impostorMaterial(settings.nodeColour, settings.nodeOpacity, kSphereVertex, kSphereFragment,
    { nodeScale, depthWrite: settings.nodeOpacity >= 1 }));
  sphereMesh.frustumCulled = false;
  sphereMesh.renderOrder = 1;  // after the edges, which write their depth
  scene.add(sphereMesh);

  // The simple frame's discs.
  const discGeometry = new THREE.BufferGeometry();
  const discMarks = new THREE.BufferAttribute(sphereMarks, 1);
  {
    const position = new Float32Array(sphereCount * 3), radius = new Float32Array(sphereCount);
    for (let i = 0; i < sphereCount; ++i) {
      position[i * 3] = centres[i * 16 + 12]; position[i * 3 + 1] = centres[i * 16 + 13]; position[i * 3 + 2] = centres[i * 16 + 14];
      radius[i] = centres[i * 16];
    }
    discGeometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
    discGeometry.setAttribute('radius', new THREE.BufferAttribute(radius, 1));
    discGeometry.setAttribute('mark', discMarks);
  }
  const discMaterial = new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(...settings.nodeColour) },
      opacity: { value: 1 },
      nodeScale, pixelsPerUnit: view.bufferPixelsPerUnit, largest: { value: 64 },
      ...markUniforms(),
    },
    vertexShader: kDiscVertex, fragmentShader: kDiscFragment,
  });
  const discs = new THREE.Points(discGeometry, discMaterial);
  discs.frustumCulled = false;
  discs.visible = false;
  scene.add(discs);

  let cylinders = null, edgeMesh = null, cylinderMarks = null, edgeMarkWidth = 1;
  const edgeNodes = new Uint32Array(cylinderCount * 2);
  if (cylinderCount > 0) {
    shapes.cylinderMesh = cylinderCount <= kCylinderMeshLimit;
    cylinders = new THREE.InstancedMesh(
      shapes.cylinderMesh
        ? new THREE.CylinderGeometry(settings.edgeRadius, settings.edgeRadius, 1, sidesFor(cylinderCount), 1, false)
        : squareGeometry(1, 0.5),
      shapes.cylinderMesh
        ? impostorMaterial(settings.edgeColour, settings.edgeOpacity, kMeshVertex, kMeshFragment, { nodeScale, opacity: edgeOpacity, depthWrite: true, keepLabels: true })
        : new THREE.MeshBasicMaterial(),
      cylinderCount);
    say('Placing the edges…');
    await fillCylinderMatrices(buffer, sphereCount * 12, cylinderCount, cylinders.instanceMatrix.array, edgeNodes);
    cylinders.frustumCulled = false;
    if (shapes.cylinderMesh) {
      cylinderMarks = new THREE.InstancedBufferAttribute(new Uint8Array(cylinderCount), 1);
      cylinders.geometry.setAttribute('mark', cylinderMarks);
      edgeMesh = cylinders;
    } else {
      const m = cylinders.instanceMatrix.array, ends = new Float32Array(cylinderCount * 6);
      for (let i = 0; i < cylinderCount; ++i) {
        for (let a = 0; a < 3; ++a) {
          ends[i * 6 + a] = m[i * 16 + 12 + a] - m[i * 16 + 4 + a] * 0.5;
          ends[i * 6 + 3 + a] = m[i * 16 + 12 + a] + m[i * 16 + 4 + a] * 0.5;
        }
      }
      const lines = new THREE.BufferGeometry();
      lines.setAttribute('position', new THREE.BufferAttribute(ends, 3));
      cylinderMarks = new THREE.BufferAttribute(new Uint8Array(cylinderCount * 2), 1);
      lines.setAttribute('mark', cylinderMarks);
      edgeMarkWidth = 2;
      edgeMesh = new THREE.LineSegments(lines, impostorMaterial(settings.edgeColour, settings.edgeOpacity, kLineVertex, kLineFragment,
        { nodeScale, opacity: edgeOpacity, depthWrite: true, keepLabels: true }));
      edgeMesh.frustumCulled = false;
    }
    scene.add(edgeMesh);
  }
  timings.built = performance.now();

  const camera = new THREE.PerspectiveCamera(45, innerWidth / innerHeight, 0.05, 1000);
  function setFieldOfView() {
    // The view's angle spans the smaller side of the window, as in VRML.
    const aspect = innerWidth / innerHeight, half = settings.fieldOfView / 2;
    camera.aspect = aspect;
    camera.fov = THREE.MathUtils.radToDeg(aspect >= 1 ? settings.fieldOfView : 2 * Math.atan(Math.tan(half) / aspect));
    camera.updateProjectionMatrix();
    view.viewport.value.set(innerWidth, innerHeight);
    view.pixelsPerUnit.value = innerHeight / 2 / Math.tan(THREE.MathUtils.degToRad(camera.fov) / 2);
  }
  setFieldOfView();
  camera.position.set(0, 0, settings.viewDistance);
  camera.lookAt(0, 0, 0);
  scene.add(camera);

  // The graph's bounds as drawn (centres, and each sphere's reach).
  const bounds = { min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
  for (let i = 0, o = 0; i < sphereCount; ++i, o += 16) {
    for (let a = 0; a < 3; ++a) {
      bounds.min[a] = Math.min(bounds.min[a], centres[o + 12 + a]);
      bounds.max[a] = Math.max(bounds.max[a], centres[o + 12 + a]);
    }
  }

  let labels = null;
  if (settings.labels && sphereCount > 0) {
    labels = makeLabels(centres, sphereCount, view);
    scene.add(labels.mesh);
  }

  const shapeCount = sphereCount + cylinderCount;
  // The drawing buffer is kept between frames, for the slices of a
  // progressive frame; the stencil buffer holds the labels' pixels.
  const renderer = new THREE.WebGLRenderer({ antialias: shapeCount <= 20000, preserveDrawingBuffer: true, stencil: true });
  renderer.setPixelRatio(shapeCount <= 20000 ? devicePixelRatio : 1);
  renderer.setSize(innerWidth, innerHeight);
  const updateBufferScale = () => { view.bufferPixelsPerUnit.value = view.pixelsPerUnit.value * renderer.getPixelRatio(); };
  updateBufferScale();
  document.body.appendChild(renderer.domElement);
  const gl = renderer.getContext();
  discMaterial.uniforms.largest.value = Math.min(256, gl.getParameter(gl.ALIASED_POINT_SIZE_RANGE)[1]);

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.set(0, 0, 0);
  controls.screenSpacePanning = true;
  controls.zoomToCursor = true;
  controls.update();

  // ---- framing ----------------------------------------------------------

  // The camera looking along -z at the middle of the graph, as far out as
  // needed for every sphere to stand inside the window with a margin.
  function fitPlaces() {
    const tanY = Math.tan(THREE.MathUtils.degToRad(camera.fov) / 2) * 0.92, tanX = tanY * camera.aspect;
    const cx = (bounds.min[0] + bounds.max[0]) / 2, cy = (bounds.min[1] + bounds.max[1]) / 2;
    const secX = Math.sqrt(1 + tanX * tanX), secY = Math.sqrt(1 + tanY * tanY);
    let z = -Infinity;
    const s = nodeScale.value;
    for (let i = 0, o = 0; i < sphereCount; ++i, o += 16) {
      const r = centres[o] * s, x = centres[o + 12], y = centres[o + 13], c = centres[o + 14];
      z = Math.max(z, c + (Math.abs(x - cx) / tanX) + r * secX / tanX, c + (Math.abs(y - cy) / tanY) + r * secY / tanY);
    }
    if (!(z > -Infinity)) z = settings.viewDistance;
    const cz = (bounds.min[2] + bounds.max[2]) / 2;
    if (z - cz < 1e-3) z = cz + 1e-3;
    return { position: new THREE.Vector3(cx, cy, z), target: new THREE.Vector3(cx, cy, cz) };
  }
  function setNearFar() {
    const reach = Math.max(...bounds.max.map((v, a) => Math.abs(v - controls.target.getComponent(a))),
      ...bounds.min.map((v, a) => Math.abs(v - controls.target.getComponent(a)))) * 1.8 + 1;
    const d = camera.position.distanceTo(controls.target);
    camera.near = Math.max(d / 2000, 1e-3);
    camera.far = d + reach * 2 + 10;
    camera.updateProjectionMatrix();
  }
  let flight = null;
  function goTo(place, ms) {
    if (!ms) {
      camera.position.copy(place.position);
      controls.target.copy(place.target);
      camera.up.set(0, 1, 0);
      camera.lookAt(place.target);
      controls.update();
      setNearFar();
      moved();
      return;
    }
    flight = { from: { position: camera.position.clone(), target: controls.target.clone() }, to: place, start: performance.now(), ms };
    moving(true);
    redraw();
  }
  const fit = (ms = 0) => goTo(fitPlaces(), ms);
  const worldView = () => goTo({ position: new THREE.Vector3(0, 0, settings.viewDistance), target: new THREE.Vector3(0, 0, 0) }, 0);
  function flyTo(i) {
    const o = i * 16, centre = new THREE.Vector3(centres[o + 12], centres[o + 13], centres[o + 14]);
    const back = camera.position.clone().sub(controls.target).normalize();
    const d = Math.max(centres[o] * nodeScale.value * 14, 1e-3);
    goTo({ position: centre.clone().addScaledVector(back, d), target: centre }, 500);
  }

  // ---- drawing ----------------------------------------------------------

  let opened = false, pending = false, simple = false, fullMs = 0, lastLabels = 0, labelTimer = 0, restTimer = 0;
  const frames = [];
  // A fence tells when a frame is drawn, without waiting for it; `done`
  // is called with the time it took.
  function measure(mode, extra = {}, done = null) {
    const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
    const begin = performance.now(), submitMs = fenceSubmitMs;
    const poll = () => {
      if (gl.getSyncParameter(sync, gl.SYNC_STATUS) !== gl.SIGNALED) { setTimeout(poll, 2); return; }
      gl.deleteSync(sync);
      const ms = performance.now() - begin + submitMs;
      frames.push({ mode, ms, at: performance.now(), ...extra });
      if (frames.length > 1000) frames.shift();
      if (mode === 'full' && !extra.part) fullMs = ms;
      if (done) done(ms);
      if (!extra.part || extra.last) for (const waiter of frameWaiters.splice(0)) waiter({ mode, ms });
      if (mode === 'full' && !extra.part) for (const waiter of refineWaiters.splice(0)) waiter();
    };
    setTimeout(poll, 0);
  }
  let fenceSubmitMs = 0;
  const frameWaiters = [];
  function show(mode) {
    const full = mode === 'full';
    sphereMesh.visible = full;
    discs.visible = !full;
    if (edgeMesh) edgeMesh.visible = full && edgeOpacity.value > 0;
    if (labels) labels.mesh.visible = full || sphereCount <= kLabelLimit;
  }
  function render(mode) {
    refine = null;
    show(mode);
    sphereMesh.geometry.setDrawRange(0, Infinity);
    if (edgeMesh) edgeMesh.geometry.setDrawRange(0, Infinity);
    const begin = performance.now();
    renderer.render(scene, camera);
    fenceSubmitMs = performance.now() - begin;
    measure(mode);
  }

  // ---- the progressive full frame -------------------------------------------

  // A full frame in slices: each slice draws the next run of spheres or of
  // edges over what the slices before it drew (the first clears), its
  // length chosen from the time per shape the slices so far took. Spheres
  // that hide what is behind them go first and write their depth, and the
  // edges then test against it, so an edge in front of a sphere is drawn
  // over it; translucent spheres go last, blended over the edges as in a
  // whole frame. The labels come with the last run of spheres and mark
  // their pixels, which the edges leave alone. Any change (the camera, a
  // selection, a slider) drops the frame and starts again.
  const opaqueSpheres = settings.nodeOpacity >= 1;
  const order = opaqueSpheres ? ['spheres', 'edges'] : ['edges', 'spheres'];
  const perShape = { spheres: 2e-4, edges: 3e-3 };  // ms, learnt as slices are drawn
  let refine = null, refined = null;
  const refineWaiters = [];
  const progressive = () => (fullMs > 0 ? fullMs > kProgressiveMs : sphereCount + cylinderCount > kProgressiveShapes);
  function stageCount(kind) {
    if (kind === 'spheres') return sphereCount;
    return edgeMesh && edgeOpacity.value > 0 ? cylinderCount : 0;
  }
  function startRefine(shapesPerSlice = 0, done = null) {
    refine = { stage: 0, next: 0, part: 0, begin: performance.now(), gpuMs: 0, shapesPerSlice, done };
    drawSlice(refine);
  }
  function drawSlice(r) {
    if (refine !== r) return;
    while (r.stage < order.length && r.next >= stageCount(order[r.stage])) { ++r.stage; r.next = 0; }
    if (r.stage >= order.length) { render('full'); return; }  // nothing to draw in slices
    const kind = order[r.stage];
    const total = stageCount(kind);
    let n = Math.max(1, Math.min(total - r.next, r.shapesPerSlice || Math.floor(kSliceMs / perShape[kind])));
    if (kind === 'edges' && shapes.cylinderMesh) n = total;  // one instanced draw
    const last = r.next + n >= total && !order.slice(r.stage + 1).some((k) => stageCount(k) > 0);
    const lastSpheres = kind === 'spheres' && r.next + n >= total;
    sphereMesh.visible = kind === 'spheres';
    discs.visible = false;
    if (edgeMesh) edgeMesh.visible = kind === 'edges';
    if (labels) labels.mesh.visible = lastSpheres;
    if (kind === 'spheres') sphereMesh.geometry.setDrawRange(r.next * 6, n * 6);
    else if (!shapes.cylinderMesh) edgeMesh.geometry.setDrawRange(r.next * 2, n * 2);
    // Only the first slice clears (a colour background would clear each).
    const background = scene.background;
    if (r.part > 0) { renderer.autoClear = false; scene.background = null; }
    const begin = performance.now();
    renderer.render(scene, camera);
    fenceSubmitMs = performance.now() - begin;
    renderer.autoClear = true;
    scene.background = background;
    const part = ++r.part;
    r.next += n;
    measure('full', { part, last, kind }, (ms) => {
      r.gpuMs += ms;
      if (!(kind === 'edges' && shapes.cylinderMesh)) perShape[kind] = Math.max(ms / n, 1e-6);
      if (refine !== r) return;
      if (last) {
        refine = null;
        fullMs = r.gpuMs;
        refined = { parts: part, ms: performance.now() - r.begin, gpuMs: r.gpuMs };
        for (const waiter of refineWaiters.splice(0)) waiter();
        if (r.done) r.done();
        return;
      }
      requestAnimationFrame(() => drawSlice(r));
    });
  }

  function draw() {
    pending = false;
    if (flight) {
      const t = Math.min((performance.now() - flight.start) / flight.ms, 1), e = t * t * (3 - 2 * t);
      camera.position.lerpVectors(flight.from.position, flight.to.position, e);
      controls.target.lerpVectors(flight.from.target, flight.to.target, e);
      controls.update();
      setNearFar();
      if (t >= 1) { flight = null; moved(); } else redraw();
    }
    if (!simple && progressive()) startRefine();
    else render(simple ? 'simple' : 'full');
  }
  function redraw() {
    refine = null;  // a frame in slices is dropped
    if (!opened) return;  // the opening draws its own frames
    if (!pending) { pending = true; requestAnimationFrame(draw); }
  }
  // The camera moves: draw simply if full detail is slow; full again at rest.
  function moving(now) {
    if (fullMs > kSimpleFrameMs) simple = true;
    clearTimeout(restTimer);
    restTimer = setTimeout(() => {
      if (flight) return;
      simple = false;
      if (labels) relabel(); else redraw();
    }, now ? kRestMs : kRestMs);
  }
  function relabel() {
    labelTimer = 0;
    lastLabels = performance.now();
    camera.updateMatrixWorld();
    if (labels.update) labels.update(camera);
    labels.declutter(camera);
    redraw();
  }
  function moved() {
    moving(false);
    if (labels) {
      // Labels follow the camera at most every 200 ms, and once more at rest.
      clearTimeout(labelTimer);
      if (performance.now() - lastLabels > 200) relabel();
      else labelTimer = setTimeout(relabel, 200);
    }
    redraw();
  }
  controls.addEventListener('change', () => {
    if (!flight) setNearFar();
    moved();
  });
  addEventListener('resize', () => {
    setFieldOfView();
    renderer.setSize(innerWidth, innerHeight);
    updateBufferScale();
    if (labels) relabel();
    redraw();
  });

  // ---- picking and selection ---------------------------------------------

  let edges = null;
  const neighboursOf = (i) => {
    if (!edges) edges = edgeIndex(edgeNodes, sphereCount, cylinderCount);
    const set = new Set();
    for (let k = edges.offset[i]; k < edges.offset[i + 1]; ++k) {
      const c = edges.list[k], other = edgeNodes[c * 2] === i ? edgeNodes[c * 2 + 1] : edgeNodes[c * 2];
      if (other !== i) set.add(other);
    }
    return [...set].sort((p, q) => p - q);
  };
  // The nearest sphere on the ray through a point of the window (CSS
  // pixels), or -1: every sphere's centre and drawn radius against the ray.
  const raycaster = new THREE.Raycaster();
  const pointer = new THREE.Vector2();
  function pick(x, y) {
    const begin = performance.now();
    pointer.set(x / innerWidth * 2 - 1, 1 - y / innerHeight * 2);
    camera.updateMatrixWorld();
    raycaster.setFromCamera(pointer, camera);
    const o = raycaster.ray.origin, d = raycaster.ray.direction;
    const ox = o.x, oy = o.y, oz = o.z, dx = d.x, dy = d.y, dz = d.z, s = nodeScale.value;
    let best = -1, bestT = Infinity;
    for (let i = 0, k = 0; i < sphereCount; ++i, k += 16) {
      const cx = centres[k + 12] - ox, cy = centres[k + 13] - oy, cz = centres[k + 14] - oz;
      const b = cx * dx + cy * dy + cz * dz;
      if (b <= 0 || b - centres[k] * s > bestT) continue;
      const r = centres[k] * s, q = cx * cx + cy * cy + cz * cz - b * b;
      if (q > r * r) continue;
      const t = b - Math.sqrt(r * r - q);
      if (t < bestT) { bestT = t; best = i; }
    }
    api.pickMs = performance.now() - begin;
    return best;
  }

  let selection = null, hovered = -1;
  function setMarks(value, node, list) {
    if (node < 0) return;
    const mark = (i, m) => { sphereMarks[i] = m; squareMarks.array.fill(m, i * 4, i * 4 + 4); };
    mark(node, value ? 2 : 0);
    for (const n of list) mark(n, value ? 1 : 0);
    if (cylinderMarks) {
      for (let k = edges.offset[node]; k < edges.offset[node + 1]; ++k) {
        const c = edges.list[k];
        cylinderMarks.array.fill(value ? 1 : 0, c * edgeMarkWidth, (c + 1) * edgeMarkWidth);
      }
      cylinderMarks.needsUpdate = true;
    }
    squareMarks.needsUpdate = true;
    discMarks.needsUpdate = true;
  }
  const marked = [sphereMesh.material, discMaterial, edgeMesh && edgeMesh.material].filter(Boolean);
  function select(i) {
    if (selection) setMarks(false, selection.node, selection.neighbours);
    selection = i >= 0 ? { node: i, neighbours: neighboursOf(i) } : null;
    if (selection) setMarks(true, selection.node, selection.neighbours);
    for (const m of marked) m.uniforms.selecting.value = selection ? 1 : 0;
    api.selection = selection;
    showReadout();
    updateMustLabels();
    redraw();
  }
  function updateMustLabels() {
    if (!labels) return;
    camera.updateMatrixWorld();
    labels.setMust([hovered >= 0 ? hovered : null, selection ? selection.node : null].filter((v) => v !== null), camera);
  }

  // ---- page elements -------------------------------------------------------

  document.head.appendChild(element('style', {}, kStyle));
  const panel = element('div', { id: 'vantrel-panel' });
  const search = element('input', { type: 'search', id: 'vantrel-search', placeholder: 'node number, or id N', 'aria-label': 'Find a node' });
  const message = element('div', { id: 'vantrel-message', role: 'status' });
  const buttons = element('div', { class: 'row' });
  const fitButton = element('button', { id: 'vantrel-fit', type: 'button', title: 'The whole graph (f)' }, 'Fit');
  const snapButton = element('button', { id: 'vantrel-snapshot', type: 'button', title: 'Save a PNG of the view (p)' }, 'PNG');
  const helpButton = element('button', { id: 'vantrel-help-button', type: 'button', title: 'Keys and gestures (?)' }, '?');
  buttons.append(fitButton, snapButton, helpButton);
  const scaleLabel = element('label', {}, 'Node size');
  const scaleSlider = element('input', { type: 'range', id: 'vantrel-node-scale', min: '0.01', max: '1', step: '0.001', value: String(settings.nodeScale) });
  scaleLabel.append(scaleSlider);
  const more = element('details', {});
  more.append(element('summary', {}, 'Sizes'), scaleLabel);
  panel.append(search, message, buttons, more);
  let opacitySlider = null;
  if (cylinderCount > 0) {
    const opacityLabel = element('label', {}, 'Edge opacity');
    opacitySlider = element('input', { type: 'range', id: 'vantrel-edge-opacity', min: '0', max: '1', step: '0.01', value: String(settings.edgeOpacity) });
    opacityLabel.append(opacitySlider);
    more.append(opacityLabel);
  }
  // A graph drawn smaller than the world's opens the sliders, so that the
  // user sees why.
  if (settings.nodeScale < 1) more.open = true;
  const readout = element('div', { id: 'vantrel-readout', 'aria-live': 'polite' });
  const info = element('div', { id: 'vantrel-info', class: 'vantrel-overlay', hidden: '' });
  const help = element('div', { id: 'vantrel-help', class: 'vantrel-overlay', hidden: '' }, kHelp);
  document.body.append(panel, readout, info, help);

  function describe(i) {
    const n = neighboursOf(i).length;
    return `node ${i} · id ${i + 1} · ${n} neighbour${n === 1 ? '' : 's'}`;
  }
  function showReadout() {
    const parts = [];
    if (hovered >= 0) parts.push(describe(hovered));
    if (selection && selection.node !== hovered) parts.push(`selected: ${describe(selection.node)}`);
    readout.textContent = parts.join('\n');
    readout.style.whiteSpace = 'pre';
  }
  function showInfo() {
    if (info.hidden) return;
    const last = frames.length ? frames[frames.length - 1] : null;
    info.textContent = `${sphereCount} spheres, ${cylinderCount} cylinders` +
      (labels ? `, ${labels.visible} of ${sphereCount} labels shown` : '') +
      `\nnode size ${nodeScale.value.toFixed(3)} of the world's` +
      `\nlast frame ${last ? last.ms.toFixed(1) : '-'} ms (${last ? last.mode : '-'}), full detail ${fullMs.toFixed(1)} ms` +
      `\n${renderer.info.render.triangles} triangles`;
  }
  setInterval(showInfo, 500);

  function snapshot() {
    render('full');
    return renderer.domElement.toDataURL('image/png');
  }
  function saveSnapshot() {
    const link = element('a', { href: snapshot(), download: `${document.title || 'vantrel'}.png` });
    document.body.append(link);
    link.click();
    link.remove();
  }

  function find(text) {
    const m = /^\s*(id\s*)?(\d+)\s*$/i.exec(text);
    if (!m) {
      message.textContent = text.trim() ? 'Type a node number (0, 1, …) or id N (the layout\'s id).' : '';
      return false;
    }
    const byId = !!m[1], value = Number(m[2]), i = byId ? value - 1 : value;
    if (!(i >= 0 && i < sphereCount)) {
      message.textContent = byId
        ? `No id ${value}: the layout's ids run from 1 to ${sphereCount}.`
        : `No node ${value}: the nodes are numbered 0 to ${sphereCount - 1}.`;
      return false;
    }
    message.textContent = '';
    select(i);
    flyTo(i);
    return true;
  }
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') find(search.value);
    if (event.key === 'Escape') { search.blur(); select(-1); message.textContent = ''; }
    event.stopPropagation();
  });
  search.addEventListener('search', () => { if (search.value === '') message.textContent = ''; });
  fitButton.addEventListener('click', () => fit(400));
  snapButton.addEventListener('click', saveSnapshot);
  helpButton.addEventListener('click', () => { help.hidden = !help.hidden; });
  scaleSlider.addEventListener('input', () => {
    nodeScale.value = Number(scaleSlider.value);
    if (labels) labels.declutter(camera);
    redraw();
  });
  if (opacitySlider) opacitySlider.addEventListener('input', () => { edgeOpacity.value = Number(opacitySlider.value); redraw(); });

  addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement || event.ctrlKey || event.metaKey || event.altKey) return;
    switch (event.key) {
      case 'f': case 'F': fit(400); break;
      case 'v': case 'V': worldView(); break;
      case 'p': case 'P': saveSnapshot(); break;
      case 'i': case 'I': info.hidden = !info.hidden; showInfo(); break;
      case '?': help.hidden = !help.hidden; break;
      case 'Escape': select(-1); help.hidden = true; break;
      default: return;
    }
    event.preventDefault();
  });

  // Hover (when the pointer rests), click and double-click.
  const canvas = renderer.domElement;
  let hoverTimer = 0, down = null;
  canvas.addEventListener('pointermove', (event) => {
    if (event.buttons !== 0 || event.pointerType === 'touch') return;
    clearTimeout(hoverTimer);
    const x = event.clientX, y = event.clientY;
    hoverTimer = setTimeout(() => {
      const i = pick(x, y);
      api.pickedAt = performance.now();
      if (i !== hovered) {
        hovered = i;
        showReadout();
        // Only a hovered label changes the picture: without labels nothing
        // is drawn again (a frame of a large graph would hold up the
        // pointer's next events until it is drawn).
        if (labels) { updateMustLabels(); redraw(); }
      }
    }, 10);
  });
  canvas.addEventListener('pointerleave', () => {
    clearTimeout(hoverTimer);
    if (hovered >= 0) { hovered = -1; showReadout(); updateMustLabels(); redraw(); }
  });
  canvas.addEventListener('pointerdown', (event) => { down = { x: event.clientX, y: event.clientY, at: performance.now() }; });
  canvas.addEventListener('pointerup', (event) => {
    if (!down || event.button !== 0) return;
    const still = Math.hypot(event.clientX - down.x, event.clientY - down.y) < 5 && performance.now() - down.at < 600;
    down = null;
    if (still) select(pick(event.clientX, event.clientY));
  });
  canvas.addEventListener('dblclick', (event) => {
    const i = pick(event.clientX, event.clientY);
    if (i >= 0) flyTo(i);
  });

  // ---- first frames --------------------------------------------------------

  fit(0);
  clearTimeout(restTimer);
  if (labels) {
    camera.updateMatrixWorld();
    if (labels.update) labels.update(camera);
    labels.declutter(camera);
    lastLabels = performance.now();
  }
  timings.labelled = performance.now();
  const api = {
    ready: false, settings, timings, decoder, scene, camera, renderer, controls, shapes, spheres, cylinders, labels, discs, sphereMesh, edgeMesh, sphereMarks,
    selection: null, pickMs: 0, pickedAt: 0, frames,
    // A full frame being drawn in slices; the last one drawn whole in
    // slices ({ parts, ms from its start to its end, gpuMs summed }).
    get refining() { return refine !== null; },
    get refined() { return refined; },
    fit: () => fit(0), worldView, select, find, pick, snapshot, neighboursOf,
    nodeScale, edgeOpacity,
    get mode() { return simple ? 'simple' : 'full'; },
    get fullMs() { return fullMs; },
    // Resolves when the next frame measured is drawn.
    nextFrame: () => new Promise((resolve) => frameWaiters.push(resolve)),
    redraw,
    // Draws a full frame in slices of this many shapes at most (whatever
    // the graph's size) and resolves when it is complete.
    drawInSlices: (shapesPerSlice) => new Promise((resolve) => startRefine(shapesPerSlice, resolve)),
  };
  window.vantrel = api;

  // A simple frame at once, the status line gone, then full detail.
  render('simple');
  timings.submitted = performance.now();
  document.getElementById('vantrel-status')?.remove();
  await api.nextFrame();
  timings.coarse = performance.now();
  api.coarse = true;
  await nextTask();
  opened = true;
  if (progressive()) {
    const done = new Promise((resolve) => refineWaiters.push(resolve));
    startRefine();
    await done;
    api.triangles = sphereCount * 2 + (shapes.cylinderMesh ? renderer.info.render.triangles : 0);
  } else {
    render('full');
    api.triangles = renderer.info.render.triangles;
    await api.nextFrame();
  }
  timings.drawn = performance.now();
  api.ready = true;
}

start().catch((error) => {
  let status = document.getElementById('vantrel-status');
  if (!status) {
    status = element('p', { id: 'vantrel-status' });
    document.body.append(status);
  }
  status.textContent = `The scene could not be shown: ${error.message}`;
  throw error;
});
