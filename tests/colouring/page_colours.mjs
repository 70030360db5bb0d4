// The page's colouring (src/page/viewer/colours.js, run as it is) of the
// tables in a file, printed for node_colouring_test to compare the
// converter's with: node page_colours.mjs TABLES > EXPECTED.
//
// TABLES: blocks of lines, fields tab-separated, with \t \n \\ escaped (\s: a space):
//   table NAME / columns C... / row F... (one per node) / by COLUMN...
// Printed per `by` column: "colouring NAME COLUMN numeric|categorical",
// "entry VALUE COUNT #rrggbb" for each legend entry, then
// "nodes #rrggbb ..." for every node.
import { readFileSync } from 'node:fs';

const noop = () => {};
const box = { replaceChildren: noop, append: noop, setAttribute: noop, addEventListener: noop, hidden: false, style: {}, getBoundingClientRect: () => ({ bottom: 0 }) };
globalThis.window = {};
globalThis.innerHeight = 600;
globalThis.document = { getElementById: () => box, createElement: () => ({ ...box }), body: box };
globalThis.requestAnimationFrame = noop;
const { colourBy } = await import('../../src/page/viewer/colours.js');

const palette = (header) => {
  const text = readFileSync(new URL('../../src/scene/scene_palette.h', import.meta.url), 'utf8');
  const block = text.split(header)[1].split(';')[0];
  return [...block.matchAll(/"(#[0-9a-f]{6})"/g)].map((m) => m[1]);
};
const settings = { palette: palette('kCategoryPalette[] ='), otherColour: palette('kOtherColour =')[0], colourMap: palette('kNumericMap[] =') };

const unescape = (f) => f.replace(/\\(.)/g, (_, c) => ({ t: '\t', n: '\n', s: ' ', '\\': '\\' })[c] ?? c);
const escape = (f) => f.replace(/[\\\t\n]/g, (c) => ({ '\t': '\\t', '\n': '\\n', '\\': '\\\\' })[c]);
const hex = (rgb, i) => '#' + [0, 1, 2].map((k) => rgb[i * 3 + k].toString(16).padStart(2, '0')).join('');

function colour(table, column) {
  const count = table.rows.length;
  const page = {
    sphereCount: count, cylinderCount: 0, frame: { state: 'opening' }, uniforms: { tinted: {} },
    marks: { squareTints: { array: new Uint8Array(count * 16) }, discTints: { array: new Uint8Array(count * 4) } },
    nodes: { ...settings, columns: table.columns, values: table.columns.map((_, c) => table.rows.map((r) => r[c])) },
  };
  const legend = colourBy(page, column);
  const out = [`colouring ${table.name} ${column} ${page.colours.numeric ? 'numeric' : 'categorical'}`];
  for (const e of legend) out.push(`entry ${escape(String(e.value))}\t${e.count}\t${e.colour}`);
  out.push('nodes ' + table.rows.map((_, i) => hex(page.colours.rgb, i)).join(' '));
  return out;
}

let table = null;
const lines = [];
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  const [word, ...rest] = line.split('\t');
  const fields = rest.map(unescape);
  if (word === 'table') table = { name: fields[0], columns: [], rows: [] };
  else if (word === 'columns') table.columns = fields;
  else if (word === 'row') table.rows.push(fields);
  else if (word === 'by') for (const column of fields) lines.push(...colour(table, column));
}
console.log(lines.join('\n'));
