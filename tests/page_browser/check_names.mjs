// The node table in the page, in headless Chromium with real mouse and
// keyboard events and no network: a page made with -nodes names its nodes.
//   - hovering a sphere shows its display name first in #vantrel-readout;
//   - typing a name's beginning lists the matches (names that begin with it
//     first, then those that hold it, each in node order), the arrow keys
//     and Enter select one; a number lists that node first, then the names
//     that hold the number;
//   - the selected node's panel shows its row and its neighbours by name,
//     and a neighbour's button selects it;
//   - with -showlabel true the labels are the names, cut at 24 characters;
//   - the page opens coloured by community, its legend's counts the
//     table's; colourBy a numeric column gives a bar of ten ranges; a
//     click on a legend entry hides its nodes, which can then not be
//     picked, and Enter on it shows them again;
//   - the address's # part keeps the view (camera, selection, colouring,
//     hidden entries): a copy of it reopens the same view; markup in it
//     runs nothing;
//   - a name made of markup is shown as its characters and runs nothing;
//   - zoomed in until labels would run under the legend, none is there.
//
//   node check_names.mjs VANTREL EXAMPLES_FOLDER
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { boxesUnder, elementBox, launchBrowser, labelBoxesOf, routeRequests } from './browser.mjs';

const [vantrel, examples] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-names-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

const kHostile = '</script><img src=x onerror="window.pwned=1">';
// Names of the C60's nodes: most "atom N", a few to search for.
function nameOf(i) {
  if (i === 3) return 'Valjean';
  if (i === 11) return 'Valjean\'s friend';
  if (i === 20) return 'Old Valjean';
  if (i === 30) return '7';
  if (i === 40) return kHostile;
  if (i === 50) return 'Éponine, a name of more than twenty-four characters';
  return `atom ${i}`;
}

const layout = path.join(examples, 'c60.uugxyz');
const count = Number(fs.readFileSync(layout, 'utf8').split('\n').find((l) => !l.startsWith('%')).trim().split(/\s+/)[0]);
const table = ['index\tlabel\tweight\tcommunity', ...Array.from({ length: count }, (_, i) => `${i}\t${nameOf(i)}\t${i * 2}\t${i % 4 === 0 ? 0 : i % 4 === 1 ? 1 : 2}`)].join('\n') + '\n';
fs.writeFileSync(path.join(work, 'c60.tsv'), table);
const file = path.join(work, 'c60.html');
execFileSync(vantrel, ['-in', layout, '-nodes', path.join(work, 'c60.tsv'), '-out', file, '-showlabel', 'true']);

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss(); });
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });

  // Labels: a name's characters, a long one cut at 24.
  const glyphs = await page.evaluate(() => {
    const l = window.vantrel.labels, count = (i) => l.glyphNodes.slice(0, l.glyphCount).filter((n) => n === i).length;
    return [count(3), count(50), count(0)];
  });
  check(JSON.stringify(glyphs) === '[7,24,6]', `labels: ${JSON.stringify(glyphs)} glyphs for Valjean, the long name and atom 0`);

  // Hover: a sphere the page picks at its own projected centre.
  const target = await page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
    v.camera.updateMatrixWorld();
    let best = null;
    for (let i = 0; i < v.spheres.count; ++i) {
      const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
      const x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
      if (x < 100 || x > 560 || y < 100 || y > 500 || v.pick(x, y) !== i) continue;
      const d = Math.hypot(x - 400, y - 300);
      if (!best || d < best.d) best = { i, x, y, d };
    }
    return best;
  });
  if (check(target, 'hover: no sphere to point at')) {
    await page.mouse.move(10, 10);
    await page.mouse.move(target.x, target.y, { steps: 4 });
    await page.waitForFunction((i) => document.getElementById('vantrel-readout').textContent.includes(`node ${i} `), target.i, { timeout: 5000 }).catch(() => {});
    const readout = await page.evaluate(() => document.getElementById('vantrel-readout').textContent);
    check(readout.startsWith(`${nameOf(target.i)} · node ${target.i} · id ${target.i + 1} · `), `hover: the readout at sphere ${target.i} reads "${readout}"`);
    console.log(`hover: "${readout}"`);
  }

  const listed = () => page.evaluate(() => [...document.querySelectorAll('#vantrel-matches li')].map((li) => Number(li.dataset.node)));
  const search = async (text) => {
    await page.click('#vantrel-search');
    await page.fill('#vantrel-search', '');
    await page.keyboard.type(text);
    return listed();
  };
  // A prefix, in any case: the names that begin with it, then those that hold it.
  const valj = await search('vALJ');
  check(JSON.stringify(valj) === '[3,11,20]', `search "vALJ" lists ${JSON.stringify(valj)}, not [3,11,20]`);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  let selected = await page.evaluate(() => window.vantrel.selection && window.vantrel.selection.node);
  check(selected === 11, `search "vALJ", down twice, Enter: selects ${selected}, not 11`);
  // Its panel: the row and the neighbours by name.
  const panel = await page.evaluate(() => {
    const box = document.getElementById('vantrel-node');
    return { hidden: box.hidden, title: box.querySelector('h2').textContent, cells: [...box.querySelectorAll('td')].map((td) => td.textContent),
      buttons: [...box.querySelectorAll('button')].map((b) => [Number(b.dataset.node), b.textContent]), neighbours: window.vantrel.selection.neighbours };
  });
  check(!panel.hidden && panel.title === 'Valjean\'s friend', `panel: "${panel.title}" (hidden ${panel.hidden})`);
  check(JSON.stringify(panel.cells) === JSON.stringify(['Valjean\'s friend', '22', '2']), `panel: the row reads ${JSON.stringify(panel.cells)}`);
  check(JSON.stringify(panel.buttons) === JSON.stringify(panel.neighbours.map((n) => [n, nameOf(n)])), `panel: the neighbours read ${JSON.stringify(panel.buttons)}`);
  await page.click(`#vantrel-node button[data-node="${panel.neighbours[0]}"]`);
  selected = await page.evaluate(() => window.vantrel.selection.node);
  check(selected === panel.neighbours[0], `panel: a neighbour's button selects ${selected}, not ${panel.neighbours[0]}`);

  // A number: that node first, then the names that hold the number.
  const seven = await search('7');
  check(JSON.stringify(seven) === '[7,30,17,27,37,47,57]', `search "7" lists ${JSON.stringify(seven)}`);
  await page.keyboard.press('Enter');
  selected = await page.evaluate(() => window.vantrel.selection.node);
  check(selected === 7, `search "7", Enter: selects ${selected}, not node 7`);
  const message = await search('nobody here');
  await page.keyboard.press('Enter');
  const said = await page.evaluate(() => document.getElementById('vantrel-message').textContent);
  check(message.length === 0 && said === 'No node\'s name holds "nobody here".', `search "nobody here": ${JSON.stringify(message)}, "${said}"`);

  // The hostile name, found and shown as text.
  await search('<img');
  await page.keyboard.press('Enter');
  const hostile = await page.evaluate(() => ({ node: window.vantrel.selection.node, title: document.querySelector('#vantrel-node h2').textContent,
    images: document.querySelectorAll('img').length, pwned: window.pwned }));
  check(hostile.node === 40 && hostile.title === kHostile, `hostile name: node ${hostile.node}, shown as "${hostile.title}"`);
  check(hostile.images === 0 && hostile.pwned === undefined, `hostile name: ${hostile.images} images, pwned ${hostile.pwned}`);
  // Colours: by community on open (30 in community 2, 15 in 0 and in 1).
  const opening = await page.evaluate(() => window.vantrel.legend());
  check(JSON.stringify(opening.map((e) => [e.value, e.count])) === '[["2",30],["0",15],["1",15]]', `legend on open: ${JSON.stringify(opening)}`);
  const numeric = await page.evaluate(() => window.vantrel.colourBy('weight'));
  check(numeric.length === 10 && numeric.every((e) => e.count === 6), `colourBy weight: ${JSON.stringify(numeric)}`);
  check(await page.evaluate(() => document.querySelector('#vantrel-legend .bar') !== null), 'colourBy weight: no legend bar');
  check(JSON.stringify(await page.evaluate(() => window.vantrel.colourBy(null))) === '[]', 'colourBy null: a legend');
  await page.selectOption('#vantrel-colour-by', { label: 'community' });
  const chosen = await page.evaluate(() => window.vantrel.legend().length);
  check(chosen === 3, `the colour choice of the panel: ${chosen} legend entries`);
  // A legend click hides community 2: its nodes are not picked at their centres.
  await page.click('#vantrel-legend button[data-entry="0"]');
  const picked = await page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor, hits = [];
    v.camera.updateMatrixWorld();
    for (let i = 2; i < v.spheres.count; i += 4) {
      const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
      if (v.pick((q.x + 1) / 2 * innerWidth, (1 - q.y) / 2 * innerHeight) === i) hits.push(i);
    }
    return { hits, pressed: document.querySelector('#vantrel-legend button[data-entry="0"]').getAttribute('aria-pressed') };
  });
  check(picked.hits.length === 0 && picked.pressed === 'false', `hidden nodes picked: ${JSON.stringify(picked)}`);
  const hiddenFound = await search('atom 2');
  check(hiddenFound[0] === 2 && await page.evaluate(() => document.querySelector('#vantrel-matches li').textContent.endsWith('hidden')),
    `search "atom 2" lists ${JSON.stringify(hiddenFound)}, the first not marked hidden`);
  await page.keyboard.press('Escape');
  await page.focus('#vantrel-legend button[data-entry="0"]');
  await page.keyboard.press('Enter');
  const shownAgain = await page.evaluate(() => document.querySelector('#vantrel-legend button[data-entry="0"]').getAttribute('aria-pressed'));
  check(shownAgain === 'true', `Enter on the legend entry: pressed ${shownAgain}`);

  // The address: a view set, the address copied into a new page.
  await page.evaluate(() => { window.vantrel.colourBy('community'); window.vantrel.toggleLegend(1); window.vantrel.select(3); });
  await page.keyboard.press('Escape');
  await page.mouse.move(300, 300);
  await page.mouse.down();
  await page.mouse.move(360, 330, { steps: 5 });
  await page.mouse.up();
  await page.evaluate(() => window.vantrel.select(3));
  await page.waitForTimeout(1200);
  const viewOf = (p) => p.evaluate(() => ({ camera: [...window.vantrel.camera.position.toArray(), ...window.vantrel.controls.target.toArray()].map((v) => +v.toPrecision(5)),
    node: window.vantrel.selection && window.vantrel.selection.node, legend: window.vantrel.legend().length,
    hidden: [...document.querySelectorAll('#vantrel-legend button[aria-pressed=false]')].map((b) => b.dataset.entry),
    choice: document.getElementById('vantrel-colour-by').value }));
  const before = await viewOf(page), address = page.url();
  const again = await context.newPage();
  again.on('pageerror', (e) => errors.push(e.message));
  await again.goto(address);
  await again.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const after = await viewOf(again);
  console.log(`address: ${address.slice(address.indexOf("#"))} -> ${JSON.stringify(after)}`);
  check(address.includes('#camera=') && JSON.stringify(after) === JSON.stringify(before), `address ${address}: ${JSON.stringify(before)} reopens as ${JSON.stringify(after)}`);
  await again.goto(pathToFileURL(file).href + '#colour=%3Cimg%20src%3Dx%20onerror%3Dwindow.pwned%3D1%3E&node=%3Cb%3E&camera=1,2');
  await again.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const odd = await again.evaluate(() => ({ legend: window.vantrel.legend().length, images: document.querySelectorAll('img, b').length, pwned: window.pwned, node: window.vantrel.selection }));
  check(JSON.stringify(odd) === '{"legend":0,"images":0,"node":null}', `markup in the address: ${JSON.stringify(odd)}`);

  // Zoomed in until labels run under the legend: none there.
  await page.keyboard.press('Escape');
  await page.evaluate(() => { window.vantrel.colourBy('community'); window.vantrel.fit(); });
  await page.waitForTimeout(300);
  await page.mouse.move(250, 180);
  for (let k = 0; k < 2; ++k) await page.mouse.wheel(0, -300);
  await page.waitForTimeout(900);
  const legendBox = await elementBox(page, 'vantrel-legend');
  const zoomedLabels = await labelBoxesOf(page);
  const underLegend = boxesUnder(zoomedLabels, legendBox);
  console.log(`legend: ${underLegend.length} of ${zoomedLabels.length} labels under it ${JSON.stringify(legendBox)}`);
  check(zoomedLabels.length > 0 && legendBox.x1 > legendBox.x0 && underLegend.length === 0,
    `labels: ${underLegend.length} of ${zoomedLabels.length} under the legend ${JSON.stringify(legendBox)}`);

  check(errors.length === 0, `errors: ${errors.join('; ')}`);
  await context.close();
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'names: hover, search, panel and a hostile name as they should be' : `${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
