// Each pixel of the window its own texel of the picture, as it is: the
// picture holds displayed colours, and the background where it is clear.
uniform sampler2D picture;
uniform vec2 size;
void main() {
  gl_FragColor = texture2D(picture, gl_FragCoord.xy / size);
}
