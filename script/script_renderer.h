#pragma once
#include <cstdint>
#include <string>

#include "script/script_object.h"

class CFont;
class NX_CScriptEngine;

// The "Renderer" module ("screen" in scripts): the texts that scripts and
// game code print for one frame, turned into text labels each frame.
//
// Stand-in: the object scripts address, with the per-frame calls of the game
// frame; its "print" command, the print records and their labels come with
// the module's own change, so every command answers "error" until then.
class NX_CScriptRenderer : public NX_CScriptObject {
public:
    // Registers the module under the tag "Renderer" and the name; labels are
    // drawn with the font from the base depth on.
    NX_CScriptRenderer(NX_CScriptEngine* engine, std::string name, CFont* labelFont, float labelBaseDepth);
    ~NX_CScriptRenderer() override;

    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;

    // Right before the script threads step: this frame's prints start empty.
    void ClearShown();
    // After the state's frame: shows this frame's prints.
    void Update();
    // State switches: every print and label goes.
    void Clear();

    CFont* font;      // not owned; the resource manager's
    float baseDepth;  // depth of the first label of each update
};
