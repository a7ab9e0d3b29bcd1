/*
 * Checks what scripts achieve through the game's script engine: creating and deleting bots and
 * enemies, finding level script texts and formatting numbers. Tests pass a statement to Run, which
 * answers "ok", "error" or a value, and then look at the level, the engine's objects or the
 * recording ball maker for its effects. Bots and enemies are made only inside a level, so
 * MakeLevel comes before AddPreset and before a creation that should succeed. Refusals are also
 * checked for leftovers: counts stay the same and the refused name finds nothing. The last test
 * loads script files from the temporary directory and needs no level.
 */
#include <fstream>
#include <string>
#include <vector>

#include "elements/preset.h"
#include "script/game/script_text.h"
#include "tests/script/game/module_fixture.h"

namespace {

class GameScriptEngineTest : public ModuleTest {
protected:
    // Constructed with the fixture, before SetUp, and destroyed after TearDown, so the replaced
    // maker is in force for the whole life of the level.
    RecordingBallFactory balls;
    // A preset of the type in the level.
    CPreset* AddPreset(const char* name, uint32_t type) {
        // The id and the preset list both come from the level state, so MakeLevel must have run
        // first.
        auto* preset = new CPreset(state->NewPresetId(), type, name, 0);
        state->AddPreset(preset, 0);
        return preset;
    }
};

// The number of arguments decides which of them count. Two coordinates without a third are ignored
// and the face is parked; three place it, with 9000 held to 5120. A single colour component is
// ignored too, three set the first colour and give a second one that is neither the default nor a
// copy, and six set both.
TEST_F(GameScriptEngineTest, BotColoursAndPlacementByArgumentCount) {
    CLevelstate& level = MakeLevel();
    const std::vector<float> defaults = {0.4235f, 1.0f, 0.7529f, 0.4235f, 1.0f, 0.7529f};
    const Vec3 parked{0.0f, -1000.0f, 500.0f};
    const struct {
        const char* statement;
        std::vector<float> colours;
        Vec3 face;   // where the face stands at once
        Vec3 chase;  // where it heads
    } cases[] = {
        {"create(\"Bot\", \"b0\")", defaults, parked, {}},
        {"create(\"Bot\", \"b1\", 7, 8)", defaults, parked, parked},
        {"create(\"Bot\", \"b2\", 9000, 8, 1, 0.5)", defaults, {5120, 8, 1}, {5120, 8, 1}},
        {"create(\"Bot\", \"b3\", 1, 2, 3, 0.1, 0.2, 0.3)", {0.1f, 0.2f, 0.3f, 0.2f, 0.6f, 1.0f}, {1, 2, 3}, {1, 2, 3}},
        {"create(\"Bot\", \"b4\", 1, 2, 3, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6)", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
         {1, 2, 3}, {1, 2, 3}},
    };
    for (int32_t i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Run(c.statement), "ok") << c.statement;
        // The bots of earlier cases stay, so case i finds its own bot at index i, and the last
        // case fills the level with five.
        ASSERT_EQ(level.bots.GetCount(), i + 1);
        const CBot& bot = *level.bots.Get<CBot>(i);
        const BotColour& p = bot.primaryTarget;
        const BotColour& s = bot.secondaryTarget;
        EXPECT_EQ((std::vector<float>{p.r, p.g, p.b, s.r, s.g, s.b}), c.colours) << c.statement;
        // The face position and the positions of both graphic objects must agree at once, without
        // an update in between.
        for (const Vec3* at : {&bot.facePosition, static_cast<const Vec3*>(&bot.faceObject->position), static_cast<const Vec3*>(&bot.sphereObject->position)})
            EXPECT_TRUE(at->x == c.face.x && at->y == c.face.y && at->z == c.face.z) << c.statement;
        EXPECT_TRUE(bot.chasePoint.x == c.chase.x && bot.chasePoint.y == c.chase.y && bot.chasePoint.z == c.chase.z)
            << c.statement;
        EXPECT_EQ(bot.emotion, 0) << "neutral: " << c.statement;
    }
    EXPECT_EQ(level.bots.Get<CBot>(2)->scriptName, "b2");

    // A sixth bot is refused and leaves the five untouched.
    const int32_t objects = scripts.GetObjectCount();
    EXPECT_EQ(Run("create(\"Bot\", \"b5\")"), "error");
    EXPECT_EQ(level.bots.GetCount(), 5);
    EXPECT_EQ(scripts.GetObjectCount(), objects) << "the refused bot was deleted";
    EXPECT_EQ(scripts.FindObject("b5", 0), nullptr);
}

// The first two statements run before MakeLevel and fail for want of a level. The later two have a
// level and a preset, so there it is the class name that is refused.
TEST_F(GameScriptEngineTest, NothingIsMadeOutsideALevelOrOfAnotherClass) {
    EXPECT_EQ(Run("create(\"Bot\", \"b\")"), "error");
    EXPECT_EQ(Run("create(\"Enemy\", \"e\", \"Ball\", 0, 0)"), "error");
    MakeLevel();
    AddPreset("Ball", 38);
    EXPECT_EQ(Run("create(\"Door\", \"d\")"), "error");
    EXPECT_EQ(Run("create(\"bot\", \"b\")"), "error") << "class names compare exactly";
    EXPECT_EQ(state->bots.GetCount(), 0);
    EXPECT_TRUE(balls.made.empty());
}

// The level spans -1000 to 1000 on both axes, so (300, -40) lies inside. 9000 is outside even
// after it is held to 5120.
TEST_F(GameScriptEngineTest, EnemiesFromEnemyPresetsInsideTheLevel) {
    CLevelstate& level = MakeLevel();
    MakeSquareLevel(1000.0f);
    CPreset* ball = AddPreset("Ball", 38);
    // The recording maker returns null for id 0, so the preset gets no holder of its own and one
    // is set by hand.
    ball->holder = new TestElement(0, 38);
    AddPreset("Wall", 15);
    AddPreset("Spawner", 23);

    EXPECT_EQ(Run("create(\"Enemy\", \"e1\", \"Ball\", 300, -40)"), "ok");
    ASSERT_EQ(balls.made.size(), 1u);
    EXPECT_EQ(balls.made[0].noSpawnAnimation, 0u);
    EXPECT_EQ(balls.made[0].name, "e1");
    EXPECT_EQ(balls.made[0].id, level.elementIdCounter) << "the level's next element id";
    ASSERT_EQ(level.elements.GetCount(), 1);
    const CEnemy* first = level.elements.Get<CEnemy>(0);
    EXPECT_EQ(first->presetId, uint32_t(ball->id)) << "the preset was applied";
    EXPECT_EQ(first->angle, 1.5707964f) << "the element's own angle without a fifth argument";

    // Each statement has one thing wrong with it, and none may add to the single element made
    // above.
    const struct {
        const char* statement;
        const char* answer;
    } cases[] = {
        {"create(\"Enemy\", \"e2\", \"Wall\", 0, 0)", "error"},     // a wall preset
        {"create(\"Enemy\", \"e3\", \"Spawner\", 0, 0)", "error"},  // a gameplay preset
        {"create(\"Enemy\", \"e4\", \"Nope\", 0, 0)", "error"},     // no such preset
        {"create(\"Enemy\", \"e5\", \"Ball\", 0)", "error"},        // too few arguments
        {"create(\"Enemy\", \"e6\", \"Ball\", 9000, 0)", "error"},  // outside the level
        {"create(\"Enemy\", \"e1\", \"Ball\", 0, 0)", "error"},     // the name is taken
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.statement), c.answer) << c.statement;
    EXPECT_EQ(level.elements.GetCount(), 1);
    EXPECT_EQ(scripts.FindObject("e6", 0), nullptr) << "the element outside the level was deleted";

    // The maker copies these flags into each element it makes, so they must be set before the
    // statement runs. They stay set for the creations that follow.
    balls.newElementFlags = kEnemyFlagPlacedAnywhere;
    EXPECT_EQ(Run("create(\"Enemy\", \"e7\", \"Ball\", 9000, 0, true, 90)"), "ok") << "may stand anywhere";
    EXPECT_EQ(balls.made.back().noSpawnAnimation, 1u) << "true: the element appears at once";
    // The maker already receives the limited coordinate: 9000 has become 5120 before the element
    // is constructed.
    EXPECT_EQ(balls.made.back().position.x, 5120.0f);
    // Degrees become radians: 90 gives 1.5707964. That is also the element's own angle, so the 180
    // of the next statement, giving 3.1415927, is what shows that the argument is used.
    EXPECT_EQ(static_cast<CEnemy*>(scripts.FindObject("e7", 0))->angle, 1.5707964f);
    EXPECT_EQ(Run("create(\"Enemy\", \"e9\", \"Ball\", 0, 0, false, 180)"), "ok");
    EXPECT_EQ(static_cast<CEnemy*>(scripts.FindObject("e9", 0))->angle, 3.1415927f);
    EXPECT_EQ(Run("create(\"Enemy\", \"e8\", \"Ball\", 0, 0, \"true\")"), "ok");
    EXPECT_EQ(balls.made.back().noSpawnAnimation, 0u) << "only the word true sets the flag";
}

TEST_F(GameScriptEngineTest, EnemiesStayWithinTheElementLimit) {
    CLevelstate& level = MakeLevel();
    AddPreset("Ball", 38);
    // Fills the list to exactly kMaxElements with elements of another type, so one more enemy
    // would exceed it.
    while (level.elements.GetCount() < kMaxElements)
        level.AddElement(new TestElement(0, 33), 0);
    EXPECT_EQ(Run("create(\"Enemy\", \"late\", \"Ball\", 0, 0)"), "error");
    EXPECT_EQ(scripts.FindObject("late", 0), nullptr);
    EXPECT_EQ(level.elements.GetCount(), kMaxElements);
}

// A bot leaves the level's list during the statement. An element is only unhooked from the engine
// and marked, and stays in the list, so code walking the elements must expect dead ones until the
// frame ends.
TEST_F(GameScriptEngineTest, DeletingBotsAndElements) {
    CLevelstate& level = MakeLevel();
    EXPECT_EQ(Run("create(\"Bot\", \"one\")"), "ok");
    EXPECT_EQ(Run("create(\"Bot\", \"two\")"), "ok");
    EXPECT_EQ(Run("delete(\"one\")"), "ok");
    ASSERT_EQ(level.bots.GetCount(), 1);
    EXPECT_EQ(level.bots.Get<CBot>(0)->scriptName, "two");
    EXPECT_EQ(scripts.FindObject("one", 0), nullptr);

    auto* element = new TestElement(5, 38, &scripts, "foe");
    level.AddElement(element, 0);
    EXPECT_EQ(Run("delete(\"foe\")"), "ok");
    EXPECT_EQ(scripts.FindObject("foe", 0), nullptr) << "unreachable by name at once";
    EXPECT_EQ(element->scriptEngine, nullptr);
    EXPECT_EQ(element->dead, 1u) << "marked for removal";
    EXPECT_EQ(element->classState, kLeaveQuietly) << "removed, not killed";
    EXPECT_EQ(level.elements.GetCount(), 1) << "the element itself goes at the end of its frame";

    // The player is found by name although no engine is passed to it. It lives on the stack, so a
    // DeleteObject that freed any kind of object would break here.
    CPlayer player(0, "p");
    scripts.DeleteObject(&player);
    EXPECT_EQ(scripts.FindObject("p", 0), &player) << "other objects are left alone";
}

// MakeLevel is not called, so there is no bot list to remove from. The bot stays registered and
// the test frees it itself.
TEST_F(GameScriptEngineTest, DeletingABotOutsideALevelStateDoesNothing) {
    auto* bot = new TestBot(&scripts, "stray");
    scripts.DeleteObject(bot);
    EXPECT_EQ(scripts.FindObject("stray", 0), bot);
    delete bot;
}

TEST_F(GameScriptEngineTest, ScriptTextsOfTheLevel) {
    // Without a level the answer is an empty text, the same as for an unknown name, so callers
    // can't tell the two apart.
    EXPECT_EQ(scripts.GetScriptText("Startup.txt"), "");
    CLevelstate& level = MakeLevel();
    auto* text = new CScriptText("Startup.txt");
    text->text = "create(\"Var\", \"started\", 1);";
    level.AddScriptText(text);
    EXPECT_EQ(scripts.GetScriptText("Startup.txt"), text->text);
    EXPECT_EQ(scripts.GetScriptText("startup.txt"), "") << "names compare exactly";
    EXPECT_EQ(Run("startThread(\"Startup.txt\")"), "ok");
    // startThread only answers that the thread was accepted; the variable is looked for after the
    // scripts have been updated.
    scripts.UpdateScripts();
    EXPECT_NE(scripts.FindObject("started", 0), nullptr);
}

// The results carry their own quotes, which makes them string literals in a script. Scores are cut
// towards zero, so -1234.9 gives -1.234. 999999999 has no exact float and is already 1000000000
// when it arrives.
TEST_F(GameScriptEngineTest, ScoreAndTimeTexts) {
    const struct {
        float value;
        const char* text;
    } scores[] = {
        {0.0f, "\"0\""},          {999.0f, "\"999\""},         {1000.0f, "\"1.000\""},
        {1234567.8f, "\"1.234.567\""}, {-1234.9f, "\"-1.234\""}, {999999999.0f, "\"1.000.000.000\""},
    };
    for (const auto& c : scores)
        EXPECT_EQ(scripts.FormatScore(c.value), c.text) << c.value;

    // Times count 60 frames to the second: 3725 / 60 is 62.083 seconds, or 01:02.083. Fractions of
    // a frame are dropped first, so 59.9 counts as 59 frames and gives .983 rather than .998.
    // Minutes may run past two digits.
    const struct {
        float frames;
        uint32_t flag;
        const char* text;
    } times[] = {
        {3725.0f, 0, "\"01:02\""},     {3725.0f, 1, "\"01:02.083\""}, {0.0f, 0, "\"00:00\""},
        {359940.0f, 0, "\"99:59\""},   {7200000.0f, 0, "\"2000:00\""}, {59.9f, 1, "\"00:00.983\""},
        {-60.0f, 0, "\"-00:01\""},
    };
    for (const auto& c : times)
        EXPECT_EQ(scripts.FormatTime(c.frames, c.flag), c.text) << c.frames;

    EXPECT_EQ(Run("asScore(1234567.8)"), "\"1.234.567\"");
    // The script's second argument works the other way round from FormatTime's flag: left out, the
    // milliseconds are shown; true hides them.
    EXPECT_EQ(Run("asTime(3725)"), "\"01:02.083\"");
    EXPECT_EQ(Run("asTime(3725, true)"), "\"01:02\"");
}

class ScriptTextTest : public ModuleTest {};

TEST_F(ScriptTextTest, FilesAreReadWholeWithTheirNulBytes) {
    const std::string path = temp / "Startup.txt";
    // The length is given because a plain literal would end at the NUL: 8 characters, the NUL, CR
    // and LF, 7 characters and the byte 0xff make 19.
    const std::string content("wait(1);\0\r\nexit();\xff", 19);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Load opens it. Binary mode keeps CR and LF as they are.
    std::ofstream(path, std::ios::binary) << content;
    CScriptText text("Startup.txt");
    EXPECT_EQ(text.Load(path), 1u);
    EXPECT_EQ(text.text, content);

    // A failed load must leave the old text alone, while an empty file is a success and replaces
    // it.
    text.text = "kept";
    EXPECT_EQ(text.Load(temp / "missing.txt"), 0u);
    EXPECT_EQ(text.text, "kept");

    std::ofstream(path, std::ios::binary | std::ios::trunc) << "";
    EXPECT_EQ(text.Load(path), 1u);
    EXPECT_EQ(text.text, "");

    {
        // The loop runs while the amount written is still within the limit, so the file ends up
        // larger than it. The enclosing block closes the stream before Load reads the file.
        std::ofstream big(path, std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, 'x');
        for (size_t written = 0; written <= kMaxScriptFileSize; written += block.size())
            big << block;
    }
    text.text = "kept";
    EXPECT_EQ(text.Load(path), 0u) << "too large for a script";
    EXPECT_EQ(text.text, "kept");

    text.Clear();
    EXPECT_EQ(text.name, "");
    EXPECT_EQ(text.text, "");
}

}  // namespace
