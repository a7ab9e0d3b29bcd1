/*
 * Checks which device states SetRenderStates sends for a blend mode, lighting, depth and culling,
 * and which calls it saves. The renderer remembers what it set last and sends just the
 * differences, so a test that wants to see a state sent must first make the remembered value
 * differ. The null device offers two views: tables with the current values, and a log of the
 * calls. Tests clear the log after their preparation, so that it holds the calls of the step under
 * test.
 */
#include <gtest/gtest.h>

#include "tests/engine/render/render_fixture.h"

namespace {

class RenderStatesTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        StartRenderer();
    }

    // Gives the value now in force, whichever call set it; whether it was sent again can be seen
    // in the log alone.
    uint32_t State(GfxRenderState s) const { return device->renderStates[uint32_t(s)]; }

    // Render-state calls of the log, as (state, value).
    std::vector<std::pair<GfxRenderState, uint32_t>> RenderCalls() const {
        // Stage and sampler calls share the log but number their states separately, so they are
        // dropped before the cast.
        std::vector<std::pair<GfxRenderState, uint32_t>> calls;
        for (const GfxNullStateCall& call : device->stateCalls)
            if (call.kind == GfxNullStateCall::Render)
                calls.push_back({GfxRenderState(call.state), call.value});
        return calls;
    }
};

TEST_F(RenderStatesTest, TheFirstCallSetsTheFixedStates) {
    // The first call on a new renderer also sends states that do not depend on the arguments, such
    // as the alpha test and the filters.
    renderer->SetRenderStates(0, 0, 1, 1);
    EXPECT_EQ(State(GfxRenderState::ZEnable), 1u);
    EXPECT_EQ(State(GfxRenderState::AlphaTestEnable), 1u);
    // Together with the greater-or-equal comparison, a reference of 1 rejects just those pixels
    // whose alpha is 0.
    EXPECT_EQ(State(GfxRenderState::AlphaRef), 1u);
    EXPECT_EQ(State(GfxRenderState::AlphaFunc), uint32_t(kGfxCmpGreaterEqual));
    // Disabling stage 1 ends the texture cascade after the first texture.
    EXPECT_EQ(device->stageStates[1][uint32_t(GfxTextureStageState::ColorOp)], uint32_t(kGfxTopDisable));
    EXPECT_EQ(device->stageStates[1][uint32_t(GfxTextureStageState::AlphaOp)], uint32_t(kGfxTopDisable));
    for (GfxSamplerState s : {GfxSamplerState::MipFilter, GfxSamplerState::MinFilter, GfxSamplerState::MagFilter})
        EXPECT_EQ(device->samplerStates[0][uint32_t(s)], uint32_t(kGfxFilterLinear));
    EXPECT_EQ(State(GfxRenderState::Lighting), 0u);
    EXPECT_EQ(device->stageStates[0][uint32_t(GfxTextureStageState::ColorOp)], uint32_t(kGfxTopModulate));
}

TEST_F(RenderStatesTest, TheFilterSettingChoosesTheSamplerFilters) {
    const struct {
        uint32_t setting, filter;
    } cases[] = {{1, kGfxFilterLinear}, {2, kGfxFilterAnisotropic}, {0, kGfxFilterPoint}, {7, kGfxFilterPoint}};
    for (const auto& c : cases) {
        renderer->textureFilter = c.setting;
        // Makes the next call behave like the first one, as the filters are not sent again
        // otherwise. A setting the renderer does not know, here 7, falls back to point filtering
        // like 0.
        renderer->blendCache = -1;
        renderer->SetRenderStates(0, 0, 1, 1);
        EXPECT_EQ(device->samplerStates[0][uint32_t(GfxSamplerState::MinFilter)], c.filter) << c.setting;
    }
}

TEST_F(RenderStatesTest, RepeatedStatesSendNothing) {
    renderer->SetRenderStates(2, 1, 0, 1);
    device->ClearRecords();
    renderer->SetRenderStates(2, 1, 0, 1);
    EXPECT_TRUE(device->stateCalls.empty());
    // Differs from the call before in the last argument, so the other states must stay unsent.
    renderer->SetRenderStates(2, 1, 0, 0);
    ASSERT_EQ(device->stateCalls.size(), 1u) << "only the culling changed";
    EXPECT_EQ(RenderCalls()[0], std::make_pair(GfxRenderState::CullMode, uint32_t(kGfxCullNone)));
}

// Checks each mode by what it sends, not by the resulting tables, because a state left over from
// an earlier row would look correct there.
TEST_F(RenderStatesTest, EachRowOfTheBlendTable) {
    // Stands for a state that was not sent; it equals none of the values in the table.
    const uint32_t kUnchanged = 0xDEAD;
    const struct {
        uint32_t mode;
        uint32_t blending;  // alpha blending enable; kUnchanged when not sent
        uint32_t source, dest, alphaArg;
    } rows[] = {
        {0, 0, kUnchanged, kUnchanged, kUnchanged},
        {1, 1, kGfxBlendOne, kGfxBlendInvSrcAlpha, kGfxTaTexture},
        {2, 1, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaTexture},
        {3, 1, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaDiffuse},
        {4, 1, kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha, kGfxTaDiffuse},
        {11, 1, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaDiffuse},
        {12, 1, kGfxBlendOne, kGfxBlendOne, kGfxTaDiffuse},
        {5, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
        {10, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
        {13, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    };
    renderer->SetRenderStates(99, 0, 1, 1);
    for (const auto& row : rows) {
        renderer->SetRenderStates(99, 0, 1, 1);  // a mode that sends nothing, so each row is a change
        device->ClearRecords();
        renderer->SetRenderStates(row.mode, 0, 1, 1);
        uint32_t blending = kUnchanged, separate = kUnchanged, source = kUnchanged, dest = kUnchanged;
        // The other arguments stay the same between the two calls, so any render state besides
        // these four is reported as a failure.
        for (const auto& [state, value] : RenderCalls()) {
            if (state == GfxRenderState::AlphaBlendEnable)
                blending = value;
            else if (state == GfxRenderState::SeparateAlphaBlendEnable)
                separate = value;
            else if (state == GfxRenderState::SrcBlend)
                source = value;
            else if (state == GfxRenderState::DestBlend)
                dest = value;
            else
                ADD_FAILURE() << "mode " << row.mode << " sent render state " << uint32_t(state);
        }
        // The alpha argument is a stage state, which RenderCalls leaves out, so it is looked up in
        // the full log.
        uint32_t alphaArg = kUnchanged;
        for (const GfxNullStateCall& call : device->stateCalls)
            if (call.kind == GfxNullStateCall::Stage && call.index == 0 &&
                call.state == uint32_t(GfxTextureStageState::AlphaArg1))
                alphaArg = call.value;
        EXPECT_EQ(blending, row.blending) << "mode " << row.mode;
        // Separate alpha blending goes along with modes that turn blending on. Mode 0 sends a
        // single 0 for blending, and modes such as 5 send neither.
        EXPECT_EQ(separate, row.mode != 0 && row.blending == 1 ? 1u : kUnchanged) << "mode " << row.mode;
        EXPECT_EQ(source, row.source) << "mode " << row.mode;
        EXPECT_EQ(dest, row.dest) << "mode " << row.mode;
        EXPECT_EQ(alphaArg, row.alphaArg) << "mode " << row.mode;
    }
}

TEST_F(RenderStatesTest, BlendModeFourIsLoggedEachTimeItIsNewlySelected) {
    renderer->SetRenderStates(4, 0, 1, 1);
    renderer->SetRenderStates(4, 0, 1, 1);
    // Lighting changes here but the mode does not, so the line is not logged again. Three calls
    // give one line, and a second one appears after another mode has been in between.
    renderer->SetRenderStates(4, 1, 1, 1);
    EXPECT_EQ(CountInLog("blendmode 4 used"), 1);
    renderer->SetRenderStates(2, 1, 1, 1);
    renderer->SetRenderStates(4, 1, 1, 1);
    EXPECT_EQ(CountInLog("blendmode 4 used"), 2);
}

// With lighting on, the product of texture and light is doubled, so a light of 0.5 shows the
// texture at its own brightness. Turning lighting off must restore the plain product.
TEST_F(RenderStatesTest, LightingDoublesTheTextureModulation) {
    renderer->SetRenderStates(0, 1, 1, 1);
    EXPECT_EQ(State(GfxRenderState::Lighting), 1u);
    EXPECT_EQ(device->stageStates[0][uint32_t(GfxTextureStageState::ColorOp)], uint32_t(kGfxTopModulate2x));
    renderer->SetRenderStates(0, 0, 1, 1);
    EXPECT_EQ(device->stageStates[0][uint32_t(GfxTextureStageState::ColorOp)], uint32_t(kGfxTopModulate));
}

TEST_F(RenderStatesTest, SortModeTwoNeverWritesDepth) {
    renderer->sortMode = kSortByLayerOnly;
    renderer->SetRenderStates(0, 0, 1, 1);
    EXPECT_EQ(State(GfxRenderState::ZWriteEnable), 0u);
    // The cache holds the value that was really sent, not the one asked for, so it keeps matching
    // the device.
    EXPECT_EQ(renderer->depthWriteCache, 0);
}

}  // namespace
