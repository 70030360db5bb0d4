// A wide line's extra stroke: the line of line.vert moved `offsetPixels`
// across itself on the window (its other end, `other`, gives the way), for
// the edges at least `least` pixels thick (thickness: 1 to 3, from the
// width column); the others are left out. The edge's line itself and one
// or two such strokes beside it make a line 1, 2 or 3 pixels thick.
attribute float mark;
attribute vec4 tint;
varying vec3 vTint;
attribute float shown;
attribute float ticks;
attribute vec3 other;
attribute float thickness;
varying float vTicks;
varying float vAlong;
uniform float selecting;
uniform float offsetPixels;
uniform float leastThickness;
uniform vec2 viewport;  // the drawing buffer's pixels
varying float vMark;
#include <vantrel_layer>
void main() {
  vMark = mark;
  vTint = tint.rgb;
  vTicks = ticks;
  vAlong = float(gl_VertexID % 2);
  vec4 here = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  vec4 there = projectionMatrix * modelViewMatrix * vec4(other, 1.0);
  if (shown < 0.5 || thickness < leastThickness || here.w <= 0.0 || there.w <= 0.0) { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); return; }
  vec2 d = (there.xy / there.w - here.xy / here.w) * viewport;
  d = length(d) > 1e-6 ? normalize(d) : vec2(1.0, 0.0);
  here.xy += vec2(-d.y, d.x) * offsetPixels * 2.0 / viewport * here.w;
  gl_Position = layered(here, mark);
}
