/*
 * Builds the GLSL text of both stages and turns it into linked OpenGL programs. GlStageSource
 * joins a frame, the effect's code or the fixed-function stage, and a wrapper holding the real
 * main; GlCompileShader compiles that text and GlLinkProgram joins two compiled stages.
 * GlFixedLocations::LookUp then asks the linked program where its kelto_ uniforms are. Nothing is
 * remembered between calls, but compiling, linking and looking up need a current GL context, while
 * building the source does not. Errors are appended to the caller's string, so one string can
 * gather the messages of both stages and the link.
 */
#include "platform/gfx/gl/gl_shaders.h"

#include <cstring>
#include <vector>

namespace {

// GLSL allows nothing but blanks and comments before #version, so the frame has to be the start of
// the source. The names must agree with the attributes bound in GlLinkProgram and the strings in
// LookUp. A uniform that a program does not use may be dropped by the link, and its location is
// then -1.
const char* const kVertexFrame = R"(#version 330 core
in vec3 inPosition;
in vec3 inNormal;
in vec4 inDiffuse;
in vec2 inTexCoord;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;
out float vFogDepth;
uniform mat4 kelto_World;
uniform mat4 kelto_View;
uniform mat4 kelto_Projection;
uniform vec2 kelto_PixelOffset;
)";

// Direct3D samples pixels at integer coordinates, OpenGL half a pixel further;
// moving the geometry by half a pixel gives the same coverage and texel match.
// y is mirrored so that row 0 of every target is its top row, and depth goes
// from Direct3D's 0..w to OpenGL's -w..w.
const char* const kVertexWrapper = R"(
#undef main
void main() {
    // What a stage leaves unwritten reads as the vertex's own values.
    vDiffuse = inDiffuse;
    vSpecular = vec4(0.0);
    vTexCoord = inTexCoord;
    vFogDepth = 0.0;
    kelto_stage_main();
    vec4 p = gl_Position;
    p.xy += kelto_PixelOffset * p.w;
    gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
}
)";

// The four inputs must match the vertex frame's outputs in type, or the link fails. The alpha
// uniforms are declared here and not in the fixed stage because the wrapper tests alpha after
// effect stages too. A kelto_AlphaFunc outside 1 to 7, the initial 0 included, lets every pixel
// pass.
const char* const kFragmentFrame = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
in float vFogDepth;
uniform sampler2D Texture0;
uniform sampler2D Texture1;
out vec4 fragColor;
uniform int kelto_AlphaFunc;
uniform float kelto_AlphaRef;
)";

// The alpha test compares the 8-bit alpha with the reference, as Direct3D does.
const char* const kFragmentWrapper = R"(
#undef main
void main() {
    kelto_stage_main();
    float a = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5);
    bool pass;
    switch (kelto_AlphaFunc) {
    case 1: pass = false; break;
    case 2: pass = a < kelto_AlphaRef; break;
    case 3: pass = a == kelto_AlphaRef; break;
    case 4: pass = a <= kelto_AlphaRef; break;
    case 5: pass = a > kelto_AlphaRef; break;
    case 6: pass = a != kelto_AlphaRef; break;
    case 7: pass = a >= kelto_AlphaRef; break;
    default: pass = true; break;
    }
    if (!pass)
        discard;
}
)";

// Direct3D's fixed vertex stage: lighting in view space with the vertex colour
// as the diffuse material when the vertex has one, point, spot and directional
// lights with range and three attenuation factors; normals are transformed by
// the inverse transpose and not normalised again, as Direct3D's default.
const char* const kFixedVertex = R"(
uniform mat3 kelto_NormalMatrix;
uniform int kelto_VertexFlags;
uniform vec4 kelto_MaterialDiffuse;
uniform vec4 kelto_MaterialAmbient;
uniform vec4 kelto_MaterialSpecular;
uniform vec4 kelto_MaterialEmissive;
uniform float kelto_MaterialPower;
uniform int kelto_LightCount;
uniform int kelto_LightType[8];
uniform vec4 kelto_LightDiffuse[8];
uniform vec4 kelto_LightSpecular[8];
uniform vec4 kelto_LightAmbient[8];
uniform vec3 kelto_LightPosition[8];
uniform vec3 kelto_LightDirection[8];
uniform vec4 kelto_LightAttenuation[8];
uniform vec3 kelto_LightSpot[8];

void main() {
    vec4 viewPosition = vec4(inPosition, 1.0) * kelto_World * kelto_View;
    gl_Position = viewPosition * kelto_Projection;
    bool hasDiffuse = (kelto_VertexFlags & 2) != 0;
    vec4 vertexColour = hasDiffuse ? inDiffuse : vec4(1.0);
    vTexCoord = (kelto_VertexFlags & 4) != 0 ? inTexCoord : vec2(0.0);
    vFogDepth = (kelto_VertexFlags & 16) != 0 ? gl_Position.w : gl_Position.z / gl_Position.w;
    if ((kelto_VertexFlags & 8) == 0) {
        vDiffuse = vertexColour;
        vSpecular = vec4(0.0);
        return;
    }
    vec3 n = (kelto_VertexFlags & 1) != 0 ? inNormal * kelto_NormalMatrix : vec3(0.0);
    vec3 p = viewPosition.xyz;
    vec3 toEye = length(p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, -1.0);
    vec4 materialDiffuse = hasDiffuse ? inDiffuse : kelto_MaterialDiffuse;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    vec3 ambient = vec3(0.0);
    for (int i = 0; i < kelto_LightCount; i++) {
        vec3 l;
        float attenuation = 1.0;
        if (kelto_LightType[i] == 3) {
            l = -normalize(kelto_LightDirection[i]);
        } else {
            vec3 d = kelto_LightPosition[i] - p;
            float distance = length(d);
            if (distance > kelto_LightAttenuation[i].x)
                continue;
            l = distance > 0.0 ? d / distance : vec3(0.0);
            float denominator = kelto_LightAttenuation[i].y + kelto_LightAttenuation[i].z * distance +
                                kelto_LightAttenuation[i].w * distance * distance;
            attenuation = denominator > 0.0 ? 1.0 / denominator : 1.0;
            if (kelto_LightType[i] == 2) {
                float rho = dot(-l, normalize(kelto_LightDirection[i]));
                float cosInner = kelto_LightSpot[i].x;
                float cosOuter = kelto_LightSpot[i].y;
                if (rho <= cosOuter)
                    continue;
                if (rho < cosInner)
                    attenuation *= pow((rho - cosOuter) / (cosInner - cosOuter), kelto_LightSpot[i].z);
            }
        }
        float nDotL = max(dot(n, l), 0.0);
        diffuse += attenuation * nDotL * kelto_LightDiffuse[i].rgb;
        ambient += attenuation * kelto_LightAmbient[i].rgb;
        if (nDotL > 0.0) {
            float nDotH = max(dot(n, normalize(toEye + l)), 0.0);
            float highlight = kelto_MaterialPower > 0.0 ? pow(nDotH, kelto_MaterialPower) : 1.0;
            specular += attenuation * highlight * kelto_LightSpecular[i].rgb;
        }
    }
    vDiffuse.rgb = clamp(kelto_MaterialEmissive.rgb + kelto_MaterialAmbient.rgb * ambient +
                         materialDiffuse.rgb * diffuse, 0.0, 1.0);
    vDiffuse.a = clamp(materialDiffuse.a, 0.0, 1.0);
    vSpecular = vec4(clamp(kelto_MaterialSpecular.rgb * specular, 0.0, 1.0), 0.0);
}
)";

// Texture stages 0 and 1 (six values each: colour op, arg 1, arg 2, alpha op,
// arg 1, arg 2, as GfxTextureOp and GfxTextureArg), the specular sum, and
// linear table fog.
const char* const kFixedFragment = R"(
uniform int kelto_Stages[12];
uniform int kelto_FogEnable;
uniform float kelto_FogStart;
uniform float kelto_FogEnd;
uniform vec3 kelto_FogColour;

vec4 StageArgument(int argument, vec4 current, vec4 texel) {
    return argument == 0 ? vDiffuse : (argument == 1 ? current : texel);
}

vec4 RunStage(int base, vec4 texel, vec4 current) {
    vec3 c1 = StageArgument(kelto_Stages[base + 1], current, texel).rgb;
    vec3 c2 = StageArgument(kelto_Stages[base + 2], current, texel).rgb;
    float a1 = StageArgument(kelto_Stages[base + 4], current, texel).a;
    float a2 = StageArgument(kelto_Stages[base + 5], current, texel).a;
    vec4 result = current;
    int colourOp = kelto_Stages[base];
    if (colourOp == 2) result.rgb = c1;
    else if (colourOp == 3) result.rgb = c2;
    else if (colourOp == 4) result.rgb = c1 * c2;
    else if (colourOp == 5) result.rgb = min(c1 * c2 * 2.0, vec3(1.0));
    int alphaOp = kelto_Stages[base + 3];
    if (alphaOp == 2) result.a = a1;
    else if (alphaOp == 3) result.a = a2;
    else if (alphaOp == 4) result.a = a1 * a2;
    else if (alphaOp == 5) result.a = min(a1 * a2 * 2.0, 1.0);
    return result;
}

void main() {
    vec4 current = vDiffuse;
    if (kelto_Stages[0] != 1) {
        current = RunStage(0, texture(Texture0, vTexCoord), current);
        if (kelto_Stages[6] != 1)
            current = RunStage(6, texture(Texture1, vTexCoord), current);
    }
    current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));
    if (kelto_FogEnable != 0) {
        float range = kelto_FogEnd - kelto_FogStart;
        float f = range != 0.0 ? clamp((kelto_FogEnd - vFogDepth) / range, 0.0, 1.0)
                               : (vFogDepth < kelto_FogEnd ? 1.0 : 0.0);
        current.rgb = mix(kelto_FogColour, current.rgb, f);
    }
    fragColor = current;
}
)";

// GLSL 3.30 gives the line after the directive the stated number: after LineMark(40) an error in
// the third pasted line is reported at 42.
std::string LineMark(uint32_t line) { return "#line " + std::to_string(line) + "\n"; }

// Shaders and programs have separate query calls, so the flag must match the kind of object.
std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing zero, so 1 means an empty log just as 0 does.
    if (length <= 1)
        return std::string();
    // The spare byte stays zero whatever the driver writes, so the text is terminated in any case.
    std::vector<char> text(size_t(length) + 1, '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    // Building from the pointer stops at the first zero and leaves the padding out of the message.
    return std::string(text.data());
}

}  // namespace

// The order of the parts matters. main is renamed after the common code, so a main defined there
// would keep its name and clash with the wrapper's.
std::string GlStageSource(GlStage stage, const std::string& common, uint32_t commonLine, const std::string* code,
                          uint32_t codeLine) {
    const bool vertex = stage == GlStage::Vertex;
    std::string source = vertex ? kVertexFrame : kFragmentFrame;
    if (!common.empty()) {
        source += LineMark(commonLine);
        source += common;
    }
    // The leading line break is needed because a directive must start its own line and the common
    // code may end without one. From here to the wrapper's #undef, the stage's main is compiled as
    // kelto_stage_main.
    source += "\n#define main kelto_stage_main\n";
    // Null selects the fixed stage. An empty string counts as effect code, and the compile then
    // fails because the wrapper calls a kelto_stage_main that nobody defined.
    if (code) {
        source += LineMark(codeLine);
        source += *code;
    } else {
        // There is no line mark here, so messages about the fixed stages go on counting from the
        // text before. In the fragment stage a colour op of 1 in stage 0 switches off stage 1 as
        // well. Fog from 10 to 50 at depth 20 gives f = (50 - 20) / 40 = 0.75, so three quarters
        // of the pixel's own colour remain.
        source += vertex ? kFixedVertex : kFixedFragment;
    }
    // The wrapper comes last because it calls the renamed main and then corrects its results. With
    // w = 2, a depth of 0.5 becomes 2 * 0.5 - 2 = -1. An output alpha of 0.5 becomes floor(127.5 +
    // 0.5) = 128 before it meets kelto_AlphaRef.
    source += vertex ? kVertexWrapper : kFragmentWrapper;
    return source;
}

// On success the shader belongs to the caller, who deletes it after linking.
GLuint GlCompileShader(GlStage stage, const std::string& source, std::string& errors) {
    const GLuint shader = glCreateShader(stage == GlStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    // With an explicit length GL does not search for a closing zero.
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    // glCompileShader returns nothing, so the status query is the way to learn of a failure.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        errors += stage == GlStage::Vertex ? "vertex stage:\n" : "fragment stage:\n";
        // The log has to be read before the shader is deleted, since it goes with the object.
        errors += InfoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The two shaders stay the caller's property on success and on failure; the returned program is a
// new object that the caller must delete.
GLuint GlLinkProgram(GLuint vertexShader, GLuint fragmentShader, std::string& errors) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Slot bindings take effect at the next link, so they must come before glLinkProgram. With the
    // same slots in each program, one vertex layout serves them all. Binding a name that the
    // program does not use is no error.
    glBindAttribLocation(program, kGlAttribPosition, "inPosition");
    glBindAttribLocation(program, kGlAttribNormal, "inNormal");
    glBindAttribLocation(program, kGlAttribDiffuse, "inDiffuse");
    glBindAttribLocation(program, kGlAttribTexCoord, "inTexCoord");
    glBindFragDataLocation(program, 0, "fragColor");
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // A linked program no longer needs its shaders. While attached, a deleted shader would live on
    // until the program goes, so both are detached whatever the outcome.
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragmentShader);
    if (ok != GL_TRUE) {
        errors += "link:\n";
        errors += InfoLog(program, true);
        glDeleteProgram(program);
        return 0;
    }
    // glUniform1i writes to the current program, so this one is made current for a moment and the
    // earlier one put back. Without that, linking in the middle of drawing would change the
    // caller's state.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    // Sampler values are stored in the program, so setting them once after the link is enough. The
    // location is -1 when the program does not sample that texture.
    const GLint texture0 = glGetUniformLocation(program, "Texture0");
    const GLint texture1 = glGetUniformLocation(program, "Texture1");
    if (texture0 >= 0)
        glUniform1i(texture0, 0);
    if (texture1 >= 0)
        glUniform1i(texture1, 1);
    glUseProgram(GLuint(previous));
    return program;
}

// Needs a successfully linked program. Locations can differ from one program to the next and after
// a new link, so each program needs its own look-up.
void GlFixedLocations::LookUp(GLuint program) {
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    world = at("kelto_World");
    view = at("kelto_View");
    projection = at("kelto_Projection");
    normalMatrix = at("kelto_NormalMatrix");
    vertexFlags = at("kelto_VertexFlags");
    materialDiffuse = at("kelto_MaterialDiffuse");
    materialAmbient = at("kelto_MaterialAmbient");
    materialSpecular = at("kelto_MaterialSpecular");
    materialEmissive = at("kelto_MaterialEmissive");
    materialPower = at("kelto_MaterialPower");
    lightCount = at("kelto_LightCount");
    // For an array the plain name gives the location of element 0, from which one glUniform call
    // with a count can fill several elements.
    lightType = at("kelto_LightType");
    lightDiffuse = at("kelto_LightDiffuse");
    lightSpecular = at("kelto_LightSpecular");
    lightAmbient = at("kelto_LightAmbient");
    lightPosition = at("kelto_LightPosition");
    lightDirection = at("kelto_LightDirection");
    lightAttenuation = at("kelto_LightAttenuation");
    lightSpot = at("kelto_LightSpot");
    stages = at("kelto_Stages");
    fogEnable = at("kelto_FogEnable");
    fogStart = at("kelto_FogStart");
    fogEnd = at("kelto_FogEnd");
    fogColour = at("kelto_FogColour");
    alphaFunc = at("kelto_AlphaFunc");
    alphaRef = at("kelto_AlphaRef");
    pixelOffset = at("kelto_PixelOffset");
}

// Names starting with kelto_ are reserved as a group, so a new device uniform with that prefix
// needs no change here. The samplers are compared whole: Texture1 belongs to the device, Texture2
// does not.
bool GlIsDeviceUniform(const char* name) {
    return std::strncmp(name, "kelto_", 6) == 0 || std::strcmp(name, "Texture0") == 0 ||
           std::strcmp(name, "Texture1") == 0;
}
