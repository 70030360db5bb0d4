// The simple frame: each sphere a flat disc of its projected size, never
// narrower than `least` (drawing-buffer pixels).
attribute float radius;
attribute float mark;
attribute vec4 tint;
uniform float nodeScale;
uniform float pixelsPerUnit;  // drawing-buffer pixels of one unit at distance 1
uniform float largest;
uniform float least;
varying float vMark;
varying vec3 vTint;
void main() {
  vec4 place = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * place;
  gl_PointSize = place.z < 0.0 ? clamp(2.0 * radius * nodeScale * pixelsPerUnit / -place.z, least, largest) : 0.0;
  vMark = mark;
  vTint = tint.rgb;
  if (tint.a < 0.5) {
    gl_PointSize = 0.0;
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  }
}
