// The scene built from the decoded shapes. Shapes are of unit size: each
// instance matrix scales a sphere of radius 1 and a cylinder of height 1
// (the radius is the edges' own). The instance matrices hold the scene;
// what is drawn is built from them: a software renderer pays per instance
// of an instanced draw, so the spheres are one plain mesh of squares, and
// beyond kCylinderMeshLimit the edges are one plain set of line segments.
import * as THREE from 'three';
import { kCylinderMeshLimit, sidesFor } from './tuning.js';
import { say } from './dom.js';
import { gridOf, unpackSpheres, unpackCylinders, kSphereBytes } from './decode.js';
import { kShaders, shapeMaterial, discMaterial } from './shaders.js';

export function colourOf(rgb) {
  return new THREE.Color().setRGB(rgb[0], rgb[1], rgb[2], THREE.SRGBColorSpace);
}

// Node i's radius as drawn at node scale 1: the world's, times its factor
// when the nodes are sized by a column (sizes.js).
export const radiusOf = (page, i) => page.meshes.centres[i * 16] * (page.sizes ? page.sizes.factor[i] : 1);

export function squareGeometry(halfWidth, halfHeight) {
  const geometry = new THREE.BufferGeometry();
  geometry.setIndex([0, 1, 2, 0, 2, 3]);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(
    [-halfWidth, -halfHeight, 0, halfWidth, -halfHeight, 0, halfWidth, halfHeight, 0, -halfWidth, halfHeight, 0], 3));
  return geometry;
}

// The spheres' impostors: four corners a sphere, each with its centre and
// radius.
function sphereSquares(page, centres, marks, tints) {
  const count = page.sphereCount;
  const centre = new Float32Array(count * 16);  // x, y, z, radius at each corner
  const index = new Uint32Array(count * 6);
  for (let i = 0; i < count; ++i) {
    for (let k = 0; k < 4; ++k) {
      const o = i * 16 + k * 4;
      centre[o] = centres[i * 16 + 12]; centre[o + 1] = centres[i * 16 + 13]; centre[o + 2] = centres[i * 16 + 14];
      centre[o + 3] = centres[i * 16];
    }
    const v = i * 4, o = i * 6;
    index[o] = v; index[o + 1] = v + 1; index[o + 2] = v + 2; index[o + 3] = v; index[o + 4] = v + 2; index[o + 5] = v + 3;
  }
  const squares = new THREE.BufferGeometry();
  squares.setAttribute('sphere', new THREE.BufferAttribute(centre, 4));
  squares.setAttribute('mark', marks);
  squares.setAttribute('tint', tints);
  squares.setIndex(new THREE.BufferAttribute(index, 1));
  const s = page.settings;
  const mesh = new THREE.Mesh(squares, shapeMaterial(page, s.nodeColour, s.nodeOpacity, kShaders.sphere,
    { depthWrite: s.nodeOpacity >= 1, pixelsPerUnit: page.view.pixelsPerUnit }));
  mesh.frustumCulled = false;
  mesh.renderOrder = 1;  // after the edges, which write their depth
  return mesh;
}

// The simple frame's discs, a point a sphere.
function sphereDiscs(page, centres, marks, tints) {
  const count = page.sphereCount;
  const position = new Float32Array(count * 3), radius = new Float32Array(count);
  for (let i = 0; i < count; ++i) {
    position[i * 3] = centres[i * 16 + 12]; position[i * 3 + 1] = centres[i * 16 + 13]; position[i * 3 + 2] = centres[i * 16 + 14];
    radius[i] = centres[i * 16];
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
  geometry.setAttribute('radius', new THREE.BufferAttribute(radius, 1));
  geometry.setAttribute('mark', marks);
  geometry.setAttribute('tint', tints);
  const discs = new THREE.Points(geometry, discMaterial(page));
  discs.frustumCulled = false;
  discs.visible = false;
  return discs;
}

// Beyond kCylinderMeshLimit: each cylinder's axis as a line segment.
function edgeLines(page, cylinders) {
  const count = page.cylinderCount;
  const m = cylinders.instanceMatrix.array, ends = new Float32Array(count * 6);
  for (let i = 0; i < count; ++i) {
    for (let a = 0; a < 3; ++a) {
      ends[i * 6 + a] = m[i * 16 + 12 + a] - m[i * 16 + 4 + a] * 0.5;
      ends[i * 6 + 3 + a] = m[i * 16 + 12 + a] + m[i * 16 + 4 + a] * 0.5;
    }
  }
  const lines = new THREE.BufferGeometry();
  lines.setAttribute('position', new THREE.BufferAttribute(ends, 3));
  const marks = new THREE.BufferAttribute(new Uint8Array(count * 2), 1);
  lines.setAttribute('mark', marks);
  const shown = new THREE.BufferAttribute(new Uint8Array(count * 2).fill(1), 1);
  lines.setAttribute('shown', shown);
  const tints = [new THREE.BufferAttribute(new Uint8Array(count * 8), 4, true)];
  lines.setAttribute('tint', tints[0]);
  // Which ends of a directed edge show a tick (edge_style.js): 1 the
  // first vertex's, 2 the second's, 3 both; the same at both vertices.
  const ticks = new THREE.BufferAttribute(new Uint8Array(count * 2), 1);
  lines.setAttribute('ticks', ticks);
  const s = page.settings;
  const mesh = new THREE.LineSegments(lines, shapeMaterial(page, s.edgeColour, s.edgeOpacity, kShaders.line,
    { opacity: page.uniforms.edgeOpacity, depthWrite: !s.nodesOverEdges, keepLabels: true }));
  mesh.frustumCulled = false;
  return { mesh, marks, markWidth: 2, shown, tints, ticks };
}

// The cylinders (matrices and nodes) and what draws them: instanced meshes
// up to kCylinderMeshLimit, lines beyond.
async function buildEdges(page, grid, buffer) {
  const count = page.cylinderCount, s = page.settings;
  const asMesh = count <= kCylinderMeshLimit;
  const cylinders = new THREE.InstancedMesh(
    asMesh ? new THREE.CylinderGeometry(s.edgeRadius, s.edgeRadius, 1, sidesFor(count), 1, false) : squareGeometry(1, 0.5),
    asMesh ? shapeMaterial(page, s.edgeColour, s.edgeOpacity, kShaders.mesh,
      { opacity: page.uniforms.edgeOpacity, depthWrite: !s.nodesOverEdges, keepLabels: true }) : new THREE.MeshBasicMaterial(),
    count);
  const nodes = new Uint32Array(count * 2);
  say('Placing the edges…');
  await unpackCylinders(grid, buffer, page.sphereCount * kSphereBytes, count, cylinders.instanceMatrix.array, nodes);
  cylinders.frustumCulled = false;
  if (!asMesh) return { cylinders, nodes, asMesh, ...edgeLines(page, cylinders) };
  const marks = new THREE.InstancedBufferAttribute(new Uint8Array(count), 1);
  cylinders.geometry.setAttribute('mark', marks);
  const shown = new THREE.InstancedBufferAttribute(new Uint8Array(count).fill(1), 1);
  cylinders.geometry.setAttribute('shown', shown);
  // Each cylinder's radius factor (edge_style.js: the width column's).
  const widths = new THREE.InstancedBufferAttribute(new Float32Array(count).fill(1), 1);
  cylinders.geometry.setAttribute('width', widths);
  const tints = ['tintFrom', 'tintTo'].map((name) => {
    const tint = new THREE.InstancedBufferAttribute(new Uint8Array(count * 4), 4, true);
    cylinders.geometry.setAttribute(name, tint);
    return tint;
  });
  return { cylinders, nodes, asMesh, mesh: cylinders, marks, markWidth: 1, shown, tints, widths };
}

// The graph's bounds as drawn (the centres); a point at the origin for a
// scene without nodes.
function boundsOf(centres, count) {
  if (count === 0) return { min: [0, 0, 0], max: [0, 0, 0] };
  const bounds = { min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    for (let a = 0; a < 3; ++a) {
      bounds.min[a] = Math.min(bounds.min[a], centres[o + 12 + a]);
      bounds.max[a] = Math.max(bounds.max[a], centres[o + 12 + a]);
    }
  }
  return bounds;
}

// Fills page.scene, shapes, meshes, marks and bounds from the decoded bytes.
export async function buildScene(page, buffer) {
  const grid = gridOf(page.settings), count = page.sphereCount;
  const scene = new THREE.Scene();
  scene.background = colourOf(page.settings.background);
  const spheres = new THREE.InstancedMesh(squareGeometry(1, 1), new THREE.MeshBasicMaterial(), count);
  say('Placing the spheres…');
  await unpackSpheres(grid, buffer, count, spheres.instanceMatrix.array);
  const centres = spheres.instanceMatrix.array;
  const sphereMarks = new Uint8Array(count);  // of each sphere: 0, 1 a neighbour, 2 selected
  const squareMarks = new THREE.BufferAttribute(new Uint8Array(count * 4), 1);
  const discMarks = new THREE.BufferAttribute(sphereMarks, 1);
  // Each sphere's own colour and whether it is shown (colours.js), at the
  // squares' corners and at the discs.
  const squareTints = new THREE.BufferAttribute(new Uint8Array(count * 16).fill(255), 4, true);
  const discTints = new THREE.BufferAttribute(new Uint8Array(count * 4).fill(255), 4, true);
  const sphereMesh = sphereSquares(page, centres, squareMarks, squareTints), discs = sphereDiscs(page, centres, discMarks, discTints);
  scene.add(sphereMesh, discs);
  const edges = page.cylinderCount > 0 ? await buildEdges(page, grid, buffer) : null;
  if (edges) scene.add(edges.mesh);
  page.scene = scene;
  page.shapes = { sphereRadius: 1, cylinderHeight: 1, cylinderRadius: page.settings.edgeRadius, cylinderMesh: !!edges?.asMesh };
  page.meshes = { spheres, centres, sphereMesh, discs, cylinders: edges?.cylinders ?? null, edgeMesh: edges?.mesh ?? null,
    edgeNodes: edges?.nodes ?? new Uint32Array(0) };
  page.marks = { spheres: sphereMarks, squares: squareMarks, discs: discMarks, cylinders: edges?.marks ?? null,
    cylinderWidth: edges?.markWidth ?? 1, squareTints, discTints, edgesShown: edges?.shown ?? null,
    edgeTints: edges?.tints ?? null, edgeTurned: null, edgeWidths: edges?.widths ?? null, edgeTicks: edges?.ticks ?? null };
  page.bounds = boundsOf(centres, count);
}

// Whether each edge's end at -0.5 along its axis (a line's first vertex)
// is its second node: the cylinders are laid the shortest turn from +y,
// whichever node comes first.
export function turnedEdges(page) {
  const m = page.meshes.cylinders.instanceMatrix.array, nodes = page.meshes.edgeNodes, centres = page.meshes.centres;
  const turned = new Uint8Array(page.cylinderCount);
  for (let e = 0; e < turned.length; ++e) {
    const a = nodes[e * 2] * 16 + 12, o = e * 16;
    let along = 0;  // the first node's place from the middle, along the axis
    for (let k = 0; k < 3; ++k) along += (centres[a + k] - m[o + 12 + k]) * m[o + 4 + k];
    turned[e] = along > 0 ? 1 : 0;
  }
  return turned;
}

// Each edge in its ends' colours (rgb: three bytes a node), or, while
// the edges are coloured by a column of the edge table (page.edgeStyle.rgb,
// three bytes an edge), in its own colour at both ends; written where the
// edges' shaders read them: the lines' vertices, the cylinders' two ends.
// The shaders take them while the nodes or the edges are tinted.
export function tintEdges(page, rgb) {
  const marks = page.marks, tints = marks.edgeTints, own = page.edgeStyle ? page.edgeStyle.rgb : null;
  if (!tints || !(rgb || own)) return;
  if (!marks.edgeTurned) marks.edgeTurned = turnedEdges(page);
  const nodes = page.meshes.edgeNodes, turned = marks.edgeTurned, lines = tints.length === 1;
  const first = tints[0].array, second = lines ? first : tints[1].array;
  const colours = own || rgb;
  for (let e = 0; e < page.cylinderCount; ++e) {
    const p = own ? e * 3 : nodes[e * 2 + turned[e]] * 3, q = own ? p : nodes[e * 2 + 1 - turned[e]] * 3;
    const o = lines ? e * 8 : e * 4, o2 = lines ? o + 4 : o;
    first[o] = colours[p]; first[o + 1] = colours[p + 1]; first[o + 2] = colours[p + 2]; first[o + 3] = 255;
    second[o2] = colours[q]; second[o2 + 1] = colours[q + 1]; second[o2 + 2] = colours[q + 2]; second[o2 + 3] = 255;
  }
  for (const tint of tints) tint.needsUpdate = true;
  tintHeads(page);
}

// Each arrowhead of a directed edge table (edge_style.js's
// page.edgeStyle.heads: each head's edge and which of its ends, 0 the
// first tint's, 1 the second's, is the target) in its edge's tint there.
function tintHeads(page) {
  const heads = page.edgeStyle ? page.edgeStyle.heads : null, tints = page.marks.edgeTints;
  if (!heads) return;
  const lines = tints.length === 1, out = heads.tint.array;
  for (let h = 0; h < heads.edge.length; ++h) {
    const e = heads.edge[h], end = heads.end[h];
    const from = lines ? tints[0].array : tints[end].array, o = lines ? e * 8 + end * 4 : e * 4;
    for (let k = 0; k < 3; ++k) out.set(from.subarray(o, o + 4), (h * 3 + k) * 4);
  }
  heads.tint.needsUpdate = true;
}

// Which edges are drawn: none of a hidden node (page.colours.hidden) and
// none the edge table's legend or range hides (page.edgeStyle.hidden);
// an arrowhead only while its edge and its own row are shown.
export function showEdges(page) {
  const marks = page.marks, shown = marks.edgesShown;
  if (!shown) return;
  const nodes = page.meshes.edgeNodes, width = marks.cylinderWidth;
  const hidden = page.colours ? page.colours.hidden : null, own = page.edgeStyle ? page.edgeStyle.hidden : null;
  const out = shown.array;
  // Every edge at once while no node and no row is hidden: a recolouring's
  // common case, and a walk of millions of edges saved.
  if (!own && (!hidden || hidden.indexOf(1) < 0)) out.fill(1);
  else {
    for (let e = 0; e < page.cylinderCount; ++e) {
      const on = (hidden && (hidden[nodes[e * 2]] || hidden[nodes[e * 2 + 1]])) || (own && own[e]) ? 0 : 1;
      out[e * width] = on;
      if (width === 2) out[e * 2 + 1] = on;
    }
  }
  shown.needsUpdate = true;
  const heads = own ? page.edgeStyle.heads : null;
  if (!heads) return;
  const rowHidden = page.edgeStyle.rowHidden;
  for (let h = 0; h < heads.edge.length; ++h) heads.shown.array.fill(rowHidden[heads.row[h]] ? 0 : shown.array[heads.edge[h] * width], h * 3, h * 3 + 3);
  heads.shown.needsUpdate = true;
}
