// A page's edge table written into a page by hand, in the blocks the
// converter's -edges writes (its format: the direction codes, then each
// column's fields over the rows, shipped in the page's edge order), for
// checks that need a table of their own choosing on a page.
import fs from 'node:fs';
import zlib from 'node:zlib';

const paletteText = fs.readFileSync(new URL('../../src/scene/scene_palette.h', import.meta.url), 'utf8');
const colours = (header) => [...paletteText.split(header)[1].split(';')[0].matchAll(/"(#[0-9a-f]{6})"/g)].map((m) => m[1]);
const escaped = (f) => f.replace(/[\\\n\0]/g, (c) => ({ '\\': '\\\\', '\n': '\\n', '\0': '\\0' })[c]);

// The codes and rows shipped for `rows` ([{ source, target, fields }]) on
// a page whose drawn edges join edgeNodes (two a drawn edge): for each
// drawn edge {low, high}, its row from low to high first, then the one
// from high to low (an undirected table: its one row).
export function shippedRows(edgeNodes, rows, directed) {
  const byPair = new Map(rows.map((r) => [`${r.source} ${r.target}`, r]));
  const codes = [], shipped = [];
  for (let e = 0; e < edgeNodes.length / 2; ++e) {
    const low = Math.min(edgeNodes[e * 2], edgeNodes[e * 2 + 1]), high = Math.max(edgeNodes[e * 2], edgeNodes[e * 2 + 1]);
    const along = byPair.get(`${low} ${high}`) ?? (directed ? null : byPair.get(`${high} ${low}`)), against = directed ? byPair.get(`${high} ${low}`) : null;
    codes.push(!directed ? (along ? 0 : 9) : along && against ? 3 : along ? 1 : against ? 2 : 9);
    if (along) shipped.push(along.fields);
    if (against) shipped.push(against.fields);
  }
  return { codes, shipped };
}

// The page's text with the edge table's blocks: `codes` a number a drawn
// edge, `rows` the shipped rows' fields, `columns` their names (or, for a
// large table, `texts`: each column's fields already joined, and `rowCount`).
export function withEdgeTable(html, { directed, codes, columns, rows = null, texts = null, rowCount = rows ? rows.length : 0 }) {
  const joined = texts ?? columns.map((_, c) => rows.map((r) => escaped(r[c])).join('\n'));
  const stream = Buffer.concat([Buffer.from(Uint8Array.from(codes, (c) => 48 + c)), Buffer.from('\0'),
    ...joined.map((text) => Buffer.from(text + '\0', 'utf8'))]);
  const bytes = zlib.gzipSync(stream);
  const description = { rows: rowCount, edges: codes.length, bytes: bytes.length, directed, columns,
    palette: colours('kCategoryPalette[] ='), otherColour: colours('kOtherColour =')[0], colourMap: colours('kNumericMap[] =') };
  const blocks = `<script type="application/octet-stream" class="vantrel-edge-table">${bytes.toString('base64')}</script>\n` +
    `<script type="application/json" id="vantrel-edges">${JSON.stringify(description)}</script>\n`;
  const at = html.indexOf('<script type="application/json" id="vantrel-scene">');
  return html.slice(0, at) + blocks + html.slice(at);
}

// The page's drawn edges' nodes (two an edge), read from the page itself.
export async function edgeNodesOf(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.vantrel && window.vantrel.ready, null, { timeout: 60000 });
  const nodes = await page.evaluate(() => [...window.vantrel.edgeNodes]);
  await page.close();
  return nodes;
}
