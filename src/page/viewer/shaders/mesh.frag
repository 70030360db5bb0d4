// Lit by the headlight as the impostors are.
uniform vec3 colour;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying vec3 vNormal;
varying float vMark;
#include <vantrel_mark>
void main() {
  gl_FragColor = marked(colour * (ambient + headlight * max(normalize(vNormal).z, 0.0)), opacity, vMark);
}
