// The camera: its view of the window, the framings (fit, the world's
// viewpoint, a node), flights between them, and what a move sets off.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { kRestMs, kFineShapes, kFrameNeighbours, kFrameMargin } from './tuning.js';
import { frameEvent, requestFrame } from './frames.js';
import { relabel, followCamera } from './labels.js';
import { radiusOf } from './build.js';

// The view's angle spans the smaller side of the window, as in VRML.
export function setFieldOfView(page) {
  const camera = page.camera, aspect = innerWidth / innerHeight, half = page.settings.fieldOfView / 2;
  camera.aspect = aspect;
  camera.fov = THREE.MathUtils.radToDeg(aspect >= 1 ? page.settings.fieldOfView : 2 * Math.atan(Math.tan(half) / aspect));
  camera.updateProjectionMatrix();
  page.view.viewport.value.set(innerWidth, innerHeight);
  page.view.pixelsPerUnit.value = innerHeight / 2 / Math.tan(THREE.MathUtils.degToRad(camera.fov) / 2);
}

export function updateBufferScale(page) {
  page.view.bufferPixelsPerUnit.value = page.view.pixelsPerUnit.value * page.renderer.getPixelRatio();
}

// The camera, the renderer and its canvas, and the orbit controls. The
// drawing buffer is kept between frames, for the slices of a progressive
// frame; the stencil buffer holds the labels' pixels.
export function createView(page) {
  page.view.viewport = { value: new THREE.Vector2(innerWidth, innerHeight) };
  page.camera = new THREE.PerspectiveCamera(45, innerWidth / innerHeight, 0.05, 1000);
  setFieldOfView(page);
  page.camera.position.set(0, 0, page.settings.viewDistance);
  page.camera.lookAt(0, 0, 0);
  page.scene.add(page.camera);
  const fine = page.sphereCount + page.cylinderCount <= kFineShapes;
  const renderer = new THREE.WebGLRenderer({ antialias: fine, preserveDrawingBuffer: true, stencil: true });
  renderer.setPixelRatio(fine ? devicePixelRatio : 1);
  renderer.setSize(innerWidth, innerHeight);
  page.renderer = renderer;
  updateBufferScale(page);
  document.body.appendChild(renderer.domElement);
  page.gl = renderer.getContext();
  const controls = new OrbitControls(page.camera, renderer.domElement);
  controls.target.set(0, 0, 0);
  controls.screenSpacePanning = true;
  controls.zoomToCursor = true;
  controls.update();
  page.controls = controls;
}

// The camera looking along -z at the middle of the graph, as far out as
// needed for every sphere to stand inside the window with a margin.
export function fitPlaces(page) {
  const camera = page.camera, bounds = page.bounds, centres = page.meshes.centres;
  const tanY = Math.tan(THREE.MathUtils.degToRad(camera.fov) / 2) * 0.92, tanX = tanY * camera.aspect;
  const cx = (bounds.min[0] + bounds.max[0]) / 2, cy = (bounds.min[1] + bounds.max[1]) / 2;
  const secX = Math.sqrt(1 + tanX * tanX), secY = Math.sqrt(1 + tanY * tanY);
  let z = -Infinity;
  const s = page.uniforms.nodeScale.value;
  for (let i = 0, o = 0; i < page.sphereCount; ++i, o += 16) {
    const r = radiusOf(page, i) * s, x = centres[o + 12], y = centres[o + 13], c = centres[o + 14];
    z = Math.max(z, c + (Math.abs(x - cx) / tanX) + r * secX / tanX, c + (Math.abs(y - cy) / tanY) + r * secY / tanY);
  }
  const cz = (bounds.min[2] + bounds.max[2]) / 2;
  if (!(z > -Infinity)) z = page.settings.viewDistance;
  if (z - cz < 1e-3) z = cz + 1e-3;
  return { position: new THREE.Vector3(cx, cy, z), target: new THREE.Vector3(cx, cy, cz) };
}

// Near and far planes that hold the whole graph from where the camera is.
export function setNearFar(page) {
  const camera = page.camera, target = page.controls.target, bounds = page.bounds;
  const reach = Math.max(...bounds.max.map((v, a) => Math.abs(v - target.getComponent(a))),
    ...bounds.min.map((v, a) => Math.abs(v - target.getComponent(a)))) * 1.8 + 1;
  const d = camera.position.distanceTo(target);
  camera.near = Math.max(d / 2000, 1e-3);
  camera.far = d + reach * 2 + 10;
  camera.updateProjectionMatrix();
}

// Puts the camera at `place` ({ position, target }) at once, or flies
// there in `ms`.
export function goTo(page, place, ms) {
  const camera = page.camera, controls = page.controls;
  if (!ms) {
    camera.position.copy(place.position);
    controls.target.copy(place.target);
    camera.up.set(0, 1, 0);
    camera.lookAt(place.target);
    controls.update();
    setNearFar(page);
    cameraMoved(page);
    return;
  }
  page.motion.flight = { from: { position: camera.position.clone(), target: controls.target.clone() }, to: place, start: performance.now(), ms };
  cameraMoving(page);
  requestFrame(page);
}

// A flight's step, as each frame begins (frames.js calls it).
export function stepFlight(page) {
  const flight = page.motion.flight;
  if (!flight) return;
  const t = Math.min((performance.now() - flight.start) / flight.ms, 1), e = t * t * (3 - 2 * t);
  page.camera.position.lerpVectors(flight.from.position, flight.to.position, e);
  page.controls.target.lerpVectors(flight.from.target, flight.to.target, e);
  page.controls.update();
  setNearFar(page);
  if (t < 1) { requestFrame(page); return; }
  page.motion.flight = null;
  cameraMoved(page);
}

export const fit = (page, ms = 0) => goTo(page, fitPlaces(page), ms);
export const worldView = (page) => goTo(page, {
  position: new THREE.Vector3(0, 0, page.settings.viewDistance), target: new THREE.Vector3(0, 0, 0) }, 0);

// The sphere centred on node i that holds it and, when it is the
// selection, its first kFrameNeighbours neighbours (each sphere whole).
function frameSphere(page, i) {
  const centres = page.meshes.centres, s = page.uniforms.nodeScale.value, sel = page.selection, o = i * 16;
  const nodes = [i, ...(sel && sel.node === i ? sel.neighbours.slice(0, kFrameNeighbours) : [])];
  const centre = new THREE.Vector3(centres[o + 12], centres[o + 13], centres[o + 14]);
  let radius = 0;
  for (const n of nodes) {
    const k = n * 16, d = Math.hypot(centres[k + 12] - centre.x, centres[k + 13] - centre.y, centres[k + 14] - centre.z);
    radius = Math.max(radius, d + radiusOf(page, n) * s);
  }
  return { centre, radius, alone: nodes.length === 1 };
}

// Flies to node i, at the window's centre: alone, close enough for it to
// fill a good part of the window; with neighbours, as close as keeps their
// sphere inside the window's smaller angle, with a margin.
export function flyTo(page, i) {
  const camera = page.camera, target = page.controls.target;
  const { centre, radius, alone } = frameSphere(page, i);
  const back = camera.position.clone().sub(target).normalize();
  const half = THREE.MathUtils.degToRad(camera.fov) / 2;
  const smaller = camera.aspect >= 1 ? half : Math.atan(Math.tan(half) * camera.aspect);
  const close = radiusOf(page, i) * page.uniforms.nodeScale.value * 14;
  const d = Math.max(alone ? close : radius / Math.sin(smaller * kFrameMargin), 1e-3);
  goTo(page, { position: centre.clone().addScaledVector(back, d), target: centre }, 500);
}

// The camera moves: frames are drawn simply if full detail is slow, and
// in full again once it has rested kRestMs (not during a flight).
export function cameraMoving(page) {
  const motion = page.motion;
  frameEvent(page, 'move');
  clearTimeout(motion.restTimer);
  motion.restTimer = setTimeout(() => {
    if (motion.flight) return;
    frameEvent(page, 'rest');
    if (page.labels) relabel(page); else requestFrame(page);
  }, kRestMs);
}

// The camera has moved: labels follow, and a frame is asked for.
export function cameraMoved(page) {
  cameraMoving(page);
  if (page.labels) followCamera(page);
  requestFrame(page);
}
