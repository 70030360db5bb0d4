// The opening picture of a page measured on its pixels, for check_picture.mjs
// and bench/page_picture.mjs: pictures drawn from the page's own objects
// (window.vantrel), the share of lit pixels that show nodes, the majority
// colour around a place, the places of sampled nodes.
export const kLit = 24;  // luminance (0-255) of a pixel that shows something
const percentOf = (a, b) => `${(100 * a / Math.max(b, 1)).toFixed(1)} %`;
export { percentOf as percent };

// The page drawn in the old way: no least size of the impostors, the edges
// in the one colour at the opacity the page once opened with.
export const kOldDrawing = `v.sphereMesh.material.uniforms.least.value = 0; v.edgeMesh.material.uniforms.tinted = { value: 0 }; v.edgeOpacity.value = 0.25;`;

// The picture of `which` ('whole', 'nodes', 'labels'; 'discs', the moving
// frames' GPU discs, and 'splat', the moving frames' picture drawn on the
// CPU) at the opening view,
// drawn from the page's objects: { width, height, data }, top row first.
export async function picture(page, which, before = '') {
  const { width, height, base64 } = await page.evaluate(([w, setup]) => {
    const v = window.vantrel, gl = v.renderer.getContext();
    new Function('v', setup)(v);
    v.sphereMesh.visible = w === 'whole' || w === 'nodes';
    if (v.edgeMesh) v.edgeMesh.visible = w === 'whole';
    v.discs.visible = w === 'discs';
    if (v.showSplat) v.showSplat(w === 'splat');  // an older page has no such picture
    if (v.marker) v.marker.visible = false;
    if (v.labels) v.labels.mesh.visible = w === 'labels';
    v.sphereMesh.geometry.setDrawRange(0, Infinity);
    if (v.edgeMesh) v.edgeMesh.geometry.setDrawRange(0, Infinity);
    v.renderer.render(v.scene, v.camera);
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight, pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    if (v.showSplat) v.showSplat(false);
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width, height, base64: btoa(text) };
  }, [which, before]);
  const bottomUp = Buffer.from(base64, 'base64'), data = Buffer.alloc(bottomUp.length), row = width * 4;
  for (let y = 0; y < height; ++y) bottomUp.copy(data, y * row, (height - 1 - y) * row, (height - y) * row);
  return { width, height, data };
}

export const luminance = (d, k) => 0.2126 * d[k] + 0.7152 * d[k + 1] + 0.0722 * d[k + 2];

// Lit pixels of the whole picture, and those that show a node (the
// nodes-only picture's colour there, within a few steps).
export function nodeShare(whole, nodes) {
  let lit = 0, node = 0;
  for (let k = 0; k < whole.data.length; k += 4) {
    if (luminance(whole.data, k) < kLit) continue;
    ++lit;
    const off = Math.abs(whole.data[k] - nodes.data[k]) + Math.abs(whole.data[k + 1] - nodes.data[k + 1]) + Math.abs(whole.data[k + 2] - nodes.data[k + 2]);
    if (luminance(nodes.data, k) >= kLit && off < 48) ++node;
  }
  return { lit, node };
}

// The legend's colour nearest a pixel's (a lit one), or -1.
function nearestEntry(palette, d, k) {
  if (luminance(d, k) < kLit) return -1;
  let best = -1, least = Infinity;
  palette.forEach(([r, g, b], e) => {
    const off = (d[k] - r) ** 2 + (d[k + 1] - g) ** 2 + (d[k + 2] - b) ** 2;
    if (off < least) { least = off; best = e; }
  });
  return best;
}

// The majority legend colour of the 9 x 9 window around (x, y).
export function majority(picture, palette, x, y) {
  const votes = new Map();
  for (let dy = -4; dy <= 4; ++dy) {
    for (let dx = -4; dx <= 4; ++dx) {
      const px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      const e = nearestEntry(palette, picture.data, (py * picture.width + px) * 4);
      if (e >= 0) votes.set(e, (votes.get(e) || 0) + 1);
    }
  }
  let best = -1, most = 0;
  for (const [e, n] of votes) if (n > most) { most = n; best = e; }
  return best;
}

// Every 7th node's place on the screen (in the window, in front).
export function samplePlaces(page) {
  return page.evaluate(() => {
    const v = window.vantrel, m = v.spheres.instanceMatrix.array, camera = v.camera, P = camera.position.constructor, out = [];
    camera.updateMatrixWorld();
    for (let i = 0; i < v.settings.spheres; i += 7) {
      const q = new P(m[i * 16 + 12], m[i * 16 + 13], m[i * 16 + 14]).project(camera);
      const x = Math.round((q.x + 1) / 2 * innerWidth), y = Math.round((1 - q.y) / 2 * innerHeight);
      if (q.z < 1 && x >= 4 && y >= 4 && x < innerWidth - 4 && y < innerHeight - 4) out.push([x, y]);
    }
    return out;
  });
}

// The legend's palette as [r, g, b] of 0-255.
export const paletteOf = async (page) => (await page.evaluate(() => window.vantrel.legend())).map((e) => [1, 3, 5].map((k) => parseInt(e.colour.substr(k, 2), 16)));

// How often, around sampled nodes, the majority colour of `whole` is that of
// `nodes` there: { agree, sampled }.
export async function majorityAgreement(page, whole, nodes) {
  const palette = await paletteOf(page), places = await samplePlaces(page);
  let agree = 0, sampled = 0;
  for (const [x, y] of places) {
    const want = majority(nodes, palette, x, y);
    if (want < 0) continue;
    ++sampled;
    if (majority(whole, palette, x, y) === want) ++agree;
  }
  return { agree, sampled };
}
