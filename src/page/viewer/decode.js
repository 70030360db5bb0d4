// The page's data: blocks of base64 holding the packed shapes (spheres,
// then cylinders), decoded into one byte buffer, and the shapes' matrices
// and nodes unpacked from it. Each kind of record is one column of the
// data; a column is read by readColumn and unpacked by its own function.
import { kChunk, nextTask } from './tuning.js';
import { say } from './dom.js';

const kAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const kSextets = new Uint8Array(128).fill(255);
for (let i = 0; i < 64; ++i) kSextets[kAlphabet.charCodeAt(i)] = i;
export const kSphereBytes = 12, kCylinderBytes = 24;

// For browsers without Uint8Array.prototype.setFromBase64: writes the bytes
// of `text` from `bytes[at]` on and returns how many.
export function decodeBase64Into(text, bytes, at) {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61) --end;  // '='
  let out = at, group = 0, bits = 0;
  for (let i = 0; i < end; ++i) {
    const value = kSextets[text.charCodeAt(i) & 127];
    if (value === 255) continue;  // white space
    group = (group << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[out++] = (group >> bits) & 255;
    }
  }
  return out - at;
}

// The bytes of the blocks `selector` finds, which hold `byteCount` bytes,
// decoded one block at a time with a yield between them, so that the page
// stays responsive and the status line shows the progress (none when
// `what` is null). Returns the buffer and the decoder used.
export async function readColumn(selector, byteCount, what) {
  const bytes = new Uint8Array(byteCount);
  const decoder = bytes.setFromBase64 ? 'setFromBase64' : 'own';
  const blocks = document.querySelectorAll(selector);
  let at = 0, done = 0;
  for (const block of blocks) {
    const text = block.textContent;
    if (bytes.setFromBase64) at += bytes.subarray(at).setFromBase64(text).written;
    else at += decodeBase64Into(text, bytes, at);
    block.textContent = '';  // the text is not needed again
    ++done;
    if (blocks.length > 1) {
      if (what) say(`Decoding ${what}: ${Math.round(done / blocks.length * 100)} %`);
      await nextTask();
    }
  }
  if (at !== byteCount) throw new Error(`page data holds ${at} bytes, not ${byteCount}`);
  return { buffer: bytes.buffer, decoder };
}

// The grid of packed points (x in bits 0-20, y in 21-41, z in 42-62).
export function gridOf(settings) {
  const steps = 2 ** settings.pointBits - 1;
  return { min: settings.gridMin, step: settings.gridSpan.map((span) => span / steps), mask: steps };
}

function unpack(grid, words, w, point) {
  const low = words[w], high = words[w + 1];
  point[0] = grid.min[0] + (low & grid.mask) * grid.step[0];
  point[1] = grid.min[1] + ((low >>> 21) | ((high & 1023) << 11)) * grid.step[1];
  point[2] = grid.min[2] + ((high >>> 10) & grid.mask) * grid.step[2];
}

// The spheres' matrices (a sphere of radius 1 scaled and moved), into `m`.
export async function unpackSpheres(grid, buffer, count, m) {
  const words = new Uint32Array(buffer, 0, count * 3);
  const floats = new Float32Array(buffer, 0, count * 3);
  const centre = [0, 0, 0];
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    unpack(grid, words, i * 3, centre);
    const r = floats[i * 3 + 2];
    m[o] = r; m[o + 5] = r; m[o + 10] = r; m[o + 15] = 1;
    m[o + 12] = centre[0]; m[o + 13] = centre[1]; m[o + 14] = centre[2];
    if ((i + 1) % kChunk === 0) {
      say(`Placing the spheres: ${Math.round(i / count * 100)} %`);
      await nextTask();
    }
  }
}

// A direction folded onto an octahedron, two 16-bit coordinates in a word.
function unfoldDirection(word, d) {
  let u = (word & 65535) / 65535 * 2 - 1, v = (word >>> 16) / 65535 * 2 - 1;
  const w = 1 - Math.abs(u) - Math.abs(v);
  if (w < 0) {
    const fu = (1 - Math.abs(v)) * (u >= 0 ? 1 : -1), fv = (1 - Math.abs(u)) * (v >= 0 ? 1 : -1);
    u = fu; v = fv;
  }
  const n = Math.hypot(u, v, w);
  d[0] = u / n; d[1] = v / n; d[2] = w / n;
}

// The two ends `a` and `b` of cylinder record `w`, and `d` from a to b;
// returns the length. A cylinder packed by its midpoint, height and
// direction (its ends on one point of the grid) gets its ends from them.
function cylinderEnds(grid, words, floats, w, a, b, d) {
  if (words[w + 1] & 0x80000000) {
    words[w + 1] &= 0x7fffffff;
    unpack(grid, words, w, a);
    const length = floats[w + 2], h = length * 0.5;
    unfoldDirection(words[w + 3], d);
    b[0] = a[0] + d[0] * h; b[1] = a[1] + d[1] * h; b[2] = a[2] + d[2] * h;
    a[0] -= d[0] * h; a[1] -= d[1] * h; a[2] -= d[2] * h;
    d[0] *= length; d[1] *= length; d[2] *= length;
    return length;
  }
  unpack(grid, words, w, a);
  unpack(grid, words, w + 2, b);
  d[0] = b[0] - a[0]; d[1] = b[1] - a[1]; d[2] = b[2] - a[2];
  return Math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A cylinder of height 1 along y, turned onto the segment from a to b
// (along d; the shortest turn), stretched to its length and moved to its
// middle.
function layCylinder(a, b, d, length, m, o) {
  let dx = d[0], dy = d[1], dz = d[2];
  if (dy < 0) { dx = -dx; dy = -dy; dz = -dz; }  // same cylinder, no turn near -y
  const x = dx / length, y = dy / length, z = dz / length, k = 1 / (1 + y);
  m[o] = 1 - x * x * k; m[o + 1] = -x; m[o + 2] = -x * z * k;
  m[o + 4] = x * length; m[o + 5] = y * length; m[o + 6] = z * length;
  m[o + 8] = -x * z * k; m[o + 9] = -z; m[o + 10] = 1 - z * z * k;
  m[o + 12] = (a[0] + b[0]) * 0.5; m[o + 13] = (a[1] + b[1]) * 0.5; m[o + 14] = (a[2] + b[2]) * 0.5;
  m[o + 15] = 1;
}

// The cylinders' matrices into `m` and their two nodes into `nodes`.
export async function unpackCylinders(grid, buffer, offset, count, m, nodes) {
  const words = new Uint32Array(buffer, offset, count * 6);
  const floats = new Float32Array(buffer, offset, count * 6);
  const a = [0, 0, 0], b = [0, 0, 0], d = [0, 0, 0];
  for (let i = 0; i < count; ++i) {
    const w = i * 6;
    const length = cylinderEnds(grid, words, floats, w, a, b, d);
    layCylinder(a, b, d, length, m, i * 16);
    nodes[i * 2] = words[w + 4];
    nodes[i * 2 + 1] = words[w + 5];
    if ((i + 1) % kChunk === 0) {
      say(`Placing the edges: ${Math.round(i / count * 100)} %`);
      await nextTask();
    }
  }
}

// Each node's edges: the cylinders of node i are list[offset[i] ..
// offset[i + 1]).
export function edgeIndex(nodes, sphereCount, cylinderCount) {
  const offset = new Uint32Array(sphereCount + 1);
  for (let c = 0; c < cylinderCount * 2; ++c) ++offset[nodes[c] + 1];
  for (let i = 0; i < sphereCount; ++i) offset[i + 1] += offset[i];
  const fill = offset.slice(0, sphereCount), list = new Uint32Array(cylinderCount * 2);
  for (let c = 0; c < cylinderCount; ++c) {
    list[fill[nodes[c * 2]]++] = c;
    list[fill[nodes[c * 2 + 1]]++] = c;
  }
  return { offset, list };
}
