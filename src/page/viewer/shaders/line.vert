// An edge as a line of one pixel.
attribute float mark;
attribute float shown;  // 0: an edge of a hidden node
varying float vMark;
void main() {
  vMark = mark;
  gl_Position = shown > 0.5 ? projectionMatrix * modelViewMatrix * vec4(position, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
