// The viewer's own choices, all about drawing: how many facets a shape
// gets, which labels are drawn when there are many, what is drawn while the
// camera moves. Every place, size, colour and setting comes from the page.

// Spheres are drawn as impostors: one square per sphere, turned to face the
// camera, on which each pixel finds where its ray meets the sphere (exact at
// any zoom, two triangles a sphere, the depth of the true surface). Cylinders
// are meshes of these many sides up to kCylinderMeshLimit of them, and lines
// beyond, so that a large graph stays cheap for a software renderer. The
// node scale (the page's setting, and its slider) scales the spheres and
// the cylinders' radius alike.
export const kCylinderMeshLimit = 5000;
export const kCylinderSides = [[2000, 16], [Infinity, 8]];
// A node is never drawn narrower than this on screen (CSS pixels): at a
// million nodes most spheres are far below a pixel, and a graph's groups
// show by their nodes' colours only when each node is a disc of a few
// pixels.
export const kLeastNodePixels = 3;
// Past this many nodes the moving frames are drawn on the CPU (splat.js):
// a software renderer takes about 130 ms for a million points whatever
// their size or shader, while the CPU writes a million discs of
// kLeastNodePixels into a picture of the window in about 35 ms. Below it
// the GPU's discs are as fast (100,000 nodes: about 20 ms).
export const kSplatNodes = 200000;
// Labels: with more spheres than this, only the spheres nearest the camera
// (in front of it) are labelled, chosen again as the camera moves.
export const kLabelLimit = 5000;
// A label's height on screen, in CSS pixels, whatever the zoom.
export const kLabelPixels = [10, 40];
// Past kScaleLabelNodes nodes, a page with a node table labels what helps
// at that scale: each group of the colouring that holds at least
// kGroupLabelShare of the nodes, by name at its middle (kGroupLabelScale
// times a node label's height), and in each cell of kLabelCellPixels
// (CSS pixels) of the window the most connected node standing there, all
// within kScaleLabelPixels of height.
export const kScaleLabelPixels = [10, 14];
export const kScaleLabelNodes = 1000, kGroupLabelShare = 0.01, kGroupLabelScale = 1.5, kLabelCellPixels = [160, 96];
// The labels together cover at most this share of the window (the hovered
// and selected nodes' always show), so that they never hide the picture.
export const kLabelCover = 0.2;
// Labels follow a moving camera at most this often (ms), and once at rest.
export const kLabelFollowMs = 200;
// Light: a headlight, as a VRML browser has, and some ambient light, as
// shares of the full colour.
export const kAmbient = 0.2, kHeadlight = 0.8;
// While the camera moves, a frame whose full detail took longer than this
// (ms) is drawn simpler: spheres as flat discs, no edges. Full detail comes
// back this long (ms) after the camera stops.
export const kSimpleFrameMs = 50, kRestMs = 300;
// A full frame that takes longer than kProgressiveMs (or, before one is
// measured, a graph of more shapes than kProgressiveShapes) is drawn in
// slices of about kSliceMs each, one per turn of the browser, into a
// picture kept between them: the spheres first, then the edges, so that
// the page answers its events between slices and shows full detail
// building up instead of waiting seconds for one frame.
export const kProgressiveMs = 150, kProgressiveShapes = 300000, kSliceMs = 80;
// While the search box has the focus, slices are this short (ms): the
// browser holds keystrokes while the GPU draws, so a keystroke would wait
// for up to a whole slice before the search answers it.
export const kTypingSliceMs = 20;
// Up to this many shapes, the drawing buffer is antialiased and at the
// screen's pixel ratio.
export const kFineShapes = 20000;
// Work done between two yields to the browser while the page opens.
export const kChunk = 1 << 18;
// Dense edges are drawn by how many cross each pixel (tone.js): one edge
// at kToneUnit opacity (the opening's least) counts one, and the tone
// curve reaches full strength at kToneSaturation edges over a pixel.
export const kToneUnit = 0.15, kToneFaint = 0.03, kToneSaturation = 256;
// An edge whose neighbourhood (the counts' mean over 2^5 pixels a side)
// holds less than kToneAlone[2] edges a pixel shows at up to kToneAlone[0]
// (at the least edge opacity, as the converter's rule meant one edge alone).
export const kToneAlone = [0.25, 5, 0.25];
// Past kToneOverNodes[0] nodes (the nodes then cover their groups whole)
// the counts are laid over the nodes too, at kToneOverNodes[1] of their
// strength: the edges inside a group show through it as a haze.
export const kToneOverNodes = [200000, 0.25];
// Colours of a selection (drawing only): the selected node, its
// neighbours and edges, and how much the rest is dimmed.
export const kSelectedColour = [1, 0.45, 0.1], kNeighbourColour = [1, 1, 1], kDim = 0.25;
// The pointer rests this long (ms) before a hover picks; a click moves
// less than kClickPixels and lasts less than kClickMs.
export const kHoverMs = 10, kClickPixels = 5, kClickMs = 600;

export function sidesFor(count) {
  for (const row of kCylinderSides) if (count <= row[0]) return row[1];
  return 8;
}

// Resolves on the browser's next turn, so that the page answers between
// pieces of long work.
export const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
// A node flown to when selected is framed with up to this many of its
// neighbours, their sphere inside this share of the window's smaller angle.
export const kFrameNeighbours = 50, kFrameMargin = 0.85;
// The selection's marker is at least this wide on screen (CSS pixels; its
// coloured band, within a dark rim, is 0.85 of it):
// around the selected node, around each neighbour.
export const kMarkerPixels = [16, 8];
