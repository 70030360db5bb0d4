// A sphere's impostor: the square stands at the sphere's centre, at right
// angles to the ray from the eye, just large enough to hold the sphere's
// outline. A sphere that would look smaller than `least` CSS pixels
// across is drawn that wide, so that at any scale each node shows as a
// disc of its colour, evenly lit (at a few pixels the shading's dark rim
// would be most of it).
attribute vec4 sphere;
attribute float mark;
attribute vec4 tint;  // a colour of its own (rgb) and whether it is shown (a)
uniform float nodeScale;
uniform float least;
uniform float pixelsPerUnit;  // CSS pixels of one unit at distance 1
varying vec3 vCorner;
varying vec3 vCentre;
varying float vRadius;
varying float vMark;
varying float vFlat;
varying vec3 vTint;
void main() {
  // The sphere's centre (xyz) and radius (w), the same at its four
  // corners; the corner comes from the vertex's number.
  int k = gl_VertexID - (gl_VertexID / 4) * 4;
  vec2 corner = vec2(k == 1 || k == 2 ? 1.0 : -1.0, k >= 2 ? 1.0 : -1.0);
  vec4 centre = modelViewMatrix * vec4(sphere.xyz, 1.0);
  float own = sphere.w * nodeScale, smallest = 0.5 * least * max(-centre.z, 0.0) / pixelsPerUnit;
  float r = max(own, smallest);
  vFlat = own < smallest ? 1.0 : 0.0;
  float d = length(centre.xyz);
  vec3 ray = centre.xyz / d;
  vec3 side = normalize(cross(ray, abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  vec3 up = cross(side, ray);
  float extent = d > r * 1.001 ? r * d / sqrt(d * d - r * r) : 0.0;  // the eye inside: nothing
  vCorner = centre.xyz + (side * corner.x + up * corner.y) * extent;
  vCentre = centre.xyz;
  vRadius = r;
  vMark = mark;
  vTint = tint.rgb;
  // A hidden node is drawn nowhere.
  gl_Position = tint.a > 0.5 ? projectionMatrix * vec4(vCorner, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
