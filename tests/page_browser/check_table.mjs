// A page's node table, in headless Chromium: the gzip'd columns decode to
// the table's fields as vantrel-layout wrote them (escapes undone:
// backslash, tab, newline and NUL; text beyond ASCII; an empty field),
// across the chunks the converter deflates on its workers (60,000 rows,
// some megabytes of fields), with the display names taken from label, then
// the name attribute, then name; a categorical column's legend counts are
// the table's, on any number of threads.
//
//   node check_table.mjs VANTREL
// Exit 0 when every check passes, 1 otherwise.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, routeRequests } from './browser.mjs';

const [vantrel] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-table-'));
let failures = 0;
function check(ok, what) {
  if (!ok) { console.log(`FAIL: ${what}`); ++failures; }
  return ok;
}

const kNodes = 60000;
const lines = [`${kNodes} 0`];
for (let i = 0; i < kNodes; ++i) lines.push(`${i % 300} ${Math.floor(i / 300)} ${(i * 7) % 11}`);
const layout = lines.join('\n') + '\n';
fs.writeFileSync(path.join(work, 'g.uugxyz'), layout);
// Fields as the page must show them, and as the tool escapes them.
const special = { 7: 'back\\slash', 8: 'tab\there', 9: 'new\nline', 10: 'nul\u0000byte', 11: 'Éponine « 水 » \\n' };
const label = (i) => special[i] ?? (i % 3 === 0 ? '' : `person ${i} ${'x'.repeat(i % 40)}`);
const attrName = (i) => (i % 6 === 0 ? '' : `alias ${i}`);
const kind = (i) => `kind ${(i * 13) % 7}`;
const escape = (text) => text.replace(/[\\\t\n\u0000]/g, (c) => ({ '\\': '\\\\', '\t': '\\t', '\n': '\\n', '\u0000': '\\0' })[c]);
const digest = createHash('sha256').update(layout).digest('hex');
const rows = [`# layout sha256:${digest} g.uugxyz`, 'index\tid\tname\tlabel\tattr:name\tkind\tdegree\tcommunity'];
for (let i = 0; i < kNodes; ++i) rows.push([i, i + 1, `n${i}`, escape(label(i)), attrName(i), kind(i), 0, i % 5].join('\t'));
fs.writeFileSync(path.join(work, 'g.names.tsv'), rows.join('\n') + '\n');

const pages = ['1', '4'].map((threads) => {
  const file = path.join(work, `g${threads}.html`);
  execFileSync(vantrel, ['-in', path.join(work, 'g.uugxyz'), '-nodes', path.join(work, 'g.names.tsv'), '-out', file, '-threads', threads]);
  return file;
});
check(fs.readFileSync(pages[0]).equals(fs.readFileSync(pages[1])), 'the page on 4 threads is not the page on 1');

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await routeRequests(context, { offline: fs.readFileSync(pages[0], 'latin1').includes('id="vantrel-program"') });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pathToFileURL(pages[1]).href);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const names = await page.evaluate((n) => Array.from({ length: n }, (_, i) => window.vantrel.nameOf(i)), kNodes);
  let wrong = 0;
  for (let i = 0; i < kNodes; ++i) {
    const want = label(i) || attrName(i) || `n${i}`;
    if (names[i] !== want && wrong++ < 3) check(false, `node ${i}'s name is ${JSON.stringify(names[i])}, not ${JSON.stringify(want)}`);
  }
  check(wrong === 0, `${wrong} names wrong`);
  const legend = await page.evaluate(() => window.vantrel.colourBy('kind'));
  const counts = new Map();
  for (let i = 0; i < kNodes; ++i) counts.set(kind(i), (counts.get(kind(i)) || 0) + 1);
  check(legend.length === counts.size && legend.every((e) => counts.get(e.value) === e.count), `kind's legend ${JSON.stringify(legend)}`);
  const found = await page.evaluate(() => window.vantrel.findNames('new\nline'));
  check(found[0] === 9, `search for a name with a newline found ${JSON.stringify(found)}`);
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures === 0) console.log('table: the page decodes every field of a large table as the tool wrote it');
process.exit(failures === 0 ? 0 : 1);
