// An edge as a line of one pixel.
attribute float mark;
varying float vMark;
void main() {
  vMark = mark;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
