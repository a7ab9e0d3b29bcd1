// The game in a real window through the OpenGL back-end, in the built-in
// lesson with a door, steered by recorded keys: straight ahead towards the
// door, then down onto the pad in the pocket below it. Once the pad's Switch
// has lit the light beside the door and the ping fired at the exit has
// contracted for a while, the frame is read back and saved as
// "level_signals.png" in the build folder, with the door's word still
// showing. It is drawn again without the word, without the light and
// without the ring, so that the pixels each accounts for are known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "elements/led.h"
#include "elements/ping.h"
#include "elements/text_element.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kMaxPasses = 1000;
constexpr int32_t kRingAge = 20;  // well inside the view, still contracting
constexpr float kDoorWordX = 1560.0f;
constexpr float kDoorX = 1750.0f;
// Pixels about the door's flickering beams and the unit's pulse change from
// one drawing to the next by themselves.
constexpr int kRestless = 40;

// Right from the start; down from the poll that brings the unit, past the
// last block, down into the pocket onto the pad.
constexpr const char* kKeys = "kelto-input 1\n0 key 205 down\n620 key 208 down\n700 key 208 up\n";
ScriptedInputDevice g_keys;
NX_IInput* MakeRecordedInput(CEngine&) { return new CInput(g_keys); }
const CEngineDevices kRecordedDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeRecordedInput,
                                         MakeGameWindowPhysics};

template <typename T>
T* FindElement(const CPlaystate& play) {
    for (int32_t i = 0; i < play.elements.GetCount(); ++i)
        if (T* found = dynamic_cast<T*>(play.elements.Get<CEnemy>(i)))
            return found;
    return nullptr;
}

// The door's word: the text whose detector lies before the door.
CEnText* FindDoorWord(const CPlaystate& play) {
    for (int32_t i = 0; i < play.elements.GetCount(); ++i) {
        auto* text = dynamic_cast<CEnText*>(play.elements.Get<CEnemy>(i));
        if (text && text->graphic->position.x == kDoorWordX)
            return text;
    }
    return nullptr;
}

// The frame drawn again with the shape of that kind at that place left out
// of this frame's batch; empty when there is no such shape.
std::vector<uint32_t> FrameWithout(CRenderer& renderer, uint32_t kind, const Vec3& at, ShapeRecord& removed) {
    CShapeBatch& batch = *g_ShapeBatch;
    const ShapeRecord* kept = batch.records;
    int32_t found = -1;
    for (int32_t i = 0; i < batch.count && found < 0; ++i)
        if (kept[i].kind == kind && std::fabs(kept[i].point1.x - at.x) < 1.0f && std::fabs(kept[i].point1.y - at.y) < 1.0f)
            found = i;
    if (found < 0)
        return {};
    removed = batch.records[found];
    const std::vector<ShapeRecord> all(batch.records, batch.records + batch.count);
    batch.count = 0;
    for (int32_t i = 0; i < int32_t(all.size()); ++i)
        if (i != found)
            batch.records[batch.count++] = all[size_t(i)];
    batch.Flush();
    std::vector<uint32_t> pixels = ReadGameWindowFrame(renderer, kWidth, kHeight);
    batch.count = 0;
    for (const ShapeRecord& record : all)
        batch.records[batch.count++] = record;
    batch.Flush();
    return pixels;
}

// Pixels that differ between the frames, split by whether the test holds
// for their place.
template <typename Near, typename Restless>
void CountChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, Near near, Restless restless,
                  int32_t& inside, int32_t& outside) {
    inside = outside = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const size_t at = size_t(y) * kWidth + size_t(x);
            if (!PixelDiffers(a[at], b[at], 10))
                continue;
            if (near(x, y))
                inside++;
            else if (!restless(x, y))
                outside++;
        }
}

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

}  // namespace

TEST(LevelSignals, TheDoorsWordItsLightAndTheExitsPingAreDrawn) {
    std::string error;
    ASSERT_TRUE(g_keys.LoadScript(kKeys, error)) << error;
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open(kRecordedDevices));
    CRenderer* renderer = window.renderer;

    // The keys reach the unit through the game's action queue, which the
    // game makes beside the online object, as the program does.
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    CGame* game = window.StartGame("Basics/Lesson 4");
    std::vector<uint32_t> frame, noWord, noLight, noRing;
    ShapeRecord light{}, ring{};
    float lightLevel = 0.0f;
    // Where they land on the screen, in pixels: centres and radii.
    int lightX = 0, lightY = 0, lightRadius = 0, ringX = 0, ringY = 0, ringRadius = 0, ringWidth = 0;
    int wordX = 0, wordY = 0, doorX = 0, unitX = 0, unitY = 0;
    if (g_Playstate && g_ShapeBatch) {
        for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
            game->Update();
            EngineFrame();
            const CEnPing* ping = FindElement<CEnPing>(*g_Playstate);
            const CEnLED* led = FindElement<CEnLED>(*g_Playstate);
            // The guide's ping at the exit comes and goes long before the pad.
            if (ping && led && led->level >= 1.0f && ping->age >= kRingAge)
                break;
        }
        const CEnLED* led = FindElement<CEnLED>(*g_Playstate);
        const CEnPing* ping = FindElement<CEnPing>(*g_Playstate);
        CEnText* word = FindDoorWord(*g_Playstate);
        if (led && ping && word && word->spawned == kTextShowing) {
            lightLevel = led->level;
            frame = window.Read();
            noLight = FrameWithout(*renderer, kShapeCircle, led->graphic->position, light);
            noRing = FrameWithout(*renderer, kShapeRing, ping->centre, ring);
            word->SetVisibility(0);
            noWord = window.Read();
            int x = 0, y = 0;
            WorldToPixel(*renderer, light.point1, kWidth, kHeight, lightX, lightY);
            WorldToPixel(*renderer, Vec3Add(light.point1, {light.size, 0.0f, 0.0f}), kWidth, kHeight, x, y);
            lightRadius = x - lightX;
            WorldToPixel(*renderer, ring.point1, kWidth, kHeight, ringX, ringY);
            WorldToPixel(*renderer, Vec3Add(ring.point1, {ring.size, 0.0f, 0.0f}), kWidth, kHeight, x, y);
            ringRadius = x - ringX;
            WorldToPixel(*renderer, Vec3Add(ring.point1, {ring.size + ring.point2.x, 0.0f, 0.0f}), kWidth, kHeight, x,
                         y);
            ringWidth = x - ringX - ringRadius;
            WorldToPixel(*renderer, word->graphic->position, kWidth, kHeight, wordX, wordY);
            int y0 = 0;
            WorldToPixel(*renderer, {kDoorX, 0.0f, 0.0f}, kWidth, kHeight, doorX, y0);
            if (g_Playstate->units.GetCount() > 0)
                WorldToPixel(*renderer, g_Playstate->units.Get<CKeltoUnit>(0)->body->position, kWidth, kHeight, unitX,
                             unitY);
        }
    }
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();

    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight) << "the pad lit the light and fired the ping while the word showed";
    EXPECT_TRUE(window.Save("level_signals.png", frame));
    ASSERT_EQ(noLight.size(), frame.size()) << "the lit light is a circle of the shape batch";
    ASSERT_EQ(noRing.size(), frame.size()) << "the ring is a ring of the shape batch";
    ASSERT_EQ(noWord.size(), frame.size());
    EXPECT_EQ(lightLevel, 1.0f);
    const auto restless = [&](int x, int y) {
        return std::abs(x - doorX) <= kRestless || std::hypot(x - unitX, y - unitY) <= kRestless;
    };
    // The light: a disc in its own colour, green, not the red it shows off.
    int32_t inside = 0, outside = 0;
    CountChanged(frame, noLight, [&](int x, int y) {
        return std::hypot(x - lightX, y - lightY) <= lightRadius + 2.0;
    }, restless, inside, outside);
    EXPECT_GT(inside, int32_t(1.5 * lightRadius * lightRadius)) << "the light at " << lightX << ", " << lightY;
    EXPECT_LT(outside, inside / 10 + 1);
    const uint32_t lit = frame[size_t(lightY) * kWidth + size_t(lightX)];
    EXPECT_GT(Channel(lit, 8), 150);
    EXPECT_LT(Channel(lit, 16), 100);

    // The ring: a band at its radius about the exit.
    CountChanged(frame, noRing, [&](int x, int y) {
        return std::fabs(std::hypot(x - ringX, y - ringY) - ringRadius) <= ringWidth + 3.0;
    }, restless, inside, outside);
    EXPECT_GT(inside, 6 * ringRadius) << "the ring about " << ringX << ", " << ringY << ", radius " << ringRadius;
    EXPECT_LT(outside, inside / 10 + 1);

    // The word: a line of text across its place, in its cyan.
    int32_t cyan = 0;
    CountChanged(frame, noWord, [&](int x, int y) {
        const bool near = std::abs(x - wordX) <= 150 && std::abs(y - wordY) <= 20;
        const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
        cyan += near && Channel(p, 8) > Channel(p, 16) + 40 && Channel(p, 0) > Channel(p, 16) + 40 ? 1 : 0;
        return near;
    }, restless, inside, outside);
    EXPECT_GT(inside, 300) << "the word at " << wordX << ", " << wordY;
    EXPECT_LT(outside, inside / 10 + 1);
    EXPECT_GT(cyan, 100);
}
