// The page's elements: the panel (search, buttons, sliders), the readout
// of the hovered and selected nodes, the counts and the help.
import { element, showStatus } from './dom.js';
import { neighboursOf, select } from './selection.js';
import { flyTo } from './camera.js';
import { drawWhole } from './frames.js';

const kStyle = `
#vantrel-panel { position: fixed; right: 8px; top: 8px; display: flex; flex-direction: column; gap: 6px;
  padding: 6px; background: rgba(20, 20, 28, 0.8); color: #eee; font: 12px/1.3 sans-serif; border-radius: 6px; width: 13em; }
#vantrel-panel summary { cursor: pointer; }
#vantrel-panel label { display: flex; justify-content: space-between; align-items: center; gap: 6px; }
#vantrel-panel input[type=range] { width: 7em; }
#vantrel-panel .row { display: flex; gap: 6px; }
#vantrel-panel button { flex: 1; font: inherit; }
#vantrel-search { font: inherit; width: 100%; box-sizing: border-box; }
#vantrel-message { color: #fc8; }
#vantrel-message:empty { display: none; }
#vantrel-readout { position: fixed; left: 8px; bottom: 8px; padding: 4px 8px; background: rgba(20, 20, 28, 0.85);
  color: #fff; font: 14px/1.4 sans-serif; border-radius: 4px; pointer-events: none; }
#vantrel-readout:empty { display: none; }
.vantrel-overlay { position: fixed; left: 8px; top: 8px; padding: 8px 12px; background: rgba(20, 20, 28, 0.9);
  color: #eee; font: 13px/1.5 sans-serif; border-radius: 6px; white-space: pre; }
.vantrel-overlay[hidden] { display: none; }
`;
const kHelp = `Keys and gestures
  drag (left button, one finger)   turn about the centre
  drag (right button, two fingers) move sideways
  wheel, pinch                     zoom towards the pointer
  hover a sphere                   its number, id and neighbours
  click a sphere                   select it and its neighbours
  click empty space, Escape        clear the selection
  double-click a sphere            fly to it
  f, Fit                           the whole graph in the window
  v                                the world's own viewpoint
  p, Snapshot                      save the view as a PNG
  i                                counts and frame time
  ?                                this help
  search: 12 (a number as labelled) or id 13 (the layout's id)`;
// What a page of a layout without nodes says.
export const kNoNodes = 'This layout has no nodes.';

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
  // A graph drawn smaller than the world's opens the sliders, so that the
  // user sees why.
  if (s.nodeScale < 1) more.open = true;
  return { scale, opacity };
}

// Fills page.panel with the page's elements, added to the document.
export function createPanel(page) {
  document.head.appendChild(element('style', {}, kStyle));
  const panel = element('div', { id: 'vantrel-panel' });
  const search = element('input', { type: 'search', id: 'vantrel-search', placeholder: 'node number, or id N', 'aria-label': 'Find a node' });
  const message = element('div', { id: 'vantrel-message', role: 'status' });
  const buttons = element('div', { class: 'row' });
  const fit = element('button', { id: 'vantrel-fit', type: 'button', title: 'The whole graph (f)' }, 'Fit');
  const snapshot = element('button', { id: 'vantrel-snapshot', type: 'button', title: 'Save a PNG of the view (p)' }, 'PNG');
  const helpButton = element('button', { id: 'vantrel-help-button', type: 'button', title: 'Keys and gestures (?)' }, '?');
  buttons.append(fit, snapshot, helpButton);
  const more = element('details', {});
  const { scale, opacity } = sliders(page, more);
  panel.append(search, message, buttons, more);
  const readout = element('div', { id: 'vantrel-readout', 'aria-live': 'polite' });
  const info = element('div', { id: 'vantrel-info', class: 'vantrel-overlay', hidden: '' });
  const help = element('div', { id: 'vantrel-help', class: 'vantrel-overlay', hidden: '' }, kHelp);
  document.body.append(panel, readout, info, help);
  page.panel = { panel, search, message, fit, snapshot, helpButton, scale, opacity, readout, info, help };
}

function describe(page, i) {
  const n = neighboursOf(page, i).length;
  return `node ${i} · id ${i + 1} · ${n} neighbour${n === 1 ? '' : 's'}`;
}

export function showReadout(page) {
  const parts = [], readout = page.panel.readout;
  if (page.hovered >= 0) parts.push(describe(page, page.hovered));
  if (page.selection && page.selection.node !== page.hovered) parts.push(`selected: ${describe(page, page.selection.node)}`);
  readout.textContent = parts.join('\n');
  readout.style.whiteSpace = 'pre';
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

// Selects node i (-1: none) and says so in the readout.
export function selectNode(page, i) {
  select(page, i);
  showReadout(page);
}

// A full frame now, as a PNG's data address.
export function snapshot(page) {
  drawWhole(page, 'full');
  return page.renderer.domElement.toDataURL('image/png');
}

export function saveSnapshot(page) {
  const link = element('a', { href: snapshot(page), download: `${document.title || 'vantrel'}.png` });
  document.body.append(link);
  link.click();
  link.remove();
}

// Why `text` finds no node, or '' when node `i` is found.
function findMessage(page, text, match, i) {
  if (page.sphereCount === 0) return text.trim() ? kNoNodes : '';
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
  const i = match ? (match[1] ? Number(match[2]) - 1 : Number(match[2])) : -1;
  const message = findMessage(page, text, match, i);
  page.panel.message.textContent = message;
  if (message || !match) return false;
  selectNode(page, i);
  flyTo(page, i);
  return true;
}

// A page of a layout without nodes says so where the status line was.
export function sayIfEmpty(page) {
  if (page.sphereCount === 0) showStatus(kNoNodes);
}
