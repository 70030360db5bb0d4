// The page's edges as the edge table says, in headless Chromium with real
// mouse and keyboard events, on a three-node directed graph (Alpha, Beta,
// Gamma; rows Alpha -> Beta, Gamma -> Beta, and the reciprocal pair Alpha
// <-> Gamma, with a type and a weight):
//   - each arrowhead points at its row's target: across the edge, the
//     picture is wider just before the target's sphere than just after the
//     source's (the reciprocal pair: wider at both ends than midway);
//   - the edge legend's counts are the table's, an entry hidden from the
//     keyboard hides its edges (pixels), and the edges show their
//     category's colour;
//   - a weight range typed into the panel's fields hides the edges outside
//     it (pixels);
//   - the pointer over an edge (no node there) shows its row in the
//     readout, source and target by name and every column;
//   - the node panel lists in- and out-neighbours apart, each with its
//     edge's weight, heaviest first (an undirected table: one list);
//   - the address keeps the edges' colouring, hidden entries and range;
//   - past 10,000 edges, a line is bright by its target and not by its
//     source.
//
//   node check_edges.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, routeRequests } from './browser.mjs';
import { kLit, luminance, picture } from './picture.mjs';

const [vantrel] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-edges-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

const names = ['Alpha', 'Beta', 'Gamma'];
const rows = [
  { source: 0, target: 1, fields: ['road', '1'] }, { source: 2, target: 1, fields: ['rail', '5'] },
  { source: 0, target: 2, fields: ['road', '2'] }, { source: 2, target: 0, fields: ['road', '3'] },
];
const triangle = path.join(work, 'tri.uugxyz');
fs.writeFileSync(triangle, '3 3\n-4 0 0 2 3\n4 0 0 1 3\n0 5 0 1 2\n');
fs.writeFileSync(path.join(work, 'tri.tsv'), ['label', ...names].join('\n') + '\n');

// The page of `layout` with an edge table of `rows` (each { source,
// target, fields }) under `columns`, as vantrel-layout writes one: its
// first line names the layout by its SHA-256 and says the direction.
function edgePage(layout, directed, columns, tableRows, more = []) {
  const sha = crypto.createHash('sha256').update(fs.readFileSync(layout)).digest('hex'), base = layout.replace(/\.uugxyz$/, directed ? '.directed' : '.undirected');
  fs.writeFileSync(`${base}.edges.tsv`, [`# ${directed ? 'directed' : 'undirected'} layout sha256:${sha} ${path.basename(layout)}`,
    ['source', 'target', ...columns].join('\t'), ...tableRows.map((r) => [r.source, r.target, ...r.fields].join('\t'))].join('\n') + '\n');
  execFileSync(vantrel, ['-in', layout, '-edges', `${base}.edges.tsv`, '-out', `${base}.html`, ...more]);
  return pathToFileURL(`${base}.html`).href;
}

// The triangle's page, directed or not (undirected: each pair's first row).
const tablePage = (directed) => edgePage(triangle, directed, ['type', 'weight'], directed ? rows : rows.filter((_, k) => k !== 3),
  ['-nodes', path.join(work, 'tri.tsv')]);

async function open(context, url) {
  const page = await context.newPage();
  page.on('pageerror', (e) => check(false, `page error: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  return page;
}

// Each node's place on the window and its sphere's radius there (CSS pixels).
const placesOf = (page) => page.evaluate(() => {
  const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor, out = [];
  v.camera.updateMatrixWorld();
  const right = new P(1, 0, 0).applyQuaternion(v.camera.quaternion);
  for (let i = 0; i < v.spheres.count; ++i) {
    const c = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]);
    const q = c.clone().project(v.camera), r = c.clone().addScaledVector(right, m[i * 16] * v.nodeScale.value).project(v.camera);
    out.push({ x: (q.x + 1) / 2 * innerWidth, y: (1 - q.y) / 2 * innerHeight, r: (r.x - q.x) / 2 * innerWidth });
  }
  return out;
});

// How many lit pixels cross the line from a to b at `at` pixels from a,
// counted along the perpendicular within 24 pixels either side.
function widthAt(shot, a, b, at) {
  const length = Math.hypot(b.x - a.x, b.y - a.y), ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
  const x = a.x + ux * at, y = a.y + uy * at;
  let lit = 0;
  for (let s = -24; s <= 24; s += 0.5) {
    const px = Math.round(x - uy * s), py = Math.round(y + ux * s);
    if (px >= 0 && py >= 0 && px < shot.width && py < shot.height && luminance(shot.data, (py * shot.width + px) * 4) > kLit) lit += 0.5;
  }
  return lit;
}
const middle = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
const litAt = (shot, p) => luminance(shot.data, (Math.round(p.y) * shot.width + Math.round(p.x)) * 4) > kLit;

// Lit widths within 30 pixels of an end's sphere, the widest.
const widestNear = (shot, from, to, radius) => Math.max(...Array.from({ length: 15 }, (_, k) => widthAt(shot, from, to, radius + 2 + k * 2)));

// Each row's edge alone (the range of its weight shows no other row):
// the arrowhead by the target.
async function arrowheads(page) {
  await page.evaluate(() => window.vantrel.edgeWidthBy(null));
  const alone = async (low, high) => {
    await page.evaluate(([l, h]) => window.vantrel.edgeRange('weight', l, h), [low, high]);
    await page.waitForTimeout(150);
    return picture(page, 'whole');
  };
  const at = await placesOf(page);
  for (const { source, target, fields } of rows.slice(0, 2)) {
    const shot = await alone(fields[1], fields[1]), a = at[source], b = at[target];
    const head = widestNear(shot, b, a, b.r), tail = widestNear(shot, a, b, a.r), mid = widthAt(shot, a, b, Math.hypot(b.x - a.x, b.y - a.y) / 2);
    check(head > tail + 3 && head > mid + 3, `${names[source]} -> ${names[target]}: ${head} px wide at the target, ${tail} at the source, ${mid} midway`);
    console.log(`arrowhead: ${names[source]} -> ${names[target]} ${head} px wide by ${names[target]}, ${tail} by ${names[source]}, ${mid} midway`);
  }
  // The reciprocal pair: a head at each end; with one of its rows, one.
  const both = await alone(2, 3), a = at[0], c = at[2], mid = widthAt(both, a, c, Math.hypot(c.x - a.x, c.y - a.y) / 2);
  const ends = [widestNear(both, a, c, a.r), widestNear(both, c, a, c.r)], one = await alone(2, 2), oneEnds = [widestNear(one, a, c, a.r), widestNear(one, c, a, c.r)];
  check(ends.every((w) => w > mid + 3) && oneEnds[1] > oneEnds[0] + 3, `Alpha <-> Gamma: ${ends.join(' and ')} px at the ends, ${mid} midway; Alpha -> Gamma alone ${oneEnds.join(' and ')}`);
  console.log(`arrowheads: Alpha <-> Gamma ${ends.join(' and ')} px at the ends, ${mid} midway`);
  await page.evaluate(() => { window.vantrel.edgeRange(null); window.vantrel.edgeWidthBy('weight'); });
}

async function legend(page) {
  const entries = await page.evaluate(() => window.vantrel.edgeLegend());
  const counts = new Map();
  for (const r of rows) counts.set(r.fields[0], (counts.get(r.fields[0]) || 0) + 1);
  check(JSON.stringify(entries.map((e) => [e.value, e.count])) === JSON.stringify([...counts]), `edge legend: ${JSON.stringify(entries)}`);
  const at = await placesOf(page);
  let shot = await picture(page, 'whole');
  const rgb = (p) => { const k = (Math.round(p.y) * shot.width + Math.round(p.x)) * 4; return [0, 1, 2].map((n) => shot.data[k + n]); };
  const hex = (h) => [1, 3, 5].map((k) => parseInt(h.substr(k, 2), 16)), far = (c, h) => hex(h).reduce((sum, v, n) => sum + Math.abs(v - c[n]), 0);
  const road = rgb(middle(at[0], at[1])), rail = rgb(middle(at[1], at[2]));
  check(far(road, entries[0].colour) < far(road, entries[1].colour) && far(rail, entries[1].colour) < far(rail, entries[0].colour),
    `edge colours: road drawn ${road}, rail ${rail} (legend ${entries[0].colour}, ${entries[1].colour})`);
  await page.focus('#vantrel-edge-legend button[data-entry="1"]');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(150);
  shot = await picture(page, 'whole');
  const hidden = await page.evaluate(() => window.vantrel.edgeLegend()[1].hidden);
  check(hidden && !litAt(shot, middle(at[1], at[2])) && litAt(shot, middle(at[0], at[1])), `rail hidden from the keyboard: ${hidden}, its edge still drawn or the road's gone`);
  await page.keyboard.press('Space');
  await page.waitForTimeout(150);
  shot = await picture(page, 'whole');
  check(litAt(shot, middle(at[1], at[2])), 'rail shown again: its edge is not drawn');
  console.log(`legend: ${entries.map((e) => `${e.value} ${e.count}`).join(', ')}; rail hidden and shown from the keyboard`);
}

async function range(page) {
  await page.click('#vantrel-edge-min');
  await page.keyboard.type('4');
  await page.waitForTimeout(150);
  const at = await placesOf(page), shot = await picture(page, 'whole');
  const drawn = [[0, 1], [0, 2], [1, 2]].map(([a, b]) => litAt(shot, middle(at[a], at[b])));
  check(JSON.stringify(drawn) === '[false,false,true]', `weight 4 and more: drawn ${drawn} (Alpha-Beta, Alpha-Gamma, Beta-Gamma)`);
  await page.keyboard.press('Backspace');
  await page.waitForTimeout(150);
  const again = await picture(page, 'whole');
  check([[0, 1], [0, 2], [1, 2]].every(([a, b]) => litAt(again, middle(at[a], at[b]))), 'range cleared: an edge is still hidden');
  console.log(`range: weight 4 and more keeps ${drawn.filter(Boolean).length} of 3 edges`);
}

async function hoverEdge(page) {
  const at = await placesOf(page), p = { x: at[0].x * 0.65 + at[1].x * 0.35, y: at[0].y * 0.65 + at[1].y * 0.35 };
  await page.mouse.move(p.x - 40, p.y - 40);
  await page.mouse.move(p.x, p.y, { steps: 4 });
  await page.waitForFunction(() => document.getElementById('vantrel-readout').textContent.includes('edge:'), null, { timeout: 5000 }).catch(() => {});
  const readout = await page.evaluate(() => document.getElementById('vantrel-readout').textContent);
  check(readout === 'edge: Alpha → Beta\ntype: road\nweight: 1', `hover on the edge: the readout reads ${JSON.stringify(readout)}`);
  console.log(`hover: ${JSON.stringify(readout)}`);
}

// The node panel's neighbour lists after a click on node i.
async function neighbourLists(page, i) {
  const at = await placesOf(page);
  await page.mouse.click(at[i].x, at[i].y);
  await page.waitForFunction(() => !document.getElementById('vantrel-node').hidden, null, { timeout: 5000 }).catch(() => {});
  return page.evaluate(() => [...document.querySelectorAll('#vantrel-node .neighbours')].map((d) => d.textContent));
}

async function address(context, page) {
  await page.keyboard.press('Escape');
  await page.click('#vantrel-edge-legend button[data-entry="1"]');
  await page.click('#vantrel-edge-min');
  await page.keyboard.type('2');
  await page.waitForTimeout(1200);
  const url = page.url(), again = await open(context, url);
  const state = await again.evaluate(() => ({ legend: window.vantrel.edgeLegend().map((e) => e.hidden), min: document.getElementById('vantrel-edge-min').value }));
  const at = await placesOf(again), shot = await picture(again, 'whole');
  const drawn = [[0, 1], [0, 2], [1, 2]].map(([a, b]) => litAt(shot, middle(at[a], at[b])));
  check(JSON.stringify(state) === '{"legend":[false,true],"min":"2"}' && JSON.stringify(drawn) === '[false,true,false]',
    `the address ${new URL(url).hash} reopens ${JSON.stringify(state)}, drawn ${drawn}`);
  console.log(`address: ${decodeURIComponent(new URL(url).hash)} reopens rail hidden and weight 2 and more`);
  await again.close();
}

// Past 10,000 edges, lines with a bright tick at the target: a ring of
// 5,100 nodes (strewn over a disc of radius 30), each joined to the next
// two, and two
// long edges across it, P -> Q (along x) and S -> R (R, S along y; S's row
// is against, from the higher node to the lower). With one of them shown
// (by the range of its weight), its line is brighter by its target than
// by its source.
async function ticks(context) {
  const count = 5100, pairs = [];
  for (let i = 0; i < count; ++i) for (const step of [1, 2]) pairs.push([i, (i + step) % count]);
  const [p, q, r, s] = [count, count + 1, count + 2, count + 3];
  pairs.push([p, q], [s, r]);
  const lists = Array.from({ length: count + 4 }, () => []);
  for (const [a, b] of pairs) { lists[a].push(b + 1); lists[b].push(a + 1); }
  const place = (i) => ({ [p]: [-100, 0, 0], [q]: [100, 0, 0], [r]: [0, 100, 0], [s]: [0, -100, 0] })[i] ?? [30 * Math.sqrt((i % 97) / 97) * Math.cos(i * 2.4), 30 * Math.sqrt((i % 97) / 97) * Math.sin(i * 2.4), 0];
  const ring = path.join(work, 'ring.uugxyz');
  fs.writeFileSync(ring, [`${count + 4} ${pairs.length}`, ...lists.map((l, i) => `${place(i).join(' ')} ${l.join(' ')}`)].join('\n') + '\n');
  const table = pairs.map(([a, b], k) => ({ source: a, target: b, fields: [String(k)] }));
  const url = edgePage(ring, true, ['weight'], table);
  const page = await open(context, url), at = await placesOf(page);
  // The brightest pixel across the line at t along it from a to b.
  const brightest = (shot, a, b, t) => {
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    let most = 0;
    for (let d = -2; d <= 2; ++d) {
      const x = Math.round(a.x + (b.x - a.x) * t - d * (b.y - a.y) / length), y = Math.round(a.y + (b.y - a.y) * t + d * (b.x - a.x) / length);
      most = Math.max(most, luminance(shot.data, (y * shot.width + x) * 4));
    }
    return Math.round(most);
  };
  for (const k of [pairs.length - 2, pairs.length - 1]) {
    await page.evaluate((w) => window.vantrel.edgeRange('weight', w, w), k);
    await page.waitForTimeout(150);
    const shot = await picture(page, 'whole'), { source, target } = table[k], a = at[source], b = at[target];
    const byTarget = brightest(shot, a, b, 0.96), bySource = brightest(shot, a, b, 0.04);
    check(byTarget > bySource + 60, `tick of ${source} -> ${target}: ${byTarget} by the target, ${bySource} by the source`);
    console.log(`tick: ${pairs.length} edges, ${source} -> ${target} ${byTarget} bright by the target, ${bySource} by the source`);
  }
  await page.close();
}

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await routeRequests(context);
  const page = await open(context, tablePage(true));
  await arrowheads(page);
  await legend(page);
  await range(page);
  await hoverEdge(page);
  const lists = await neighbourLists(page, 2);
  check(JSON.stringify(lists) === JSON.stringify(['In-neighbours (by weight): Alpha (2)', 'Out-neighbours (by weight): Beta (5), Alpha (3)']),
    `Gamma's panel: ${JSON.stringify(lists)}`);
  console.log(`node panel: ${lists.join('; ')}`);
  await address(context, page);
  const undirected = await open(context, tablePage(false));
  const both = await neighbourLists(undirected, 2);
  const heads = await undirected.evaluate(() => window.vantrel.edgeMesh.children.length);
  check(JSON.stringify(both) === JSON.stringify(['Neighbours (by weight): Beta (5), Alpha (2)']) && heads === 0,
    `undirected: Gamma's panel ${JSON.stringify(both)}, ${heads} arrowhead meshes`);
  console.log(`undirected: ${both.join('; ')}, no arrowheads`);
  await ticks(context);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures > 0) process.exit(1);
console.log('page edges: every check passes');
