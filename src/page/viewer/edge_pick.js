// Edges under the pointer and what the panels say of them: the drawn edge
// nearest a point of the window, a drawn edge's rows (source and target
// by name, every column), and a node's neighbours with their edges'
// weights, heaviest first (in- and out-neighbours apart for a directed
// table).
import * as THREE from 'three';
import { nameOf } from './names.js';
import { neighboursOf } from './selection.js';
import { edgeRowOf, rowEnds } from './edge_table.js';
import { edgeNumbers } from './edge_style.js';

// An edge is picked within this many CSS pixels of its line.
export const kEdgePickPixels = 4;

const edgeViewProjection = new THREE.Matrix4();

// Every node's place on the window (CSS pixels; NaN behind the camera),
// kept while the camera and the window stay as they are (a pointer that
// rests here and there over a still view pays for it once).
function placesOnWindow(page) {
  const centres = page.meshes.centres, count = page.sphereCount;
  page.camera.updateMatrixWorld();
  const m = edgeViewProjection.multiplyMatrices(page.camera.projectionMatrix, page.camera.matrixWorldInverse).elements;
  const view = `${m.join(',')} ${innerWidth} ${innerHeight}`, kept = page.edgePlaces;
  if (kept && kept.view === view) return kept.places;
  const places = kept && kept.places.length === count * 2 ? kept.places : new Float32Array(count * 2);
  page.edgePlaces = { view, places };
  for (let i = 0, o = 12; i < count; ++i, o += 16) {
    const x = centres[o], y = centres[o + 1], z = centres[o + 2], w = m[3] * x + m[7] * y + m[11] * z + m[15];
    places[i * 2] = w > 0 ? ((m[0] * x + m[4] * y + m[8] * z + m[12]) / w * 0.5 + 0.5) * innerWidth : NaN;
    places[i * 2 + 1] = w > 0 ? (0.5 - (m[1] * x + m[5] * y + m[9] * z + m[13]) / w * 0.5) * innerHeight : NaN;
  }
  return places;
}

// The shown edge whose line on the window passes nearest (x, y), within
// kEdgePickPixels, or -1.
export function pickEdge(page, x, y) {
  const shown = page.marks.edgesShown, width = page.marks.cylinderWidth, nodes = page.meshes.edgeNodes;
  if (page.cylinderCount === 0 || !shown) return -1;
  const places = placesOnWindow(page);
  let best = -1, bestSquared = kEdgePickPixels * kEdgePickPixels;
  for (let e = 0; e < page.cylinderCount; ++e) {
    if (shown.array[e * width] === 0) continue;
    const a = nodes[e * 2] * 2, b = nodes[e * 2 + 1] * 2;
    const ax = places[a], ay = places[a + 1], dx = places[b] - ax, dy = places[b + 1] - ay;
    const length = dx * dx + dy * dy, t = length > 0 ? Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / length)) : 0;
    const px = ax + t * dx - x, py = ay + t * dy - y, squared = px * px + py * py;
    if (squared < bestSquared) { bestSquared = squared; best = e; }
  }
  return best;
}

// A node as a list or panel names it: its name, else its number.
export const nodeLabel = (page, i) => nameOf(page, i) || `node ${i}`;

// Drawn edge e's rows: [{ source, target, directed, fields: [[column,
// value]] }]; without an edge table, its two nodes and no fields.
export function edgeRows(page, e) {
  const t = page.edgeTable, nodes = page.meshes.edgeNodes;
  if (!t) return [{ source: nodes[e * 2], target: nodes[e * 2 + 1], directed: false, fields: [] }];
  const rows = [];
  for (let k = t.rowStart[e]; k < t.rowStart[e + 1]; ++k) {
    const [source, target] = rowEnds(page, k);
    rows.push({ source, target, directed: t.directed, fields: edgeRowOf(page, k) });
  }
  return rows;
}

// The column a node's neighbours are weighed by: the width column, else
// the one the page opened with; its numbers kept for the next node.
function weights(page) {
  const s = page.edgeStyle, column = s && (s.widthColumn || s.openingWidth);
  if (!s || !column) return { column: null, numbers: null };
  if (!s.weights || s.weights.column !== column) s.weights = { column, numbers: edgeNumbers(page, column) };
  return s.weights;
}

const heaviestFirst = (list) => list.sort((p, q) => (Number.isNaN(q.weight) ? -Infinity : q.weight) - (Number.isNaN(p.weight) ? -Infinity : p.weight) || p.node - q.node);

// Node i's neighbours by its edges' rows, each { node, weight } (NaN: no
// weight), heaviest first: { column, directed, into, out } for a directed
// table, { column, directed, both } for an undirected one; null without an
// edge table.
export function weightedNeighbours(page, i) {
  const t = page.edgeTable;
  if (!t) return null;
  neighboursOf(page, i);  // builds the edge index
  const { offset, list } = page.edges, { column, numbers } = weights(page), into = new Map(), out = new Map();
  const add = (map, node, k) => { const w = numbers ? numbers[k] : NaN; map.set(node, map.has(node) && !Number.isNaN(map.get(node)) ? map.get(node) + (Number.isNaN(w) ? 0 : w) : w); };
  for (let n = offset[i]; n < offset[i + 1]; ++n) {
    const e = list[n];
    for (let k = t.rowStart[e]; k < t.rowStart[e + 1]; ++k) {
      const [source, target] = rowEnds(page, k);
      if (source === i && target !== i) add(out, target, k);
      else if (target === i && source !== i) add(t.directed ? into : out, source, k);
    }
  }
  const listOf = (map) => heaviestFirst([...map].map(([node, weight]) => ({ node, weight })));
  return t.directed ? { column, directed: true, into: listOf(into), out: listOf(out) } : { column, directed: false, both: listOf(out) };
}
