// The page's opening picture and its frames while moving, on a graph of
// planted communities laid out by vantrel-layout, for one or more
// converters (an older build's beside this one's, say), in headless
// Chromium with software WebGL at 1024x768:
//
//   node bench/page_picture.mjs VANTREL_LAYOUT DATA_FOLDER NODES VANTREL...
//
// Writes DATA_FOLDER/planted-NODES.edges (20 communities of NODES / 20
// nodes, each node joined to 4 others of its own community) unless it is
// there, lays it out with VANTREL_LAYOUT (native engine) into
// planted-NODES.uugxyz and its node table, and converts it with each
// VANTREL (-nodes, -showlabel true). Prints for each page: the share of the
// opening frame's lit pixels that show nodes (a node pixel has the colour
// of a nodes-only picture of the same view) and edges; how often, around
// every 7th node, the majority colour of a 9 x 9 window is the nodes-only
// picture's; the labels' cover of the window; the median time of a frame
// during a drag (its submission to its GPU fence), the frames' kinds and the
// nodes each draws; and the first full frame after it. Needs the npm
// packages of tests/page_browser.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserModule = path.join(here, '..', 'tests', 'page_browser', 'browser.mjs');
const { launchBrowser, labelBoxesOf, routeRequests } = await import(browserModule);
const { majorityAgreement, nodeShare, percent, picture } = await import(path.join(here, '..', 'tests', 'page_browser', 'picture.mjs'));

const [layoutTool, data, nodeText, ...converters] = process.argv.slice(2);
const nodes = Number(nodeText), kViewport = { width: 1024, height: 768 }, kDragSteps = 12;
fs.mkdirSync(data, { recursive: true });

function makeGraph() {
  const base = path.join(data, `planted-${nodes}`);
  if (!fs.existsSync(`${base}.uugxyz`)) {
    let state = 5;
    const random = () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
    const out = fs.openSync(`${base}.edges`, 'w'), per = Math.floor(nodes / 20);
    for (let i = 0; i < nodes; i += 4096) {
      let text = '';
      for (let a = i; a < Math.min(nodes, i + 4096); ++a) {
        for (let k = 0; k < 4; ++k) {
          const b = (a % 20) + 20 * Math.floor(random() * per);
          if (b !== a && b < nodes) text += `${a} ${b}\n`;
        }
      }
      fs.writeSync(out, text);
    }
    fs.closeSync(out);
    execFileSync(layoutTool, ['--quiet', `${base}.edges`, `${base}.uugxyz`], { stdio: 'inherit' });
  }
  return base;
}

async function measure(browser, file) {
  const context = await browser.newContext({ viewport: kViewport });
  await routeRequests(context, { offline: true });
  const page = await context.newPage();
  try {
    await page.goto(pathToFileURL(file).href, { timeout: 600000 });
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 600000, polling: 200 });
    const whole = await picture(page, 'whole'), nodesOnly = await picture(page, 'nodes');
    const share = nodeShare(whole, nodesOnly), agreement = await majorityAgreement(page, whole, nodesOnly);
    const boxes = await labelBoxesOf(page);
    const union = new Uint8Array(kViewport.width * kViewport.height);
    for (const b of boxes) {
      for (let y = Math.max(0, Math.floor(b.y0)); y < Math.min(kViewport.height, Math.ceil(b.y1)); ++y) {
        union.fill(1, y * kViewport.width + Math.max(0, Math.floor(b.x0)), y * kViewport.width + Math.min(kViewport.width, Math.ceil(b.x1)));
      }
    }
    await page.evaluate(() => window.vantrel.redraw());
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => window.vantrel.frames.length);
    await page.mouse.move(300, 400);
    await page.mouse.down();
    for (let k = 1; k <= kDragSteps; ++k) { await page.mouse.move(300 + k * 30, 400 + k * 5); await page.waitForTimeout(30); }
    await page.mouse.up();
    await page.waitForTimeout(1500);
    const drag = await page.evaluate((n) => window.vantrel.frames.slice(n).filter((f) => !f.part && f.mode === 'simple'), before);
    const full = await page.evaluate((n) => window.vantrel.frames.slice(n).filter((f) => f.mode === 'full'), before);
    const ms = drag.map((f) => f.ms).sort((a, b) => a - b);
    return {
      share, agreement, covered: union.reduce((s, v) => s + v, 0) / union.length, boxes: boxes.length,
      dragMs: ms.length ? ms[Math.floor(ms.length / 2)] : NaN, dragFrames: ms.length,
      drawn: await page.evaluate(() => window.vantrel.discs.geometry.attributes.position.count),
      fullMs: full.reduce((s, f) => s + f.ms, 0),
    };
  } finally {
    await context.close();
  }
}

const base = makeGraph();
const browser = await launchBrowser();
try {
  for (const vantrel of converters) {
    const file = `${base}-${path.basename(path.dirname(vantrel))}-${path.basename(vantrel)}.html`;
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-nodes', `${base}.names.tsv`, '-out', file, '-showlabel', 'true']);
    const r = await measure(browser, file);
    console.log(`${vantrel}, ${nodes} nodes: ${percent(r.share.node, r.share.lit)} of ${r.share.lit} lit pixels show nodes, ` +
      `${percent(r.share.lit - r.share.node, r.share.lit)} edges; majority colour as the nodes-only picture's at ` +
      `${percent(r.agreement.agree, r.agreement.sampled)} of ${r.agreement.sampled} places; ${r.boxes} labels cover ` +
      `${(100 * r.covered).toFixed(1)} % of the window; dragging: ${r.dragMs.toFixed(0)} ms a frame (median of ${r.dragFrames} simple ` +
      `frames, ${r.drawn} nodes each); full detail after it ${r.fullMs.toFixed(0)} ms`);
  }
} finally {
  await browser.close();
}
