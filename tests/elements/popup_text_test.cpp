#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/element_seams.h"
#include "elements/popup_text.h"

namespace {

class PrintList : public ElementSeams {
public:
    PrintList() { SetElementSeams(this); }
    ~PrintList() override { SetElementSeams(nullptr); }
    void PrintText(const char* text, uint32_t, const Vec3& position, uint32_t, float, const Rgba& colour) override {
        texts.push_back(text);
        positions.push_back(position);
        colours.push_back(colour);
    }
    std::vector<std::string> texts;
    std::vector<Vec3> positions;
    std::vector<Rgba> colours;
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
        while (!popup.finished && frames < 1000) {
            popup.Update();
            ++frames;
            if (frames == 16) {
                EXPECT_TRUE(printed.texts.empty()) << "kind " << c.kind << ": invisible during the delay";
            }
        }
        EXPECT_EQ(frames, 16 + c.shownFrames + 1) << "kind " << c.kind;
        EXPECT_EQ(int32_t(printed.texts.size()), c.shownFrames) << "kind " << c.kind;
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
    ASSERT_EQ(printed.colours.size(), 53u);
    EXPECT_NEAR(printed.colours[0].a, 1.0f / 12.0f, 1e-5f);
    EXPECT_NEAR(printed.colours[11].a, 1.0f, 1e-4f) << "full after 12 frames";
    EXPECT_NEAR(printed.colours[44].a, 1.0f, 1e-4f);
    EXPECT_NEAR(printed.colours[45].a, 0.875f, 1e-4f) << "fading in the last 8 frames";
    EXPECT_NEAR(printed.colours[52].a, 0.0f, 1e-4f);
    EXPECT_EQ(printed.colours[0].r, 1.0f);
    EXPECT_NEAR(printed.positions[0].y, 100.0f + std::sin(0.1f * 3.14159265f * 0.5f) * 10.5f, 1e-4f);
    EXPECT_NEAR(printed.positions[20].y, 110.5f, 1e-4f) << "fully risen after 10 frames";
}
