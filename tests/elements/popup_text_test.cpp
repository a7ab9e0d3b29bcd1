/*
 * Runs popups through their whole life and checks what they print against a game object made for
 * the test. Each Update call is one frame: first 16 silent frames, then one print record per shown
 * frame, then a last frame that only finishes the popup. The renderer installed in the game by
 * PrintList keeps those records, so timing is read from their count and fading and rising from
 * their colour and position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/popup_text.h"
#include "engine/render/font.h"
#include "game/game.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"

namespace {

// The game's print list, in a game object of its own.
class PrintList {
public:
    // The screen is a member here and is only lent to the game, so the destructor takes the
    // pointer back before either is destroyed.
    PrintList() { game.scriptRenderer = &screen; }
    ~PrintList() { game.scriptRenderer = nullptr; }
    size_t Count() const { return size_t(screen.GetRecordCount()); }
    const PrintRecord& operator[](int32_t index) const { return *screen.GetRecordAt(index); }

private:
    CScriptEngine scripts;
    CFont font;
    NX_CScriptRenderer screen{&scripts, "screen", &font, 100.0f};
    CGame game{CGame::Shell{}};
};

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

}  // namespace

TEST(PopupTextTest, KindsLiveTheirTime) {
    struct Case {
        int32_t kind;
        int32_t shownFrames;  // after the 16 frames of delay
    } cases[] = {{kPopupScore, 53}, {kPopupCheckpoint, 104}, {kPopupLong, 104}};
    for (const Case& c : cases) {
        PrintList printed;
        CPopupText popup(c.kind, "1.000", kWhite, Vec3{5.0f, 6.0f, 0.0f});
        int32_t frames = 0;
        // The cap turns a popup that never finishes into a failed frame count instead of an
        // endless loop.
        while (!popup.finished && frames < 1000) {
            popup.Update();
            ++frames;
            if (frames == 16) {
                EXPECT_EQ(printed.Count(), 0u) << "kind " << c.kind << ": invisible during the delay";
            }
        }
        // For the score kind this is 16 + 53 + 1 = 70 updates.
        EXPECT_EQ(frames, 16 + c.shownFrames + 1) << "kind " << c.kind;
        EXPECT_EQ(int32_t(printed.Count()), c.shownFrames) << "kind " << c.kind;
    }
}

TEST(PopupTextTest, FadesInRisesAndFadesOut) {
    PrintList printed;
    const float red[3] = {1.0f, 0.0f, 0.0f};
    CPopupText popup(kPopupScore, "Checkpoint reached and a text far longer than sixty-three characters",
                     red, Vec3{0.0f, 100.0f, 0.0f});
    EXPECT_EQ(std::string(popup.text).size(), 63u);
    while (!popup.finished)
        popup.Update();
    // Records 0 to 52: record 45 has alpha 7/8, and record 52 ends at 0/8.
    ASSERT_EQ(printed.Count(), 53u);
    EXPECT_NEAR(printed[0].colour[3], 1.0f / 12.0f, 1e-5f);
    EXPECT_NEAR(printed[11].colour[3], 1.0f, 1e-4f) << "full after 12 frames";
    EXPECT_NEAR(printed[44].colour[3], 1.0f, 1e-4f);
    EXPECT_NEAR(printed[45].colour[3], 0.875f, 1e-4f) << "fading in the last 8 frames";
    EXPECT_NEAR(printed[52].colour[3], 0.0f, 1e-4f);
    EXPECT_EQ(printed[0].colour[0], 1.0f);
    EXPECT_NEAR(printed[0].position.y, 100.0f + std::sin(0.1f * 3.14159265f * 0.5f) * 10.5f, 1e-4f);
    EXPECT_NEAR(printed[20].position.y, 110.5f, 1e-4f) << "fully risen after 10 frames";
}
