/*
 * Drives the null graphics backend through the ordinary device interface, then reads the public
 * counters, records and state arrays of its concrete classes to see what the calls did. A shared
 * configuration, reached through GfxNullConfig(), steers creation failures, reported display modes
 * and record keeping, so it is reset before a test uses it and again afterwards. Device tests get
 * a system and a device made from it by the fixture. Buffers, textures and effects come back as
 * raw pointers that the test must release, and it does so before the fixture's device goes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/null/null_device.h"

namespace {

// Gives each device test a fresh 640x480 device on a reset configuration. A failed ASSERT in SetUp
// is fatal, so the test body is skipped rather than run on a null device.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before the system is created, so that settings left by an earlier test
        // cannot make this creation fail or change what it reports.
        GfxNullResetConfig();
        system.reset(GfxCreateNullSystem());
        ASSERT_NE(system, nullptr);
        GfxPresentParams params;
        params.backBufferWidth = 640;
        params.backBufferHeight = 480;
        params.backBufferFormat = GfxFormat::X8R8G8B8;
        GfxDevice* made = nullptr;
        ASSERT_EQ(system->CreateDevice(nullptr, kGfxCreateMultithreaded, params, &made), GfxResult::Ok);
        // CreateDevice hands back the base type. The cast to the concrete class is what lets tests
        // read fields such as draws and renderStates, and it holds because the null system made
        // the device.
        device.reset(static_cast<GfxNullDevice*>(made));
    }
    void TearDown() override { GfxNullResetConfig(); }

    // Members are destroyed in reverse order of declaration, so the device goes before the system
    // that created it. Swapping these two lines would reverse that.
    std::unique_ptr<GfxSystem> system;
    std::unique_ptr<GfxNullDevice> device;
};

// The strides add up bit by bit: the table implies 12 bytes for bit 2, 12 for 16, 4 for 64 and 8
// for 256, so 338 = 2+16+64+256 gives 12+12+4+8 = 36. The last three rows show that an unsupported
// combination answers 0, even 2, whose one bit is part of the valid formats.
TEST(GfxFormats, StridesOfTheSixVertexFormats) {
    const struct {
        uint32_t fvf, stride;
    } cases[] = {{18, 24}, {66, 16}, {258, 20}, {274, 32}, {322, 24}, {338, 36}, {0, 0}, {2, 0}, {339, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GfxVertexStride(c.fvf), c.stride) << "format " << c.fvf;
    EXPECT_EQ(kGfxFvfPosNormalDiffuseTex, kGfxFvfPosition | kGfxFvfNormal | kGfxFvfDiffuse | kGfxFvfTex1);
}

TEST(GfxNullSystem, ReportsAnUnknownRefreshRateAsSixtyHertz) {
    GfxNullResetConfig();
    // Both the desktop and the listed mode carry a rate of 0, so the 60 has to be filled in on
    // each of the two query paths, GetDesktopMode and EnumMode.
    GfxNullConfig().desktop = {1024, 768, 0, GfxFormat::X8R8G8B8};
    GfxNullConfig().modes = {{800, 600, 0, GfxFormat::X8R8G8B8}};
    std::unique_ptr<GfxSystem> system(GfxCreateNullSystem());
    GfxDisplayMode mode;
    ASSERT_EQ(system->GetDesktopMode(mode), GfxResult::Ok);
    EXPECT_EQ(mode.refreshRate, 60u);
    ASSERT_EQ(system->GetModeCount(GfxFormat::X8R8G8B8), 1u);
    ASSERT_EQ(system->EnumMode(GfxFormat::X8R8G8B8, 0, mode), GfxResult::Ok);
    EXPECT_EQ(mode.refreshRate, 60u);
    // With one mode in the list, index 0 is the last valid one; index 1 is refused instead of
    // wrapping or repeating a mode.
    EXPECT_EQ(system->EnumMode(GfxFormat::X8R8G8B8, 1, mode), GfxResult::InvalidCall);
    GfxNullResetConfig();
}

TEST(GfxNullSystem, FailsWhereItIsToldTo) {
    GfxNullResetConfig();
    GfxNullConfig().failSystem = true;
    EXPECT_EQ(GfxCreateNullSystem(), nullptr);
    GfxNullResetConfig();
    // The value is a countdown: the first two CreateDevice calls fail and the third succeeds on
    // the same system, which is how a caller's retry can be exercised.
    GfxNullConfig().createDeviceFailures = 2;
    std::unique_ptr<GfxSystem> system(GfxCreateNullSystem());
    GfxDevice* device = nullptr;
    EXPECT_NE(system->CreateDevice(nullptr, 0, GfxPresentParams(), &device), GfxResult::Ok);
    EXPECT_NE(system->CreateDevice(nullptr, 0, GfxPresentParams(), &device), GfxResult::Ok);
    // The pointer started as null and must still be null after failed calls, so a caller can test
    // it instead of the result.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(system->CreateDevice(nullptr, 0, GfxPresentParams(), &device), GfxResult::Ok);
    delete device;
    GfxNullResetConfig();
}

// Walks a device through loss and recovery with one buffer in each pool alive, since the pool
// decides whether a buffer blocks Reset.
TEST_F(NullDeviceTest, ResetNeedsEveryDefaultPoolResourceGoneAndRestoresDefaultStates) {
    GfxVertexBuffer* dynamic = nullptr;
    GfxVertexBuffer* managed = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, kGfxUsageDynamic | kGfxUsageWriteOnly, 258, GfxPool::Default, &dynamic),
              GfxResult::Ok);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 258, GfxPool::Managed, &managed), GfxResult::Ok);
    // Moves a render state and a light away from their defaults, so the checks after Reset can
    // tell a restored value from one that was simply left alone.
    device->SetRenderState(GfxRenderState::Lighting, 0);
    device->LightEnable(3, true);

    // Loss has two stages here. After Lose(false) even Reset answers DeviceLost; AllowReset then
    // moves the device to DeviceNotReset, where Reset gets as far as looking at the live
    // resources.
    device->Lose(false);
    EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceLost);
    EXPECT_EQ(device->Reset(device->params), GfxResult::DeviceLost);
    device->AllowReset();
    EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);
    EXPECT_EQ(device->Reset(device->params), GfxResult::InvalidCall) << "a default-pool buffer is alive";
    delete dynamic;
    // The same call that was refused a moment ago succeeds once the default-pool buffer is
    // deleted, so a refused Reset leaves the device ready for another try.
    EXPECT_EQ(device->Reset(device->params), GfxResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::Ok);
    EXPECT_EQ(device->renderStates[uint32_t(GfxRenderState::Lighting)], 1u);
    EXPECT_FALSE(device->lightEnabled[3]);
    EXPECT_EQ(device->liveResources, 1) << "managed buffers survive";
    delete managed;
}

TEST_F(NullDeviceTest, LocksStayInsideTheBuffer) {
    GfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(100, 0, 258, GfxPool::Managed, &buffer), GfxResult::Ok);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 101, &data, 0), GfxResult::InvalidCall);
    // The offset and the size are each within 100 bytes, but 90 + 20 = 110 is not, so the check
    // has to be on their sum. The next lock, 90 + 10 = 100, ends exactly at the end of the buffer
    // and is allowed.
    EXPECT_EQ(buffer->Lock(90, 20, &data, 0), GfxResult::InvalidCall);
    EXPECT_EQ(buffer->Lock(90, 10, &data, 0), GfxResult::Ok);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::InvalidCall) << "already locked";
    EXPECT_EQ(buffer->Unlock(), GfxResult::Ok);
    // Locks and unlocks must pair up: a second Unlock without a Lock between them is refused.
    EXPECT_EQ(buffer->Unlock(), GfxResult::InvalidCall);
    delete buffer;
}

TEST_F(NullDeviceTest, RecordsDrawsWithTheirStatesAndRefusesReadsPastTheBuffer) {
    // Set after the fixture has already created the device, so the flag takes effect on a live
    // device.
    GfxNullConfig().keepRecords = true;
    GfxVertexBuffer* buffer = nullptr;
    // 120 bytes at a stride of 20 hold 6 vertices, which is exactly 2 triangles. Asking for 3
    // would need 9 vertices, or 180 bytes, and is refused below.
    ASSERT_EQ(device->CreateVertexBuffer(120, 0, 258, GfxPool::Managed, &buffer), GfxResult::Ok);
    device->SetStreamSource(0, buffer, 0, 20);
    device->SetFVF(258);
    EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 2), GfxResult::InvalidCall) << "outside a scene";
    device->BeginScene();
    device->SetRenderState(GfxRenderState::CullMode, kGfxCullNone);
    EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 2), GfxResult::Ok);
    EXPECT_EQ(device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 3), GfxResult::InvalidCall);
    device->EndScene();
    // Three draws were asked for and two were refused, one outside a scene and one past the
    // buffer. Refused draws add neither a record nor a count.
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->drawCalls, 1u);
    EXPECT_EQ(device->primitives, 2u);
    EXPECT_EQ(device->draws[0].buffer, buffer);
    // The record carries the render states in force at the draw, so a test can check state per
    // draw and not just the device's final state.
    EXPECT_EQ(device->draws[0].renderStates[uint32_t(GfxRenderState::CullMode)], uint32_t(kGfxCullNone));
    delete buffer;
    EXPECT_EQ(device->stream, nullptr) << "a deleted buffer is unbound";
}

// Runs 1000 frames under the reset configuration, where records are off. Counters must still
// advance by one a frame, while the record vectors stay untouched so that a long run does not grow
// memory.
TEST_F(NullDeviceTest, WithoutARequestNothingIsRecordedAndCountsStillGrow) {
    GfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(120, 0, 258, GfxPool::Managed, &buffer), GfxResult::Ok);
    for (int frame = 0; frame < 1000; ++frame) {
        device->Clear(kGfxClearTarget, 0, 1.0f);
        device->BeginScene();
        device->SetStreamSource(0, buffer, 0, 20);
        device->SetFVF(258);
        device->SetRenderState(GfxRenderState::CullMode, kGfxCullNone);
        device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 2);
        device->EndScene();
        device->Present();
    }
    EXPECT_EQ(device->drawCalls, 1000u);
    EXPECT_EQ(device->scenes, 1000u);
    EXPECT_EQ(device->presents.load(), 1000u);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_TRUE(device->stateCalls.empty());
    EXPECT_TRUE(device->presentsAtScene.empty());
    // A vector that was filled and then cleared would normally keep its capacity, so zero shows
    // that nothing was put in it at any time, which empty() alone cannot tell.
    EXPECT_EQ(device->draws.capacity(), 0u) << "no memory held for records";
    delete buffer;
}

TEST_F(NullDeviceTest, TexturesHaveTheirMipChainAndEffectsKeepTheirParameters) {
    GfxTexture* texture = nullptr;
    // A level count of 0 asks for the full chain: 16x4, 8x2, 4x1, 2x1, 1x1, so five levels. The
    // shorter side stops at 1 while the longer one goes on halving.
    ASSERT_EQ(device->CreateTexture(16, 4, 0, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    GfxSurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(4, desc), GfxResult::Ok);
    EXPECT_EQ(desc.width, 1u);
    EXPECT_EQ(desc.height, 1u);
    device->SetTexture(0, texture);
    delete texture;
    // Deleting a bound texture clears its slot, so the device is not left holding a dangling
    // pointer.
    EXPECT_EQ(device->textures[0], nullptr);

    GfxEffect* made = nullptr;
    const char text[] = "technique PostProcess";
    // sizeof counts the terminating zero of the array as well, so the length passed is one more
    // than the visible text.
    ASSERT_EQ(device->CreateEffect(text, sizeof text, &made, nullptr), GfxResult::Ok);
    std::unique_ptr<GfxNullEffect> effect(static_cast<GfxNullEffect*>(made));
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    effect->SetFloatArray("a", colour, 4);
    EXPECT_EQ(effect->Floats()["a"], std::vector<float>(colour, colour + 4));
    // A parameter found once is the one its name reaches, for the effect's life.
    const GfxParam a = effect->GetParameterByName("a");
    EXPECT_EQ(effect->SetFloat(a, 2.0f), GfxResult::Ok);
    EXPECT_EQ(effect->Floats()["a"], std::vector<float>{2.0f});
    effect->ForgetValues();
    // Forgetting drops the values but keeps the parameters: the handle found earlier still works
    // in the SetInt that follows.
    EXPECT_TRUE(effect->Floats().empty());
    EXPECT_EQ(effect->SetInt(a, 7), GfxResult::Ok);
    EXPECT_EQ(effect->Ints()["a"], 7);
    EXPECT_TRUE(effect->Floats().empty());
    // Looking up a name not seen before adds it with the next index. That leaves two known
    // parameters, so a.index + 2 further down is the first index that reaches none and is refused.
    EXPECT_EQ(effect->GetParameterByName("b").index, a.index + 1);
    EXPECT_EQ(effect->SetFloat(GfxParam{}, 1.0f), GfxResult::Failed);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(effect->SetMatrix(GfxParam{a.index + 2}, identity), GfxResult::Failed);
    EXPECT_EQ(effect->SetFloatArray(a, nullptr, 4), GfxResult::InvalidCall);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, kGfxEffectDontSaveState), GfxResult::Ok);
    ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
    EXPECT_EQ(device->pixelShader, effect.get());
    effect->EndPass();
    effect->End();
    // Ending the pass and the effect does not unbind the shader, so a caller that wants later
    // draws without it must call UnbindPixelShader itself.
    EXPECT_EQ(device->pixelShader, effect.get()) << "the shaders stay bound until unbound";
    device->UnbindPixelShader();
    EXPECT_EQ(device->pixelShader, nullptr);

    GfxNullConfig().effectErrors = "line 3: syntax";
    std::string errors;
    EXPECT_EQ(device->CreateEffect(text, sizeof text, &made, &errors), GfxResult::Failed);
    // Until this call made still pointed at the first effect, so null here proves that a failed
    // creation clears the output. The first effect is unharmed, as the unique_ptr owns it.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(errors, "line 3: syntax");
}

// A parameter keeps exactly its last value whether the next one is the same
// size (written in place), longer, shorter or empty, and a refused set leaves it.
TEST_F(NullDeviceTest, EffectParameterKeepsItsLastValueAcrossSizes) {
    GfxEffect* made = nullptr;
    const char text[] = "technique PostProcess";
    ASSERT_EQ(device->CreateEffect(text, sizeof text, &made, nullptr), GfxResult::Ok);
    std::unique_ptr<GfxNullEffect> effect(static_cast<GfxNullEffect*>(made));
    const GfxParam p = effect->GetParameterByName("p");
    // Sixteen different values, filled in before the steps are built because the expected vectors
    // copy them there. A misplaced or missing element would therefore show.
    float matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = float(i) + 0.5f;
    const float pair[2] = {3.0f, -4.0f};
    const float other[2] = {5.0f, 6.0f};

    // One set and what must be stored after it. The steps share a single parameter and run in
    // order, so each begins from the value its predecessor left, and reordering them changes what
    // is tested.
    struct Step {
        const char* what;
        std::function<GfxResult()> set;
        GfxResult result;
        std::vector<float> after;
    };
    const Step steps[] = {
        {"one float", [&] { return effect->SetFloat(p, 1.5f); }, GfxResult::Ok, {1.5f}},
        {"the same size again", [&] { return effect->SetFloat(p, -2.0f); }, GfxResult::Ok, {-2.0f}},
        {"longer", [&] { return effect->SetMatrix(p, matrix); }, GfxResult::Ok, {matrix, matrix + 16}},
        {"shorter", [&] { return effect->SetFloatArray(p, pair, 2); }, GfxResult::Ok, {3.0f, -4.0f}},
        {"shorter, same size", [&] { return effect->SetFloatArray(p, other, 2); }, GfxResult::Ok, {5.0f, 6.0f}},
        {"refused", [&] { return effect->SetFloatArray(p, nullptr, 2); }, GfxResult::InvalidCall, {5.0f, 6.0f}},
        {"empty", [&] { return effect->SetFloatArray(p, nullptr, 0); }, GfxResult::Ok, {}},
        {"empty again", [&] { return effect->SetFloatArray(p, pair, 0); }, GfxResult::Ok, {}},
        {"after empty", [&] { return effect->SetFloat(p, 7.0f); }, GfxResult::Ok, {7.0f}},
        {"matrix over a float", [&] { return effect->SetMatrix(p, matrix); }, GfxResult::Ok, {matrix, matrix + 16}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.set(), step.result) << step.what;
        const auto floats = effect->Floats();
        // The name must be present even when its value is empty. An empty value is still a value,
        // unlike a forgotten one, whose name disappears from Floats().
        ASSERT_EQ(floats.count("p"), 1u) << step.what;
        EXPECT_EQ(floats.at("p"), step.after) << step.what;
    }

    // A forgotten value is not answered; the next set of any size is, alone.
    effect->ForgetValues();
    EXPECT_TRUE(effect->Floats().empty());
    // The last set before forgetting stored 16 floats; two are written now, and none of the old
    // ones may reappear behind them.
    EXPECT_EQ(effect->SetFloatArray(p, pair, 2), GfxResult::Ok);
    EXPECT_EQ(effect->Floats().at("p"), (std::vector<float>{3.0f, -4.0f}));
}

// Headless runs make many render targets that are never read back: their
// memory is made only for a level that is locked, and what was written into
// a level stays there for the next lock.
TEST_F(NullDeviceTest, ATextureLevelHoldsBytesOnlyOnceLockedAndKeepsThem) {
    GfxTexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(1024, 512, 1, kGfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default,
                                    &target),
              GfxResult::Ok);
    std::unique_ptr<GfxNullTexture> renderTarget(static_cast<GfxNullTexture*>(target));
    GfxLockedRect rect;
    // A default-pool render target refuses the lock, and the refused call must not allocate the
    // level's bytes as a side effect.
    EXPECT_EQ(renderTarget->LockRect(0, rect, 0), GfxResult::InvalidCall);
    EXPECT_TRUE(renderTarget->pixels[0].empty());

    GfxTexture* made = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 4, 0, 0, GfxFormat::R5G6B5, GfxPool::Managed, &made), GfxResult::Ok);
    std::unique_ptr<GfxNullTexture> texture(static_cast<GfxNullTexture*>(made));
    for (const std::vector<uint8_t>& level : texture->pixels)
        EXPECT_TRUE(level.empty());
    ASSERT_EQ(texture->LockRect(1, rect, 0), GfxResult::Ok);
    // Level 1 of a 16x4 texture is 8x2. At 2 bytes a texel a row takes 16 bytes, and two rows make
    // the 32 bytes checked next.
    EXPECT_EQ(rect.pitch, 16);
    EXPECT_EQ(texture->pixels[1].size(), 16u * 2u);
    // Index 31 is the last byte of the level, so this also shows that the locked memory reaches
    // its full size.
    static_cast<uint8_t*>(rect.bits)[31] = 0xA5;
    ASSERT_EQ(texture->UnlockRect(1), GfxResult::Ok);
    ASSERT_EQ(texture->LockRect(1, rect, 0), GfxResult::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(rect.bits)[31], 0xA5);
    ASSERT_EQ(texture->UnlockRect(1), GfxResult::Ok);
    EXPECT_TRUE(texture->pixels[0].empty()) << "a level never locked";
}

}  // namespace
