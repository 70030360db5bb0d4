// Module hooks for viewer_loader.mjs.
import { readFileSync } from 'node:fs';

const three = new URL('../page_browser/node_modules/three/build/three.module.js', import.meta.url).href;
const shader = /\.(glsl|vert|frag)$/;

export async function resolve(specifier, context, next) {
  if (specifier === 'three') return { url: three, shortCircuit: true };
  return next(specifier, context);
}

export async function load(url, context, next) {
  if (!shader.test(url)) return next(url, context);
  const text = readFileSync(new URL(url), 'utf8');
  return { format: 'module', source: `export default ${JSON.stringify(text)};`, shortCircuit: true };
}
