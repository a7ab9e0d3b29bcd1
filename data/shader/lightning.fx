@effect 1
// Lighting of the level geometry: one point light ("lightx", "lighty",
// "lightz", strength "diffuse"), a light from the viewer's side ("dirlight")
// and an even "ambient" level, all grey, computed per vertex and laid over
// the texture. Positions and normals are world ones (the batches are drawn
// with the identity world matrix).
@common
uniform mat4 WorldViewProjection;
uniform float lightx = 0.0;
uniform float lighty = 0.0;
uniform float lightz = -300.0;
uniform float diffuse = 1.0;
uniform float dirlight = 0.0;
uniform float ambient = 0.2;

@technique PostProcess
@pass
@vertex
void main() {
    gl_Position = vec4(inPosition, 1.0) * WorldViewProjection;
    vec3 n = length(inNormal) > 0.0 ? normalize(inNormal) : vec3(0.0, 0.0, -1.0);
    vec3 toLight = vec3(lightx, lighty, lightz) - inPosition;
    float point = length(toLight) > 0.0 ? max(dot(n, normalize(toLight)), 0.0) * diffuse : 0.0;
    // The camera looks along +z: faces turned towards it have normals along -z.
    float front = max(-n.z, 0.0) * dirlight;
    float level = ambient + point + front;
    vDiffuse = vec4(vec3(level), 1.0);
    vSpecular = vec4(0.0);
    vTexCoord = inTexCoord;
    vFogDepth = gl_Position.w;
}
@fragment
void main() {
    vec4 texel = texture(Texture0, vTexCoord);
    fragColor = vec4(min(texel.rgb * vDiffuse.rgb, vec3(1.0)), texel.a);
}
