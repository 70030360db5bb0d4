// Changes on a large page: random layouts (make_layout, about three edges a
// node) with a node table as vantrel-layout writes it (make_node_table.py),
// each opened in headless Chromium (software rendering) at 1024x768, then
// recoloured, sized, selected and recoloured again:
//
//   node bench/page_changes.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES...]
//
// Prints per change: the call's time; the first frame after it (its kind
// and when its GPU fence said it was drawn, from the call); how many pixels
// of the window are lit in that frame and in the darkest frame the window
// showed (sampled at every animation frame) until full detail was back,
// and in the last, against the frame before the change; and when full
// detail was back (at most kWaitMs). Needs the npm packages of tests/page_browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));

const [vantrel, makeLayout, data, ...counts] = process.argv.slice(2);
const sizes = counts.length > 0 ? counts.map(Number) : [100000, 1000000];
const kWaitMs = 60000;
fs.mkdirSync(data, { recursive: true });

// In the page: lit pixels of the window as it stands.
function pictureInPage() {
  window.litPixels = () => {
    const canvas = window.vantrel.renderer.domElement;
    const copy = window.litCopy || (window.litCopy = document.createElement('canvas'));
    copy.width = canvas.width; copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let lit = 0;
    for (let k = 0; k < data.length; k += 4) if (data[k] + data[k + 1] + data[k + 2] > 30) ++lit;
    return lit;
  };
}

async function change(page, call) {
  return page.evaluate(async ([body, wait]) => {
    const v = window.vantrel, records = v.frames, before = window.litPixels(), lits = [];
    let watching = true;
    const watch = () => { if (!watching) return; lits.push(window.litPixels()); requestAnimationFrame(watch); };
    const start = performance.now();
    // eslint-disable-next-line no-new-func
    new Function('v', body)(v);
    const called = performance.now();
    requestAnimationFrame(watch);
    const first = () => records.find((r) => r.at > called && (!r.part || r.part === 1));  // not a later slice of a frame the change dropped
    while (!first()) await new Promise((resolve) => requestAnimationFrame(resolve));
    const firstLit = window.litPixels();
    while ((v.refining || v.frameState !== 'full') && performance.now() - start < wait) await new Promise((resolve) => setTimeout(resolve, 10));
    const back = !v.refining && v.frameState === 'full';
    watching = false;
    return { callMs: called - start, firstMs: first().at - start, mode: first().mode, before, firstLit, darkest: Math.min(firstLit, ...lits),
      after: window.litPixels(), fullMs: back ? performance.now() - start : null };
  }, [call, kWaitMs]);
}

for (const nodes of sizes) {
  const layout = path.join(data, `changes-${nodes}.uugxyz`), table = path.join(data, `changes-${nodes}.names.tsv`);
  const file = path.join(data, `changes-${nodes}.html`);
  if (!fs.existsSync(layout)) execFileSync(makeLayout, [String(nodes), '6', '7', layout]);
  if (!fs.existsSync(table)) execFileSync('python3', [path.join(here, 'make_node_table.py'), layout, table]);
  execFileSync(vantrel, ['-in', layout, '-nodes', table, '-out', file]);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    await context.addInitScript(pictureInPage);
    await routeRequests(context);
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 600000, polling: 500 });
    const columns = await page.evaluate(() => window.vantrel.legend().length >= 0 && [...document.querySelectorAll('#vantrel-colour-by option')].map((o) => o.textContent));
    const numeric = await page.evaluate(() => [...document.querySelectorAll('#vantrel-size-by option')].map((o) => o.value).filter((v) => v && v !== 'degree'));
    const by = numeric[0] ?? 'degree', category = columns.includes('community') ? 'community' : null;
    const changes = [[`colourBy(${by})`, `v.colourBy('${by}')`], ['select(0)', 'v.select(0)'], [`sizeBy(${by})`, `v.sizeBy('${by}')`],
      ['select(-1)', 'v.select(-1)'], [`colourBy(${category})`, `v.colourBy(${category ? `'${category}'` : 'null'})`]];
    for (const [what, call] of changes) {
      const r = await change(page, call);
      const share = (n) => `${(100 * n / Math.max(1, r.before)).toFixed(0)} %`;
      console.log(`${nodes} nodes, ${what}: call ${r.callMs.toFixed(0)} ms; first frame (${r.mode}) drawn ${r.firstMs.toFixed(0)} ms after the call began, ` +
        `lit ${share(r.firstLit)} of the frame before; darkest frame until full detail ${share(r.darkest)}, the last ${share(r.after)}; full detail ` +
        (r.fullMs === null ? `not back within ${kWaitMs / 1000} s` : `after ${(r.fullMs / 1000).toFixed(2)} s`));
    }
  } finally {
    await browser.close();
  }
}
