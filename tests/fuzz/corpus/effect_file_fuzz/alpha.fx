@effect 1
// Alpha: the texture desaturated towards its grey, brightened, tinted with
// the object's colour and faded with its alpha. Menus, panels, overlays and
// the background quad use it.
@common
uniform float ColR = 1.0;
uniform float ColG = 1.0;
uniform float ColB = 1.0;
uniform float alpha = 1.0;
uniform float brightness = 0.0;
uniform float desaturate = 0.0;

@technique PostProcess
@pass
@fragment
void main() {
    vec4 texel = texture(Texture0, vTexCoord) * vDiffuse;
    float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    vec3 colour = mix(texel.rgb, vec3(grey), clamp(desaturate, 0.0, 1.0));
    colour = clamp(colour + brightness, 0.0, 1.0) * vec3(ColR, ColG, ColB);
    fragColor = vec4(colour, texel.a * alpha);
}
