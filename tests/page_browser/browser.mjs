// Headless Chromium for the page checks and the page bench: Debian's
// chromium driven by playwright-core (no browser of its own), with the
// three.js addresses of a page answered from this folder's npm copy of
// three, since there is no internet here. Any other request outside the
// page's own file is refused and recorded.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const threeFolder = path.join(here, 'node_modules', 'three');
export const threeRelease = JSON.parse(fs.readFileSync(path.join(threeFolder, 'package.json'), 'utf8')).version;
export const chromiumPath = process.env.VANTREL_CHROMIUM || '/usr/bin/chromium';

export const chromiumFlags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// The page follows the browser's colour scheme, and a new context prefers
// the light one unless told: the checks and benches see the dark scheme
// (the one their pixels are measured in) unless they ask for `colorScheme`.
export async function launchBrowser(extraFlags = []) {
  const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumFlags, ...extraFlags] });
  const newContext = browser.newContext.bind(browser), newPage = browser.newPage.bind(browser);
  browser.newContext = (options = {}) => newContext({ colorScheme: 'dark', ...options });
  browser.newPage = (options = {}) => newPage({ colorScheme: 'dark', ...options });
  return browser;
}

// The public address the pages load three.js from.
const kCdn = /^https:\/\/cdn\.jsdelivr\.net\/npm\/three@([^/]+)\/(.*)$/;

// Answers the three.js addresses from the npm copy (only for the release
// that copy is: another release is refused, so a page pinned to another
// release fails its check). `refused` collects every other address asked for;
// `served` the three.js files answered. With `offline` set, three.js is
// refused too. `extra(url)` may answer other addresses (with a response for
// route.fulfill), and `pass(url)` let them through (to a server of this
// machine's loopback, say).
export async function routeRequests(context, { offline = false, extra = null, pass = null } = {}) {
  const log = { served: [], refused: [] };
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || (pass && pass(url))) return route.continue();
    if (extra) {
      const answer = extra(url);
      if (answer) return route.fulfill(answer);
    }
    const match = kCdn.exec(url);
    if (match && !offline && match[1] === threeRelease) {
      const file = path.join(threeFolder, match[2]);
      if (file.startsWith(threeFolder + path.sep) && fs.existsSync(file)) {
        log.served.push(match[2]);
        return route.fulfill({
          status: 200,
          contentType: 'text/javascript',
          headers: { 'access-control-allow-origin': '*' },
          body: fs.readFileSync(file),
        });
      }
    }
    log.refused.push(url);
    return route.abort('internetdisconnected');
  });
  return log;
}

// The colour of every pixel of a PNG screenshot, decoded by the browser
// itself: { width, height, data } with four bytes a pixel.
export async function decodePng(browser, png) {
  const page = await browser.newPage();
  try {
    const pixels = await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
      return { width: image.width, height: image.height, data: Array.from(image.data) };
    }, png.toString('base64'));
    return pixels;
  } finally {
    await page.close();
  }
}

// The box (CSS pixels) of the page's element `id`, as labelBoxesOf's.
export function elementBox(page, id) {
  return page.evaluate((name) => {
    const r = document.getElementById(name).getBoundingClientRect();
    return { x0: r.left, x1: r.right, y0: r.top, y1: r.bottom };
  }, id);
}

// The boxes among `boxes` that meet `box`.
export const boxesUnder = (boxes, box) => boxes.filter((b) => b.x0 < box.x1 && b.x1 > box.x0 && b.y0 < box.y1 && b.y1 > box.y0);

// The shown labels' boxes (CSS pixels), as label.vert places them: each
// character at its place in the label, as wide as its advance, a group's
// name (shown 3) the label material's groupScale taller.
export function labelBoxesOf(page) {
  return page.evaluate(() => {
    const v = window.vantrel, g = v.labels.mesh.geometry, a = g.attributes.anchor.array, gl = g.attributes.glyph.array, shown = g.attributes.shown.array;
    const camera = v.camera, P = camera.position.constructor, boxes = [];
    const ppu = innerHeight / 2 / Math.tan(camera.fov * Math.PI / 360);
    for (let n = 0; n < g.instanceCount; ++n) {
      if (gl[n * 2 + 1] !== 0 || !shown[n]) continue;
      let end = n + 1;
      while (end < g.instanceCount && gl[end * 2 + 1] !== 0) ++end;
      const p = new P(a[n * 3], a[n * 3 + 1], a[n * 3 + 2]);
      const depth = -p.clone().applyMatrix4(camera.matrixWorldInverse).z;
      const u = v.labels.mesh.material.uniforms, limits = u.limits.value;
      const raw = v.settings.labelSize * ppu / depth, h = Math.min(Math.max(raw, limits.x), limits.y) * (shown[n] === 3 ? u.groupScale.value : 1);
      const q = p.project(camera), x = (q.x + 1) / 2 * innerWidth, y = (1 - q.y) / 2 * innerHeight;
      const atlas = v.labels.atlas, cells = gl[(end - 1) * 2 + 1] + atlas.advances[gl[(end - 1) * 2]];
      boxes.push({ x0: x, x1: x + cells * atlas.aspect * h, y0: y - h, y1: y, h });
    }
    return boxes;
  });
}
