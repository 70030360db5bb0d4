// The node table's part of the page (the converter's #vantrel-nodes
// block and the gzip'd columns it describes): each node's display name,
// the columns of its row, and finding nodes by name. Names are text: they
// reach the page only through textContent, never as markup.

import { readColumn } from './decode.js';

// Matches a search lists, and neighbours a node's panel names.
export const kMatchLimit = 10, kNeighbourLimit = 20;

// The node table's text: the gzip stream in the blocks of class
// vantrel-table (`bytes` long), opened with the browser's
// DecompressionStream: each column's fields, one a line, the column ended
// by a NUL; a field's backslash, newline and NUL written \\ \n \0.
export async function tableText(bytes, selector = 'script.vantrel-table') {
  const { buffer } = await readColumn(selector, bytes, null);
  const stream = new Blob([buffer]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).text();
}

// A column's fields from its text (tableText).
const unescaped = (field) => field.replace(/\\([\\n0])/g, (_, c) => (c === 'n' ? '\n' : c === '0' ? '\u0000' : '\\'));
export function fieldsOf(text, rows) {
  if (rows === 0) return [];
  const fields = text.split('\n');
  if (text.includes('\\')) {
    for (let i = 0; i < fields.length; ++i) if (fields[i].includes('\\')) fields[i] = unescaped(fields[i]);
  }
  return fields;
}

// Each node's display name: its first non-empty field of the name columns.
function namesOf(values, nameColumns, rows) {
  const names = new Array(rows).fill('');
  for (const c of [...nameColumns].reverse()) {
    const column = values[c];
    for (let i = 0; i < rows; ++i) if (column[i] !== '') names[i] = column[i];
  }
  return names;
}

// Whether the page has a node table.
export const hasNodes = () => document.getElementById('vantrel-nodes') !== null;

// Reads the converter's #vantrel-nodes block and the table it describes
// into page.nodes, when the page has them (asynchronous: the stream is
// opened in the browser's turns).
export async function readNodes(page) {
  const block = document.getElementById('vantrel-nodes');
  if (!block) return;
  const table = JSON.parse(block.textContent);
  const texts = (await tableText(table.bytes)).split('\u0000');
  page.timings.tableText = performance.now();
  // Each column split into its fields at its first use: the name columns
  // and the opening colouring's now, the others when they are asked for.
  const values = [];
  texts.slice(0, table.columns.length).forEach((text, c) => {
    let fields = null;
    Object.defineProperty(values, c, { enumerable: true, get: () => (fields ??= fieldsOf(text, table.rows)) });
  });
  page.nodes = { names: namesOf(values, table.nameColumns, table.rows), columns: table.columns, values, haystack: '', starts: null,
    palette: table.palette, otherColour: table.otherColour, colourMap: table.colourMap };
}

// Node i's display name, '' when it has none (or the page no table).
export function nameOf(page, i) {
  return page.nodes ? page.nodes.names[i] || '' : '';
}

// The node's row as [column, value] pairs.
export function rowOf(page, i) {
  const nodes = page.nodes;
  return nodes ? nodes.columns.map((column, c) => [column, nodes.values[c][i]]) : [];
}

// Every name lower-cased in one text, each after a line break, and where
// each begins: a search is then the browser's own indexOf over one string,
// not a loop over a million of them. Made at the first search.
function haystackOf(nodes) {
  if (nodes.starts) return nodes;
  const names = nodes.names, starts = new Float64Array(names.length + 1), parts = new Array(names.length);
  let at = 0;
  for (let i = 0; i < names.length; ++i) {
    const name = names[i].toLowerCase().replaceAll('\n', ' ');
    starts[i] = at;
    parts[i] = '\n' + name;
    at += name.length + 1;
  }
  starts[names.length] = at;
  nodes.haystack = parts.join('');
  nodes.starts = starts;
  return nodes;
}

// Makes the search's text ahead of the first keystroke (a quarter of a
// second at a million names; a keystroke then takes milliseconds).
export function prepareSearch(page) {
  if (!page.nodes) return;
  // The joined text is flattened by its first search: done here too.
  haystackOf(page.nodes).haystack.indexOf('\u0000');
}

// The node whose name holds offset `at` of the haystack.
function nodeAt(starts, at) {
  let low = 0, high = starts.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= at) low = middle; else high = middle - 1;
  }
  return low;
}

// Up to `limit` nodes whose names hold `text` (case-insensitive): those
// whose names begin with it first, then the others, each in node order.
export function findNames(page, text, limit = kMatchLimit) {
  const query = text.trim().toLowerCase().replaceAll('\n', ' ');
  if (!page.nodes || !query) return [];
  const { haystack, starts } = haystackOf(page.nodes), found = [], prefix = new Set();
  for (let at = haystack.indexOf('\n' + query); at >= 0 && found.length < limit; at = haystack.indexOf('\n' + query, at + 1)) {
    const i = nodeAt(starts, at);
    found.push(i);
    prefix.add(i);
  }
  for (let at = haystack.indexOf(query); at >= 0 && found.length < limit;) {
    const i = nodeAt(starts, at);
    if (!prefix.has(i)) found.push(i);
    at = haystack.indexOf(query, starts[i + 1]);
  }
  return found;
}
