// Explores pages in headless Chromium as a user would, with real mouse and
// keyboard events, with no network at all, and checks what the page answers:
//   - on open every sphere stands inside the window (fit), and `f` fits
//     again after a drag; `v` goes to the world's viewpoint (0, 0, 20);
//   - hovering a sphere's projected centre names it in #vantrel-readout
//     (node, 1-based id, neighbours as the layout has them);
//   - a click selects it: window.vantrel.selection holds the node and its
//     neighbours as the layout file gives them; Escape and a click on empty
//     space clear it;
//   - search by number, by `id N`, and a number out of range; the node
//     found is at the window's centre with every neighbour inside it;
//   - the wheel zooms towards the pointer; a double-click flies to a node;
//   - labels between 10 and 40 pixels high, never two over each other,
//     never under the control panel, dimmed where a selection dims;
//   - the snapshot is an opaque picture that is not all background; the
//     help and info overlays open;
//   - an edge passing in front of a sphere is drawn over it, and a full
//     frame drawn in slices is the whole frame;
//   - no request (none at all when three.js is in the page) and no console
//     error.
//
//   node check_explore.mjs VANTREL EXAMPLES_FOLDER
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { boxesUnder, decodePng, elementBox, labelBoxesOf, launchBrowser, routeRequests } from './browser.mjs';

const [vantrel, examples] = process.argv.slice(2);
const kViewport = { width: 800, height: 600 };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-explore-'));
let failures = 0;
function fail(what) {
  console.log(`FAIL: ${what}`);
  ++failures;
}
function check(ok, what) {
  if (!ok) fail(what);
  return ok;
}

// Each node's neighbours with a drawn edge, from the layout file: node j's
// list entries n > j (the scene draws an edge of any length these fixtures
// have), both ways, each once.
function layoutNeighbours(file) {
  const all = fs.readFileSync(file, 'utf8').split('\n');
  const lines = all.slice(all.findIndex((l) => !l.startsWith('%')));  // comments only before the header
  const count = Number(lines[0].trim().split(/\s+/)[0]);
  const sets = Array.from({ length: count }, () => new Set());
  for (let j = 0; j < count; ++j) {
    const fields = lines[j + 1].trim().split(/\s+/).map(Number);
    for (const id of fields.slice(3)) {
      const n = id - 1;
      if (n > j && n < count) { sets[j].add(n); sets[n].add(j); }
    }
  }
  return sets.map((s) => [...s].sort((a, b) => a - b));
}

// A page that embeds three.js is opened with no network at all; one built
// without it gets three.js answered from the npm copy (and nothing else).
async function open(file) {
  const context = await (await browserPromise).newContext({ viewport: kViewport });
  const embedded = fs.readFileSync(file, 'latin1').includes('id="vantrel-program"');
  const log = await routeRequests(context, { offline: embedded });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  return { context, page, errors, log, embedded };
}

// Every sphere's projected centre and radius (pixels), its distance, and
// whether its centre's ray meets it before any other sphere (computed here,
// not by the page's picking).
function project(page) {
  return page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, s = v.nodeScale.value;
    camera.updateMatrixWorld();
    const P = camera.position.constructor;
    const right = new P(1, 0, 0).applyQuaternion(camera.quaternion);
    const list = [];
    for (let i = 0; i < v.spheres.count; ++i) {
      const c = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]), r = m[i * 16] * s;
      const q = c.clone().project(camera), e = c.clone().addScaledVector(right, r).project(camera);
      const x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
      list.push({ i, x, y, z: q.z, r: Math.hypot((e.x + 1) / 2 * innerWidth - x, (1 - e.y) / 2 * innerHeight - y), d: c.distanceTo(camera.position), c: c.toArray(), radius: r });
    }
    const eye = camera.position;
    for (const a of list) {
      const dir = new P(...a.c).sub(eye).normalize();
      let best = -1, bestT = Infinity;
      for (const b of list) {
        const oc = new P(...b.c).sub(eye), t0 = oc.dot(dir), q = oc.lengthSq() - t0 * t0;
        if (t0 <= 0 || q > b.radius * b.radius) continue;
        const t = t0 - Math.sqrt(b.radius * b.radius - q);
        if (t < bestT) { bestT = t; best = b.i; }
      }
      a.first = best === a.i;
    }
    return list;
  });
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const browserPromise = launchBrowser();

try {
  const browser = await browserPromise;
  const layout = path.join(examples, 'c60.uugxyz');
  const neighbours = layoutNeighbours(layout);
  const file = path.join(work, 'c60.html');
  execFileSync(vantrel, ['-in', layout, '-out', file, '-showlabel', 'true']);
  const { context, page, errors, log, embedded } = await open(file);
  try {
    // Fit on open: every sphere wholly inside the window.
    let spheres = await project(page);
    const outside = spheres.filter((p) => !(p.x - p.r >= 0 && p.x + p.r <= kViewport.width && p.y - p.r >= 0 && p.y + p.r <= kViewport.height && p.z < 1));
    check(outside.length === 0, `fit: ${outside.length} spheres reach outside the window (first ${JSON.stringify(outside[0])})`);
    const spread = Math.max(...spheres.map((p) => p.y)) - Math.min(...spheres.map((p) => p.y));
    check(spread > kViewport.height * 0.6, `fit: the graph spans only ${spread.toFixed(0)} of ${kViewport.height} pixels`);
    const direction = await page.evaluate(() => window.vantrel.camera.getWorldDirection(new window.vantrel.camera.position.constructor()).toArray());
    check(direction[2] < -0.999, `fit: the camera looks along ${direction}, not -z`);

    // Hover: a sphere that is the first thing on its centre's ray, the one
    // nearest the window's centre.
    const candidates = spheres.filter((p) => p.first && p.r > 4).sort((a, b) =>
      Math.hypot(a.x - 400, a.y - 300) - Math.hypot(b.x - 400, b.y - 300));
    const target = candidates[0];
    await page.mouse.move(10, 10);
    await page.mouse.move(target.x, target.y, { steps: 4 });
    await page.waitForFunction((i) => document.getElementById('vantrel-readout').textContent.includes(`node ${i} `), target.i, { timeout: 5000 })
      .catch(() => {});
    const readout = await page.evaluate(() => document.getElementById('vantrel-readout').textContent);
    const n = neighbours[target.i].length;
    check(readout.startsWith(`node ${target.i} · id ${target.i + 1} · ${n} neighbour`), `hover: the readout at sphere ${target.i} reads "${readout}"`);
    const pick = await page.evaluate(() => window.vantrel.pickMs);
    console.log(`hover: "${readout}" (picked in ${pick.toFixed(2)} ms)`);

    // Click: the selection is the node and its neighbours from the layout.
    await page.mouse.click(target.x, target.y);
    let selection = await page.evaluate(() => window.vantrel.selection);
    check(same(selection, { node: target.i, neighbours: neighbours[target.i] }), `click: the selection is ${JSON.stringify(selection)}, the layout gives ${target.i}: ${neighbours[target.i]}`);
    const highlighted = await page.evaluate(() => {
      const marks = window.vantrel.sphereMarks;
      return [...marks].map((m, i) => [m, i]).filter(([m]) => m > 0).map(([m, i]) => `${i}:${m}`);
    });
    check(highlighted.length === neighbours[target.i].length + 1, `click: ${highlighted.length} spheres highlighted`);
    await page.keyboard.press('Escape');
    selection = await page.evaluate(() => window.vantrel.selection);
    check(selection === null, `Escape: the selection is ${JSON.stringify(selection)}`);
    await page.mouse.click(target.x, target.y);
    await page.mouse.click(3, kViewport.height - 3);
    selection = await page.evaluate(() => window.vantrel.selection);
    check(selection === null, `a click on empty space: the selection is ${JSON.stringify(selection)}`);
    console.log(`click: node ${target.i} with ${n} neighbours selected; Escape and empty space clear it`);

    // Search: a number, an id, a number out of range.
    for (const [text, node] of [['7', 7], ['id 13', 12], ['  42 ', 42]]) {
      await page.fill('#vantrel-search', text);
      await page.press('#vantrel-search', 'Enter');
      await page.waitForTimeout(800);  // the flight
      selection = await page.evaluate(() => window.vantrel.selection);
      check(selection && selection.node === node && same(selection.neighbours, neighbours[node]), `search "${text}": the selection is ${JSON.stringify(selection)}`);
      const at = (await project(page))[node];
      check(Math.hypot(at.x - 400, at.y - 300) < 20, `search "${text}": node ${node} is at (${at.x.toFixed(0)}, ${at.y.toFixed(0)}), not at the window's centre`);
      const places = await project(page), outside = neighbours[node].filter((n) => !(places[n].x >= 0 && places[n].x <= kViewport.width && places[n].y >= 0 && places[n].y <= kViewport.height));
      check(outside.length === 0, `search "${text}": neighbours ${JSON.stringify(outside)} of node ${node} are outside the window`);
    }
    for (const [text, pattern] of [['60', /No node 60: the nodes are numbered 0 to 59/], ['id 0', /No id 0: the layout's ids run from 1 to 60/], ['id 61', /No id 61/]]) {
      await page.fill('#vantrel-search', text);
      await page.press('#vantrel-search', 'Enter');
      const message = await page.evaluate(() => document.getElementById('vantrel-message').textContent);
      check(pattern.test(message), `search "${text}": the message reads "${message}"`);
    }
    console.log('search: by number, by id, and out of range');
    await page.keyboard.press('Escape');

    // v: the world's viewpoint; f after a drag: the whole graph again.
    await page.mouse.click(3, kViewport.height - 3);
    await page.keyboard.press('v');
    const eye = await page.evaluate(() => window.vantrel.camera.position.toArray());
    check(Math.hypot(eye[0], eye[1], eye[2] - 20) < 1e-6, `v: the camera is at ${eye}`);
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.move(500, 350, { steps: 8 });
    await page.mouse.up();
    await page.keyboard.press('f');
    await page.waitForTimeout(700);
    spheres = await project(page);
    const out = spheres.filter((p) => !(p.x - p.r >= 0 && p.x + p.r <= kViewport.width && p.y - p.r >= 0 && p.y + p.r <= kViewport.height));
    check(out.length === 0, `f after a drag: ${out.length} spheres outside the window`);
    console.log('keys: v goes to (0, 0, 20); f fits the whole graph again after a drag');

    // The wheel zooms towards the pointer: the sphere under it stays there
    // and grows.
    const under = spheres.filter((p) => p.first && Math.hypot(p.x - 400, p.y - 300) > 150).sort((a, b) => b.r - a.r)[0];
    await page.mouse.move(under.x, under.y);
    for (let k = 0; k < 3; ++k) { await page.mouse.wheel(0, -200); await page.waitForTimeout(50); }
    await page.waitForTimeout(200);
    const zoomed = (await project(page))[under.i];
    check(zoomed.r > under.r * 1.3 && Math.hypot(zoomed.x - under.x, zoomed.y - under.y) < 0.25 * Math.hypot(under.x - 400, under.y - 300),
      `wheel at sphere ${under.i} (${under.x.toFixed(0)}, ${under.y.toFixed(0)}, r ${under.r.toFixed(1)}): it is now at (${zoomed.x.toFixed(0)}, ${zoomed.y.toFixed(0)}, r ${zoomed.r.toFixed(1)})`);
    console.log(`wheel: sphere ${under.i} grew from ${under.r.toFixed(1)} to ${zoomed.r.toFixed(1)} px and moved ${Math.hypot(zoomed.x - under.x, zoomed.y - under.y).toFixed(1)} px`);

    // Double-click flies to the node under the pointer.
    await page.keyboard.press('f');
    await page.waitForTimeout(600);
    spheres = await project(page);
    const far = spheres.filter((p) => p.first && p.r > 4).sort((a, b) => Math.hypot(b.x - 400, b.y - 300) - Math.hypot(a.x - 400, a.y - 300))[0];
    await page.mouse.dblclick(far.x, far.y);
    await page.waitForTimeout(900);
    // The double-click's first click selects the node, so the flight
    // frames it with its neighbours, nearer than the fitted view.
    const after = await project(page), flown = after[far.i];
    const unseen = neighbours[far.i].filter((n) => !(after[n].x >= 0 && after[n].x <= 800 && after[n].y >= 0 && after[n].y <= 600));
    check(Math.hypot(flown.x - 400, flown.y - 300) < 20 && flown.r > far.r * 1.3 && unseen.length === 0,
      `double-click on sphere ${far.i}: it is at (${flown.x.toFixed(0)}, ${flown.y.toFixed(0)}), r ${flown.r.toFixed(1)}, neighbours ${JSON.stringify(unseen)} outside`);
    console.log(`double-click: flew to sphere ${far.i} (now ${flown.r.toFixed(0)} px across)`);

    // Labels: 10 to 40 px high, no two overlapping, after the fit.
    await page.keyboard.press('f');
    await page.waitForTimeout(900);
    const labelBoxes = await labelBoxesOf(page);
    let overlaps = 0;
    for (let p = 0; p < labelBoxes.length; ++p) {
      for (let q = p + 1; q < labelBoxes.length; ++q) {
        const a = labelBoxes[p], b = labelBoxes[q];
        if (a.x0 < b.x1 - 1 && b.x0 < a.x1 - 1 && a.y0 < b.y1 - 1 && b.y0 < a.y1 - 1) ++overlaps;
      }
    }
    const heights = labelBoxes.map((b) => b.h);
    check(labelBoxes.length >= 30 && overlaps === 0 && Math.min(...heights) >= 10 && Math.max(...heights) <= 40,
      `labels: ${labelBoxes.length} shown, ${overlaps} overlapping pairs, heights ${Math.min(...heights)} to ${Math.max(...heights)}`);

    // Zoomed in until the graph runs under the control panel: no label
    // there.
    await page.mouse.move(400, 300);
    for (let k = 0; k < 4; ++k) await page.mouse.wheel(0, -300);
    await page.waitForTimeout(900);
    const panel = await elementBox(page, 'vantrel-panel');
    const zoomedBoxes = await labelBoxesOf(page);
    const covered = boxesUnder(zoomedBoxes, panel);
    check(zoomedBoxes.length > 0 && covered.length === 0, `labels: ${covered.length} of ${zoomedBoxes.length} under the panel ${JSON.stringify(panel)}`);
    await page.keyboard.press('f');
    await page.waitForTimeout(900);

    // A selection dims the labels of the nodes it dims, and only those.
    const dimmed = await page.evaluate(() => {
      const v = window.vantrel;
      v.select(0);
      const lit = new Set([0, ...v.selection.neighbours]), l = v.labels, shown = l.mesh.geometry.attributes.shown.array;
      let wrong = 0, faint = 0;
      for (let g = 0; g < l.glyphCount; ++g) {
        if (!shown[g]) continue;
        if (shown[g] === 2) ++faint;
        if ((shown[g] === 2) === lit.has(l.glyphNodes[g])) ++wrong;
      }
      v.select(-1);
      return { wrong, faint };
    });
    check(dimmed.wrong === 0 && dimmed.faint > 0, `labels with a selection: ${dimmed.faint} glyphs dimmed, ${dimmed.wrong} wrongly`);
    console.log(`labels: ${labelBoxes.length} of 60 shown, none overlapping, ${Math.min(...heights).toFixed(1)} to ${Math.max(...heights).toFixed(1)} px high`);

    // The snapshot: an opaque picture, not all background.
    const url = await page.evaluate(() => window.vantrel.snapshot());
    const png = await decodePng(browser, Buffer.from(url.split(',')[1], 'base64'));
    let lit = 0, clear = 0;
    for (let k = 0; k < png.width * png.height; ++k) {
      if (png.data[k * 4] + png.data[k * 4 + 1] + png.data[k * 4 + 2] > 30) ++lit;
      if (png.data[k * 4 + 3] !== 255) ++clear;
    }
    check(url.startsWith('data:image/png;base64,') && lit > 5000 && clear === 0, `snapshot: ${lit} pixels lit, ${clear} not opaque`);
    console.log(`snapshot: ${png.width}x${png.height}, ${lit} pixels lit, all opaque`);

    // Overlays.
    await page.keyboard.press('?');
    await page.keyboard.press('i');
    await page.waitForTimeout(600);
    const overlays = await page.evaluate(() => ({
      help: !document.getElementById('vantrel-help').hidden && document.getElementById('vantrel-help').textContent,
      info: !document.getElementById('vantrel-info').hidden && document.getElementById('vantrel-info').textContent,
    }));
    check(overlays.help && /double-click/.test(overlays.help) && /Escape/.test(overlays.help), `?: the help overlay is ${JSON.stringify(overlays.help)}`);
    check(overlays.info && /60 spheres, 90 cylinders/.test(overlays.info) && /ms/.test(overlays.info), `i: the info overlay is ${JSON.stringify(overlays.info)}`);
    console.log('overlays: help and info open');

    for (const e of errors) fail(`c60: ${e}`);
    for (const u of [...log.refused, ...(embedded ? log.served : [])]) fail(`c60: the page asked for ${u}`);
  } finally {
    await context.close();
  }

  // An edge in front of a sphere: nodes 1 and 2 joined in front of node 3,
  // which is joined to node 4 behind it. At node 3's projected centre the
  // edge shows; beside the edge, the sphere.
  {
    const fixture = path.join(work, 'front.uugxyz');
    fs.writeFileSync(fixture, '4 2\n-1 0 0.1 2\n1 0 0.1\n0 0 0 4\n0 0 -1\n');
    const html = path.join(work, 'front.html');
    execFileSync(vantrel, ['-in', fixture, '-out', html]);
    const opened = await open(html);
    try {
      const at = (await project(opened.page))[2];
      const url = await opened.page.evaluate(() => window.vantrel.snapshot());
      const png = await decodePng(browser, Buffer.from(url.split(',')[1], 'base64'));
      const colour = (x, y) => { const k = (Math.round(y) * png.width + Math.round(x)) * 4; return [png.data[k], png.data[k + 1], png.data[k + 2]]; };
      const centre = colour(at.x, at.y), beside = colour(at.x, at.y + at.r * 0.75);
      const isEdge = ([r, , b]) => b > 1.3 * r && b > 40;
      const isNode = ([r, g, b]) => r > 40 && b < 0.9 * g;
      check(isEdge(centre), `edge in front: at sphere 2's centre (${at.x.toFixed(0)}, ${at.y.toFixed(0)}, r ${at.r.toFixed(1)}) the colour is ${centre}, not the edge's`);
      check(isNode(beside), `edge in front: beside the edge the colour is ${beside}, not the node's`);
      for (const e of opened.errors) fail(`front: ${e}`);
      console.log(`edge in front of a sphere: the edge's colour ${centre} over the sphere, the sphere's ${beside} beside it`);
    } finally {
      await opened.context.close();
    }
  }

  // A full frame drawn in slices (one shape a slice: spheres, then edges
  // over them, into the kept picture) is the whole frame: the same pixels,
  // an edge in front of a sphere still over it.
  {
    const c60 = path.join(work, 'c60-plain.html');
    execFileSync(vantrel, ['-in', path.join(examples, 'c60.uugxyz'), '-out', c60]);
    for (const [name, html] of [['front', path.join(work, 'front.html')], ['c60', c60]]) {
      const opened = await open(html);
      try {
        const pictures = await opened.page.evaluate(async () => {
          const v = window.vantrel, whole = v.snapshot();
          const slicing = v.drawInSlices(1), during = [v.frameState, v.refining];
          await slicing;
          return { whole, sliced: v.renderer.domElement.toDataURL('image/png'), parts: v.refined.parts,
            states: [...during, v.frameState, v.refining] };
        });
        // The frame machine: sliced while the slices are drawn, full after.
        check(pictures.states.join() === 'sliced,true,full,false', `sliced frame of ${name}: frame states ${pictures.states}`);
        const [a, b] = await Promise.all([pictures.whole, pictures.sliced].map((url) => decodePng(browser, Buffer.from(url.split(',')[1], 'base64'))));
        let differ = 0, lit = 0;
        for (let k = 0; k < a.width * a.height; ++k) {
          let d = 0;
          for (let c = 0; c < 3; ++c) d = Math.max(d, Math.abs(a.data[k * 4 + c] - b.data[k * 4 + c]));
          if (d > 8) ++differ;
          if (b.data[k * 4] + b.data[k * 4 + 1] + b.data[k * 4 + 2] > 30) ++lit;
        }
        check(a.width === b.width && differ === 0 && lit > 500, `sliced frame of ${name}: ${differ} pixels differ from the whole frame, ${lit} lit, in ${pictures.parts} slices`);
        for (const e of opened.errors) fail(`sliced ${name}: ${e}`);
        console.log(`sliced frame of ${name}: ${pictures.parts} slices, the same ${lit} lit pixels as the whole frame`);
      } finally {
        await opened.context.close();
      }
    }
  }

  // A cylinder shorter than a step of the page's grid (both ends on one
  // point): a finite matrix along the edge, of the edge's height.
  {
    const fixture = path.join(work, 'short.uugxyz');
    fs.writeFileSync(fixture, '3 2\n0 0 0 2\n0.02000003 0 0 1\n1 0 0\n');
    const html = path.join(work, 'short.html');
    execFileSync(vantrel, ['-in', fixture, '-out', html]);
    const wrl = path.join(work, 'short.wrl');
    execFileSync(vantrel, ['-in', fixture, '-out', wrl]);
    const height = Number(/height (\S+)/.exec(fs.readFileSync(wrl, 'utf8'))[1]);
    const opened = await open(html);
    try {
      const matrix = await opened.page.evaluate(() => Array.from(window.vantrel.cylinders.instanceMatrix.array.slice(0, 16)));
      const axis = Math.hypot(matrix[4], matrix[5], matrix[6]);
      check(matrix.every(Number.isFinite) && axis > 0 && Math.abs(axis - height) <= 1e-6 && Math.abs(Math.abs(matrix[4]) - axis) <= 1e-4 * axis,
        `short cylinder: the matrix is ${matrix}, the world's height ${height}`);
      for (const e of opened.errors) fail(`short: ${e}`);
      console.log(`short cylinder: a finite matrix along x, height ${axis.toExponential(3)} (the world's ${height})`);
    } finally {
      await opened.context.close();
    }
  }
} catch (error) {
  fail(error.stack || error.message);
} finally {
  await (await browserPromise).close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures === 0) console.log('page-explore: every check passed');
process.exit(failures === 0 ? 0 : 1);
