// The edges where they are dense (the setting nodesOverEdges), drawn by how
// many cross each pixel: painted over each other, faint edges blend until
// a bundle of ten and one of a thousand look alike. Here the edges alone
// are drawn into a picture that counts (half floats, added: each edge adds
// its colour times its opacity, and its opacity), and one pass over the
// window shows each pixel's mean colour at the strength a tone curve gives
// its count (tone.frag), behind the nodes. Whatever colours the edge
// shaders give (their ends', a selection's marks) are what the counts
// carry. The counting is part of drawing the scene: the window's picture
// asks for it just before it is drawn (onBeforeRender), so every frame,
// slice, export and check that draws the scene draws the edges this way.
// Where the browser cannot draw into half floats, the edges blend as before.
import * as THREE from 'three';
import { kToneUnit, kToneFaint, kToneSaturation, kToneAlone, kToneOverNodes } from './tuning.js';
import { kKeepLabels, kShaders } from './shaders.js';

// The edges are drawn only by the counting pass: they live on a layer of
// their own that the window's camera does not see.
const kEdgeLayer = 1;

// Each edge adds to the counts: rgb += colour * alpha, a += alpha.
const kCounting = {
  blending: THREE.CustomBlending, blendEquation: THREE.AddEquation, blendEquationAlpha: THREE.AddEquation,
  blendSrc: THREE.SrcAlphaFactor, blendDst: THREE.OneFactor, blendSrcAlpha: THREE.OneFactor, blendDstAlpha: THREE.OneFactor,
  depthTest: false,
};

const canCount = (renderer) => renderer.extensions.has('EXT_color_buffer_float') || renderer.extensions.has('EXT_color_buffer_half_float');

// The counts' picture at the size of what is drawn (the window's drawing
// buffer, the slices' picture or an export's), made again when it changes.
function countTarget(page) {
  const t = page.tone, renderer = page.renderer, drawn = renderer.getRenderTarget();
  const size = drawn ? new THREE.Vector2(drawn.width, drawn.height) : renderer.getDrawingBufferSize(new THREE.Vector2());
  if (t.target && t.target.width === size.x && t.target.height === size.y) return t.target;
  if (t.target) t.target.dispose();
  // Its mipmaps give each pixel's neighbourhood (tone.frag).
  t.target = new THREE.WebGLRenderTarget(size.x, size.y, { type: THREE.HalfFloatType, depthBuffer: false, stencilBuffer: false,
    generateMipmaps: true, minFilter: THREE.LinearMipmapNearestFilter, magFilter: THREE.NearestFilter });
  return t.target;
}

// Draws the edges into the counts (cleared first unless a frame in slices
// adds this slice's edges to the ones before), leaving the renderer as it
// was.
function countEdges(page, target) {
  const renderer = page.renderer, scene = page.scene, camera = page.camera, drawn = renderer.getRenderTarget();
  const kept = { autoClear: renderer.autoClear, autoReset: renderer.info.autoReset, background: scene.background,
    colour: renderer.getClearColor(new THREE.Color()), alpha: renderer.getClearAlpha() };
  renderer.setRenderTarget(target);
  renderer.autoClear = false;
  renderer.info.autoReset = false;  // the edges count in the frame's figures
  scene.background = null;
  if (page.tone.clear) { renderer.setClearColor(0x000000, 0); renderer.clear(true, false, false); }
  camera.layers.set(kEdgeLayer);
  renderer.render(scene, camera);
  camera.layers.set(0);
  scene.background = kept.background;
  renderer.setClearColor(kept.colour, kept.alpha);
  renderer.autoClear = kept.autoClear;
  renderer.info.autoReset = kept.autoReset;
  renderer.setRenderTarget(drawn);
}

// Just before the window's picture of the edges is drawn: the counts, and
// whether the picture shows them (not while the edges are hidden, nor
// before the last slice of a frame's edges).
function beforeTone(page) {
  const t = page.tone, edges = page.meshes.edgeMesh;
  const shown = edges.visible && page.uniforms.edgeOpacity.value > 0;
  for (const quad of t.quads) quad.geometry.setDrawRange(0, shown && t.compose ? Infinity : 0);
  if (!shown) return;
  const target = countTarget(page);
  // The mipmaps are made after the last slice's edges only.
  target.texture.generateMipmaps = t.compose;
  countEdges(page, target);
  t.uniforms.counts.value = target.texture;
}

// The window's picture of the counts: behind the nodes (`over` 1, at the
// far end of the depth range), or over them at `over` of its strength.
function toneQuad(page, uniforms, over) {
  const material = new THREE.ShaderMaterial({
    uniforms: { ...uniforms, over: { value: over } }, ...kShaders.tone, transparent: true, depthWrite: false,
    depthTest: over >= 1, ...kKeepLabels,
  });
  const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), material);
  quad.frustumCulled = false;
  quad.renderOrder = over >= 1 ? -2 : 1.5;  // before the nodes, or after them and before the marker
  page.scene.add(quad);
  return quad;
}

// Sets page.tone up where the page's edges are dense and the browser can
// count; otherwise the page draws its edges blended, as it does when sparse.
// Past kToneOverNodes[0] nodes, every node at least kLeastNodePixels wide
// covers its group whole and hides every edge inside it: the counts are
// laid over the nodes too, at kToneOverNodes[1] of their strength.
export function createTone(page) {
  const edges = page.meshes.edgeMesh;
  if (!page.settings.nodesOverEdges || !edges || !canCount(page.renderer)) return;
  const uniforms = { counts: { value: null }, unit: { value: kToneUnit }, faint: { value: kToneFaint }, saturation: { value: kToneSaturation },
    alone: { value: kToneAlone[0] }, around: { value: kToneAlone[1] }, sparse: { value: kToneAlone[2] } };
  const behind = toneQuad(page, uniforms, 1);
  behind.onBeforeRender = () => beforeTone(page);
  const quads = page.sphereCount > kToneOverNodes[0] ? [behind, toneQuad(page, uniforms, kToneOverNodes[1])] : [behind];
  const plain = Object.fromEntries(Object.keys(kCounting).map((k) => [k, edges.material[k]]));
  page.tone = { quads, uniforms, target: null, plain, wanted: true, on: false, clear: true, compose: true };
  setTone(page, true);
}

// The edges counted (on) or blended as before (a check's old drawing);
// returns whether they are counted now: never while a node is selected
// (followSelection), when the selection's edges stand out blended at
// their own opacity, lit over the dimmed rest; false where the page does
// not count.
export function setTone(page, on) {
  if (!page.tone) return false;
  page.tone.wanted = on;
  return applyTone(page);
}

export const followSelection = (page) => (page.tone ? applyTone(page) : false);

function applyTone(page) {
  const t = page.tone, edges = page.meshes.edgeMesh, on = t.wanted && !page.selection;
  t.on = on;
  for (const quad of t.quads) quad.visible = on;
  edges.layers.set(on ? kEdgeLayer : 0);
  Object.assign(edges.material, on ? kCounting : t.plain);
  return on;
}

// A frame in slices: the counts are cleared at its first slice of edges and
// shown at its last (`first`, `last`); any other frame does both.
export function toneSlice(page, first, last) {
  if (!page.tone) return;
  page.tone.clear = first;
  page.tone.compose = last;
}
