// Recolouring and widening the edges of a large page by its edge table, in
// headless Chromium with software WebGL at 1024x768: a random layout from
// make_layout (NODES nodes, about K neighbours each) and a directed edge
// table of it as vantrel-layout writes one (each pair of neighbours one row
// along, against or both at random; columns `type`, 8 categories, and
// `weight`, a decimal number), converted with -edges.
//
//   node bench/page_edges.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES K]
//
// Prints the page's edges and rows, its opening (ready) time, the time of
// finding the edge under a point, a frame with no change, and for each change (window.vantrel.edgeColourBy to each
// column and back, edgeWidthBy, edgeRange) the call's time and the time
// from the call to the first full frame complete after it, which shows
// every edge's new colour. Needs the npm packages of tests/page_browser.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));

const [vantrel, makeLayout, data, nodeText = '1000000', kText = '6'] = process.argv.slice(2);
const kViewport = { width: 1024, height: 768 };
fs.mkdirSync(data, { recursive: true });
const base = path.join(data, `edges-${nodeText}-${kText}`);
if (!fs.existsSync(`${base}.uugxyz`)) execFileSync(makeLayout, [nodeText, kText, '7', `${base}.uugxyz`]);

// The edge table of the layout's pairs, from a fixed seed.
function writeEdgeTable() {
  let state = 11;
  const random = () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
  const bytes = fs.readFileSync(`${base}.uugxyz`), sha = crypto.createHash('sha256').update(bytes).digest('hex');
  const lines = bytes.toString('latin1').split('\n').filter((l) => l !== '' && !l.startsWith('%')).slice(1);
  const out = [`# directed layout sha256:${sha} ${path.basename(base)}.uugxyz`, 'source\ttarget\ttype\tweight'];
  let rows = 0;
  const row = (a, b) => { out.push(`${a}\t${b}\tt${Math.floor(random() * 8)}\t${(random() * 100).toFixed(2)}`); ++rows; };
  lines.forEach((line, i) => {
    const seen = new Set();
    for (const word of line.trim().split(/\s+/).slice(3)) {
      const j = Number(word) - 1;
      if (j <= i || seen.has(j)) continue;
      seen.add(j);
      const code = 1 + Math.floor(random() * 3);
      if (code !== 2) row(i, j);
      if (code !== 1) row(j, i);
    }
  });
  fs.writeFileSync(`${base}.edges.tsv`, out.join('\n') + '\n');
  return rows;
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
  const rows = writeEdgeTable();
  execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-edges', `${base}.edges.tsv`, '-out', `${base}.html`]);
  const page = await context.newPage();
  const begin = Date.now();
  await page.goto(pathToFileURL(`${base}.html`).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 600000, polling: 200 });
  const edges = await page.evaluate(() => window.vantrel.edgeNodes.length / 2);
  console.log(`${edges} edges, ${rows} rows: ready in ${Date.now() - begin} ms`);
  // The edge under the pointer (no sphere there), as a hover asks for it.
  const pickMs = await page.evaluate(() => [0.3, 0.6].map((f) => { const begin = performance.now(); window.vantrel.pickEdge(innerWidth * f, innerHeight * f); return performance.now() - begin; }));
  console.log(`the edge under a point: ${pickMs[0].toFixed(0)} ms, under another with the view still ${pickMs[1].toFixed(0)} ms`);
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
