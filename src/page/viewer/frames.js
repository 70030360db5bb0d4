// The render schedule: one frame machine decides what each frame draws,
// and every change to the picture asks for a frame through requestFrame.
import * as THREE from 'three';
import { kSimpleFrameMs, kProgressiveMs, kProgressiveShapes, kLabelLimit } from './tuning.js';
import { showSplat, splatting } from './splat.js';
import { toneSlice } from './tone.js';

// The frame machine. Its states:
//   opening  the page draws its own first frames; asked-for frames wait
//   full     frames are drawn whole, in full detail
//   simple   the camera moves and full detail is slow: spheres as flat
//            discs, no edges, until the camera rests
//   sliced   a full frame is being drawn in slices (see drawSlice)
// Its events, and the state each leads to (an event a state does not list
// leaves it as it is):
//   open     the opening is over
//   move     the camera moved: simple when a full frame is slow
//   rest     the camera has been still for kRestMs
//   change   the picture is out of date: a frame in slices is dropped
//   draw     an asked-for frame begins: in slices when full detail is slow
//   slice    a full frame in slices is started
//   done     the last slice is drawn
const movingState = (page) => (page.frame.fullMs > kSimpleFrameMs ? 'simple' : 'full');
const drawingState = (page) => (progressive(page) ? 'sliced' : 'full');
export const kFrameMachine = {
  opening: { open: 'full' },
  full: { move: movingState, draw: drawingState, slice: 'sliced' },
  simple: { rest: 'full', slice: 'sliced' },
  sliced: { move: movingState, change: 'full', draw: drawingState, slice: 'sliced', done: 'full' },
};

// Takes the machine through `event`; returns the new state. Leaving
// `sliced` drops the frame in slices.
export function frameEvent(page, event) {
  const f = page.frame, to = kFrameMachine[f.state][event];
  if (to === undefined) return f.state;
  const next = typeof to === 'function' ? to(page) : to;
  if (f.state === 'sliced' && next !== 'sliced') f.slices = null;
  f.state = next;
  return next;
}

// Whether a full frame is drawn in slices.
export function progressive(page) {
  const f = page.frame;
  if (f.alwaysSliced) return true;
  return f.fullMs > 0 ? f.fullMs > kProgressiveMs : page.sphereCount + page.cylinderCount > kProgressiveShapes;
}

// Asks for a frame at the browser's next animation frame (once, however
// often it is asked).
export function requestFrame(page) {
  const f = page.frame;
  frameEvent(page, 'change');
  if (f.state === 'opening' || f.pending) return;
  f.pending = true;
  requestAnimationFrame(() => drawFrame(page));
}

// The picture changed (colours, sizes, hidden nodes, a selection): asks
// for a frame as requestFrame does, and when full detail comes in slices,
// a simple frame shows the change first. `keep`: it is drawn over the
// picture on the window (the nodes in their new colours and sizes over the
// edges as they were), so that it is never darker than the picture before;
// without, on a cleared window (nodes were hidden, which must go).
export function pictureChanged(page, keep) {
  const f = page.frame;
  // While the page opens, its own first frames show the change.
  if (f.state !== 'opening') f.preview = f.preview === null ? keep : f.preview && keep;
  requestFrame(page);
}

function drawFrame(page) {
  const f = page.frame, preview = f.preview;
  f.pending = false;
  f.preview = null;
  for (const hook of f.beforeDraw) hook(page);
  const state = frameEvent(page, 'draw');
  if (state !== 'sliced') { drawWhole(page, state === 'simple' ? 'simple' : 'full'); return; }
  if (preview === null) { startSlices(page, f.alwaysSliced); return; }
  // The slices begin a turn later, so that the window shows the simple
  // frame without waiting for the first slice's work behind it.
  drawPreview(page, preview);
  const slices = f.slices = { waiting: true };
  requestAnimationFrame(() => { if (f.slices === slices && f.state === 'sliced') startSlices(page, f.alwaysSliced); });
}

// A simple frame of a change, over the window's picture when `keep`.
function drawPreview(page, keep) {
  show(page, 'simple');
  const renderer = page.renderer, scene = page.scene, background = scene.background;
  if (keep) {
    renderer.autoClear = false;
    scene.background = null;
    renderer.clearDepth();
  }
  submit(page);
  renderer.autoClear = true;
  scene.background = background;
  measure(page, 'simple', { preview: true });
}

// Resolves when the next frame measured is drawn (a whole frame or the
// last slice), with { mode, ms }.
export const nextFrame = (page) => new Promise((resolve) => page.frame.waiters.push(resolve));
// Resolves when the next full frame is complete.
export const nextFullFrame = (page) => new Promise((resolve) => page.frame.fullWaiters.push(resolve));

// A fence tells when a frame is drawn, without waiting for it; `done` is
// called with the time it took.
function measure(page, mode, extra = {}, done = null) {
  const gl = page.gl, f = page.frame;
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  const begin = performance.now(), submitMs = f.submitMs;
  const poll = () => {
    if (gl.getSyncParameter(sync, gl.SYNC_STATUS) !== gl.SIGNALED) { setTimeout(poll, 2); return; }
    gl.deleteSync(sync);
    const ms = performance.now() - begin + submitMs;
    f.records.push({ mode, ms, at: performance.now(), ...extra });
    if (f.records.length > 1000) f.records.shift();
    if (mode === 'full' && !extra.part) f.fullMs = ms;
    if (done) done(ms);
    if (!extra.part || extra.last) for (const waiter of f.waiters.splice(0)) waiter({ mode, ms });
    if (mode === 'full' && !extra.part) for (const waiter of f.fullWaiters.splice(0)) waiter();
  };
  setTimeout(poll, 0);
}

// What a frame of `mode` shows (a simple frame of a large graph: the
// picture splat.js draws, here).
function show(page, mode) {
  const m = page.meshes, full = mode === 'full', splat = !full && splatting(page);
  m.sphereMesh.visible = full;
  m.discs.visible = !full && !splat;
  showSplat(page, splat);
  if (m.edgeMesh) m.edgeMesh.visible = full && page.uniforms.edgeOpacity.value > 0;
  if (page.labels) page.labels.mesh.visible = full || page.sphereCount <= kLabelLimit;
  if (m.marker) m.marker.visible = true;
}

// The frame's time on the CPU counts from `begin`.
function submit(page, begin = performance.now()) {
  page.renderer.render(page.scene, page.camera);
  page.frame.submitMs = performance.now() - begin;
}

// A frame drawn whole, 'simple' or 'full' (any frame in slices is dropped).
export function drawWhole(page, mode) {
  frameEvent(page, 'change');
  const begin = performance.now();
  show(page, mode);
  page.meshes.sphereMesh.geometry.setDrawRange(0, Infinity);
  if (page.meshes.edgeMesh) page.meshes.edgeMesh.geometry.setDrawRange(0, Infinity);
  submit(page, begin);
  measure(page, mode);
}

// ---- the full frame in slices -------------------------------------------

// A full frame in slices: each slice draws the next run of spheres or of
// edges over what the slices before it drew (the first clears), its length
// chosen from the time per shape the slices so far took to last about
// frame.sliceMs (kSliceMs; kTypingSliceMs while the search box has the
// focus, since a keystroke waits for the slice the GPU is drawing), off
// the window: the last slice copies the whole frame to it, so that the
// window never shows a frame part drawn. Spheres that hide
// what is behind them go first and write their depth, and the edges then
// test against it, so an edge in front of a sphere is drawn over it;
// translucent spheres go last, blended over the edges as in a whole frame.
// The labels come with the last run of spheres and mark their pixels,
// which the edges leave alone. Any change (the camera, a selection, a
// slider) drops the frame and starts again.
const sliceOrder = (page) => (page.settings.nodeOpacity >= 1 ? ['spheres', 'edges'] : ['edges', 'spheres']);

function stageCount(page, kind) {
  if (kind === 'spheres') return page.sphereCount;
  return page.meshes.edgeMesh && page.uniforms.edgeOpacity.value > 0 ? page.cylinderCount : 0;
}

// Starts a full frame in slices of `shapesPerSlice` shapes at most (0: as
// the time per shape gives); `done` is called when it is complete.
export function startSlices(page, shapesPerSlice = 0, done = null) {
  frameEvent(page, 'slice');
  const r = { stage: 0, next: 0, part: 0, begin: performance.now(), gpuMs: 0, shapesPerSlice, done, order: sliceOrder(page) };
  page.frame.slices = r;
  drawSlice(page, r);
}

// The next slice's kind and length, or null when nothing is left.
function nextSlice(page, r) {
  while (r.stage < r.order.length && r.next >= stageCount(page, r.order[r.stage])) { ++r.stage; r.next = 0; }
  if (r.stage >= r.order.length) return null;
  const kind = r.order[r.stage], total = stageCount(page, kind);
  const perShape = page.frame.perShape[kind];
  let n = Math.max(1, Math.min(total - r.next, r.shapesPerSlice || Math.floor(page.frame.sliceMs / perShape)));
  if (kind === 'edges' && page.shapes.cylinderMesh) n = total;  // one instanced draw
  const last = r.next + n >= total && !r.order.slice(r.stage + 1).some((k) => stageCount(page, k) > 0);
  return { kind, n, last, lastSpheres: kind === 'spheres' && r.next + n >= total };
}

// The picture the slices are drawn into, off the window, so that the
// window keeps what it shows until the frame is complete: the drawing
// buffer's size, multisampled when the window is. Its background is set
// by hand: the scene's colour as the window's bytes hold it.
function sliceTarget(page) {
  const renderer = page.renderer, size = renderer.getDrawingBufferSize(new THREE.Vector2()), f = page.frame;
  if (f.target && f.target.width === size.x && f.target.height === size.y) return f.target;
  if (f.target) f.target.dispose();
  const samples = page.gl.getContextAttributes().antialias ? 4 : 0;
  f.target = new THREE.WebGLRenderTarget(size.x, size.y, { depthBuffer: true, stencilBuffer: true, samples,
    minFilter: THREE.NearestFilter, magFilter: THREE.NearestFilter });
  return f.target;
}

function targetBackground(page) {
  const b = page.scene.background;
  if (!b || !b.isColor) return b;
  const shown = b.clone().convertLinearToSRGB();
  return new THREE.Color().setRGB(shown.r, shown.g, shown.b, THREE.LinearSRGBColorSpace);
}

// Copies the finished slices' picture to the window, texel for pixel.
function presentSlices(page) {
  const f = page.frame, target = f.target;
  if (!f.copy) {
    const material = new THREE.ShaderMaterial({
      uniforms: { picture: { value: null } }, depthTest: false, depthWrite: false,
      vertexShader: 'void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }',
      fragmentShader: 'uniform sampler2D picture; void main() { gl_FragColor = texelFetch(picture, ivec2(gl_FragCoord.xy), 0); }',
    });
    const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), material);
    quad.frustumCulled = false;
    f.copy = { scene: new THREE.Scene().add(quad), material, camera: new THREE.Camera() };
  }
  f.copy.material.uniforms.picture.value = target.texture;
  // The renderer's counts stay the last slice's: the copy is no shape.
  const counts = { ...page.renderer.info.render };
  page.renderer.render(f.copy.scene, f.copy.camera);
  Object.assign(page.renderer.info.render, counts);
}

// Draws one slice over the picture kept from the slices before it.
function submitSlice(page, r, slice) {
  const m = page.meshes, { kind, n } = slice;
  m.sphereMesh.visible = kind === 'spheres';
  m.discs.visible = false;
  showSplat(page, false);
  if (m.edgeMesh) m.edgeMesh.visible = kind === 'edges';
  if (page.labels) page.labels.mesh.visible = slice.lastSpheres;
  if (m.marker) m.marker.visible = slice.last;
  if (kind === 'spheres') m.sphereMesh.geometry.setDrawRange(r.next * 6, n * 6);
  else if (!page.shapes.cylinderMesh) m.edgeMesh.geometry.setDrawRange(r.next * 2, n * 2);
  if (kind === 'edges') toneSlice(page, r.next === 0, r.next + n >= stageCount(page, kind));
  // Only the first slice clears (a colour background would clear each).
  const scene = page.scene, background = scene.background;
  scene.background = r.part > 0 ? null : targetBackground(page);
  if (r.part > 0) page.renderer.autoClear = false;
  page.renderer.setRenderTarget(sliceTarget(page));
  submit(page);
  page.renderer.setRenderTarget(null);
  page.renderer.autoClear = true;
  scene.background = background;
  toneSlice(page, true, true);
  if (slice.last) presentSlices(page);
}

function drawSlice(page, r) {
  if (page.frame.slices !== r) return;  // dropped
  const slice = nextSlice(page, r);
  if (!slice) {  // nothing to draw in slices
    drawWhole(page, 'full');
    if (r.done) r.done();
    return;
  }
  submitSlice(page, r, slice);
  const part = ++r.part;
  r.next += slice.n;
  measure(page, 'full', { part, last: slice.last, kind: slice.kind }, (ms) => sliceDrawn(page, r, slice, part, ms));
}

function sliceDrawn(page, r, slice, part, ms) {
  const f = page.frame;
  r.gpuMs += ms;
  if (!(slice.kind === 'edges' && page.shapes.cylinderMesh)) f.perShape[slice.kind] = Math.max(ms / slice.n, 1e-6);
  if (f.slices !== r) return;
  if (!slice.last) {
    requestAnimationFrame(() => drawSlice(page, r));
    return;
  }
  frameEvent(page, 'done');
  f.slices = null;
  f.fullMs = r.gpuMs;
  f.refined = { parts: part, ms: performance.now() - r.begin, gpuMs: r.gpuMs };
  for (const waiter of f.fullWaiters.splice(0)) waiter();
  if (r.done) r.done();
}
