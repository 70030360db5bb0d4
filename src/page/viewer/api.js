// The page's API, window.vantrel: what the page's checks, benchmarks and a
// user's console read and call. It holds no state of its own: every field
// reads the page's state object.
import { nextFrame, requestFrame, startSlices } from './frames.js';
import { showSplat } from './splat.js';
import { setTone } from './tone.js';
import { fit, worldView } from './camera.js';
import { degreesOf, neighboursOf, pick } from './selection.js';
import { findNames, nameOf } from './names.js';
import { colourBy, legend, setDegreeRange, toggleEntry } from './colours.js';
import { sizeBy } from './sizes.js';
import { edgeColourBy, edgeLegend, edgeRange, edgeWidthBy, toggleEdgeEntry } from './edge_style.js';
import { edgeRows, pickEdge, weightedNeighbours } from './edge_pick.js';
import { showEdgeChoices } from './edge_panel.js';
import { exportPicture, find, selectNode, showColourChoice, showDegreeRange, showSizeChoice, snapshot } from './panel.js';

// The objects the page draws with, by their old names.
function drawing(page) {
  const m = page.meshes;
  return {
    settings: page.settings, scene: page.scene, camera: page.camera, renderer: page.renderer, controls: page.controls,
    shapes: page.shapes, spheres: m.spheres, cylinders: m.cylinders, labels: page.labels, discs: m.discs,
    sphereMesh: m.sphereMesh, edgeMesh: m.edgeMesh, sphereMarks: page.marks.spheres, edgeNodes: m.edgeNodes,
    nodeScale: page.uniforms.nodeScale, edgeOpacity: page.uniforms.edgeOpacity,
  };
}

// The calls of the edge table (none of them changes a page without one):
// colour the edges by a column (null or '': as the page opened) and return
// their legend ([{ value, colour, count, hidden }]); hide or show its
// entry k; widen them by a numeric column (null: one width) and return it;
// hide the rows whose `column` is outside [min, max] (null: no bound) and
// return how many edges are shown; a drawn edge's rows; the edge under a
// point of the window (-1: none); a node's neighbours with their weights.
function edgeCalls(page) {
  const shown = (value) => { showEdgeChoices(page); return value; };
  return {
    edgeColourBy: (column) => shown(edgeColourBy(page, column)),
    edgeLegend: () => edgeLegend(page),
    toggleEdgeLegend: (k) => toggleEdgeEntry(page, k),
    edgeWidthBy: (column) => shown(edgeWidthBy(page, column)),
    edgeRange: (column, min = null, max = null) => shown(edgeRange(page, column, min, max)),
    edgeRows: (e) => edgeRows(page, e),
    pickEdge: (x, y) => pickEdge(page, x, y),
    weightedNeighbours: (i) => weightedNeighbours(page, i),
    get edgeTable() { return page.edgeTable ? { directed: page.edgeTable.directed, rows: page.edgeTable.rows, columns: page.edgeTable.columns } : null; },
  };
}

// The calls: each takes the page's own arguments (node numbers, texts).
function calls(page) {
  return {
    fit: () => fit(page, 0),
    worldView: () => worldView(page),
    select: (i) => selectNode(page, i),
    find: (text) => find(page, text),
    // The nodes whose names hold `text` (prefix matches first), and a
    // node's display name ('' without one).
    findNames: (text, limit) => findNames(page, text, limit),
    nameOf: (i) => nameOf(page, i),
    // Colours the nodes by a column of the node table (null: one colour)
    // and returns the legend; the legend of the current colouring
    // ([{ value, colour, count }]); hides or shows legend entry k.
    colourBy: (column) => { const l = colourBy(page, column); showColourChoice(page); return l; },
    legend: () => legend(page),
    toggleLegend: (k) => toggleEntry(page, k),
    // Sizes the nodes by a numeric column (null: the world's sizes);
    // returns the column sized by, or null.
    sizeBy: (column) => { const c = sizeBy(page, column); showSizeChoice(page); return c; },
    // Shows only the nodes whose degree is in [min, max] (null: no bound
    // on that side); returns how many are shown. degrees(): each node's.
    degreeRange: (min = null, max = null) => { const n = setDegreeRange(page, min, max); showDegreeRange(page); return n; },
    degrees: () => degreesOf(page),
    ...edgeCalls(page),
    pick: (x, y) => pick(page, x, y),
    // Draws (true) or hides the moving frames' picture of a large graph
    // at any size of graph, for checks.
    showSplat: (on) => showSplat(page, on),
    // Dense edges drawn by their counts (true) or blended over each other
    // (false); returns whether they are counted (false where the page
    // draws no dense edges or the browser cannot count).
    edgeTone: (on) => setTone(page, on),
    snapshot: () => snapshot(page),
    // The view as a PNG's data address, `scale` times the window's size
    // (default: the panel's PNG size, 2), with the legend drawn in.
    exportPicture: (scale) => exportPicture(page, scale),
    neighboursOf: (i) => neighboursOf(page, i),
    redraw: () => requestFrame(page),
    // Resolves when the next frame measured is drawn.
    nextFrame: () => nextFrame(page),
    // Draws a full frame in slices of this many shapes at most (whatever
    // the graph's size) and resolves when it is complete.
    drawInSlices: (shapesPerSlice) => new Promise((resolve) => startSlices(page, shapesPerSlice, resolve)),
    // Every full frame from now on in slices of this many shapes at most,
    // as a large graph's are (0: as the frame's time says): checks of a
    // small page.
    sliceEveryFrame: (shapesPerSlice) => { page.frame.alwaysSliced = Math.max(0, Math.floor(shapesPerSlice) || 0); },
  };
}

// Makes window.vantrel. `ready` turns true once full detail is drawn;
// `coarse` once the first (simple) frame is.
export function createApi(page) {
  const api = {
    ready: false, coarse: false, triangles: 0, timings: page.timings, decoder: page.decoder,
    frames: page.frame.records,
    ...drawing(page),
    ...calls(page),
    get selection() { return page.selection; },
    // The selection's marker (selection.js) and whether a flight is on.
    get marker() { return page.meshes.marker || null; },
    get flying() { return !!page.motion.flight; },
    // The view as the address's # part holds it (address.js).
    get address() { return page.address; },
    get pickMs() { return page.pickMs; },
    get pickedAt() { return page.pickedAt; },
    // The frame machine's state (frames.js), and the frame mode it draws.
    get frameState() { return page.frame.state; },
    get mode() { return page.frame.state === 'simple' ? 'simple' : 'full'; },
    get fullMs() { return page.frame.fullMs; },
    // A full frame being drawn in slices; the last one drawn whole in
    // slices ({ parts, ms from its start to its end, gpuMs summed }).
    get refining() { return page.frame.slices !== null; },
    get refined() { return page.frame.refined; },
    // Whether dense edges are drawn by their counts now (tone.js).
    get edgesCounted() { return !!page.tone && page.tone.on; },
  };
  window.vantrel = api;
  return api;
}
