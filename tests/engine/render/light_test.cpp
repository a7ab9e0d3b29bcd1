/*
 * Tests how lights get and give back the device's limited light indices, using a real renderer on
 * the null back-end. A light joins the renderer's list when it is built; Enable and Disable merely
 * state a wish, which the next drawn frame turns into a slot and device calls. The tests therefore
 * switch lights, draw a frame, and then read the slots and the calls the device recorded. Destroy
 * is the exception and takes effect without a frame.
 */
#include "engine/render/light.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/engine/render/render_fixture.h"

namespace {

class LightTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        StartRenderer();
    }
    void TearDown() override {
        // Lights take themselves out of the renderer's list when deleted, so they must go before
        // the base class deletes the renderer.
        lights.clear();
        RenderTest::TearDown();
    }

    // The returned pointer stays valid while the vector grows, since only the unique_ptr moves; it
    // ends when its entry is erased.
    NX_CLight* Make() {
        lights.push_back(std::make_unique<NX_CLight>());
        return lights.back().get();
    }
    void Frame() {
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
    }
    // Whether the device has the light index switched on, by its last LightEnable call.
    bool Enabled(uint32_t index) const {
        // An index with no recorded call counts as off, so after ClearRecords a light that is
        // still on reads as off until it is enabled again.
        bool on = false;
        for (const GfxNullStateCall& call : device->stateCalls)
            if (call.kind == GfxNullStateCall::LightEnable && call.index == index)
                on = call.value != 0;
        return on;
    }
    // Counts how often the light's data was sent, which is separate from switching the index on.
    int SetLightCalls(uint32_t index) const {
        int count = 0;
        for (const GfxNullStateCall& call : device->stateCalls)
            count += call.kind == GfxNullStateCall::Light && call.index == index;
        return count;
    }

    std::vector<std::unique_ptr<NX_CLight>> lights;
};

TEST_F(LightTest, ALightStartsWithItsDefaultsInTheList) {
    NX_CLight* light = Make();
    EXPECT_EQ(light->slot, -1);
    EXPECT_EQ(light->wanted, 0u);
    EXPECT_EQ(light->light.type, kGfxLightPoint);
    EXPECT_EQ(light->light.diffuse.r, 1.0f);
    EXPECT_EQ(light->light.specular.a, 1.0f);
    EXPECT_EQ(light->light.specular.r, 0.0f);
    EXPECT_EQ(light->light.ambient.g, 0.004f);
    EXPECT_EQ(light->light.position[1], -320.0f);
    EXPECT_EQ(light->light.position[2], -30.0f);
    EXPECT_EQ(light->light.range, 2000.0f);
    EXPECT_EQ(light->light.attenuation0, 0.03f);
    EXPECT_EQ(light->light.attenuation1, 0.0000001f);
    ASSERT_EQ(renderer->lights->GetCount(), 1);
    EXPECT_EQ(renderer->lights->GetAt(0), light);
}

// Nine lights compete for eight indices. Freeing 5 and 2 does not help the ninth by itself,
// because an index is handed out when a light is switched on, not whenever one is free.
TEST_F(LightTest, ANinthLightStaysDarkAndFreedIndicesGoLowestFirst) {
    for (int i = 0; i < 9; i++)
        Make()->Enable();
    EXPECT_EQ(lights[0]->slot, -1) << "not before the next drawn frame";
    Frame();
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(lights[i]->slot, int32_t(i));
        EXPECT_TRUE(Enabled(i)) << i;
        EXPECT_EQ(renderer->lightSlots[i], 1u);
    }
    EXPECT_EQ(lights[8]->slot, -1) << "the ninth stays dark";

    lights[5]->Disable();
    lights[2]->Disable();
    EXPECT_EQ(lights[5]->slot, 5);
    Frame();
    EXPECT_EQ(lights[5]->slot, -1);
    EXPECT_EQ(lights[2]->slot, -1);
    EXPECT_FALSE(Enabled(2));
    EXPECT_FALSE(Enabled(5));
    EXPECT_EQ(lights[8]->slot, -1) << "a dark light waits until it is switched again";

    // Off and on get a frame each, so that the renderer sees the second Enable as a change.
    lights[8]->Disable();
    Frame();
    lights[8]->Enable();
    Frame();
    EXPECT_EQ(lights[8]->slot, 2) << "the lowest free index";
    lights[2]->Enable();
    Frame();
    // Index 2 now belongs to the ninth light, so the light that held it before gets 5: old indices
    // are not remembered.
    EXPECT_EQ(lights[2]->slot, 5);
}

TEST_F(LightTest, ALightThatStaysOnIsSentAgainEachFrame) {
    NX_CLight* light = Make();
    light->Enable();
    Frame();
    device->ClearRecords();
    // Written with no call to announce it; the sending in every frame is what carries such a
    // change.
    light->light.position[0] = 42.0f;
    Frame();
    EXPECT_EQ(SetLightCalls(0), 1);
    light->Disable();
    // This frame does the switching off and is cleared from the records, so the next one shows a
    // light that was already off.
    Frame();
    device->ClearRecords();
    Frame();
    EXPECT_EQ(SetLightCalls(0), 0) << "off lights are not sent";
}

TEST_F(LightTest, TheLightLimitComesFromTheDevice) {
    StopRenderer();
    // Set between stopping and starting, because SetUp has already made a renderer with the
    // default limit.
    GfxNullConfig().caps.maxActiveLights = 2;
    StartRenderer();
    EXPECT_EQ(renderer->lightLimit, 2u);
    for (int i = 0; i < 3; i++)
        Make()->Enable();
    Frame();
    EXPECT_EQ(lights[1]->slot, 1);
    EXPECT_EQ(lights[2]->slot, -1);
}

TEST_F(LightTest, DestroyFreesTheIndexAndLeavesTheList) {
    NX_CLight* a = Make();
    NX_CLight* b = Make();
    NX_CLight* c = Make();
    a->Enable();
    b->Enable();
    Frame();
    a->Destroy();
    EXPECT_EQ(a->slot, -1);
    EXPECT_EQ(renderer->lightSlots[0], 0u);
    EXPECT_FALSE(Enabled(0));
    ASSERT_EQ(renderer->lights->GetCount(), 2);
    EXPECT_EQ(renderer->lights->GetAt(0), c) << "the last fills the hole";
    EXPECT_EQ(renderer->lights->GetAt(1), b);
    // A second Destroy must change nothing, as the deletion of a below destroys it once more.
    a->Destroy();
    EXPECT_EQ(renderer->lights->GetCount(), 2);
    // The first erase deletes a, which has already left the list; the second deletes b, and the
    // count drops from 2 to 1.
    lights.erase(lights.begin());
    lights.erase(lights.begin());
    EXPECT_EQ(renderer->lights->GetCount(), 1) << "deleting destroys";
    EXPECT_EQ(renderer->lightSlots[1], 0u);
}

TEST_F(LightTest, AResetDeviceGetsItsLightsBack) {
    NX_CLight* light = Make();
    light->Enable();
    Frame();
    device->Lose(true);
    // Cleared after the loss, so the checks below pass only if the light is sent and enabled
    // again, although its slot never changed.
    device->ClearRecords();
    Frame();
    EXPECT_EQ(device->resets, 1u);
    EXPECT_TRUE(Enabled(0));
    EXPECT_EQ(SetLightCalls(0), 1);
    EXPECT_EQ(light->slot, 0);
}

}  // namespace
