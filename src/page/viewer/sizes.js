// Size by a numeric column of the node table (numeric as colours.js rules
// it; `community` never is): each node's radius is the world's times a
// factor from kSizeRange, the column's lowest value at the first, its
// highest at the last, the square of the factor following the value, so
// that a sphere's area on screen grows with it (a value a quarter of the
// way up doubles the area of the lowest). A column of one value leaves the
// sizes as they are. The factor goes into the spheres' own radius (the
// impostors' `sphere.w`, the discs' `radius`); picking, framing and the
// marker read it through build.js's radiusOf.
import { isNumeric } from './colours.js';
import { requestFrame } from './frames.js';
import { radiusOf } from './build.js';

export const kSizeRange = [0.5, 2];

// The columns the nodes can be sized by, in table order.
export function sizeColumns(page) {
  const nodes = page.nodes;
  if (!nodes) return [];
  return nodes.columns.filter((column, c) => column !== 'community' && isNumeric(nodes.values[c]));
}

// Each node's factor for a column's values.
function factorsOf(values, count) {
  const numbers = Float64Array.from(values, Number), factor = new Float32Array(count).fill(1);
  let low = Infinity, high = -Infinity;
  for (const v of numbers) { low = Math.min(low, v); high = Math.max(high, v); }
  if (!(high > low)) return factor;
  const a = kSizeRange[0] ** 2, b = kSizeRange[1] ** 2, step = (b - a) / (high - low);
  for (let i = 0; i < count; ++i) factor[i] = Math.sqrt(a + (numbers[i] - low) * step);
  return factor;
}

// Writes each node's radius into what draws the spheres.
function applySizes(page) {
  const m = page.meshes, centres = m.centres, count = page.sphereCount, factor = page.sizes ? page.sizes.factor : null;
  const squares = m.sphereMesh.geometry.attributes.sphere, discs = m.discs.geometry.attributes.radius;
  const corner = squares.array, radius = discs.array;
  for (let i = 0; i < count; ++i) {
    const r = centres[i * 16] * (factor ? factor[i] : 1);
    radius[i] = r;
    corner[i * 16 + 3] = r; corner[i * 16 + 7] = r; corner[i * 16 + 11] = r; corner[i * 16 + 15] = r;
  }
  squares.needsUpdate = true;
  discs.needsUpdate = true;
  requestFrame(page);
}

// Sizes the nodes by `column` (null, or a column that is not numeric: the
// world's sizes); returns the column sized by, or null.
export function sizeBy(page, column) {
  const nodes = page.nodes, c = nodes && column !== null ? nodes.columns.indexOf(column) : -1;
  const numeric = c >= 0 && column !== 'community' && isNumeric(nodes.values[c]);
  const was = page.sizes;
  page.sizes = numeric ? { column, factor: factorsOf(nodes.values[c], page.sphereCount) } : null;
  if (was || page.sizes) applySizes(page);
  const marker = page.meshes.marker, sel = page.selection;
  if (marker && sel) {
    const radius = marker.geometry.attributes.radius;
    [...sel.neighbours, sel.node].forEach((i, k) => { radius.array[k] = radiusOf(page, i); });
    radius.needsUpdate = true;
  }
  return numeric ? column : null;
}
