@effect 1
// The bot's head: a softly shaded sphere with a glowing band that sweeps
// from the top to the bottom while a pulse runs. The bot sends its pulse as
// the colour values: "ColR" the countdown (the band crosses while it falls
// from 1 to -1), "ColG" the pulse strength, "ColB" the phase that turns the
// band's ripple as the bot moves.
@common
uniform mat4 WorldViewProjection;
uniform float ColR = 2.0;
uniform float ColG = 0.0;
uniform float ColB = 0.0;

@technique PostProcess
@pass
@vertex
out vec3 sphereNormal;
void main() {
    gl_Position = vec4(inPosition, 1.0) * WorldViewProjection;
    sphereNormal = length(inNormal) > 0.0 ? normalize(inNormal) : vec3(0.0, 1.0, 0.0);
    vDiffuse = inDiffuse;
    vSpecular = vec4(0.0);
    vTexCoord = inTexCoord;
    vFogDepth = gl_Position.w;
}
@fragment
in vec3 sphereNormal;
void main() {
    vec3 n = normalize(sphereNormal);
    vec4 texel = texture(Texture0, vTexCoord) * vDiffuse;
    float shade = 0.55 + 0.45 * max(dot(n, normalize(vec3(-0.3, 0.6, -0.75))), 0.0);
    float ripple = 0.75 + 0.25 * sin(atan(n.z, n.x) * 6.0 + ColB * 6.2831853);
    float band = exp(-pow((n.y - ColR) / 0.18, 2.0)) * ColG * ripple;
    fragColor = vec4(min(texel.rgb * shade + vec3(band), vec3(1.0)), texel.a);
}
