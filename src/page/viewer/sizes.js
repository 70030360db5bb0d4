// Size by a numeric column of the node table (numbers as colours.js reads
// them, at least two distinct; `community` never is) or by each node's
// degree: each node's radius is the world's times a factor from
// kSizeRange, the lowest value at the first, the highest at the last, the
// square of the factor following the value, so that a sphere's area on
// screen grows with it (a value a quarter of the way up doubles the area of
// the lowest). A node without a value (an empty field) takes the lowest
// factor. The page opens sized by its `size` column (a GEXF file's
// viz:size) when it has a numeric one. The factor goes into the spheres' own
// radius (the impostors' `sphere.w`, the discs' `radius`); picking, framing
// and the marker read it through build.js's radiusOf.
import { kDegree, numbersOf, rangeOf } from './colours.js';
import { pictureChanged } from './frames.js';
import { radiusOf } from './build.js';
import { degreesOf } from './selection.js';

export const kSizeRange = [0.5, 2];

// A column's numbers, or null when it cannot size the nodes.
function sizeNumbers(page, column) {
  const nodes = page.nodes, c = nodes && column !== null ? nodes.columns.indexOf(column) : -1;
  if (c >= 0) return column === 'community' ? null : numbersOf(nodes.values[c], 2);
  return nodes && column === kDegree ? Float64Array.from(degreesOf(page)) : null;
}

// The choices the nodes can be sized by: the numeric columns in table
// order, then degree (unless a column of that name is one of them).
export function sizeColumns(page) {
  const nodes = page.nodes;
  if (!nodes) return [];
  const columns = nodes.columns.filter((column) => column !== kDegree && sizeNumbers(page, column) !== null);
  return [...columns, kDegree];
}

// The page opens sized by a numeric `size` column (page.openingSize), if
// it has one.
export function sizeAsOpened(page) {
  page.openingSize = sizeNumbers(page, 'size') !== null ? 'size' : null;
  if (page.openingSize) sizeBy(page, page.openingSize);
}

// Each node's factor for a column's numbers.
function factorsOf(numbers, count) {
  const factor = new Float32Array(count).fill(1), [low, high] = rangeOf(numbers);
  if (!(high > low)) return factor;
  const a = kSizeRange[0] ** 2, b = kSizeRange[1] ** 2, step = (b - a) / (high - low);
  for (let i = 0; i < count; ++i) factor[i] = Number.isNaN(numbers[i]) ? kSizeRange[0] : Math.sqrt(a + (numbers[i] - low) * step);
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
  pictureChanged(page, true);
}

// Sizes the nodes by `column` (a column's name or kDegree, each node's
// degree when no column has that name; null, or a
// column that cannot size them: the world's sizes); returns the choice
// sized by, or null.
export function sizeBy(page, column) {
  const numbers = sizeNumbers(page, column);
  const was = page.sizes;
  page.sizes = numbers ? { column, factor: factorsOf(numbers, page.sphereCount) } : null;
  if (was || page.sizes) applySizes(page);
  const marker = page.meshes.marker, sel = page.selection;
  if (marker && sel) {
    const radius = marker.geometry.attributes.radius;
    [...sel.neighbours, sel.node].forEach((i, k) => { radius.array[k] = radiusOf(page, i); });
    radius.needsUpdate = true;
  }
  return numbers ? column : null;
}
