/*
 * Keeps a text mesh and the graphic object that shows it in step with the text and style last
 * asked for. Each request is compared with the stored values first, so repeating the same one
 * costs no redraw. Release ends a label's use by clearing the pointers that later requests test.
 */
#include "engine/render/text_label.h"

#include <cstdio>
#include <cstring>

#include "engine/render/effect.h"
#include "engine/render/font.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

CTextLabel::CTextLabel(CFont* labelFont) : font(labelFont) {
    mesh = CRenderMesh::ForText();
    if (font)
        font->DrawText(mesh, "X", 20.0f, 1.0f, 1.0f, 1.0f, 1.0f, kFontAlignLeft, -1);
    object = new CGraphicObject(mesh);
}

CTextLabel::~CTextLabel() {
    // After Release both pointers are null, so an owner that released the label early causes no
    // second deletion here.
    if (object || mesh)
        Release();
}

void CTextLabel::Release() {
    delete object;
    object = nullptr;
    if (mesh) {
        if (CRenderer* renderer = GetRenderer())
            renderer->ReleaseMesh(mesh);
        else
            delete mesh;
    }
    mesh = nullptr;
    font = nullptr;
}

CGraphicObject* CreateTextLabel(CTextLabel* label, const char* text, float size, float red, float green, float blue,
                                float alpha, int32_t alignment, int32_t caretIndex) {
    if (!label || !label->font || !label->mesh || !label->object)
        return nullptr;
    char cut[kTextLabelCapacity];
    // Cutting comes before the comparison: the label stores at most 511 characters, so an uncut
    // longer text would differ from it on every call and be redrawn each time. Null counts as an
    // empty text.
    std::snprintf(cut, sizeof cut, "%s", text ? text : "");
    const float colour[4] = {red, green, blue, alpha};
    if (size == label->size && red == label->colour[0] && green == label->colour[1] && blue == label->colour[2] &&
        alpha == label->colour[3] &&
        alignment == label->alignment && caretIndex == label->caretIndex && std::strcmp(cut, label->text) == 0)
        return nullptr;

    std::memcpy(label->text, cut, sizeof cut);
    label->size = size;
    std::memcpy(label->colour, colour, sizeof colour);
    label->alignment = alignment;
    label->caretIndex = caretIndex;
    label->font->DrawText(label->mesh, label->text, size, red, green, blue, alpha, uint32_t(alignment), caretIndex);

    CGraphicObject* object = label->object;
    object->mesh = label->mesh;
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(object, "Shader\\colorize.fx", kEffectIdColorize);
    // Written after ApplyEffect, which resets the object's effect fields.
    object->colorRed = red;
    object->colorGreen = green;
    object->colorBlue = blue;
    return object;
}
