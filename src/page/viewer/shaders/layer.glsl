// While a node is selected, what the selection lights is drawn in front of
// what it dims: lit shapes (mark > 0) take the nearer half of the depth
// range and dimmed ones the farther half, each in its own depth order, so
// a dimmed edge never covers a lit edge or node. The includer declares
// `selecting`.
float layeredDepth(float depth, float m) {
  if (selecting < 0.5) return depth;
  return m > 0.5 ? depth * 0.5 : 0.5 + depth * 0.5;
}
vec4 layered(vec4 clip, float m) {
  if (selecting < 0.5) return clip;
  return vec4(clip.xy, 0.5 * clip.z + (m > 0.5 ? -0.5 : 0.5) * clip.w, clip.w);
}
