// An edge as a line of one pixel, in its ends' colours (tint: each
// vertex its node's), blended along it; a directed edge's last stretch
// before its target bright (line.frag).
attribute float mark;
attribute vec4 tint;
varying vec3 vTint;
attribute float shown;  // 0: an edge of a hidden node
attribute float ticks;  // a directed edge's target ends: 1 the first vertex, 2 the second, 3 both
varying float vTicks;
varying float vAlong;   // 0 at the first vertex, 1 at the second
uniform float selecting;
varying float vMark;
#include <vantrel_layer>
void main() {
  vMark = mark;
  vTint = tint.rgb;
  vTicks = ticks;
  vAlong = float(gl_VertexID % 2);
  gl_Position = shown > 0.5 ? layered(projectionMatrix * modelViewMatrix * vec4(position, 1.0), mark) : vec4(2.0, 2.0, 2.0, 1.0);
}
