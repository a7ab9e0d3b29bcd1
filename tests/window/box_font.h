#pragma once
// A stand-in for the engine's bitmap font in window tests of the menus: every
// character but the blank is a box, drawn the way the font draws its glyphs
// (coloured quads of format 322 over a texture, colorize effect, additive by
// alpha), so that layout, colours, fades and the caret show in a frame.
#include <cstring>
#include <vector>

#include "engine/gui/menu_media.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

class BoxFont final : public IMenuFont {
public:
    static constexpr float kAdvance = 0.55f;  // of the size, per character
    static constexpr float kBoxWidth = 0.4f;
    static constexpr float kBoxHeight = 0.6f;

    // texture: any texture whose centre is opaque and light.
    explicit BoxFont(CTexture* boxTexture) : texture(boxTexture) {}

    float MeasureText(const char* text, float size) override { return float(std::strlen(text)) * kAdvance * size; }
    IMenuLabel* CreateLabel() override { return new Label(texture); }

private:
    class Label final : public IMenuLabel {
    public:
        explicit Label(CTexture* texture) : mesh(CRenderMesh::ForText()), object(new CGraphicObject(mesh)) {
            mesh->texture = texture;
            mesh->blendMode = kBlendAdd;
            mesh->culling = 0;
            mesh->stride = 24;
            mesh->vertexFormat = kGfxFvfPosDiffuseTex;
        }
        ~Label() override {
            delete object;
            GetRenderer()->ReleaseMesh(mesh);
        }
        void SetText(const char* text, float size, const float colour[4], uint32_t alignment, int32_t caret) override {
            std::vector<uint8_t> v;
            const uint32_t argb = Pack(colour);
            const size_t length = std::strlen(text);
            const float pen = float(length) * kAdvance * size;
            const float shift = alignment == 1 ? -pen / 2.0f : alignment == 2 ? -pen : 0.0f;
            const float top = kBoxHeight * size / 2.0f;
            for (size_t i = 0; i < length; ++i) {
                const float left = shift + float(i) * kAdvance * size;
                if (text[i] != ' ')
                    Quad(v, left, top, left + kBoxWidth * size, -top, argb);
                if (caret >= 0 && size_t(caret) == i)
                    Quad(v, left, -top - 0.05f * size, left + kAdvance * size, -top - 0.15f * size, argb);
            }
            const uint32_t bytes = uint32_t(v.size());
            if (mesh->EnsureCapacity(bytes, kGfxFvfPosDiffuseTex))
                mesh->Upload(v.data(), bytes, 1);
            mesh->triangleCount = bytes / 24 / 3;
            object->mesh = mesh;
            GetRenderer()->ApplyEffect(object, "shader\\colorize.fx", kEffectIdColorize);
        }
        CGraphicObject* GetObject() override { return object; }

    private:
        static uint32_t Pack(const float c[4]) {
            auto byte = [](float x) { return uint32_t(x <= 0.0f ? 0.0f : x >= 1.0f ? 255.0f : x * 255.0f + 0.5f); };
            return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
        }
        // Six vertices of x, y, z, colour, u, v.
        static void Quad(std::vector<uint8_t>& v, float x0, float y0, float x1, float y1, uint32_t argb) {
            const float corners[6][2] = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (const auto& c : corners) {
                const float xyz[3] = {c[0], c[1], 0.0f};
                const float uv[2] = {0.5f, 0.5f};
                const size_t at = v.size();
                v.resize(at + 24);
                std::memcpy(v.data() + at, xyz, 12);
                std::memcpy(v.data() + at + 12, &argb, 4);
                std::memcpy(v.data() + at + 16, uv, 8);
            }
        }

        CRenderMesh* mesh;
        CGraphicObject* object;
    };

    CTexture* texture;
};
