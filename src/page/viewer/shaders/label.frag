uniform sampler2D atlas;
varying vec2 vUv;
varying float vDim;
void main() {
  vec4 texel = texture2D(atlas, vUv);
  if (texel.a < 0.05) discard;
  gl_FragColor = vec4(texel.rgb / texel.a, texel.a * vDim);
}
