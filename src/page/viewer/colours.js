// Colour by a column of the node table, and its legend, whose entries hide
// and show their nodes. A column is numeric when every value that is not
// empty (blanks only) is a decimal number (isDecimal: the converter's rule
// too) and more than kCategoryLimit of them are distinct: its range in
// kNumericBins equal parts along the converter's colour map, a legend bar,
// and the nodes without a value in the converter's grey, counted as "no
// value"; otherwise categorical: the kCategoryLimit largest categories (largest
// first, ties in order of first appearance) take the converter's palette,
// the rest share its grey as "other". `community` is always categorical;
// `colour` (#rrggbb) is used as given. A node is hidden when its legend
// entry is hidden or its degree is outside the degree range
// (page.degreeRange, which outlives a change of colouring). Hidden nodes
// take their edges with them and cannot be picked (selection.js reads
// page.colours.hidden).
import { element } from './dom.js';
import { pictureChanged } from './frames.js';
import { degreesOf } from './selection.js';
import { relabel } from './labels.js';
import { showEdges, tintEdges } from './build.js';

export const kCategoryLimit = 20, kNumericBins = 10;

const hexColour = /^#?([0-9a-f]{6})$/i;
const rgbOf = (hex) => [0, 2, 4].map((k) => parseInt(hex.replace('#', '').substr(k, 2), 16));

// Colouring by kDegree (when no column has that name) colours each node
// by its degree, as the readout counts it.
export const kDegree = 'degree';

// The column the page opens coloured by: colour, else community, else
// none; a `community` column of one community for every node (a graph
// without community structure) gives degree instead, and says why.
export function defaultColumn(page) {
  const columns = page.nodes ? page.nodes.columns : [];
  const column = ['colour', 'community'].find((c) => columns.includes(c)) ?? null;
  if (column !== 'community' || page.cylinderCount === 0 || columns.includes(kDegree)) return column;
  const values = page.nodes.values[columns.indexOf(column)];
  if (values.some((v) => v !== values[0])) return column;
  page.colourReason = `every node is in one community (${values[0] === '' ? 'none named' : values[0]}): coloured by degree`;
  return kDegree;
}

// A column's values by name, kDegree's from the edges; null if none.
function valuesOf(page, column) {
  const nodes = page.nodes, c = nodes && column !== null ? nodes.columns.indexOf(column) : -1;
  if (c >= 0) return nodes.values[c];
  return nodes && column === kDegree ? Array.from(degreesOf(page), String) : null;
}

// A decimal number as people write it: blanks (spaces, tabs) at either
// end, an optional sign, digits with an optional point (or a point and
// digits), an optional exponent; finite. No hexadecimal, octal or binary
// forms, no Infinity, no other white space.
const kDecimal = /^[ \t]*[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?[ \t]*$/;
export const isDecimal = (v) => kDecimal.test(v) && Number.isFinite(Number(v));
const kBlank = /^[ \t]*$/;

// A column's values as numbers (NaN: an empty field, no value) when every
// field that is not empty is a decimal number and at least `least` of them
// are distinct; else null.
export function numbersOf(values, least) {
  const numbers = new Float64Array(values.length), distinct = new Set();
  for (let i = 0; i < values.length; ++i) {
    const v = values[i];
    if (kBlank.test(v)) { numbers[i] = NaN; continue; }
    if (!isDecimal(v)) return null;
    numbers[i] = Number(v);
    if (distinct.size < least) distinct.add(numbers[i]);
  }
  return distinct.size >= least ? numbers : null;
}

// Whether `least` distinct numbers (NaN left out) are among `numbers`.
function distinctAtLeast(numbers, least) {
  const distinct = new Set();
  for (let i = 0; i < numbers.length && distinct.size < least; ++i) if (!Number.isNaN(numbers[i])) distinct.add(numbers[i]);
  return distinct.size >= least;
}

// Entries of a categorical column, and each node's entry.
function categories(nodes, column, values) {
  // Each value's category in order of first appearance, counted in one
  // pass: a row then finds its entry in an array, not in a map.
  const idOf = new Map(), ids = new Uint32Array(values.length), counts = [];
  for (let i = 0; i < values.length; ++i) {
    let id = idOf.get(values[i]);
    if (id === undefined) { id = counts.length; idOf.set(values[i], id); counts.push(0); }
    ids[i] = id;
    ++counts[id];
  }
  const order = [...idOf.keys()].map((v, id) => [v, counts[id], id]).sort((a, b) => b[1] - a[1]);
  const given = column === 'colour';
  const entries = order.slice(0, kCategoryLimit).map(([value, count], k) => ({
    value, count, colour: given ? (hexColour.test(value) ? '#' + value.replace('#', '').toLowerCase() : nodes.otherColour) : nodes.palette[k],
  }));
  const entryOfId = new Uint16Array(order.length).fill(kCategoryLimit);
  order.slice(0, kCategoryLimit).forEach(([, , id], k) => { entryOfId[id] = k; });
  if (order.length > kCategoryLimit) {
    entries.push({ value: 'other', count: order.slice(kCategoryLimit).reduce((sum, e) => sum + e[1], 0), colour: nodes.otherColour,
      groups: order.length - kCategoryLimit });
  }
  const entryOf = new Uint16Array(values.length);
  for (let i = 0; i < values.length; ++i) entryOf[i] = entryOfId[ids[i]];
  const entryRgb = entries.map((e) => rgbOf(e.colour));
  // Each node's colour into rgb: its entry's (a given colour its own).
  const fill = (rgb) => {
    for (let i = 0; i < values.length; ++i) {
      const own = given && entryOf[i] === kCategoryLimit && hexColour.test(values[i]), c = own ? rgbOf(values[i]) : entryRgb[entryOf[i]];
      rgb[i * 3] = c[0]; rgb[i * 3 + 1] = c[1]; rgb[i * 3 + 2] = c[2];
    }
  };
  return { entries, entryOf, fill };
}

// Colour along the map at t from 0 to 1.
function mapColour(map, t) {
  const x = Math.min(Math.max(t, 0), 1) * (map.length - 1), k = Math.min(Math.floor(x), map.length - 2), f = x - k;
  const a = rgbOf(map[k]), b = rgbOf(map[k + 1]);
  return a.map((c, n) => Math.round(c + (b[n] - c) * f));
}
const hexOf = (rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');

// The lowest and highest number (NaN, no value, left out).
export function rangeOf(numbers) {
  let low = Infinity, high = -Infinity;
  for (const v of numbers) { if (v < low) low = v; if (v > high) high = v; }
  return [low, high];
}

function numericBins(nodes, numbers) {
  const [low, high] = rangeOf(numbers);
  const step = (high - low) / kNumericBins || 1;
  const entries = Array.from({ length: kNumericBins }, (_, k) => ({
    value: `${+(low + k * step).toPrecision(4)} – ${+(low + (k + 1) * step).toPrecision(4)}`, count: 0,
    colour: hexOf(mapColour(nodes.colourMap, (k + 0.5) / kNumericBins)),
  }));
  entries.push({ value: 'no value', count: 0, colour: nodes.otherColour });
  const entryOf = new Uint16Array(numbers.length);
  for (let i = 0; i < numbers.length; ++i) entryOf[i] = Number.isNaN(numbers[i]) ? kNumericBins : Math.min(kNumericBins - 1, Math.floor((numbers[i] - low) / step));
  for (const e of entryOf) ++entries[e].count;
  if (entries[kNumericBins].count === 0) entries.pop();
  // The map in 256 steps, each node's colour the step nearest its value.
  const steps = Array.from({ length: 256 }, (_, k) => mapColour(nodes.colourMap, k / 255)), none = rgbOf(nodes.otherColour);
  const stepOf = (v) => steps[high > low ? Math.round((v - low) / (high - low) * 255) : 128];
  const fill = (rgb) => {
    for (let i = 0; i < numbers.length; ++i) {
      const c = Number.isNaN(numbers[i]) ? none : stepOf(numbers[i]);
      rgb[i * 3] = c[0]; rgb[i * 3 + 1] = c[1]; rgb[i * 3 + 2] = c[2];
    }
  };
  return { entries, entryOf, fill, range: [low, high] };
}

// The colouring of `values` (a column named `column`) by these rules:
// numeric or categories, along `table`'s map or palette (its palette,
// otherColour and colourMap). The edge table's columns are coloured by the
// same rules (edge_style.js).
// `known`, when given, is the column's numbersOf(values, 1), so that a
// column read as numbers before is not read again.
export function schemeOf(table, column, values, known = undefined) {
  const asNumbers = column !== 'community' && column !== 'colour';
  const numbers = !asNumbers ? null : known === undefined ? numbersOf(values, kCategoryLimit + 1) : known && distinctAtLeast(known, kCategoryLimit + 1) ? known : null;
  return { ...(numbers ? numericBins(table, numbers) : categories(table, column, values)), numeric: numbers !== null };
}

// Writes each node's colour and whether it is shown into the spheres'
// tints (a node's four bytes as one word, at its disc and its square's
// four corners), and hides the edges of hidden nodes (build.js's showEdges,
// which also honours the edge table's own hidden edges, page.edgeStyle).
function applyColours(page) {
  const c = page.colours, marks = page.marks, count = page.sphereCount;
  const squares = new Uint32Array(marks.squareTints.array.buffer), discs = new Uint32Array(marks.discTints.array.buffer);
  const rgb = c.rgb, hidden = c.hidden, little = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;
  for (let i = 0; i < count; ++i) {
    const r = rgb ? rgb[i * 3] : 255, g = rgb ? rgb[i * 3 + 1] : 255, b = rgb ? rgb[i * 3 + 2] : 255, shown = hidden[i] ? 0 : 255;
    const word = little ? (r | (g << 8) | (b << 16) | (shown << 24)) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | shown) >>> 0;
    discs[i] = word;
    squares[i * 4] = word; squares[i * 4 + 1] = word; squares[i * 4 + 2] = word; squares[i * 4 + 3] = word;
  }
  marks.squareTints.needsUpdate = true;
  marks.discTints.needsUpdate = true;
  showEdges(page);
  tintEdges(page, rgb);
  page.uniforms.tinted.value = c.column === null ? 0 : 1;
  if (page.labels) relabel(page);  // hidden nodes have no labels
  pictureChanged(page, !c.newlyHidden);
  c.newlyHidden = false;
}

// A column's numbers (numbersOf), read once and kept: the table does not
// change, and reading 100,000 fields is most of a recolouring's work.
function numbersOfColumn(nodes, column, values) {
  const kept = nodes.numbers || (nodes.numbers = new Map());
  if (!kept.has(column)) kept.set(column, numbersOf(values, kCategoryLimit + 1));
  return kept.get(column);
}

// Reads every column's numbers ahead, one column a turn of the browser,
// once the page is open: the first recolouring by a column then finds them.
export function prepareColumns(page) {
  const nodes = page.nodes;
  if (!nodes) return;
  const columns = nodes.columns.filter((c) => c !== 'community' && c !== 'colour');
  const next = (k) => {
    if (k >= columns.length) return;
    numbersOfColumn(nodes, columns[k], nodes.values[nodes.columns.indexOf(columns[k])]);
    setTimeout(() => next(k + 1), 0);
  };
  setTimeout(() => next(0), 0);
}

// Colours the nodes by `column` (null: the one colour) and shows its
// legend; returns the legend.
export function colourBy(page, column) {
  const nodes = page.nodes, count = page.sphereCount, values = valuesOf(page, column);
  page.colours = { column: values ? column : null, entries: [], entryOf: null, rgb: null, hiddenEntries: new Set(),
    hidden: page.colours ? page.colours.hidden.fill(0) : new Uint8Array(count), numeric: false,
    reason: values && page.colourReason && column === kDegree ? page.colourReason : '' };
  if (values) {
    const asNumbers = column !== 'community' && column !== 'colour';
    const scheme = schemeOf(nodes, column, values, asNumbers ? numbersOfColumn(nodes, column, values) : undefined);
    const rgb = new Uint8Array(count * 3);
    scheme.fill(rgb);
    Object.assign(page.colours, { entries: scheme.entries, entryOf: scheme.entryOf, rgb, numeric: scheme.numeric, range: scheme.range });
  }
  if (page.degreeRange) findHidden(page);
  applyColours(page);
  showLegend(page);
  return legend(page);
}

// The current colouring's legend: [{ value, colour, count }], "other"
// with how many categories share it (groups).
export const legend = (page) => (page.colours ? page.colours.entries.map(({ value, colour, count, groups }) => ({ value, colour, count, ...(groups ? { groups } : {}) })) : []);

// Hides (or shows again) the nodes of legend entry k.
export function toggleEntry(page, k) {
  const c = page.colours;
  if (!c || !c.entryOf || k < 0 || k >= c.entries.length) return false;
  if (c.hiddenEntries.has(k)) c.hiddenEntries.delete(k); else c.hiddenEntries.add(k);
  findHidden(page);
  applyColours(page);
  const button = page.colours.legendButtons?.[k];
  if (button) button.setAttribute('aria-pressed', String(!c.hiddenEntries.has(k)));
  return !c.hiddenEntries.has(k);
}

// Which nodes are hidden: by a hidden legend entry, or by a degree outside
// the degree range.
function findHidden(page) {
  const c = page.colours, hidden = c.hidden, range = page.degreeRange, count = page.sphereCount;
  const entryHidden = new Uint8Array(c.entries.length + 1);
  for (const k of c.hiddenEntries) entryHidden[k] = 1;
  const entryOf = c.entryOf && c.hiddenEntries.size > 0 ? c.entryOf : null;
  const degrees = range ? degreesOf(page) : null, low = range ? range[0] : 0, high = range ? range[1] : Infinity;
  let newly = false;
  for (let i = 0; i < count; ++i) {
    const was = hidden[i];
    hidden[i] = (entryOf && entryHidden[entryOf[i]]) || (degrees && (degrees[i] < low || degrees[i] > high)) ? 1 : 0;
    newly ||= hidden[i] > was;
  }
  c.newlyHidden = newly;
}

// Shows only the nodes whose degree is within [low, high] (either null:
// no bound on that side; both null: every degree), as well as the legend
// allows; returns how many nodes are shown.
export function setDegreeRange(page, low, high) {
  const bound = (v) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Math.max(0, Number(v)));
  const l = bound(low), h = bound(high);
  page.degreeRange = l === null && h === null ? null : [l ?? 0, h ?? Infinity];
  if (!page.colours) colourBy(page, null);
  findHidden(page);
  applyColours(page);
  let shown = 0;
  for (const v of page.colours.hidden) shown += v ^ 1;
  return shown;
}

// Keeps the legend below the control panel, whatever the window's height.
export function keepLegendClear() {
  const box = document.getElementById('vantrel-legend'), panel = document.getElementById('vantrel-panel');
  if (!box || !panel) return;
  const below = innerHeight - panel.getBoundingClientRect().bottom - 16;  // its own 8 px from the bottom, and 8 apart
  box.style.maxHeight = `${Math.max(48, Math.min(innerHeight * 0.45, below))}px`;
}

function showLegend(page) {
  let box = document.getElementById('vantrel-legend');
  if (!box) {
    box = element('div', { id: 'vantrel-legend', role: 'group', 'aria-label': 'Legend' });
    document.body.append(box);
  }
  const c = page.colours;
  box.replaceChildren();
  box.hidden = c.column === null;
  if (box.hidden) return;
  box.append(element('div', { class: 'title' }, c.column));
  if (c.reason) box.append(element('div', { class: 'reason' }, c.reason));
  if (c.numeric) {
    const bar = element('div', { class: 'bar', style: `background: linear-gradient(to right, ${page.nodes.colourMap.join(', ')})` });
    box.append(bar, element('div', { class: 'ends' }, `${c.range[0]} … ${c.range[1]}`));
  }
  c.legendButtons = c.entries.map((entry, k) => {
    const button = element('button', { type: 'button', 'aria-pressed': 'true', 'data-entry': String(k), title: 'Hide or show these nodes' });
    const text = entry.groups ? `${entry.value}: ${entry.groups} more (${entry.count})` : `${entry.value} (${entry.count})`;
    button.append(element('span', { class: 'swatch', style: `background: ${entry.colour}` }), element('span', {}, text));
    button.addEventListener('click', () => toggleEntry(page, k));
    return button;
  });
  box.append(...c.legendButtons);
  keepLegendClear();
}

export const kLegendStyle = `
#vantrel-legend { position: fixed; right: 8px; bottom: 8px; max-height: 45vh; overflow-y: auto; padding: 6px;
  background: rgba(20, 20, 28, 0.85); color: #eee; font: 12px/1.4 sans-serif; border-radius: 6px; max-width: 16em; box-sizing: border-box; }
#vantrel-legend[hidden] { display: none; }
#vantrel-legend .title { font-weight: bold; margin-bottom: 2px; overflow-wrap: anywhere; }
#vantrel-legend .reason { opacity: 0.8; margin-bottom: 2px; }
#vantrel-legend .bar { height: 10px; border-radius: 2px; }
#vantrel-legend button { display: flex; align-items: center; gap: 6px; width: 100%; font: inherit; color: inherit; background: none;
  border: none; padding: 1px 2px; cursor: pointer; text-align: left; overflow-wrap: anywhere; }
#vantrel-legend button[aria-pressed=false] { opacity: 0.4; text-decoration: line-through; }
#vantrel-legend .swatch { flex: none; width: 10px; height: 10px; border-radius: 50%; }
`;
