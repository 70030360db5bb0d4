// The viewer of a Vantrel page. It decodes the embedded instance data and
// draws it with three.js; every place, size, colour and setting comes from
// the page (the converter's scene), none from here. The choices made here
// are about drawing only: how many facets a shape gets, which labels are
// drawn when there are many.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

window.vantrelViewer = true;  // the scripts have loaded
const timings = { start: performance.now() };
const settings = JSON.parse(document.getElementById('vantrel-scene').textContent);

// Spheres are drawn as impostors: one square per sphere, turned to face the
// camera, on which each pixel finds where its ray meets the sphere (exact at
// any zoom, two triangles a sphere). Cylinders are meshes of these many
// sides up to kCylinderMeshLimit of them, and impostors beyond (a strip
// along the axis facing the camera, shaded across as a cylinder), so that a
// large graph stays a sane number of triangles for a software renderer.
const kCylinderMeshLimit = 20000;
const kCylinderSides = [[2000, 16], [Infinity, 8]];
// Labels: with more spheres than this, only the spheres nearest the camera
// (in front of it) are labelled, chosen again as the camera moves.
const kLabelLimit = 5000;
// Light: a headlight, as a VRML browser has, and some ambient light, as
// shares of the full colour.
const kAmbient = 0.2, kHeadlight = 0.8;

function sidesFor(count) {
  for (const row of kCylinderSides) if (count <= row[0]) return row[1];
  return 8;
}

// ---- data -----------------------------------------------------------------

const kAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const kSextets = new Uint8Array(128).fill(255);
for (let i = 0; i < 64; ++i) kSextets[kAlphabet.charCodeAt(i)] = i;

// For browsers without Uint8Array.prototype.setFromBase64: writes the bytes
// of `text` from `bytes[at]` on and returns how many.
function decodeBase64Into(text, bytes, at) {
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

let decoder = '';
function decodeData(byteCount) {
  const bytes = new Uint8Array(byteCount);
  let at = 0;
  decoder = bytes.setFromBase64 ? 'setFromBase64' : 'own';
  for (const block of document.querySelectorAll('script.vantrel-data')) {
    const text = block.textContent;
    if (bytes.setFromBase64) {
      at += bytes.subarray(at).setFromBase64(text).written;
    } else {
      at += decodeBase64Into(text, bytes, at);
    }
    block.textContent = '';  // the text is not needed again
  }
  if (at !== byteCount) throw new Error(`page data holds ${at} bytes, not ${byteCount}`);
  return bytes.buffer;
}

// The grid of packed points (x in bits 0-20, y in 21-41, z in 42-62).
const gridMin = settings.gridMin;
const gridStep = settings.gridSpan.map((span) => span / (2 ** settings.pointBits - 1));
const kMask = 2 ** settings.pointBits - 1;

function unpack(words, w, point) {
  const low = words[w], high = words[w + 1];
  point[0] = gridMin[0] + (low & kMask) * gridStep[0];
  point[1] = gridMin[1] + ((low >>> 21) | ((high & 1023) << 11)) * gridStep[1];
  point[2] = gridMin[2] + ((high >>> 10) & kMask) * gridStep[2];
}

function fillSphereMatrices(buffer, count, m) {
  const words = new Uint32Array(buffer, 0, count * 3);
  const floats = new Float32Array(buffer, 0, count * 3);
  const centre = [0, 0, 0];
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    unpack(words, i * 3, centre);
    const r = floats[i * 3 + 2];
    m[o] = r; m[o + 5] = r; m[o + 10] = r; m[o + 15] = 1;
    m[o + 12] = centre[0]; m[o + 13] = centre[1]; m[o + 14] = centre[2];
  }
}

// A cylinder of height 1 along y, turned onto the segment between its two
// ends (the shortest turn), stretched to the segment's length and moved to
// its middle.
function fillCylinderMatrices(buffer, offset, count, m) {
  const words = new Uint32Array(buffer, offset, count * 4);
  const a = [0, 0, 0], b = [0, 0, 0];
  for (let i = 0, o = 0; i < count; ++i, o += 16) {
    unpack(words, i * 4, a);
    unpack(words, i * 4 + 2, b);
    let dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const length = Math.sqrt(dx * dx + dy * dy + dz * dz);
    if (dy < 0) { dx = -dx; dy = -dy; dz = -dz; }  // same cylinder, no turn near -y
    const x = dx / length, y = dy / length, z = dz / length, k = 1 / (1 + y);
    m[o] = 1 - x * x * k; m[o + 1] = -x; m[o + 2] = -x * z * k;
    m[o + 4] = x * length; m[o + 5] = y * length; m[o + 6] = z * length;
    m[o + 8] = -x * z * k; m[o + 9] = -z; m[o + 10] = 1 - z * z * k;
    m[o + 12] = (a[0] + b[0]) * 0.5; m[o + 13] = (a[1] + b[1]) * 0.5; m[o + 14] = (a[2] + b[2]) * 0.5;
    m[o + 15] = 1;
  }
}

// ---- labels ---------------------------------------------------------------

// One texture of the ten digits, white on clear; a label is a row of digit
// quads facing the camera, its lower left corner at the sphere's centre.
function digitAtlas() {
  const cellWidth = 40, cellHeight = 64;
  const canvas = document.createElement('canvas');
  canvas.width = cellWidth * 10;
  canvas.height = cellHeight;
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.font = `${cellHeight * 0.9}px sans-serif`;
  context.textAlign = 'center';
  context.textBaseline = 'alphabetic';
  for (let d = 0; d < 10; ++d) context.fillText(String(d), d * cellWidth + cellWidth / 2, cellHeight * 0.92);
  const texture = new THREE.CanvasTexture(canvas);
  texture.generateMipmaps = false;
  texture.minFilter = THREE.LinearFilter;
  return { texture, aspect: cellWidth / cellHeight };
}

function makeLabels(centres, sphereCount) {
  const atlas = digitAtlas();
  const capacity = Math.min(sphereCount, kLabelLimit) * String(Math.max(sphereCount - 1, 0)).length;
  const geometry = new THREE.InstancedBufferGeometry();
  geometry.setIndex([0, 1, 2, 0, 2, 3]);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], 3));
  const anchor = new THREE.InstancedBufferAttribute(new Float32Array(capacity * 3), 3);
  const glyph = new THREE.InstancedBufferAttribute(new Float32Array(capacity * 2), 2);
  anchor.setUsage(THREE.DynamicDrawUsage);
  glyph.setUsage(THREE.DynamicDrawUsage);
  geometry.setAttribute('anchor', anchor);
  geometry.setAttribute('glyph', glyph);
  geometry.instanceCount = 0;
  const material = new THREE.ShaderMaterial({
    uniforms: {
      atlas: { value: atlas.texture },
      size: { value: settings.labelSize },
      aspect: { value: atlas.aspect },
      colour: { value: new THREE.Color().setRGB(...settings.labelColour, THREE.SRGBColorSpace) },
    },
    vertexShader: `
      attribute vec3 anchor;
      attribute vec2 glyph;  // the digit, its place in the label
      uniform float size;
      uniform float aspect;
      varying vec2 vUv;
      void main() {
        vec4 place = modelViewMatrix * vec4(anchor, 1.0);
        place.xy += vec2((glyph.y + position.x) * aspect, position.y) * size;
        gl_Position = projectionMatrix * place;
        vUv = vec2((glyph.x + position.x) / 10.0, position.y);
      }`,
    fragmentShader: `
      uniform sampler2D atlas;
      uniform vec3 colour;
      varying vec2 vUv;
      void main() {
        if (texture2D(atlas, vUv).a < 0.5) discard;
        gl_FragColor = vec4(colour, 1.0);
        #include <colorspace_fragment>
      }`,
  });
  const mesh = new THREE.Mesh(geometry, material);
  mesh.frustumCulled = false;

  function setLabels(indices, count) {
    let n = 0;
    for (let j = 0; j < count; ++j) {
      const i = indices[j];
      const text = String(i);
      for (let p = 0; p < text.length; ++p, ++n) {
        anchor.array[n * 3] = centres[i * 16 + 12];
        anchor.array[n * 3 + 1] = centres[i * 16 + 13];
        anchor.array[n * 3 + 2] = centres[i * 16 + 14];
        glyph.array[n * 2] = text.charCodeAt(p) - 48;
        glyph.array[n * 2 + 1] = p;
      }
    }
    geometry.instanceCount = n;
    anchor.needsUpdate = true;
    glyph.needsUpdate = true;
    labels.shown = count;
  }

  // The kLabelLimit spheres nearest the camera among those in front of it:
  // a histogram of the distances finds the bin where the count is reached,
  // and that bin's spheres are sorted.
  const distance = sphereCount > kLabelLimit ? new Float32Array(sphereCount) : null;
  const chosen = new Uint32Array(Math.min(sphereCount, kLabelLimit));
  const kBins = 4096;
  const histogram = new Uint32Array(kBins);
  function chooseNearest(camera) {
    const start = performance.now();
    const e = camera.matrixWorld.elements;
    const cx = e[12], cy = e[13], cz = e[14], fx = -e[8], fy = -e[9], fz = -e[10];
    let far = 0;
    for (let i = 0, o = 12; i < sphereCount; ++i, o += 16) {
      const x = centres[o] - cx, y = centres[o + 1] - cy, z = centres[o + 2] - cz;
      const d = x * fx + y * fy + z * fz > 0 ? Math.sqrt(x * x + y * y + z * z) : Infinity;
      distance[i] = d;
      if (d !== Infinity && d > far) far = d;
    }
    histogram.fill(0);
    const scale = (kBins - 1) / (far || 1);
    for (let i = 0; i < sphereCount; ++i) {
      const d = distance[i];
      if (d !== Infinity) ++histogram[Math.floor(d * scale)];
    }
    let bin = 0, below = 0;
    while (bin < kBins && below + histogram[bin] <= kLabelLimit) below += histogram[bin++];
    let n = 0;
    const edge = [];
    for (let i = 0; i < sphereCount; ++i) {
      const d = distance[i];
      if (d === Infinity) continue;
      const b = Math.floor(d * scale);
      if (b < bin) chosen[n++] = i;
      else if (b === bin) edge.push(i);
    }
    edge.sort((p, q) => distance[p] - distance[q]);
    for (let j = 0; n < kLabelLimit && j < edge.length; ++j) chosen[n++] = edge[j];
    setLabels(chosen, n);
    labels.chooseMs = performance.now() - start;
  }

  const labels = { mesh, shown: 0, chooseMs: 0, update: null };
  if (sphereCount <= kLabelLimit) {
    for (let i = 0; i < sphereCount; ++i) chosen[i] = i;
    setLabels(chosen, sphereCount);
  } else {
    labels.update = chooseNearest;
  }
  return labels;
}

// ---- impostors ------------------------------------------------------------

// Impostors light the colour as it is displayed, as a VRML browser does:
// no conversion per pixel, which a software renderer pays for dearly.
function impostorMaterial(rgb, opacity, vertexShader, fragmentShader) {
  return new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(rgb[0], rgb[1], rgb[2]) },
      opacity: { value: opacity },
      ambient: { value: kAmbient },
      headlight: { value: kHeadlight },
      radius: { value: settings.edgeRadius },
    },
    vertexShader,
    fragmentShader,
    transparent: opacity < 1,
    depthWrite: opacity >= 1,
  });
}

// The square stands at the sphere's centre, at right angles to the ray from
// the eye, just large enough to hold the sphere's outline.
const kSphereVertex = `
  varying vec3 vCorner;
  varying vec3 vCentre;
  varying float vRadius;
  void main() {
    // The meshes stand where the scene puts them (no transform of their
    // own), so an instance matrix holds the world's centre and size.
    vec4 centre = modelViewMatrix * vec4(instanceMatrix[3].xyz, 1.0);
    float r = length(instanceMatrix[0].xyz);
    float d = length(centre.xyz);
    vec3 ray = centre.xyz / d;
    vec3 side = normalize(cross(ray, abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 up = cross(side, ray);
    float extent = d > r * 1.001 ? r * d / sqrt(d * d - r * r) : 0.0;  // the eye inside: nothing
    vCorner = centre.xyz + (side * position.x + up * position.y) * extent;
    vCentre = centre.xyz;
    vRadius = r;
    gl_Position = projectionMatrix * vec4(vCorner, 1.0);
  }`;
const kSphereFragment = `
  uniform vec3 colour;
  uniform float opacity;
  uniform float ambient;
  uniform float headlight;
  varying vec3 vCorner;
  varying vec3 vCentre;
  varying float vRadius;
  void main() {
    vec3 ray = normalize(vCorner);
    float b = dot(ray, vCentre);
    float disc = b * b - dot(vCentre, vCentre) + vRadius * vRadius;
    if (disc < 0.0) discard;
    vec3 normal = (ray * (b - sqrt(disc)) - vCentre) / vRadius;
    gl_FragColor = vec4(colour * (ambient + headlight * max(normal.z, 0.0)), opacity);
  }`;
// A strip along the axis, turned about it to face the eye.
const kCylinderVertex = `
  uniform float radius;
  varying float vAcross;
  void main() {
    vec4 centre = modelViewMatrix * vec4(instanceMatrix[3].xyz, 1.0);
    vec3 axis = mat3(modelViewMatrix) * instanceMatrix[1].xyz;
    float r = radius * length(instanceMatrix[0].xyz);
    vec3 end = centre.xyz + axis * position.y;
    vec3 side = cross(axis, end);
    float n = length(side);
    side = n > 1e-9 ? side / n : normalize(cross(axis, vec3(0.0, 0.0, 1.0)));
    vAcross = position.x;
    gl_Position = projectionMatrix * vec4(end + side * r * position.x, 1.0);
  }`;
const kCylinderFragment = `
  uniform vec3 colour;
  uniform float opacity;
  uniform float ambient;
  uniform float headlight;
  varying float vAcross;
  void main() {
    float facing = sqrt(max(1.0 - vAcross * vAcross, 0.0));
    gl_FragColor = vec4(colour * (ambient + headlight * facing), opacity);
  }`;

function squareGeometry(halfWidth, halfHeight) {
  const geometry = new THREE.BufferGeometry();
  geometry.setIndex([0, 1, 2, 0, 2, 3]);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(
    [-halfWidth, -halfHeight, 0, halfWidth, -halfHeight, 0, halfWidth, halfHeight, 0, -halfWidth, halfHeight, 0], 3));
  return geometry;
}

// ---- scene ----------------------------------------------------------------

function colourOf(rgb) {
  return new THREE.Color().setRGB(rgb[0], rgb[1], rgb[2], THREE.SRGBColorSpace);
}

function translucent(rgb, opacity) {
  return new THREE.MeshLambertMaterial({
    color: colourOf(rgb), transparent: opacity < 1, opacity, depthWrite: opacity >= 1,
  });
}

function start() {
  const sphereCount = settings.spheres, cylinderCount = settings.cylinders;
  const buffer = decodeData(sphereCount * 12 + cylinderCount * 16);
  timings.decoded = performance.now();

  const scene = new THREE.Scene();
  scene.background = colourOf(settings.background);

  // Shapes of unit size: each instance matrix scales a sphere of radius 1
  // and a cylinder of height 1 (the radius is the edges' own).
  const shapes = { sphereRadius: 1, cylinderHeight: 1, cylinderRadius: settings.edgeRadius, cylinderMesh: false };
  const spheres = new THREE.InstancedMesh(squareGeometry(1, 1),
    impostorMaterial(settings.nodeColour, settings.nodeOpacity, kSphereVertex, kSphereFragment), sphereCount);
  fillSphereMatrices(buffer, sphereCount, spheres.instanceMatrix.array);
  spheres.frustumCulled = false;
  spheres.renderOrder = 1;  // over the edges, which end inside the spheres
  scene.add(spheres);

  let cylinders = null;
  if (cylinderCount > 0) {
    shapes.cylinderMesh = cylinderCount <= kCylinderMeshLimit;
    cylinders = new THREE.InstancedMesh(
      shapes.cylinderMesh
        ? new THREE.CylinderGeometry(settings.edgeRadius, settings.edgeRadius, 1, sidesFor(cylinderCount), 1, false)
        : squareGeometry(1, 0.5),
      shapes.cylinderMesh
        ? translucent(settings.edgeColour, settings.edgeOpacity)
        : impostorMaterial(settings.edgeColour, settings.edgeOpacity, kCylinderVertex, kCylinderFragment),
      cylinderCount);
    fillCylinderMatrices(buffer, sphereCount * 12, cylinderCount, cylinders.instanceMatrix.array);
    cylinders.frustumCulled = false;
    scene.add(cylinders);
  }
  timings.built = performance.now();

  const camera = new THREE.PerspectiveCamera(45, innerWidth / innerHeight, 0.05, 1000);
  function setFieldOfView() {
    // The view's angle spans the smaller side of the window, as in VRML.
    const aspect = innerWidth / innerHeight, half = settings.fieldOfView / 2;
    camera.aspect = aspect;
    camera.fov = THREE.MathUtils.radToDeg(aspect >= 1 ? settings.fieldOfView : 2 * Math.atan(Math.tan(half) / aspect));
    camera.updateProjectionMatrix();
  }
  setFieldOfView();
  camera.position.set(0, 0, settings.viewDistance);
  camera.lookAt(0, 0, 0);
  // The same light for the meshes (three.js divides a light by pi).
  const headlight = new THREE.DirectionalLight(0xffffff, kHeadlight * Math.PI);
  headlight.position.set(0, 0, 1);
  headlight.target.position.set(0, 0, 0);
  camera.add(headlight, headlight.target);
  scene.add(camera, new THREE.AmbientLight(0xffffff, kAmbient * Math.PI));

  let labels = null;
  if (settings.labels && sphereCount > 0) {
    labels = makeLabels(spheres.instanceMatrix.array, sphereCount);
    scene.add(labels.mesh);
  }

  const shapeCount = sphereCount + cylinderCount;
  const renderer = new THREE.WebGLRenderer({ antialias: shapeCount <= 20000 });
  renderer.setPixelRatio(shapeCount <= 20000 ? devicePixelRatio : 1);
  renderer.setSize(innerWidth, innerHeight);
  document.body.appendChild(renderer.domElement);

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.set(0, 0, 0);
  controls.screenSpacePanning = true;
  controls.update();

  let pending = false, lastLabels = 0, labelTimer = 0;
  function draw() {
    pending = false;
    renderer.render(scene, camera);
  }
  function redraw() {
    if (!pending) { pending = true; requestAnimationFrame(draw); }
  }
  function relabel() {
    labelTimer = 0;
    lastLabels = performance.now();
    camera.updateMatrixWorld();
    labels.update(camera);
    redraw();
  }
  controls.addEventListener('change', () => {
    // Labels follow the camera at most every 200 ms, and once more at rest.
    if (labels && labels.update) {
      clearTimeout(labelTimer);
      if (performance.now() - lastLabels > 200) relabel();
      else labelTimer = setTimeout(relabel, 200);
    }
    redraw();
  });
  addEventListener('resize', () => {
    setFieldOfView();
    renderer.setSize(innerWidth, innerHeight);
    redraw();
  });

  if (labels && labels.update) {
    camera.updateMatrixWorld();
    labels.update(camera);
    lastLabels = performance.now();
  }
  timings.labelled = performance.now();
  renderer.render(scene, camera);
  timings.submitted = performance.now();
  // Reading a pixel waits until the frame is drawn.
  const gl = renderer.getContext();
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  timings.drawn = performance.now();

  document.getElementById('vantrel-status').remove();
  window.vantrel = {
    ready: true, settings, timings, decoder, scene, camera, renderer, controls, shapes, spheres, cylinders, labels,
    triangles: renderer.info.render.triangles,
  };
}

try {
  start();
} catch (error) {
  const status = document.getElementById('vantrel-status');
  if (status) status.textContent = `The scene could not be shown: ${error.message}`;
  throw error;
}
