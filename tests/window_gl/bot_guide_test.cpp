// The second lesson's guide in a real window: once it is speaking, the frame
// is saved as "bot_guide.png" in the build folder, then drawn again without
// each of its parts (the eyes with their glow, the sphere, the hair, the
// speech box), so that the pixels each accounts for are known. The frame is
// also drawn twice unchanged: pixels that animate between two drawings (the
// unit's swarm) are not counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "elements/bot.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/batch_object.h"
#include "game/playstate.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int32_t kMaxPasses = 600;
constexpr int kHeadBox = 20;  // pixels around the head's centre that the head, its eyes and hair may cover

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint32_t>& frame, int x, int y) {
    const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}
bool Differs(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
}

// What one part accounts for: the pixels that change without it, outside
// the animated ones, within the box (or anywhere), and how many of them lose
// blue or brightness without it.
struct Share {
    int pixels = 0;
    int bluer = 0;     // bluer than red with the part: the guide's blue body
    int lighter = 0;   // lighter with the part than without
};
struct Box {
    int x0, y0, x1, y1;
};

Share Compare(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without,
              const std::vector<uint32_t>& again, const Box& box) {
    Share share;
    if (with.size() != size_t(kWidth) * kHeight || without.size() != with.size() || again.size() != with.size())
        return share;
    for (int y = std::max(box.y0, 0); y <= std::min(box.y1, int(kHeight) - 1); ++y)
        for (int x = std::max(box.x0, 0); x <= std::min(box.x1, int(kWidth) - 1); ++x) {
            const Rgb a = At(with, x, y), b = At(without, x, y);
            if (!Differs(a, b) || Differs(a, At(again, x, y)))
                continue;
            ++share.pixels;
            share.bluer += a.b > a.r + 40 ? 1 : 0;
            share.lighter += a.r + a.g + a.b > b.r + b.g + b.b ? 1 : 0;
        }
    return share;
}

}  // namespace

TEST(BotGuide, TheGuideSpeakingIsDrawnWithItsEyesSphereHairAndSpeechBox) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame("Basics/Lesson 2");
    std::vector<uint32_t> frame;
    Share eyes, sphere, hair, box;
    int32_t strands = 0;
    std::string typed;
    bool speaking = false;
    if (g_Playstate) {
        CBot* guide = nullptr;
        for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
            window.Run(1);
            guide = g_Playstate->bots.GetCount() > 0 ? g_Playstate->bots.Get<CBot>(0) : nullptr;
            // Well into its first line, with the hair grown.
            if (guide && guide->speaking && guide->shownCount >= 20)
                break;
        }
        if (guide && guide->speaking) {
            speaking = true;
            strands = guide->hair->active.GetCount();
            typed = guide->speechLine->desc.text;
            int hx = 0, hy = 0;
            window.ToPixel(guide->faceObject->position, hx, hy);
            const Box head{hx - kHeadBox, hy - kHeadBox, hx + kHeadBox, hy + kHeadBox};
            const Box screen{0, 0, int(kWidth) - 1, int(kHeight) - 1};
            frame = window.Read();
            const std::vector<uint32_t> again = window.Read();
            auto without = [&](std::initializer_list<uint32_t*> visible, const Box& area) {
                std::vector<uint32_t> was;
                for (uint32_t* v : visible) {
                    was.push_back(*v);
                    *v = 0;
                }
                const std::vector<uint32_t> other = window.Read();
                size_t i = 0;
                for (uint32_t* v : visible)
                    *v = was[i++];
                return Compare(frame, other, again, area);
            };
            eyes = without({&guide->faceObject->visible, &guide->glowObject->visible}, head);
            sphere = without({&guide->sphereObject->visible}, head);
            if (guide->hair->batch)
                hair = without({&guide->hair->batch->object->visible}, head);
            guide->menu->CloseAll(true);
            box = Compare(frame, window.Read(), again, screen);
        }
    }
    ASSERT_TRUE(speaking) << "the guide speaks in the lesson";
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(window.Save("bot_guide.png", frame));
    EXPECT_GE(typed.size(), 20u) << "the line shows what is typed so far: " << typed;
    EXPECT_EQ(typed.rfind("Hello! I am Pip", 0), 0u) << typed;
    EXPECT_GT(strands, 100) << "it wears its short hair";
    EXPECT_GT(eyes.pixels, 5) << "the eyes";
    EXPECT_EQ(eyes.lighter, eyes.pixels) << "the eyes shine over the head";
    EXPECT_GT(sphere.pixels, 50) << "the sphere";
    EXPECT_GT(sphere.bluer * 2, sphere.pixels) << "the sphere is drawn in the guide's blue body colour";
    EXPECT_GT(hair.pixels, 100) << "the hair";
    EXPECT_GT(hair.bluer * 2, hair.pixels) << "the hair is the guide's blue, not summed up to white";
    EXPECT_GT(box.pixels, 2000) << "the speech box and its text";
}
