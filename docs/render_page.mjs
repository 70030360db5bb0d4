// Takes a picture of a Vantrel page in headless Chromium (software
// rendering), three.js answered from the npm copy of tests/page_browser.
//   node docs/render_page.mjs PAGE.html PICTURE.png [WIDTHxHEIGHT]
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launchBrowser, routeRequests } = await import(path.join(here, '..', 'tests', 'page_browser', 'browser.mjs'));
const [page, picture, size = '800x600'] = process.argv.slice(2);
const [width, height] = size.split('x').map(Number);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width, height } });
  await routeRequests(context);
  const tab = await context.newPage();
  tab.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await tab.goto(pathToFileURL(path.resolve(page)).href);
  await tab.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 300000, polling: 200 });
  await tab.screenshot({ path: picture });
} finally {
  await browser.close();
}
