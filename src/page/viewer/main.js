// The viewer of a Vantrel page: it decodes the embedded instance data and
// draws it with three.js, and answers the user (fit, pick, select, search,
// snapshot). This module opens the page: decode, build, the first frames.
import { nextTask, kLeastNodePixels } from './tuning.js';
import { removeStatus, showStatus } from './dom.js';
import { createPageState } from './state.js';
import { readColumn, kSphereBytes, kCylinderBytes } from './decode.js';
import { buildScene } from './build.js';
import { createTone } from './tone.js';
import { frameEvent, drawWhole, nextFrame, nextFullFrame, progressive, startSlices } from './frames.js';
import { createLabels, openingLabels } from './labels.js';
import { createView, fit, stepFlight } from './camera.js';
import { hasNodes, prepareSearch, readNodes } from './names.js';
import { readEdgeTable } from './edge_table.js';
import { colourBy, defaultColumn, prepareColumns } from './colours.js';
import { sizeAsOpened } from './sizes.js';
import { createEdgeStyle } from './edge_style.js';
import { createEdgePanel, fillEdgeWidthChoice } from './edge_panel.js';
import { createPanel, followScheme, preferredScheme, setScheme, fillSizeChoice, sayIfEmpty, showColourChoice } from './panel.js';
import { applyAddress, followAddress } from './address.js';
import { captureInput } from './input.js';
import { createApi } from './api.js';

window.vantrelViewer = true;  // the scripts have loaded

async function build(page) {
  const bytes = page.sphereCount * kSphereBytes + page.cylinderCount * kCylinderBytes;
  const { buffer, decoder } = await readColumn('script.vantrel-data', bytes, 'the scene');
  page.decoder = decoder;
  page.timings.decoded = performance.now();
  await buildScene(page, buffer);
  page.timings.built = performance.now();
  createView(page);
  createTone(page);
  const gl = page.gl;
  const discs = page.meshes.discs.material.uniforms;
  discs.largest.value = Math.min(256, gl.getParameter(gl.ALIASED_POINT_SIZE_RANGE)[1]);
  discs.least.value = kLeastNodePixels * page.renderer.getPixelRatio();
  page.frame.beforeDraw.push(stepFlight);
}

// A simple frame at once, the status line gone, then full detail (in
// slices when it is slow).
async function firstFrames(page, api) {
  drawWhole(page, 'simple');
  page.timings.submitted = performance.now();
  removeStatus();
  sayIfEmpty(page);
  await nextFrame(page);
  page.timings.coarse = performance.now();
  api.coarse = true;
  await nextTask();
  frameEvent(page, 'open');
  if (progressive(page)) {
    const done = nextFullFrame(page);
    startSlices(page);
    await done;
    api.triangles = page.sphereCount * 2 + (page.shapes.cylinderMesh ? page.renderer.info.render.triangles : 0);
  } else {
    drawWhole(page, 'full');
    api.triangles = page.renderer.info.render.triangles;
    await nextFrame(page);
  }
  page.timings.drawn = performance.now();
}

// A page with a node table shows the scene in its one colour before the
// table is decoded (at a million nodes a second's work: the colours, the
// labels, the panel and the controls wait for it).
async function firstPicture(page) {
  fit(page, 0);
  clearTimeout(page.motion.restTimer);
  drawWhole(page, 'simple');
  removeStatus();
  await nextFrame(page);
  page.timings.firstPicture = performance.now();
  await nextTask();
}

async function start() {
  const page = createPageState(JSON.parse(document.getElementById('vantrel-scene').textContent));
  await build(page);
  setScheme(page, preferredScheme());  // before the first picture
  if (hasNodes()) await firstPicture(page);
  await readNodes(page);
  await readEdgeTable(page);
  page.timings.named = performance.now();
  if (page.settings.labels && page.sphereCount > 0) {  // names, when the page has them
    page.labels = createLabels(page);
    page.scene.add(page.labels.mesh);
  }
  createPanel(page);
  followScheme(page);
  if (page.nodes) {
    colourBy(page, defaultColumn(page));
    showColourChoice(page);
    sizeAsOpened(page);
  }
  createEdgeStyle(page);
  createEdgePanel(page);
  captureInput(page);
  fit(page, 0);
  if (location.hash.length > 1) applyAddress(page, location.hash);
  clearTimeout(page.motion.restTimer);
  if (page.labels) openingLabels(page);
  page.timings.labelled = performance.now();
  const api = createApi(page);
  await firstFrames(page, api);
  await nextTask();
  prepareSearch(page);
  prepareColumns(page);
  fillSizeChoice(page);
  fillEdgeWidthChoice(page);
  followAddress(page);
  api.ready = true;
}

start().catch((error) => {
  showStatus(`The scene could not be shown: ${error.message}`);
  throw error;
});
