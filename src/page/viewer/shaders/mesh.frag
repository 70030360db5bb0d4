// Lit by the headlight as the impostors are; while the nodes are coloured
// by a column (tinted), in its ends' colours.
uniform vec3 colour;
uniform float tinted;
varying vec3 vTint;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying vec3 vNormal;
varying float vMark;
#include <vantrel_mark>
void main() {
  gl_FragColor = marked(mix(colour, vTint, tinted) * (ambient + headlight * max(normalize(vNormal).z, 0.0)), opacity, vMark);
}
