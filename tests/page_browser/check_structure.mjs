// A large page's selection in headless Chromium, with real keyboard events
// and no network: a layout of 100,000 nodes at random places in a cube,
// each with four neighbours spread through it.
//   - a search by number flies to the node with every neighbour inside the
//     window;
//   - at the fitted view (`f`), where each sphere is below a pixel, the
//     selected node carries a ring at least 12 pixels across in the
//     selection's colour, and each neighbour one at least 6 pixels across.
//
//   node check_structure.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { decodePng, launchBrowser, routeRequests } from './browser.mjs';

const [vantrel] = process.argv.slice(2);
const kViewport = { width: 1024, height: 768 }, kNodes = 100000, kStride = 7919, kNode = 12345;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-structure-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

// Node i's neighbours: i ± 1 and i ± kStride, round the ring.
const neighbours = (i) => [1, -1, kStride, -kStride].map((d) => (i + d + kNodes) % kNodes);
function writeLayout(file) {
  let seed = 12345;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 * 100; };
  const lines = ['% random places, four neighbours each', `${kNodes} ${kNodes * 2}`];
  for (let i = 0; i < kNodes; ++i) {
    lines.push(`${random().toFixed(4)} ${random().toFixed(4)} ${random().toFixed(4)} ${neighbours(i).map((n) => n + 1).join(' ')}`);
  }
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

// Projected centres (CSS pixels) of nodes.
const projectNodes = (page, nodes) => page.evaluate((list) => {
  const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
  camera.updateMatrixWorld();
  return list.map((i) => {
    const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera);
    return { x: (q.x + 1) / 2 * innerWidth, y: (1 - q.y) / 2 * innerHeight, front: q.z < 1 };
  });
}, nodes);

// The width of the run of pixels of `colour` through (x, y), along the row.
function runAcross(png, x, y, isColour) {
  const at = (px) => { const k = (Math.round(y) * png.width + px) * 4; return [png.data[k], png.data[k + 1], png.data[k + 2]]; };
  let left = Infinity, right = -Infinity;
  for (let px = Math.max(0, Math.round(x) - 40); px <= Math.min(png.width - 1, Math.round(x) + 40); ++px) {
    if (isColour(at(px))) { left = Math.min(left, px); right = Math.max(right, px); }
  }
  return right >= left ? right - left + 1 : 0;
}

const layout = path.join(work, 'random.uugxyz'), file = path.join(work, 'random.html');
writeLayout(layout);
execFileSync(vantrel, ['-in', layout, '-out', file]);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: kViewport });
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 120000 });

  await page.fill('#vantrel-search', String(kNode));
  await page.press('#vantrel-search', 'Enter');
  await page.waitForFunction(() => !window.vantrel.flying, null, { timeout: 30000 });
  const selection = await page.evaluate(() => window.vantrel.selection);
  check(selection && selection.node === kNode, `search: the selection is ${JSON.stringify(selection)}`);
  const places = await projectNodes(page, neighbours(kNode));
  const outside = places.filter((p) => !(p.front && p.x >= 0 && p.x <= kViewport.width && p.y >= 0 && p.y <= kViewport.height));
  check(outside.length === 0, `search: neighbours at ${JSON.stringify(outside)} are outside the window`);

  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('f');
  await page.waitForFunction(() => !window.vantrel.flying, null, { timeout: 30000 });
  await page.waitForTimeout(500);  // the camera at rest
  await page.evaluate(() => window.vantrel.drawInSlices(0));
  const [node, ...others] = await projectNodes(page, [kNode, ...neighbours(kNode)]);
  const url = await page.evaluate(() => window.vantrel.snapshot());
  const png = await decodePng(browser, Buffer.from(url.split(',')[1], 'base64'));
  const selected = runAcross(png, node.x, node.y, ([r, g, b]) => r > 230 && g > 80 && g < 150 && b < 70);
  check(selected >= 12, `fitted view: the selected node's ring is ${selected} pixels across`);
  const widths = others.map((p) => runAcross(png, p.x, p.y, ([r, g, b]) => r > 240 && g > 240 && b > 240));
  check(widths.every((w) => w >= 6), `fitted view: the neighbours' rings are ${JSON.stringify(widths)} pixels across`);
  console.log(`marker at the fitted view: ${selected} pixels for the node, ${JSON.stringify(widths)} for its neighbours`);
  check(errors.length === 0, `errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures) process.exit(1);
console.log('structure: search frames the neighbours, the marker shows at the fitted view');
