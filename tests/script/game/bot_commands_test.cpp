/*
 * Drives a bot that a script created through its text commands, comparing each answer with the
 * fields the command should or should not have changed. Every test first creates the bot as the
 * global "guide" and then runs single statements on it. Commands that can wait are run as whole
 * scripts through FirstStep, because their effect is a statement inserted into the running thread,
 * which only a statement observer can show.
 */
#include <string>
#include <vector>

#include "elements/bot.h"
#include "script/token.h"
#include "tests/script/game/module_fixture.h"

namespace {

class BotCommandTest : public ModuleTest {
protected:
    // Makes the level before the bot is created in it. The returned reference is to the object
    // registered as "guide" in the global scope, so a test can read fields that no command
    // reports.
    CBot& MakeGuide() {
        MakeLevel();
        EXPECT_EQ(Run("create(\"Bot\", \"guide\", 0, 0, 0)"), "ok");
        return *static_cast<CBot*>(scripts.FindObject("guide", 0));
    }

    // The statements a script thread runs in its first step.
    std::vector<std::string> FirstStep(const std::string& script) {
        // Filled through the observer's context pointer, as the callback is a lambda without
        // captures. The observer is set before the thread starts, so the first statement is
        // recorded too.
        std::vector<std::string> run;
        scripts.SetStatementObserver(
            [](void* context, const NX_CScriptThread&, const std::string& statement, const std::string&) {
                static_cast<std::vector<std::string>*>(context)->push_back(statement);
            },
            &run);
        scripts.StartScriptThread("t", script);
        scripts.UpdateScripts();
        // run is a local, so the observer has to go before the function returns; otherwise a later
        // statement would be written to a dead vector.
        scripts.SetStatementObserver(nullptr, nullptr);
        for (std::string& statement : run)
            Trim(statement);
        // Statements after a semicolon begin with the script's blank, so they are trimmed to
        // compare equal to the plain text in the tables.
        return run;
    }
};

// The rows run in order on one bot. Quoting matters in both directions: setHair takes the bare
// word false but not "false", while emotions and names must be quoted. The refused rows come
// before the accepted ones, so the fields read at the end show what the accepted rows set and that
// the refused finale commands left scale and sparkles alone.
TEST_F(BotCommandTest, AnswersAndErrorsOfTheCommandTable) {
    CBot& bot = MakeGuide();
    const struct {
        const char* statement;
        const char* answer;
    } cases[] = {
        {"guide.moveToWorld(1, 2, \"wait\")", "error"},  // two arguments remain
        {"guide.moveToWorld(1, 2)", "error"},
        {"guide.moveToWorld(1, \"x\", 3)", "error"},
        {"guide.moveToScreen(1)", "error"},
        {"guide.lookAtWorld(1)", "error"},
        {"guide.lookAtWorld(1, 2)", "error"},
        {"guide.lookAtWorld(\"false\")", "error"},  // only the bare word
        {"guide.say(12)", "error"},
        {"guide.setAutoLook(1)", "error"},
        {"guide.setEmotion(\"furious\")", "error"},
        {"guide.setEmotion(\"\")", "error"},  // the empty name of the table is no emotion
        {"guide.setEmotion(happy)", "error"},
        {"guide.setHair(\"curly\")", "error"},
        {"guide.setHair(\"false\")", "error"},
        {"guide.setLookSpeed(\"fast\")", "error"},
        {"guide.setName(\"\")", "error"},
        {"guide.setName(Bob)", "error"},
        {"guide.getPos(\"x\")", "error"},
        {"guide.wait()", "error"},  // no wait command: only the trailing word
        {"guide.fly()", "error"},
        {"guide.Ke5nv9Rz3(40)", "error"},  // the finale's commands elsewhere
        {"guide.Zq2hyTc8WuLp4dRa(false)", "error"},
        {"guide.Ub4pM8ns6K()", "error"},
        {"guide.setEmotion(\"happy\")", "ok"},
        {"guide.setAutoLook(false)", "ok"},
        {"guide.setHair(false)", "ok"},
        {"guide.lookAtWorld(false)", "ok"},
        {"guide.isSpeaking()", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.statement), c.answer) << c.statement;
    EXPECT_EQ(bot.emotion, 4) << "happy";
    EXPECT_EQ(bot.autoLookOff, 1u);
    EXPECT_EQ(bot.faceScale.x, 20.0f) << "the finale's scale refused";
    EXPECT_EQ(bot.sparkles, 1u);
}

TEST_F(BotCommandTest, WidthsSpeedsColoursAndPositions) {
    CBot& bot = MakeGuide();
    const struct {
        const char* width;
        float stored;
    } widths[] = {{"250", 300.0f}, {"600", 600.0f}, {"601", 900.0f}, {"5000", 900.0f}};
    // Widths snap to fixed steps: 250 is stored as 300, 600 stays as it is, and 601 already moves
    // up to 900, which is also the ceiling for 5000.
    for (const auto& w : widths) {
        EXPECT_EQ(Run(std::string("guide.setBoxWidth(") + w.width + ")"), "ok");
        EXPECT_EQ(bot.boxWidth, w.stored) << w.width;
    }
    // In both cases half of the given number is stored: 0.5 becomes 0.25 and 2 becomes 1. The bare
    // word false clears the custom flag again.
    EXPECT_EQ(Run("guide.setLookSpeed(0.5)"), "ok");
    EXPECT_EQ(bot.lookSpeed, 0.25f);
    EXPECT_EQ(bot.customLookSpeed, 1u);
    EXPECT_EQ(Run("guide.setLookSpeed(2)"), "ok");
    EXPECT_EQ(bot.lookSpeed, 1.0f);
    EXPECT_EQ(Run("guide.setLookSpeed(false)"), "ok");
    EXPECT_EQ(bot.customLookSpeed, 0u);

    // Each channel is limited to 0 through 1, so 2 is stored as 1 and -1 as 0.
    EXPECT_EQ(Run("guide.setColor(2, -1, 0.5)"), "ok");
    EXPECT_EQ(bot.primaryTarget.r, 1.0f);
    EXPECT_EQ(bot.primaryTarget.g, 0.0f);
    EXPECT_EQ(bot.primaryTarget.b, 0.5f);
    // Kept to show that neither the incomplete second colour nor the one with a bad token changes
    // the secondary target.
    const float second = bot.secondaryTarget.r;
    EXPECT_EQ(Run("guide.setColor(0.1, 0.2, 0.3, 0.4, 0.5)"), "ok") << "five arguments set only the first";
    EXPECT_EQ(bot.secondaryTarget.r, second);
    EXPECT_EQ(Run("guide.setColor(0.3, 0.3, 0.3, 0.4, \"x\", 0.6)"), "error");
    EXPECT_EQ(bot.primaryTarget.r, 0.3f) << "the first colour is set before the bad token";
    EXPECT_EQ(bot.secondaryTarget.r, second);
    EXPECT_EQ(Run("guide.setColorS(0.4, 0.5, 2)"), "ok");
    EXPECT_EQ(bot.secondaryTarget.b, 1.0f);

    EXPECT_EQ(Run("guide.setPosWorld(100, 50, 0)"), "ok");
    EXPECT_EQ(Run("guide.getPos()"), "100.00, 50.00, 0.00");
    // Offsets are added to the answer only. The next call starts from 100, 50, 0 again, so 10, -5,
    // 1 gives 110, 45, 1 and not 120.
    EXPECT_EQ(Run("guide.getPos(10)"), "110.00, 50.00, 0.00");
    EXPECT_EQ(Run("guide.getPos(10, -5, 1)"), "110.00, 45.00, 1.00");
    EXPECT_EQ(Run("guide.setName(\"Pip\")"), "ok");
    EXPECT_STREQ(bot.boxTitle, "Pip");
}

// Each script puts exit() after the command. The second statement run is therefore either the
// inserted wait or, where nothing was inserted, exit() itself.
TEST_F(BotCommandTest, TheTrailingQuotedWaitInsertsTheWaitStatement) {
    MakeGuide();
    const struct {
        const char* script;
        const char* inserted;  // the statement run right after the command; "" none
    } cases[] = {
        {"guide.moveToWorld(1, 2, 3, \"wait\"); exit();", "wait(guide.isMoving())"},
        {"guide.moveToScreen(10, 20, \"wait\"); exit();", "wait(guide.isMoving())"},
        {"guide.say(\"Hello there\", \"wait\"); exit();", "wait(guide.isSpeaking())"},
        {"guide.say(\"wait\"); exit();", "wait(guide.isSpeaking())"},  // the lone word is the wait, the line clears
        {"guide.setLookSpeed(1, \"wait\"); exit();", "exit()"},         // other commands ignore it
        {"guide.moveToWorld(1, 2, 3, wait); exit();", "exit()"},        // unquoted: an ordinary argument
    };
    for (const auto& c : cases) {
        const std::vector<std::string> run = FirstStep(c.script);
        // run[1] is read next, so a script that stopped after one statement has to end the test
        // here.
        ASSERT_GE(run.size(), 2u) << c.script;
        EXPECT_EQ(run[1], c.inserted) << c.script;
        // Drops the thread, which may still be held by its wait. The bot stays, as the next row
        // needs it.
        scripts.ResetScripts(1);
    }
}

// These commands need a play state whose campaignLevelB is 4. The index is moved through 3 and
// then 4, with campaignLevelA set to 4 in between to show that it does not count.
TEST_F(BotCommandTest, TheFinaleCommandsActOnlyInTheSecondCampaignsLastLevel) {
    TestPlaystate& play = MakePlay();
    EXPECT_EQ(Run("create(\"Bot\", \"guide\", 0, 0, 0)"), "ok");
    CBot& bot = *static_cast<CBot*>(scripts.FindObject("guide", 0));
    play.campaignLevelB = 3;
    EXPECT_EQ(Run("guide.Ke5nv9Rz3(40)"), "error");
    play.campaignLevelA = 4;
    EXPECT_EQ(Run("guide.Ke5nv9Rz3(40)"), "error") << "the first campaign's index is not read";
    play.campaignLevelB = 4;
    EXPECT_EQ(Run("guide.Ke5nv9Rz3(40)"), "ok");
    EXPECT_EQ(bot.faceObject->scale.x, 40.0f);
    // The sphere is kept slightly smaller than the face: 40 * 0.98 = 39.2.
    EXPECT_EQ(bot.sphereObject->scale.x, 40.0f * 0.98f);
    EXPECT_EQ(Run("guide.Zq2hyTc8WuLp4dRa(false)"), "ok");
    EXPECT_EQ(bot.sparkles, 0u);
    EXPECT_EQ(Run("guide.Zq2hyTc8WuLp4dRa(\"false\")"), "error");
    EXPECT_EQ(Run("guide.Ub4pM8ns6K()"), "ok");
    EXPECT_EQ(bot.lookAtFlag, 1u);
    // The bot is made to look at a point 250 units lower in z than its sphere.
    EXPECT_EQ(bot.lookAtPoint.z, bot.sphereObject->position.z - 250.0f);
    // The level is still the right one here, so the flag alone causes the refusal.
    bot.skipFlag = 1;
    EXPECT_EQ(Run("guide.Ub4pM8ns6K()"), "error") << "not once the player skipped";
}

}  // namespace
