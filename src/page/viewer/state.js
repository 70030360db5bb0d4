import { kSliceMs } from './tuning.js';

// The page's one state object: every module reads and changes the page
// through it, and nothing the page keeps is hidden in a closure. Each part
// is filled by the module named beside it.
export function createPageState(settings) {
  return {
    settings,                       // the converter's settings (#vantrel-scene)
    sphereCount: settings.spheres,
    cylinderCount: settings.cylinders,
    timings: { start: performance.now() },
    decoder: '',                    // decode.js: which base64 decoder ran
    records: null,                  // decode.js: the decoded shapes
    scene: null,                    // build.js: three.js's scene and meshes
    shapes: null,                   // build.js: the sizes drawn
    meshes: null,                   // build.js
    marks: null,                    // build.js: selection marks per instance
    bounds: null,                   // build.js: the graph's bounds as drawn
    splat: null,                    // splat.js: the moving frames' picture of a large graph
    tone: null,                     // tone.js: dense edges drawn by their counts
    uniforms: {                     // shared by the materials and the sliders
      nodeScale: { value: settings.nodeScale },
      edgeOpacity: { value: settings.edgeOpacity },
      nodesOver: { value: settings.nodesOverEdges ? 1 : 0 },  // 1: nodes drawn over every edge (layer.glsl)
      tinted: { value: 0 },         // colours.js: 1 while the nodes are coloured by a column
      edgeTinted: { value: 0 },     // edge_style.js: 1 while the edges are coloured by a column of the edge table
      background: { value: [...settings.background] },  // panel.js: the scheme's background, as displayed (mark.glsl)
    },
    view: {                         // camera.js: the window as the shaders see it
      pixelsPerUnit: { value: 1 },  // CSS pixels of one unit at distance 1
      bufferPixelsPerUnit: { value: 1 },
      viewport: null,
    },
    camera: null, renderer: null, controls: null, gl: null,
    labels: null,                   // labels.js
    frame: createFrameState(),      // frames.js: the render schedule
    motion: { flight: null, restTimer: 0, labelTimer: 0, lastLabels: 0 },  // camera.js
    edges: null,                    // selection.js: each node's edges, once asked for
    selection: null,                // selection.js: { node, neighbours }
    hovered: -1,
    pickMs: 0, pickedAt: 0,
    nodes: null,                    // names.js: the node table's names and columns
    edgeTable: null,                // edge_table.js: the edge table's rows, each drawn edge's rows
    edgeStyle: null,                // edge_style.js: the edges' colouring, widths, range and direction marks
    hoveredEdge: -1,                // edge_pick.js: the edge under the pointer (no node there)
    edgePlaces: null,               // edge_pick.js: the nodes' places on the window, for the view they were found in
    colours: null,                  // colours.js: the colouring by a column, the hidden nodes
    degreeRange: null,              // colours.js: [low, high] of the degrees shown, or null for all
    degrees: null,                  // selection.js: each node's degree, once asked for
    sizes: null,                    // sizes.js: { column, factor } while the nodes are sized by a column
    openingSize: null,              // sizes.js: the choice the page opens sized by (null: none)
    address: '',                    // address.js: the # part last written or read
    matches: { list: [], active: -1 },  // panel.js: the search's list of nodes
    panel: null,                    // panel.js: the page's elements
    scheme: 'dark', schemeChosen: false, darkBackground: null,  // panel.js: the colour scheme, and whether the user chose it
  };
}

// What frames.js keeps: the state of the frame machine, the frame asked
// for, the times measured, and who waits for a frame.
function createFrameState() {
  return {
    sliceMs: kSliceMs,  // how long a slice should take (input.js: shorter while the user types)
    state: 'opening',
    pending: false,     // a frame is asked for the browser's next turn
    fullMs: 0,          // the last full frame's time
    submitMs: 0,        // the CPU's share of the frame being measured
    slices: null,       // the frame being drawn in slices
    refined: null,      // the last one drawn whole in slices
    records: [],        // the last frames: { mode, ms, at, ... }
    waiters: [],        // resolved at the next frame measured
    fullWaiters: [],    // resolved at the next full frame complete
    perShape: { spheres: 2e-4, edges: 3e-3 },  // ms, learnt as slices are drawn
    beforeDraw: [],     // called as each asked-for frame begins (a flight's step)
    alwaysSliced: 0,    // > 0: every full frame in slices of this many shapes, however fast (api.js: for checks)
    preview: null,      // a change asks for a simple frame first: true over the picture, false cleared
    target: null,       // the picture slices are drawn into, off the window
    copy: null,         // what copies it to the window
  };
}
