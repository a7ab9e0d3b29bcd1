#include "elements/bot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/gui/menu_item.h"
#include "engine/maths/trig.h"
#include "engine/render/camera.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "game/batch_object.h"
#include "platform/gfx/null/null_device.h"
#include "tests/game/level_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

const NX_CPtrArray kNone{1};

float Distance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

class BotTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillRandomTable();
        if (!g_CosTable)
            LoadTrigTables();
        SetEngineFolders(dir.path(), dir.path());
    }
    void TearDown() override { SetEngineFolders("", ""); }

    std::unique_ptr<CBot> MakeBot(const char* name = "guide") {
        auto bot = std::make_unique<CBot>(nullptr, name, 1.0f, 1.0f, 1.0f, 0.2f, 0.6f, 1.0f);
        bot->SetEmotion("neutral");
        return bot;
    }

    // One frame: the tick, then the placement with the speech.
    static void Frame(CBot& bot) {
        bot.Update();
        bot.UpdatePlacement();
    }

    TempDir dir;
    CMemoryManager pool{64, size_t(1) << 24};
};

TEST_F(BotTest, StartsParkedAndMovesASeventhWithAGrowingCappedSpeed) {
    auto bot = MakeBot();
    EXPECT_EQ(bot->facePosition.x, 0.0f);
    EXPECT_EQ(bot->facePosition.y, -1000.0f);
    EXPECT_EQ(bot->facePosition.z, 500.0f);
    EXPECT_STREQ(bot->boxTitle, "guide");
    EXPECT_EQ(bot->boxWidth, 300.0f);
    EXPECT_EQ(bot->modeWord, 0u);

    bot->PlaceAt({0.0f, 0.0f, 0.0f});
    bot->MoveToWorld({1000.0f, 0.0f, 0.0f});
    float expected = 1.0f;
    bool capped = false;
    for (int32_t tick = 0; tick < 400; ++tick) {
        const float before = bot->facePosition.x;
        // Moving is told before the step: a script waiting for the arrival
        // resumes on the frame after the one that brought the face in.
        const uint32_t movingBefore = Distance(bot->facePosition, bot->chasePoint) >= 5.5f ? 1u : 0u;
        Frame(*bot);
        const float dist = (1000.0f - before) / 7.0f;
        expected = std::fmax(expected, 0.1f);
        if (dist > expected) {
            EXPECT_NEAR(bot->facePosition.x - before, expected, 1e-3f) << tick << ": a step of the speed";
            expected = std::fmin(expected * 1.25f, 15.0f);
            capped = capped || expected == 15.0f;
        } else {
            EXPECT_NEAR(bot->facePosition.x - before, dist, 1e-3f) << tick << ": a seventh of the way";
            expected = 0.96f * expected + 0.04f * dist;
        }
        EXPECT_EQ(bot->speed, expected) << tick;
        EXPECT_EQ(bot->moving, movingBefore) << tick;
        EXPECT_EQ(bot->Execute("isMoving", kNone), bot->moving ? "true" : "false");
    }
    EXPECT_TRUE(capped) << "the speed reached its cap of 15";
    EXPECT_EQ(bot->moving, 0u);
    EXPECT_NEAR(bot->facePosition.x, 1000.0f, 5.5f);
}

TEST_F(BotTest, TheWobbleMovesOnlyTheDrawnFace) {
    auto bot = MakeBot();
    bot->PlaceAt({50.0f, 60.0f, 0.0f});
    for (int32_t tick = 0; tick < 30; ++tick)
        Frame(*bot);
    EXPECT_EQ(bot->chasePoint.x, 50.0f) << "what scripts read stays put";
    EXPECT_EQ(bot->chasePoint.y, 60.0f);
    EXPECT_NE(bot->faceObject->position.x, bot->facePosition.x) << "the drawn face wobbles";
    EXPECT_LT(Distance(bot->faceObject->position, bot->facePosition), 0.1f);
}

// Two peers see the same bots through different cameras and spend the
// cosmetic table differently: what scripts read must agree on every frame.
TEST_F(BotTest, TwoCamerasAnswerAlikeOnEveryFrame) {
    CCamera cameras[2];
    std::unique_ptr<CBot> bots[2] = {MakeBot("a"), MakeBot("b")};
    for (int32_t i = 0; i < 2; ++i)
        bots[i]->viewCamera = &cameras[i];
    cameras[1].eye = {300.0f, -200.0f, -700.0f};
    cameras[1].lookAt = {300.0f, -200.0f, 50.0f};
    auto both = [&](auto&& step) {
        for (auto& bot : bots)
            step(*bot);
    };
    both([](CBot& b) { b.PlaceAt({0.0f, 0.0f, 0.0f}); });
    for (int32_t frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 5)
            both([](CBot& b) { b.MoveToScreen({-200.0f, 100.0f, 0.0f}); });
        if (frame == 80)
            both([](CBot& b) { b.MoveToScreen({250.0f, -300.0f, 40.0f}); });
        if (frame == 150)
            both([](CBot& b) { b.Say("Welcome (happy) to the lesson!"); });
        if (frame == 250)
            both([](CBot& b) { b.MoveToWorld({400.0f, 0.0f, 0.0f}); });
        for (int32_t i = 0; i < 2; ++i) {
            // The cameras drift apart, and each peer has drawn cosmetics of its own.
            cameras[i].eye.x += float(i + 1) * 1.5f;
            cameras[i].lookAt.x += float(i + 1) * 1.5f;
            g_RandomTableIndex = uint32_t(frame * (i + 3) % 5000);
            Frame(*bots[i]);
        }
        for (const char* query : {"isMoving", "isSpeaking"})
            EXPECT_EQ(bots[0]->Execute(query, kNone), bots[1]->Execute(query, kNone)) << query;
        EXPECT_EQ(bots[0]->emotion, bots[1]->emotion);
        EXPECT_EQ(bots[0]->shownCount, bots[1]->shownCount);
        if (bots[0]->worldMode) {
            EXPECT_EQ(bots[0]->Execute("getPos", kNone), bots[1]->Execute("getPos", kNone));
        } else {
            EXPECT_EQ(bots[0]->screenFace.x, bots[1]->screenFace.x);
            EXPECT_EQ(bots[0]->screenFace.y, bots[1]->screenFace.y);
        }
    }
}

TEST_F(BotTest, ScreenModeFollowsTheCameraAndArrivesInItsFrame) {
    CCamera camera;
    auto bot = MakeBot();
    bot->viewCamera = &camera;
    bot->Execute("setPosScreen", kNone);  // no arguments: an error that changes nothing
    EXPECT_EQ(bot->worldMode, 1u);
    bot->MoveToScreen({0.0f, 0.0f, 0.0f});
    bot->MoveToScreen({300.0f, 0.0f, 0.0f});
    EXPECT_EQ(bot->anchored, 1u);
    int32_t ticks = 0;
    while (bot->moving && ticks < 200) {
        Frame(*bot);
        ++ticks;
    }
    EXPECT_GT(ticks, 3) << "a move within the camera's frame takes its time";
    EXPECT_LT(ticks, 200);
    // The camera moves on: the bot is carried along.
    const Vec3 before = bot->facePosition;
    camera.eye.x += 40.0f;
    camera.lookAt.x += 40.0f;
    Frame(*bot);
    EXPECT_NEAR(bot->facePosition.x - before.x, 40.0f, 1.0f);
    EXPECT_NEAR(bot->anchorVelocity.x, 0.95f * 40.0f, 1.0f);
    EXPECT_EQ(bot->moving, 0u) << "a camera move is no move of the bot";
}

TEST_F(BotTest, EmotionsDrawRandomOnceAndMoveTheLidsAtTheirRate) {
    auto bot = MakeBot();
    bot->SetEmotion("random");
    const BotAnimators first = bot->animators;
    bot->SetEmotion("random");
    EXPECT_EQ(bot->animators.eyeball, first.eyeball) << "a second random keeps the face";
    EXPECT_EQ(bot->animators.blinkInterval, first.blinkInterval);
    EXPECT_EQ(bot->animators.speed, 0.5f) << "the glance settings return to their defaults";
    EXPECT_EQ(bot->animators.glancePoints->GetCount(), 0);

    const struct {
        const char* name;
        float rate;
    } rates[] = {{"sleepy", 0.075f}, {"excited", 0.3f}, {"crazy", 0.3f}, {"neutral", 0.25f}};
    for (const auto& r : rates) {
        bot->SetEmotion(r.name);
        bot->animators.blinkTimer = 1000;  // no blink in between
        bot->animators.shownUpperlid = 0.0f;
        bot->UpdateAnimators();
        EXPECT_NEAR(bot->animators.shownUpperlid, r.rate * bot->animators.upperlid, 1e-6f) << r.name;
    }

    // A blink closes the eyes for one tick only.
    bot->SetEmotion("neutral");
    bot->animators.shownUpperlid = bot->animators.upperlid;
    bot->animators.shownLowerlid = bot->animators.lowerlid;
    bot->animators.blinkTimer = 0;
    bot->UpdateAnimators();
    const float closed = 0.85f * bot->animators.lowerlid + 0.15f * bot->animators.upperlid;
    EXPECT_EQ(bot->animators.shownUpperlid, closed);
    EXPECT_EQ(bot->animators.shownLowerlid, closed);
    EXPECT_GT(bot->animators.blinkTimer, 0);
    bot->UpdateAnimators();
    EXPECT_NEAR(bot->animators.shownUpperlid, 0.75f * closed + 0.25f * bot->animators.upperlid, 1e-6f)
        << "open again at the rate";

    // Without glance points no glance, whatever the chance.
    bot->SetEmotion("happy");
    bot->animators.glanceChance = 1.0f;
    for (int32_t tick = 0; tick < 200; ++tick) {
        bot->UpdateAnimators();
        ASSERT_EQ(bot->animators.glanceIndex, -1) << tick;
    }
    bot->SetEmotion("crazy");
    bool glanced = false;
    for (int32_t tick = 0; tick < 2000 && !glanced; ++tick) {
        bot->UpdateAnimators();
        glanced = bot->animators.glanceIndex >= 0;
    }
    EXPECT_TRUE(glanced) << "crazy eyes do glance";
    EXPECT_EQ(IsEmotionName(""), 0u);
    EXPECT_EQ(IsEmotionName("bored"), 1u);
}

// Ticks on which a character appeared, and the tick the line completed.
struct Typing {
    std::vector<int32_t> shown;
    int32_t complete = -1;
};

Typing TypeOut(CBot& bot, int32_t ticks, int32_t skipAt = -1) {
    Typing typing;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        const int32_t before = bot.shownCount;
        const int32_t delayBefore = bot.delay;
        bot.skipNow = tick == skipAt ? 1 : 0;
        if (bot.skipNow)
            bot.skipFlag = 1;
        bot.UpdateSpeech();
        for (int32_t i = before; i < bot.shownCount; ++i)
            typing.shown.push_back(tick);
        if (delayBefore >= 0 && bot.delay < 0)
            typing.complete = tick;
    }
    return typing;
}

TEST_F(BotTest, SpeechFilterTable) {
    auto bot = MakeBot();
    const struct {
        const char* raw;
        const char* shown;
        int32_t emotion;  // when the typing is done
    } cases[] = {
        {"Hi (happy) there", "Hi  there", 4},
        {"Look \\(here)", "Look (here)", 0},
        {"Back\\\\slash", "Back\\slash", 0},
        {"Never (closed", "Never ", 0},  // the rest is tried as a name and is none
        {"Then (angry)", "Then ", 1},
        {"(bored)", "", 9},
    };
    for (const auto& c : cases) {
        bot->SetEmotion("neutral");
        bot->Say(c.raw);
        EXPECT_STREQ(bot->displayText, c.shown) << c.raw;
        TypeOut(*bot, 200);
        EXPECT_EQ(bot->shownCount, int32_t(std::strlen(c.shown))) << c.raw;
        EXPECT_EQ(bot->emotion, c.emotion) << c.raw;
        bot->Say("");
    }
}

TEST_F(BotTest, TheMoodSwitchesWhenTheTypingReachesItsName) {
    auto bot = MakeBot();
    bot->Say("ab(surprised)cd");
    for (int32_t tick = 0; tick < 60; ++tick) {
        bot->UpdateSpeech();
        EXPECT_EQ(bot->emotion, bot->shownCount >= 3 ? 8 : 0) << tick;
    }
}

TEST_F(BotTest, TypingDelaysAndTheHold) {
    auto bot = MakeBot();
    bot->Say("Hello.");
    const Typing word = TypeOut(*bot, 40);
    EXPECT_EQ(word.shown, (std::vector<int32_t>{0, 3, 6, 9, 12, 15}));
    EXPECT_EQ(word.complete, 27) << "12 ticks after the period";
    EXPECT_EQ(bot->faceObject->paramBlock->values[0], 0.0f) << "the mouth shut";

    bot->Say("");
    bot->Say("abcd efgh ijkl mnopq");  // 20 characters
    const Typing line = TypeOut(*bot, 80);
    ASSERT_GE(line.complete, 0);
    int32_t shownTicks = 80 - line.complete;
    for (int32_t tick = 0; tick < 400; ++tick) {
        bot->UpdateSpeech();
        if (!bot->speaking)
            break;
        ++shownTicks;
    }
    EXPECT_EQ(shownTicks, 130) << "120 + half the length, from the completing tick";
    EXPECT_EQ(bot->Execute("isSpeaking", kNone), "false");
}

TEST_F(BotTest, ASkipCompletesTheLineAndASecondHidesIt) {
    auto bot = MakeBot();
    bot->Say("One two three.");
    const Typing typing = TypeOut(*bot, 4, 2);
    EXPECT_EQ(typing.complete, 2) << "one press completes the line in its tick";
    EXPECT_EQ(bot->shownCount, 14);
    EXPECT_STREQ(bot->speechLine->desc.text, "One two three.") << "the caption a rebuilt line draws";
    // The delays skipped over still count in the hold.
    EXPECT_GT(bot->hold, 120 + 7 - 2);
    EXPECT_EQ(bot->speaking, 1u);
    bot->skipNow = 1;
    bot->UpdateSpeech();
    EXPECT_EQ(bot->speaking, 0u) << "a second press hides it";

    bot->Say("Again and again");
    EXPECT_EQ(bot->skipFlag, 0u) << "a new line forgets the press";
    bot->UpdateSpeech();
    EXPECT_EQ(bot->Execute("say", kNone), "ok");
    EXPECT_EQ(bot->speaking, 0u) << "say without text clears at once";
    EXPECT_EQ(bot->displayText[0], '\0');
    EXPECT_STREQ(bot->speechLine->desc.text, "");

    std::string tooLong(1024, 'a');
    bot->Say(tooLong.c_str());
    EXPECT_EQ(bot->speaking, 0u) << "1,024 characters or more are ignored";
}

TEST_F(BotTest, TheModeWordIsSavedAndRestored) {
    auto bot = MakeBot();
    CBotState state;
    bot->SaveState(state);
    EXPECT_EQ(state.modeWord, 0u);
    state.modeWord = 3;
    bot->RestoreState(state);
    EXPECT_EQ(bot->modeWord, 3u);
    CBotState again;
    bot->SaveState(again);
    EXPECT_EQ(again.modeWord, 3u);
}

void WriteStyle(int32_t style, const std::vector<HairRecord>& records, size_t extraBytes = 0) {
    std::vector<uint8_t> bytes(records.size() * sizeof(HairRecord) + extraBytes, 0x41);
    if (!records.empty())
        std::memcpy(bytes.data(), records.data(), records.size() * sizeof(HairRecord));
    ASSERT_TRUE(OsWriteFile(HairFilePath(style), bytes.data(), bytes.size()));
}

TEST_F(BotTest, HairStrandsFromTheStyleRecords) {
    auto bot = MakeBot();
    bot->PlaceAt({0.0f, 0.0f, 0.0f});
    bot->hair->SetStyle(0);
    EXPECT_EQ(bot->hair->active.GetCount(), 0) << "no file: bald";
    WriteStyle(0, {});
    bot->hair->SetStyle(0);
    EXPECT_EQ(bot->hair->active.GetCount(), 0) << "an empty file: bald";

    WriteStyle(1, {{0, 1, 0, 6.0f}, {0, 1, 0, 300.0f}, {1, 0, 0, 12.0f}}, 10);
    bot->hair->SetStyle(1);
    ASSERT_EQ(bot->hair->active.GetCount(), 3) << "the partial tail is ignored";
    const CHairStrand& shortest = *bot->hair->active.Get<CHairStrand>(0);
    const CHairStrand& longest = *bot->hair->active.Get<CHairStrand>(1);
    EXPECT_EQ(shortest.pointCount, 3);
    EXPECT_EQ(longest.pointCount, 64);
    EXPECT_EQ(longest.segmentLength, 4.6875f);
    EXPECT_EQ(bot->hair->lineWidth, 1.5f);

    // The strands grow out and hang within their length of the root.
    for (int32_t frame = 0; frame < 120; ++frame)
        Frame(*bot);
    EXPECT_EQ(longest.growth, 1.0f);
    // The head pushes a point out after its length is kept, so a little more.
    for (int32_t i = 1; i < longest.pointCount; ++i)
        EXPECT_LE(Distance(longest.points[i].position, longest.points[i - 1].position), 4.6875f * 1.1f) << i;
    EXPECT_LT(longest.points[63].position.y, longest.points[0].position.y) << "gravity pulls the tip down";

    // Near the camera the strands fall off and fade; far away they go at once.
    bot->hair->Drop();
    EXPECT_EQ(bot->hair->active.GetCount(), 0);
    EXPECT_EQ(bot->hair->falling.GetCount(), 3);
    EXPECT_EQ(bot->hair->fall, 0.5f);
    for (int32_t frame = 0; frame < 20; ++frame)
        Frame(*bot);
    EXPECT_EQ(bot->hair->falling.GetCount(), 0) << "faded out";
    bot->hair->SetStyle(1);
    bot->PlaceAt({5000.0f, 0.0f, 0.0f});
    bot->hair->Drop();
    EXPECT_EQ(bot->hair->falling.GetCount(), 0) << "far away: freed at once";
    EXPECT_EQ(bot->Execute("setHair", kNone), "error");
}

// The strand's step as first written, one point after another: the step the
// hair keeps bit for bit however it is arranged.
namespace first_hair_step {

double LengthSquared(const Vec3& v) { return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z; }
Vec3 DividedBy(const Vec3& v, double length) {
    return {float(v.x / length), float(v.y / length), float(v.z / length)};
}
double LengthInside(const Vec3& v, float limit) {
    const double squared = LengthSquared(v);
    if (squared >= double(limit) * limit)
        return 0.0;
    const double length = std::sqrt(squared);
    const float rounded = float(length);
    return rounded > 0.0f && rounded < limit ? length : 0.0;
}

void Step(CHairStrand& strand) {
    const CBot& bot = *strand.hair->owner;
    const Vec3 face = bot.faceObject->position;
    const Vec3 w = bot.anchorVelocity;
    const float s = strand.segmentLength;
    const float inside = strand.headRadius - 0.01f;
    const Vec3 rootPoint = strand.hair->RootPoint(strand.root);
    const Vec3 pull = Vec3Scale(Vec3Sub(Vec3Sub(face, strand.lastFace), w), 0.8f);
    for (int32_t i = 0; i < strand.pointCount; ++i) {
        CHairStrand::Point& p = strand.points[i];
        const Vec3 anchor = i == 0 ? rootPoint : strand.points[i - 1].position;
        p.position = Vec3Add(p.position, w);
        if (anchor.y - (p.position.y + s) < 0.12f)
            p.velocity.y -= 0.12f;
        const Vec3 m = Vec3Sub(pull, p.velocity);
        p.velocity = Vec3Scale(Vec3Add(p.velocity, Vec3Scale(m, 0.05f)), 0.995f);
        p.position = Vec3Add(p.position, p.velocity);
        const Vec3 fromAnchor = Vec3Sub(p.position, anchor);
        const double stretched = std::sqrt(LengthSquared(fromAnchor));
        if (float(stretched) > s + 0.01f)
            p.position = Vec3Add(anchor, Vec3Scale(DividedBy(fromAnchor, stretched), s));
        const Vec3 fromFace = Vec3Sub(p.position, face);
        if (const double d = LengthInside(fromFace, inside); d > 0.0) {
            p.position = Vec3Add(face, Vec3Scale(DividedBy(fromFace, d), strand.headRadius));
            p.velocity = Vec3Scale(p.velocity, 0.95f);
        }
    }
    strand.lastFace = face;
    if (strand.growth >= 1.0f) {
        for (int32_t i = 0; i < strand.pointCount; ++i)
            strand.points[i].drawn = strand.points[i].position;
        return;
    }
    const float a = 0.9f * strand.growth + 0.101f, b = strand.growth + 0.2f;
    strand.growth = a < b ? a : b;
    if (strand.growth > 1.0f)
        strand.growth = 1.0f;
    for (int32_t i = 0; i < strand.pointCount; ++i) {
        Vec3 drawn = Vec3Add(Vec3Scale(rootPoint, 1.0f - strand.growth), Vec3Scale(strand.points[i].position, strand.growth));
        const Vec3 fromFace = Vec3Sub(drawn, face);
        if (const double d = LengthInside(fromFace, inside); d > 0.0)
            drawn = Vec3Add(face, Vec3Scale(DividedBy(fromFace, d), strand.headRadius));
        strand.points[i].drawn = drawn;
    }
}

}  // namespace first_hair_step

// The hair simulated once, every strand compared with a copy taken before
// and stepped the first way; compared counts the strands.
void SimulateAsTheFirstStep(CBotHair& hair, int32_t& compared) {
    std::vector<CHairStrand> expected;
    for (int32_t i = 0; i < hair.active.GetCount(); ++i)
        expected.push_back(*hair.active.Get<CHairStrand>(i));
    ASSERT_TRUE(hair.Simulate());
    for (size_t i = 0; i < expected.size(); ++i) {
        first_hair_step::Step(expected[i]);
        const CHairStrand& strand = *hair.active.Get<CHairStrand>(int32_t(i));
        ASSERT_EQ(std::memcmp(strand.points, expected[i].points, sizeof strand.points), 0) << "strand " << i;
        ASSERT_EQ(std::memcmp(&strand.lastFace, &expected[i].lastFace, sizeof strand.lastFace), 0) << i;
        ASSERT_EQ(std::memcmp(&strand.growth, &expected[i].growth, sizeof strand.growth), 0) << i;
        compared++;
    }
}

// Runs body with the hair stepped four lanes to a register, then, where the
// processor has them, eight: every width must give the first step's bits.
template <class Body>
void ForEachLaneWidth(Body body) {
    for (const bool wide : {false, true}) {
        if (AllowHairWideLanes(wide) != wide)
            continue;
        SCOPED_TRACE(wide ? "eight lanes" : "four lanes");
        body();
    }
    AllowHairWideLanes(true);
}

// The hair is drawn only, so its step may be rearranged for speed, but every
// point must stay what the first step made of it: a moving, turning bot whose
// styles change (new strands grow out) is compared on every frame.
TEST_F(BotTest, TheHairsPointsStayThoseOfTheFirstStepBitForBit) {
    ForEachLaneWidth([&] {
        SeedRand(11);
        GenerateHairFiles();
        auto bot = MakeBot();
        bot->PlaceAt({0.0f, 0.0f, 0.0f});
        bot->hair->SetStyle(1);
        int32_t compared = 0;
        for (int32_t frame = 0; frame < 600; ++frame) {
            SCOPED_TRACE(frame);
            if (frame % 60 == 0)
                bot->MoveToWorld({float(frame % 180) * 2.0f - 150.0f, float(frame % 120) - 60.0f, -40.0f});
            if (frame == 200)
                bot->hair->SetStyle(0);
            // The same style again: as many strands, all of them new.
            if (frame == 300)
                bot->hair->SetStyle(0);
            if (frame == 400)
                bot->hair->SetStyle(2);
            bot->Update();
            ASSERT_NO_FATAL_FAILURE(SimulateAsTheFirstStep(*bot->hair, compared));
        }
        EXPECT_GT(compared, 600 * 100) << "hundreds of strands on every frame";
        DeleteHairFiles();
    });
}

// Strands are stepped several at a time, a free slot taking the next strand:
// few strands (slots left idle), and lengths from 3 to 64 points in every
// order (slots freed at different points), keep the first step's points too.
TEST_F(BotTest, TheHairsPointsHoldForAnyCountAndMixOfLengths) {
    const struct {
        const char* name;
        std::vector<float> lengths;
    } cases[] = {
        {"one strand", {12.0f}},
        {"three", {6.0f, 300.0f, 9.0f}},
        {"four of one length", {12.0f, 12.0f, 12.0f, 12.0f}},
        {"seven, long first", {192.0f, 9.0f, 9.0f, 30.0f, 9.0f, 60.0f, 9.0f}},
        {"nine, short first", {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 192.0f}},
        {"seventeen, mixed", {6, 90, 12, 33, 150, 9, 9, 27, 64, 6, 18, 120, 45, 9, 72, 15, 192}},
    };
    ForEachLaneWidth([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<HairRecord> records;
            for (size_t i = 0; i < c.lengths.size(); ++i) {
                const float angle = 0.4f * float(i);
                records.push_back({std::cos(angle) * 0.6f, 0.8f, std::sin(angle) * 0.6f, c.lengths[i]});
            }
            WriteStyle(1, records);
            auto bot = MakeBot();
            bot->PlaceAt({0.0f, 0.0f, 0.0f});
            bot->hair->SetStyle(1);
            ASSERT_EQ(bot->hair->active.GetCount(), int32_t(records.size()));
            for (int32_t frame = 0; frame < 150; ++frame) {
                if (frame % 50 == 0)
                    bot->MoveToWorld({float(frame) - 60.0f, float(frame % 100) - 30.0f, -40.0f});
                bot->Update();
                int32_t compared = 0;
                ASSERT_NO_FATAL_FAILURE(SimulateAsTheFirstStep(*bot->hair, compared)) << "frame " << frame;
            }
        }
    });
}

// The hair's quads as first written, one segment after another: the
// vertices the batch keeps bit for bit however they are built.
namespace first_hair_batch {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

uint32_t Pack(const float c[4]) {
    auto channel = [](float v) {
        const float scaled = v * 255.0f + 0.5f;
        return uint32_t(scaled < 0.0f ? 0.0f : scaled > 255.0f ? 255.0f : scaled);
    };
    return channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

void Append(std::vector<Vertex>& out, const CBotHair& hair, const NX_CPtrArray& list, const float c[4]) {
    const float half = hair.lineWidth * 0.5f;
    const uint32_t start = Pack(c);
    const float faded[4] = {c[0], c[1], c[2], 0.0f};
    const uint32_t tipEnd = Pack(faded);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const CHairStrand& strand = *list.Get<CHairStrand>(i);
        Vec3 from = hair.RootPoint(strand.root);
        for (int32_t k = 0; k < strand.pointCount; ++k) {
            const Vec3 to = strand.points[k].drawn;
            const uint32_t end = k == strand.pointCount - 1 ? tipEnd : start;
            Vec3 across{-(to.y - from.y), to.x - from.x, 0.0f};
            if (const double length = std::sqrt(first_hair_step::LengthSquared(across)); length != 0.0)
                across = first_hair_step::DividedBy(across, length);
            across = Vec3Scale(across, half);
            const Vertex first{from.x - across.x, from.y - across.y, from.z, start, 0, 0};
            const Vertex third{to.x + across.x, to.y + across.y, to.z, end, 1, 1};
            out.push_back(first);
            out.push_back({from.x + across.x, from.y + across.y, from.z, start, 1, 0});
            out.push_back(third);
            out.push_back(first);
            out.push_back(third);
            out.push_back({to.x - across.x, to.y - across.y, to.z, end, 0, 1});
            from = to;
        }
    }
}

std::vector<Vertex> Quads(const CBotHair& hair) {
    std::vector<Vertex> out;
    Append(out, hair, hair.active, hair.colour);
    if (hair.falling.GetCount() > 0) {
        const float* first = hair.falling.Get<CHairStrand>(0)->colour;
        const float c[4] = {first[0] * hair.fall, first[1] * hair.fall, first[2] * hair.fall, first[3] * hair.fall};
        Append(out, hair, hair.falling, c);
    }
    return out;
}

}  // namespace first_hair_batch

class BotHairBatchTest : public LevelTest {
protected:
    CMemoryManager pool{64, size_t(1) << 24};

    // A guide at the origin with long hair, from freshly generated styles.
    static std::unique_ptr<CBot> LongHairedGuide(int32_t seed) {
        SeedRand(seed);
        GenerateHairFiles();
        auto bot = std::make_unique<CBot>(nullptr, "guide", 1.0f, 1.0f, 1.0f, 0.2f, 0.6f, 1.0f);
        bot->SetEmotion("neutral");
        bot->PlaceAt({0.0f, 0.0f, 0.0f});
        bot->hair->SetStyle(1);
        return bot;
    }
};

// The quads are built in pieces side by side and written whole, but every
// vertex must stay what the first batch made of it: growing, hanging and
// falling strands of a moving, turning bot, on every frame, with segments
// of no length (the first frame, all points at the root) among them.
TEST_F(BotHairBatchTest, TheHairsQuadsStayThoseOfTheFirstBatchBitForBit) {
    StartRenderer();
    FillRandomTable();
    ForEachLaneWidth([&] {
        auto bot = LongHairedGuide(17);
        ASSERT_TRUE(bot->hair->batch && bot->hair->batch->batch);
        int32_t vertices = 0;
        auto compare = [&] {
            const std::vector<first_hair_batch::Vertex> expected = first_hair_batch::Quads(*bot->hair);
            bot->hair->FillBatch();
            // Built in the device's buffer, where they are drawn from.
            const CVertexBatch& batch = *bot->hair->batch->batch;
            ASSERT_EQ(batch.usedSize, expected.size() * sizeof(first_hair_batch::Vertex));
            ASSERT_EQ(batch.committedInDevice, 1u);
            const CRenderMesh& mesh = *batch.GetMesh();
            ASSERT_EQ(mesh.triangleCount, expected.size() / 3);
            const auto& drawn = static_cast<const GfxNullVertexBuffer*>(mesh.vertexBuffer)->bytes;
            ASSERT_GE(drawn.size(), batch.usedSize);
            ASSERT_EQ(std::memcmp(drawn.data(), expected.data(), batch.usedSize), 0);
            vertices += int32_t(expected.size());
        };
        for (int32_t frame = 0; frame < 200; ++frame) {
            SCOPED_TRACE(frame);
            if (frame % 50 == 0)
                bot->MoveToWorld({float(frame) * 1.5f - 100.0f, float(frame % 100) - 40.0f, -40.0f});
            if (frame == 120)
                bot->hair->SetStyle(2);  // the long strands fall, the goatee grows
            bot->Update();
            // New strands not yet stepped are drawn at their roots: segments of no length.
            if (frame == 0 || frame == 120) {
                ASSERT_NO_FATAL_FAILURE(compare());
            }
            ASSERT_TRUE(bot->hair->Simulate());
            ASSERT_NO_FATAL_FAILURE(compare());
        }
        EXPECT_GT(vertices, 200 * 6 * 1000) << "thousands of segments on every frame";
        DeleteHairFiles();
    });
}

// Quads out of the camera's view are never seen, so none are built; the
// camera may still turn before the frame is drawn, and then the drawing
// builds them, the same as they would have been. No point may lie past the
// reach the view is judged by: half of it, for the margin it keeps.
TEST_F(BotHairBatchTest, AHairOutOfViewIsBuiltByTheDrawingOnlyIfItsCameraShowsIt) {
    CCamera& camera = StartRenderer();
    FillRandomTable();
    auto bot = LongHairedGuide(23);
    ASSERT_TRUE(bot->hair->batch && bot->hair->batch->batch);
    const CVertexBatch& batch = *bot->hair->batch->batch;
    auto drawn = [&] {
        const auto& bytes = static_cast<const GfxNullVertexBuffer*>(batch.GetMesh()->vertexBuffer)->bytes;
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + batch.usedSize);
    };
    auto look = [&](float x) {
        camera.eye = {x, 0.0f, -500.0f};
        camera.lookAt = {x, 0.0f, 50.0f};
    };
    int32_t away = 0, late = 0, kept = 0;
    float nearest = 1e30f;
    for (int32_t frame = 0; frame < 360; ++frame) {
        SCOPED_TRACE(frame);
        const int32_t period = frame / 60, phase = frame % 60;
        if (phase == 0)
            bot->MoveToWorld({float(period % 3) * 60.0f - 60.0f, float(period % 2) * 50.0f - 25.0f, -40.0f});
        const bool lookingAway = period % 2 == 1;
        look(lookingAway ? 3000.0f : 0.0f);
        bot->Update();
        ASSERT_TRUE(bot->hair->Simulate());
        bot->hair->FillBatch();
        const CBotHair& hair = *bot->hair;
        const Vec3 face = bot->faceObject->position;
        for (int32_t i = 0; i < hair.active.GetCount(); ++i) {
            const CHairStrand& strand = *hair.active.Get<CHairStrand>(i);
            for (int32_t k = 0; k < strand.pointCount; ++k) {
                const float gap = hair.Reach() * 0.5f - Vec3Length(Vec3Sub(strand.points[k].drawn, face));
                nearest = gap < nearest ? gap : nearest;
            }
        }
        const std::vector<first_hair_batch::Vertex> expected = first_hair_batch::Quads(hair);
        const size_t bytes = expected.size() * sizeof(first_hair_batch::Vertex);
        if (!lookingAway) {
            ASSERT_EQ(batch.usedSize, bytes);
            ASSERT_FALSE(batch.HasLateFill());
            continue;
        }
        ++away;
        ASSERT_EQ(batch.usedSize, 0u) << "nothing built for a view that cannot show it";
        ASSERT_TRUE(batch.HasLateFill());
        // Some frames the camera comes back before the drawing, some not.
        const bool turnsBack = phase % 3 == 0;
        if (turnsBack)
            look(0.0f);
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
        // Unseen, it stays left for a later drawing (a paused game draws the last fill again).
        ASSERT_EQ(batch.HasLateFill(), !turnsBack);
        if (turnsBack) {
            ++late;
            // The steps it waited were made for the drawing: the quads are
            // those of the strands as they now hang.
            ASSERT_EQ(hair.unseenSteps, 0);
            const std::vector<first_hair_batch::Vertex> shown = first_hair_batch::Quads(hair);
            ASSERT_EQ(batch.usedSize, bytes);
            ASSERT_EQ(shown.size(), expected.size());
            ASSERT_EQ(batch.GetMesh()->triangleCount, expected.size() / 3);
            const std::vector<uint8_t> got = drawn();
            ASSERT_EQ(std::memcmp(got.data(), shown.data(), bytes), 0);
        } else {
            ++kept;
            ASSERT_EQ(batch.usedSize, 0u);
            ASSERT_EQ(batch.GetMesh()->triangleCount, 0u);
        }
    }
    EXPECT_EQ(away, 180);
    EXPECT_EQ(late, 60);
    EXPECT_EQ(kept, 120);
    EXPECT_GT(nearest, 0.0f) << "a point lies past the reach";

    // Falling strands stay where they fell: with any, the hair is built at once.
    look(0.0f);
    bot->hair->Drop();  // near the eye: the strands fall rather than vanish
    ASSERT_GT(bot->hair->falling.GetCount(), 0);
    look(3000.0f);
    bot->hair->FillBatch();
    EXPECT_EQ(batch.usedSize, first_hair_batch::Quads(*bot->hair).size() * sizeof(first_hair_batch::Vertex));
    EXPECT_FALSE(batch.HasLateFill());
    DeleteHairFiles();
}

// Out of view the hair is not stepped; seen again, it makes up the steps it
// waited and hangs from the head as the hair of a twin always in view does,
// wherever the head went meanwhile.
TEST_F(BotHairBatchTest, AnUnseenHairWaitsAndHangsAgainWhenSeen) {
    CCamera& camera = StartRenderer();
    FillRandomTable();
    auto seen = LongHairedGuide(29);
    auto unseen = LongHairedGuide(29);
    auto look = [&](float x) {
        camera.eye = {x, 0.0f, -500.0f};
        camera.lookAt = {x, 0.0f, 50.0f};
    };
    // Each hair is looked at alone, the other far off.
    auto frame = [&](CBot& bot, float lookX) {
        look(lookX);
        bot.Update();
        bot.hair->Update();
    };
    for (int32_t i = 0; i < 20; ++i) {
        frame(*seen, 0.0f);
        frame(*unseen, 0.0f);
    }
    const CHairStrand& tip = *unseen->hair->active.Get<CHairStrand>(0);
    const Vec3 before = tip.points[tip.pointCount - 1].position;
    // The unseen head walks off while its camera looks away.
    for (int32_t i = 0; i < 90; ++i) {
        const Vec3 at = {float(i) * 2.0f, 0.0f, -40.0f};
        seen->MoveToWorld(at);
        unseen->MoveToWorld(at);
        frame(*seen, at.x);
        frame(*unseen, at.x + 4000.0f);
        ASSERT_EQ(unseen->hair->unseenSteps, std::min(i + 1, kHairCatchUpSteps));
    }
    EXPECT_EQ(tip.points[tip.pointCount - 1].position.x, before.x) << "no step while unseen";
    EXPECT_EQ(tip.points[tip.pointCount - 1].position.y, before.y);
    // Both stand; once seen, the waiting steps are made.
    for (int32_t i = 0; i < 60; ++i) {
        frame(*seen, 178.0f);
        frame(*unseen, 178.0f);
    }
    EXPECT_EQ(unseen->hair->unseenSteps, 0);
    // The seen hair still sways from the walk; the other hangs within a
    // tenth of a strand of it (left behind, it would be 178 units off).
    float worst = 0.0f, longest = 0.0f;
    for (int32_t s = 0; s < seen->hair->active.GetCount(); ++s) {
        const CHairStrand& a = *seen->hair->active.Get<CHairStrand>(s);
        const CHairStrand& b = *unseen->hair->active.Get<CHairStrand>(s);
        longest = std::max(longest, a.length);
        for (int32_t k = 0; k < a.pointCount; ++k)
            worst = std::max(worst, Vec3Length(Vec3Sub(a.points[k].drawn, b.points[k].drawn)));
    }
    EXPECT_LT(worst, 0.1f * longest) << "the hair hangs as it would have";
    EXPECT_GT(seen->hair->active.GetCount(), 100);
    DeleteHairFiles();
}

TEST_F(BotTest, GeneratedStylesAreKeptInMemoryAndCapped) {
    SeedRand(3);
    GenerateHairFiles();
    auto bot = MakeBot();
    bot->PlaceAt({0.0f, 0.0f, 0.0f});
    bot->hair->SetStyle(2);
    const int32_t strands = bot->hair->active.GetCount();
    EXPECT_GT(strands, 100);
    EXPECT_LE(strands, kHairMaxStrands);
    // Another process rewrites the shared file: this one's bots keep their styles.
    WriteStyle(2, {{0, 1, 0, 6.0f}});
    bot->hair->SetStyle(2);
    EXPECT_EQ(bot->hair->active.GetCount(), strands);
    DeleteHairFiles();

    // A foreign file is capped.
    std::vector<HairRecord> many(size_t(kHairMaxStrands) + 50, HairRecord{0, 1, 0, 3.0f});
    WriteStyle(0, many);
    bot->hair->SetStyle(0);
    EXPECT_EQ(bot->hair->active.GetCount(), kHairMaxStrands);
}

}  // namespace
