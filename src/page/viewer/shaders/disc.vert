// The simple frame: each sphere a flat disc of its projected size.
attribute float radius;
attribute float mark;
uniform float nodeScale;
uniform float pixelsPerUnit;  // drawing-buffer pixels of one unit at distance 1
uniform float largest;
varying float vMark;
void main() {
  vec4 place = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * place;
  gl_PointSize = place.z < 0.0 ? clamp(2.0 * radius * nodeScale * pixelsPerUnit / -place.z, 1.0, largest) : 0.0;
  vMark = mark;
}
