/*
 * Checks the script object cam, whose commands come in two kinds. setPos and setPosZ write the
 * camera at once, while moveTo, moveToZ and follow only record a target or mode in the level state
 * and leave the moving to it. The tests therefore compare the answer with both the camera's eye
 * and the level's fields, and place the eye by hand where a script has to see the camera arrive.
 */
#include <string>
#include <vector>

#include "script/token.h"
#include "tests/script/game/module_fixture.h"

namespace {

class CameraModuleTest : public ModuleTest {
protected:
    // The three coordinates differ, so mixed-up axes would show in an answer. The -800 is also the
    // height that the name "normal" stands for.
    void SetUp() override {
        ModuleTest::SetUp();
        camera = &StartRenderer();
        camera->eye = {10.0f, 20.0f, -800.0f};
    }
    // Points at the camera that StartRenderer returns; the fixture does not delete it.
    CCamera* camera = nullptr;
};

// No level is made here. Offsets are added axis by axis, 20 - 2.5 = 17.5, and a quoted number is
// refused. The commands in the list fail even with good arguments: moveTo with two numbers, for
// example, is accepted in the next test, where a level exists.
TEST_F(CameraModuleTest, WithoutALevelStateOnlyTheCameraIsRead) {
    EXPECT_EQ(Run("cam.getPos()"), "10.00, 20.00, -800.00");
    EXPECT_EQ(Run("cam.getPos(1, -2.5)"), "11.00, 17.50, -800.00") << "only the given offsets";
    EXPECT_EQ(Run("cam.getPos(0, 0, 100)"), "10.00, 20.00, -700.00");
    EXPECT_EQ(Run("cam.getPos(\"1\")"), "error");
    EXPECT_EQ(Run("cam.getPosZ()"), "-800.00");
    for (const char* statement :
         {"cam.follow(false)", "cam.isMoving()", "cam.isZooming()", "cam.moveTo(1, 2)", "cam.setPos(1, 2)",
          "cam.moveToZ(-500)", "cam.setPosZ(\"near\")", "cam.setSmoothStop(true)", "cam.setSpeed(1)", "cam.zoom()"})
        EXPECT_EQ(Run(statement), "error") << statement;
}

// Targets are limited to 5120 either way in x and y, so 6000, -7000 becomes 5120, -5120. Without a
// third number the target height keeps its value.
TEST_F(CameraModuleTest, MoveToHoldsAClampedTarget) {
    CLevelstate& level = MakeLevel();
    EXPECT_EQ(Run("cam.moveTo(6000, -7000)"), "ok");
    EXPECT_EQ(level.cameraMode, kCameraHoldTarget);
    EXPECT_EQ(level.cameraTarget.x, 5120.0f);
    EXPECT_EQ(level.cameraTarget.y, -5120.0f);
    EXPECT_EQ(level.cameraTargetHeight, -800.0f) << "no height given";
    EXPECT_EQ(camera->eye.x, 10.0f) << "the level state moves the camera, not the command";
    EXPECT_EQ(Run("cam.isMoving()"), "true");

    EXPECT_EQ(Run("cam.moveTo(1, 2, \"far\")"), "error") << "every number is checked before anything changes";
    EXPECT_EQ(Run("cam.moveTo(1)"), "error");
    EXPECT_EQ(level.cameraTarget.x, 5120.0f);
    EXPECT_EQ(Run("cam.moveTo(1, 2, -300)"), "ok");
    EXPECT_EQ(level.cameraTargetHeight, -300.0f);
}

// Nothing runs the level's frames here, so the test moves the eye itself between updates and each
// update lets the thread pass one more wait. The second moveTo gives no height, so it inserts only
// the wait for the move.
TEST_F(CameraModuleTest, MoveWithWaitWaitsForTheZoomFirstThenTheMove) {
    MakeLevel();
    scripts.StartScriptThread("mover", "cam.moveTo(100, 0, -400, \"wait\"); cam.moveTo(5, 5, \"wait\"); exit();");
    // The thread steps until its first wait.
    std::vector<std::string> run;
    scripts.SetStatementObserver(
        [](void* context, const NX_CScriptThread&, const std::string& statement, const std::string&) {
            static_cast<std::vector<std::string>*>(context)->push_back(statement);
        },
        &run);
    scripts.UpdateScripts();
    ASSERT_GE(run.size(), 2u);
    // The height has to go from -800 to -400 and x from 10 to 100, so both conditions hold at
    // first and the thread stops at the zoom wait.
    EXPECT_EQ(run[1], "wait(cam.isZooming())") << "the zoom wait was inserted last and runs first";
    // Camera and height reach their targets.
    camera->eye.z = -400.0f;
    // The zoom wait is worked out again, now false, and the thread goes on to the move wait, which
    // still holds because x and y have not arrived.
    scripts.UpdateScripts();
    camera->eye.x = 100.0f;
    camera->eye.y = 0.0f;
    scripts.UpdateScripts();
    scripts.SetStatementObserver(nullptr, nullptr);
    // A wait that held is put back and observed again in the next update, so neighbouring repeats
    // are merged to leave the order of distinct statements.
    std::vector<std::string> trimmed;
    for (std::string statement : run) {
        Trim(statement);
        if (trimmed.empty() || trimmed.back() != statement)
            trimmed.push_back(statement);
    }
    EXPECT_EQ(trimmed, (std::vector<std::string>{"cam.moveTo(100, 0, -400, \"wait\")", "wait(cam.isZooming())",
                                                 "wait(cam.isMoving())", "cam.moveTo(5, 5, \"wait\")",
                                                 "wait(cam.isMoving())"}));
}

TEST_F(CameraModuleTest, SetPosMovesAtOnceKeepingTheHeightUnlessGiven) {
    CLevelstate& level = MakeLevel();
    // Differs from the eye's -800 to show which height setPos uses: the level's -600 ends up in
    // the eye.
    level.cameraHeight = -600.0f;
    EXPECT_EQ(Run("cam.setPos(30, 40)"), "ok");
    EXPECT_EQ(camera->eye.x, 30.0f);
    EXPECT_EQ(camera->eye.y, 40.0f);
    EXPECT_EQ(camera->eye.z, -600.0f) << "the current height stays";
    // The point looked at moves along with the eye and lies at z 0, so the camera keeps facing
    // straight down.
    EXPECT_EQ(camera->lookAt.x, 30.0f);
    EXPECT_EQ(camera->lookAt.z, 0.0f);
    EXPECT_EQ(Run("cam.isMoving()"), "false");

    // x is limited as in moveTo, and the trailing "wait" is accepted without being counted as a
    // coordinate.
    EXPECT_EQ(Run("cam.setPos(-9000, 0, -1200, \"wait\")"), "ok");
    EXPECT_EQ(camera->eye.x, -5120.0f);
    EXPECT_EQ(level.cameraHeight, -1200.0f);
    EXPECT_EQ(camera->eye.z, -1200.0f);
    EXPECT_EQ(Run("cam.isZooming()"), "false") << "the height is set, not eased";
}

// Numbers are limited to -2500 through -25, so 0 becomes -25; names count only when quoted. The
// rows share one level, and the refused ones expect the -800 that the "normal" row left behind.
TEST_F(CameraModuleTest, HeightsAreClampedOrNamed) {
    CLevelstate& level = MakeLevel();
    const struct {
        const char* argument;
        const char* answer;
        float height;  // target afterwards
    } cases[] = {
        {"-3000", "ok", -2500.0f}, {"0", "ok", -25.0f},       {"-500", "ok", -500.0f},
        {"\"near\"", "ok", -350.0f}, {"\"far\"", "ok", -1100.0f}, {"\"normal\"", "ok", -800.0f},
        {"near", "error", -800.0f}, {"\"close\"", "error", -800.0f}, {"", "error", -800.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("cam.moveToZ(") + c.argument + ")"), c.answer) << c.argument;
        EXPECT_EQ(level.cameraTargetHeight, c.height) << c.argument;
    }
    EXPECT_EQ(camera->eye.z, -800.0f) << "moveToZ leaves the camera to the level state";
    EXPECT_EQ(Run("cam.setPosZ(\"near\", \"wait\")"), "ok");
    // Unlike moveToZ, setPosZ changes the level's current height and the eye together.
    EXPECT_EQ(level.cameraHeight, -350.0f);
    EXPECT_EQ(camera->eye.z, -350.0f);
}

// Speeds are limited to 0 through 2, with 0.4, 1 and 1.75 for the names. The last two rows expect
// 1 because a refused argument keeps the speed set by "normal".
TEST_F(CameraModuleTest, SpeedAndSmoothStop) {
    CLevelstate& level = MakeLevel();
    const struct {
        const char* argument;
        const char* answer;
        float speed;
    } cases[] = {
        {"-1", "ok", 0.0f},           {"5", "ok", 2.0f},          {"1.5", "ok", 1.5f},
        {"\"slow\"", "ok", 0.4f},     {"\"fast\"", "ok", 1.75f},  {"\"normal\"", "ok", 1.0f},
        {"fast", "error", 1.0f},      {"\"quick\"", "error", 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("cam.setSpeed(") + c.argument + ")"), c.answer) << c.argument;
        EXPECT_EQ(level.cameraSpeed, c.speed) << c.argument;
    }
    EXPECT_EQ(Run("cam.setSmoothStop(false)"), "ok");
    EXPECT_EQ(level.cameraSmoothing, 0u);
    // Only a truth word is accepted; the number 0 is refused and not read as false.
    EXPECT_EQ(Run("cam.setSmoothStop(0)"), "error");
    EXPECT_EQ(level.cameraSmoothing, 0u);
}

TEST_F(CameraModuleTest, FollowANameOrStopWhereTheCameraIs) {
    CLevelstate& level = MakeLevel();
    EXPECT_EQ(Run("cam.follow(\"guide\")"), "ok");
    EXPECT_EQ(level.cameraMode, kCameraFollowObject);
    EXPECT_EQ(level.cameraTargetName, "guide");
    // Any value the frame would not produce by itself will do, so that an unwanted change of the
    // target is visible.
    level.cameraTarget = {1.0f, 2.0f, 0.0f};
    level.RunFrame();
    EXPECT_EQ(level.cameraTarget.x, 1.0f) << "nothing by that name: the target stays";

    EXPECT_EQ(Run("cam.follow(guide)"), "error");
    EXPECT_EQ(Run("cam.follow()"), "error");
    EXPECT_EQ(level.cameraTargetName, "guide");

    // The eye is put away from the recorded target 1, 2. follow(false) has to take the eye's own x
    // and y as the new target, or the camera would drift on towards the old one.
    camera->eye = {70.0f, 80.0f, -800.0f};
    EXPECT_EQ(Run("cam.follow(false)"), "ok");
    EXPECT_EQ(level.cameraMode, kCameraHoldTarget);
    EXPECT_EQ(level.cameraTarget.x, 70.0f);
    EXPECT_EQ(level.cameraTarget.y, 80.0f);
}

}  // namespace
