// Where edges are dense (the converter's setting nodesOverEdges), nodes are
// drawn over every edge, as a map draws its places over its roads: spheres
// take the nearer half of the depth range and edges the farther half, each
// in its own depth order, whichever is drawn first.
// While a node is selected, what the selection lights is drawn in front of
// what it dims: lit shapes (mark > 0) take the nearer half of the depth
// range (of what is left) and dimmed ones the farther half, so a dimmed
// edge never covers a lit edge or node. The includer declares `selecting`.
uniform float nodesOver;
// A sphere's depth.
float layeredDepth(float depth, float m) {
  if (nodesOver > 0.5) depth *= 0.5;
  if (selecting < 0.5) return depth;
  return m > 0.5 ? depth * 0.5 : 0.5 + depth * 0.5;
}
// An edge's place.
vec4 layered(vec4 clip, float m) {
  if (nodesOver > 0.5) clip.z = 0.5 * clip.z + 0.5 * clip.w;
  if (selecting < 0.5) return clip;
  return vec4(clip.xy, 0.5 * clip.z + (m > 0.5 ? -0.5 : 0.5) * clip.w, clip.w);
}
