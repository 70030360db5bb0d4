// Takes a picture of a Vantrel page in headless Chromium (software
// rendering), three.js answered from the npm copy of tests/page_browser.
//   node docs/render_page.mjs PAGE.html PICTURE.png [WIDTHxHEIGHT [DISTANCE]]
// With DISTANCE the camera is moved back along its line of sight to that
// distance from the centre first, as zooming out with the mouse wheel does.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));
const [page, picture, size = '800x600', distance] = process.argv.slice(2);
const [width, height] = size.split('x').map(Number);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width, height } });
  await routeRequests(context);
  const tab = await context.newPage();
  tab.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await tab.goto(pathToFileURL(path.resolve(page)).href);
  await tab.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 300000, polling: 200 });
  if (distance) {
    await tab.evaluate(async (d) => {
      const v = window.vantrel;
      v.camera.position.setLength(d);
      v.controls.update();  // draws, and chooses the labels again
      await new Promise((resolve) => setTimeout(resolve, 500));
      v.renderer.render(v.scene, v.camera);
      const gl = v.renderer.getContext();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    }, Number(distance));
  }
  await tab.screenshot({ path: picture });
} finally {
  await browser.close();
}
