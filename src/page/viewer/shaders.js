// The GLSL programs, each in its own file under shaders/. A fragment
// shader that colours a selection takes mark.glsl where it says
// `#include <vantrel_mark>` (replaced here, before three.js reads its own
// includes).
import * as THREE from 'three';
import { kAmbient, kHeadlight, kSelectedColour, kNeighbourColour, kDim, kMarkerPixels, kLeastNodePixels } from './tuning.js';
import markSource from './shaders/mark.glsl';
import layerSource from './shaders/layer.glsl';
import sphereVertex from './shaders/sphere.vert';
import sphereFragment from './shaders/sphere.frag';
import meshVertex from './shaders/mesh.vert';
import meshFragment from './shaders/mesh.frag';
import lineVertex from './shaders/line.vert';
import lineFragment from './shaders/line.frag';
import wideLineVertex from './shaders/wide_line.vert';
import discVertex from './shaders/disc.vert';
import discFragment from './shaders/disc.frag';
import labelVertex from './shaders/label.vert';
import labelFragment from './shaders/label.frag';
import markerVertex from './shaders/marker.vert';
import markerFragment from './shaders/marker.frag';
import headVertex from './shaders/head.vert';
import headFragment from './shaders/head.frag';
import splatVertex from './shaders/splat.vert';
import splatFragment from './shaders/splat.frag';
import toneVertex from './shaders/tone.vert';
import toneFragment from './shaders/tone.frag';

const withMark = (source) => source.replace('#include <vantrel_mark>', markSource).replace('#include <vantrel_layer>', layerSource);

export const kShaders = {
  sphere: { vertexShader: sphereVertex, fragmentShader: withMark(sphereFragment) },
  mesh: { vertexShader: withMark(meshVertex), fragmentShader: withMark(meshFragment) },
  line: { vertexShader: withMark(lineVertex), fragmentShader: withMark(lineFragment) },
  wideLine: { vertexShader: withMark(wideLineVertex), fragmentShader: withMark(lineFragment) },
  disc: { vertexShader: discVertex, fragmentShader: withMark(discFragment) },
  label: { vertexShader: labelVertex, fragmentShader: labelFragment },
  marker: { vertexShader: markerVertex, fragmentShader: markerFragment },
  head: { vertexShader: withMark(headVertex), fragmentShader: withMark(headFragment) },
  splat: { vertexShader: splatVertex, fragmentShader: splatFragment },
  tone: { vertexShader: toneVertex, fragmentShader: toneFragment },
};

// The selection's marker (see marker.vert): drawn last, over everything.
export function markerMaterial(page) {
  return new THREE.ShaderMaterial({
    uniforms: {
      nodeScale: page.uniforms.nodeScale,
      pixelsPerUnit: page.view.bufferPixelsPerUnit,
      least: { value: new THREE.Vector2(kMarkerPixels[0], kMarkerPixels[1]).multiplyScalar(page.renderer.getPixelRatio()) },
      largest: { value: 256 },
      selectedColour: { value: new THREE.Vector3(...kSelectedColour) },
      neighbourColour: { value: new THREE.Vector3(...kNeighbourColour) },
    },
    ...kShaders.marker,
    transparent: true,
    depthTest: false,
    depthWrite: false,
  });
}

// The uniforms of mark.glsl.
export const markUniforms = () => ({
  selecting: { value: 0 },
  selectedColour: { value: new THREE.Vector3(...kSelectedColour) },
  neighbourColour: { value: new THREE.Vector3(...kNeighbourColour) },
  dim: { value: kDim },
});

// Labels mark their pixels in the stencil buffer; an edge drawn after them
// (a slice of a progressive frame) leaves those pixels alone.
export const kKeepLabels = {
  stencilWrite: true, stencilRef: 1, stencilFunc: THREE.NotEqualStencilFunc,
  stencilFail: THREE.KeepStencilOp, stencilZFail: THREE.KeepStencilOp, stencilZPass: THREE.KeepStencilOp,
};

// Impostors and edges light the colour as it is displayed, as a VRML
// browser does: no conversion per pixel, which a software renderer pays for
// dearly. `shared` holds the uniforms shared with the page (nodeScale,
// opacity, pixelsPerUnit: the impostors' the CSS pixels of the window), depthWrite
// and keepLabels.
export function shapeMaterial(page, rgb, opacity, program, shared) {
  return new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(rgb[0], rgb[1], rgb[2]) },
      opacity: shared.opacity || { value: opacity },
      ambient: { value: kAmbient },
      headlight: { value: kHeadlight },
      radius: { value: page.settings.edgeRadius },
      nodeScale: page.uniforms.nodeScale,
      tinted: page.uniforms.tinted,
      edgeTinted: page.uniforms.edgeTinted,
      nodesOver: page.uniforms.nodesOver,
      pixelsPerUnit: shared.pixelsPerUnit || { value: 1 },
      least: { value: kLeastNodePixels },
      ...markUniforms(),
      background: page.uniforms.background,
    },
    ...program,
    transparent: true,
    // Edges are drawn first and write their depth even when translucent,
    // so that a sphere behind an edge is hidden where the edge covers it
    // and a sphere in front of one is blended over it (unless nodes are
    // drawn over the edges: layer.glsl).
    depthWrite: shared.depthWrite,
    ...(shared.keepLabels ? kKeepLabels : {}),
  });
}

// Directed edges' arrowheads (head.vert): opaque, in the edges' layer of
// depth; `viewport` is set to the drawing buffer's size as each is drawn.
export function headMaterial(page, headPixels) {
  return new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(...page.settings.edgeColour) },
      tinted: page.uniforms.tinted,
      edgeTinted: page.uniforms.edgeTinted,
      nodeScale: page.uniforms.nodeScale,
      nodesOver: page.uniforms.nodesOver,
      viewport: { value: new THREE.Vector2(1, 1) },
      headPixels: { value: headPixels },
      edgeRadius: { value: page.shapes.cylinderMesh ? page.settings.edgeRadius : 0 },
      ...markUniforms(),
    },
    ...kShaders.head,
  });
}

// A stroke beside the edges' lines (wide_line.vert), as the lines are
// drawn but `offsetPixels` across them, for edges `leastThickness` pixels
// thick or more.
export function strokeMaterial(page, offsetPixels, leastThickness) {
  const s = page.settings, material = shapeMaterial(page, s.edgeColour, s.edgeOpacity, kShaders.wideLine,
    { opacity: page.uniforms.edgeOpacity, depthWrite: !s.nodesOverEdges, keepLabels: true });
  Object.assign(material.uniforms, { offsetPixels: { value: offsetPixels }, leastThickness: { value: leastThickness }, viewport: { value: new THREE.Vector2(1, 1) } });
  return material;
}

// The simple frame's discs: flat, opaque, no light.
export function discMaterial(page) {
  return new THREE.ShaderMaterial({
    uniforms: {
      colour: { value: new THREE.Vector3(...page.settings.nodeColour) },
      opacity: { value: 1 },
      nodeScale: page.uniforms.nodeScale,
      tinted: page.uniforms.tinted,
      pixelsPerUnit: page.view.bufferPixelsPerUnit,
      largest: { value: 64 },
      least: { value: kLeastNodePixels },  // drawing-buffer pixels: main.js sets it for the pixel ratio
      ...markUniforms(),
      background: page.uniforms.background,
    },
    ...kShaders.disc,
  });
}

// The moving frame's picture from the CPU (splat.js), drawn as it is:
// no depth, no blending (it holds the background where no node is).
export function splatMaterial(texture) {
  return new THREE.ShaderMaterial({
    uniforms: { picture: { value: texture }, size: { value: new THREE.Vector2(texture.image.width, texture.image.height) } },
    ...kShaders.splat,
    depthTest: false,
    depthWrite: false,
  });
}
