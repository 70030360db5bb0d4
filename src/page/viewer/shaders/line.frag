// Lit as a cylinder is on average; while the nodes are coloured by a
// column (tinted), in its ends' colours, or in its own while the edges are
// (edgeTinted).
uniform vec3 colour;
uniform float tinted;
uniform float edgeTinted;  // 1: coloured by the edge table (each edge its own tint at both ends)
varying vec3 vTint;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying float vMark;
varying float vTicks;
varying float vAlong;
// The stretch of a directed edge next to its target drawn near white: a
// tick that no gradient between two node colours makes.
const float kTick = 0.12;
#include <vantrel_mark>
void main() {
  vec3 c = mix(colour, vTint, max(tinted, edgeTinted)) * (ambient + headlight * 0.785);
  float t = floor(vTicks + 0.5);
  bool tick = (mod(t, 2.0) > 0.5 && vAlong < kTick) || (t > 1.5 && vAlong > 1.0 - kTick);
  gl_FragColor = tick ? marked(mix(c, vec3(1.0), 0.8), max(opacity, 0.6), vMark) : marked(c, opacity, vMark);
}
