// The page's node table at scale: a random layout of make_layout (about
// three edges per node) with a table of names, a numeric column and a
// community, converted with -nodes and opened in headless Chromium
// (software rendering). Prints, per layout:
//   - the search: from each keystroke in the search box (its event's time)
//     to the list of matches made, typing a name's beginning and a text
//     that no name holds (every name read twice), with the page at rest and
//     while a full frame is drawn in slices (a sliced frame started before
//     each keystroke when none is on); the slowest and the median;
//   - a full frame in slices at rest and with the search box focused
//     (when slices are shorter);
//   - colouring by a column, sizing by one, a degree range (the first
//     counts the degrees), each from the call to its return, and the first
//     frame after it.
//
//   node bench/page_explore.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES...]
// Needs the npm packages of tests/page_browser (npm ci there).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));
const [vantrel, makeLayout, data, ...counts] = process.argv.slice(2);
const sizes = counts.length > 0 ? counts.map(Number) : [1000000];
fs.mkdirSync(data, { recursive: true });

// Names of two made-up words and the node's number, as a table of people
// or places reads: "Varo Lenti 1234".
const kSyllables = ['va', 'ro', 'len', 'ti', 'ma', 'jo', 'ke', 'su', 'pra', 'nel', 'do', 'gri', 'fa', 'lu', 'ze', 'bo'];
function writeTable(file, nodes) {
  let state = 12345;
  const random = () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
  const word = () => { let w = ''; for (let k = 0, n = 2 + Math.floor(random() * 2); k < n; ++k) w += kSyllables[Math.floor(random() * 16)]; return w[0].toUpperCase() + w.slice(1); };
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, 'label\tweight\tcommunity\n');
  let chunk = [];
  for (let i = 0; i < nodes; ++i) {
    chunk.push(`${word()} ${word()} ${i}\t${(random() * 1000).toFixed(3)}\t${i % 37}`);
    if (chunk.length === 65536) { fs.writeSync(out, chunk.join('\n') + '\n'); chunk = []; }
  }
  if (chunk.length) fs.writeSync(out, chunk.join('\n') + '\n');
  fs.closeSync(out);
}

// Types `text` into the search box, one key at a time, and returns each
// keystroke's time to its list; with `sliced`, a full frame in slices is
// on at each keystroke.
async function typeTimed(page, text, sliced) {
  await page.click('#vantrel-search');
  await page.fill('#vantrel-search', '');
  const times = [];
  for (const key of text) {
    if (sliced) await page.evaluate(() => { if (!window.vantrel.refining) window.vantrel.drawInSlices(0); });
    await page.keyboard.type(key);
    const timed = await page.waitForFunction(() => window.keyTimes.length > 0 && window.keyTimes.shift(), null, { polling: 5 });
    times.push(await timed.jsonValue());
  }
  return times;
}

async function explore(file) {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    await routeRequests(context, {});
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href, { timeout: 300000 });
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 300000, polling: 200 });
    await page.evaluate(() => {
      window.keyTimes = [];
      let at = 0, state = '';
      addEventListener('keydown', (event) => { at = event.timeStamp; state = window.vantrel.frameState; }, true);
      // After the search box's own listener, which makes the list.
      document.addEventListener('input', () => window.keyTimes.push({ ms: performance.now() - at, state }));
    });
    const result = {};
    for (const sliced of [false, true]) {
      for (const [what, text] of [['prefix', 'varo lenti mapra'], ['no match', 'qqqqqqqqqqqqqqqq']]) {
        result[`${what}${sliced ? ', sliced' : ''}`] = await typeTimed(page, text, sliced);
      }
    }
    // A full frame in slices, with the search box focused (shorter slices)
    // and not.
    result.slices = {};
    for (const focused of [true, false]) {
      if (focused) await page.focus('#vantrel-search'); else await page.evaluate(() => document.activeElement.blur());
      result.slices[focused ? 'the search focused' : 'at rest'] = await page.evaluate(async () => { await window.vantrel.drawInSlices(0); return window.vantrel.refined; });
    }
    result.calls = await page.evaluate(async () => {
      const v = window.vantrel, out = {};
      for (const [what, call] of [['colour by weight', () => v.colourBy('weight')], ['size by weight', () => v.sizeBy('weight')],
        ['degree range 3 to 8 (counting the degrees)', () => v.degreeRange(3, 8)], ['degree range 4 to 6', () => v.degreeRange(4, 6)],
        ['no degree range', () => v.degreeRange(null, null)], ['one size', () => v.sizeBy(null)]]) {
        const begin = performance.now();
        call();
        const called = performance.now() - begin;
        await v.nextFrame();
        out[what] = { called, frame: performance.now() - begin };
      }
      return out;
    });
    return result;
  } finally {
    await browser.close();
  }
}

const median = (list) => { const sorted = [...list].sort((a, b) => a - b); return sorted[Math.floor(sorted.length / 2)]; };
for (const nodes of sizes) {
  const layout = path.join(data, `explore-${nodes}.uugxyz`), table = path.join(data, `explore-${nodes}.tsv`), file = path.join(data, `explore-${nodes}.html`);
  if (!fs.existsSync(layout)) execFileSync(makeLayout, [String(nodes), '6', '7', layout]);
  if (!fs.existsSync(table)) writeTable(table, nodes);
  execFileSync(vantrel, ['-in', layout, '-nodes', table, '-out', file]);
  const r = await explore(file);
  const parts = [];
  for (const [what, times] of Object.entries(r)) {
    if (what === 'calls' || what === 'slices') continue;
    const ms = times.map((t) => t.ms), states = [...new Set(times.map((t) => t.state))].join('+');
    parts.push(`search "${what}": slowest ${Math.max(...ms).toFixed(1)} ms, median ${median(ms).toFixed(1)} ms (frame machine ${states})`);
  }
  for (const [what, f] of Object.entries(r.slices)) parts.push(`a full frame in slices, ${what}: ${(f.ms / 1000).toFixed(2)} s in ${f.parts} slices (GPU ${(f.gpuMs / 1000).toFixed(2)} s)`);
  for (const [what, t] of Object.entries(r.calls)) parts.push(`${what}: ${t.called.toFixed(0)} ms, drawn ${t.frame.toFixed(0)} ms`);
  console.log(`${nodes} nodes with names:\n  ${parts.join('\n  ')}`);
}
