// A cylinder mesh, its radius scaled with the nodes.
attribute float mark;
attribute float shown;
uniform float nodeScale;
varying vec3 vNormal;
uniform float selecting;
varying float vMark;
#include <vantrel_layer>
void main() {
  vNormal = normalize(mat3(modelViewMatrix) * mat3(instanceMatrix) * normal);
  vMark = mark;
  vec3 place = vec3(position.x * nodeScale, position.y, position.z * nodeScale);
  gl_Position = shown > 0.5 ? layered(projectionMatrix * modelViewMatrix * instanceMatrix * vec4(place, 1.0), mark) : vec4(2.0, 2.0, 2.0, 1.0);
}
