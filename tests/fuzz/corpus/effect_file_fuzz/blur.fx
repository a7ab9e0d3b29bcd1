@effect 1
// Blur: a 5 x 5 Gaussian of the source, its taps "blurx" apart across and
// "blury" apart down (in texture coordinates). Colour and alpha blur alike,
// so shapes on a transparent ground fade out at their edges.
@common
uniform float blurx = 0.001;
uniform float blury = 0.002;

@technique PostProcess
@pass
@fragment
void main() {
    const float weights[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) {
            vec2 offset = vec2(float(i - 2) * blurx, float(j - 2) * blury);
            sum += texture(Texture0, vTexCoord + offset) * (weights[i] * weights[j]);
        }
    fragColor = sum / 256.0;
}
