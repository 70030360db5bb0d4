// A cylinder mesh, its radius scaled with the nodes.
attribute float mark;
uniform float nodeScale;
varying vec3 vNormal;
varying float vMark;
void main() {
  vNormal = normalize(mat3(modelViewMatrix) * mat3(instanceMatrix) * normal);
  vMark = mark;
  vec3 place = vec3(position.x * nodeScale, position.y, position.z * nodeScale);
  gl_Position = projectionMatrix * modelViewMatrix * instanceMatrix * vec4(place, 1.0);
}
