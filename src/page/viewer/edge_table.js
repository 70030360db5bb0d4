// The edge table's part of the page (with -edges: the converter's
// #vantrel-edges block and the gzip'd stream of the vantrel-edge-table
// blocks it describes). The stream holds a byte a drawn edge, in the
// order of the edge records: which rows it has ('0' its undirected row,
// '1' its row along, from its lower node to its higher, '2' its row
// against, '3' both, along then against), a NUL, then each column's
// fields over the rows in that order, one a line, the column ended by a
// NUL (escaped as the node table's are). So drawn edge e's rows are
// rowStart[e] .. rowStart[e + 1], and a row's ends follow from its edge's
// nodes and its direction: no row carries them.
import { fieldsOf, tableText } from './names.js';

// The rows each direction code stands for; any other byte: none.
const kRowsOfCode = [1, 1, 1, 2];
export const kUndirected = 0, kAlong = 1, kAgainst = 2, kBoth = 3;

// Where each drawn edge's rows begin, and the edge of each row.
function rowIndex(codes, rows) {
  const rowStart = new Uint32Array(codes.length + 1), rowEdge = new Uint32Array(rows);
  for (let e = 0; e < codes.length; ++e) {
    const n = kRowsOfCode[codes[e]] ?? 0;
    rowStart[e + 1] = rowStart[e] + n;
    if (rowStart[e + 1] <= rows) rowEdge.fill(e, rowStart[e], rowStart[e + 1]);
  }
  return { rowStart, rowEdge };
}

// Whether the page has an edge table.
export const hasEdgeTable = () => document.getElementById('vantrel-edges') !== null;

// Reads the edge table into page.edgeTable, when the page has one whose
// drawn edges are the page's (asynchronous, as the node table is read).
export async function readEdgeTable(page) {
  const block = document.getElementById('vantrel-edges');
  if (!block) return;
  const table = JSON.parse(block.textContent), edges = page.cylinderCount;
  if (table.edges !== edges) throw new Error(`the edge table describes ${table.edges} edges, not the page's ${edges}`);
  const text = await tableText(table.bytes, 'script.vantrel-edge-table');
  const codes = new Uint8Array(edges);
  for (let e = 0; e < edges; ++e) codes[e] = text.charCodeAt(e) - 48;
  const { rowStart, rowEdge } = rowIndex(codes, table.rows);
  if (rowStart[edges] !== table.rows) throw new Error(`the edge table's codes name ${rowStart[edges]} rows, not ${table.rows}`);
  const texts = text.slice(edges + 1).split('\u0000'), values = [];
  texts.slice(0, table.columns.length).forEach((t, c) => {
    let fields = null;
    Object.defineProperty(values, c, { enumerable: true, get: () => (fields ??= fieldsOf(t, table.rows)) });
  });
  page.edgeTable = { directed: !!table.directed, rows: table.rows, codes, rowStart, rowEdge, columns: table.columns, values,
    palette: table.palette, otherColour: table.otherColour, colourMap: table.colourMap };
}

// A column's fields by name (null: no such column).
export function edgeValues(page, column) {
  const t = page.edgeTable, c = t && column !== null ? t.columns.indexOf(column) : -1;
  return c >= 0 ? t.values[c] : null;
}

// Row k's source and target nodes: its edge's nodes, in its direction.
export function rowEnds(page, k) {
  const t = page.edgeTable, e = t.rowEdge[k], nodes = page.meshes.edgeNodes;
  const low = Math.min(nodes[e * 2], nodes[e * 2 + 1]), high = Math.max(nodes[e * 2], nodes[e * 2 + 1]);
  const code = t.codes[e], against = code === kAgainst || (code === kBoth && k > t.rowStart[e]);
  return against ? [high, low] : [low, high];
}

// Row k's fields as [column, value] pairs.
export const edgeRowOf = (page, k) => page.edgeTable.columns.map((column, c) => [column, page.edgeTable.values[c][k]]);
