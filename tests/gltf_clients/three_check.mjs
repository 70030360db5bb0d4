// three.js's GLTFLoader, under node, reads worlds; every shape must stand
// where the scene of its layout has it (the VRML world holds it too).
//   node three_check.mjs WORLD EXPECTED NAMES [WORLD EXPECTED NAMES ...]
// WORLD is a .glb or .gltf file, EXPECTED the scene of its layout from
// layout_scene.py, NAMES "-" for a world without a node table, else the
// names and colours make_named_table.py meant for it. Spheres are the
// meshes of a material "node" ("node #rrggbb" when coloured), cylinders
// those of "edge", or the instances of an InstancedMesh (GLTFLoader reads
// EXT_mesh_gpu_instancing); either way they come in the order of the scene.
// Checks the counts, each sphere's centre and radius and each cylinder's two
// end points within 1e-4, each sphere node's name (its label) and the
// camera. With NAMES: each sphere's name as the loader shows it (its
// sanitizing, below), the name, index and row it keeps in userData, and its
// colour (its material's, or instanced, its instance colour); instanced,
// the names and rows in the InstancedMesh's userData. Where NAMES holds the
// edges' looks too (make_edge_styles.py), each cylinder's colour (its
// material's, "edge #rrggbb", or its instance colour) and radius (its x
// scale), and each cylinder's rows in userData. Prints one line per
// world with its load time (reading the file and GLTFLoader's parse); exit
// status 1 on any fault.
//
// GLTFLoader rewrites a node's name (PropertyBinding.sanitizeNodeName, so
// that animation paths can name it): white space (\s: space, tab, newline,
// no-break space...) becomes "_", and "[", "]", ".", ":" and "/" are
// dropped; a name used before gets "_1", "_2"... The name as written stays
// in userData.name.
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as THREE from 'three';
import { PropertyBinding } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

// Node has no ProgressEvent, which GLTFLoader's file loader raises while it
// fetches a data URI (the buffer of a .gltf world); nothing else is missing.
globalThis.ProgressEvent ??= class ProgressEvent extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};

const TOLERANCE = 1e-4;

// A name as GLTFLoader shows it, or, for a name used before, its start.
const shownName = (name) => PropertyBinding.sanitizeNodeName(name);

async function check(worldPath, expectedPath, namesPath) {
  const named = namesPath === '-' ? null : JSON.parse(readFileSync(namesPath, 'utf8'));
  const name = basename(worldPath);
  const expectedBytes = readFileSync(expectedPath);
  const sphereCount = Number(expectedBytes.readBigInt64LE(0));
  const edgeCount = Number(expectedBytes.readBigInt64LE(8));
  const expected = new Float64Array(expectedBytes.buffer.slice(expectedBytes.byteOffset + 16,
                                                                expectedBytes.byteOffset + expectedBytes.length));
  const edgeBase = 4 * sphereCount;

  const started = performance.now();
  const bytes = readFileSync(worldPath);
  const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  const gltf = await new GLTFLoader().parseAsync(name.endsWith('.gltf') ? new TextDecoder().decode(data) : data, '');
  const loadSeconds = (performance.now() - started) / 1000;

  let worst = 0;
  let spheres = 0;
  let edges = 0;
  let fault = null;
  let instanced = false;
  const centre = new THREE.Vector3();
  const a = new THREE.Vector3();
  const b = new THREE.Vector3();
  const m = new THREE.Matrix4();
  const scale = new THREE.Vector3();
  const quaternion = new THREE.Quaternion();

  const colour = new THREE.Color();
  // A sphere of its own: its name, and with a table its row and colour.
  const namedSphere = (object) => {
    const i = spheres;
    if (named === null) {
      if (object.name !== String(i)) fault ??= `sphere ${i} is named "${object.name}"`;
      return;
    }
    const want = named.names[i];
    const shown = shownName(want);
    if (object.name !== shown && !object.name.startsWith(`${shown}_`)) {
      fault ??= `sphere ${i} is named ${JSON.stringify(object.name)}, want ${JSON.stringify(shown)}`;
    }
    const data = object.userData;
    if (data.name !== want || data.index !== i || data.columns?.index !== String(i)) {
      fault ??= `sphere ${i} keeps ${JSON.stringify(data).slice(0, 200)}`;
    }
    const hex = `#${object.material.color.getHexString()}`;
    if (hex !== named.colours[i]) fault ??= `sphere ${i} is ${hex}, want ${named.colours[i]}`;
  };
  // The instanced spheres: names and rows in node order, instance colours.
  const namedInstances = (object) => {
    if (named === null) return;
    const { names, columns } = object.userData;
    if (!Array.isArray(names) || names.length !== named.names.length ||
        names.some((name, i) => name !== named.names[i])) {
      fault ??= 'the instanced spheres do not keep the names in node order';
    }
    if (columns?.label?.length !== named.names.length || columns.index[named.names.length - 1] !==
        String(named.names.length - 1)) {
      fault ??= 'the instanced spheres do not keep the rows in node order';
    }
    if (object.instanceColor === null || object.material.color.getHexString() !== 'ffffff') {
      fault ??= 'the instanced spheres have no instance colours on a white material';
      return;
    }
    for (let i = 0; i < object.count; ++i) {
      object.getColorAt(i, colour);
      if (`#${colour.getHexString()}` !== named.colours[i]) {
        fault ??= `instance ${i} is #${colour.getHexString()}, want ${named.colours[i]}`;
        return;
      }
    }
  };
  const sphereAt = (matrix, object) => {
    if (spheres >= sphereCount) { fault ??= 'more spheres than the scene has'; return; }
    const e = expected.subarray(4 * spheres, 4 * spheres + 4);
    if (object !== undefined) namedSphere(object);
    matrix.decompose(centre, quaternion, scale);
    worst = Math.max(worst, Math.hypot(centre.x - e[0], centre.y - e[1], centre.z - e[2]));
    for (const s of [scale.x, scale.y, scale.z]) worst = Math.max(worst, Math.abs(s - e[3]));
    ++spheres;
  };
  // A cylinder's look, where the table styles the edges: its colour (its
  // material's, or its instance's) and its radius.
  const styledEdge = (matrix, object, instance) => {
    const want = named?.edges?.[edges];
    if (want === undefined) return;
    if (instance === undefined) {
      colour.copy(object.material.color);
      if (object.userData.rows?.length !== 1) fault ??= `cylinder ${edges} keeps no row`;
    } else {
      object.getColorAt(instance, colour);
    }
    if (`#${colour.getHexString()}` !== want[0]) {
      fault ??= `cylinder ${edges} is #${colour.getHexString()}, want ${want[0]}`;
    }
    matrix.decompose(centre, quaternion, scale);
    if (Math.abs(scale.x - want[1]) > 1e-6 || Math.abs(scale.z - want[1]) > 1e-6) {
      fault ??= `cylinder ${edges} has radius ${scale.x}, want ${want[1]}`;
    }
  };
  const edgeAt = (matrix, object, instance) => {
    if (edges >= edgeCount) { fault ??= 'more cylinders than the scene has'; return; }
    if (object !== undefined) styledEdge(matrix, object, instance);
    const e = expected.subarray(edgeBase + 6 * edges, edgeBase + 6 * edges + 6);
    a.set(0, -0.5, 0).applyMatrix4(matrix);
    b.set(0, 0.5, 0).applyMatrix4(matrix);
    const d = (p, i) => Math.hypot(p.x - e[i], p.y - e[i + 1], p.z - e[i + 2]);
    worst = Math.max(worst, Math.min(Math.max(d(a, 0), d(b, 3)), Math.max(d(a, 3), d(b, 0))));
    ++edges;
  };

  gltf.scene.updateMatrixWorld(true);
  gltf.scene.traverse((object) => {
    if (!object.isMesh) return;
    const coloured = /^(node|edge) #[0-9a-f]{6}$/.exec(object.material.name);
    const kind = coloured !== null ? coloured[1] : object.material.name;
    if (kind !== 'node' && kind !== 'edge') { fault ??= `a mesh of material "${kind}"`; return; }
    if (object.isInstancedMesh) {
      instanced = true;
      if (kind === 'node') namedInstances(object);
      for (let i = 0; i < object.count; ++i) {
        object.getMatrixAt(i, m);
        m.premultiply(object.matrixWorld);
        if (kind === 'node') sphereAt(m); else edgeAt(m, object, i);
      }
    } else if (kind === 'node') {
      sphereAt(object.matrixWorld, object);
    } else {
      edgeAt(object.matrixWorld, object);
    }
  });
  if (spheres !== sphereCount || edges !== edgeCount) {
    fault ??= `${spheres} spheres and ${edges} cylinders, want ${sphereCount} and ${edgeCount}`;
  }
  const camera = gltf.cameras[0];
  if (camera === undefined || camera.getWorldPosition(new THREE.Vector3()).distanceTo(new THREE.Vector3(0, 0, 20)) > 1e-6) {
    fault ??= 'no camera at (0, 0, 20)';
  }
  if (fault === null && worst > TOLERANCE) fault = `a shape is ${worst.toExponential(1)} away from its place`;
  if (fault !== null) {
    console.log(`FAIL: ${name}: ${fault}`);
    return false;
  }
  console.log(`ok: ${name}: loaded in ${loadSeconds.toFixed(3)} s${instanced ? ' (instanced)' : ''}; ` +
              `${spheres} spheres and ${edges} cylinders where the scene has them ` +
              `(largest difference ${worst.toExponential(1)})` +
              (named !== null ? '; names, rows and colours as the table has them' : '') +
              (named?.edges !== undefined && edges > 0 ? '; edge colours, widths and rows as the edge table has them' : ''));
  return true;
}

const args = process.argv.slice(2);
let failed = false;
for (let i = 0; i + 2 < args.length; i += 3) {
  try {
    if (!(await check(args[i], args[i + 1], args[i + 2]))) failed = true;
  } catch (error) {
    console.log(`FAIL: ${basename(args[i])}: ${error}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
