// Labels: each sphere's display name (node table) or number, a row of
// character quads facing the camera,
// its lower left corner at the sphere's centre. Past kScaleLabelNodes
// nodes with a node table, the labels name the colouring's larger groups
// at their middles and, in each cell of the window, its most connected
// node; else, with more spheres than kLabelLimit, only the nearest in
// front of the camera are labelled. Chosen again as the camera moves;
// never two labels over each other, together never more than kLabelCover
// of the window; a selection's neighbours are labelled before the rest.
import * as THREE from 'three';
import { kLabelLimit, kLabelPixels, kLabelFollowMs, kDim, kScaleLabelNodes, kGroupLabelShare, kGroupLabelScale, kLabelCellPixels, kLabelCover, kFrameNeighbours, kScaleLabelPixels } from './tuning.js';
import { kShaders } from './shaders.js';
import { requestFrame } from './frames.js';
import { nameOf } from './names.js';

// Characters of a label at most, and different characters in all labels;
// labels chosen at scale at most (groups and cells).
const kLabelCharacters = 24, kLabelGlyphs = 4096, kScaleLabelLimit = 400;
// Texts drawn whole at most (the first in node order), and the atlas' rows
// of cells at most that they may fill up to (4,096 pixels high).
const kShapedLabels = 256, kAtlasRows = 64;

// One texture of the labels' characters (the ten digits first, in one
// row when there are no others) in the label colour, with a halo of the
// background's colour that sets it off from what it is drawn over:
// `columns` cells a row, each character at its cell's left after an inset
// that holds its halo. A label sets its
// characters one after the other by their own widths (`advances`, in
// cells, with a little space between halos), as text is set; a character
// wider than its cell is squeezed into it. A text of a script whose letters
// join or run right to left (`shaped`) is drawn whole, as the browser
// shapes it, across cells of its own (`strips`: its first cell and how
// many), after the characters' rows.
function glyphAtlas(settings, characters, shaped = []) {
  const cellWidth = 52, cellHeight = 64, inset = 6, tracking = 2;
  const columns = shaped.length > 0 ? 64 : Math.min(characters.length, 64);
  const font = `bold ${cellHeight * 0.78}px sans-serif`;
  const strips = stripPlaces(shaped, font, columns, Math.ceil(characters.length / columns), cellWidth, inset);
  const rows = Math.max(Math.ceil(characters.length / columns), strips.rows);
  const canvas = document.createElement('canvas');
  canvas.width = cellWidth * columns;
  canvas.height = cellHeight * rows;
  const context = canvas.getContext('2d');
  const [r, g, b] = settings.labelColour.map((c) => Math.round(c * 255));
  context.font = font;
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  context.lineJoin = 'round';
  context.lineWidth = 9;
  context.strokeStyle = `rgb(${settings.background.map((c) => Math.round(c * 255)).join(', ')})`;
  context.fillStyle = `rgb(${r}, ${g}, ${b})`;
  const advances = new Float32Array(Math.max(characters.length, strips.cells));
  characters.forEach((character, k) => {
    const x = (k % columns) * cellWidth + inset, y = Math.floor(k / columns) * cellHeight + cellHeight * 0.84;
    const width = context.measureText(character).width, squeeze = Math.min(1, (cellWidth - 2 * inset) / Math.max(1, width));
    context.setTransform(squeeze, 0, 0, 1, x * (1 - squeeze), 0);
    context.strokeText(character, x, y);
    context.fillText(character, x, y);
    advances[k] = (width * squeeze + tracking) / cellWidth;
  });
  context.setTransform(1, 0, 0, 1, 0, 0);
  for (const [text, strip] of strips.places) {
    const x = (strip.first % columns) * cellWidth + inset, y = Math.floor(strip.first / columns) * cellHeight + cellHeight * 0.84;
    context.save();  // a text wider than kLabelCharacters cells is cut there
    context.beginPath();
    context.rect(x - inset, y - cellHeight * 0.84, strip.count * cellWidth, cellHeight);
    context.clip();
    context.strokeText(text, x, y);
    context.fillText(text, x, y);
    context.restore();
    advances.fill(1, strip.first, strip.first + strip.count - 1);
    advances[strip.first + strip.count - 1] = (strip.width + tracking) / cellWidth - (strip.count - 1);
  }
  const texture = new THREE.CanvasTexture(canvas);
  texture.generateMipmaps = false;
  texture.minFilter = THREE.LinearFilter;
  texture.colorSpace = THREE.NoColorSpace;
  texture.premultiplyAlpha = false;
  const cells = new Map(characters.map((c, k) => [c, k]));
  return { texture, aspect: cellWidth / cellHeight, inset: inset / cellWidth, columns, rows, cells, advances, strips: strips.places };
}

// Where each shaped text goes: whole rows of `columns` cells from row
// `firstRow`, each text in the cells its width takes (cellsOf), none across
// two rows, up to row kAtlasRows (a text left out is set character by
// character, as '?').
function stripPlaces(shaped, font, columns, firstRow, cellWidth, inset) {
  const cellsOf = (width) => Math.ceil((width + 2 * inset) / cellWidth);
  const places = new Map();
  if (shaped.length === 0) return { places, rows: 0, cells: 0 };
  const context = document.createElement('canvas').getContext('2d');
  context.font = font;
  let row = firstRow, column = 0;
  for (const text of shaped) {
    const width = context.measureText(text).width, count = Math.min(cellsOf(width), kLabelCharacters);
    if (column + count > columns) { ++row; column = 0; }
    if (row >= kAtlasRows) break;
    places.set(text, { first: row * columns + column, count, width: Math.min(width, count * cellWidth - 2 * inset) });
    column += count;
  }
  const rows = Math.min(row + 1, kAtlasRows);
  return { places, rows, cells: rows * columns };
}

// Letters that join or run right to left (Hebrew, Arabic, Syriac, Thaana,
// N'Ko, the Indic scripts, Thai, Lao, Tibetan, Myanmar, Khmer, Mongolian,
// combining marks and joiners, Arabic presentation forms): a text with any
// is drawn whole.
const kShapedScript = /[\u0300-\u036f\u0590-\u08ff\u0900-\u0dff\u0e00-\u0fff\u1000-\u109f\u1780-\u18af\u200c-\u200f\ufb1d-\ufdff\ufe70-\ufeff]/;

// A label's text: the node's display name, cut at kLabelCharacters (one
// line, its characters as code points), else its number; past the nodes,
// a group's name (groupLabels).
function labelText(page, i) {
  if (i >= page.sphereCount) return page.labels.groups[i - page.sphereCount].text;
  const name = nameOf(page, i);
  if (!name) return String(i);
  const characters = [...name].map((c) => (c.charCodeAt(0) < 32 || c === '\u007f' ? ' ' : c));
  return characters.length > kLabelCharacters ? characters.slice(0, kLabelCharacters - 1).join('') + '…' : characters.join('');
}

// The characters the labels need: the digits, then every other character
// of the labels' texts, at most kLabelGlyphs in all (the rest show as '?');
// and the texts drawn whole (kShapedScript), kShapedLabels at most.
function labelCharacters(page) {
  const characters = new Set('0123456789'), shaped = new Set();
  if (page.nodes) {
    characters.add('…').add('?');
    for (let i = 0; i < page.sphereCount && characters.size < kLabelGlyphs; ++i) {
      const text = labelText(page, i);
      if (kShapedScript.test(text) && (shaped.has(text) || shaped.size < kShapedLabels)) { shaped.add(text); continue; }
      for (const c of text) characters.add(c);
    }
    // The groups' names of the community column (the usual colouring).
    const community = page.nodes.columns.indexOf('community');
    if (community >= 0) for (const value of new Set(page.nodes.values[community])) for (const c of value) characters.add(c);
  }
  return { characters: [...characters].slice(0, kLabelGlyphs), shaped: [...shaped] };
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
      groupScale: { value: kGroupLabelScale },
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
  const count = page.sphereCount, { characters, shaped } = labelCharacters(page);
  const atlas = glyphAtlas(page.settings, characters, shaped);
  const longest = page.nodes ? Math.max(kLabelCharacters, String(Math.max(count - 1, 0)).length) : String(Math.max(count - 1, 0)).length;
  const scale = !!page.nodes && count > kScaleLabelNodes;
  const chosenLimit = scale ? kScaleLabelLimit + kFrameNeighbours + 2 : Math.min(count, kLabelLimit) + kFrameNeighbours + 2;
  const capacity = chosenLimit * longest;
  const parts = glyphGeometry(capacity);
  const material = labelMaterial(page, atlas);
  if (scale) material.uniforms.limits.value.set(...kScaleLabelPixels);
  const mesh = new THREE.Mesh(parts.geometry, material);
  mesh.frustumCulled = false;
  mesh.renderOrder = 3;
  const nearest = !scale && count > kLabelLimit;
  const labels = {
    mesh, ...parts, atlas, glyphNodes: new Uint32Array(capacity), shown: 0, visible: 0, chooseMs: 0, must: [], neighbours: [], nearest, glyphCount: 0,
    scale, groups: [], groupsOf: null, order: null, cover: 0,
    chosen: new Uint32Array(chosenLimit), chosenCount: 0,
    cells: null, columns: 0, rows: 0,
    distance: nearest ? new Float32Array(count) : null, histogram: new Uint32Array(4096),
  };
  page.labels = labels;
  if (!nearest && !scale) {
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
    const i = indices[j], group = i >= page.sphereCount ? labels.groups[i - page.sphereCount] : null;
    const x = group ? group.anchor[0] : centres[i * 16 + 12], y = group ? group.anchor[1] : centres[i * 16 + 13];
    const z = group ? group.anchor[2] : centres[i * 16 + 14];
    let pen = 0;  // where the character starts, in cells
    const text = labelText(page, i), strip = labels.atlas.strips.get(text);
    for (const character of strip ? stripCells(strip) : text) {
      const cell = strip ? character : cells.get(character) ?? unknown;
      anchor[n * 3] = x;
      anchor[n * 3 + 1] = y;
      anchor[n * 3 + 2] = z;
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

// A text drawn whole: its cells, one glyph each.
const stripCells = (strip) => Array.from({ length: strip.count }, (_, k) => strip.first + k);

// The node whose label starts at glyph g.
const labelNode = (labels, g) => labels.glyphNodes[g];

// The labels' first glyphs in the order they are placed: those in `must`
// first, then a selection's neighbours (both shown whatever they meet);
// then, at scale, the groups and the cells' nodes as chosen, else the
// nearest first.
function labelOrder(page, labels, camera) {
  const anchor = labels.anchor.array, glyph = labels.glyph.array, view = camera.matrixWorldInverse.elements;
  const start = [], depth = [], order = [];
  for (let g = 0; g < labels.glyphCount; ++g) if (glyph[g * 2 + 1] === 0) start.push(g);
  for (let l = 0; l < start.length; ++l) {
    const g = start[l], x = anchor[g * 3], y = anchor[g * 3 + 1], z = anchor[g * 3 + 2];
    depth.push(-(view[2] * x + view[6] * y + view[10] * z + view[14]));
    order.push(l);
  }
  const mustFirst = new Set(labels.must), near = new Set(labels.neighbours);
  const rank = Uint8Array.from(order, (l) => (mustFirst.has(labelNode(labels, start[l])) ? 0 : near.has(labelNode(labels, start[l])) ? 1 : 2));
  const isMust = (l) => rank[l] < 2;  // the selection's neighbours show even over one another
  order.sort((p, q) => (rank[p] - rank[q]) || (labels.scale ? p - q : depth[p] - depth[q]));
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
// out of (the control panel, the selected node's panel, the legends), as
// shown now.
const kLabelFree = ['vantrel-panel', 'vantrel-node', 'vantrel-legend', 'vantrel-edge-legend'];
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
// (label.vert draws those faint), 3 a group's name.
const shownValue = (page, node) => (node >= page.sphereCount ? 3 : page.selection && page.marks.spheres[node] === 0 ? 2 : 1);

// Whether a label's node (or group) is hidden by the colouring.
function labelHidden(page, labels, node) {
  const c = page.colours;
  if (!c) return false;
  return node < page.sphereCount ? c.hidden[node] === 1 : c.hiddenEntries.has(labels.groups[node - page.sphereCount].entry);
}

// Places the label of glyphs [g, end) at `depth` if it meets no placed
// label (or must show) and no panel; returns whether it shows.
function placeLabel(page, labels, camera, g, end, depth, must, point) {
  const node = labels.glyphNodes[g];
  if (labelHidden(page, labels, node)) return false;  // a hidden node has no label
  const width = page.view.viewport.value.x, height = page.view.viewport.value.y, anchor = labels.anchor.array;
  point.set(anchor[g * 3], anchor[g * 3 + 1], anchor[g * 3 + 2]).project(camera);
  const limits = labels.mesh.material.uniforms.limits.value;
  const pixels = Math.min(Math.max(page.settings.labelSize * page.view.pixelsPerUnit.value / depth, limits.x), limits.y) *
    (node >= page.sphereCount ? kGroupLabelScale : 1);
  const glyph = labels.glyph.array, cells = glyph[(end - 1) * 2 + 1] + labels.atlas.advances[glyph[(end - 1) * 2]];
  const left = (point.x + 1) / 2 * width, bottom = (1 - point.y) / 2 * height;
  const right = left + cells * labels.atlas.aspect * pixels, top = bottom - pixels;
  if (right < 0 || left > width || bottom < 0 || top > height) return false;
  if (underPanel(labels.panels, left, right, top, bottom)) return false;
  const box = boxCells(labels, left, right, top, bottom);
  if (!box.free && !must) return false;
  const area = (Math.min(right, width) - Math.max(left, 0)) * (Math.min(bottom, height) - Math.max(top, 0));
  if (!must && labels.cover + area > kLabelCover * width * height) return false;
  labels.cover += area;
  for (let r = box.r0; r <= box.r1; ++r) labels.cells.fill(1, r * labels.columns + box.c0, r * labels.columns + box.c1 + 1);
  labels.shownFlags.array.fill(shownValue(page, node), g, end);
  return true;
}

// Never two labels over each other: the labels are placed in labelOrder's
// order on a grid of 4-pixel cells, and one that meets a placed label, or
// would take the labels past kLabelCover of the window, is hidden.
export function declutter(page, labels, camera) {
  const width = page.view.viewport.value.x, height = page.view.viewport.value.y;
  labels.columns = Math.ceil(width / kCell) + 1; labels.rows = Math.ceil(height / kCell) + 1;
  if (!labels.cells || labels.cells.length < labels.columns * labels.rows) labels.cells = new Uint8Array(labels.columns * labels.rows);
  labels.cells.fill(0);
  labels.panels = panelBoxes();
  labels.cover = 0;
  labels.shownFlags.array.fill(0, 0, labels.glyphCount);
  const { start, depth, order, isMust } = labelOrder(page, labels, camera), glyph = labels.glyph.array;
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
  for (const i of [...labels.must, ...labels.neighbours]) {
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
  labels.neighbours = page.selection ? page.selection.neighbours.slice(0, kFrameNeighbours) : [];
  withMust(page, labels);
  declutter(page, labels, page.camera);
}

// The labels for the camera as it is now, and a frame asked for.
export function relabel(page) {
  const labels = page.labels, motion = page.motion;
  motion.labelTimer = 0;
  motion.lastLabels = performance.now();
  page.camera.updateMatrixWorld();
  choose(page, labels);
  declutter(page, labels, page.camera);
  requestFrame(page);
}

// Labels follow a moving camera at most every kLabelFollowMs, and once
// more at rest; past kLabelLimit nodes at scale only at rest (the frames
// of a moving camera draw no labels there).
export function followCamera(page) {
  const motion = page.motion;
  clearTimeout(motion.labelTimer);
  const atRestOnly = page.labels.scale && page.sphereCount > kLabelLimit;
  if (!atRestOnly && performance.now() - motion.lastLabels > kLabelFollowMs) relabel(page);
  else motion.labelTimer = setTimeout(() => relabel(page), kLabelFollowMs);
}

// The labels of the opening view, without asking for a frame.
export function openingLabels(page) {
  const labels = page.labels;
  page.camera.updateMatrixWorld();
  choose(page, labels);
  declutter(page, labels, page.camera);
  page.motion.lastLabels = performance.now();
}

// Chooses the labels for the camera as it is now.
function choose(page, labels) {
  if (labels.scale) chooseAtScale(page, labels, page.camera);
  else if (labels.nearest) chooseNearest(page, labels, page.camera);
}

// The nodes, most connected first (edge ends counted; a counting sort),
// made once.
function importanceOrder(page, labels) {
  if (labels.order) return labels.order;
  const count = page.sphereCount, ends = page.meshes.edgeNodes, degree = new Uint32Array(count);
  for (let k = 0; k < ends.length; ++k) ++degree[ends[k]];
  let most = 0;
  for (let i = 0; i < count; ++i) most = Math.max(most, degree[i]);
  const start = new Uint32Array(most + 2);
  for (let i = 0; i < count; ++i) ++start[most - degree[i] + 1];
  for (let d = 1; d < start.length; ++d) start[d] += start[d - 1];
  const order = new Uint32Array(count);
  for (let i = 0; i < count; ++i) order[start[most - degree[i]]++] = i;
  labels.order = order;
  return order;
}

// The groups of the colouring (categories, not "other") that hold at least
// kGroupLabelShare of the nodes, largest first: each named by its legend
// value (else, when the atlas lacks a character of it, by its most
// connected node's name), at the mean of its nodes' places. Made once a
// colouring.
function groupLabels(page, labels) {
  const c = page.colours;
  if (labels.groupsOf === c) return labels.groups;
  labels.groupsOf = c;
  labels.groups = [];
  if (!c || !c.entryOf || c.numeric) return labels.groups;
  const k = c.entries.length, sums = new Float64Array(k * 3), counts = new Uint32Array(k), best = new Int32Array(k).fill(-1);
  const centres = page.meshes.centres, order = importanceOrder(page, labels);
  for (let j = 0; j < order.length; ++j) {
    const i = order[j], e = c.entryOf[i];
    if (e >= k) continue;
    if (best[e] < 0) best[e] = i;
    ++counts[e];
    for (let a = 0; a < 3; ++a) sums[e * 3 + a] += centres[i * 16 + 12 + a];
  }
  const other = page.nodes.otherColour, cells = labels.atlas.cells;
  c.entries.forEach((entry, e) => {
    if (counts[e] < kGroupLabelShare * page.sphereCount || (entry.value === 'other' && entry.colour === other)) return;
    const value = [...String(entry.value)];
    const text = value.every((ch) => cells.has(ch)) ? value : [...labelText(page, best[e])];
    labels.groups.push({ entry: e, text: text.length > kLabelCharacters ? text.slice(0, kLabelCharacters - 1).join('') + '…' : text.join(''),
      anchor: [0, 1, 2].map((a) => sums[e * 3 + a] / counts[e]) });
  });
  labels.groups.sort((p, q) => counts[q.entry] - counts[p.entry]);
  return labels.groups;
}

// At scale: the groups' names, then in each cell of kLabelCellPixels of the
// window the most connected node shown there (in front of the camera).
function chooseAtScale(page, labels, camera) {
  const begin = performance.now(), count = page.sphereCount, chosen = labels.chosen;
  const groups = groupLabels(page, labels);
  let n = 0;
  for (let g = 0; g < groups.length && n < kScaleLabelLimit; ++g) chosen[n++] = count + g;
  const width = page.view.viewport.value.x, height = page.view.viewport.value.y;
  const columns = Math.ceil(width / kLabelCellPixels[0]), rows = Math.ceil(height / kLabelCellPixels[1]);
  const taken = new Uint8Array(columns * rows);
  let free = columns * rows;
  camera.updateMatrixWorld();
  const m = camera.projectionMatrix.clone().multiply(camera.matrixWorldInverse).elements;
  const centres = page.meshes.centres, order = importanceOrder(page, labels), hidden = page.colours ? page.colours.hidden : null;
  for (let j = 0; j < order.length && free > 0 && n < kScaleLabelLimit; ++j) {
    const i = order[j], o = i * 16 + 12;
    if (hidden && hidden[i]) continue;
    const x = centres[o], y = centres[o + 1], z = centres[o + 2];
    const w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(w > 0)) continue;
    const px = ((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1) / 2 * width;
    const py = (1 - (m[1] * x + m[5] * y + m[9] * z + m[13]) / w) / 2 * height;
    if (!(px >= 0 && px < width && py >= 0 && py < height)) continue;
    const cell = Math.floor(py / kLabelCellPixels[1]) * columns + Math.floor(px / kLabelCellPixels[0]);
    if (taken[cell]) continue;
    taken[cell] = 1;
    --free;
    chosen[n++] = i;
  }
  labels.chosenCount = n;
  withMust(page, labels);
  labels.chooseMs = performance.now() - begin;
}
