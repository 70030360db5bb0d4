// The notebook's HTML, as nbconvert wrote it after running its cells, in
// headless Chromium with no network: the first cell's page (les
// misérables, inside the notebook) and the second's (a file beside it that
// the cell's frame points at) each open; their nodes are named, Valjean is
// found by name, the page is coloured by community, and a click on a
// sphere selects it and names it in its panel. The third cell printed the
// tool's own refusal.
//   node check_notebook.mjs NOTEBOOK_HTML
// Exit 0 when every check passes, 1 otherwise.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { launchBrowser, routeRequests } from '../page_browser/browser.mjs';

const [notebook] = process.argv.slice(2);
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

const text = fs.readFileSync(notebook, 'utf8');
check(text.includes('refused: argument --seed: &#39;-1&#39; is not a whole number from 0 to 4294967295'),
  'the third cell does not show the refusal of seed=-1');

// A sphere the page picks at its own projected centre, in the frame's
// own coordinates.
function sphereToClick() {
  const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
  v.camera.updateMatrixWorld();
  for (let i = 0; i < v.spheres.count; ++i) {
    const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
    const x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
    if (x > 60 && x < innerWidth - 60 && y > 60 && y < innerHeight - 60 && v.pick(x, y) === i) return { i, x, y };
  }
  return null;
}

async function checkFrame(page, frame, what, name, nodes) {
  await frame.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const seen = await frame.evaluate((n) => ({
    count: window.vantrel.spheres.count, found: window.vantrel.findNames(n, 5).map((i) => window.vantrel.nameOf(i)),
    legend: window.vantrel.legend(), program: !!document.getElementById('vantrel-program'),
  }), name);
  check(seen.count === nodes, `${what}: ${seen.count} spheres, not ${nodes}`);
  check(seen.found[0] === name, `${what}: looking for "${name}" finds ${JSON.stringify(seen.found)}`);
  check(seen.legend.length >= 2 && new Set(seen.legend.map((e) => String(e.colour))).size === seen.legend.length,
    `${what}: not coloured by community: legend ${JSON.stringify(seen.legend)}`);
  check(seen.legend.reduce((sum, e) => sum + e.count, 0) === nodes, `${what}: the legend counts another node count`);
  const target = await frame.evaluate(sphereToClick);
  if (!check(target, `${what}: no sphere to click`)) return;
  const box = await (await frame.frameElement()).boundingBox();
  await page.mouse.click(box.x + target.x, box.y + target.y);
  await frame.waitForFunction((i) => window.vantrel.selection && window.vantrel.selection.node === i, target.i, { timeout: 5000 })
    .catch(() => {});
  const chosen = await frame.evaluate(() => ({
    node: window.vantrel.selection && window.vantrel.selection.node,
    title: document.querySelector('#vantrel-node h2') && document.querySelector('#vantrel-node h2').textContent,
  }));
  const expected = await frame.evaluate((i) => window.vantrel.nameOf(i), target.i);
  check(chosen.node === target.i && chosen.title === expected && expected !== '',
    `${what}: a click on sphere ${target.i} selects ${chosen.node}, its panel "${chosen.title}" (its name "${expected}")`);
  console.log(`${what}: ${seen.count} nodes, "${name}" found, ${seen.legend.length} communities, clicked "${chosen.title}"`);
}

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 1600 } });
  const log = await routeRequests(context, { offline: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(notebook).href);
  const frames = await page.$$('iframe');
  check(frames.length === 2, `${frames.length} frames in the notebook, not 2`);
  if (frames.length === 2) {
    const inline = await frames[0].contentFrame(), file = await frames[1].contentFrame();
    check(await frames[0].getAttribute('srcdoc') !== null, 'the first cell\'s page is not inside the notebook');
    check(await frames[1].getAttribute('src') === 'big.html', 'the second cell\'s frame does not point at big.html');
    await frames[0].scrollIntoViewIfNeeded();
    await checkFrame(page, inline, 'les misérables, inline', 'Valjean', 77);
    await frames[1].scrollIntoViewIfNeeded();
    await checkFrame(page, file, 'karate club, through big.html', 'member 33', 34);
  }
  const three = log.refused.filter((url) => url.includes('three'));
  check(three.length === 0, `the pages asked the network for three.js: ${three.join(' ')}`);
  check(errors.length === 0, `errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
}
if (failures) console.log(`${failures} check(s) failed`);
process.exit(failures ? 1 : 0);
