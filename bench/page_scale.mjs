// The web page at scale: random layouts of 1k, 10k, 100k and 1M nodes (about
// three edges per node) from make_layout, each converted to a page and opened
// in headless Chromium (software rendering, one browser per page), and,
// for comparison, the same layout's VRML world opened with three.js's
// VRMLLoader in the same browser, with the same time limit.
//
//   node bench/page_scale.mjs VANTREL MAKE_LAYOUT DATA_FOLDER [NODES...] [--labels] [--vrml]
//
// Needs the npm packages of tests/page_browser (npm ci there). Prints, per
// layout: the page's size; the page's own load, measured inside it with
// performance.now (decode of the base64 blocks, building the instance
// matrices, handing the scene to WebGL); the time from opening the page to
// its first frame drawn (read back, so the software renderer has finished);
// triangles drawn; the peak memory of all Chromium processes (resident,
// summed); and the JavaScript heap. --labels also converts with labels on;
// --vrml adds the VRMLLoader runs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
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

async function openPage(file) {
  return measured(async (page) => {
    await page.goto(pathToFileURL(file).href, { timeout: kLimitMs });
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: kLimitMs, polling: 100 });
    const inside = await page.evaluate(() => ({
      timings: window.vantrel.timings,
      triangles: window.vantrel.triangles,
      heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
      labels: window.vantrel.labels ? { shown: window.vantrel.labels.shown, chooseMs: window.vantrel.labels.chooseMs } : null,
    }));
    // Label choice again, as a moving camera asks for it.
    if (inside.labels && inside.labels.chooseMs > 0) {
      inside.labels.again = await page.evaluate(() => {
        const v = window.vantrel;
        v.camera.position.set(3, 2, 12);
        v.camera.updateMatrixWorld();
        v.labels.update(v.camera);
        return v.labels.chooseMs;
      });
    }
    return inside;
  });
}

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

for (const nodes of sizes) {
  const layout = path.join(data, `page-${nodes}.uugxyz`);
  if (!fs.existsSync(layout)) execFileSync(makeLayout, [String(nodes), '6', '7', layout]);
  for (const labels of flags.has('--labels') ? [false, true] : [false]) {
    const page = path.join(data, `page-${nodes}${labels ? '-labels' : ''}.html`);
    const convertStart = performance.now();
    execFileSync(vantrel, ['-in', layout, '-out', page, ...(labels ? ['-showlabel', 'true'] : [])]);
    const convertMs = performance.now() - convertStart;
    const r = await openPage(page);
    const size = fs.statSync(page).size;
    if (r.failed) {
      console.log(`${nodes} nodes${labels ? ', labels' : ''}: page ${mb(size)}: FAILED ${r.failed} (${s(r.wallMs)}, peak ${mb(r.peak)})`);
      continue;
    }
    const t = r.timings;
    const own = t.submitted - t.start - (t.labelled - t.built);
    console.log(`${nodes} nodes${labels ? ', labels' : ''}: converted in ${s(convertMs)}; page ${mb(size)}; ` +
      `own load ${s(own)} (decode ${s(t.decoded - t.start)}, build ${s(t.built - t.decoded)}, hand to WebGL ${s(t.submitted - t.labelled)}); ` +
      `first frame ${s(t.drawn)} after opening (${s(r.wallMs)} to the end of the first check); ` +
      `${(r.triangles / 1e6).toFixed(2)} M triangles; peak memory ${mb(r.peak)}; JS heap ${mb(r.heap)}` +
      (r.labels ? `; ${r.labels.shown} labels, chosen in ${r.labels.chooseMs.toFixed(0)} ms (again: ${(r.labels.again ?? 0).toFixed(0)} ms)` : ''));
  }
  if (flags.has('--vrml')) {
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
