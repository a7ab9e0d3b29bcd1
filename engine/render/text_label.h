#pragma once
#include <cstdint>

class CFont;
class CGraphicObject;
class CRenderMesh;

// Text limit of a label, terminator included; longer texts are cut.
constexpr int32_t kTextLabelCapacity = 512;

// A text drawn as one graphic object: the font fills the label's keep-copy
// text mesh with the glyph quads, and the object shows it with the colorize
// effect. The mesh is refilled only when text or style change.
class CTextLabel {
public:
    // An empty text; the mesh holds "X" at size 20 in white, and its object
    // shows it. Alignment and caret start at -1, so the first
    // CreateTextLabel always draws.
    explicit CTextLabel(CFont* font);
    // Releases the label when its owner has not.
    ~CTextLabel();
    CTextLabel(const CTextLabel&) = delete;
    CTextLabel& operator=(const CTextLabel&) = delete;

    // Deletes the graphic object and hands the mesh to the renderer's release
    // list (the frame being presented may still draw it); the label then
    // draws nothing more.
    void Release();

    CFont* font = nullptr;              // not owned; null once released
    CRenderMesh* mesh = nullptr;        // keep-copy text mesh; handed to the release list by Release
    char text[kTextLabelCapacity] = {}; // the text shown
    float colour[4] = {};               // red, green, blue, alpha as last set
    int32_t caretIndex = -1;            // the font's caret index (the callers' layout width); -1 none
    uint32_t key = 0;                   // the owner's (the script print list keeps its record key here)
    float size = 0.0f;                  // text size as last set
    int32_t alignment = -1;             // the font's alignment (the callers' layout flags); -1 until the first text
    CGraphicObject* object = nullptr;   // shows the mesh; owned
};

// Draws the text into the label at the size, colour, font alignment (0 left,
// 1 centred, 2 right) and caret index (-1 none), gives its object the
// colorize effect with the colour's red, green and blue (alpha goes into the
// glyphs), and answers the object. Answers null and changes nothing when
// every value equals the stored ones, or when the label is released.
CGraphicObject* CreateTextLabel(CTextLabel* label, const char* text, float size, float red, float green, float blue,
                                float alpha, int32_t alignment, int32_t caretIndex);
