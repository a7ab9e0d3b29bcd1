#pragma once
// A GL device on a real SDL window (under xvfb-run in CI), and helpers that
// draw small scenes in Direct3D's clip space and read the pixels back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "platform/gfx/gl/gl_system.h"
#include "platform/window/window.h"

// One pixel's channels, for messages.
inline std::string PixelText(uint32_t p) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", p);
    return text;
}

// Whether two 0xAARRGGBB colours differ by at most tolerance per channel
// (alpha is compared too unless ignoreAlpha).
inline bool Near(uint32_t a, uint32_t b, int tolerance, bool ignoreAlpha = false) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (ignoreAlpha && shift == 24)
            continue;
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance)
            return false;
    }
    return true;
}

inline uint32_t Argb(float r, float g, float b, float a = 1.0f) {
    auto byte = [](float v) { return uint32_t(v <= 0.0f ? 0.0f : v >= 1.0f ? 255.0f : v * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Vertices written component by component in the order of the format.
class VertexWriter {
public:
    VertexWriter& F(float v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &v, 4);
        return *this;
    }
    VertexWriter& C(uint32_t argb) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &argb, 4);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 96;

    static void SetUpTestSuite() {
        // As the game starts it: on the display server, never a fallback without one.
        ASSERT_TRUE(OsStartVideo()) << SDL_GetError();
        window = SDL_CreateWindow("gl device test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        system = GfxCreateGlSystem();
        ASSERT_NE(system, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        delete system;
        system = nullptr;
        if (window)
            SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetUp() override {
        ASSERT_NE(system, nullptr);
        GfxPresentParams params;
        params.backBufferWidth = kWidth;
        params.backBufferHeight = kHeight;
        params.backBufferFormat = GfxFormat::X8R8G8B8;
        params.presentationInterval = 0;
        ASSERT_EQ(GfxCreateGlDeviceOnWindow(system, window, params, &device), GfxResult::Ok);
        device->SetRenderState(GfxRenderState::Lighting, 0);
        device->SetRenderState(GfxRenderState::CullMode, kGfxCullNone);
    }
    void TearDown() override {
        for (GfxVertexBuffer* b : buffers)
            delete b;
        buffers.clear();
        delete device;
        device = nullptr;
    }

    // A managed buffer holding the bytes.
    GfxVertexBuffer* Buffer(const std::vector<uint8_t>& bytes, uint32_t fvf) {
        GfxVertexBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(uint32_t(bytes.size()), 0, fvf, GfxPool::Managed, &buffer), GfxResult::Ok);
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::Ok);
        std::memcpy(data, bytes.data(), bytes.size());
        buffer->Unlock();
        buffers.push_back(buffer);
        return buffer;
    }

    // Draws the triangles of the bytes in the format (inside a scene).
    void Draw(const VertexWriter& vertices, uint32_t fvf) {
        GfxVertexBuffer* buffer = Buffer(vertices.bytes, fvf);
        const uint32_t stride = GfxVertexStride(fvf);
        device->SetFVF(fvf);
        device->SetStreamSource(0, buffer, 0, stride);
        EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 0, uint32_t(vertices.bytes.size() / stride / 3)),
                  GfxResult::Ok);
    }

    // A rectangle of two clockwise triangles in clip space (y up), with one colour (format 66).
    static void Rect(VertexWriter& w, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        const float corners[6][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        for (const auto& c : corners)
            w.F(c[0]).F(c[1]).F(z).C(colour);
    }
    // The same with texture coordinates (format 258): u0,v0 at the top left.
    static void TexRect(VertexWriter& w, float x0, float y0, float x1, float y1, float z, float u0 = 0, float v0 = 0,
                        float u1 = 1, float v1 = 1) {
        // (x0, y0) is the bottom left in clip space; v grows downwards.
        const float corners[6][4] = {{x0, y0, u0, v1}, {x0, y1, u0, v0}, {x1, y1, u1, v0},
                                     {x1, y1, u1, v0}, {x1, y0, u1, v1}, {x0, y0, u0, v1}};
        for (const auto& c : corners)
            w.F(c[0]).F(c[1]).F(z).F(c[2]).F(c[3]);
    }

    // The back buffer, read back.
    std::vector<uint32_t> Frame() {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(GfxGlReadSurface(device, nullptr, w, h, pixels));
        EXPECT_EQ(w, uint32_t(kWidth));
        EXPECT_EQ(h, uint32_t(kHeight));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kWidth + size_t(x)]; }

    static SDL_Window* window;
    static GfxSystem* system;
    GfxDevice* device = nullptr;
    std::vector<GfxVertexBuffer*> buffers;
};
