// A directed edge's arrowhead: a triangle of a size in pixels (headPixels
// long, times the edge's width factor within bounds; wider than a
// cylinder drawn wide, edgeRadius its radius, 0 for lines; never longer
// than half the edge as drawn), its tip where the edge meets its target's
// sphere, pointing from the source to the target on the window. Corner 0
// is the tip, 1 and 2 the back corners.
attribute vec3 source;
attribute vec3 target;
attribute float targetRadius;
attribute float corner;
attribute vec4 tint;
attribute float shown;
attribute float width;
attribute float mark;  // its edge's (edge_style.js copies them as a selection marks the edges)
varying float vMark;
uniform float nodeScale;
uniform vec2 viewport;  // the drawing buffer's pixels
uniform float headPixels;
uniform float edgeRadius;
uniform float selecting;
varying vec3 vTint;
#include <vantrel_layer>
void main() {
  vTint = tint.rgb;
  vMark = mark;
  vec3 along = target - source;
  float length3 = max(length(along), 1e-20);
  vec3 tip = target - along / length3 * min(targetRadius * nodeScale, length3 * 0.5);
  vec4 tipClip = projectionMatrix * modelViewMatrix * vec4(tip, 1.0);
  vec4 backClip = projectionMatrix * modelViewMatrix * vec4(source, 1.0);
  if (shown < 0.5 || tipClip.w <= 0.0 || backClip.w <= 0.0) { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); return; }
  vec2 halfView = 0.5 * viewport;
  vec2 tipPixel = tipClip.xy / tipClip.w * halfView, backPixel = backClip.xy / backClip.w * halfView;
  vec2 d = tipPixel - backPixel;
  float drawn = length(d);
  d = drawn > 1e-6 ? d / drawn : vec2(1.0, 0.0);
  float radius = edgeRadius * nodeScale * width * projectionMatrix[1][1] / tipClip.w * halfView.y;
  float size = min(max(headPixels * clamp(width, 0.75, 2.0), radius * 5.0), drawn * 0.5);
  vec2 side = vec2(-d.y, d.x) * max(size * 0.4, radius * 2.0);
  vec2 offset = corner < 0.5 ? vec2(0.0) : -d * size + (corner < 1.5 ? side : -side);
  gl_Position = layered(vec4((tipPixel + offset) / halfView * tipClip.w, tipClip.z, tipClip.w), mark);
}
