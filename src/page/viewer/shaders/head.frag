// An arrowhead in its edge's colour at the target, lighter than the edge
// so that it reads over it, opaque; lit or dimmed as its edge is by a
// selection.
uniform vec3 colour;
uniform float tinted;
uniform float edgeTinted;
varying vec3 vTint;
varying float vMark;
#include <vantrel_mark>
void main() {
  vec3 c = mix(colour, vTint, max(tinted, edgeTinted));
  gl_FragColor = marked(mix(c, vec3(1.0), 0.35), 1.0, vMark);
}
