@effect 1
// The bot's eyes, drawn from their values into a target twice as wide as
// high: two round eyes side by side, each an eyeball of diameter "dia_out"
// and a pupil of diameter "dia_in" (in widths of the target), cut by the
// upper lid above "lid_upper" and the lower lid below "lid_lower" (in heights,
// from the top; equal lids close the eye). The eyeball glows in the bot's
// colour ("cRed", "cGreen", "cBlue"), the pupil burns white, and a small
// mouth shows while "speaker" is set. The ground is transparent.
@common
uniform float dia_out = 0.22;
uniform float dia_in = 0.07;
uniform float lid_upper = 0.3;
uniform float lid_lower = 0.7;
uniform float speaker = 0.0;
uniform float cRed = 1.0;
uniform float cGreen = 1.0;
uniform float cBlue = 1.0;

// Coverage of a disc of the given radius at distance d, with a soft edge.
float Disc(float d, float radius) {
    return 1.0 - smoothstep(radius - 0.004, radius + 0.004, d);
}

@technique PostProcess
@pass
@fragment
void main() {
    vec2 uv = vTexCoord;
    vec3 colour = vec3(cRed, cGreen, cBlue);
    float centreX = uv.x < 0.5 ? 0.25 : 0.75;
    // Distances in widths: a height is half a width.
    float d = length(vec2(uv.x - centreX, (uv.y - 0.5) * 0.5));
    float lids = smoothstep(lid_upper - 0.01, lid_upper + 0.01, uv.y) *
                 (1.0 - smoothstep(lid_lower - 0.01, lid_lower + 0.01, uv.y));
    float eyeball = Disc(d, dia_out * 0.5) * lids;
    float pupil = Disc(d, dia_in * 0.5) * lids;
    vec3 eye = mix(colour * (0.75 + 0.25 * (1.0 - d / max(dia_out * 0.5, 0.001))), vec3(1.0), pupil);
    float mouth = 0.0;
    if (speaker > 0.5) {
        vec2 m = vec2((uv.x - 0.5) / 0.07, (uv.y - 0.86) / 0.025);
        mouth = 1.0 - smoothstep(0.8, 1.0, length(m));
    }
    vec3 rgb = eye * eyeball + colour * mouth;
    float a = max(eyeball, mouth);
    fragColor = vec4(rgb, a);
}
