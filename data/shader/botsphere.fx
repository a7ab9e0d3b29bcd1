@effect 1
// The bot's head: a softly shaded sphere in the bot's body colour, which the
// renderer sends as the colour values "ColR", "ColG" and "ColB".
@common
uniform mat4 WorldViewProjection;
uniform float ColR = 1.0;
uniform float ColG = 1.0;
uniform float ColB = 1.0;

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
    float shade = 0.45 + 0.55 * max(dot(n, normalize(vec3(-0.3, 0.6, -0.75))), 0.0);
    vec3 body = texel.rgb * vec3(ColR, ColG, ColB) * shade;
    fragColor = vec4(min(body, vec3(1.0)), texel.a);
}
