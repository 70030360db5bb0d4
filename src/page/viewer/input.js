// The input captors: the keyboard, the panel's widgets, the pointer on the
// canvas, the orbit controls and the window's size. Each turns an event
// into calls of the other modules; none draws by itself.
import { kHoverMs, kClickPixels, kClickMs, kSliceMs, kTypingSliceMs } from './tuning.js';
import { requestFrame } from './frames.js';
import { colourBy, kDegree, keepLegendClear, setDegreeRange } from './colours.js';
import { sizeBy } from './sizes.js';
import { declutter, relabel, setMustLabels } from './labels.js';
import { cameraMoved, fit, flyTo, setFieldOfView, setNearFar, updateBufferScale, worldView } from './camera.js';
import { pick, hover } from './selection.js';
import { pickEdge } from './edge_pick.js';
import { chooseMatch, find, listMatches, saveSnapshot, selectNode, setScheme, showInfo, showReadout, stepMatch } from './panel.js';

// The arrow keys turn the camera about the point it looks at, by this
// angle (radians; with Shift, a fifth of it).
const kTurnStep = Math.PI / 36;
const kTurns = { ArrowLeft: [1, 0], ArrowRight: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };

function turn(page, key, fine) {
  const [left, up] = kTurns[key], step = fine ? kTurnStep / 5 : kTurnStep;
  if (left) page.controls.rotateLeft(left * step);
  if (up) page.controls.rotateUp(up * step);
}

// Keys typed into a field or a choice are theirs.
const ownKeys = (target) => target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;

function captureKeys(page) {
  const p = page.panel;
  addEventListener('keydown', (event) => {
    if (ownKeys(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    if (kTurns[event.key]) { turn(page, event.key, event.shiftKey); event.preventDefault(); return; }
    switch (event.key) {
      case 'f': case 'F': fit(page, 400); break;
      case 'v': case 'V': worldView(page); break;
      case 'p': case 'P': saveSnapshot(page); break;
      case 'i': case 'I': p.info.hidden = !p.info.hidden; showInfo(page); break;
      case '?': p.help.hidden = !p.help.hidden; break;
      case 'Escape': selectNode(page, -1); p.help.hidden = true; break;
      default: return;
    }
    event.preventDefault();
  });
}

function capturePanel(page) {
  const p = page.panel;
  p.search.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') { stepMatch(page, event.key === 'ArrowDown' ? 1 : -1); event.preventDefault(); }
    if (event.key === 'Enter' && !chooseMatch(page, page.matches.active)) { find(page, p.search.value); listMatches(page, ''); }
    if (event.key === 'Escape') { p.search.blur(); selectNode(page, -1); p.message.textContent = ''; listMatches(page, ''); }
    event.stopPropagation();
  });
  p.search.addEventListener('input', () => { if (page.nodes) listMatches(page, p.search.value); });
  p.search.addEventListener('blur', () => { listMatches(page, ''); page.frame.sliceMs = kSliceMs; });
  p.search.addEventListener('focus', () => { page.frame.sliceMs = kTypingSliceMs; });
  p.search.addEventListener('search', () => { if (p.search.value === '') p.message.textContent = ''; });
  const chosen = (value) => (value === '' ? null : value === kDegree ? kDegree : page.nodes.columns[Number(value)]);
  if (p.colourBy) p.colourBy.addEventListener('change', () => colourBy(page, chosen(p.colourBy.value)));
  if (p.sizeBy) p.sizeBy.addEventListener('change', () => sizeBy(page, p.sizeBy.value === '' ? null : p.sizeBy.value));
  for (const field of [p.degreeMin, p.degreeMax]) field.addEventListener('input', () => setDegreeRange(page, p.degreeMin.value, p.degreeMax.value));
  p.fit.addEventListener('click', () => fit(page, 400));
  p.snapshot.addEventListener('click', () => saveSnapshot(page));
  p.helpButton.addEventListener('click', () => { p.help.hidden = !p.help.hidden; });
  p.scheme.addEventListener('click', () => { page.schemeChosen = true; setScheme(page, page.scheme === 'light' ? 'dark' : 'light'); });
  p.panel.querySelector('details').addEventListener('toggle', () => keepLegendClear());
  p.scale.addEventListener('input', () => {
    page.uniforms.nodeScale.value = Number(p.scale.value);
    if (page.labels) declutter(page, page.labels, page.camera);
    requestFrame(page);
  });
  if (p.opacity) {
    p.opacity.addEventListener('input', () => {
      page.uniforms.edgeOpacity.value = Number(p.opacity.value);
      requestFrame(page);
    });
  }
}

// A new hovered node: the readout, and its label first. Only a hovered
// label changes the picture: without labels nothing is drawn again (a
// frame of a large graph would hold up the pointer's next events).
function hovered(page, i, edge = -1) {
  const edgeChanged = edge !== page.hoveredEdge;
  page.hoveredEdge = edge;
  if (!hover(page, i) && !edgeChanged) return;
  showReadout(page);
  if (page.labels) { setMustLabels(page); requestFrame(page); }
}

// Hover (when the pointer rests), click and double-click.
function capturePointer(page) {
  const canvas = page.renderer.domElement;
  let hoverTimer = 0, down = null;
  canvas.addEventListener('pointermove', (event) => {
    if (event.buttons !== 0 || event.pointerType === 'touch') return;
    clearTimeout(hoverTimer);
    const x = event.clientX, y = event.clientY;
    hoverTimer = setTimeout(() => {
      const i = pick(page, x, y), edge = i < 0 ? pickEdge(page, x, y) : -1;
      page.pickedAt = performance.now();
      hovered(page, i, edge);
    }, kHoverMs);
  });
  canvas.addEventListener('pointerleave', () => {
    clearTimeout(hoverTimer);
    if (page.hovered < 0 && page.hoveredEdge < 0) return;
    hover(page, -1);
    page.hoveredEdge = -1;
    showReadout(page);
    setMustLabels(page);
    requestFrame(page);
  });
  canvas.addEventListener('pointerdown', (event) => { down = { x: event.clientX, y: event.clientY, at: performance.now() }; });
  canvas.addEventListener('pointerup', (event) => {
    if (!down || event.button !== 0) return;
    const still = Math.hypot(event.clientX - down.x, event.clientY - down.y) < kClickPixels && performance.now() - down.at < kClickMs;
    down = null;
    if (!still) return;
    const i = pick(page, event.clientX, event.clientY);
    selectNode(page, i);
    if (i < 0) hovered(page, -1, pickEdge(page, event.clientX, event.clientY));  // a click on an edge says its rows
  });
  canvas.addEventListener('dblclick', (event) => {
    const i = pick(page, event.clientX, event.clientY);
    if (i >= 0) flyTo(page, i);
  });
}

function captureView(page) {
  page.controls.addEventListener('change', () => {
    if (!page.motion.flight) setNearFar(page);
    cameraMoved(page);
  });
  addEventListener('resize', () => {
    setFieldOfView(page);
    page.renderer.setSize(innerWidth, innerHeight);
    updateBufferScale(page);
    keepLegendClear();
    if (page.labels) relabel(page);
    requestFrame(page);
  });
}

export function captureInput(page) {
  captureKeys(page);
  capturePanel(page);
  capturePointer(page);
  captureView(page);
  setInterval(() => showInfo(page), 500);
}
