// Picking and selection: the sphere under a point of the window, a node's
// neighbours, and the marks that show a selection.
import * as THREE from 'three';
import { edgeIndex } from './decode.js';
import { radiusOf } from './build.js';
import { pictureChanged } from './frames.js';
import { followSelection } from './tone.js';
import { setMustLabels } from './labels.js';
import { markerMaterial } from './shaders.js';
import { kLeastNodePixels } from './tuning.js';

// Node i's neighbours in index order, each once; the edge index is built
// when first asked for.
export function neighboursOf(page, i) {
  const m = page.meshes, nodes = m.edgeNodes;
  if (!page.edges) page.edges = edgeIndex(nodes, page.sphereCount, page.cylinderCount);
  const set = new Set();
  for (let k = page.edges.offset[i]; k < page.edges.offset[i + 1]; ++k) {
    const c = page.edges.list[k], other = nodes[c * 2] === i ? nodes[c * 2 + 1] : nodes[c * 2];
    if (other !== i) set.add(other);
  }
  return [...set].sort((p, q) => p - q);
}

// Each node's degree as its panel counts it (neighbours, each once, the
// node itself not), made when first asked for: one walk of the edge index,
// a node's neighbours told apart by a stamp instead of a set.
export function degreesOf(page) {
  if (page.degrees) return page.degrees;
  const nodes = page.meshes.edgeNodes, count = page.sphereCount;
  if (!page.edges) page.edges = edgeIndex(nodes, count, page.cylinderCount);
  const { offset, list } = page.edges, degrees = new Uint32Array(count), stamp = new Int32Array(count).fill(-1);
  for (let i = 0; i < count; ++i) {
    let n = 0;
    for (let k = offset[i]; k < offset[i + 1]; ++k) {
      const c = list[k], other = nodes[c * 2] === i ? nodes[c * 2 + 1] : nodes[c * 2];
      if (other !== i && stamp[other] !== i) { stamp[other] = i; ++n; }
    }
    degrees[i] = n;
  }
  page.degrees = degrees;
  return degrees;
}

const raycaster = new THREE.Raycaster();
const pointer = new THREE.Vector2();

const forward = new THREE.Vector3();

// The nearest sphere on the ray through a point of the window (CSS pixels),
// or -1: every sphere's centre and drawn radius against the ray. A sphere
// too far to look kLeastNodePixels wide is drawn that wide (sphere.vert),
// so it is picked where its disc is seen: its radius is at least that
// half-width at its depth along the view.
export function pick(page, x, y) {
  const begin = performance.now(), centres = page.meshes.centres;
  pointer.set(x / innerWidth * 2 - 1, 1 - y / innerHeight * 2);
  page.camera.updateMatrixWorld();
  raycaster.setFromCamera(pointer, page.camera);
  page.camera.getWorldDirection(forward);
  const o = raycaster.ray.origin, d = raycaster.ray.direction;
  const ox = o.x, oy = o.y, oz = o.z, dx = d.x, dy = d.y, dz = d.z, s = page.uniforms.nodeScale.value;
  const fx = forward.x, fy = forward.y, fz = forward.z, leastPerDepth = 0.5 * kLeastNodePixels / page.view.pixelsPerUnit.value;
  const hidden = page.colours ? page.colours.hidden : null, factor = page.sizes ? page.sizes.factor : null;
  let best = -1, bestT = Infinity;
  for (let i = 0, k = 0; i < page.sphereCount; ++i, k += 16) {
    if (hidden && hidden[i]) continue;
    const cx = centres[k + 12] - ox, cy = centres[k + 13] - oy, cz = centres[k + 14] - oz;
    const b = cx * dx + cy * dy + cz * dz;
    const r = Math.max(centres[k] * s * (factor ? factor[i] : 1), leastPerDepth * Math.max(cx * fx + cy * fy + cz * fz, 0));
    if (b <= 0 || b - r > bestT) continue;
    const q = cx * cx + cy * cy + cz * cz - b * b;
    if (q > r * r) continue;
    const t = b - Math.sqrt(r * r - q);
    if (t < bestT) { bestT = t; best = i; }
  }
  page.pickMs = performance.now() - begin;
  return best;
}

// Marks (or unmarks) a node, its neighbours and its edges.
function setMarks(page, value, node, list) {
  const marks = page.marks, edges = page.edges;
  const mark = (i, m) => { marks.spheres[i] = m; marks.squares.array.fill(m, i * 4, i * 4 + 4); };
  mark(node, value ? 2 : 0);
  for (const n of list) mark(n, value ? 1 : 0);
  if (marks.cylinders) {
    const width = marks.cylinderWidth;
    for (let k = edges.offset[node]; k < edges.offset[node + 1]; ++k) {
      const c = edges.list[k];
      marks.cylinders.array.fill(value ? 1 : 0, c * width, (c + 1) * width);
    }
    marks.cylinders.needsUpdate = true;
  }
  marks.squares.needsUpdate = true;
  marks.discs.needsUpdate = true;
}

// The selection's marker: a point for the selected node and one for each
// neighbour, drawn as rings over the scene (marker.vert), in every kind of
// frame; built anew for each selection, gone without one.
function setMarker(page) {
  const m = page.meshes, sel = page.selection, centres = m.centres;
  if (m.marker) { page.scene.remove(m.marker); m.marker.geometry.dispose(); m.marker = null; }
  if (!sel) return;
  const nodes = [...sel.neighbours, sel.node], n = nodes.length;
  const position = new Float32Array(n * 3), radius = new Float32Array(n), mark = new Float32Array(n);
  nodes.forEach((i, k) => {
    position.set([centres[i * 16 + 12], centres[i * 16 + 13], centres[i * 16 + 14]], k * 3);
    radius[k] = radiusOf(page, i);
    mark[k] = i === sel.node ? 2 : 1;
  });
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
  geometry.setAttribute('radius', new THREE.BufferAttribute(radius, 1));
  geometry.setAttribute('mark', new THREE.BufferAttribute(mark, 1));
  m.marker = new THREE.Points(geometry, markerMaterial(page));
  m.marker.frustumCulled = false;
  m.marker.renderOrder = 2;  // over the shapes, under the labels
  page.scene.add(m.marker);
}

// Edges write their depth, so that a nearer edge hides those behind it
// and lit edges hide dimmed ones, except when nodes are drawn over the
// edges and nothing is selected: then every edge is blended in, and a dense
// mass of faint edges shows no dark seams where the first edges drawn kept
// the ones behind them out.
const edgesWriteDepth = (page) => !page.settings.nodesOverEdges || !!page.selection;

// Selects node i with its neighbours (-1: none).
export function select(page, i) {
  const m = page.meshes;
  if (page.selection) setMarks(page, false, page.selection.node, page.selection.neighbours);
  page.selection = i >= 0 ? { node: i, neighbours: neighboursOf(page, i) } : null;
  if (page.selection) setMarks(page, true, page.selection.node, page.selection.neighbours);
  for (const mesh of [m.sphereMesh, m.discs, m.edgeMesh]) if (mesh) mesh.material.uniforms.selecting.value = page.selection ? 1 : 0;
  followSelection(page);  // before the edges' depth: the blended edges' own
  if (m.edgeMesh) m.edgeMesh.material.depthWrite = edgesWriteDepth(page);
  setMarker(page);
  setMustLabels(page);
  pictureChanged(page, true);
}

// The hovered node (-1: none); returns whether it changed.
export function hover(page, i) {
  if (i === page.hovered) return false;
  page.hovered = i;
  return true;
}
