// A ring in the selection's colours with a dark rim, clear inside, so the
// node shows through it at any size.
uniform vec3 selectedColour;
uniform vec3 neighbourColour;
varying float vMark;
void main() {
  float r = length(gl_PointCoord - vec2(0.5)) * 2.0;
  if (r > 1.0 || r < 0.55) discard;
  vec3 c = vMark > 1.5 ? selectedColour : neighbourColour;
  gl_FragColor = vec4(r > 0.85 ? c * 0.2 : c, 1.0);
}
