// Sizes and filters of a page with a node table, in headless Chromium with
// real mouse and keyboard events and no network, on a grid of 48 nodes
// (its own edges along the rows and columns, and a hub joined to the top
// row, so that degrees run from 2 to 12):
//   - the size choice (the keyboard on #vantrel-size-by) sizes the nodes by
//     a numeric column: radii from half the world's to twice it, the area
//     following the value; a point only the larger sphere covers picks it;
//   - the degree fields (typed, and stepped with the arrow keys) hide the
//     nodes outside the range, as the page counts degrees: they are drawn
//     nowhere, lose their edges and labels, and cannot be picked; a hidden legend
//     entry hides its nodes as well (a node is hidden when either hides it);
//   - the address's # part keeps the sizing and the degree range: a copy of
//     it reopens the same view;
//   - no label is drawn under the selected node's panel.
//
//   node check_filters.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { boxesUnder, elementBox, labelBoxesOf, launchBrowser, routeRequests } from './browser.mjs';

const [vantrel] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-filters-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

// The grid: 8 columns, 6 rows, 2 units apart; node 27 (row 3) is the hub.
const kColumns = 8, kRows = 6, kHub = 27, count = kColumns * kRows;
const edges = [];
for (let i = 0; i < count; ++i) {
  if (i % kColumns < kColumns - 1) edges.push([i, i + 1]);
  if (i + kColumns < count) edges.push([i, i + kColumns]);
}
for (let i = 0; i < kColumns; ++i) edges.push([kHub, i]);
const lists = Array.from({ length: count }, () => []);
for (const [a, b] of edges) { lists[a].push(b + 1); lists[b].push(a + 1); }
const degree = lists.map((l) => l.length);
const lines = [`${count} ${edges.length}`];
for (let i = 0; i < count; ++i) lines.push(`${(i % kColumns) * 2 - 7} ${5 - Math.floor(i / kColumns) * 2} 0 ${lists[i].join(' ')}`);
const layout = path.join(work, 'grid.uugxyz');
fs.writeFileSync(layout, lines.join('\n') + '\n');
const weight = (i) => i * i;
const table = ['label\tweight\tcommunity', ...Array.from({ length: count }, (_, i) => `node ${i}\t${weight(i)}\t${i % 3}`)].join('\n') + '\n';
fs.writeFileSync(path.join(work, 'grid.tsv'), table);
const file = path.join(work, 'grid.html');
execFileSync(vantrel, ['-in', layout, '-nodes', path.join(work, 'grid.tsv'), '-out', file, '-showlabel', 'true']);

// What the page draws: each node's radius (its impostor's), whether it is
// shown, each edge's shown flag, and whether a pick at its centre finds it.
const drawn = (page) => page.evaluate(() => {
  const v = window.vantrel, g = v.sphereMesh.geometry.attributes, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
  v.camera.updateMatrixWorld();
  const nodes = [];
  for (let i = 0; i < v.spheres.count; ++i) {
    const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
    nodes.push({ radius: g.sphere.array[i * 16 + 3], world: m[i * 16], shown: g.tint.array[i * 16 + 3] > 0,
      picked: v.pick((q.x + 1) / 2 * innerWidth, (1 - q.y) / 2 * innerHeight) === i });
  }
  const l = v.labels, glyphShown = l.mesh.geometry.attributes.shown.array;
  for (let g = 0; g < l.glyphCount; ++g) if (glyphShown[g]) nodes[l.glyphNodes[g]].labelled = true;
  const shown = v.cylinders.geometry.attributes.shown.array, ends = v.edgeNodes;
  return { nodes, edges: [...shown].map((s, e) => [ends[e * 2], ends[e * 2 + 1], s]), address: location.hash, min: document.getElementById('vantrel-degree-min').value,
    max: document.getElementById('vantrel-degree-max').value, size: document.getElementById('vantrel-size-by').value };
});

async function sizes(page) {
  const options = await page.evaluate(() => [...document.querySelectorAll('#vantrel-size-by option')].map((o) => o.value));
  check(JSON.stringify(options) === '["","weight","degree"]', `size choice: ${JSON.stringify(options)}`);
  await page.focus('#vantrel-size-by');
  await page.keyboard.press('w');
  await page.waitForTimeout(100);
  const sized = await drawn(page), low = weight(0), high = weight(count - 1);
  const wrong = sized.nodes.filter((n, i) => Math.abs(n.radius - n.world * Math.sqrt(0.25 + 3.75 * (weight(i) - low) / (high - low))) > 1e-5 * n.world);
  check(sized.size === 'weight' && wrong.length === 0 && Math.abs(sized.nodes[count - 1].radius / sized.nodes[count - 1].world - 2) < 1e-5,
    `size by weight: ${wrong.length} radii wrong, the largest ${sized.nodes[count - 1].radius / sized.nodes[count - 1].world} of the world's`);
  // A point 1.5 world radii right of the largest node: inside it only while sized.
  const near = () => page.evaluate((i) => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
    const right = new P(1, 0, 0).applyQuaternion(v.camera.quaternion);
    const c = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).addScaledVector(right, 1.5 * m[i * 16] * v.nodeScale.value).project(v.camera);
    return v.pick((c.x + 1) / 2 * innerWidth, (1 - c.y) / 2 * innerHeight);
  }, count - 1);
  const pickedSized = await near();
  await page.evaluate(() => window.vantrel.sizeBy(null));
  const pickedPlain = await near();
  check(pickedSized === count - 1 && pickedPlain !== count - 1, `pick beside the largest node: ${pickedSized} sized, ${pickedPlain} not`);
  await page.focus('#vantrel-size-by');
  await page.keyboard.press('w');
  console.log(`size: by weight, radii 0.5 to 2 of the world's, picked ${pickedSized} beside the largest node`);
}

async function degrees(page) {
  const counted = await page.evaluate(() => [...window.vantrel.degrees()]);
  check(JSON.stringify(counted) === JSON.stringify(degree), `degrees: ${JSON.stringify(counted)}`);
  await page.click('#vantrel-degree-min');
  await page.keyboard.type('3');
  await page.click('#vantrel-degree-max');
  await page.keyboard.type('5');
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(100);
  const want = (i, legend) => degree[i] >= 3 && degree[i] <= 4 && !(legend && i % 3 === 0);
  const expect = async (legend, what) => {
    const d = await drawn(page);
    const wrong = d.nodes.filter((n, i) => n.shown !== want(i, legend) || (!n.shown && (n.picked || n.labelled)));
    const wrongEdges = d.edges.filter(([a, b, shown]) => (shown === 1) !== (want(a, legend) && want(b, legend)));
    const key = ([a, b]) => `${Math.min(a, b)}-${Math.max(a, b)}`;
    check(JSON.stringify(d.edges.map(key).sort()) === JSON.stringify(edges.map(key).sort()), `${what}: the page's edges are not the grid's`);
    check(wrong.length === 0 && wrongEdges.length === 0 && d.min === '3' && d.max === '4',
      `${what}: ${wrong.length} nodes and ${wrongEdges.length} edges wrong (fields ${d.min}, ${d.max})`);
    return d;
  };
  const ranged = await expect(false, 'degree 3 to 4');
  check(!ranged.nodes[40].shown && !ranged.nodes[kHub].shown && ranged.nodes[9].picked, 'degree 3 to 4: a corner, the hub hidden, node 9 picked');
  // The legend's first entry (community 0) hides its nodes as well.
  await page.click('#vantrel-legend button[data-entry="0"]');
  await expect(true, 'degree 3 to 4 and community 0 hidden');
  console.log(`degree: ${ranged.nodes.filter((n) => n.shown).length} of ${count} nodes shown between 3 and 4, with the legend's hidden entry`);
}

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  await sizes(page);
  await degrees(page);

  // The address: the same sizes and hidden nodes in a new page.
  await page.waitForTimeout(1200);
  const before = await drawn(page), address = page.url();
  check(before.address.includes('size=weight') && before.address.includes('degree=3%2C4'), `address: ${before.address}`);
  const again = await context.newPage();
  again.on('pageerror', (e) => errors.push(e.message));
  await again.goto(address);
  await again.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const after = await drawn(again);
  check(JSON.stringify(after) === JSON.stringify(before), `address ${before.address}: reopens otherwise`);
  await again.close();

  // The selected node's panel: a click on a node at the lower right opens
  // it at the upper left, over the labels there, which then go.
  await page.evaluate(() => { const v = window.vantrel; v.degreeRange(null, null); v.toggleLegend(0); v.sizeBy(null); v.fit(); });
  await page.waitForTimeout(300);
  const target = await page.evaluate((i) => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
    const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
    return { x: (q.x + 1) / 2 * innerWidth, y: (1 - q.y) / 2 * innerHeight };
  }, count - 2);
  await page.mouse.click(target.x, target.y);
  await page.waitForTimeout(300);
  const box = await elementBox(page, 'vantrel-node');
  const under = (boxes) => boxesUnder(boxes, box).length;
  const open = await labelBoxesOf(page), selected = await page.evaluate(() => window.vantrel.selection && window.vantrel.selection.node);
  await page.keyboard.press('Escape');
  await page.waitForTimeout(300);
  const closed = await labelBoxesOf(page);
  check(selected === count - 2 && box.x1 > box.x0 && under(open) === 0 && under(closed) > 0,
    `node panel ${JSON.stringify(box)} of node ${selected}: ${under(open)} labels under it, ${under(closed)} there once it closes`);
  console.log(`node panel: no label under it (${under(closed)} there once it closes)`);
  check(errors.length === 0, `errors: ${errors.join('; ')}`);
  await context.close();
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'filters: sizes, degree range and the node panel as they should be' : `${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
