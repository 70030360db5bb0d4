// Opens the page of every example in headless Chromium, with labels, without
// labels and without edges, and checks it against the VRML world that the
// converter writes for the same layout, as three.js's VRMLLoader reads it:
//   - no console error and no page error; nothing fetched (three.js is in
//     the page, or, in a build without it, only three.js);
//   - as many sphere and cylinder instances as the world has Sphere and
//     Cylinder nodes, each at the same place within 1e-4 (sphere centre and
//     radius; both cylinder ends and the radius);
//   - with labels, each sphere's label text at its centre, as in the world;
//   - the same with the page's own base64 decoder (setFromBase64 removed);
//   - the page's snapshot is not all background and shows the node colour
//     where the sphere nearest the camera projects.
// Then: a layout without nodes (a message, no NaN); a page of several data
// blocks, against the world's numbers, and its
// labels (the nearest spheres); offline, a page that embeds three.js opens
// with no request and a damaged one says so; a page that loads three.js
// from its address shows its status line offline or with a wrong hash, and
// one pointed at a copy of three.js by ?three= loads it from there.
//
//   node check_pages.mjs VANTREL EXAMPLES_FOLDER [quick]
// quick: the C60 example and the offline checks only.
// Exit 0 when every check passes, 1 otherwise.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import * as THREE from 'three';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { decodePng, launchBrowser, routeRequests, threeFolder } from './browser.mjs';

const [vantrel, examples, mode] = process.argv.slice(2);
const quick = mode === 'quick';
const kTolerance = 1e-4;
const kViewport = { width: 640, height: 480 };
const variants = [
  { name: 'labels', flags: ['-showlabel', 'true'] },
  { name: 'plain', flags: [] },
  { name: 'no edges', flags: ['-showedge', 'false'] },
  // The page's own base64 decoder, for browsers without setFromBase64.
  { name: 'own decoder', flags: [], init: () => { delete Uint8Array.prototype.setFromBase64; } },
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-page-'));
let failures = 0;
function fail(what) {
  console.log(`FAIL: ${what}`);
  ++failures;
}

// The shapes of a world as VRMLLoader places them, in the world's order, and
// the label strings of its Text nodes.
function readWorld(file) {
  const text = fs.readFileSync(file, 'utf8');
  const scene = new VRMLLoader().parse(text, '');
  scene.updateMatrixWorld(true);
  const spheres = [], cylinders = [];
  scene.traverse((object) => {
    if (!object.isMesh || object.material.side === THREE.BackSide) return;  // the sky
    const p = object.geometry.parameters;
    if (object.geometry.type === 'SphereGeometry') {
      const centre = new THREE.Vector3().setFromMatrixPosition(object.matrixWorld);
      spheres.push({ centre: centre.toArray(), radius: p.radius });
    } else if (object.geometry.type === 'CylinderGeometry') {
      const ends = [1, -1].map((s) => new THREE.Vector3(0, s * p.height / 2, 0).applyMatrix4(object.matrixWorld).toArray());
      cylinders.push({ ends, radius: p.radiusTop });
    }
  });
  const labels = [...text.matchAll(/string \[ "([^"]*)" \]/g)].map((m) => m[1]);
  return { spheres, cylinders, labels };
}

// What the page shows, read from its three.js objects.
function readPage(page) {
  return page.evaluate(() => {
    const v = window.vantrel;
    const columnLength = (e, c) => Math.hypot(e[c * 4], e[c * 4 + 1], e[c * 4 + 2]);
    const spheres = [], cylinders = [];
    const m = new v.spheres.matrixWorld.constructor();
    const radius = v.shapes.sphereRadius;
    for (let i = 0; i < v.spheres.count; ++i) {
      v.spheres.getMatrixAt(i, m);
      const e = m.elements;
      spheres.push({ centre: [e[12], e[13], e[14]], radius: columnLength(e, 0) * radius });
    }
    if (v.cylinders) {
      const p = { height: v.shapes.cylinderHeight, radiusTop: v.shapes.cylinderRadius };
      for (let i = 0; i < v.cylinders.count; ++i) {
        v.cylinders.getMatrixAt(i, m);
        const e = m.elements;
        const end = (s) => [0, 1, 2].map((a) => e[12 + a] + e[4 + a] * s * p.height / 2);
        cylinders.push({ ends: [end(1), end(-1)], radius: columnLength(e, 0) * p.radiusTop });
      }
    }
    // Labels: runs of digit quads that share an anchor, in order.
    const labels = [];
    if (v.labels) {
      const g = v.labels.mesh.geometry;
      const anchor = g.attributes.anchor.array, glyph = g.attributes.glyph.array;
      for (let n = 0; n < g.instanceCount; ++n) {
        if (glyph[n * 2 + 1] === 0) labels.push({ text: '', anchor: [anchor[n * 3], anchor[n * 3 + 1], anchor[n * 3 + 2]] });
        labels[labels.length - 1].text += String(glyph[n * 2]);
      }
    }
    // Where a sphere projects, in pixels of the window: the one nearest the
    // camera among those wholly in view (the fewest shapes stand in front
    // of it; edges in front of a sphere are drawn over it).
    let first = null;
    const camera = v.camera;
    const toPixel = (p) => { const q = p.clone().project(camera); return [(q.x + 1) / 2 * innerWidth, (1 - q.y) / 2 * innerHeight, q.z]; };
    const right = new camera.up.constructor(1, 0, 0).applyQuaternion(camera.quaternion);
    for (let i = 0; i < spheres.length; ++i) {
      const centre = new camera.position.constructor(...spheres[i].centre);
      const c = toPixel(centre), e = toPixel(centre.clone().addScaledVector(right, spheres[i].radius * v.nodeScale.value));
      const r = Math.hypot(e[0] - c[0], e[1] - c[1]);
      const d = centre.distanceTo(camera.position);
      if (c[2] < 1 && c[0] - r >= 0 && c[0] + r < innerWidth && c[1] - r >= 0 && c[1] + r < innerHeight && (!first || d < first.d)) first = { index: i, x: c[0], y: c[1], r, d };
    }
    return { spheres, cylinders, labels, first, timings: v.timings, triangles: v.triangles, decoder: v.decoder };
  });
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

function compare(name, world, shown, withLabels) {
  const problems = [];
  if (shown.spheres.length !== world.spheres.length) problems.push(`${shown.spheres.length} spheres, the world has ${world.spheres.length}`);
  if (shown.cylinders.length !== world.cylinders.length) problems.push(`${shown.cylinders.length} cylinders, the world has ${world.cylinders.length}`);
  let worst = 0;
  world.spheres.forEach((s, i) => {
    const p = shown.spheres[i];
    if (!p) return;
    const error = Math.max(distance(s.centre, p.centre), Math.abs(s.radius - p.radius));
    worst = Math.max(worst, error);
    if (!(error <= kTolerance)) problems.push(`sphere ${i} is ${error} away`);
  });
  world.cylinders.forEach((c, i) => {
    const p = shown.cylinders[i];
    if (!p) return;
    const same = Math.max(distance(c.ends[0], p.ends[0]), distance(c.ends[1], p.ends[1]));
    const swapped = Math.max(distance(c.ends[0], p.ends[1]), distance(c.ends[1], p.ends[0]));
    const error = Math.max(Math.min(same, swapped), Math.abs(c.radius - p.radius));
    worst = Math.max(worst, error);
    if (!(error <= kTolerance)) problems.push(`cylinder ${i} is ${error} away`);
  });
  if (withLabels) {
    // Every sphere's label, in order (a page of this size draws them all);
    // the world's Text of sphere i stands at the sphere's centre.
    if (shown.labels.length !== world.labels.length) problems.push(`${shown.labels.length} labels, the world has ${world.labels.length}`);
    world.labels.forEach((text, i) => {
      const label = shown.labels[i];
      if (!label || label.text !== text || !(distance(label.anchor, world.spheres[i].centre) <= kTolerance)) {
        problems.push(`label ${i} is ${JSON.stringify(label)}, the world has "${text}" at ${world.spheres[i].centre}`);
      }
    });
  } else if (shown.labels.length !== 0) {
    problems.push(`${shown.labels.length} labels drawn without -showlabel`);
  }
  for (const problem of problems.slice(0, 5)) fail(`${name}: ${problem}`);
  return worst;
}

// The node colour, lit and half transparent: a warm light yellow, red and
// green about equal and blue clearly lower.
function isNodeColour([r, g, b]) {
  return r >= 50 && g >= 0.8 * r && g <= 1.1 * r && b <= 0.9 * g;
}

function checkPicture(name, pixels, first) {
  const { width, height, data } = pixels;
  if (!first) {
    fail(`${name}: no sphere is in view`);
    return { lit: 0, colour: [] };
  }
  let lit = 0;
  for (let i = 0; i < width * height; ++i) {
    if (data[i * 4] + data[i * 4 + 1] + data[i * 4 + 2] > 30) ++lit;
  }
  if (lit < 100) fail(`${name}: the screenshot is background (${lit} pixels lit)`);
  // Points on a grid over the middle of the disc, leaving out the quarter
  // up and to the right of the centre, where the label runs: at least a third
  // of them must show the node colour (an edge seen through the sphere
  // tints the rest).
  let matches = 0, points = 0, colour = null;
  for (let i = -2; i <= 2; ++i) {
    for (let j = -2; j <= 2; ++j) {
      if (i > 0 && j < 0) continue;
      const x = Math.round(first.x + i * 0.25 * first.r), y = Math.round(first.y + j * 0.25 * first.r);
      const at = (y * width + x) * 4;
      const c = [data[at], data[at + 1], data[at + 2]];
      ++points;
      if (isNodeColour(c)) { ++matches; colour = colour || c; }
    }
  }
  if (matches * 3 < points) fail(`${name}: sphere ${first.index} at (${first.x.toFixed(0)}, ${first.y.toFixed(0)}) shows the node colour at ${matches} of ${points} points`);
  return { lit, colour, index: first.index, matches, points };
}

async function openPage(browser, url, options = {}, init = null) {
  const context = await browser.newContext({ viewport: kViewport });
  if (init) await context.addInitScript(init);
  const log = await routeRequests(context, options);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  await page.goto(url);
  return { context, page, errors, log };
}

let worldSpheres = [];  // of the page of several blocks
const browser = await launchBrowser();
try {
  const layouts = fs.readdirSync(examples).filter((f) => f.endsWith('.uugxyz') && (!quick || f === 'c60.uugxyz')).sort();
  if (layouts.length === 0) fail(`no examples in ${examples}`);
  for (const layout of layouts) {
    for (const variant of variants) {
      const base = path.join(work, path.basename(layout, '.uugxyz'));
      const name = `${layout} (${variant.name})`;
      execFileSync(vantrel, ['-in', path.join(examples, layout), '-out', `${base}.wrl`, ...variant.flags]);
      execFileSync(vantrel, ['-in', path.join(examples, layout), '-out', `${base}.html`, ...variant.flags]);
      const world = readWorld(`${base}.wrl`);
      const { context, page, errors, log } = await openPage(browser, pathToFileURL(`${base}.html`).href, {}, variant.init);
      try {
        await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
        const shown = await readPage(page);
        if (variant.init && shown.decoder !== 'own') fail(`${name}: decoded with ${shown.decoder}`);
        const worst = compare(name, world, shown, variant.name === 'labels');
        // The page's own snapshot: the canvas alone, without the panel.
        const snapshot = await page.evaluate(() => window.vantrel.snapshot());
        const picture = checkPicture(name, await decodePng(browser, Buffer.from(snapshot.split(',')[1], 'base64')), shown.first);
        for (const error of errors) fail(`${name}: ${error}`);
        for (const url of log.refused) fail(`${name}: the page asked for ${url}`);
        const t = shown.timings;
        console.log(`${name}: ${shown.spheres.length} spheres, ${shown.cylinders.length} cylinders, ` +
          `${shown.labels.length} labels, largest difference ${worst.toExponential(2)}, ` +
          `${picture.lit} pixels lit, sphere ${picture.index} in the node colour at ${picture.matches} of ${picture.points} points (${picture.colour}), drawn in ${(t.drawn - t.start).toFixed(0)} ms`);
      } catch (error) {
        fail(`${name}: ${error.message}`);
        for (const e of errors) fail(`${name}: ${e}`);
      } finally {
        await context.close();
      }
    }
  }

  // A layout without nodes: the page opens, says that the layout has no
  // nodes, and its camera and view are finite numbers; a search says the
  // same.
  {
    const base = path.join(work, 'empty');
    fs.writeFileSync(`${base}.uugxyz`, '0 0\n');
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-out', `${base}.html`]);
    const { context, page, errors } = await openPage(browser, pathToFileURL(`${base}.html`).href);
    try {
      await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
      const shown = await page.evaluate(() => {
        const v = window.vantrel;
        const search = document.getElementById('vantrel-search');
        search.value = '0';
        search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
        const numbers = [...v.camera.position.toArray(), ...v.controls.target.toArray(), v.camera.near, v.camera.far];
        return {
          status: document.getElementById('vantrel-status')?.textContent, numbers,
          message: document.getElementById('vantrel-message').textContent,
          readout: document.getElementById('vantrel-readout').textContent,
        };
      });
      const name = 'a layout without nodes', before = failures;
      if (shown.status !== 'This layout has no nodes.') fail(`${name}: the status line is ${JSON.stringify(shown.status)}`);
      if (!shown.numbers.every(Number.isFinite)) fail(`${name}: the camera is ${shown.numbers}`);
      if (shown.message !== 'This layout has no nodes.') fail(`${name}: a search says ${JSON.stringify(shown.message)}`);
      for (const error of errors) fail(`${name}: ${error}`);
      if (failures === before) console.log(`${name}: "${shown.status}", the camera at ${shown.numbers.slice(0, 3).join(', ')}, a search says so too`);
    } catch (error) {
      fail(`a layout without nodes: ${error.message}`);
    } finally {
      await context.close();
    }
  }

  // A page of several data blocks (250,000 nodes spread about, each joined
  // to the nodes a third and two thirds of the way round), with either decoder, against the world's
  // numbers read from its text (a world this large is beyond VRMLLoader):
  // every sphere's centre and radius, every cylinder's midpoint and height.
  if (!quick) {
    const nodes = 250000, base = path.join(work, 'blocks');
    const lines = [`${nodes} ${nodes}`];
    for (let i = 0; i < nodes; ++i) {
      lines.push(`${i * 7919 % 1000} ${i * 104729 % 1000} ${i * 13 % 1000} ${(i + 83333) % nodes + 1} ${(i + 166666) % nodes + 1}`);
    }
    fs.writeFileSync(`${base}.uugxyz`, lines.join('\n') + '\n');
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-out', `${base}.wrl`]);
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-out', `${base}.html`]);
    const blocks = (fs.readFileSync(`${base}.html`, 'latin1').match(/class="vantrel-data"/g) || []).length;
    const world = { spheres: [], cylinders: [] };
    const blockPattern = /Transform \{\n    (rotation 0 \S+ \S+ \S+\n    )?translation (\S+) (\S+) (\S+)\n[\s\S]*?(?:radius|height) (\S+)\n/g;
    for (const m of fs.readFileSync(`${base}.wrl`, 'latin1').matchAll(blockPattern)) {
      (m[1] ? world.cylinders : world.spheres).push([Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5])]);
    }
    fs.rmSync(`${base}.wrl`);
    worldSpheres = world.spheres;
    for (const variant of [variants[1], variants[3]]) {
      const name = `${nodes}-node page in ${blocks} blocks (${variant.name})`;
      const { context, page, errors } = await openPage(browser, pathToFileURL(`${base}.html`).href, {}, variant.init);
      try {
        await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 120000 });
        const shown = await page.evaluate(() => {
          const v = window.vantrel, s = v.spheres.instanceMatrix.array, c = v.cylinders.instanceMatrix.array;
          const spheres = [], cylinders = [];
          for (let i = 0; i < v.spheres.count; ++i) spheres.push(s[i * 16 + 12], s[i * 16 + 13], s[i * 16 + 14], s[i * 16] * v.shapes.sphereRadius);
          // midpoint and height: the translation and the length of the axis column
          for (let i = 0; i < v.cylinders.count; ++i) {
            const o = i * 16;
            cylinders.push(c[o + 12], c[o + 13], c[o + 14], Math.hypot(c[o + 4], c[o + 5], c[o + 6]) * v.shapes.cylinderHeight);
          }
          return { spheres, cylinders, decoder: v.decoder };
        });
        let worst = 0, wrong = 0;
        for (const [kind, list] of [['spheres', world.spheres], ['cylinders', world.cylinders]]) {
          if (shown[kind].length !== list.length * 4) fail(`${name}: ${shown[kind].length / 4} ${kind}, the world has ${list.length}`);
          list.forEach((w, i) => {
            const error = Math.max(...w.map((value, k) => Math.abs(value - shown[kind][i * 4 + k])));
            worst = Math.max(worst, error);
            if (!(error <= kTolerance) && wrong++ < 3) fail(`${name}: ${kind} ${i} is ${error} away`);
          });
        }
        if (blocks < 2) fail(`${name}: only ${blocks} block`);
        if (variant.init && shown.decoder !== 'own') fail(`${name}: decoded with ${shown.decoder}`);
        for (const error of errors) fail(`${name}: ${error}`);
        console.log(`${name}: ${world.spheres.length} spheres, ${world.cylinders.length} cylinders, largest difference ${worst.toExponential(2)}`);
      } catch (error) {
        fail(`${name}: ${error.message}`);
      } finally {
        await context.close();
      }
    }
  }

  // Labels of a page past the label limit: the spheres nearest the camera
  // among those in front of it (the world's sphere centres, the camera where
  // the page opens, looking along -z), each label at its sphere.
  if (!quick) {
    const base = path.join(work, 'blocks');
    execFileSync(vantrel, ['-in', `${base}.uugxyz`, '-out', `${base}-labels.html`, '-showlabel', 'true']);
    const name = 'labels of a 250000-node page';
    const { context, page, errors } = await openPage(browser, pathToFileURL(`${base}-labels.html`).href);
    try {
      await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 120000 });
      const shown = await readPage(page);
      const { limit, eye } = await page.evaluate(() => ({ limit: window.vantrel.labels.shown, eye: window.vantrel.camera.position.toArray() }));
      const away = (c) => c && c[2] < eye[2] ? Math.hypot(c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]) : Infinity;
      const distances = worldSpheres.map((c, i) => ({ i, d: away(c) }));
      distances.sort((a, b) => a.d - b.d);
      const last = distances[limit - 1].d;
      const must = new Set(distances.filter((e) => e.d < last - kTolerance).map((e) => e.i));
      let problems = 0;
      if (limit !== 5000 || shown.labels.length !== limit) { fail(`${name}: ${shown.labels.length} labels, ${limit} said`); ++problems; }
      for (const label of shown.labels) {
        const i = Number(label.text), c = worldSpheres[i];
        const d = away(c);
        must.delete(i);
        if (!(d <= last + kTolerance) || !(distance(label.anchor, c) <= kTolerance)) {
          if (problems++ < 3) fail(`${name}: label ${label.text} at ${label.anchor} is not one of the nearest`);
        }
      }
      if (must.size > 0) fail(`${name}: ${must.size} of the nearest spheres have no label`);
      for (const error of errors) fail(`${name}: ${error}`);
      console.log(`${name}: ${shown.labels.length} labels, the nearest within ${last.toFixed(3)} of the camera`);
    } catch (error) {
      fail(`${name}: ${error.message}`);
    } finally {
      await context.close();
    }
  }

  // Offline. A page that embeds three.js opens with no network and asks for
  // nothing; one whose embedded program is damaged says so on its status
  // line. A page that loads three.js from its address (built without npm)
  // says, offline, what to do, and a page whose integrity hash does not
  // match the file is refused by the browser; a copy of three.js named by
  // ?three= is loaded from there.
  const page0 = path.join(work, 'c60.html');
  execFileSync(vantrel, ['-in', path.join(examples, 'c60.uugxyz'), '-out', page0]);
  const pageText0 = fs.readFileSync(page0, 'latin1');
  const embedded = pageText0.includes('id="vantrel-program"');
  const statusOf = (page) => page.evaluate(() => {
    const element = document.getElementById('vantrel-status');
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return { text: element.textContent, visible: box.width > 0 && box.height > 0 && getComputedStyle(element).visibility === 'visible', started: !!window.vantrelViewer };
  });
  if (embedded) {
    if (!/<!-- This page holds three\.js [\d.]+[^]*?MIT License[^]*?-->/.test(pageText0)) fail('offline: the page does not carry three.js\'s licence notice');
    const program = /id="vantrel-program">([^<]*)</.exec(pageText0)[1];
    console.log(`embedded: three.js and the viewer take ${program.length} bytes of the page`);
    if (program.length > 400000) fail(`embedded: the program takes ${program.length} bytes, over 400 KB`);
    {
      const { context, page, errors, log } = await openPage(browser, pathToFileURL(page0).href, { offline: true });
      try {
        await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
        if (await statusOf(page)) fail('offline: the status line is still there');
        for (const error of errors) fail(`offline: ${error}`);
        for (const url of [...log.refused, ...log.served]) fail(`offline: the page asked for ${url}`);
        console.log('offline: the page opens with no network and no request');
      } catch (error) {
        fail(`offline: ${error.message}`);
      } finally {
        await context.close();
      }
    }
    const damaged = path.join(work, 'damaged.html');
    const at = pageText0.indexOf('id="vantrel-program">') + 40000;
    fs.writeFileSync(damaged, pageText0.slice(0, at) + 'AAAAAAAAAAAA' + pageText0.slice(at + 12), 'latin1');
    const { context, page } = await openPage(browser, pathToFileURL(damaged).href, { offline: true });
    try {
      await page.waitForFunction(() => /could not be unpacked/.test(document.getElementById('vantrel-status')?.textContent || ''), null, { timeout: 20000 });
      const status = await statusOf(page);
      if (!status.visible || /Opening|Unpacking/.test(status.text)) fail(`damaged program: the status line is ${JSON.stringify(status)}`);
      else console.log(`damaged program: the status line reads "${status.text.slice(0, 90)}"`);
    } catch (error) {
      fail(`damaged program: ${error.message}`);
    } finally {
      await context.close();
    }
    console.log('three.js from its address: not checked here, the pages embed it (configure with -DVANTREL_EMBED_THREE=OFF to check that route)');
  } else {
    const tampered = path.join(work, 'tampered.html');
    fs.writeFileSync(tampered, pageText0.replace(/"build\/three\.core\.js":"sha384-./, '"build/three.core.js":"sha384-A'), 'latin1');
    for (const [name, file, offline] of [['offline', page0, true], ['wrong hash', tampered, false]]) {
      const { context, page } = await openPage(browser, pathToFileURL(file).href, { offline });
      try {
        await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('vantrel-status')?.textContent || ''), null, { timeout: 20000 });
        const status = await statusOf(page);
        if (!status.visible || status.started || !/\?three=node_modules\/three\//.test(status.text) || /Loading|Opening/.test(status.text)) fail(`${name}: the status line is ${JSON.stringify(status)}`);
        else console.log(`${name}: the status line reads "${status.text.slice(0, 90)}..."`);
      } catch (error) {
        fail(`${name}: ${error.message}`);
      } finally {
        await context.close();
      }
    }

    // A copy of three.js named by ?three=, next to the page on a web server
    // (answered here by interception, at a made-up address).
    const site = 'http://vantrel.localhost/';
    const served = [];
    const { context, page, errors, log } = await openPage(browser, `${site}c60.html?three=copy/three/`, {
      offline: true,
      extra: (url) => {
        if (url === `${site}c60.html?three=copy/three/`) return { status: 200, contentType: 'text/html', body: Buffer.from(pageText0, 'latin1') };
        if (url.startsWith(`${site}copy/three/`)) {
          const file = path.join(threeFolder, url.slice(`${site}copy/three/`.length));
          if (fs.existsSync(file)) {
            served.push(url);
            return { status: 200, contentType: 'text/javascript', body: fs.readFileSync(file) };
          }
        }
        return null;
      },
    });
    try {
      await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
      for (const error of errors) fail(`local copy: ${error}`);
      if (log.refused.length > 0) fail(`local copy: the page asked for ${log.refused}`);
      console.log(`local copy: three.js loaded from ${served.length} files of copy/three/`);
    } catch (error) {
      fail(`local copy: ${error.message}; ${errors}`);
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures === 0) console.log('page-browser: every page passed');
process.exit(failures === 0 ? 0 : 1);
