// Lit as a cylinder is on average.
uniform vec3 colour;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying float vMark;
#include <vantrel_mark>
void main() {
  gl_FragColor = marked(colour * (ambient + headlight * 0.785), opacity, vMark);
}
