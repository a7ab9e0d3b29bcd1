#pragma once
#include <cstdint>
#include <string>

#include <epoxy/gl.h>

// The GLSL of the back-end: the fixed-function pipeline as one program, and
// the frame every effect stage is compiled in.
//
// What a vertex stage sees (effect stages and the fixed one alike):
//   in vec3 inPosition, inNormal; in vec4 inDiffuse (the vertex colour, rgba);
//   in vec2 inTexCoord; absent components read (0,0,0), (1,1,1,1), (0,0).
//   uniform mat4 kelto_World, kelto_View, kelto_Projection: the device's
//   transforms, written for row vectors as everywhere in the engine
//   (clip = vec4(p, 1) * World * View * Projection).
//   It writes gl_Position in Direct3D's clip space (y up, depth 0..w) and the
//   outputs vDiffuse, vSpecular (rgba), vTexCoord and vFogDepth; those it
//   leaves alone are inDiffuse, 0, inTexCoord and 0.
// What a fragment stage sees: those four as inputs; uniform sampler2D
// Texture0 and Texture1 (the textures of stages 0 and 1; opaque white where
// none is set). It writes fragColor; the device's alpha test runs after it.
//
// Every stage is wrapped so that it may define main() as usual; the wrapper
// moves Direct3D's clip space and pixel centres to OpenGL's, and the targets
// are drawn upside down so that row 0 of every surface is its top row.

// Vertex attribute slots.
constexpr GLuint kGlAttribPosition = 0;
constexpr GLuint kGlAttribNormal = 1;
constexpr GLuint kGlAttribDiffuse = 2;
constexpr GLuint kGlAttribTexCoord = 3;

// kelto_VertexFlags bits.
constexpr int32_t kGlVertexHasNormal = 1;
constexpr int32_t kGlVertexHasDiffuse = 2;
constexpr int32_t kGlVertexHasTexCoord = 4;
constexpr int32_t kGlVertexLighting = 8;
constexpr int32_t kGlVertexFogUsesW = 16;  // perspective projection: table fog measures eye depth

enum class GlStage { Vertex, Fragment };

// The source of one stage: the frame, the effect's common code and the
// stage's own code, with #line marks so that compile errors name file lines.
// code null = the fixed-function stage.
std::string GlStageSource(GlStage stage, const std::string& common, uint32_t commonLine, const std::string* code,
                          uint32_t codeLine);

// Compiles one stage; 0 with the compiler's messages on failure.
GLuint GlCompileShader(GlStage stage, const std::string& source, std::string& errors);
// Links a program of the two stages with the back-end's attribute and output
// slots and sets the samplers to units 0 and 1; 0 with messages on failure.
GLuint GlLinkProgram(GLuint vertexShader, GLuint fragmentShader, std::string& errors);

// Where a program keeps the device's own uniforms (-1: the program has none).
struct GlFixedLocations {
    GLint world = -1, view = -1, projection = -1, normalMatrix = -1;
    GLint vertexFlags = -1;
    GLint materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1,
          materialPower = -1;
    GLint lightCount = -1, lightType = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1,
          lightPosition = -1, lightDirection = -1, lightAttenuation = -1, lightSpot = -1;
    GLint stages = -1;
    GLint fogEnable = -1, fogStart = -1, fogEnd = -1, fogColour = -1;
    GLint alphaFunc = -1, alphaRef = -1;
    GLint pixelOffset = -1;

    void LookUp(GLuint program);
};

// Uniform names that belong to the device, not to an effect's parameters.
bool GlIsDeviceUniform(const char* name);
