// The edges' picture over the whole window, behind every node: at the
// far end of the depth range, so that it shows only where no sphere has
// drawn (a frame in slices draws its spheres first).
void main() {
  gl_Position = vec4(position.xy, 0.999, 1.0);
}
