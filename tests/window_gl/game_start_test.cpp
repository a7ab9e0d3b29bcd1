// The game object's start in a real window through the OpenGL back-end: the
// maker logo and the loading screen are drawn; frames of each are read back,
// checked and saved as PNG files in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/renderer.h"
#include "engine/sound/sound_device.h"
#include "game/game.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Engine frames of the first start: the logo's 180 (at full brightness from
// frame 60 to 120) and one after it, then the loading screen's fade-in.
constexpr int32_t kLogoFrame = 90;
constexpr int32_t kLoadingFrame = 181 + 55;

struct Captures {
    int32_t drawn = 0;  // frames drawn so far
    std::vector<uint32_t> logo;
    std::vector<uint32_t> loading;
};

// Called at the start of every drawn frame, while the back buffer still
// holds the frame before it.
void Capture(void* context) {
    auto& captures = *static_cast<Captures*>(context);
    const int32_t previous = captures.drawn++;
    std::vector<uint32_t>* into = previous == kLogoFrame      ? &captures.logo
                                  : previous == kLoadingFrame ? &captures.loading
                                                              : nullptr;
    if (!into)
        return;
    uint32_t width = 0, height = 0;
    if (GfxGlReadSurface(GetRenderer()->device, nullptr, width, height, *into) && width == kWidth &&
        height == kHeight)
        return;
    into->clear();
}

// Pixels in the rectangle (fractions of the screen) whose colour passes the test.
template <typename Test>
int32_t Count(const std::vector<uint32_t>& frame, float x0, float y0, float x1, float y1, Test test) {
    int32_t count = 0;
    for (uint32_t y = uint32_t(y0 * kHeight); y < uint32_t(y1 * kHeight); y++)
        for (uint32_t x = uint32_t(x0 * kWidth); x < uint32_t(x1 * kWidth); x++)
            count += test(frame[y * kWidth + x]) ? 1 : 0;
    return count;
}
int32_t Red(uint32_t p) { return int32_t((p >> 16) & 0xFF); }
int32_t Green(uint32_t p) { return int32_t((p >> 8) & 0xFF); }
int32_t Blue(uint32_t p) { return int32_t(p & 0xFF); }

}  // namespace

TEST(GameStart, TheLogoAndTheLoadingScreenAreDrawn) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    Captures captures;
    window.renderer->drawBotEyes = Capture;
    window.renderer->drawBotEyesContext = &captures;
    window.StartGame(nullptr, 1);  // the first start shows the logo and loads
    window.renderer->drawBotEyes = nullptr;
    window.Close();

    ASSERT_EQ(captures.logo.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(captures.loading.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(window.Save("game_logo.png", captures.logo));
    EXPECT_TRUE(window.Save("game_loading.png", captures.loading));

    // The maker logo: its blue-violet lettering across the middle, black above and below.
    auto tinted = [](uint32_t p) { return Blue(p) > 60 && Blue(p) > Red(p) + 20 && Blue(p) > Green(p) + 20; };
    auto dark = [](uint32_t p) { return Red(p) < 8 && Green(p) < 8 && Blue(p) < 8; };
    EXPECT_GT(Count(captures.logo, 0.3f, 0.4f, 0.7f, 0.6f, tinted), 150) << "the logo is drawn";
    EXPECT_EQ(Count(captures.logo, 0.0f, 0.0f, 1.0f, 0.2f, [&](uint32_t p) { return !dark(p); }), 0);

    // The loading screen: its animation in the middle of the black quad.
    auto lit = [](uint32_t p) { return Red(p) + Green(p) + Blue(p) > 90; };
    EXPECT_GT(Count(captures.loading, 0.3f, 0.3f, 0.7f, 0.7f, lit), 100) << "the loading animation is drawn";
    EXPECT_EQ(Count(captures.loading, 0.0f, 0.0f, 0.1f, 1.0f, [&](uint32_t p) { return !dark(p); }), 0)
        << "the black quad covers the rest";
}
