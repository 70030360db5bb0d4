// Runs the Khronos glTF validator on every file named on the command line.
// Prints one line per file; any error or warning fails the run (exit 1).
//   node validate.mjs WORLD.glb|WORLD.gltf ...
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import validator from 'gltf-validator';

let failed = false;
for (const path of process.argv.slice(2)) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(path)), {
    uri: basename(path),
    maxIssues: 1000,
    // A world is one file: a reference to another one is a fault.
    externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri}`)),
  });
  const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
  const bad = messages.filter((m) => m.severity <= 1);
  for (const m of bad) {
    console.log(`${path}: ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer ?? '-'}: ${m.message}`);
  }
  const infos = [...new Set(messages.filter((m) => m.severity >= 2).map((m) => m.code))].join(' ');
  console.log(`${basename(path)}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints` +
              (infos ? ` (${infos})` : ''));
  if (numErrors > 0 || numWarnings > 0) failed = true;
}
process.exit(failed ? 1 : 0);
