/*
 * Registers the module under its tag and keeps the font pointer and base depth for it.
 */
#include "script/script_renderer.h"

#include <utility>

NX_CScriptRenderer::NX_CScriptRenderer(NX_CScriptEngine* engine, std::string name, CFont* labelFont,
                                       float labelBaseDepth)
    : NX_CScriptObject(engine, "Renderer", std::move(name)), font(labelFont), baseDepth(labelBaseDepth) {}

NX_CScriptRenderer::~NX_CScriptRenderer() { Clear(); }

// Overrides Execute itself, so no method table is consulted for its commands.
std::string NX_CScriptRenderer::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    (void)method, (void)arguments;
    return "error";
}

void NX_CScriptRenderer::ClearShown() {}

void NX_CScriptRenderer::Update() {}

void NX_CScriptRenderer::Clear() {}
