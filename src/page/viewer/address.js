// The view in the address's # part, so that a copied address reopens the
// same view: the camera (its position and the point it turns about), the
// selected node, the column the nodes are coloured by and the legend
// entries hidden, the column they are sized by, the degree range (either
// end may be empty: no bound):
//   #camera=x,y,z,tx,ty,tz&node=12&colour=community&hidden=0,3&size=weight&degree=2,40
// With an edge table, the edges' colouring when it is not the one the page
// opens with (`ecolour`), their hidden legend entries, their width column
// when not the opening one (empty: one width) and a range of a column's
// values (either bound may be empty):
//   &ecolour=type&ehidden=1&ewidth=&erange=0.5,&erangeof=weight
// Read as the page opens and when the # part changes; written with
// history.replaceState as the view changes (checked every kAddressMs, not
// during a flight). Only numbers and the name of one of the table's
// columns are taken from it, each checked: nothing of the address reaches
// the page as markup, and a camera out of the graph's reach is ignored.
import * as THREE from 'three';
import { goTo } from './camera.js';
import { colourBy, kDegree, setDegreeRange, toggleEntry } from './colours.js';
import { sizeBy } from './sizes.js';
import { selectNode, showColourChoice, showDegreeRange, showSizeChoice } from './panel.js';
import { defaultEdgeColumn, edgeColourBy, edgeRange, edgeWidthBy, toggleEdgeEntry } from './edge_style.js';
import { showEdgeChoices } from './edge_panel.js';

const kAddressMs = 500;
const rounded = (v) => +v.toPrecision(7);

function addressOf(page) {
  const p = page.camera.position, t = page.controls.target, parts = new URLSearchParams();
  parts.set('camera', [p.x, p.y, p.z, t.x, t.y, t.z].map(rounded).join(','));
  if (page.selection) parts.set('node', String(page.selection.node));
  const c = page.colours;
  if (c) {
    parts.set('colour', c.column === null ? '' : c.column);
    if (c.hiddenEntries.size > 0) parts.set('hidden', [...c.hiddenEntries].sort((a, b) => a - b).join(','));
  }
  const size = page.sizes ? page.sizes.column : null;
  if (size !== page.openingSize) parts.set('size', size ?? '');
  const range = page.degreeRange;
  if (range) parts.set('degree', `${range[0]},${range[1] === Infinity ? '' : range[1]}`);
  if (page.edgeStyle) edgeAddress(page, parts);
  return '#' + parts.toString();
}

function edgeAddress(page, parts) {
  const s = page.edgeStyle;
  if (s.column !== defaultEdgeColumn(page)) parts.set('ecolour', s.column ?? '');
  if (s.hiddenEntries.size > 0) parts.set('ehidden', [...s.hiddenEntries].sort((a, b) => a - b).join(','));
  if (s.widthColumn !== s.openingWidth) parts.set('ewidth', s.widthColumn ?? '');
  if (s.range) {
    parts.set('erange', `${s.range.low ?? ''},${s.range.high ?? ''}`);
    parts.set('erangeof', s.range.column);
  }
}

// The edges' colouring, hidden entries, width and range an address names
// (each absent: as the page opens).
function applyEdges(page, parts) {
  const s = page.edgeStyle, known = (column) => column !== null && page.edgeTable.columns.includes(column);
  if (!s) return;
  edgeColourBy(page, known(parts.get('ecolour')) ? parts.get('ecolour') : null);
  for (const k of (parts.get('ehidden') || '').split(',')) {
    if (/^\d+$/.test(k) && !s.hiddenEntries.has(Number(k))) toggleEdgeEntry(page, Number(k));
  }
  const width = parts.has('ewidth') ? (known(parts.get('ewidth')) ? parts.get('ewidth') : null) : s.openingWidth;
  if (width !== s.widthColumn) edgeWidthBy(page, width);
  const range = /^([-+.\deE]*),([-+.\deE]*)$/.exec(parts.get('erange') || ''), of = parts.get('erangeof');
  if ((range && known(of)) || s.range) edgeRange(page, range && known(of) ? of : null, range ? range[1] : null, range ? range[2] : null);
  showEdgeChoices(page);
}

// How far from the graph a camera of the address may be, in the graph's
// sizes (its bounds' longest side, at least 1): beyond, or nearer its
// point than a millionth of that, the view is ignored (a camera at 1e308
// would make every matrix NaN).
const kCameraReach = 1e4, kCameraNearest = 1e-6;

function cameraInReach(page, position, target) {
  const b = page.bounds, finite = b.min.concat(b.max).every(Number.isFinite);  // a layout without nodes has none
  const size = finite ? Math.max(1, ...b.max.map((v, a) => v - b.min[a])) : 1;
  const centre = finite ? new THREE.Vector3(...b.min.map((v, a) => (v + b.max[a]) / 2)) : new THREE.Vector3();
  const near = (p) => Number.isFinite(p.distanceTo(centre)) && p.distanceTo(centre) <= kCameraReach * size;
  const apart = position.distanceTo(target);
  return near(position) && near(target) && apart >= kCameraNearest * size;
}

function applyCamera(page, text) {
  const v = (text || '').split(',').map(Number);
  if (v.length !== 6 || !v.every(Number.isFinite)) return;
  const position = new THREE.Vector3(v[0], v[1], v[2]), target = new THREE.Vector3(v[3], v[4], v[5]);
  if (cameraInReach(page, position, target)) goTo(page, { position, target }, 0);
}

function applyColouring(page, parts) {
  if (!page.nodes || !parts.has('colour')) return;
  const column = parts.get('colour');
  colourBy(page, page.nodes.columns.includes(column) || column === kDegree ? column : null);
  for (const k of (parts.get('hidden') || '').split(',')) {
    if (/^\d+$/.test(k) && !page.colours.hiddenEntries.has(Number(k))) toggleEntry(page, Number(k));
  }
  showColourChoice(page);
}

// The sizing and the degree range an address names (none: as the page
// opens; `size=` empty: one size).
function applyFilters(page, parts) {
  const size = parts.has('size') ? parts.get('size') || null : page.openingSize, now = page.sizes ? page.sizes.column : null;
  if (page.nodes && size !== now) sizeBy(page, size);
  showSizeChoice(page);
  const degree = /^(\d*),(\d*)$/.exec(parts.get('degree') || '');
  if (degree || page.degreeRange) setDegreeRange(page, degree ? degree[1] : null, degree ? degree[2] : null);
  showDegreeRange(page);
}

// Puts the page in the view an address names.
export function applyAddress(page, hash) {
  const parts = new URLSearchParams(hash.replace(/^#/, ''));
  applyCamera(page, parts.get('camera'));
  applyColouring(page, parts);
  applyFilters(page, parts);
  applyEdges(page, parts);
  const node = parts.get('node');
  selectNode(page, node !== null && /^\d+$/.test(node) && Number(node) < page.sphereCount ? Number(node) : -1);
  page.address = addressOf(page);
}

// Keeps the address up to date, and follows an address typed or pasted.
export function followAddress(page) {
  page.address = location.hash;
  setInterval(() => {
    if (page.motion.flight) return;
    const address = addressOf(page);
    if (address === page.address) return;
    // A page without an address of its own (an iframe's srcdoc, as a
    // notebook's cell shows it) cannot write one: its view stays its own.
    try { history.replaceState(null, '', address); } catch { /* no address to keep the view in */ }
    page.address = address;
  }, kAddressMs);
  addEventListener('hashchange', () => { if (location.hash !== page.address) applyAddress(page, location.hash); });
}
