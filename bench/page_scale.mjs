// The web page at scale: random layouts of 1k, 10k, 100k and 1M nodes (about
// three edges per node) from make_layout, each converted to a page and opened
// in headless Chromium (software rendering, one browser per page), and,
// for comparison, the same layout's VRML world opened with three.js's
// VRMLLoader in the same browser, with the same time limit.
//
//   node bench/page_scale.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES...] [--clusters] [--labels] [--vrml] [--nodes]
//
// Needs the npm packages of tests/page_browser (npm ci there). Prints, per
// layout: the page's size; the node scale the page opens with; its first
// coarse frame and its full first frame, from opening the page; the decode
// and build steps; a drag (openPage) and full detail coming back after it;
// the hover pick; the share of the
// opening frame that is background and of the spheres wholly inside the
// window; triangles drawn; the peak memory of all Chromium processes
// (resident, summed); and the JavaScript heap. --clusters adds a 100k
// layout of ten separate clusters; --labels also converts with labels on;
// --vrml adds the VRMLLoader runs. --nodes also converts each layout with a
// node table as vantrel-layout writes it (bench/make_node_table.py: name,
// label, two attributes, degree, community) and prints the conversion's
// time with and without it, on every core and on two (the least of five
// runs), the page's size and its gzip'd size with and without it, against
// the gzip'd size of the columns the page carries; the page with the table
// then opens as above, and is recoloured by each column with
// window.vantrel.colourBy (the call, and the call to its frame drawn).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests, threeRelease } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));

const args = process.argv.slice(2);
const flags = new Set(args.filter((a) => a.startsWith('--')));
const [vantrel, makeLayout, data, ...counts] = args.filter((a) => !a.startsWith('--'));
const sizes = counts.length > 0 ? counts.map(Number) : [1000, 10000, 100000, 1000000];
const kLimitMs = 120000;
const kViewport = { width: 1024, height: 768 };
const kMemoryLimit = 8 * 2 ** 30;  // a run past this is stopped (the machine is shared)
fs.mkdirSync(data, { recursive: true });

// Resident memory of every process below this one (the browser and its
// renderer, GPU and utility processes), summed.
function treeMemory() {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid] of parents) {
    let p = parents.get(pid);
    while (p && p !== process.pid) p = parents.get(p);
    if (p !== process.pid) continue;
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const rss = /VmRSS:\s+(\d+) kB/.exec(status);
      if (rss) total += Number(rss[1]) * 1024;
    } catch { /* gone */ }
  }
  return total;
}

// Runs `body(page)` in a fresh browser while sampling memory; stops at the
// time limit or the memory limit.
async function measured(body, setup = {}) {
  const browser = await launchBrowser();
  let peak = 0, over = false;
  const timer = setInterval(() => {
    peak = Math.max(peak, treeMemory());
    if (peak > kMemoryLimit) over = true;
  }, 200);
  try {
    const context = await browser.newContext({ viewport: kViewport });
    await routeRequests(context, setup);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    const started = performance.now();
    let limitTimer = 0, memoryTimer = 0;
    const result = await Promise.race([
      body(page),
      new Promise((resolve) => { limitTimer = setTimeout(() => resolve({ failed: `over ${kLimitMs / 1000} s` }), kLimitMs); }),
      new Promise((resolve) => { memoryTimer = setInterval(() => { if (over) resolve({ failed: `over ${kMemoryLimit / 2 ** 30} GB` }); }, 200); }),
    ]).catch((error) => ({ failed: error.message.split('\n')[0] }));
    clearTimeout(limitTimer);
    clearInterval(memoryTimer);
    result.wallMs = performance.now() - started;
    if (errors.length > 0 && !result.failed) result.failed = errors[0];
    peak = Math.max(peak, treeMemory());
    return { ...result, peak };
  } finally {
    clearInterval(timer);
    await browser.close().catch(() => {});
  }
}

// Opens a page and explores it as a user would: the opening (first coarse
// frame, full first frame, both from the page's navigation start, each
// known drawn by a GPU fence), the share of the opening frame that is
// background, how many spheres stand wholly inside the window, a drag of
// kDragSteps mouse moves (the median time a frame takes to draw, from its
// submission to its fence, and the median wall time per step), full detail
// coming back after the drag (its first frame and the complete frame, the
// longest the main thread was held meanwhile, a hover while it is drawn),
// and the hover pick (from the pointer's last move to the readout).
const kDragSteps = 12;
async function openPage(file, recolour = false) {
  return measured(async (page) => {
    await page.goto(pathToFileURL(file).href, { timeout: kLimitMs });
    await page.waitForFunction(() => window.vantrel && window.vantrel.coarse, null, { timeout: kLimitMs, polling: 50 });
    const coarseSeen = await page.evaluate(() => performance.now());
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: kLimitMs, polling: 100 });
    const inside = await page.evaluate(async () => {
      const v = window.vantrel;
      // The opening frame, as the page's own snapshot gives it.
      const bitmap = await createImageBitmap(await (await fetch(v.snapshot())).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let background = 0;
      for (let k = 0; k < data.length; k += 4) if (data[k] + data[k + 1] + data[k + 2] <= 6) ++background;
      // Spheres wholly inside the window.
      const m = v.spheres.instanceMatrix.array, camera = v.camera, s = v.nodeScale.value;
      camera.updateMatrixWorld();
      const P = camera.position.constructor, c = new P(), e = new P();
      const right = new P(1, 0, 0).applyQuaternion(camera.quaternion);
      let whole = 0;
      for (let i = 0; i < v.spheres.count; ++i) {
        c.set(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]);
        e.copy(c).addScaledVector(right, m[i * 16] * s).project(camera);
        c.project(camera);
        const r = Math.hypot(e.x - c.x, e.y - c.y);
        if (c.x - r >= -1 && c.x + r <= 1 && c.y - r * innerWidth / innerHeight >= -1 && c.y + r * innerWidth / innerHeight <= 1) ++whole;
      }
      return {
        timings: v.timings, triangles: v.triangles, fullMs: v.fullMs, nodeScale: s,
        edgeOpacity: v.edgeOpacity.value, nodesOverEdges: !!v.settings.nodesOverEdges,
        heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
        background: background / (data.length / 4), whole: whole / v.spheres.count,
      };
    });
    inside.coarseSeen = coarseSeen;
    // The camera stops with the drag's last move; from the button's release
    // on, a timer every 4 ms notes the longest the main thread went without
    // its turn.
    await page.evaluate(() => {
      let lastMove = performance.now();
      addEventListener('pointermove', () => { lastMove = performance.now(); }, true);
      addEventListener('pointerup', () => {
        const watch = { stoppedAt: lastMove, longest: 0, last: performance.now() };
        watch.timer = setInterval(() => {
          const now = performance.now();
          watch.longest = Math.max(watch.longest, now - watch.last);
          watch.last = now;
        }, 4);
        window.watch = watch;
      }, { capture: true, once: true });
    });
    // A drag across the middle of the window.
    await page.mouse.move(512, 384);
    await page.mouse.down();
    const steps = [];
    for (let k = 1; k <= kDragSteps; ++k) {
      const before = await page.evaluate(() => window.vantrel.frames.at(-1).at);
      const begin = performance.now();
      await page.mouse.move(512 + k * 12, 384 + k * 4);
      await page.waitForFunction((t) => window.vantrel.frames.at(-1).at > t, before, { timeout: kLimitMs, polling: 5 });
      steps.push(performance.now() - begin);
    }
    await page.mouse.up();
    const drag = await page.evaluate((n) => window.vantrel.frames.filter((f) => !f.part).slice(-n), kDragSteps);
    const median = (list) => { const sorted = [...list].sort((a, b) => a - b); return sorted[Math.floor(sorted.length / 2)]; };
    inside.dragFrameMs = median(drag.map((f) => f.ms));
    inside.dragStepMs = median(steps);
    inside.dragModes = [...new Set(drag.map((f) => f.mode))].join('+');
    // Full detail back after the camera stops: its first frame (the first
    // slice of a frame drawn in slices, or the whole frame), a hover while
    // the rest is drawn (from the pointer's last move to the readout), and
    // the complete frame; the longest the main thread was held meanwhile.
    await page.evaluate(() => { addEventListener('pointermove', () => { window.lastMove = performance.now(); }, true); });
    const after = () => window.vantrel.frames.filter((f) => f.at > window.watch.stoppedAt && f.mode === 'full');
    await page.waitForFunction((f) => eval(f)().length > 0, after.toString(), { timeout: kLimitMs, polling: 5 });
    await page.mouse.move(505, 385);
    await page.waitForFunction(() => window.vantrel.pickedAt > window.lastMove, null, { timeout: kLimitMs, polling: 5 });
    inside.refineReadoutMs = await page.evaluate(() => window.vantrel.pickedAt - window.lastMove);
    await page.waitForFunction((f) => eval(f)().some((x) => !x.part || x.last), after.toString(), { timeout: kLimitMs, polling: 20 });
    Object.assign(inside, await page.evaluate((f) => {
      const list = eval(f)(), w = window.watch;
      clearInterval(w.timer);
      const complete = list.find((x) => !x.part || x.last);
      return { firstFullMs: list[0].at - w.stoppedAt, backToFullMs: complete.at - w.stoppedAt, longestBlockMs: w.longest, slices: complete.part || 1 };
    }, after.toString()));
    // Hover: the pointer moves onto the window's centre and stops.
    const picks = [];
    for (const [x, y] of [[500, 380], [530, 400], [480, 360]]) {
      await page.mouse.move(x, y);
      await page.waitForFunction(() => window.vantrel.pickedAt > window.lastMove, null, { timeout: kLimitMs, polling: 5 });
      picks.push(await page.evaluate(() => ({ latency: window.vantrel.pickedAt - window.lastMove, pick: window.vantrel.pickMs })));
    }
    inside.pickLatencyMs = Math.max(...picks.map((p) => p.latency));
    inside.pickMs = Math.max(...picks.map((p) => p.pick));
    if (recolour) inside.recolour = await recolourings(page);
    return inside;
  });
}

// Colours the page's nodes by each column of its table and then by none:
// how long window.vantrel.colourBy takes, until the first frame after it
// is drawn (the frame machine's record of it: a simple frame of every
// node in its new colour where full detail is slow), and, for the first
// column, until full detail is back if it is within 10 s (the others
// follow at once, dropping the slices, as a user trying colourings would).
async function recolourings(page) {
  const columns = await page.evaluate(() => [...document.querySelectorAll('#vantrel-colour-by option')].filter((o) => o.value !== '').map((o) => o.textContent));
  const timings = [];
  for (const [k, column] of [...columns, null].entries()) {
    const t = await page.evaluate(async ([c, whole]) => {
      const v = window.vantrel, records = v.frames, before = records.length ? records.at(-1).at : 0;
      const start = performance.now();
      const legend = v.colourBy(c);
      const called = performance.now();
      const first = () => records.find((r) => r.at > called && !r.part);  // not a slice of a frame the change dropped
      while (!first()) await new Promise((resolve) => requestAnimationFrame(resolve));
      // Full detail, waited for at most 10 s (the page's time limit holds them all).
      while (whole && (v.refining || v.frameState !== 'full') && performance.now() - start < 10000) await new Promise((resolve) => setTimeout(resolve, 10));
      const done = performance.now(), back = whole && !v.refining && v.frameState === 'full';
      return { column: c, callMs: called - start, frameMs: first().at - start, fullMs: back ? done - start : null, entries: legend.length, mode: first().mode, before };
    }, [column, k === 0]);
    timings.push(t);
  }
  return timings;
}

// The conversion's time: the least of five runs.
function convertTime(words) {
  let least = Infinity;
  for (let k = 0; k < 5; ++k) {
    const start = performance.now();
    const r = spawnSync(vantrel, words, { stdio: 'ignore' });
    if (r.status !== 0) throw new Error(`vantrel ${words.join(' ')} failed`);
    least = Math.min(least, performance.now() - start);
  }
  return least;
}

// The gzip'd size (level 6) of the columns of a table that a page carries:
// every one but index, id and degree, as tab-separated text.
function carriedColumnsGzip(table) {
  const lines = fs.readFileSync(table, 'utf8').split('\n').filter((l) => l !== '' && !l.startsWith('#'));
  const header = lines[0].split('\t');
  const kept = header.map((h, k) => (['index', 'id', 'degree'].includes(h) ? -1 : k)).filter((k) => k >= 0);
  const text = lines.map((l) => { const f = l.split('\t'); return kept.map((k) => f[k]).join('\t'); }).join('\n');
  return zlib.gzipSync(text, { level: 6 }).length;
}

const gzipSize = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 6 }).length;

// VRMLLoader of the same world, in a page of its own served with the world
// from a server on this machine's loopback (interception cannot hand over a
// body of hundreds of megabytes), timed to its first frame.
async function openWorld(file) {
  const cdn = `https://cdn.jsdelivr.net/npm/three@${threeRelease}/`;
  const html = `<!DOCTYPE html><html><body style="margin:0">
<script type="importmap">{"imports":{"three":"${cdn}build/three.module.js","three/addons/":"${cdn}examples/jsm/"}}</script>
<script type="module">
import * as THREE from 'three';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
const start = performance.now();
const scene = await new VRMLLoader().loadAsync('world.wrl');
const loaded = performance.now();
const camera = new THREE.PerspectiveCamera(45, innerWidth / innerHeight, 0.05, 1000);
camera.position.set(0, 0, 20);
const renderer = new THREE.WebGLRenderer();
renderer.setSize(innerWidth, innerHeight);
document.body.appendChild(renderer.domElement);
renderer.render(scene, camera);
const gl = renderer.getContext();
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
window.done = { start, loaded, drawn: performance.now(), triangles: renderer.info.render.triangles };
</script></body></html>`;
  const server = http.createServer((request, response) => {
    if (request.url === '/vrml.html') {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end(html);
    } else if (request.url === '/world.wrl') {
      response.writeHead(200, { 'content-type': 'model/vrml', 'content-length': fs.statSync(file).size });
      fs.createReadStream(file).pipe(response);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const site = `http://127.0.0.1:${server.address().port}/`;
  try {
    return await measured(async (page) => {
      await page.goto(`${site}vrml.html`, { timeout: kLimitMs });
      await page.waitForFunction(() => window.done, null, { timeout: kLimitMs, polling: 200 });
      return { done: await page.evaluate(() => window.done) };
    }, { pass: (url) => url.startsWith(site) });
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;

// Ten separate clusters of nodes (a ball each, edges inside a cluster), at
// random places in a box: the layout a fit must show whole.
function writeClusters(file, nodes, seed) {
  let state = seed;
  const random = () => { state = (state * 1103515245 + 12345) % 2147483648; return state / 2147483648; };
  const centres = Array.from({ length: 10 }, () => [random() * 100, random() * 100, random() * 100]);
  const per = Math.floor(nodes / 10), lines = [`${nodes} ${nodes * 3}`], lists = Array.from({ length: nodes }, () => []);
  for (let i = 0; i < nodes; ++i) {
    const cluster = Math.min(Math.floor(i / per), 9), base = cluster * per;
    for (let k = 0; k < 3; ++k) {
      const j = base + Math.floor(random() * (cluster === 9 ? nodes - base : per));
      if (j !== i) { lists[i].push(j + 1); lists[j].push(i + 1); }
    }
  }
  for (let i = 0; i < nodes; ++i) {
    const c = centres[Math.min(Math.floor(i / per), 9)];
    const p = c.map((v) => v + (random() + random() + random() - 1.5) * 8);
    lines.push(`${p.map((v) => v.toFixed(4)).join(' ')} ${lists[i].join(' ')}`);
  }
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

// One line of an opened page's figures.
function report(name, page, convertMs, r) {
  const size = fs.statSync(page).size;
  if (r.failed) {
    console.log(`${name}: page ${mb(size)}: FAILED ${r.failed} (${s(r.wallMs)}, peak ${mb(r.peak)})`);
    return;
  }
  const t = r.timings;
  console.log(`${name}: converted in ${s(convertMs)}; page ${mb(size)}; ` +
    `node scale ${r.nodeScale.toPrecision(3)}; edge opacity ${r.edgeOpacity}${r.nodesOverEdges ? ', nodes over edges' : ''}; ` +
    (t.firstPicture ? `first picture (one colour, before the table) ${s(t.firstPicture)}, ` : '') +
    `first coarse frame ${s(t.coarse)}, full first frame ${s(t.drawn)} after opening ` +
    `(decode ${s(t.decoded - t.start)}, build ${s(t.built - t.decoded)}, full frame ${s(r.fullMs)}); ` +
    `dragging: ${r.dragFrameMs.toFixed(0)} ms a frame (${r.dragModes}), ${r.dragStepMs.toFixed(0)} ms a step; ` +
    `after the drag: first full-detail frame ${s(r.firstFullMs)}, complete ${s(r.backToFullMs)} (${r.slices} slice${r.slices === 1 ? '' : 's'}), ` +
    `main thread held at most ${r.longestBlockMs.toFixed(0)} ms, a hover meanwhile read out ${r.refineReadoutMs.toFixed(0)} ms after the pointer stopped; ` +
    `pick ${r.pickMs.toFixed(1)} ms, readout ${r.pickLatencyMs.toFixed(0)} ms after the pointer stops; ` +
    `background ${(r.background * 100).toFixed(0)} % of the opening frame, ${(r.whole * 100).toFixed(1)} % of the spheres wholly inside; ` +
    `${(r.triangles / 1e6).toFixed(2)} M triangles; peak memory ${mb(r.peak)}; JS heap ${mb(r.heap)}`);
}

const runs = sizes.map((nodes) => ({ nodes, name: `${nodes} nodes`, file: `page-${nodes}` }));
if (flags.has('--clusters')) runs.push({ nodes: 100000, name: '100000 nodes in ten clusters', file: 'page-clusters-100000', clusters: true });
for (const run of runs) {
  const { nodes } = run;
  const layout = path.join(data, `${run.file}.uugxyz`);
  if (!fs.existsSync(layout)) {
    if (run.clusters) writeClusters(layout, nodes, 7);
    else execFileSync(makeLayout, [String(nodes), '6', '7', layout]);
  }
  for (const labels of flags.has('--labels') ? [false, true] : [false]) {
    const page = path.join(data, `${run.file}${labels ? '-labels' : ''}.html`);
    const convertStart = performance.now();
    execFileSync(vantrel, ['-in', layout, '-out', page, ...(labels ? ['-showlabel', 'true'] : [])]);
    const convertMs = performance.now() - convertStart;
    report(run.name + (labels ? ', labels' : ''), page, convertMs, await openPage(page));
  }
  if (flags.has('--nodes')) {
    const table = path.join(data, `${run.file}.names.tsv`);
    if (!fs.existsSync(table)) execFileSync('python3', [path.join(here, 'make_node_table.py'), layout, table]);
    const plain = path.join(data, `${run.file}.html`), named = path.join(data, `${run.file}-nodes.html`);
    const times = [[], ['-threads', '2']].map((threads) => [
      convertTime(['-in', layout, '-out', plain, ...threads]),
      convertTime(['-in', layout, '-nodes', table, '-out', named, ...threads]),
    ]);
    const sizes = [plain, named].map((f) => fs.statSync(f).size), gzips = [plain, named].map(gzipSize);
    const carried = carriedColumnsGzip(table);
    console.log(`${run.name}, node table of ${mb(fs.statSync(table).size)}: converted in ${s(times[0][0])} without it, ${s(times[0][1])} with it ` +
      `(${(times[0][1] / times[0][0]).toFixed(2)}x) on every core, ${s(times[1][0])} and ${s(times[1][1])} (${(times[1][1] / times[1][0]).toFixed(2)}x) on two; ` +
      `page ${mb(sizes[0])} without, ${mb(sizes[1])} with (gzip'd ${mb(gzips[0])} and ${mb(gzips[1])}); ` +
      `the page grows by ${mb(sizes[1] - sizes[0])}, ${((sizes[1] - sizes[0]) / carried).toFixed(2)}x the gzip'd carried columns (${mb(carried)})`);
    const r = await openPage(named, true);
    report(`${run.name}, with the table`, named, times[0][1], r);
    if (!r.failed) {
      console.log(`${run.name}, with the table: names ready ${s(r.timings.named)} after opening (scene built ${s(r.timings.built)}); recoloured by ` +
        r.recolour.map((c) => `${c.column ?? 'one colour'} in ${c.callMs.toFixed(0)} ms, drawn after ${c.frameMs.toFixed(0)} ms (${c.mode}, ${c.entries} entries)${c.fullMs === null ? '' : `, full detail after ${c.fullMs.toFixed(0)} ms`}`).join('; '));
    }
  }
  if (flags.has('--vrml') && !run.clusters) {
    const world = path.join(data, `page-${nodes}.wrl`);
    execFileSync(vantrel, ['-in', layout, '-out', world]);
    const size = fs.statSync(world).size;
    if (size > 500e6) {
      console.log(`${nodes} nodes, VRMLLoader: world ${mb(size)}: not tried, the text is longer than a browser's largest string`);
      continue;
    }
    const r = await openWorld(world);
    if (r.failed) console.log(`${nodes} nodes, VRMLLoader: world ${mb(size)}: FAILED ${r.failed} (peak ${mb(r.peak)})`);
    else console.log(`${nodes} nodes, VRMLLoader: world ${mb(size)}; read ${s(r.done.loaded - r.done.start)}; first frame ${s(r.done.drawn)} after opening; peak memory ${mb(r.peak)}`);
    fs.rmSync(world, { force: true });
  }
}
