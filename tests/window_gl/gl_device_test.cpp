// The OpenGL back-end draws what a Direct3D 9 device would: orientation,
// winding, depth range, pixel centres, texture levels, the fixed-function
// lighting, fog, texture stages, alpha test and blending, render targets,
// effects, and the context hand-over between threads.
#include <cmath>
#include <thread>

#include "tests/window_gl/gl_fixture.h"

// The tests draw small scenes through a device that the fixture creates afresh for each of them,
// on a window and a system shared by the whole suite. The usual path is to set states, Clear, draw
// between BeginScene and EndScene, then read the back buffer with Frame() and compare single
// pixels through At(). States start from the fixture's settings, lighting and culling off, so a
// test that needs either turns it on itself. Rectangles are given in clip space with y up, while a
// frame's rows count downwards from the top. Buffers made by Draw() live until TearDown, so the
// same vertices may be drawn repeatedly.
SDL_Window* GlDeviceTest::window = nullptr;
GfxSystem* GlDeviceTest::system = nullptr;

namespace {

// Opaque 0xAARRGGBB values. Exact comparisons with these need a pixel of the X8R8G8B8 back buffer
// to read back with alpha FF, whatever alpha was drawn.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// The multiples of 5 from 0 to 15, namely 0, 5, 10 and 15, are the diagonal of a 4 x 4 matrix
// stored as 16 floats.
void Identity(float m[16]) {
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

TEST_F(GlDeviceTest, ClearFillsTheBackBufferAndRowZeroIsTheTop) {
    ASSERT_EQ(device->Clear(kGfxClearTarget | kGfxClearZBuffer, 0xFF336699, 1.0f), GfxResult::Ok);
    ASSERT_EQ(device->BeginScene(), GfxResult::Ok);
    VertexWriter top;
    Rect(top, -1, 0, 1, 1, 0.5f, kRed);  // the upper half in clip space
    Draw(top, kGfxFvfPosDiffuse);
    ASSERT_EQ(device->EndScene(), GfxResult::Ok);
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 5, 5), kRed) << PixelText(At(frame, 5, 5));
    // Row 91 lies in the lower half, which the quad leaves alone, so the clear colour must still
    // be there. A picture upside down would swap the two results.
    EXPECT_EQ(At(frame, 5, kHeight - 5), 0xFF336699u) << PixelText(At(frame, 5, kHeight - 5));
    EXPECT_EQ(device->Present(), GfxResult::Ok);
}

// Each mode draws the same two triangles of opposite winding, and a culled one leaves the black of
// the clear. OpenGL counts rows from the bottom, so a vertical flip in the back-end would also
// reverse the apparent winding; this pins the result as seen on the screen.
TEST_F(GlDeviceTest, CullingFollowsDirect3DWinding) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    } cases[] = {{kGfxCullNone, true, true},
                 {kGfxCullCounterClockwise, true, false},
                 {kGfxCullClockwise, false, true}};
    for (const Case& c : cases) {
        device->SetRenderState(GfxRenderState::CullMode, c.cull);
        device->Clear(kGfxClearTarget, kBlack, 1.0f);
        device->BeginScene();
        VertexWriter w;
        // Left: clockwise as seen (bottom-left, top-left, top-right); right: the reverse.
        w.F(-1).F(-1).F(0.5f).C(kRed).F(-1).F(1).F(0.5f).C(kRed).F(-0.1f).F(1).F(0.5f).C(kRed);
        w.F(0.1f).F(-1).F(0.5f).C(kGreen).F(1).F(1).F(0.5f).C(kGreen).F(0.1f).F(1).F(0.5f).C(kGreen);
        Draw(w, kGfxFvfPosDiffuse);
        device->EndScene();
        const auto frame = Frame();
        // Comparing two booleans checks both directions: a triangle that should be culled but
        // appears fails just like one that is missing. Pixel (4, 8) is about (-0.94, 0.83) in clip
        // space, inside the left triangle; (72, 8) is about (0.13, 0.83), inside the right one.
        EXPECT_EQ(At(frame, 4, 8) == kRed, c.clockwiseDrawn) << "cull " << c.cull;
        EXPECT_EQ(At(frame, 72, 8) == kGreen, c.counterClockwiseDrawn) << "cull " << c.cull;
    }
}

TEST_F(GlDeviceTest, DepthRangeIsZeroToOneAndNearerWins) {
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    VertexWriter w;
    // All three quads go into one buffer and one draw call, so they are rasterised in this order
    // and only the depth test can keep red in front of green.
    Rect(w, -1, -1, 0, 1, 0.2f, kRed);     // near, left half
    Rect(w, -1, -1, 1, 1, 0.8f, kGreen);   // far, everywhere, drawn after
    Rect(w, 0.5f, -1, 1, 1, -0.1f, kBlue); // in front of the near plane: clipped
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 10, 40), kRed) << PixelText(At(frame, 10, 40));
    EXPECT_EQ(At(frame, 80, 40), kGreen) << PixelText(At(frame, 80, 40));
    // The blue quad would cover columns 96 to 127. OpenGL's default clip volume reaches down to z
    // = -w, so without a conversion to Direct3D's range -0.1 would be visible here, and nearer
    // than green's 0.8.
    EXPECT_EQ(At(frame, 120, 40), kGreen) << PixelText(At(frame, 120, 40));

    // Without depth writes the later far quad covers the near one.
    device->SetRenderState(GfxRenderState::ZWriteEnable, 0);
    // This clear must reset depth although depth writes are off: Direct3D ignores the write state
    // in Clear, while glClear obeys the depth mask. If the 0.2 of the first scene stayed, green at
    // 0.8 would fail against it and the check below would not see green.
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    EXPECT_EQ(At(Frame(), 10, 40), kGreen);
}

TEST_F(GlDeviceTest, PixelCentresSitOnIntegerCoordinates) {
    // Edges at x = 10.5 and 20.5 pixels: Direct3D covers the pixels whose
    // integer centres lie inside, 11 to 20.
    auto clipX = [](float pixels) { return pixels / kWidth * 2.0f - 1.0f; };
    device->Clear(kGfxClearTarget, kBlack, 1.0f);
    device->BeginScene();
    VertexWriter w;
    // Both edges lie midway between two Direct3D pixel centres, so no tie rule is involved. OpenGL
    // has its centres at half integers; without a half-pixel shift these edges would run exactly
    // through the centres of pixels 10 and 20.
    Rect(w, clipX(10.5f), -1, clipX(20.5f), 1, 0.5f, kRed);
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    const auto frame = Frame();
    // The four probes are the pixels on either side of each edge, so a shift of one pixel in
    // either direction fails.
    EXPECT_EQ(At(frame, 10, 50), kBlack);
    EXPECT_EQ(At(frame, 11, 50), kRed);
    EXPECT_EQ(At(frame, 20, 50), kRed);
    EXPECT_EQ(At(frame, 21, 50), kBlack);
}

// Level 0 holds four coloured quadrants to show orientation, and the smaller levels hold one
// colour each, so a sampled pixel tells which level it came from.
TEST_F(GlDeviceTest, TexturesKeepRowZeroAtTheTopAndUseTheirMipLevels) {
    GfxTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const uint32_t quadrants[2][2] = {{kRed, kGreen}, {kBlue, 0xFFFFFF00}};  // [row half][column half]
    // Entry 0 is not read, since level 0 takes its colours from the quadrants.
    const uint32_t levelColours[3] = {0, 0xFF00FFFF, 0xFFFF00FF};
    for (uint32_t level = 0; level < 3; level++) {
        GfxLockedRect rect;
        ASSERT_EQ(texture->LockRect(level, rect, 0), GfxResult::Ok);
        GfxSurfaceDesc desc;
        texture->GetLevelDesc(level, desc);
        for (uint32_t y = 0; y < desc.height; y++) {
            // The pitch is in bytes and may exceed width x 4, so the row address is computed on a
            // byte pointer before the cast to pixels.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * uint32_t(rect.pitch));
            for (uint32_t x = 0; x < desc.width; x++)
                row[x] = level == 0 ? quadrants[y / 2][x / 2] : levelColours[level];
        }
        ASSERT_EQ(texture->UnlockRect(level), GfxResult::Ok);
    }
    device->SetTexture(0, texture);
    // Point filtering for all three keeps neighbouring texels and levels from mixing, which the
    // exact comparisons below depend on.
    device->SetSamplerState(0, GfxSamplerState::MinFilter, kGfxFilterPoint);
    device->SetSamplerState(0, GfxSamplerState::MagFilter, kGfxFilterPoint);
    device->SetSamplerState(0, GfxSamplerState::MipFilter, kGfxFilterPoint);
    device->Clear(kGfxClearTarget, kBlack, 1.0f);
    device->BeginScene();
    VertexWriter big, tiny;
    TexRect(big, -1, -1, 0, 1, 0.5f);  // left half of the screen: 64 x 96 pixels
    Draw(big, kGfxFvfPosTex);
    // 1 x 1 pixel for the 4 x 4 texture: level 2.
    const float px = 2.0f / kWidth, py = 2.0f / kHeight;
    // The quad spans columns 96 to 97 and rows 23 to 24 counted from the top, which makes (96, 23)
    // its one pixel. Four texels per pixel give level log2(4) = 2.
    TexRect(tiny, 0.5f, 0.5f, 0.5f + px, 0.5f + py, 0.5f);
    Draw(tiny, kGfxFvfPosTex);
    device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 10, 10), kRed) << PixelText(At(frame, 10, 10));
    // Column 50 of 64 is u = 0.78, texel column 3, the right half; row 80 of 96 is v = 0.83, the
    // lower half.
    EXPECT_EQ(At(frame, 50, 10), kGreen) << PixelText(At(frame, 50, 10));
    EXPECT_EQ(At(frame, 10, 80), kBlue) << PixelText(At(frame, 10, 80));
    EXPECT_EQ(At(frame, 50, 80), 0xFFFFFF00u) << PixelText(At(frame, 50, 80));
    // Magenta is level 2; cyan would mean level 1 and one of the quadrant colours level 0.
    EXPECT_EQ(At(frame, 96, 23) & 0xFFFFFF, 0xFF00FFu) << PixelText(At(frame, 96, 23));
    delete texture;
}

TEST_F(GlDeviceTest, PointLightWithRangeAndAttenuationLightsTheMaterial) {
    // A quad facing the viewer (normal towards -z) under an orthographic
    // identity camera; one point light 10 units in front of it.
    const float nz = -1.0f;
    // Writes position and normal without a colour, so the quad's shade can come only from light
    // and material. The corners run in the same order as in Rect().
    auto quad = [&](VertexWriter& w, float x0, float x1) {
        const float corners[6][2] = {{x0, -1}, {x0, 1}, {x1, 1}, {x1, 1}, {x1, -1}, {x0, -1}};
        for (const auto& c : corners)
            w.F(c[0]).F(c[1]).F(0.5f).F(0).F(0).F(nz);
    };
    GfxLight light;
    light.type = kGfxLightPoint;
    light.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    light.ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    light.position[0] = -0.5f;
    // The quad lies at z = 0.5, so the light is 100 away from the point straight below it, at x =
    // -0.5.
    light.position[2] = 0.5f - 100.0f;
    light.range = 1000.0f;
    light.attenuation0 = 1.0f;
    light.attenuation1 = 0.01f;  // 1 / (1 + 0.01 x 100) = 0.5 straight in front
    GfxMaterial material;
    material.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(material);
    device->SetLight(0, light);
    device->LightEnable(0, true);
    device->SetRenderState(GfxRenderState::Lighting, 1);
    // Texture stage 0 as the renderer sets it for lit meshes: modulate x 2.
    device->SetTextureStageState(0, GfxTextureStageState::ColorOp, kGfxTopModulate2x);
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    VertexWriter w;
    quad(w, -1, 0);
    Draw(w, kGfxFvfPosNormal);
    device->EndScene();
    // Under the light: attenuation 0.5 (distance 100), N.L 1; lit per vertex,
    // but the light is far enough for the corners to differ by far less than a step.
    const float atten = 0.5f;
    // The light's ambient part is attenuated along with its diffuse part. Red is 2 x (0.05 + 0.4)
    // = 0.9, green 2 x (0.05 + 0.2) = 0.5 and blue 2 x (0.05 + 0.1) = 0.3, all below the clamp.
    const float r = std::min(1.0f, 2.0f * (atten * 0.1f + 0.8f * atten * 1.0f));
    const float g = std::min(1.0f, 2.0f * (atten * 0.1f + 0.8f * atten * 0.5f));
    const float b = std::min(1.0f, 2.0f * (atten * 0.1f + 0.8f * atten * 0.25f));
    const auto frame = Frame();
    // Pixel (32, 48) is (-0.5, 0) in clip space, directly under the light.
    const uint32_t underLight = At(frame, 32, 48);
    EXPECT_TRUE(Near(underLight, Argb(r, g, b), 3)) << PixelText(underLight) << " want " << PixelText(Argb(r, g, b));

    // Out of range: nothing at all, not even the light's ambient part.
    light.range = 50.0f;
    // The changed range takes effect only by handing the light over again; it is still enabled
    // from before.
    device->SetLight(0, light);
    // Cleared to grey, not black, so that a black pixel proves the quad was drawn without light
    // rather than not drawn at all.
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, 0xFF202020, 1.0f);
    device->BeginScene();
    Draw(w, kGfxFvfPosNormal);
    device->EndScene();
    EXPECT_EQ(At(Frame(), 32, 48), kBlack) << PixelText(At(Frame(), 32, 48));
}

// The factor is (end - depth) / (end - start) = (100 - 50) / 100 = 0.5, an even mix of red and the
// blue fog. Fog measured by z'/w = 0.5 instead would give 0.995 and leave the pixel almost pure
// red.
TEST_F(GlDeviceTest, LinearTableFogMeasuresEyeDepthUnderPerspective) {
    // A perspective projection (w = view z); the quad at view depth 50, fog from 0 to 100.
    float projection[16] = {};
    projection[0] = 1.0f;
    projection[5] = 1.0f;
    projection[10] = 0.5f;   // depth z'/w = 0.5
    projection[11] = 1.0f;   // w = z
    device->SetTransform(GfxTransform::Projection, projection);
    device->SetRenderState(GfxRenderState::FogEnable, 1);
    device->SetRenderState(GfxRenderState::FogTableMode, kGfxFogLinear);
    device->SetRenderState(GfxRenderState::FogColor, 0xFF0000FF);
    // Render states are 32-bit integers, so a float is passed as its bit pattern and not converted
    // to a whole number.
    device->SetRenderState(GfxRenderState::FogStart, GfxFloatBits(0.0f));
    device->SetRenderState(GfxRenderState::FogEnd, GfxFloatBits(100.0f));
    // With the depth test off, the clear below can leave the depth buffer out.
    device->SetRenderState(GfxRenderState::ZEnable, 0);
    device->Clear(kGfxClearTarget, kBlack, 1.0f);
    device->BeginScene();
    VertexWriter w;
    const float z = 50.0f;
    // After division by w = 50 the corners at -50 and 50 land on -1 and 1, so the quad fills the
    // screen.
    Rect(w, -z, -z, z, z, z, kRed);
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    const uint32_t pixel = At(Frame(), 64, 48);
    EXPECT_TRUE(Near(pixel, Argb(0.5f, 0.0f, 0.5f), 3)) << PixelText(pixel);
}

TEST_F(GlDeviceTest, AlphaTestDropsTransparentPixelsAndBlendingAdds) {
    device->SetRenderState(GfxRenderState::AlphaTestEnable, 1);
    device->SetRenderState(GfxRenderState::AlphaRef, 1);
    // The reference 1 with greater-or-equal drops alpha 0 alone; 1/255 is the smallest value that
    // passes, so the two quads sit on either side of the limit.
    device->SetRenderState(GfxRenderState::AlphaFunc, kGfxCmpGreaterEqual);
    // Alpha from the vertex colour.
    device->SetTextureStageState(0, GfxTextureStageState::AlphaArg1, kGfxTaDiffuse);
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, 0xFF404040, 1.0f);
    device->BeginScene();
    VertexWriter w;
    Rect(w, -1, -1, 0, 1, 0.5f, 0x00FF0000);  // alpha 0: dropped
    Rect(w, 0, -1, 1, 1, 0.5f, 0x01FF0000);   // alpha 1/255: kept
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    auto frame = Frame();
    EXPECT_EQ(At(frame, 20, 40), 0xFF404040u) << PixelText(At(frame, 20, 40));
    // Blending is still off, so an alpha of 1/255 decides only whether the pixel is kept and does
    // not weaken its red.
    EXPECT_EQ(At(frame, 100, 40), kRed) << PixelText(At(frame, 100, 40));

    // Additive by source alpha (blend mode 3 of the renderer).
    device->SetRenderState(GfxRenderState::AlphaTestEnable, 0);
    device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    device->SetRenderState(GfxRenderState::SeparateAlphaBlendEnable, 1);
    // The result is source x source alpha + destination: red 128 + 64 = 192, green and blue 64.
    // The expected 0.75 becomes 191, which the tolerance of 2 absorbs.
    device->SetRenderState(GfxRenderState::SrcBlend, kGfxBlendSrcAlpha);
    device->SetRenderState(GfxRenderState::DestBlend, kGfxBlendOne);
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, 0xFF404040, 1.0f);
    device->BeginScene();
    VertexWriter half;
    Rect(half, -1, -1, 1, 1, 0.5f, Argb(1.0f, 0.0f, 0.0f, 0.5f));
    Draw(half, kGfxFvfPosDiffuse);
    device->EndScene();
    frame = Frame();
    EXPECT_TRUE(Near(At(frame, 64, 48), Argb(0.25f + 0.5f, 0.25f, 0.25f), 2)) << PixelText(At(frame, 64, 48));
}

TEST_F(GlDeviceTest, RenderTargetsDrawIntoTexturesThatDrawLikeAnyOther) {
    GfxTexture* target = nullptr;
    // The default pool matters at the end of the test, where this texture is what makes Reset
    // refuse.
    ASSERT_EQ(device->CreateTexture(32, 16, 1, kGfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &target),
              GfxResult::Ok);
    GfxSurface* backBuffer = device->GetRenderTarget(0);
    ASSERT_EQ(device->SetRenderTarget(0, target->GetSurfaceLevel(0)), GfxResult::Ok);
    EXPECT_EQ(device->GetRenderTarget(0), target->GetSurfaceLevel(0));
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, 0x00000000, 1.0f);
    device->BeginScene();
    VertexWriter w;
    Rect(w, -1, 0, 1, 1, 0.5f, kRed);  // top half of the target
    Draw(w, kGfxFvfPosDiffuse);
    device->EndScene();
    uint32_t tw = 0, th = 0;
    std::vector<uint32_t> pixels;
    // Reads the texture's own surface; Frame() would read the back buffer and expect its size.
    ASSERT_TRUE(GfxGlReadSurface(device, target->GetSurfaceLevel(0), tw, th, pixels));
    ASSERT_EQ(tw, 32u);
    ASSERT_EQ(th, 16u);
    // Rows 2 and 13 of 16 lie in the upper and lower half, so row zero must be the top in a render
    // target too.
    EXPECT_EQ(pixels[2 * 32 + 5], kRed);
    EXPECT_EQ(pixels[13 * 32 + 5], 0x00000000u);

    // Back to the back buffer; the target's texture, drawn over the whole screen.
    ASSERT_EQ(device->SetRenderTarget(0, nullptr), GfxResult::Ok);
    EXPECT_EQ(device->GetRenderTarget(0), backBuffer);
    // Set only after the back buffer is the target again, since sampling a texture while drawing
    // into it is undefined in OpenGL.
    device->SetTexture(0, target);
    // The green clear separates transparent black that was drawn from an area that was never
    // covered.
    device->Clear(kGfxClearTarget, kGreen, 1.0f);
    device->BeginScene();
    VertexWriter full;
    TexRect(full, -1, -1, 1, 1, 0.5f);
    Draw(full, kGfxFvfPosTex);
    device->EndScene();
    const auto frame = Frame();
    EXPECT_EQ(At(frame, 64, 10), kRed) << PixelText(At(frame, 64, 10));
    EXPECT_EQ(At(frame, 64, 80), kBlack) << PixelText(At(frame, 64, 80));  // alpha 0 drawn unblended

    // Reset refuses while a default-pool resource lives.
    GfxPresentParams params;
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    params.backBufferFormat = GfxFormat::X8R8G8B8;
    EXPECT_EQ(device->Reset(params), GfxResult::InvalidCall);
    // The texture has to go before the Reset below can succeed; deleting it must leave the back
    // buffer as the current target.
    delete target;
    EXPECT_EQ(device->GetRenderTarget(0), backBuffer);
    EXPECT_EQ(device->Reset(params), GfxResult::Ok);
}

// The vertex colour is white, so the shader's output is tint x gain: (1, 0.5, 0) gives FF8000,
// with one step of tolerance for the rounding of 127.5.
TEST_F(GlDeviceTest, EffectsCompileTheirPassesAndTakeNamedParameters) {
    const std::string text =
        "@effect 1\n"
        "@common\n"
        "uniform vec4 tint = vec4(1.0);\n"
        "uniform float gain;\n"
        "@technique Other\n"
        "@pass\n"
        "@fragment\n"
        "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"
        "@technique PostProcess\n"
        "@pass\n"
        "@fragment\n"
        "void main() { fragColor = vDiffuse * tint * gain; }\n";
    GfxEffect* effect = nullptr;
    std::string errors;
    ASSERT_EQ(device->CreateEffect(text.data(), text.size(), &effect, &errors), GfxResult::Ok) << errors;
    EXPECT_EQ(effect->GetTechniqueByName("PostProcess"), 1);
    EXPECT_EQ(effect->GetTechniqueByName("Missing"), -1);
    // Techniques are numbered in the order of the text. Technique 0 would paint blue, so the
    // orange below also proves the selection.
    EXPECT_EQ(effect->SetTechnique(1), GfxResult::Ok);
    const float tint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(effect->SetFloatArray("tint", tint, 4), GfxResult::Ok);
    // A GLSL uniform without an initial value starts at 0, so the picture would be black if this
    // value did not arrive.
    EXPECT_EQ(effect->SetFloat("gain", 1.0f), GfxResult::Ok);
    EXPECT_EQ(effect->SetFloat("absent", 1.0f), GfxResult::Failed);

    device->Clear(kGfxClearTarget, kBlack, 1.0f);
    device->BeginScene();
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, kGfxEffectDontSaveState), GfxResult::Ok);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
    VertexWriter left;
    Rect(left, -1, -1, 0, 1, 0.5f, 0xFFFFFFFF);
    Draw(left, kGfxFvfPosDiffuse);
    effect->EndPass();
    effect->End();
    // The pixel shader stays bound after the pass until it is unbound.
    VertexWriter right;
    // Drawn after End() with the same white vertices: it turns orange only if the shader is still
    // bound.
    Rect(right, 0, -1, 1, 1, 0.5f, 0xFFFFFFFF);
    Draw(right, kGfxFvfPosDiffuse);
    device->UnbindPixelShader();
    VertexWriter corner;
    // At depth 0.4 it lies in front of the right quad's 0.5, and its own vertex colour shows that
    // the fixed pixel stage is back.
    Rect(corner, 0.5f, 0.5f, 1, 1, 0.4f, kGreen);
    Draw(corner, kGfxFvfPosDiffuse);
    device->EndScene();
    const auto frame = Frame();
    EXPECT_TRUE(Near(At(frame, 10, 40), 0xFFFF8000, 1)) << PixelText(At(frame, 10, 40));
    EXPECT_TRUE(Near(At(frame, 80, 60), 0xFFFF8000, 1)) << PixelText(At(frame, 80, 60));
    EXPECT_EQ(At(frame, 120, 5), kGreen) << PixelText(At(frame, 120, 5));
    delete effect;
}

// One quad is drawn three times, with both effect stages bound, then only the vertex stage, then
// neither. Its place tells which vertex stage ran and its colour which pixel stage.
TEST_F(GlDeviceTest, EffectVertexStagesTakeMatricesForRowVectorsAndStayBoundUntilUnbound) {
    const std::string text =
        "@effect 1\n"
        "@common\n"
        "uniform mat4 WorldViewProjection;\n"
        "@technique PostProcess\n"
        "@pass\n"
        "@vertex\n"
        "void main() {\n"
        "    gl_Position = vec4(inPosition, 1.0) * WorldViewProjection;\n"
        "    vDiffuse = inDiffuse;\n"
        "}\n"
        "@fragment\n"
        "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    GfxEffect* effect = nullptr;
    std::string errors;
    ASSERT_EQ(device->CreateEffect(text.data(), text.size(), &effect, &errors), GfxResult::Ok) << errors;
    // Translation in the fourth row: the left-half quad moves to the right half.
    float moveRight[16];
    Identity(moveRight);
    // x' = x + 1 takes -1..0 to 0..1. The shader multiplies vector x matrix, so these 16 floats
    // must arrive as rows; read as GLSL's columns, the 1 would end up in w instead of x.
    moveRight[12] = 1.0f;
    // No technique is selected here, so the first one has to be current from creation.
    ASSERT_EQ(effect->SetMatrix("WorldViewProjection", moveRight), GfxResult::Ok);
    VertexWriter left;
    Rect(left, -1, -1, 0, 1, 0.5f, kRed);

    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    // The pass count is optional, hence the null. Even with flags 0, unlike the previous test,
    // End() must leave the shaders bound.
    effect->Begin(nullptr, 0);
    effect->BeginPass(0);
    Draw(left, kGfxFvfPosDiffuse);
    effect->EndPass();
    effect->End();
    device->EndScene();
    auto frame = Frame();
    EXPECT_EQ(At(frame, 20, 48), kBlack) << PixelText(At(frame, 20, 48));
    EXPECT_EQ(At(frame, 100, 48), kBlue) << PixelText(At(frame, 100, 48));

    // Only the pixel shader unbound: the effect's vertex stage with the fixed
    // pixel stage (the vertex colour).
    device->UnbindPixelShader();
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    Draw(left, kGfxFvfPosDiffuse);
    device->EndScene();
    frame = Frame();
    EXPECT_EQ(At(frame, 20, 48), kBlack) << PixelText(At(frame, 20, 48));
    // Red on the right: the position comes from the effect's matrix, the colour from the vDiffuse
    // its vertex stage passes on.
    EXPECT_EQ(At(frame, 100, 48), kRed) << PixelText(At(frame, 100, 48));

    // Both unbound: the fixed pipeline, where the quad was put.
    device->UnbindVertexShader();
    device->Clear(kGfxClearTarget | kGfxClearZBuffer, kBlack, 1.0f);
    device->BeginScene();
    Draw(left, kGfxFvfPosDiffuse);
    device->EndScene();
    frame = Frame();
    EXPECT_EQ(At(frame, 20, 48), kRed) << PixelText(At(frame, 20, 48));
    EXPECT_EQ(At(frame, 100, 48), kBlack) << PixelText(At(frame, 100, 48));
    delete effect;
}

TEST_F(GlDeviceTest, BrokenEffectsReportCompilerMessagesWithFileLines) {
    struct Case {
        const char* text;
        const char* message;  // expected inside the errors
    } cases[] = {
        {"@effect 1\n@technique PostProcess\n@pass\n@fragment\nvoid main() {\n  fragColor = undefinedThing;\n}\n",
         "0:6"},
        {"@effect 2\n", "line 1"},
        {"@effect 1\n@technique PostProcess\n@pass\n@vertex\nvoid main() {}\n", "fragment"},
    };
    // The first text fails on its sixth line, so compiler messages must count lines in the effect
    // text, directives included. The second has a version that is refused, and the third a pass
    // with a vertex stage but no fragment stage.
    for (const Case& c : cases) {
        // A non-null marker that is never dereferenced; it shows that a failed CreateEffect writes
        // null rather than leaving the pointer as it was.
        GfxEffect* effect = reinterpret_cast<GfxEffect*>(1);
        std::string errors;
        EXPECT_EQ(device->CreateEffect(c.text, std::strlen(c.text), &effect, &errors), GfxResult::Failed) << c.text;
        EXPECT_EQ(effect, nullptr);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

TEST_F(GlDeviceTest, DiscardLocksReplaceWhatTheNextDrawReads) {
    VertexWriter w;
    // Serves only to give the buffer's size: 6 vertices of 16 bytes, 96 in all. Every later fill
    // has the same size.
    Rect(w, -1, -1, 1, 1, 0.5f, kRed);
    GfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(uint32_t(w.bytes.size()), kGfxUsageDynamic | kGfxUsageWriteOnly,
                                         kGfxFvfPosDiffuse, GfxPool::Default, &buffer),
              GfxResult::Ok);
    // A failed ASSERT in here leaves only the lambda, not the test.
    auto fill = [&](const VertexWriter& v) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, kGfxLockDiscard), GfxResult::Ok);
        std::memcpy(data, v.bytes.data(), v.bytes.size());
        buffer->Unlock();
    };
    device->SetFVF(kGfxFvfPosDiffuse);
    // Bound once, before the first fill: the binding must follow the buffer through each discard.
    // The stride is three floats and a colour, 16 bytes.
    device->SetStreamSource(0, buffer, 0, 16);
    // The second round finds red if the draw still reads the contents from before the discard.
    for (uint32_t colour : {kRed, kBlue}) {
        VertexWriter v;
        Rect(v, -1, -1, 1, 1, 0.5f, colour);
        fill(v);
        device->Clear(kGfxClearTarget, kBlack, 1.0f);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 2), GfxResult::Ok);
        device->EndScene();
        EXPECT_EQ(At(Frame(), 64, 48), colour);
    }
    // A draw past the buffer's end is refused.
    device->BeginScene();
    // Two triangles from vertex 1 need vertices 1 to 6, but the buffer ends at vertex 5.
    EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 1, 2), GfxResult::InvalidCall);
    device->EndScene();
    // Created without the fixture's Buffer(), so TearDown does not know it and the test deletes
    // it.
    delete buffer;
}

// An OpenGL context is current on one thread at a time, so every step here forces a hand-over: the
// drawer, the presenter, then the main thread reading back. The second round shows that it also
// returns to a new drawer.
TEST_F(GlDeviceTest, DrawingAndPresentingMayComeFromDifferentThreads) {
    float identity[16];
    Identity(identity);
    device->SetTransform(GfxTransform::World, identity);
    for (uint32_t colour : {kRed, kGreen}) {
        std::thread drawer([&] {
            device->Clear(kGfxClearTarget, colour, 1.0f);
            device->BeginScene();
            VertexWriter w;
            Rect(w, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, kBlue);
            Draw(w, kGfxFvfPosDiffuse);
            device->EndScene();
        });
        // Joined before the presenter starts, so the device and the fixture's buffer list are
        // never used by two threads at once, and the captured references stay valid.
        drawer.join();
        std::thread presenter([&] { EXPECT_EQ(device->Present(), GfxResult::Ok); });
        presenter.join();
        const auto frame = Frame();
        // Each round clears to its own colour, so a frame left over from the first round fails in
        // the second. The quad covers columns 32 to 95, which leaves (2, 2) to the clear.
        EXPECT_EQ(At(frame, 2, 2), colour);
        EXPECT_EQ(At(frame, 64, 48), kBlue);
    }
}
