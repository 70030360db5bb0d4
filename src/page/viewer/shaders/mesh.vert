// A cylinder mesh, its radius scaled with the nodes and by its width, in its ends'
// colours (tintFrom at y = -0.5, tintTo at y = 0.5), blended along it.
attribute float mark;
attribute vec4 tintFrom;
attribute vec4 tintTo;
varying vec3 vTint;
attribute float shown;
attribute float width;  // the radius's factor (the edge table's width column)
uniform float nodeScale;
varying vec3 vNormal;
uniform float selecting;
varying float vMark;
#include <vantrel_layer>
void main() {
  vNormal = normalize(mat3(modelViewMatrix) * mat3(instanceMatrix) * normal);
  vMark = mark;
  vTint = mix(tintFrom.rgb, tintTo.rgb, position.y + 0.5);
  vec3 place = vec3(position.x * nodeScale * width, position.y, position.z * nodeScale * width);
  gl_Position = shown > 0.5 ? layered(projectionMatrix * modelViewMatrix * instanceMatrix * vec4(place, 1.0), mark) : vec4(2.0, 2.0, 2.0, 1.0);
}
