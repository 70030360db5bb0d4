// The opening picture of a page with a node table, in headless Chromium
// (1024x768, software WebGL, no network):
//   - ten planted groups of 400 nodes, each node joined to two others, one
//     in twenty of them anywhere in the graph (and again with one in five),
//     the rest in its own group (the
//     `community` column): node pixels at least 75 % of the lit pixels
//     (a node pixel has the colour a nodes-only picture of the same view
//     has there, so that tinted edges cannot count as nodes), edge pixels
//     at least 5 %; around sampled nodes, the majority colour of a small
//     window of the picture is the nodes-only picture's there at least 80
//     % of the time; the dense edges are drawn by their counts, and the same
//     page drawn in the old way (every node at its own size, edges in the one
//     colour, blended over each other) fails the first measure, so that it
//     tells the drawing apart; the frame drawn in slices (the edges counted
//     slice by slice) is the whole frame;
//   - its labels: every group named (a label of a group's size, its text
//     the legend's value) near the middle of its nodes, node labels too,
//     all of them covering at most a fifth of the window; a click on a
//     node labels each of its neighbours in the window;
//   - the moving frames' picture drawn on the CPU (as past 200,000 nodes)
//     is the GPU's discs' picture of the same view, pixel for pixel but
//     for a few at the discs' rims, with and without a selection;
//   - a node drawn at the least size (its own sphere under a pixel) is
//     picked anywhere on the disc drawn for it, and not beside it;
//   - two groups apart, joined across the gap: each edge in its ends'
//     colours, the left group's near it and the right's near that one, as
//     cylinders and as lines;
//   - names in Arabic and Hebrew: the label drawn as the browser's own
//     fillText draws the same string (joined, right to left), not as its
//     characters set one by one.
//
//   node check_picture.mjs VANTREL EXAMPLES
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { decodePng, launchBrowser, labelBoxesOf, routeRequests } from './browser.mjs';
import { kLit, kOldDrawing, luminance, majorityAgreement, nodeShare, percent, picture } from './picture.mjs';

const [vantrel, examples] = process.argv.slice(2);
const kViewport = { width: 1024, height: 768 };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-picture-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

function linear(seed) {
  let state = seed;
  return () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
}

// `groups` clusters of places in a 100-unit cube, node i in group i mod
// groups; each node joined to two others, `anywhere` of them at random in
// the graph. Writes BASE.uugxyz and BASE.tsv (label, community).
function writeGroups(base, nodes, groups, anywhere) {
  const random = linear(11), lists = Array.from({ length: nodes }, () => []);
  const centres = Array.from({ length: groups }, () => [random() * 100, random() * 100, random() * 100]);
  for (let i = 0; i < nodes; ++i) {
    for (let k = 0; k < 2; ++k) {
      const j = random() < anywhere ? Math.floor(random() * nodes) : i % groups + groups * Math.floor(random() * (nodes / groups));
      if (j !== i && j < nodes) { lists[i].push(j + 1); lists[j].push(i + 1); }
    }
  }
  const edges = lists.reduce((sum, l) => sum + l.length, 0) / 2, lines = [`${nodes} ${edges}`];
  for (let i = 0; i < nodes; ++i) {
    const p = centres[i % groups].map((v) => v + (random() + random() + random() - 1.5) * 9);
    lines.push(`${p.map((v) => v.toFixed(4)).join(' ')} ${lists[i].join(' ')}`);
  }
  fs.writeFileSync(`${base}.uugxyz`, lines.join('\n') + '\n');
  const table = ['index\tlabel\tcommunity', ...Array.from({ length: nodes }, (_, i) => `${i}\tnode ${i}\t${i % groups}`)];
  fs.writeFileSync(`${base}.tsv`, table.join('\n') + '\n');
}

async function open(browser, file) {
  const context = await browser.newContext({ viewport: kViewport });
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 120000 });
  return { context, page, errors };
}

// The node share, the edges' share and the groups where the layout puts
// them, the edges counted; the old drawing fails the node share.
async function checkColours(page, name) {
  const whole = await picture(page, 'whole'), nodes = await picture(page, 'nodes');
  const share = nodeShare(whole, nodes);
  const { agree, sampled } = await majorityAgreement(page, whole, nodes);
  check(await page.evaluate(() => window.vantrel.edgesCounted), `${name}: the dense edges are not drawn by their counts`);
  check(share.node >= 0.75 * share.lit, `${name}: ${percent(share.node, share.lit)} of the ${share.lit} lit pixels show nodes`);
  check(share.lit - share.node >= 0.05 * share.lit, `${name}: edges show on ${percent(share.lit - share.node, share.lit)} of the lit pixels`);
  check(sampled > 200 && agree >= 0.8 * sampled, `${name}: the majority colour agrees with the nodes-only picture's at ${agree} of ${sampled} places`);
  const oldWay = `${kOldDrawing} v.edgeTone(false);`;
  const old = nodeShare(await picture(page, 'whole', oldWay), await picture(page, 'nodes', oldWay));
  await page.evaluate(() => window.vantrel.edgeTone(true));
  check(old.node < 0.75 * old.lit, `${name}, old drawing: ${percent(old.node, old.lit)} of the lit pixels show nodes, the measure does not tell it apart`);
  console.log(`${name}: ${percent(share.node, share.lit)} of ${share.lit} lit pixels show nodes, ${percent(share.lit - share.node, share.lit)} edges; ` +
    `majority colour as the nodes-only picture's at ${percent(agree, sampled)} of ${sampled} places; ` +
    `drawn the old way ${percent(old.node, old.lit)} nodes`);
}

// A full frame in slices (runs of spheres, then runs of edges added to the
// counts, shown with the last) is the whole frame.
async function checkSlicedCounts(browser, page, name) {
  const pictures = await page.evaluate(async () => {
    const v = window.vantrel, whole = v.snapshot();
    await v.drawInSlices(500);
    return { whole, sliced: v.renderer.domElement.toDataURL('image/png'), parts: v.refined.parts };
  });
  const [a, b] = await Promise.all([pictures.whole, pictures.sliced].map((url) => decodePng(browser, Buffer.from(url.split(',')[1], 'base64'))));
  let differ = 0;
  for (let k = 0; k < a.width * a.height * 4; k += 4) {
    if (Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[k + c] - b.data[k + c]))) > 8) ++differ;
  }
  check(pictures.parts > 10 && differ < 0.001 * a.width * a.height, `${name}: the frame in ${pictures.parts} slices differs from the whole frame at ${differ} pixels`);
  console.log(`${name}: the frame in ${pictures.parts} slices as the whole frame but at ${differ} pixels`);
}

// Each group's name near the middle of its nodes on the screen, and the
// labels' cover of the window.
async function checkLabels(page) {
  const boxes = await labelBoxesOf(page);
  const found = await page.evaluate(() => {
    const v = window.vantrel, g = v.labels.mesh.geometry, shown = g.attributes.shown.array, glyph = g.attributes.glyph.array;
    const cells = [...v.labels.atlas.cells.entries()], characterOf = new Map(cells.map(([c, k]) => [k, c]));
    const labels = [];
    for (let n = 0; n < g.instanceCount; ++n) {
      if (!shown[n]) continue;
      if (glyph[n * 2 + 1] === 0) labels.push({ text: '', group: shown[n] === 3, node: v.labels.glyphNodes[n] });
      labels[labels.length - 1].text += characterOf.get(glyph[n * 2]) ?? '?';
    }
    const m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor, groups = v.legend().length;
    const middles = Array.from({ length: groups }, () => [0, 0, 0]);
    for (let i = 0; i < v.settings.spheres; ++i) {
      const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera);
      const mid = middles[i % groups];
      mid[0] += (q.x + 1) / 2 * innerWidth; mid[1] += (1 - q.y) / 2 * innerHeight; ++mid[2];
    }
    return { labels, middles: middles.map(([x, y, n]) => [x / n, y / n]) };
  });
  const union = new Uint8Array(kViewport.width * kViewport.height);
  for (const b of boxes) {
    for (let y = Math.max(0, Math.floor(b.y0)); y < Math.min(kViewport.height, Math.ceil(b.y1)); ++y) {
      union.fill(1, y * kViewport.width + Math.max(0, Math.floor(b.x0)), y * kViewport.width + Math.min(kViewport.width, Math.ceil(b.x1)));
    }
  }
  const covered = union.reduce((sum, v) => sum + v, 0);
  const groupLabels = found.labels.filter((l) => l.group), nodeLabels = found.labels.length - groupLabels.length;
  check(covered <= 0.2 * union.length, `labels: they cover ${percent(covered, union.length)} of the window`);
  check(nodeLabels >= 5, `labels: ${nodeLabels} node labels besides the groups' names`);
  const groupBoxes = boxes.filter((b, k) => found.labels[k].group);
  found.middles.forEach(([x, y], e) => {
    const k = groupLabels.findIndex((l) => l.text === String(e)), b = groupBoxes[k];
    if (!check(k >= 0, `labels: group ${e} has no label of its name (labels: ${groupLabels.map((l) => l.text).join(', ')})`)) return;
    check(Math.hypot(b.x0 - x, b.y1 - y) < 40, `labels: group ${e}'s name at (${b.x0.toFixed(0)}, ${b.y1.toFixed(0)}), its nodes' middle at (${x.toFixed(0)}, ${y.toFixed(0)})`);
  });
  console.log(`labels: ${groupLabels.length} groups named, ${nodeLabels} node labels, covering ${percent(covered, union.length)} of the window`);
}

// The moving frames' two ways of drawing the nodes on one view: the CPU's
// picture against the GPU's discs (`when`: what the page shows then).
async function checkSplat(page, when) {
  const discs = await picture(page, 'discs'), splat = await picture(page, 'splat');
  let lit = 0, same = 0;
  for (let k = 0; k < discs.data.length; k += 4) {
    if (luminance(discs.data, k) < kLit && luminance(splat.data, k) < kLit) continue;
    ++lit;
    if (Math.abs(discs.data[k] - splat.data[k]) + Math.abs(discs.data[k + 1] - splat.data[k + 1]) + Math.abs(discs.data[k + 2] - splat.data[k + 2]) <= 6) ++same;
  }
  check(lit > 10000 && same >= 0.95 * lit, `moving picture (${when}): ${percent(same, lit)} of ${lit} lit pixels as the GPU's discs draw them`);
  console.log(`moving picture (${when}): ${percent(same, lit)} of ${lit} lit pixels as the GPU's discs draw them`);
}

// Picking where a node too small to see is drawn at the least size: a
// point inside its disc but outside its own sphere finds it, a point just
// beyond the disc does not. Nodes are taken where no other node's centre is
// near, so that only the node itself can be under those points; the node
// scale is turned down (as its slider does) so that every sphere is under
// a pixel.
async function checkLeastPick(page) {
  const r = await page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
    const opening = v.nodeScale.value;
    v.nodeScale.value = opening / 20;
    const ppu = innerHeight / 2 / Math.tan(camera.fov * Math.PI / 360), scale = v.nodeScale.value, count = v.settings.spheres;
    camera.updateMatrixWorld();
    const places = [];
    for (let i = 0; i < count; ++i) {
      const p = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]), depth = -p.clone().applyMatrix4(camera.matrixWorldInverse).z, q = p.project(camera);
      places.push({ i, x: (q.x + 1) / 2 * innerWidth, y: (1 - q.y) / 2 * innerHeight, own: m[i * 16] * scale * ppu / depth });
    }
    const cells = new Map(), key = (x, y) => `${Math.floor(x / 8)},${Math.floor(y / 8)}`;
    for (const p of places) cells.set(key(p.x, p.y), (cells.get(key(p.x, p.y)) || 0) + 1);
    const alone = (p) => [-1, 0, 1].every((a) => [-1, 0, 1].every((b) => (cells.get(key(p.x + 8 * a, p.y + 8 * b)) || 0) === (a || b ? 0 : 1)));
    const tried = places.filter((p) => p.own < 0.5 && p.x > 20 && p.y > 20 && p.x < innerWidth - 300 && p.y < innerHeight - 20 && alone(p)).slice(0, 20);
    const found = { tried: tried.length, inside: tried.filter((p) => v.pick(p.x + 1.2, p.y) === p.i).length,
      beyond: tried.filter((p) => v.pick(p.x + 3, p.y) === p.i).length };
    v.nodeScale.value = opening;
    return found;
  });
  check(r.tried >= 3 && r.inside === r.tried && r.beyond === 0,
    `picking at the least size: ${r.inside} of ${r.tried} nodes found inside their disc, ${r.beyond} beside it`);
  console.log(`picking at the least size: ${r.inside} of ${r.tried} lone nodes found 1.2 pixels from their centre, none 3 pixels away`);
}

// A click on a node: its neighbours are labelled (those in the window and
// clear of the panels), before any dimmed node.
async function checkSelection(page) {
  const target = await page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
    const i = v.labels.glyphNodes[v.labels.mesh.geometry.attributes.shown.array.findIndex((s, n) => s === 1 && v.labels.glyphNodes[n] < v.settings.spheres)];
    const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera);
    return { i, x: (q.x + 1) / 2 * innerWidth, y: (1 - q.y) / 2 * innerHeight };
  });
  await page.mouse.click(target.x, target.y);
  await page.waitForFunction(() => window.vantrel.selection !== null, null, { timeout: 10000 });
  await page.waitForTimeout(1500);  // the flight to it
  const seen = await page.evaluate(() => {
    const v = window.vantrel, sel = v.selection.node, g = v.labels.mesh.geometry, shown = g.attributes.shown.array, glyph = g.attributes.glyph.array;
    const labelled = new Set();
    for (let n = 0; n < g.instanceCount; ++n) if (shown[n] && glyph[n * 2 + 1] === 0) labelled.add(v.labels.glyphNodes[n]);
    const m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
    const inWindow = (j) => {
      const q = new P(m[j * 16 + 12], m[j * 16 + 13], m[j * 16 + 14]).project(camera), x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
      return q.z < 1 && x > 0 && x < innerWidth - 200 && y > 20 && y < innerHeight;  // clear of the panels at the right
    };
    const neighbours = v.selection.neighbours.slice(0, 50).filter(inWindow);
    return { node: sel, neighbours: neighbours.length, labelled: neighbours.filter((j) => labelled.has(j)).length, counted: v.edgesCounted };
  });
  check(seen.neighbours >= 3 && seen.labelled === seen.neighbours, `selection: ${seen.labelled} of node ${seen.node}'s ${seen.neighbours} neighbours in the window labelled`);
  // The selection's edges blended (lit over the dimmed rest), counted again without it.
  const counted = await page.evaluate((i) => { const v = window.vantrel; v.select(-1); const off = v.edgesCounted; v.select(i); return [v.edgesCounted, off]; }, seen.node);
  check(!seen.counted && counted[1] === true && !counted[0], `selection: the edges counted while selected ${seen.counted}, after it ${counted[1]}`);
  console.log(`selection: node ${seen.node} clicked, ${seen.labelled} of its ${seen.neighbours} neighbours labelled`);
}

// The share of ink (of `a`) that `b` has too, and of `b` that `a` has:
// their intersection over their union.
function overlap(a, b) {
  let both = 0, either = 0;
  for (let k = 0; k < a.length; ++k) { both += a[k] & b[k]; either += a[k] | b[k]; }
  return both / Math.max(either, 1);
}

// The labels of names in Arabic and Hebrew against the browser's fillText
// of the same strings in the atlas' font at the label's height, and
// against their characters set one by one.
async function checkShaped(browser, file, names) {
  const o = await open(browser, file);
  try {
    const shot = await picture(o.page, 'labels');
    const boxes = await labelBoxesOf(o.page);
    const starts = await o.page.evaluate(() => {
      const v = window.vantrel, g = v.labels.mesh.geometry, shown = g.attributes.shown.array, glyph = g.attributes.glyph.array, out = [];
      for (let n = 0; n < g.instanceCount; ++n) if (shown[n] && glyph[n * 2 + 1] === 0) out.push(v.labels.glyphNodes[n]);
      return out;
    });
    for (const [node, text] of names) {
      const k = starts.indexOf(node);
      if (!check(k >= 0, `shaped: the label of "${text}" is not shown`)) continue;
      const b = boxes[k], x0 = Math.round(b.x0), y0 = Math.round(b.y0), w = Math.round(b.x1 - b.x0) + 8, h = Math.round(b.h);
      const seen = new Uint8Array(w * h);
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const px = x0 + x, py = y0 + y;
          if (px >= 0 && py >= 0 && px < shot.width && py < shot.height) seen[y * w + x] = luminance(shot.data, (py * shot.width + px) * 4) > 140 ? 1 : 0;
        }
      }
      const drawn = await o.page.evaluate(([t, w, h]) => {
        const ink = (pieces) => {
          const canvas = new OffscreenCanvas(w, h), c = canvas.getContext('2d');
          c.fillStyle = '#000'; c.fillRect(0, 0, w, h);
          c.font = `bold ${h * 0.78}px sans-serif`; c.fillStyle = '#fff';
          let x = 0;
          for (const p of pieces) { c.fillText(p, x, h * 0.84); x += c.measureText(p).width; }
          const d = c.getImageData(0, 0, w, h).data;
          return Array.from({ length: w * h }, (_, k) => (d[k * 4] > 140 ? 1 : 0));
        };
        return { whole: ink([t]), oneByOne: ink([...t]) };
      }, [text, w, h]);
      const whole = overlap(seen, Uint8Array.from(drawn.whole)), oneByOne = overlap(seen, Uint8Array.from(drawn.oneByOne));
      check(whole >= 0.5 && whole > oneByOne + 0.1, `shaped: "${text}" overlaps the browser's fillText by ${whole.toFixed(2)}, its characters one by one by ${oneByOne.toFixed(2)}`);
      console.log(`shaped: "${text}" overlaps the browser's fillText by ${whole.toFixed(2)}, its characters set one by one by ${oneByOne.toFixed(2)}`);
    }
    for (const e of o.errors) check(false, `shaped: ${e}`);
  } finally {
    await o.context.close();
  }
}

// Two groups of `side` nodes, one on the left (group 0) and one on the right
// (group 1), each left node joined to `per` right ones: the edges span
// the gap between them. Writes BASE.uugxyz and BASE.tsv.
function writeTwoSides(base, side, per) {
  const random = linear(3), lines = [`${2 * side} ${side * per}`];
  for (let i = 0; i < 2 * side; ++i) {
    const left = i < side, x = (left ? -60 : 60) + (random() - 0.5) * 10, y = (random() - 0.5) * 20, z = (random() - 0.5) * 20;
    const ends = [];
    if (left) for (let k = 0; k < per; ++k) ends.push(side + ((i + k * 7) % side) + 1);
    else for (let j = 0; j < side; ++j) for (let k = 0; k < per; ++k) if (side + ((j + k * 7) % side) === i) ends.push(j + 1);
    lines.push(`${x.toFixed(4)} ${y.toFixed(4)} ${z.toFixed(4)} ${ends.join(' ')}`);
  }
  fs.writeFileSync(`${base}.uugxyz`, lines.join('\n') + '\n');
  fs.writeFileSync(`${base}.tsv`, ['index\tcommunity', ...Array.from({ length: 2 * side }, (_, i) => `${i}\t${i < side ? 0 : 1}`)].join('\n') + '\n');
}

// Each edge in its ends' colours: in the gap between the two groups, the
// edges' light nearer the left group is nearer its colour, and the same on
// the right; as cylinders (a few hundred edges) and as lines (thousands).
async function checkEdgeEnds(browser) {
  for (const [name, side, per] of [['cylinders', 60, 3], ['lines', 2000, 3]]) {
    const base = path.join(work, `sides-${name}`);
    writeTwoSides(base, side, per);
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-nodes', `${base}.tsv`, '-out', `${base}.html`]);
    const o = await open(browser, `${base}.html`);
    try {
      const lines = await o.page.evaluate(() => window.vantrel.shapes.cylinderMesh === false);
      check(lines === (name === 'lines'), `edge ends: the ${name} page draws its edges as ${lines ? 'lines' : 'cylinders'}`);
      const shot = await picture(o.page, 'whole'), palette = (await o.page.evaluate(() => window.vantrel.legend())).map((e) => e.colour);
      const ends = await o.page.evaluate((n) => {
        const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
        camera.updateMatrixWorld();
        let right = -Infinity, left = Infinity;  // the gap: the left group's right edge, the right group's left edge
        for (let i = 0; i < 2 * n; ++i) {
          const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera), x = (q.x + 1) / 2 * innerWidth;
          if (i < n) right = Math.max(right, x); else left = Math.min(left, x);
        }
        return [right, left];
      }, side);
      const rgb = palette.map((c) => [1, 3, 5].map((k) => parseInt(c.substr(k, 2), 16)));
      // The share of a vertical band's lit pixels whose colour is nearer the
      // left group's than the right's.
      const band = (x0, x1) => {
        let near = 0, lit = 0;
        for (let y = 0; y < shot.height; ++y) {
          for (let x = Math.round(x0); x < Math.round(x1); ++x) {
            const k = (y * shot.width + x) * 4, d = shot.data;
            if (luminance(d, k) < 8) continue;
            ++lit;
            // The colour's direction, whatever its brightness: the cosine.
            const cosine = (e) => (d[k] * e[0] + d[k + 1] * e[1] + d[k + 2] * e[2]) / Math.hypot(...e);
            if (cosine(rgb[0]) > cosine(rgb[1])) ++near;
          }
        }
        return lit > 0 ? near / lit : NaN;
      };
      const gap = ends[1] - ends[0], leftSide = band(ends[0] + gap * 0.1, ends[0] + gap * 0.3), rightSide = band(ends[1] - gap * 0.3, ends[1] - gap * 0.1);
      check(leftSide > 0.7 && rightSide < 0.3, `edge ends (${name}): near the left group ${percent(leftSide, 1)} of the edges' light has its colour, near the right ${percent(rightSide, 1)}`);
      console.log(`edge ends (${name}): near the left group ${percent(leftSide, 1)} of the edges' light is nearer its colour, near the right group ${percent(rightSide, 1)}`);
      for (const e of o.errors) check(false, `edge ends: ${e}`);
    } finally {
      await o.context.close();
    }
  }
}

const browser = await launchBrowser();
try {
  await checkEdgeEnds(browser);
  const base = path.join(work, 'groups');
  writeGroups(base, 4000, 10, 0.05);
  execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-nodes', `${base}.tsv`, '-out', `${base}.html`, '-showlabel', 'true']);
  const o = await open(browser, `${base}.html`);
  try {
    await checkColours(o.page, 'groups');
    await checkSlicedCounts(browser, o.page, 'groups');
    await checkSplat(o.page, 'the opening view');
    await checkLabels(o.page);
    await checkLeastPick(o.page);
    await checkSelection(o.page);
    await checkSplat(o.page, 'a node selected');
    for (const e of o.errors) check(false, `groups: ${e}`);
  } finally {
    await o.context.close();
  }
  // One edge in five anywhere: a web of edges between the groups.
  writeGroups(`${base}-web`, 4000, 10, 0.2);
  execFileSync(vantrel, ['-in', `${base}-web.uugxyz`, '-nodes', `${base}-web.tsv`, '-out', `${base}-web.html`, '-showlabel', 'true']);
  const web = await open(browser, `${base}-web.html`);
  try {
    await checkColours(web.page, 'groups, a fifth of the edges anywhere');
    for (const e of web.errors) check(false, `groups, a fifth anywhere: ${e}`);
  } finally {
    await web.context.close();
  }
  const names = new Map([[5, 'محمد بن موسى'], [9, 'שלום עליכם'], [3, 'ژان والژان']]);
  const layout = path.join(examples, 'c60.uugxyz');
  const count = Number(fs.readFileSync(layout, 'utf8').split('\n').find((l) => !l.startsWith('%')).trim().split(/\s+/)[0]);
  const table = ['index\tlabel', ...Array.from({ length: count }, (_, i) => `${i}\t${names.get(i) ?? `atom ${i}`}`)].join('\n') + '\n';
  fs.writeFileSync(path.join(work, 'shaped.tsv'), table);
  execFileSync(vantrel, ['-in', layout, '-nodes', path.join(work, 'shaped.tsv'), '-out', path.join(work, 'shaped.html'), '-showlabel', 'true']);
  await checkShaped(browser, path.join(work, 'shaped.html'), names);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures) process.exit(1);
console.log('picture: node colours win the opening picture, the groups named at their middles, shaped names as the browser draws them');
