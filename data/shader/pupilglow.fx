@effect 1
// The glow around the bot's eyes: the same eyes and mouth as pupil.fx, drawn
// a little larger in the bot's colour alone, into a small target that is then
// blurred wide and laid over the face.
@common
uniform float dia_out = 0.22;
uniform float dia_in = 0.07;
uniform float lid_upper = 0.3;
uniform float lid_lower = 0.7;
uniform float speaker = 0.0;
uniform float cRed = 1.0;
uniform float cGreen = 1.0;
uniform float cBlue = 1.0;

@technique PostProcess
@pass
@fragment
void main() {
    vec2 uv = vTexCoord;
    vec3 colour = vec3(cRed, cGreen, cBlue);
    float centreX = uv.x < 0.5 ? 0.25 : 0.75;
    float d = length(vec2(uv.x - centreX, (uv.y - 0.5) * 0.5));
    float lids = smoothstep(lid_upper - 0.04, lid_upper, uv.y) * (1.0 - smoothstep(lid_lower, lid_lower + 0.04, uv.y));
    float radius = dia_out * 0.5 * 1.15;
    float eyeball = (1.0 - smoothstep(radius * 0.6, radius, d)) * lids;
    float core = (1.0 - smoothstep(0.0, max(dia_in, 0.01), d)) * lids;
    float mouth = 0.0;
    if (speaker > 0.5) {
        vec2 m = vec2((uv.x - 0.5) / 0.09, (uv.y - 0.86) / 0.04);
        mouth = 1.0 - smoothstep(0.5, 1.0, length(m));
    }
    float glow = max(max(eyeball, core), mouth);
    fragColor = vec4(colour * glow + vec3(core * 0.5), glow);
}
