// Labels: each sphere's display name (node table) or number, a row of
// character quads facing the camera,
// its lower left corner at the sphere's centre. With more spheres than
// kLabelLimit only the nearest in front of the camera are labelled,
// chosen again as the camera moves; never two labels over each other.
import * as THREE from 'three';
import { kLabelLimit, kLabelPixels, kLabelFollowMs, kDim } from './tuning.js';
import { kShaders } from './shaders.js';
import { requestFrame } from './frames.js';
import { nameOf } from './names.js';

// Characters of a label at most, and different characters in all labels.
const kLabelCharacters = 24, kLabelGlyphs = 4096;

// One texture of the labels' characters (the ten digits first, in one
// row when there are no others) in the label colour, with a white halo for
// contrast against any background: `columns` cells a row, each character
// at its cell's left after an inset that holds its halo. A label sets its
// characters one after the other by their own widths (`advances`, in
// cells, with a little space between halos), as text is set; a character
// wider than its cell is squeezed into it.
function glyphAtlas(settings, characters) {
  const cellWidth = 52, cellHeight = 64, inset = 6, tracking = 2;
  const columns = Math.min(characters.length, 64), rows = Math.ceil(characters.length / columns);
  const canvas = document.createElement('canvas');
  canvas.width = cellWidth * columns;
  canvas.height = cellHeight * rows;
  const context = canvas.getContext('2d');
  const [r, g, b] = settings.labelColour.map((c) => Math.round(c * 255));
  context.font = `bold ${cellHeight * 0.78}px sans-serif`;
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  context.lineJoin = 'round';
  context.lineWidth = 9;
  context.strokeStyle = '#fff';
  context.fillStyle = `rgb(${r}, ${g}, ${b})`;
  const advances = new Float32Array(characters.length);
  characters.forEach((character, k) => {
    const x = (k % columns) * cellWidth + inset, y = Math.floor(k / columns) * cellHeight + cellHeight * 0.84;
    const width = context.measureText(character).width, squeeze = Math.min(1, (cellWidth - 2 * inset) / Math.max(1, width));
    context.setTransform(squeeze, 0, 0, 1, x * (1 - squeeze), 0);
    context.strokeText(character, x, y);
    context.fillText(character, x, y);
    advances[k] = (width * squeeze + tracking) / cellWidth;
  });
  context.setTransform(1, 0, 0, 1, 0, 0);
  const texture = new THREE.CanvasTexture(canvas);
  texture.generateMipmaps = false;
  texture.minFilter = THREE.LinearFilter;
  texture.colorSpace = THREE.NoColorSpace;
  texture.premultiplyAlpha = false;
  const cells = new Map(characters.map((c, k) => [c, k]));
  return { texture, aspect: cellWidth / cellHeight, inset: inset / cellWidth, columns, rows, cells, advances };
}

// A label's text: the node's display name, cut at kLabelCharacters (one
// line, its characters as code points), else its number.
function labelText(page, i) {
  const name = nameOf(page, i);
  if (!name) return String(i);
  const characters = [...name].map((c) => (c.charCodeAt(0) < 32 || c === '\u007f' ? ' ' : c));
  return characters.length > kLabelCharacters ? characters.slice(0, kLabelCharacters - 1).join('') + '…' : characters.join('');
}

// The characters the labels need: the digits, then every other character
// of the labels' texts, at most kLabelGlyphs in all (the rest show as '?').
function labelCharacters(page) {
  const characters = new Set('0123456789');
  if (page.nodes) {
    characters.add('…').add('?');
    for (let i = 0; i < page.sphereCount && characters.size < kLabelGlyphs; ++i) {
      for (const c of labelText(page, i)) characters.add(c);
    }
  }
  return [...characters].slice(0, kLabelGlyphs);
}

// The glyphs' geometry: a quad per digit, `capacity` of them at most.
function glyphGeometry(capacity) {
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
  return { geometry, anchor, glyph, shownFlags: shown };
}

// Labels are drawn last, over everything, and mark their pixels in the
// stencil buffer.
function labelMaterial(page, atlas) {
  return new THREE.ShaderMaterial({
    uniforms: {
      atlas: { value: atlas.texture },
      cells: { value: new THREE.Vector2(atlas.columns, atlas.rows) },
      size: { value: page.settings.labelSize },
      aspect: { value: atlas.aspect },
      inset: { value: atlas.inset },
      pixelsPerUnit: page.view.pixelsPerUnit,
      viewport: page.view.viewport,
      limits: { value: new THREE.Vector2(...kLabelPixels) },
      dim: { value: kDim },
    },
    ...kShaders.label,
    transparent: true,
    depthTest: false,
    depthWrite: false,
    stencilWrite: true, stencilRef: 1, stencilFunc: THREE.AlwaysStencilFunc, stencilZPass: THREE.ReplaceStencilOp,
  });
}

// The labels' state (page.labels): `shown` labels set, `visible` of them
// left after decluttering, `must` the nodes labelled first (hovered,
// selected), `nearest` whether they are chosen by distance.
export function createLabels(page) {
  const count = page.sphereCount, atlas = glyphAtlas(page.settings, labelCharacters(page));
  const longest = page.nodes ? Math.max(kLabelCharacters, String(Math.max(count - 1, 0)).length) : String(Math.max(count - 1, 0)).length;
  const capacity = (Math.min(count, kLabelLimit) + 2) * longest;
  const parts = glyphGeometry(capacity);
  const material = labelMaterial(page, atlas);
  const mesh = new THREE.Mesh(parts.geometry, material);
  mesh.frustumCulled = false;
  mesh.renderOrder = 3;
  const nearest = count > kLabelLimit;
  const labels = {
    mesh, ...parts, atlas, glyphNodes: new Uint32Array(capacity), shown: 0, visible: 0, chooseMs: 0, must: [], nearest, glyphCount: 0,
    chosen: new Uint32Array(Math.min(count, kLabelLimit) + 2), chosenCount: 0,
    cells: null, columns: 0, rows: 0,
    distance: nearest ? new Float32Array(count) : null, histogram: new Uint32Array(4096),
  };
  if (!nearest) {
    for (let i = 0; i < count; ++i) labels.chosen[i] = i;
    labels.chosenCount = count;
    setLabels(page, labels, labels.chosen, count);
  }
  return labels;
}

// The glyphs of the labels of nodes `indices[0 .. count)`.
function setLabels(page, labels, indices, count) {
  const centres = page.meshes.centres, anchor = labels.anchor.array, glyph = labels.glyph.array, cells = labels.atlas.cells;
  const unknown = cells.get('?') ?? 0, advances = labels.atlas.advances;
  let n = 0;
  for (let j = 0; j < count; ++j) {
    const i = indices[j];
    let pen = 0;  // where the character starts, in cells
    for (const character of labelText(page, i)) {
      const cell = cells.get(character) ?? unknown;
      anchor[n * 3] = centres[i * 16 + 12];
      anchor[n * 3 + 1] = centres[i * 16 + 13];
      anchor[n * 3 + 2] = centres[i * 16 + 14];
      glyph[n * 2] = cell;
      glyph[n * 2 + 1] = pen;
      pen += advances[cell];
      labels.glyphNodes[n++] = i;
    }
  }
  labels.geometry.instanceCount = n;
  labels.glyphCount = n;
  labels.anchor.needsUpdate = true;
  labels.glyph.needsUpdate = true;
  labels.shown = count;
}

// The node whose label starts at glyph g.
const labelNode = (labels, g) => labels.glyphNodes[g];

// The labels' first glyphs, nearest first (those in `must` before all).
function labelOrder(labels, camera) {
  const anchor = labels.anchor.array, glyph = labels.glyph.array, view = camera.matrixWorldInverse.elements;
  const start = [], depth = [], order = [];
  for (let g = 0; g < labels.glyphCount; ++g) if (glyph[g * 2 + 1] === 0) start.push(g);
  for (let l = 0; l < start.length; ++l) {
    const g = start[l], x = anchor[g * 3], y = anchor[g * 3 + 1], z = anchor[g * 3 + 2];
    depth.push(-(view[2] * x + view[6] * y + view[10] * z + view[14]));
    order.push(l);
  }
  const mustFirst = new Set(labels.must);
  const isMust = (l) => mustFirst.size > 0 && mustFirst.has(labelNode(labels, start[l]));
  order.sort((p, q) => (isMust(q) - isMust(p)) || (depth[p] - depth[q]));
  return { start, depth, order, isMust };
}

// Whether the cells of a box are free (kCell-pixel cells).
const kCell = 4;
function boxCells(labels, left, right, top, bottom) {
  const c0 = Math.max(0, Math.floor(left / kCell)), c1 = Math.min(labels.columns - 1, Math.floor(right / kCell));
  const r0 = Math.max(0, Math.floor(top / kCell)), r1 = Math.min(labels.rows - 1, Math.floor(bottom / kCell));
  let free = true;
  for (let r = r0; r <= r1 && free; ++r) {
    for (let c = c0; c <= c1; ++c) if (labels.cells[r * labels.columns + c]) { free = false; break; }
  }
  return { c0, c1, r0, r1, free };
}

// The boxes (CSS pixels) of the page's fixed elements that labels keep
// out of (the control panel, the selected node's panel, the legend), as
// shown now.
const kLabelFree = ['vantrel-panel', 'vantrel-node', 'vantrel-legend'];
function panelBoxes() {
  const boxes = [];
  for (const id of kLabelFree) {
    const e = document.getElementById(id), r = e ? e.getBoundingClientRect() : null;
    if (r && r.width > 0 && r.height > 0 && getComputedStyle(e).display !== 'none') boxes.push(r);
  }
  return boxes;
}
const underPanel = (boxes, left, right, top, bottom) => boxes.some((b) => left < b.right && right > b.left && top < b.bottom && bottom > b.top);

// A label's glyphs are shown with 1, or 2 when a selection dims its node
// (label.vert draws those faint).
const shownValue = (page, node) => (page.selection && page.marks.spheres[node] === 0 ? 2 : 1);

// Places the label of glyphs [g, end) at `depth` if it meets no placed
// label (or must show) and no panel; returns whether it shows.
function placeLabel(page, labels, camera, g, end, depth, must, point) {
  if (page.colours && page.colours.hidden[labels.glyphNodes[g]]) return false;  // a hidden node has no label
  const width = page.view.viewport.value.x, height = page.view.viewport.value.y, anchor = labels.anchor.array;
  point.set(anchor[g * 3], anchor[g * 3 + 1], anchor[g * 3 + 2]).project(camera);
  const pixels = Math.min(Math.max(page.settings.labelSize * page.view.pixelsPerUnit.value / depth, kLabelPixels[0]), kLabelPixels[1]);
  const glyph = labels.glyph.array, cells = glyph[(end - 1) * 2 + 1] + labels.atlas.advances[glyph[(end - 1) * 2]];
  const left = (point.x + 1) / 2 * width, bottom = (1 - point.y) / 2 * height;
  const right = left + cells * labels.atlas.aspect * pixels, top = bottom - pixels;
  if (right < 0 || left > width || bottom < 0 || top > height) return false;
  if (underPanel(labels.panels, left, right, top, bottom)) return false;
  const box = boxCells(labels, left, right, top, bottom);
  if (!box.free && !must) return false;
  for (let r = box.r0; r <= box.r1; ++r) labels.cells.fill(1, r * labels.columns + box.c0, r * labels.columns + box.c1 + 1);
  labels.shownFlags.array.fill(shownValue(page, labels.glyphNodes[g]), g, end);
  return true;
}

// Never two labels over each other: the labels are placed nearest first on
// a grid of 4-pixel cells, and one that meets a placed label is hidden. The
// nodes in `labels.must` go first.
export function declutter(page, labels, camera) {
  const width = page.view.viewport.value.x, height = page.view.viewport.value.y;
  labels.columns = Math.ceil(width / kCell) + 1; labels.rows = Math.ceil(height / kCell) + 1;
  if (!labels.cells || labels.cells.length < labels.columns * labels.rows) labels.cells = new Uint8Array(labels.columns * labels.rows);
  labels.cells.fill(0);
  labels.panels = panelBoxes();
  labels.shownFlags.array.fill(0, 0, labels.glyphCount);
  const { start, depth, order, isMust } = labelOrder(labels, camera), glyph = labels.glyph.array;
  const point = new THREE.Vector3();
  let visible = 0;
  for (const l of order) {
    if (!(depth[l] > 0)) continue;
    const g = start[l];
    let end = g + 1;
    while (end < labels.glyphCount && glyph[end * 2 + 1] !== 0) ++end;
    if (placeLabel(page, labels, camera, g, end, depth[l], isMust(l), point)) ++visible;
  }
  labels.shownFlags.needsUpdate = true;
  labels.visible = visible;
}

// Each sphere's distance from the camera, Infinity behind it (or hidden);
// returns the farthest in front.
function distances(page, labels, camera) {
  const e = camera.matrixWorld.elements, centres = page.meshes.centres, distance = labels.distance;
  const cx = e[12], cy = e[13], cz = e[14], fx = -e[8], fy = -e[9], fz = -e[10];
  const hidden = page.colours ? page.colours.hidden : null;
  let far = 0;
  for (let i = 0, o = 12; i < page.sphereCount; ++i, o += 16) {
    const x = centres[o] - cx, y = centres[o + 1] - cy, z = centres[o + 2] - cz;
    const d = x * fx + y * fy + z * fz > 0 && !(hidden && hidden[i]) ? Math.sqrt(x * x + y * y + z * z) : Infinity;
    distance[i] = d;
    if (d !== Infinity && d > far) far = d;
  }
  return far;
}

// The kLabelLimit spheres nearest the camera among those in front of it:
// a histogram of the distances finds the bin where the count is reached,
// and that bin's spheres are sorted.
function chooseNearest(page, labels, camera) {
  const begin = performance.now(), count = page.sphereCount;
  const distance = labels.distance, histogram = labels.histogram, bins = histogram.length;
  const scale = (bins - 1) / (distances(page, labels, camera) || 1);
  histogram.fill(0);
  for (let i = 0; i < count; ++i) if (distance[i] !== Infinity) ++histogram[Math.floor(distance[i] * scale)];
  let bin = 0, below = 0;
  while (bin < bins && below + histogram[bin] <= kLabelLimit) below += histogram[bin++];
  let n = 0;
  const edge = [];
  for (let i = 0; i < count; ++i) {
    const d = distance[i];
    if (d === Infinity) continue;
    const b = Math.floor(d * scale);
    if (b < bin) labels.chosen[n++] = i;
    else if (b === bin) edge.push(i);
  }
  edge.sort((p, q) => distance[p] - distance[q]);
  for (let j = 0; n < kLabelLimit && j < edge.length; ++j) labels.chosen[n++] = edge[j];
  labels.chosenCount = n;
  withMust(page, labels);
  labels.chooseMs = performance.now() - begin;
}

// The chosen labels and those that must show (hovered, selected), each once.
function withMust(page, labels) {
  const chosen = labels.chosen;
  let n = labels.chosenCount;
  for (const i of labels.must) {
    if (i === null || i === undefined) continue;
    let found = false;
    for (let j = 0; j < n && !found; ++j) found = chosen[j] === i;
    if (!found && n < chosen.length) chosen[n++] = i;
  }
  setLabels(page, labels, chosen, n);
}

// The hovered and selected nodes are labelled first.
export function setMustLabels(page) {
  const labels = page.labels;
  if (!labels) return;
  page.camera.updateMatrixWorld();
  labels.must = [page.hovered >= 0 ? page.hovered : null, page.selection ? page.selection.node : null].filter((v) => v !== null);
  withMust(page, labels);
  declutter(page, labels, page.camera);
}

// The labels for the camera as it is now, and a frame asked for.
export function relabel(page) {
  const labels = page.labels, motion = page.motion;
  motion.labelTimer = 0;
  motion.lastLabels = performance.now();
  page.camera.updateMatrixWorld();
  if (labels.nearest) chooseNearest(page, labels, page.camera);
  declutter(page, labels, page.camera);
  requestFrame(page);
}

// Labels follow a moving camera at most every kLabelFollowMs, and once
// more at rest.
export function followCamera(page) {
  const motion = page.motion;
  clearTimeout(motion.labelTimer);
  if (performance.now() - motion.lastLabels > kLabelFollowMs) relabel(page);
  else motion.labelTimer = setTimeout(() => relabel(page), kLabelFollowMs);
}

// The labels of the opening view, without asking for a frame.
export function openingLabels(page) {
  const labels = page.labels;
  page.camera.updateMatrixWorld();
  if (labels.nearest) chooseNearest(page, labels, page.camera);
  declutter(page, labels, page.camera);
  page.motion.lastLabels = performance.now();
}
