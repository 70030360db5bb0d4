// Recolouring and widening the edges of a large page by its edge table, in
// headless Chromium with software WebGL at 1024x768: a random layout from
// make_layout (NODES nodes, about K neighbours each), its page, and a
// directed edge table written into it by hand in the converter's blocks
// (each drawn edge one row along, against or both at random; columns
// `type`, 8 categories, and `weight`, a decimal number).
//
//   node bench/page_edges.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES K]
//
// Prints the page's edges and rows, its opening (ready) time, and for
// each change (window.vantrel.edgeColourBy to each column and back,
// edgeWidthBy, edgeRange) the call's time and the time from the call to
// the first full frame complete after it, which shows every edge's new
// colour. Needs the npm packages of tests/page_browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));
const { edgeNodesOf, withEdgeTable } = await import(path.join(here, '..', 'tests', 'page_browser', 'edge_fixture.mjs'));

const [vantrel, makeLayout, data, nodeText = '1000000', kText = '6'] = process.argv.slice(2);
const kViewport = { width: 1024, height: 768 };
fs.mkdirSync(data, { recursive: true });
const base = path.join(data, `edges-${nodeText}-${kText}`);
if (!fs.existsSync(`${base}.uugxyz`)) execFileSync(makeLayout, [nodeText, kText, '7', `${base}.uugxyz`]);
execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-out', `${base}.html`]);

// The edge table over the page's drawn edges, from a fixed seed.
function edgeTable(edgeCount) {
  let state = 11;
  const random = () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
  const codes = new Uint8Array(edgeCount), types = [], weights = [];
  for (let e = 0; e < edgeCount; ++e) {
    codes[e] = 1 + Math.floor(random() * 3);
    for (let k = 0; k < (codes[e] === 3 ? 2 : 1); ++k) {
      types.push(`t${Math.floor(random() * 8)}`);
      weights.push((random() * 100).toFixed(2));
    }
  }
  return { directed: true, codes, columns: ['type', 'weight'], texts: [types.join('\n'), weights.join('\n')], rowCount: types.length };
}

// A change's call and its first full frame complete after it.
const timed = (page, call) => page.evaluate(async (text) => {
  const v = window.vantrel, begin = performance.now();
  new Function('v', text)(v);
  const called = performance.now();
  for (let frame = await v.nextFrame(); frame.mode !== 'full'; frame = await v.nextFrame()) { /* a simple frame first */ }
  return { callMs: called - begin, shownMs: performance.now() - begin };
}, call);

const browser = await launchBrowser(['--js-flags=--max-old-space-size=8192']);
try {
  const context = await browser.newContext({ viewport: kViewport });
  await routeRequests(context);
  const url = pathToFileURL(`${base}.html`).href, nodes = await edgeNodesOf(context, url);
  const table = edgeTable(nodes.length / 2);
  fs.writeFileSync(`${base}-table.html`, withEdgeTable(fs.readFileSync(`${base}.html`, 'latin1'), table));
  const page = await context.newPage();
  const begin = Date.now();
  await page.goto(pathToFileURL(`${base}-table.html`).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 600000, polling: 200 });
  console.log(`${nodes.length / 2} edges, ${table.rowCount} rows: ready in ${Date.now() - begin} ms`);
  const still = await timed(page, 'v.redraw()');
  console.log(`a frame with no change: ${still.shownMs.toFixed(0)} ms`);
  for (const call of ["v.edgeColourBy('weight')", "v.edgeColourBy('type')", "v.edgeColourBy('weight')", 'v.edgeColourBy(null)', 'v.edgeWidthBy(null)',
    "v.edgeRange('weight', 20, 60)", "v.edgeRange(null)"]) {
    const { callMs, shownMs } = await timed(page, call);
    console.log(`${call}: call ${callMs.toFixed(0)} ms, every edge drawn anew ${shownMs.toFixed(0)} ms after it`);
  }
} finally {
  await browser.close();
}
