@effect 1
// Vertex colour: the texture times the colour and alpha of each vertex, for
// the fog layers whose vertices carry their own colours.
@technique PostProcess
@pass
@fragment
void main() {
    fragColor = texture(Texture0, vTexCoord) * vDiffuse;
}
