// A selection marks instances (mark: 0 the rest, 1 a neighbour or its
// edge, 2 the selected node) and dims the rest: faded toward the picture's
// background (the colour scheme's), so that on a light background they
// pale instead of turning grey.
uniform float selecting;
uniform vec3 selectedColour;
uniform vec3 neighbourColour;
uniform float dim;
uniform vec3 background;
vec4 marked(vec3 c, float a, float m) {
  if (selecting < 0.5) return vec4(c, a);
  if (m > 1.5) return vec4(selectedColour, 1.0);
  if (m > 0.5) return vec4(mix(c, neighbourColour, 0.5), max(a, 0.8));
  return vec4(mix(background, c, dim), a * dim);
}
