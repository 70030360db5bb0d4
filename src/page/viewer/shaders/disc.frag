uniform vec3 colour;
uniform float tinted;
varying vec3 vTint;
uniform float opacity;
varying float vMark;
#include <vantrel_mark>
void main() {
  vec2 p = gl_PointCoord * 2.0 - 1.0;
  if (dot(p, p) > 1.0) discard;
  gl_FragColor = marked(mix(colour, vTint, tinted) * 0.8, opacity, vMark);
}
