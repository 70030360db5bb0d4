// The page's elements: the panel (search, buttons, sliders), the readout
// of the hovered and selected nodes, the counts and the help.
import { element, showStatus } from './dom.js';
import { neighboursOf, select } from './selection.js';
import { flyTo, updateBufferScale } from './camera.js';
import { drawWhole, pictureChanged, requestFrame } from './frames.js';
import { findNames, kMatchLimit, kNeighbourLimit, nameOf, rowOf } from './names.js';
import { kDegree, kLegendStyle } from './colours.js';
import { sizeColumns } from './sizes.js';
import { declutter } from './labels.js';
import { edgeRows, nodeLabel, weightedNeighbours } from './edge_pick.js';

const kStyle = `
#vantrel-panel { position: fixed; right: 8px; top: 8px; display: flex; flex-direction: column; gap: 6px;
  padding: 6px; background: rgba(20, 20, 28, 0.8); color: #eee; font: 12px/1.3 sans-serif; border-radius: 6px; width: 13em; }
#vantrel-panel summary { cursor: pointer; }
#vantrel-panel label { display: flex; justify-content: space-between; align-items: center; gap: 6px; }
#vantrel-panel input[type=range] { width: 7em; }
#vantrel-panel .row { display: flex; gap: 6px; }
#vantrel-panel button { flex: 1; font: inherit; }
#vantrel-panel select { max-width: 8em; }
#vantrel-panel .degree span { display: flex; gap: 4px; }
#vantrel-panel .degree input { width: 3.9em; box-sizing: border-box; font: inherit; }
#vantrel-search { font: inherit; width: 100%; box-sizing: border-box; }
#vantrel-message { color: #fc8; }
#vantrel-message:empty { display: none; }
#vantrel-readout { position: fixed; left: 8px; bottom: 8px; padding: 4px 8px; background: rgba(20, 20, 28, 0.85);
  color: #fff; font: 14px/1.4 sans-serif; border-radius: 4px; pointer-events: none; }
#vantrel-readout:empty { display: none; }
.vantrel-overlay { position: fixed; left: 8px; top: 8px; padding: 8px 12px; background: rgba(20, 20, 28, 0.9);
  color: #eee; font: 13px/1.5 sans-serif; border-radius: 6px; white-space: pre; }
.vantrel-overlay[hidden] { display: none; }
#vantrel-matches { list-style: none; margin: 0; padding: 0; max-height: 16em; overflow-y: auto; }
#vantrel-matches:empty { display: none; }
#vantrel-matches li { padding: 2px 4px; cursor: pointer; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
#vantrel-matches li[aria-selected=true], #vantrel-matches li:hover { background: #446; }
#vantrel-matches .index { color: #aab; margin-left: 0.5em; }
#vantrel-node { position: fixed; left: 8px; top: 8px; max-width: 22em; max-height: 70vh; overflow: auto; padding: 6px 10px;
  background: rgba(20, 20, 28, 0.9); color: #eee; font: 12px/1.4 sans-serif; border-radius: 6px; }
#vantrel-node[hidden] { display: none; }
#vantrel-node h2 { font-size: 14px; margin: 0 0 4px; overflow-wrap: anywhere; }
#vantrel-node table { border-collapse: collapse; }
#vantrel-node th { text-align: left; color: #aab; font-weight: normal; padding-right: 8px; vertical-align: top; }
#vantrel-node td { overflow-wrap: anywhere; white-space: pre-wrap; }
#vantrel-node button { font: inherit; background: none; border: none; color: #9cf; padding: 0 2px; cursor: pointer; text-align: left; }
#vantrel-panel { z-index: 2; }
#vantrel-node, .vantrel-overlay { max-width: min(22em, calc(100vw - 13em - 64px)); box-sizing: border-box; }
.vantrel-overlay { max-width: calc(100vw - 13em - 40px); max-height: calc(100vh - 16px); overflow: auto; }
#vantrel-readout { max-width: calc(100vw - 16em - 48px); box-sizing: border-box; overflow-wrap: anywhere; }
html[data-scheme=light], html[data-scheme=light] body { background: #fafafa; }
html[data-scheme=light] #vantrel-panel, html[data-scheme=light] #vantrel-legend, html[data-scheme=light] #vantrel-node,
html[data-scheme=light] .vantrel-overlay, html[data-scheme=light] #vantrel-readout { background: rgba(246, 246, 250, 0.92); color: #1a1a22;
  box-shadow: 0 1px 4px rgba(0, 0, 0, 0.25); }
html[data-scheme=light] #vantrel-message { color: #a40; }
html[data-scheme=light] #vantrel-matches li[aria-selected=true], html[data-scheme=light] #vantrel-matches li:hover { background: #cde; }
html[data-scheme=light] #vantrel-matches .index, html[data-scheme=light] #vantrel-node th { color: #556; }
html[data-scheme=light] #vantrel-node button { color: #0550ae; }
`;
// The light scheme's background of the picture (the converter's, black,
// is the dark scheme's).
const kLightBackground = [0.98, 0.98, 0.98];
const kHelp = `Keys and gestures
  drag (left button, one finger)   turn about the centre
  drag (right button, two fingers) move sideways
  wheel, pinch                     zoom towards the pointer
  hover a sphere                   its number, id and neighbours
  hover or click an edge           its rows (with an edge table)
  edge legend entries (Enter)      hide and show those edges
  click a sphere                   select it and its neighbours
  click empty space, Escape        clear the selection
  double-click a sphere            fly to it
  arrow keys (Shift: finer)        turn about the centre
  f, Fit                           the whole graph in the window
  v                                the world's own viewpoint
  p, PNG                           save the view as a PNG with the legend
                                   (its size under Sizes: 2x the window)
  i                                counts and frame time
  ?                                this help
  search: a name (or its beginning), 12 (a number as labelled)
          or id 13 (the layout's id); up and down choose in the list`;
// What a page of a layout without nodes says.
export const kNoNodes = 'This layout has no nodes.';

// The panel's colour choice, as the page is coloured.
export function showColourChoice(page) {
  const select = page.panel.colourBy, c = page.colours;
  const at = c && c.column !== null ? page.nodes.columns.indexOf(c.column) : -1;
  if (select) select.value = at >= 0 ? String(at) : c && c.column === kDegree ? kDegree : '';
}

// The choice of the column the nodes are coloured by.
function colourChoice(page) {
  const label = element('label', {}, 'Colour by');
  const select = element('select', { id: 'vantrel-colour-by' });
  select.append(element('option', { value: '' }, 'one colour'));
  page.nodes.columns.forEach((column, c) => select.append(element('option', { value: String(c) }, column || '(unnamed)')));
  if (!page.nodes.columns.includes(kDegree)) select.append(element('option', { value: kDegree }, kDegree));
  label.append(select);
  return { label, select };
}

// The choice of the column the nodes are sized by: its numeric columns,
// listed once the page has opened (finding them reads every value).
function sizeChoice() {
  const label = element('label', {}, 'Size by');
  const select = element('select', { id: 'vantrel-size-by' });
  select.append(element('option', { value: '' }, 'one size'));
  label.append(select);
  return { label, select };
}

export function fillSizeChoice(page) {
  const select = page.panel.sizeBy;
  if (!select) return;
  for (const column of sizeColumns(page)) select.append(element('option', { value: column }, column || '(unnamed)'));
  showSizeChoice(page);
}

// The panel's size choice, as the page is sized.
export function showSizeChoice(page) {
  const select = page.panel.sizeBy;
  if (select) select.value = page.sizes ? page.sizes.column : '';
}

// The degree range: two number fields, the lowest degree shown and the
// highest (empty: no bound).
function degreeRange() {
  const label = element('label', { class: 'degree' }, 'Degree');
  const low = element('input', { type: 'number', id: 'vantrel-degree-min', min: '0', step: '1', placeholder: 'min', 'aria-label': 'Lowest degree shown' });
  const high = element('input', { type: 'number', id: 'vantrel-degree-max', min: '0', step: '1', placeholder: 'max', 'aria-label': 'Highest degree shown' });
  const fields = element('span', {});
  fields.append(low, high);
  label.append(fields);
  return { label, low, high };
}

// The degree fields, as the page filters.
export function showDegreeRange(page) {
  const p = page.panel, range = page.degreeRange;
  p.degreeMin.value = range ? String(range[0]) : '';
  p.degreeMax.value = range && range[1] !== Infinity ? String(range[1]) : '';
}

function sliders(page, more) {
  const s = page.settings;
  const scaleLabel = element('label', {}, 'Node size');
  const scale = element('input', { type: 'range', id: 'vantrel-node-scale', min: '0.01', max: '1', step: '0.001', value: String(s.nodeScale) });
  scaleLabel.append(scale);
  more.append(element('summary', {}, 'Sizes'), scaleLabel);
  let opacity = null;
  if (page.cylinderCount > 0) {
    const opacityLabel = element('label', {}, 'Edge opacity');
    opacity = element('input', { type: 'range', id: 'vantrel-edge-opacity', min: '0', max: '1', step: '0.01', value: String(s.edgeOpacity) });
    opacityLabel.append(opacity);
    more.append(opacityLabel);
  }
  const pngLabel = element('label', {}, 'PNG size');
  const pngScale = element('select', { id: 'vantrel-png-scale', title: 'The saved picture, times the window' });
  for (const k of [1, 2, 3, 4]) pngScale.append(element('option', { value: String(k), ...(k === 2 ? { selected: '' } : {}) }, `${k}× window`));
  pngLabel.append(pngScale);
  more.append(pngLabel);
  // A graph drawn smaller than the world's opens the sliders, so that the
  // user sees why.
  if (s.nodeScale < 1) more.open = true;
  return { scale, opacity, pngScale };
}

// The colour scheme, 'light' or 'dark': the panels' colours and the
// picture's background. The page opens in the one the browser prefers and
// follows it until the panel's button chooses.
export function setScheme(page, scheme) {
  const light = scheme === 'light';
  page.scheme = light ? 'light' : 'dark';
  document.documentElement.dataset.scheme = page.scheme;
  if (!page.darkBackground) page.darkBackground = page.scene.background.clone();
  if (light) page.scene.background.setRGB(...kLightBackground, 'srgb');
  else page.scene.background.copy(page.darkBackground);
  page.uniforms.background.value = light ? [...kLightBackground] : [...page.settings.background];
  if (page.panel) {
    page.panel.scheme.textContent = light ? 'Dark' : 'Light';
    page.panel.scheme.title = `The ${light ? 'dark' : 'light'} colour scheme`;
  }
  pictureChanged(page, false);
}

export const preferredScheme = () => (matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark');

export function followScheme(page) {
  const prefers = matchMedia('(prefers-color-scheme: light)');
  setScheme(page, page.scheme);
  prefers.addEventListener('change', () => { if (!page.schemeChosen) setScheme(page, prefers.matches ? 'light' : 'dark'); });
}

// Fills page.panel with the page's elements, added to the document.
export function createPanel(page) {
  document.head.appendChild(element('style', {}, kStyle + kLegendStyle));
  const panel = element('div', { id: 'vantrel-panel' });
  const search = element('input', { type: 'search', id: 'vantrel-search', 'aria-label': 'Find a node',
    placeholder: page.nodes ? 'name, node number, or id N' : 'node number, or id N',
    role: 'combobox', 'aria-controls': 'vantrel-matches', 'aria-expanded': 'false', autocomplete: 'off' });
  const matches = element('ul', { id: 'vantrel-matches', role: 'listbox', 'aria-label': 'Nodes found' });
  const message = element('div', { id: 'vantrel-message', role: 'status' });
  const buttons = element('div', { class: 'row' });
  const fit = element('button', { id: 'vantrel-fit', type: 'button', title: 'The whole graph (f)' }, 'Fit');
  const snapshot = element('button', { id: 'vantrel-snapshot', type: 'button', title: 'Save a PNG of the view (p)' }, 'PNG');
  const helpButton = element('button', { id: 'vantrel-help-button', type: 'button', title: 'Keys and gestures (?)' }, '?');
  const scheme = element('button', { id: 'vantrel-scheme', type: 'button' }, 'Light');
  buttons.append(fit, snapshot, scheme, helpButton);
  const more = element('details', {});
  const { scale, opacity, pngScale } = sliders(page, more);
  const colourBy = page.nodes ? colourChoice(page) : null, sizeBy = page.nodes ? sizeChoice() : null, degree = degreeRange();
  panel.append(search, matches, message, buttons, ...(colourBy ? [colourBy.label, sizeBy.label] : []), degree.label, more);
  const readout = element('div', { id: 'vantrel-readout', 'aria-live': 'polite' });
  const info = element('div', { id: 'vantrel-info', class: 'vantrel-overlay', hidden: '' });
  const help = element('div', { id: 'vantrel-help', class: 'vantrel-overlay', hidden: '' }, kHelp);
  const node = element('div', { id: 'vantrel-node', hidden: '', role: 'region', 'aria-label': 'Selected node' });
  document.body.append(panel, readout, info, help, node);
  page.panel = { colourBy: colourBy ? colourBy.select : null, sizeBy: sizeBy ? sizeBy.select : null,
    degreeMin: degree.low, degreeMax: degree.high, panel, search, matches, message, fit, snapshot, helpButton, scheme, scale, opacity, pngScale, readout, info, help, node };
}

function describe(page, i) {
  const n = neighboursOf(page, i).length, name = nameOf(page, i);
  return `${name ? name + ' · ' : ''}node ${i} · id ${i + 1} · ${n} neighbour${n === 1 ? '' : 's'}`;
}

const shownName = nodeLabel;

// A list of neighbours after its title, each a button that selects it
// (with its edge's weight when there is one), the first kNeighbourLimit.
function neighbourList(page, title, items) {
  const list = element('div', { class: 'neighbours' }, items.length ? `${title}: ` : `No ${title.toLowerCase()}`);
  items.slice(0, kNeighbourLimit).forEach(({ node, weight }, k) => {
    const button = element('button', { type: 'button', 'data-node': String(node) }, shownName(page, node));
    button.addEventListener('click', () => { selectNode(page, node); flyTo(page, node); });
    list.append(...(k > 0 ? [', '] : []), button, ...(weight === undefined || Number.isNaN(weight) ? [] : [` (${weight})`]));
  });
  if (items.length > kNeighbourLimit) list.append(` and ${items.length - kNeighbourLimit} more`);
  return list;
}

// The neighbours' lists: with an edge table, by its rows' weights,
// heaviest first (in and out apart when it is directed); else in index
// order.
function neighbourLists(page, i) {
  const weighed = weightedNeighbours(page, i);
  if (!weighed) return [neighbourList(page, 'Neighbours', page.selection.neighbours.map((node) => ({ node })))];
  const by = weighed.column ? ` (by ${weighed.column})` : '';
  if (!weighed.directed) return [neighbourList(page, `Neighbours${by}`, weighed.both)];
  return [neighbourList(page, `In-neighbours${by}`, weighed.into), neighbourList(page, `Out-neighbours${by}`, weighed.out)];
}

// The selected node's panel (with a node table or an edge table): its
// row, and its neighbours by name, each a button that selects it.
function showNodePanel(page) {
  const box = page.panel.node, selection = page.selection;
  box.replaceChildren();
  box.hidden = !(page.nodes || page.edgeTable) || !selection;
  if (box.hidden) return;
  const i = selection.node;
  box.append(element('h2', {}, shownName(page, i)), element('div', {}, describe(page, i).split(' · ').slice(nameOf(page, i) ? 1 : 0).join(' · ')));
  const table = element('table', {});
  for (const [column, value] of rowOf(page, i)) {
    const row = element('tr', {});
    row.append(element('th', {}, column || '(unnamed)'), element('td', {}, value));
    table.append(row);
  }
  box.append(table, ...neighbourLists(page, i));
}

// The hovered edge as the readout says it: each of its rows, source and
// target by name, then its fields.
function describeEdge(page, e) {
  return edgeRows(page, e).map(({ source, target, directed, fields }) =>
    [`edge: ${shownName(page, source)} ${directed ? '→' : '—'} ${shownName(page, target)}`,
      ...fields.map(([column, value]) => `${column || '(unnamed)'}: ${value}`)].join('\n')).join('\n');
}

export function showReadout(page) {
  const parts = [], readout = page.panel.readout;
  if (page.hovered >= 0) parts.push(describe(page, page.hovered));
  else if (page.hoveredEdge >= 0) parts.push(describeEdge(page, page.hoveredEdge));
  if (page.selection && page.selection.node !== page.hovered) parts.push(`selected: ${describe(page, page.selection.node)}`);
  readout.textContent = parts.join('\n');
  readout.style.whiteSpace = 'pre-wrap';
}

// The counts and the frame time, while shown.
export function showInfo(page) {
  const info = page.panel.info, f = page.frame, labels = page.labels;
  if (info.hidden) return;
  const last = f.records.length ? f.records[f.records.length - 1] : null;
  info.textContent = `${page.sphereCount} spheres, ${page.cylinderCount} cylinders` +
    (labels ? `, ${labels.visible} of ${page.sphereCount} labels shown` : '') +
    `\nnode size ${page.uniforms.nodeScale.value.toFixed(3)} of the world's` +
    `\nlast frame ${last ? last.ms.toFixed(1) : '-'} ms (${last ? last.mode : '-'}), full detail ${f.fullMs.toFixed(1)} ms` +
    `\n${page.renderer.info.render.triangles} triangles`;
}

// Selects node i (-1: none) and says so in the readout and the node's
// panel; the labels then keep out of the panel as it now is.
export function selectNode(page, i) {
  select(page, i);
  showReadout(page);
  showNodePanel(page);
  if (page.labels) { declutter(page, page.labels, page.camera); requestFrame(page); }
}

// A full frame now, as a PNG's data address: the window's picture alone.
export function snapshot(page) {
  drawWhole(page, 'full');
  return page.renderer.domElement.toDataURL('image/png');
}

// A legend (element `id`: the nodes' or the edges') as the window shows
// it, drawn into a picture `scale` times the window's size: its box,
// title, bar and entries where they stand (those scrolled out of its box
// left out).
function drawLegend(context, scale, id) {
  const box = document.getElementById(id);
  if (!box || box.hidden) return;
  const outer = box.getBoundingClientRect(), style = getComputedStyle(box);
  context.save();
  context.scale(scale, scale);
  context.fillStyle = style.backgroundColor;
  context.beginPath();
  context.roundRect(outer.x, outer.y, outer.width, outer.height, 6);
  context.fill();
  context.clip();
  context.font = `${style.fontSize} ${style.fontFamily}`;
  context.textBaseline = 'middle';
  for (const part of box.querySelectorAll('.title, .bar, .ends, .swatch, button > span:not(.swatch)')) {
    const r = part.getBoundingClientRect(), look = getComputedStyle(part);
    if (part.matches('.swatch, .bar')) {
      const gradient = part.matches('.bar') ? look.backgroundImage.match(/#[0-9a-f]{6}|rgb\([^)]*\)/gi) : null;
      if (gradient && gradient.length > 1) {
        const fill = context.createLinearGradient(r.x, 0, r.x + r.width, 0);
        gradient.forEach((c, k) => fill.addColorStop(k / (gradient.length - 1), c));
        context.fillStyle = fill;
      } else {
        context.fillStyle = look.backgroundColor;
      }
      context.beginPath();
      context.roundRect(r.x, r.y, r.width, r.height, part.matches('.swatch') ? r.width / 2 : 2);
      context.fill();
      continue;
    }
    context.font = `${look.fontWeight} ${look.fontSize} ${look.fontFamily}`;
    context.globalAlpha = Number(getComputedStyle(part.closest('button') || part).opacity) || 1;
    context.fillStyle = look.color;
    context.fillText(part.textContent, r.x, r.y + r.height / 2, Math.max(1, outer.right - r.x - 4));
    context.globalAlpha = 1;
  }
  context.restore();
}

// The view as a PNG `scale` times the window's size (as far as the GPU
// draws), the legend drawn in: a full frame at that size, then the window
// as it was.
export function exportPicture(page, scale = page.panel.pngScale ? Number(page.panel.pngScale.value) : 2) {
  const renderer = page.renderer, ratio = renderer.getPixelRatio(), gl = page.gl;
  const largest = Math.min(...gl.getParameter(gl.MAX_VIEWPORT_DIMS), gl.getParameter(gl.MAX_RENDERBUFFER_SIZE));
  const factor = Math.max(0.25, Math.min(Number(scale) || 2, largest / (Math.max(innerWidth, innerHeight) * ratio)));
  renderer.setPixelRatio(ratio * factor);
  updateBufferScale(page);
  drawWhole(page, 'full');
  const canvas = document.createElement('canvas'), drawn = renderer.domElement;
  canvas.width = drawn.width;
  canvas.height = drawn.height;
  const context = canvas.getContext('2d');
  context.drawImage(drawn, 0, 0);
  for (const id of ['vantrel-legend', 'vantrel-edge-legend']) drawLegend(context, canvas.width / innerWidth, id);
  renderer.setPixelRatio(ratio);
  updateBufferScale(page);
  pictureChanged(page, false);  // the window's buffer is new: a simple frame before full detail
  return canvas.toDataURL('image/png');
}

export function saveSnapshot(page) {
  const link = element('a', { href: exportPicture(page), download: `${document.title || 'vantrel'}.png` });
  document.body.append(link);
  link.click();
  link.remove();
}

// Why `text` finds no node, or '' when node `i` is found.
function findMessage(page, text, match, i) {
  if (page.sphereCount === 0) return text.trim() ? kNoNodes : '';
  if (!match && page.nodes) return text.trim() ? `No node's name holds "${text.trim()}".` : '';
  if (!match) return text.trim() ? 'Type a node number (0, 1, …) or id N (the layout\'s id).' : '';
  if (i >= 0 && i < page.sphereCount) return '';
  const value = Number(match[2]);
  return match[1]
    ? `No id ${value}: the layout's ids run from 1 to ${page.sphereCount}.`
    : `No node ${value}: the nodes are numbered 0 to ${page.sphereCount - 1}.`;
}

// The node that `text` names ("12", or "id 13"), selected and flown to;
// returns whether there is one.
export function find(page, text) {
  const match = /^\s*(id\s*)?(\d+)\s*$/i.exec(text);
  let i = match ? (match[1] ? Number(match[2]) - 1 : Number(match[2])) : -1;
  if (!match && page.nodes) i = findNames(page, text, 1)[0] ?? -1;
  const message = findMessage(page, text, match, i);
  page.panel.message.textContent = i >= 0 && !match ? '' : message;
  if (i < 0 || (match && message)) return false;
  selectNode(page, i);
  flyTo(page, i);
  return true;
}

// The search's list for `text`: with a number, that node first (as the
// search selects it), then the nodes whose names hold the text.
export function listMatches(page, text) {
  const p = page.panel, m = page.matches, number = /^\s*(id\s*)?(\d+)\s*$/i.exec(text);
  const list = [];
  if (number) {
    const i = number[1] ? Number(number[2]) - 1 : Number(number[2]);
    if (i >= 0 && i < page.sphereCount && page.nodes) list.push(i);
  }
  for (const i of findNames(page, text)) if (!list.includes(i)) list.push(i);
  m.list = list.slice(0, kMatchLimit);
  m.active = -1;
  p.matches.replaceChildren(...m.list.map((i, k) => {
    const item = element('li', { role: 'option', id: `vantrel-match-${k}`, 'data-node': String(i), 'aria-selected': 'false' }, shownName(page, i));
    item.append(element('span', { class: 'index' }, `node ${i}`));
    if (page.colours && page.colours.hidden[i]) item.append(element('span', { class: 'index' }, 'hidden'));
    item.addEventListener('mousedown', (event) => { event.preventDefault(); chooseMatch(page, k); });
    return item;
  }));
  p.search.setAttribute('aria-expanded', String(m.list.length > 0));
}

// Moves the list's choice by `step` (the arrow keys).
export function stepMatch(page, step) {
  const m = page.matches, items = page.panel.matches.children;
  if (m.list.length === 0) return;
  if (m.active >= 0) items[m.active].setAttribute('aria-selected', 'false');
  // The places -1 (the text itself) to the last entry, round.
  const places = m.list.length + 1;
  m.active = ((m.active + 1 + step + places) % places) - 1;
  if (m.active >= 0) {
    items[m.active].setAttribute('aria-selected', 'true');
    items[m.active].scrollIntoView({ block: 'nearest' });
    page.panel.search.setAttribute('aria-activedescendant', items[m.active].id);
  } else {
    page.panel.search.removeAttribute('aria-activedescendant');
  }
}

// Selects the list's entry k and flies to it; the list closes.
export function chooseMatch(page, k) {
  const i = page.matches.list[k];
  if (i === undefined) return false;
  page.panel.message.textContent = '';
  listMatches(page, '');
  selectNode(page, i);
  flyTo(page, i);
  return true;
}

// A page of a layout without nodes says so where the status line was.
export function sayIfEmpty(page) {
  if (page.sphereCount === 0) showStatus(kNoNodes);
}
