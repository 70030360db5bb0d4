// Lit by the headlight as the impostors are; while the nodes are coloured
// by a column (tinted), in its ends' colours.
uniform vec3 colour;
uniform float tinted;
uniform float edgeTinted;  // 1: coloured by the edge table (each edge its own tint at both ends)
varying vec3 vTint;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying vec3 vNormal;
varying float vMark;
#include <vantrel_mark>
void main() {
  gl_FragColor = marked(mix(colour, vTint, max(tinted, edgeTinted)) * (ambient + headlight * max(normalize(vNormal).z, 0.0)), opacity, vMark);
}
