// The edges as the edge table says (page.edgeStyle): their colours by a
// column, by the node colouring's rules and palettes over the rows (a
// drawn edge shows its first shown row's colour: along before against),
// the legend of that colouring, whose entries hide and show their rows;
// their widths by a numeric column (a drawn edge's value the sum of its
// rows', its factor 0.5 + 2.5 (v - low) / (high - low) over the drawn
// edges' values, 1 without a value or when all are equal); a numeric
// range that hides the rows outside it (and those without a value); and,
// for a directed table, its direction: an arrowhead at each target up to
// kHeadEdges edges (on cylinders and lines alike), past that a bright
// tick at each target's end of its line. A drawn edge is hidden when
// every one of its rows is. build.js writes the colours and hidden edges
// where the shaders read them (tintEdges, showEdges), so that colours.js,
// which calls them on every recolouring of the nodes, keeps these.
import * as THREE from 'three';
import { element } from './dom.js';
import { pictureChanged } from './frames.js';
import { radiusOf, showEdges, tintEdges, turnedEdges } from './build.js';
import { headMaterial, strokeMaterial } from './shaders.js';
import { kLegendStyle, numbersOf, rangeOf, schemeOf } from './colours.js';
import { edgeValues, kAgainst, kAlong, kBoth } from './edge_table.js';

// Up to this many drawn edges a directed table's edges carry arrowheads,
// each this long (CSS pixels) at width factor 1.
export const kHeadEdges = 10000, kHeadPixels = 11;

// The columns the edges open coloured by (the first the table has) and
// sized by (when numeric).
const kColourColumns = ['colour', 'type', 'kind'];
// The width column a page opens with: `weight`, else GML's `value`, the first that is numeric.
const kWidthColumns = ['weight', 'value'];

export const defaultEdgeColumn = (page) => kColourColumns.find((c) => page.edgeTable.columns.includes(c)) ?? null;

// A column's values as numbers (NaN: no value), or null when it is not
// numeric (a field that is not a decimal number) or has no value at all.
// Kept by column: the colouring, the widths, the range and the weights
// of the node panel read them.
export function edgeNumbers(page, column) {
  const t = page.edgeTable;
  t.numbers ??= new Map();
  if (!t.numbers.has(column)) {
    const values = edgeValues(page, column);
    t.numbers.set(column, values ? numbersOf(values, 1) : null);
  }
  return t.numbers.get(column);
}

// Which rows are hidden (a hidden legend entry, outside the range), then
// which drawn edges (every row hidden) and each shown edge's colour.
function findEdgeHidden(page) {
  const s = page.edgeStyle, t = page.edgeTable, rowHidden = s.rowHidden, entryOf = s.entryOf;
  const entryHidden = new Uint8Array(s.entries.length + 1);
  for (const k of s.hiddenEntries) entryHidden[k] = 1;
  const range = s.range ? s.range : null, numbers = range ? range.numbers : null;
  const low = range && range.low !== null ? range.low : -Infinity, high = range && range.high !== null ? range.high : Infinity;
  if (s.hiddenEntries.size === 0 && !numbers) rowHidden.fill(0);
  else {
    for (let k = 0; k < t.rows; ++k) {
      const byEntry = entryOf !== null && entryHidden[entryOf[k]] === 1;
      rowHidden[k] = byEntry || (numbers && !(numbers[k] >= low && numbers[k] <= high)) ? 1 : 0;
    }
  }
  const rgb = s.rowRgb ? (s.rgb ??= new Uint8Array(page.cylinderCount * 3)) : null;
  if (!rgb) s.rgb = null;
  for (let e = 0; e < page.cylinderCount; ++e) {
    const first = t.rowStart[e], end = t.rowStart[e + 1];
    let shown = first;
    while (shown < end && rowHidden[shown]) ++shown;
    s.hidden[e] = first < end && shown === end ? 1 : 0;
    if (!rgb || first === end) continue;
    const from = (shown < end ? shown : first) * 3;
    rgb[e * 3] = s.rowRgb[from]; rgb[e * 3 + 1] = s.rowRgb[from + 1]; rgb[e * 3 + 2] = s.rowRgb[from + 2];
  }
}

// Writes the colours and the hidden edges where they are drawn.
function applyEdgeStyle(page, keep) {
  findEdgeHidden(page);
  page.uniforms.edgeTinted.value = page.edgeStyle.rgb ? 1 : 0;
  tintEdges(page, page.colours ? page.colours.rgb : null);
  showEdges(page);
  pictureChanged(page, keep);
}

// Colours the edges by `column` of the edge table (null or '': the
// default column, and without one the ends' colours) and shows its
// legend; returns the legend.
export function edgeColourBy(page, column) {
  const s = page.edgeStyle, t = page.edgeTable;
  if (!s) return [];
  const chosen = column === null || column === undefined || column === '' ? defaultEdgeColumn(page) : column;
  const values = edgeValues(page, chosen);
  Object.assign(s, { column: values ? chosen : null, entries: [], entryOf: null, rowRgb: null, numeric: false, ends: null, hiddenEntries: new Set() });
  if (values) {
    const scheme = schemeOf(t, chosen, values, edgeNumbers(page, chosen)), rowRgb = new Uint8Array(t.rows * 3);
    scheme.fill(rowRgb);
    Object.assign(s, { entries: scheme.entries, entryOf: scheme.entryOf, rowRgb, numeric: scheme.numeric, ends: scheme.range });
  }
  applyEdgeStyle(page, true);
  showEdgeLegend(page);
  return edgeLegend(page);
}

// The edges' legend: [{ value, colour, count, hidden }] ("other" with its
// number of categories, groups); counts are rows.
export const edgeLegend = (page) => (page.edgeStyle ? page.edgeStyle.entries.map(({ value, colour, count, groups }, k) =>
  ({ value, colour, count, hidden: page.edgeStyle.hiddenEntries.has(k), ...(groups ? { groups } : {}) })) : []);

// Hides (or shows again) the rows of edge legend entry k; returns whether
// they are shown.
export function toggleEdgeEntry(page, k) {
  const s = page.edgeStyle;
  if (!s || !s.entryOf || !(k >= 0 && k < s.entries.length)) return false;
  const hide = !s.hiddenEntries.has(k);
  if (hide) s.hiddenEntries.add(k); else s.hiddenEntries.delete(k);
  applyEdgeStyle(page, !hide);
  const button = s.legendButtons ? s.legendButtons[k] : null;
  if (button) button.setAttribute('aria-pressed', String(!hide));
  return !hide;
}

// Lines cannot be drawn wider (WebGL's lines are a pixel wide): an edge
// drawn as a line is 1, 2 or 3 pixels thick (its factor below 1.5, below
// 2.5, above), its line and up to two strokes beside it, each the lines'
// geometry drawn again a pixel to one side (wide_line.vert). The strokes
// and their attributes (each vertex's other end, the thickness) are made
// at the first edge thicker than a pixel.
function lineStrokes(page) {
  const lines = page.meshes.edgeMesh, geometry = lines.geometry, ends = geometry.attributes.position.array;
  const other = new Float32Array(ends.length);
  for (let v = 0; v < ends.length; v += 6) {
    for (let a = 0; a < 3; ++a) { other[v + a] = ends[v + 3 + a]; other[v + 3 + a] = ends[v + a]; }
  }
  geometry.setAttribute('other', new THREE.BufferAttribute(other, 3));
  geometry.setAttribute('thickness', new THREE.BufferAttribute(new Uint8Array(ends.length / 3).fill(1), 1));
  for (const [offset, least] of [[1, 2], [-1, 3]]) {
    const stroke = new THREE.LineSegments(geometry, strokeMaterial(page, offset, least)), u = stroke.material.uniforms;
    stroke.frustumCulled = false;
    // As the lines are drawn: the selection's dimming and depth writes.
    stroke.onBeforeRender = (renderer) => {
      renderer.getDrawingBufferSize(u.viewport.value);
      u.selecting.value = lines.material.uniforms.selecting.value;
      stroke.material.depthWrite = lines.material.depthWrite;
    };
    lines.add(stroke);
  }
  return geometry.attributes.thickness;
}

function writeThickness(page) {
  const s = page.edgeStyle, thick = s.width.some((f) => f >= 1.5);
  if (!s.thickness && !thick) return;
  s.thickness ??= lineStrokes(page);
  const out = s.thickness.array;
  for (let e = 0; e < s.width.length; ++e) {
    const pixels = s.width[e] >= 2.5 ? 3 : s.width[e] >= 1.5 ? 2 : 1;
    out[e * 2] = pixels; out[e * 2 + 1] = pixels;
  }
  s.thickness.needsUpdate = true;
}

// Writes each edge's width factor where it is drawn: the cylinders'
// radii or the lines' thickness, and the arrowheads' sizes.
function writeWidths(page) {
  const s = page.edgeStyle, widths = page.marks.edgeWidths;
  if (widths) { widths.array.set(s.width); widths.needsUpdate = true; } else writeThickness(page);
  if (!s.heads) return;
  const out = s.heads.width.array;
  for (let h = 0; h < s.heads.edge.length; ++h) out.fill(s.width[s.heads.edge[h]], h * 3, h * 3 + 3);
  s.heads.width.needsUpdate = true;
}

// Each drawn edge's value of a column: the sum of its rows' (NaN: none).
function edgeSums(page, numbers) {
  const t = page.edgeTable, sums = new Float64Array(page.cylinderCount).fill(NaN);
  for (let e = 0; e < sums.length; ++e) {
    for (let k = t.rowStart[e]; k < t.rowStart[e + 1]; ++k) {
      if (!Number.isNaN(numbers[k])) sums[e] = Number.isNaN(sums[e]) ? numbers[k] : sums[e] + numbers[k];
    }
  }
  return sums;
}

// Widens the edges by a numeric column (null or '': one width); returns
// the column they are widened by, or null.
export function edgeWidthBy(page, column) {
  const s = page.edgeStyle;
  if (!s) return null;
  const numbers = column ? edgeNumbers(page, column) : null;
  s.widthColumn = numbers ? column : null;
  s.width.fill(1);
  if (numbers) {
    const sums = edgeSums(page, numbers), [low, high] = rangeOf(sums);
    if (high > low) for (let e = 0; e < sums.length; ++e) if (!Number.isNaN(sums[e])) s.width[e] = 0.5 + 2.5 * (sums[e] - low) / (high - low);
  }
  writeWidths(page);
  pictureChanged(page, false);
  return s.widthColumn;
}

// Shows only the rows whose value of `column` is within [min, max] (either
// null or '': no bound on that side; both, or no such numeric column: no
// range); returns how many drawn edges are shown.
export function edgeRange(page, column, min = null, max = null) {
  const s = page.edgeStyle;
  if (!s) return 0;
  const bound = (v) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
  const low = bound(min), high = bound(max);
  const numbers = column && (low !== null || high !== null) ? edgeNumbers(page, column) : null;
  s.range = numbers ? { column, low, high, numbers } : null;
  applyEdgeStyle(page, false);
  let shown = 0;
  for (const v of s.hidden) shown += v ^ 1;
  return shown;
}

// The targets of drawn edge e (one node, two for a reciprocal pair, none
// for an undirected row), in the order of their rows.
function targetsOf(page, e) {
  const nodes = page.meshes.edgeNodes, code = page.edgeTable.codes[e];
  const low = Math.min(nodes[e * 2], nodes[e * 2 + 1]), high = Math.max(nodes[e * 2], nodes[e * 2 + 1]);
  if (code === kAlong) return [high];
  if (code === kAgainst) return [low];
  return code === kBoth ? [high, low] : [];
}

// Past kHeadEdges: each line's ends at a target marked (line.frag's tick).
function writeTicks(page) {
  const ticks = page.marks.edgeTicks, nodes = page.meshes.edgeNodes;
  if (!ticks) return;
  const turned = (page.marks.edgeTurned ??= turnedEdges(page));
  for (let e = 0; e < page.cylinderCount; ++e) {
    let bits = 0;
    for (const target of targetsOf(page, e)) bits |= target === nodes[e * 2 + turned[e]] ? 1 : 2;
    ticks.array[e * 2] = bits; ticks.array[e * 2 + 1] = bits;
  }
  ticks.needsUpdate = true;
}

// The arrowheads' triangles: for each target of each drawn edge, three
// corners with the edge's two node centres and the target's radius.
function headGeometry(page, heads) {
  const centres = page.meshes.centres, nodes = page.meshes.edgeNodes, count = heads.edge.length, geometry = new THREE.BufferGeometry();
  const source = new Float32Array(count * 9), target = new Float32Array(count * 9), radius = new Float32Array(count * 3), corner = new Float32Array(count * 3);
  for (let h = 0; h < count; ++h) {
    const e = heads.edge[h], to = heads.target[h], from = nodes[e * 2] === to ? nodes[e * 2 + 1] : nodes[e * 2];
    for (let k = 0; k < 3; ++k) {
      const v = h * 3 + k;
      source.set(centres.subarray(from * 16 + 12, from * 16 + 15), v * 3);
      target.set(centres.subarray(to * 16 + 12, to * 16 + 15), v * 3);
      radius[v] = radiusOf(page, to);
      corner[v] = k;
    }
  }
  geometry.setAttribute('position', new THREE.BufferAttribute(target, 3));  // three.js wants one; head.vert reads `target`
  geometry.setAttribute('source', new THREE.BufferAttribute(source, 3));
  geometry.setAttribute('target', new THREE.BufferAttribute(target, 3));
  geometry.setAttribute('targetRadius', new THREE.BufferAttribute(radius, 1));
  geometry.setAttribute('corner', new THREE.BufferAttribute(corner, 1));
  for (const name of ['tint', 'shown', 'mark', 'width']) geometry.setAttribute(name, heads[name]);
  return geometry;
}

// The arrowheads lit and dimmed as their edges are: the selection's state
// and each edge's mark (selection.js marks the edges), copied as each
// frame begins (frames.js's beforeDraw), when they changed.
function headsFollowSelection(page, heads, material) {
  const edges = page.meshes.edgeMesh.material.uniforms.selecting.value, marks = page.marks.cylinders, width = page.marks.cylinderWidth;
  material.uniforms.selecting.value = edges;
  const out = heads.mark.array;
  let changed = false;
  for (let h = 0; h < heads.edge.length; ++h) {
    const m = edges ? marks.array[heads.edge[h] * width] : 0;
    if (out[h * 3] !== m) { out.fill(m, h * 3, h * 3 + 3); changed = true; }
  }
  if (changed) heads.mark.needsUpdate = true;
}

// Up to kHeadEdges: an arrowhead at each target, drawn with the edges
// (a child of their mesh, so it is shown when they are).
function buildHeads(page) {
  const edges = [], targets = [], headRows = [], nodes = page.meshes.edgeNodes, rowStart = page.edgeTable.rowStart;
  const turned = (page.marks.edgeTurned ??= turnedEdges(page));
  for (let e = 0; e < page.cylinderCount; ++e) {
    targetsOf(page, e).forEach((target, k) => { edges.push(e); targets.push(target); headRows.push(rowStart[e] + k); });
  }
  if (edges.length === 0) return;
  const count = edges.length, edge = Uint32Array.from(edges), target = Uint32Array.from(targets), row = Uint32Array.from(headRows);
  const end = Uint8Array.from(edges, (e, h) => (target[h] === nodes[e * 2 + turned[e]] ? 0 : 1));
  const heads = { edge, target, row, end, tint: new THREE.BufferAttribute(new Uint8Array(count * 12), 4, true),
    shown: new THREE.BufferAttribute(new Uint8Array(count * 3).fill(1), 1), mark: new THREE.BufferAttribute(new Uint8Array(count * 3), 1), width: new THREE.BufferAttribute(new Float32Array(count * 3).fill(1), 1) };
  const material = headMaterial(page, kHeadPixels * page.renderer.getPixelRatio());
  heads.mesh = new THREE.Mesh(headGeometry(page, heads), material);
  heads.mesh.frustumCulled = false;
  heads.mesh.onBeforeRender = (renderer) => { renderer.getDrawingBufferSize(material.uniforms.viewport.value); };
  page.frame.beforeDraw.push(() => headsFollowSelection(page, heads, material));
  page.meshes.edgeMesh.add(heads.mesh);
  page.edgeStyle.heads = heads;
}

// The edge legend keeps to the left of the nodes' while that is shown.
const kEdgeLegendStyle = kLegendStyle.replaceAll('#vantrel-legend', '#vantrel-edge-legend') + `
#vantrel-legend:not([hidden]) ~ #vantrel-edge-legend { right: calc(16em + 16px); }
html[data-scheme=light] #vantrel-edge-legend { background: rgba(246, 246, 250, 0.92); color: #1a1a22; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.25); }
`;

function showEdgeLegend(page) {
  let box = document.getElementById('vantrel-edge-legend');
  if (!box) {
    document.head.append(element('style', {}, kEdgeLegendStyle));
    box = element('div', { id: 'vantrel-edge-legend', role: 'group', 'aria-label': 'Edge legend' });
    document.body.append(box);
  }
  const s = page.edgeStyle;
  box.replaceChildren();
  box.hidden = s.column === null;
  if (box.hidden) return;
  box.append(element('div', { class: 'title' }, `edges: ${s.column}`));
  if (s.numeric) {
    const bar = element('div', { class: 'bar', style: `background: linear-gradient(to right, ${page.edgeTable.colourMap.join(', ')})` });
    box.append(bar, element('div', { class: 'ends' }, `${s.ends[0]} … ${s.ends[1]}`));
  }
  s.legendButtons = s.entries.map((entry, k) => {
    const button = element('button', { type: 'button', 'aria-pressed': String(!s.hiddenEntries.has(k)), 'data-entry': String(k), title: 'Hide or show these edges' });
    const text = entry.groups ? `${entry.value}: ${entry.groups} more (${entry.count})` : `${entry.value} (${entry.count})`;
    button.append(element('span', { class: 'swatch', style: `background: ${entry.colour}` }), element('span', {}, text));
    button.addEventListener('click', () => toggleEdgeEntry(page, k));
    return button;
  });
  box.append(...s.legendButtons);
}

// Makes page.edgeStyle for a page with an edge table: the direction
// marks, the opening widths (a numeric `weight`) and colouring.
export function createEdgeStyle(page) {
  const t = page.edgeTable, count = page.cylinderCount;
  if (!t || count === 0) return;
  page.edgeStyle = { column: null, entries: [], entryOf: null, rowRgb: null, rgb: null, numeric: false, ends: null, hiddenEntries: new Set(),
    legendButtons: null, rowHidden: new Uint8Array(t.rows), hidden: new Uint8Array(count), width: new Float32Array(count).fill(1),
    widthColumn: null, openingWidth: null, range: null, heads: null, thickness: null };
  if (t.directed && count <= kHeadEdges) buildHeads(page);
  else if (t.directed) writeTicks(page);
  page.edgeStyle.openingWidth = kWidthColumns.find((c) => edgeNumbers(page, c)) ?? null;
  edgeWidthBy(page, page.edgeStyle.openingWidth);
  edgeColourBy(page, null);
}
