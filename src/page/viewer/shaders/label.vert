// One character of a label: a quad facing the camera, its height on screen
// the label size at that distance, held within `limits` (CSS pixels).
attribute vec3 anchor;
attribute vec2 glyph;  // the character's cell in the atlas, where it starts in the label (in cells)
attribute float shown;  // 0 hidden, 1 shown, 2 shown dimmed (a selection dims its node), 3 a group's name
uniform float size;
uniform float aspect;
uniform float inset;  // where a character starts in its cell (a share of its width)
uniform float pixelsPerUnit;  // CSS pixels of one unit at distance 1
uniform vec2 viewport;        // CSS pixels
uniform vec2 limits;
uniform vec2 cells;  // the atlas' columns and rows of cells
uniform float groupScale;  // a group's name is this much taller
varying vec2 vUv;
varying float vDim;
uniform float dim;
void main() {
  vec4 place = modelViewMatrix * vec4(anchor, 1.0);
  float pixels = clamp(size * pixelsPerUnit / max(-place.z, 1e-6), limits.x, limits.y) * (shown > 2.5 ? groupScale : 1.0);
  vec4 clip = projectionMatrix * place;
  vec2 offset = vec2((glyph.y - inset + position.x) * aspect, position.y) * pixels;
  clip.xy += offset * 2.0 / viewport * clip.w;
  gl_Position = shown > 0.5 && place.z < 0.0 ? clip : vec4(2.0, 2.0, 2.0, 1.0);
  vDim = shown > 1.5 && shown < 2.5 ? dim : 1.0;
  float row = floor(glyph.x / cells.x);
  vUv = vec2((glyph.x - row * cells.x + position.x) / cells.x, (cells.y - 1.0 - row + position.y) / cells.y);
}
