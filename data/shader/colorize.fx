@effect 1
// Colorize: the texture tinted with "a", the colour the renderer makes from
// the object's colour after its saturation and value adjustment (red, green,
// blue, alpha). White art takes the colour as it is; darker art keeps its shading.
@common
uniform vec4 a = vec4(1.0);

@technique PostProcess
@pass
@fragment
void main() {
    vec4 texel = texture(Texture0, vTexCoord) * vDiffuse;
    fragColor = texel * a;
}
