@effect 1
// Vertex colour: the texture times the colour and alpha of each vertex, for
// the fog layers and the body segments whose vertices carry their own
// colours. Their batches blend as premultiplied alpha (one, one minus source
// alpha), so the colour is weighted by the alpha here: a fading cloud fades
// instead of staying white.
@technique PostProcess
@pass
@fragment
void main() {
    fragColor = texture(Texture0, vTexCoord) * vDiffuse;
    fragColor.rgb *= fragColor.a;
}
