// An edge as a line of one pixel, in its ends' colours (tint: each
// vertex its node's), blended along it.
attribute float mark;
attribute vec4 tint;
varying vec3 vTint;
attribute float shown;  // 0: an edge of a hidden node
uniform float selecting;
varying float vMark;
#include <vantrel_layer>
void main() {
  vMark = mark;
  vTint = tint.rgb;
  gl_Position = shown > 0.5 ? layered(projectionMatrix * modelViewMatrix * vec4(position, 1.0), mark) : vec4(2.0, 2.0, 2.0, 1.0);
}
