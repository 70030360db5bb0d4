// Lit as a cylinder is on average; while the nodes are coloured by a
// column (tinted), in its ends' colours.
uniform vec3 colour;
uniform float tinted;
varying vec3 vTint;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying float vMark;
#include <vantrel_mark>
void main() {
  gl_FragColor = marked(mix(colour, vTint, tinted) * (ambient + headlight * 0.785), opacity, vMark);
}
