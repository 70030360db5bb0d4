// Structure that shows at scale, measured on the pixels of the full-detail
// opening frame in headless Chromium (1024x768, no network):
//   - ten clusters of 10,000 nodes (the page bench's --clusters layout,
//     with 40 edges between clusters added): most lit pixels show nodes;
//     the clusters stand in lit regions parted by dark gaps, as many as
//     the nodes alone make, up to eight (seen along the view, two pairs of
//     this layout's clusters lie over one another, and with every node at
//     least a few pixels wide a third pair touches: seven at least); the
//     edges, those between the clusters too, still show;
//   - a layout of random places joined at random, and a grid: nodes and
//     edges both show;
//   - the same cluster page with the converter's drawing settings set back
//     to the style's (the rule off) fails the first measure, so that the
//     measure tells the rule apart.
// Each picture is drawn three times from the page's objects (window.vantrel):
// whole, nodes only, edges only; a lit pixel of the whole picture shows a
// node where it has the nodes-only picture's colour. The edge-opacity
// slider starts at the page's setting and, moved with the mouse and the
// keyboard, changes the picture.
//
//   node check_density.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, routeRequests } from './browser.mjs';

const [vantrel] = process.argv.slice(2);
const kViewport = { width: 1024, height: 768 };
const kLit = 24;          // luminance (0-255) of a pixel that shows something
const kCell = 16;         // pixels a side of the downscaled picture's cells
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-density-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

function linear(seed) {
  let state = seed;
  return () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
}

// bench/page_scale.mjs's ten clusters (the same places and edges for the
// same seed), and `bridges` edges between consecutive clusters.
function writeClusters(file, nodes, seed, bridges) {
  const random = linear(seed);
  const centres = Array.from({ length: 10 }, () => [random() * 100, random() * 100, random() * 100]);
  const per = Math.floor(nodes / 10), lists = Array.from({ length: nodes }, () => []);
  for (let i = 0; i < nodes; ++i) {
    const cluster = Math.min(Math.floor(i / per), 9), base = cluster * per;
    for (let k = 0; k < 3; ++k) {
      const j = base + Math.floor(random() * (cluster === 9 ? nodes - base : per));
      if (j !== i) { lists[i].push(j + 1); lists[j].push(i + 1); }
    }
  }
  for (let b = 0; b < bridges; ++b) {
    const i = (b % 10) * per + b, j = ((b + 1) % 10) * per + b;
    lists[i].push(j + 1); lists[j].push(i + 1);
  }
  const lines = [`${nodes} ${nodes * 3 + bridges}`];
  for (let i = 0; i < nodes; ++i) {
    const c = centres[Math.min(Math.floor(i / per), 9)];
    const p = c.map((v) => v + (random() + random() + random() - 1.5) * 8);
    lines.push(`${p.map((v) => v.toFixed(4)).join(' ')} ${lists[i].join(' ')}`);
  }
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

// Random places in a cube, each node joined to `degree` / 2 others at random.
function writeRandom(file, nodes, degree) {
  const random = linear(99), lists = Array.from({ length: nodes }, () => []);
  for (let i = 0; i < nodes; ++i) {
    for (let k = 0; k < degree / 2; ++k) {
      const j = Math.floor(random() * nodes);
      if (j !== i) { lists[i].push(j + 1); lists[j].push(i + 1); }
    }
  }
  const lines = [`${nodes} ${nodes * degree / 2}`];
  for (let i = 0; i < nodes; ++i) lines.push(`${[random(), random(), random()].map((v) => (v * 100).toFixed(4)).join(' ')} ${lists[i].join(' ')}`);
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

// A square grid in the x-y plane, each node joined to the next along x and y.
function writeGrid(file, side) {
  const lines = [`${side * side} ${2 * side * (side - 1)}`];
  for (let i = 0; i < side * side; ++i) {
    const x = i % side, y = Math.floor(i / side), next = [];
    if (x + 1 < side) next.push(i + 2);
    if (y + 1 < side) next.push(i + side + 1);
    lines.push(`${x} ${y} 0 ${next.join(' ')}`);
  }
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

// The page with its drawing settings (nodeOpacity, edgeOpacity,
// nodesOverEdges) set back to the style's.
function withoutTheRule(file, into) {
  const text = fs.readFileSync(file, 'latin1').replace(/(id="vantrel-scene">\{[^<]*)<\/script>/, (all, json) =>
    json.replace(/"nodeOpacity":[^,}]*/, '"nodeOpacity":0.5').replace(/"edgeOpacity":[^,}]*/, '"edgeOpacity":0.5')
      .replace(/"nodesOverEdges":[^,}]*/, '"nodesOverEdges":false') + '</script>');
  fs.writeFileSync(into, text, 'latin1');
}

// The full-detail picture whole, of the nodes alone and of the edges alone,
// drawn from the page's own objects at the opening view: each { width,
// height, data } with four bytes a pixel, top row first.
async function pictures(page) {
  const shots = {};
  for (const which of ['whole', 'nodes', 'edges']) {
    const { width, height, base64 } = await page.evaluate((w) => {
      const v = window.vantrel, gl = v.renderer.getContext();
      v.sphereMesh.visible = w !== 'edges';
      if (v.edgeMesh) v.edgeMesh.visible = w !== 'nodes';
      v.discs.visible = false;
      if (v.labels) v.labels.mesh.visible = false;
      v.sphereMesh.geometry.setDrawRange(0, Infinity);
      if (v.edgeMesh) v.edgeMesh.geometry.setDrawRange(0, Infinity);
      v.renderer.render(v.scene, v.camera);
      const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight, pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      return { width, height, base64: btoa(text) };
    }, which);
    const bottomUp = Buffer.from(base64, 'base64'), data = Buffer.alloc(bottomUp.length), row = width * 4;
    for (let y = 0; y < height; ++y) bottomUp.copy(data, y * row, (height - 1 - y) * row, (height - y) * row);
    shots[which] = { width, height, data };
  }
  return shots;
}

const luminance = (d, k) => 0.2126 * d[k] + 0.7152 * d[k + 1] + 0.0722 * d[k + 2];

// Each lit pixel of the whole picture as a node's (the nodes-only
// picture's colour, within a few steps), else an edge's.
function classify({ whole, nodes, edges }) {
  const n = whole.width * whole.height, kind = new Uint8Array(n);  // 0 dark, 1 node, 2 edge
  let lit = 0, node = 0, edgeLight = 0;
  for (let p = 0, k = 0; p < n; ++p, k += 4) {
    const l = luminance(whole.data, k);
    if (l < kLit) continue;
    ++lit;
    const off = Math.abs(whole.data[k] - nodes.data[k]) + Math.abs(whole.data[k + 1] - nodes.data[k + 1]) + Math.abs(whole.data[k + 2] - nodes.data[k + 2]);
    if (luminance(nodes.data, k) >= kLit && off < 48) { kind[p] = 1; ++node; } else { kind[p] = 2; edgeLight += l; }
  }
  let edgePixels = 0;
  for (let k = 0; k < n * 4; k += 4) if (luminance(edges.data, k) >= kLit) ++edgePixels;
  return { kind, lit, node, edgeLight, edgePixels, width: whole.width, height: whole.height };
}

// Each cluster's middle on the screen: the mean of its nodes' projections.
function clusterCentres(page) {
  return page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
    const nodes = v.settings.spheres, per = Math.floor(nodes / 10), out = [];
    camera.updateMatrixWorld();
    for (let c = 0; c < 10; ++c) {
      let x = 0, y = 0;
      for (let i = c * per; i < (c + 1) * per; ++i) {
        const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera);
        x += (q.x + 1) / 2 * innerWidth; y += (1 - q.y) / 2 * innerHeight;
      }
      out.push([x / per, y / per]);
    }
    return out;
  });
}

// For each pair of clusters, the darkest point of the picture (its
// luminance averaged over squares of kCell pixels) on the way from one's
// middle to the other's, against the dimmer of the two middles: below 1,
// a darker gap parts them.
function gaps(picture, centres) {
  const mean = (x, y) => {
    let sum = 0, count = 0;
    for (let dy = -kCell / 2; dy < kCell / 2; ++dy) {
      for (let dx = -kCell / 2; dx < kCell / 2; ++dx) {
        const px = Math.round(x + dx), py = Math.round(y + dy);
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
        sum += luminance(picture.data, (py * picture.width + px) * 4); ++count;
      }
    }
    return sum / Math.max(count, 1);
  };
  const out = [];
  for (let a = 0; a < centres.length; ++a) {
    for (let b = a + 1; b < centres.length; ++b) {
      const [x0, y0] = centres[a], [x1, y1] = centres[b];
      let darkest = Infinity;
      for (let t = 0.1; t <= 0.9; t += 0.02) darkest = Math.min(darkest, mean(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
      out.push(darkest / Math.min(mean(x0, y0), mean(x1, y1)));
    }
  }
  return out;
}

// The clusters in lit regions of their own: two clusters share a region
// when no gap parts them (the darkest point between their middles at least
// 0.9 of the dimmer middle), and so does a cluster with one that shares a
// region with it.
function regions(gaps) {
  const region = Array.from({ length: 10 }, (_, c) => c);
  const root = (c) => (region[c] === c ? c : (region[c] = root(region[c])));
  for (let a = 0, k = 0; a < 10; ++a) for (let b = a + 1; b < 10; ++b, ++k) if (gaps[k] >= 0.9) region[root(a)] = root(b);
  return new Set(region.map(root)).size;
}

// Opens a page at the fitted view and draws its full-detail frame.
async function open(browser, file) {
  const context = await browser.newContext({ viewport: kViewport });
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const begin = performance.now();
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 120000 });
  const readyMs = performance.now() - begin;
  const settings = await page.evaluate(() => window.vantrel.settings);
  return { context, page, errors, readyMs, settings };
}

const percent = (a, b) => `${(100 * a / Math.max(b, 1)).toFixed(1)} %`;

function convert(name, write) {
  const layout = path.join(work, `${name}.uugxyz`), file = path.join(work, `${name}.html`);
  write(layout);
  execFileSync(vantrel, ['-in', layout, '-out', file]);
  return file;
}

// The ten clusters: nodes over edges, ten regions, the edges (the bridges
// too) showing.
async function checkClusters(browser, file) {
  const o = await open(browser, file);
  try {
    const shots = await pictures(o.page);
    const c = classify(shots), centres = await clusterCentres(o.page);
    const seen = regions(gaps(shots.whole, centres)), apart = regions(gaps(shots.nodes, centres));
    check(o.settings.nodesOverEdges === true, `clusters: the page's settings draw nodes over edges: ${JSON.stringify(o.settings)}`);
    check(c.node > 2 / 3 * c.lit, `clusters: ${percent(c.node, c.lit)} of the ${c.lit} lit pixels show nodes, not most`);
    check(c.lit - c.node > 0.03 * c.lit, `clusters: edges show on ${percent(c.lit - c.node, c.lit)} of the lit pixels`);
    check(seen >= Math.min(8, apart) && apart >= 7, `clusters: ${seen} lit regions, where the nodes alone make ${apart}`);
    const bridges = await bridgePixels(o.page, shots, c);
    check(bridges.lit > 0.5 * bridges.sampled, `clusters: the edges between clusters show on ${bridges.lit} of ${bridges.sampled} points along them`);
    console.log(`clusters: opened in ${(o.readyMs / 1000).toFixed(2)} s; edge opacity ${o.settings.edgeOpacity}; ` +
      `${percent(c.node, c.lit)} of ${c.lit} lit pixels show nodes, ${percent(c.lit - c.node, c.lit)} edges; ` +
      `${seen} lit regions (the nodes alone: ${apart}); the edges between clusters lit at ${bridges.lit} of ${bridges.sampled} points`);
    await checkSlider(browser, o.page, c);
    for (const e of o.errors) check(false, `clusters: ${e}`);
  } finally {
    await o.context.close();
  }
}

// Points along the edges between clusters, in the dark between the
// clusters (no node within kCell pixels): how many are lit.
async function bridgePixels(page, shots, c) {
  const ends = await page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor;
    const nodes = v.settings.spheres, per = Math.floor(nodes / 10), out = [];
    camera.updateMatrixWorld();
    const at = (i) => { const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera); return [(q.x + 1) / 2 * innerWidth, (1 - q.y) / 2 * innerHeight]; };
    for (let b = 0; b < 40; ++b) out.push([at((b % 10) * per + b), at(((b + 1) % 10) * per + b)]);
    return out;
  });
  const near = (x, y) => {
    for (let dy = -kCell; dy <= kCell; dy += 2) {
      for (let dx = -kCell; dx <= kCell; dx += 2) {
        const px = Math.round(x + dx), py = Math.round(y + dy);
        if (px >= 0 && py >= 0 && px < c.width && py < c.height && luminance(shots.nodes.data, (py * c.width + px) * 4) >= kLit) return true;
      }
    }
    return false;
  };
  let sampled = 0, lit = 0;
  for (const [[x0, y0], [x1, y1]] of ends) {
    for (let t = 0.05; t < 1; t += 0.05) {
      const x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      if (near(x, y)) continue;
      ++sampled;
      // The line may pass a pixel beside the point it is sampled at.
      let best = 0;
      for (let d = -1; d <= 1; ++d) {
        for (let e = -1; e <= 1; ++e) best = Math.max(best, luminance(shots.whole.data, ((Math.round(y) + d) * c.width + Math.round(x) + e) * 4));
      }
      if (best >= kLit / 2) ++lit;
    }
  }
  return { sampled, lit };
}

// The edge-opacity slider starts at the page's setting; clicked and moved
// with the keyboard to 1, the edges take more of the picture.
async function checkSlider(browser, page, before) {
  const slider = page.locator('#vantrel-edge-opacity');
  if (!(await slider.isVisible())) await page.locator('details:has(#vantrel-edge-opacity) > summary').click();
  const start = Number(await slider.inputValue());
  check(start === (await page.evaluate(() => window.vantrel.settings.edgeOpacity)), `slider: starts at ${start}, not the page's edge opacity`);
  await slider.click();
  await page.keyboard.press('End');
  await page.waitForFunction(() => window.vantrel.edgeOpacity.value === 1, null, { timeout: 10000 });
  const c = classify(await pictures(page));
  check(c.edgeLight > 1.5 * before.edgeLight, `slider: at 1 the edges' pixels hold ${c.edgeLight.toFixed(0)} of light, at ${start} ${before.edgeLight.toFixed(0)}`);
  console.log(`slider: from ${start} to 1 by the keyboard, the edges' light from ${before.edgeLight.toFixed(0)} to ${c.edgeLight.toFixed(0)}`);
}

// The rule off: the same measure fails, so it tells the rule apart.
async function checkRuleOff(browser, file) {
  const off = path.join(work, 'clusters-off.html');
  withoutTheRule(file, off);
  const o = await open(browser, off);
  try {
    const c = classify(await pictures(o.page));
    check(c.node < 0.5 * c.lit, `rule off: ${percent(c.node, c.lit)} of the lit pixels show nodes, the measure does not tell the rule apart`);
    console.log(`rule off (the style's opacities, edges hiding nodes): ${percent(c.node, c.lit)} of ${c.lit} lit pixels show nodes`);
  } finally {
    await o.context.close();
  }
}

// A readable picture: nodes and edges both show, and the rule is on or off
// as the layout's density says.
async function checkReadable(browser, name, file, expect) {
  const o = await open(browser, file);
  try {
    const shots = await pictures(o.page);
    const c = classify(shots);
    check(c.node > 0.25 * c.lit, `${name}: ${percent(c.node, c.lit)} of the lit pixels show nodes`);
    check(c.lit - c.node > 0.05 * c.lit, `${name}: ${percent(c.lit - c.node, c.lit)} of the lit pixels show edges`);
    check(o.settings.nodesOverEdges === expect.over, `${name}: nodes over edges is ${o.settings.nodesOverEdges}`);
    console.log(`${name}: edge opacity ${o.settings.edgeOpacity}, nodes over edges ${o.settings.nodesOverEdges}; ` +
      `${percent(c.node, c.lit)} of ${c.lit} lit pixels show nodes, ${percent(c.lit - c.node, c.lit)} edges`);
    for (const e of o.errors) check(false, `${name}: ${e}`);
  } finally {
    await o.context.close();
  }
}

const browser = await launchBrowser();
try {
  const clusters = convert('clusters', (f) => writeClusters(f, 100000, 7, 40));
  await checkClusters(browser, clusters);
  await checkRuleOff(browser, clusters);
  await checkReadable(browser, 'random', convert('random', (f) => writeRandom(f, 20000, 8)), { over: true });
  await checkReadable(browser, 'grid', convert('grid', (f) => writeGrid(f, 30)), { over: false });
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures) process.exit(1);
console.log('density: nodes show over dense edges, the clusters apart, edges still visible; random and grid layouts readable');
