// A user's habits on a page with a node table, in headless Chromium with
// real events, on six clusters of 100 nodes whose table holds a numeric
// column with missing values (income), a size column and communities:
//   - sizes: the page opens sized by its `size` column; the size choice
//     offers the numeric columns and degree; sizeBy('degree') follows the
//     degrees the page counts;
//   - a numeric column with missing values stays numeric: ten ranges and
//     "no value", whose nodes are grey;
//   - a change never blanks the picture: with every full frame in slices
//     (as a large graph's), a recolour's first frame shows the nodes in
//     their new colours and no frame the window shows until full detail is
//     back has fewer lit pixels than both the one before the change and
//     the one it ends with (smaller nodes, a selection's dimming);
//   - the address's out-of-range cameras are ignored, and `f` fits;
//   - the arrow keys turn the camera about its point (Shift: finer), but
//     not while a choice has the focus;
//   - the PNG export: twice the window by default, or the size asked for,
//     with the legend drawn in where the window shows it;
//   - the light colour scheme where the browser prefers it, and the
//     button that changes it;
//   - on narrow windows (a phone upright and on its side) no panel covers
//     the control panel, and the readout keeps out of the legend;
//   - a table whose every node is in one community opens coloured by
//     degree and says why; a column of more than 20 categories says how
//     many share "other".
//
//   node check_habits.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { boxesUnder, decodePng, elementBox, launchBrowser, routeRequests } from './browser.mjs';

const [vantrel] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-habits-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

// Six clusters on a circle, each node joined to three of its cluster.
const kClusters = 6, kPer = 100, count = kClusters * kPer;
let seed = 12345;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const places = [], lists = Array.from({ length: count }, () => new Set());
for (let i = 0; i < count; ++i) {
  const c = Math.floor(i / kPer), a = (c / kClusters) * 2 * Math.PI;
  places.push([12 * Math.cos(a) + (random() - 0.5) * 5, 12 * Math.sin(a) + (random() - 0.5) * 5, (random() - 0.5) * 5]);
  for (let k = 0; k < 3; ++k) {
    const j = c * kPer + Math.floor(random() * kPer);
    if (j !== i) { lists[i].add(j); lists[j].add(i); }
  }
}
const edgeCount = lists.reduce((sum, l) => sum + l.size, 0) / 2;
const lines = [`${count} ${edgeCount}`];
for (let i = 0; i < count; ++i) lines.push(`${places[i].map((v) => v.toFixed(3)).join(' ')} ${[...lists[i]].filter((j) => j > i).map((j) => j + 1).join(' ')}`);
const layout = path.join(work, 'clusters.uugxyz');
fs.writeFileSync(layout, lines.join('\n') + '\n');
const missing = (i) => i % 50 === 7;
const income = (i) => (missing(i) ? (i % 100 === 7 ? '' : '  ') : String(20000 + ((i * 7919) % 600) * 100));
const size = (i) => 1 + (i % 9);
const rows = Array.from({ length: count }, (_, i) => `node ${i}\t${income(i)}\t${size(i)}\t${Math.floor(i / kPer)}`);
fs.writeFileSync(path.join(work, 'clusters.tsv'), ['label\tincome\tsize\tcommunity', ...rows].join('\n') + '\n');
const file = path.join(work, 'clusters.html');
execFileSync(vantrel, ['-in', layout, '-nodes', path.join(work, 'clusters.tsv'), '-out', file]);

// Each node's drawn radius over the world's, and its tint.
const drawnNodes = (page) => page.evaluate(() => {
  const v = window.vantrel, g = v.sphereMesh.geometry.attributes, m = v.spheres.instanceMatrix.array;
  return Array.from({ length: v.spheres.count }, (_, i) => ({
    factor: g.sphere.array[i * 16 + 3] / m[i * 16], tint: Array.from(g.tint.array.slice(i * 16, i * 16 + 3)) }));
});
const near = (a, b) => Math.abs(a - b) < 1e-4;
const factorFor = (value, low, high) => Math.sqrt(0.25 + 3.75 * (value - low) / (high - low));

async function sizes(page) {
  const options = await page.evaluate(() => [...document.querySelectorAll('#vantrel-size-by option')].map((o) => o.value));
  check(JSON.stringify(options) === '["","income","size","degree"]', `size choice: ${JSON.stringify(options)}`);
  const opened = await drawnNodes(page), chosen = await page.$eval('#vantrel-size-by', (s) => s.value);
  const wrong = opened.filter((n, i) => !near(n.factor, factorFor(size(i), 1, 9)));
  check(chosen === 'size' && wrong.length === 0, `opening sizes: by "${chosen}", ${wrong.length} radii not by the size column`);
  const by = await page.evaluate(() => window.vantrel.sizeBy('degree'));
  const degrees = await page.evaluate(() => [...window.vantrel.degrees()]);
  const low = Math.min(...degrees), high = Math.max(...degrees), sized = await drawnNodes(page);
  const off = sized.filter((n, i) => !near(n.factor, factorFor(degrees[i], low, high)));
  check(by === 'degree' && high > low && off.length === 0, `sizeBy('degree') returned ${by}: ${off.length} radii not by degree`);
  // Missing incomes take the smallest size.
  await page.evaluate(() => window.vantrel.sizeBy('income'));
  const byIncome = await drawnNodes(page);
  check(byIncome.every((n, i) => !missing(i) || near(n.factor, 0.5)), 'sizeBy(income): a node without income is not at the smallest size');
  console.log(`sizes: opened by size, then by degree (${low} to ${high}) and income`);
}

async function missingValues(page) {
  const legend = await page.evaluate(() => window.vantrel.colourBy('income'));
  const last = legend[legend.length - 1], nodes = await drawnNodes(page);
  const ranged = legend.slice(0, -1).reduce((sum, e) => sum + e.count, 0);
  const grey = nodes.filter((n, i) => missing(i) && n.tint.join() !== '128,128,128');
  check(legend.length === 11 && last.value === 'no value' && last.count === count / 50 && last.colour === '#808080' && ranged === count - count / 50,
    `income legend: ${JSON.stringify(legend.map((e) => [e.value, e.count]))}`);
  check(grey.length === 0, `income: ${grey.length} nodes without a value not grey`);
  console.log(`missing values: income in ${legend.length - 1} ranges and "no value (${last.count})"`);
}

// The window's picture as the browser shows it (defined in the page):
// lit pixels, and with `centres` the colour at each node's centre.
function pictureInPage() {
  window.windowPicture = (centres) => {
    const v = window.vantrel, canvas = v.renderer.domElement, P = v.camera.position.constructor, m = v.spheres.instanceMatrix.array;
    const copy = window.pictureCopy || (window.pictureCopy = document.createElement('canvas'));
    copy.width = canvas.width; copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let lit = 0;
    for (let k = 0; k < data.length; k += 4) if (data[k] + data[k + 1] + data[k + 2] > 30) ++lit;
    if (!centres) return { lit };
    v.camera.updateMatrixWorld();
    const colours = [];
    for (let i = 0; i < v.spheres.count; ++i) {
      const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
      const x = Math.round((q.x + 1) / 2 * copy.width - 0.5), y = Math.round((1 - q.y) / 2 * copy.height - 0.5);
      const o = (Math.min(Math.max(y, 0), copy.height - 1) * copy.width + Math.min(Math.max(x, 0), copy.width - 1)) * 4;
      colours.push([data[o], data[o + 1], data[o + 2]]);
    }
    return { lit, centres: colours };
  };
}
const windowPicture = (page) => page.evaluate(() => window.windowPicture(true));

// Lit pixels of the window at every animation frame from a change until
// full detail is drawn again, and the first frame's picture.
async function framesOfChange(page, change) {
  return page.evaluate(async (call) => {
    const v = window.vantrel, lits = [];
    let watching = true;
    const watch = () => { if (!watching) return; lits.push(window.windowPicture(false).lit); requestAnimationFrame(watch); };
    requestAnimationFrame(watch);
    const first = v.nextFrame(), begin = performance.now(), late = () => performance.now() - begin > 30000;
    // eslint-disable-next-line no-new-func
    new Function('v', call)(v);
    const firstFrame = await Promise.race([first, new Promise((resolve) => setTimeout(() => resolve({ mode: 'none in 30 s' }), 30000))]);
    const firstPicture = window.windowPicture(true);
    while ((v.refining || v.frameState !== 'full' || lits.length < 3) && !late()) await new Promise((resolve) => setTimeout(resolve, 20));
    watching = false;
    lits.push(window.windowPicture(false).lit);
    return { lits, firstPicture, firstMode: firstFrame.mode, parts: v.refined ? v.refined.parts : 0 };
  }, change);
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

async function noBlanking(page) {
  await page.evaluate(() => window.vantrel.sliceEveryFrame(60));
  // Smaller nodes or a selection's dimming darken the picture: no frame
  // between is darker than both the one before and the one it ends with.
  for (const [what, call] of [['recolour', "v.colourBy('income')"], ['resize', 'v.sizeBy(null)'], ['recolour again', 'v.colourBy(null)'],
    ['select', 'v.select(5)']]) {
    const before = await windowPicture(page);
    const frames = await framesOfChange(page, call);
    const after = await windowPicture(page);
    const darkest = Math.min(...frames.lits, frames.firstPicture.lit), least = Math.min(before.lit, after.lit);
    // The first frame is drawn over the picture as it stood: it keeps (as
    // good as) every lit pixel, the edges' too.
    check(frames.firstPicture.lit >= 0.995 * least, `${what}: the first frame has ${frames.firstPicture.lit} lit pixels, against ${before.lit} before and ${after.lit} after`);
    check(darkest >= 0.97 * least && frames.parts > 5,
      `${what}: ${before.lit} lit pixels before, ${after.lit} at the end, ${darkest} in the darkest frame (${frames.lits.length} frames, ${frames.parts} slices)`);
    check(frames.firstMode === 'simple', `${what}: the first frame after the change is ${frames.firstMode}, not a simple one`);
    let shown = '';
    if (what.startsWith('recolour')) {
      // The first frame shows the new colours: at each node whose centre the
      // change recoloured, nearer the full frame after than the one before.
      const moved = before.centres.map((c, i) => i).filter((i) => distance(before.centres[i], after.centres[i]) > 60);
      const nearer = moved.filter((i) => distance(frames.firstPicture.centres[i], after.centres[i]) < distance(frames.firstPicture.centres[i], before.centres[i]));
      check(moved.length > count / 4 && nearer.length >= 0.9 * moved.length, `${what}: ${nearer.length} of ${moved.length} recoloured nodes in their new colour in the first frame`);
      shown = `, ${nearer.length} of ${moved.length} recoloured nodes new in it`;
    }
    console.log(`${what}: a ${frames.firstMode} frame first${shown}, then ${frames.parts} slices off the window; lit pixels ${before.lit} before, at least ${darkest} after, ${after.lit} at the end`);
  }
  await page.evaluate(() => { window.vantrel.select(-1); window.vantrel.sliceEveryFrame(0); window.vantrel.sizeBy('size'); });
}

// The camera: finite, and a picture with the graph in it.
const view = (page) => page.evaluate(() => {
  const v = window.vantrel, p = v.camera.position, t = v.controls.target;
  return { position: [p.x, p.y, p.z], target: [t.x, t.y, t.z] };
});

async function addresses(context) {
  const fitted = await (async () => {
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
    const v = await view(page);
    await page.close();
    return v;
  })();
  for (const camera of ['1e308,0,0,0,0,0', '0,0,30,0,0,1e308', '1e308,1e308,1e308,0,0,0', '0,0,5,0,0,5', '-1e200,0,0,1e200,0,0', 'NaN,0,30,0,0,0']) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${pathToFileURL(file).href}#camera=${camera}&colour=community`);
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
    const opened = await view(page), picture = await windowPicture(page);
    // A drag, then f: the view fitted again.
    await page.mouse.move(400, 300);
    await page.mouse.down();
    await page.mouse.move(460, 330, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.press('f');
    await page.waitForFunction(() => !window.vantrel.flying, null, { timeout: 30000 });
    const refitted = await view(page);
    const same = (a, b) => a.position.concat(a.target).every((x, k) => Math.abs(x - b.position.concat(b.target)[k]) < 1e-3 * (1 + Math.abs(x)));
    check(same(opened, fitted) && picture.lit > 1000 && same(refitted, fitted) && errors.length === 0,
      `#camera=${camera}: opened at ${JSON.stringify(opened)} with ${picture.lit} lit pixels, f gives ${JSON.stringify(refitted)} ${errors.join('; ')}`);
    await page.close();
  }
  console.log('address: out-of-range cameras ignored, f fits');
}

// The angle (degrees) between two directions from the point the camera turns about.
const angle = (a, b) => {
  const u = a.position.map((x, k) => x - a.target[k]), w = b.position.map((x, k) => x - b.target[k]);
  const dot = u.reduce((s, x, k) => s + x * w[k], 0), len = (q) => Math.hypot(...q);
  return { degrees: Math.acos(Math.min(1, dot / len(u) / len(w))) * 180 / Math.PI, ratio: len(w) / len(u) };
};

async function arrowKeys(page) {
  await page.evaluate(() => { document.activeElement.blur(); window.vantrel.fit(); });
  const cases = [['ArrowLeft', 5, 1], ['ArrowRight', 5, 0], ['ArrowUp', 5, 1], ['ArrowDown', 5, 2], ['Shift+ArrowLeft', 1, 0]];
  for (const [key, degrees, axis] of cases) {
    const before = await view(page);
    await page.keyboard.press(key);
    const after = await view(page), turned = angle(before, after);
    // Left and right turn about the vertical: the height stays.
    const vertical = key.includes('Left') || key.includes('Right');
    check(Math.abs(turned.degrees - degrees) < 0.05 && Math.abs(turned.ratio - 1) < 1e-6 && (!vertical || Math.abs(after.position[1] - before.position[1]) < 1e-6),
      `${key}: turned ${turned.degrees.toFixed(3)} degrees (distance times ${turned.ratio}), axis ${axis}`);
  }
  // In the colour choice, the arrows are the choice's.
  await page.focus('#vantrel-colour-by');
  const before = await view(page);
  await page.keyboard.press('ArrowDown');
  const after = await view(page);
  check(angle(before, after).degrees < 1e-6, 'ArrowDown in the colour choice turned the camera');
  await page.evaluate(() => document.activeElement.blur());
  console.log('arrow keys: 5 degrees a press, 1 with Shift, none in the colour choice');
}

async function pngExport(page, browser) {
  await page.evaluate(() => window.vantrel.colourBy('community'));
  await page.waitForTimeout(300);
  const legend = await page.evaluate(() => ({
    swatches: [...document.querySelectorAll('#vantrel-legend .swatch')].map((e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, colour: getComputedStyle(e).backgroundColor.match(/\d+/g).map(Number) };
    }),
    title: (() => { const r = document.querySelector('#vantrel-legend .title').getBoundingClientRect(); return [r.x, r.y, r.right, r.bottom]; })(),
  }));
  for (const [scale, width] of [[undefined, 1600], [1, 800], [3, 2400]]) {
    const url = await page.evaluate((k) => window.vantrel.exportPicture(k), scale);
    const png = await decodePng(browser, Buffer.from(url.split(',')[1], 'base64')), f = png.width / 800;
    const at = (x, y) => { const o = (Math.round(y * f) * png.width + Math.round(x * f)) * 4; return [png.data[o], png.data[o + 1], png.data[o + 2]]; };
    const wrong = legend.swatches.filter((w) => distance(at(w.x, w.y), w.colour) > 12);
    let text = 0;
    const [x0, y0, x1, y1] = legend.title.map((v) => Math.round(v * f));
    for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (distance(at(x / f, y / f), [238, 238, 238]) < 60) ++text;
    check(png.width === width && png.height === width * 0.75 && legend.swatches.length === kClusters && wrong.length === 0 && text > 10 * f * f,
      `PNG at ${scale ?? 'the default'}: ${png.width}x${png.height}, ${wrong.length} of ${legend.swatches.length} swatches not drawn, ${text} title pixels`);
  }
  const back = await page.evaluate(async () => {
    const v = window.vantrel;
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { width: v.renderer.domElement.width, lit: window.windowPicture(false).lit };
  });
  check(back.width === 800 && back.lit > 1000, `after the export the window's picture is ${back.width} wide, ${back.lit} lit`);
  console.log('PNG: 2x the window by default, 1x and 3x as asked, the legend drawn in');
}

async function schemes(browser) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, colorScheme: 'light' });
  await context.addInitScript(pictureInPage);
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const corner = () => page.evaluate(() => {
    const c = document.createElement('canvas'), canvas = window.vantrel.renderer.domElement;
    c.width = canvas.width; c.height = canvas.height;
    const context = c.getContext('2d');
    context.drawImage(canvas, 0, 0);
    return { scheme: document.documentElement.dataset.scheme, pixel: Array.from(context.getImageData(2, 2, 1, 1).data.slice(0, 3)),
      panel: getComputedStyle(document.getElementById('vantrel-panel')).color };
  });
  const light = await corner();
  await page.click('#vantrel-scheme');
  await page.waitForTimeout(300);
  const dark = await corner();
  check(light.scheme === 'light' && light.pixel.every((c) => c > 240) && light.panel === 'rgb(26, 26, 34)',
    `light preference: ${JSON.stringify(light)}`);
  check(dark.scheme === 'dark' && dark.pixel.every((c) => c < 10) && dark.panel === 'rgb(238, 238, 238)', `the scheme button: ${JSON.stringify(dark)}`);
  await context.close();
  console.log(`schemes: light where the browser prefers it (background ${light.pixel}), dark after the button`);
}

// No panel over the control panel; the readout beside the legend.
async function narrowWindows(browser) {
  for (const [width, height] of [[390, 844], [844, 390], [320, 568]]) {
    const context = await browser.newContext({ viewport: { width, height } });
    await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
    const page = await context.newPage();
    await page.goto(`${pathToFileURL(file).href}#node=5&colour=community`);
    await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
    // Open "Sizes" (the panel grows), then hover a node for the readout.
    await page.click('#vantrel-panel summary');
    const target = await page.evaluate(() => {
      const v = window.vantrel, m = v.spheres.instanceMatrix.array, P = v.camera.position.constructor;
      for (let i = 0; i < v.spheres.count; ++i) {
        const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(v.camera);
        const x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
        if (v.pick(x, y) === i && i !== 5) return { x, y };
      }
      return null;
    });
    if (target) { await page.mouse.move(target.x, target.y); await page.waitForTimeout(200); }
    const panel = await elementBox(page, 'vantrel-panel');
    const others = {};
    for (const id of ['vantrel-node', 'vantrel-legend', 'vantrel-readout']) others[id] = await elementBox(page, id);
    const over = Object.entries(others).filter(([, box]) => box.x1 > box.x0 && boxesUnder([box], panel).length > 0).map(([id]) => id);
    const readoutOverLegend = boxesUnder([others['vantrel-readout']], others['vantrel-legend']).length > 0;
    const shown = Object.values(others).filter((b) => b.x1 > b.x0).length;
    check(over.length === 0 && !readoutOverLegend && shown === 3,
      `${width}x${height}: ${over.join(', ') || 'nothing'} over the control panel ${JSON.stringify(panel)}, readout over the legend: ${readoutOverLegend} (${shown} of 3 panels shown)`);
    await context.close();
  }
  console.log('narrow windows: the node panel, the legend and the readout keep out of the control panel, the readout out of the legend');
}

async function oneCommunity(browser) {
  const table = ['label\tgroup\tcommunity', ...Array.from({ length: count }, (_, i) => `node ${i}\tg${i % 30}\t0`)].join('\n') + '\n';
  fs.writeFileSync(path.join(work, 'one.tsv'), table);
  const one = path.join(work, 'one.html');
  execFileSync(vantrel, ['-in', layout, '-nodes', path.join(work, 'one.tsv'), '-out', one]);
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await routeRequests(context, { offline: fs.readFileSync(one, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  await page.goto(pathToFileURL(one).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const opened = await page.evaluate(() => ({
    choice: document.getElementById('vantrel-colour-by').value, reason: document.querySelector('#vantrel-legend .reason')?.textContent,
    legend: window.vantrel.legend(), degrees: [...window.vantrel.degrees()] }));
  const distinct = new Set(opened.degrees).size, counted = opened.legend.reduce((sum, e) => sum + e.count, 0);
  check(opened.choice === 'degree' && /one community/.test(opened.reason || '') && opened.legend.length === Math.min(distinct, 21) && counted === count,
    `one community: opened coloured by "${opened.choice}" (${opened.reason}), ${opened.legend.length} entries for ${distinct} degrees`);
  const groups = await page.evaluate(() => {
    const legend = window.vantrel.colourBy('group');
    return { legend, text: [...document.querySelectorAll('#vantrel-legend button')].at(-1).textContent };
  });
  const other = groups.legend.at(-1);
  check(other.value === 'other' && other.groups === 10 && other.count === count / 3 && groups.text === `other: 10 more (${count / 3})`,
    `30 groups: the last entry ${JSON.stringify(other)}, "${groups.text}"`);
  await context.close();
  console.log(`one community: opened by degree ("${opened.reason}"); 30 groups: "${groups.text}"`);
}

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.addInitScript(pictureInPage);
  await routeRequests(context, { offline: fs.readFileSync(file, 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  await noBlanking(page);  // first: the first change after the opening too
  await sizes(page);
  await missingValues(page);
  await arrowKeys(page);
  await pngExport(page, browser);
  await addresses(context);
  await schemes(browser);
  await narrowWindows(browser);
  await oneCommunity(browser);
  check(errors.length === 0, `errors: ${errors.join('; ')}`);
  await context.close();
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'habits: sizes, missing values, changes, the address and the arrow keys as they should be' : `${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
