// The edges as their counts show them. Each pixel of `counts` holds the
// edges over it, summed: rgb their colours times their opacities, a the
// opacities (one edge at the opening's least opacity counts one `unit`).
// The pixel shows the edges' mean colour at the strength the tone curve
// gives their count n: from `faint` for one edge along log(n) to full at
// `saturation` edges (below one, in proportion), so that where edges cross
// by the hundred their brightness still says how many, and a web of
// scattered edges stays a faint haze behind the nodes. An edge with
// (nearly) nothing around it, a bridge across an empty gap, shows at
// `alone` at least: the counts' mean over the `around` mipmap level (about
// 2^around pixels a side) says how empty its neighbourhood is. The same
// picture laid over the nodes (where they cover their groups whole) is
// drawn at `over` of that strength.
uniform sampler2D counts;
uniform float unit;
uniform float faint;
uniform float saturation;
uniform float alone;
uniform float around;
uniform float sparse;
uniform float over;
void main() {
  vec4 sum = texelFetch(counts, ivec2(gl_FragCoord.xy), 0);
  if (sum.a <= 0.0) discard;
  float n = sum.a / unit;
  float t = n < 1.0 ? faint * n : min(1.0, faint + (1.0 - faint) * log(n) / log(saturation));
  float nearby = textureLod(counts, gl_FragCoord.xy / vec2(textureSize(counts, 0)), around).a / unit;
  t = max(t, alone * min(n, 1.0) * clamp(1.0 - nearby / sparse, 0.0, 1.0));
  gl_FragColor = vec4(sum.rgb / sum.a, t * over);
}
