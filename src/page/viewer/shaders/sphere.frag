// Each pixel of the square finds where its ray meets the sphere: the
// colour lit by the headlight there, and the depth of the true surface.
uniform mat4 projectionMatrix;
uniform vec3 colour;
uniform float tinted;  // 1: each node its own colour (vTint)
varying vec3 vTint;
uniform float opacity;
uniform float ambient;
uniform float headlight;
varying vec3 vCorner;
varying vec3 vCentre;
varying float vRadius;
varying float vMark;
varying float vFlat;  // 1: drawn at the least size, evenly lit
#include <vantrel_mark>
#include <vantrel_layer>
void main() {
  vec3 ray = normalize(vCorner);
  float b = dot(ray, vCentre);
  float disc = b * b - dot(vCentre, vCentre) + vRadius * vRadius;
  if (disc < 0.0) discard;
  vec3 hit = ray * (b - sqrt(disc));
  vec3 normal = (hit - vCentre) / vRadius;
  vec4 clip = projectionMatrix * vec4(hit, 1.0);
  gl_FragDepth = layeredDepth(0.5 * clip.z / clip.w + 0.5, vMark);
  gl_FragColor = marked(mix(colour, vTint, tinted) * (ambient + headlight * max(max(normal.z, 0.0), vFlat)), opacity, vMark);
}
