// The moving frame's picture drawn on the CPU (splat.js): one square that
// covers the window.
void main() {
  gl_Position = vec4(position.xy, 0.0, 1.0);
}
