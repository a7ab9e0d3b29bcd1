#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Our effect files (".fx"): GLSL 3.30 stages grouped into techniques and
// passes by directive lines that start with '@' in the first column.
//
//   @effect 1                the first line: format and version
//   @common                  GLSL put before the code of every stage (uniforms
//                            both stages share, helper functions)
//   @technique PostProcess
//   @pass                    a name may follow; passes are counted from 0
//   @vertex                  optional; without it the pass runs the
//                            fixed-function vertex stage
//   @fragment                required in every pass
//
// Outside the blocks only blank lines and lines starting with "//" may stand.
// A stage's code runs to the next directive. Parameters are the uniforms the
// code declares; what a stage reads and writes is set out in gl_shaders.h.

struct GlEffectPassSource {
    std::string name;           // after "@pass"; empty when none was given
    std::string vertex;         // GLSL; empty = the fixed-function vertex stage
    uint32_t vertexLine = 0;    // file line of the stage's first code line; 0 = none
    std::string fragment;       // GLSL
    uint32_t fragmentLine = 0;  // file line of the stage's first code line
};

struct GlEffectTechniqueSource {
    std::string name;
    std::vector<GlEffectPassSource> passes;
};

struct GlEffectSource {
    std::string common;       // GLSL; may be empty
    uint32_t commonLine = 0;  // file line of its first code line; 0 = none
    std::vector<GlEffectTechniqueSource> techniques;
};

// Limits that keep a damaged or hostile file from costing much.
constexpr size_t kGlEffectMaxFileSize = 1u << 20;  // bytes
constexpr size_t kGlEffectMaxTechniques = 16;
constexpr size_t kGlEffectMaxPasses = 8;          // per technique
constexpr size_t kGlEffectMaxNameLength = 63;     // technique and pass names, bytes

// Reads an effect file. False with a message naming the line when the text
// breaks the format (the GLSL itself is the compiler's to judge).
bool ParseGlEffectFile(const void* bytes, size_t size, GlEffectSource& out, std::string& error);
