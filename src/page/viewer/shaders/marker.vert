// The selection's marker: a ring around the selected node (mark 2) and
// each neighbour (mark 1), drawn over the scene, as wide as the sphere
// looks plus a border and never narrower than `least` (drawing-buffer
// pixels: the node's and a neighbour's), whatever the zoom.
attribute float radius;
attribute float mark;
uniform float nodeScale;
uniform float pixelsPerUnit;  // drawing-buffer pixels of one unit at distance 1
uniform vec2 least;
uniform float largest;
varying float vMark;
void main() {
  vec4 place = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * place;
  float seen = place.z < 0.0 ? 2.0 * radius * nodeScale * pixelsPerUnit / -place.z : 0.0;
  float floor = mark > 1.5 ? least.x : least.y;
  gl_PointSize = place.z < 0.0 ? min(max(seen * 1.15 + 4.0, floor), largest) : 0.0;
  vMark = mark;
}
