uniform vec3 colour;
uniform float opacity;
varying float vMark;
#include <vantrel_mark>
void main() {
  vec2 p = gl_PointCoord * 2.0 - 1.0;
  if (dot(p, p) > 1.0) discard;
  gl_FragColor = marked(colour * 0.8, opacity, vMark);
}
