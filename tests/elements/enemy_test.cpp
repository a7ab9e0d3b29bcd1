/*
 * Checks an element apart from its body: construction, composite roots and parts, script commands,
 * movement, rotation, hits, invincibility, visibility, colour and spawner links. Commands go
 * through Run, which gives the answer back as text, or through a real script thread where waiting
 * matters. Where the constructor depends on the surroundings, the play state or the pretended
 * editor is set up before the element is made. Many tables run on a single element, so their rows
 * build on each other and their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/body_segment.h"
#include "elements/element_ability.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "game/glow_animator.h"
#include "script/script_thread.h"
#include "tests/elements/element_fixture.h"

TEST_F(EnemyTest, PlainElementIsVisibleInPhysicsAndSpawning) {
    Element& element = Make(kEnemyType, "plain");
    EXPECT_EQ(element.flags, kEnemyFlagRespawnsAtCheckpoint | kEnemyFlagConstructed | kEnemyFlagVisible);
    EXPECT_EQ(element.spawned, 0u);
    EXPECT_EQ(element.classState, kLeaveDefault);
    EXPECT_EQ(element.headSegmentKind, 18u);
    EXPECT_FLOAT_EQ(element.angle, 1.5707964f);
    // -1 stands for no target size; while it is set, Update has no size to ease towards.
    EXPECT_EQ(element.targetSize, -1.0f);
    EXPECT_EQ(element.colour, (Rgba{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(element.graphic->typeId, 502);
    // The graphic carries its element's address, which lets code that holds only the graphic find
    // the element again.
    EXPECT_EQ(element.graphic->userData, reinterpret_cast<uintptr_t>(&element));
    EXPECT_EQ(element.graphic->mass, 3.5f);
    EXPECT_EQ(element.graphic->physicsEnabled, 1u);
    EXPECT_EQ(scripts.FindObject("plain", 0), &element);
    EXPECT_EQ(element.scriptTag, "Enemy");
}

TEST_F(EnemyTest, DirectionTurnsTheGraphic) {
    // The length of 2 is deliberate: only the direction counts, and straight up is a quarter turn.
    const Vec3 up{0.0f, 2.0f, 0.0f};
    Pointed pointed(&up);
    EXPECT_NEAR(pointed.GetHeading(), kTwoPi / 4.0f, 1e-6f);
    const Vec3 none{};
    Pointed zero(&none);
    EXPECT_EQ(zero.GetHeading(), 0.0f) << "a zero direction leaves the graphic as it is";
    Pointed unpointed(nullptr);
    EXPECT_EQ(unpointed.GetHeading(), 0.0f);
}

TEST_F(EnemyTest, CompositeRootOutsideTheEditorIsInvisibleAndSkipsItsUpdates) {
    MakePlaystate();
    Element& root = Make(kEnemyType, "root", 1);
    EXPECT_TRUE(root.IsCompositeRoot());
    EXPECT_EQ(root.IsVisible(0), 0u);
    EXPECT_EQ(root.spawned, kSpawnedCompositeRoot);
    EXPECT_EQ(root.graphic->physicsEnabled, 0u);
    ASSERT_NE(root.parts, nullptr);

    // Given before the part is made, because the part copies the target while it is being
    // constructed.
    root.SetMoveTarget({40.0f, 50.0f, 0.0f});
    Element& part = Make(kEnemyType, "part", 1, &root);
    EXPECT_FALSE(part.IsCompositeRoot());
    EXPECT_EQ(part.IsVisible(0), 1u);
    EXPECT_EQ(part.graphic->physicsEnabled, 1u);
    ASSERT_EQ(root.parts->GetCount(), 1);
    ASSERT_NE(part.moveTarget, nullptr) << "a part copies its root's move target";
    EXPECT_EQ(part.moveTarget->x, 40.0f);

    // An ordinary element would start easing towards this size on its next update. That it is
    // still 5 afterwards shows that the root returned before that step.
    root.targetSize = 5.0f;
    root.Update();
    EXPECT_EQ(root.classUpdates, 0);
    EXPECT_EQ(root.targetSize, 5.0f);
    // Even a dead root does not reach its late update.
    root.dead = 1;
    root.UpdateSegments();
    EXPECT_EQ(root.lateUpdates, 0);
}

TEST_F(EnemyTest, CompositeRootInTheEditorIsVisible) {
    PretendEditor();
    Element& root = Make(kEnemyType, "root", 1);
    EXPECT_EQ(root.IsVisible(0), 1u);
    EXPECT_EQ(root.spawned, 0u);
    Element& plain = Make(kEnemyType, "plain");
    EXPECT_EQ(plain.graphic->physicsEnabled, 0u) << "the editor makes no physics bodies";
}

TEST_F(EnemyTest, PartsAndRootsLetGoOfEachOther) {
    Element& root = Make(kEnemyType, "root", 1);
    Element& first = Make(kEnemyType, "a", 1, &root);
    // Held apart from the fixture so that it can be destroyed in the middle of the test; its
    // destructor has to take it out of the root's list.
    auto second = std::make_unique<Element>(&scripts, 99, kEnemyType, "b", 1, &root);
    ASSERT_EQ(root.parts->GetCount(), 2);
    second.reset();
    EXPECT_EQ(root.parts->GetCount(), 1);
    EXPECT_EQ(root.dead, 0u);

    // This was the last part. With one part left, as above, the root lived on.
    root.RemovePart(&first);
    EXPECT_EQ(root.dead, 1u) << "a root without parts dies";
    EXPECT_EQ(root.classState, kLeaveKilled);

    // The other order: the root goes first. Its part must drop the parent pointer, which would
    // otherwise dangle, and is no longer composite.
    auto lonelyRoot = std::make_unique<Element>(&scripts, 100, kEnemyType, "r2", 1);
    auto orphan = std::make_unique<Element>(&scripts, 101, kEnemyType, "o", 1, lonelyRoot.get());
    lonelyRoot.reset();
    EXPECT_EQ(orphan->parent, nullptr);
    EXPECT_EQ(orphan->flags & kEnemyFlagComposite, 0u);
}

TEST_F(EnemyTest, CompositeCentreIsTheMeanOfMovableParts) {
    Element& root = Make(kEnemyType, "root", 1);
    root.graphic->position = {7.0f, 7.0f, 0.0f};
    EXPECT_EQ(root.GetCompositeCentre().x, 7.0f) << "no movable part: its own position";
    Element& a = Make(kEnemyType, "a", 1, &root);
    Element& b = Make(kEnemyType, "b", 1, &root);
    Element& c = Make(kEnemyType, "c", 1, &root);
    a.flags |= kEnemyFlagScriptMovable;
    b.flags |= kEnemyFlagScriptMovable;
    a.graphic->position = {10.0f, 0.0f, 0.0f};
    b.graphic->position = {20.0f, 4.0f, 0.0f};
    // This part lacks the movable flag. Were it counted, the mean in x would be (10 + 20 + 1000) /
    // 3, about 343, instead of (10 + 20) / 2 = 15.
    c.graphic->position = {1000.0f, 1000.0f, 0.0f};
    const Vec3 centre = root.GetCompositeCentre();
    EXPECT_EQ(centre.x, 15.0f);
    EXPECT_EQ(centre.y, 2.0f);
    // The arguments of getPos are added to the position: 15 + 1 = 16 and 2 - 2 = 0.
    EXPECT_EQ(Run(root, "getPos", {"1", "-2"}), "16.00, 0.00");
}

TEST_F(EnemyTest, ScriptCommandTable) {
    Element& element = Make(kEnemyType, "el");
    // With both flags set, an error in the table comes from the command or its arguments and not
    // from a missing permission.
    element.flags |= kEnemyFlagScriptMovable | kEnemyFlagScriptKillable;
    struct Case {
        const char* method;
        std::vector<std::string> arguments;
        const char* answer;
    } cases[] = {
        {"moveTo", {"10"}, "error"},
        {"moveTo", {"10", "y"}, "error"},
        {"moveTo", {"\"10\"", "20"}, "error"},
        {"moveTo", {"10", "20", "30"}, "error"},
        {"setAI", {"\"true\""}, "error"},
        {"setAI", {"maybe"}, "error"},
        {"setVisibility", {}, "error"},
        {"setInvincibility", {"soon"}, "error"},
        {"getPos", {"1"}, "error"},
        {"setPos", {"1"}, "error"},
        {"isMoving", {}, "false"},
        {"isSpawning", {}, "true"},
        {"getPos", {}, "0.00, 0.00"},
        {"noSuchCommand", {}, "error"},
        {"setVariable", {"unquoted", "true"}, "error"},
        {"assignToSpawner", {"\"nobody\""}, "error"},
        {"moveTo", {"10", "20"}, "ok"},
        {"isMoving", {}, "true"},
        {"getPos", {"0.5", "0.25"}, "0.50, 0.25"},
        {"setAI", {"false"}, "ok"},
        {"isMoving", {}, "false"},
        {"kill", {}, "ok"},
    };
    // The rows share one element. The refused moveTo calls must leave no target, or the first
    // isMoving would answer true; the accepted one sets it, and setAI with false drops it again.
    // The kill comes last because a dead element would disturb the rows after it.
    for (const Case& c : cases) {
        std::string call = c.method;
        for (const std::string& argument : c.arguments)
            call += " " + argument;
        EXPECT_EQ(Run(element, c.method, c.arguments), c.answer) << call;
    }
    EXPECT_EQ(element.dead, 1u);
}

TEST_F(EnemyTest, CommandsNeedTheirFlagsAndTypes) {
    Element& furniture = Make(24, "marker");  // script position: category 6
    EXPECT_EQ(Run(furniture, "setVisibility", {"false"}), "error");
    EXPECT_EQ(Run(furniture, "isSpawning", {}), "error");
    EXPECT_EQ(Run(furniture, "getPos", {}), "0.00, 0.00");
    EXPECT_EQ(Run(furniture, "setPos", {"3", "4"}), "ok") << "script positions move without flag 0x80";
    EXPECT_EQ(Run(furniture, "moveTo", {"3", "4"}), "error");
    EXPECT_EQ(Run(furniture, "kill", {}), "error");

    Element& ball = Make(kBallType, "ball");
    EXPECT_EQ(Run(ball, "setVariable", {"\"x\"", "true"}), "error") << "only the configurable enemy keeps variables";
    EXPECT_EQ(Run(ball, "setPos", {"3", "4"}), "error");
    EXPECT_EQ(Run(ball, "isMoving", {}), "error");
}

TEST_F(EnemyTest, PresetHolderAnswersErrorToEverything) {
    auto holder = std::make_unique<Element>(&scripts, 5, kEnemyType, "holder", 0, nullptr, 1);
    // The flags would allow moving and killing, so the errors below come from the element being a
    // preset holder.
    holder->flags |= kEnemyFlagScriptMovable | kEnemyFlagScriptKillable;
    for (const char* method : {"getPos", "isMoving", "isSpawning", "kill", "setVisibility", "moveTo", "setAI",
                               "setInvincibility", "setPos", "setVariable", "assignToSpawner"})
        EXPECT_EQ(Run(*holder, method, {}), "error") << method;
    // Called without an argument in the loop, this command would fail on any element, so it is
    // tried again with a valid one.
    EXPECT_EQ(Run(*holder, "setVisibility", {"true"}), "error");
    EXPECT_EQ(holder->dead, 0u);
}

TEST_F(EnemyTest, MoveToWithWaitHoldsTheCallingScriptUntilArrival) {
    Element& element = Make(kEnemyType, "el");
    element.flags |= kEnemyFlagScriptMovable;
    element.arrivalRadius = 2.0f;
    // With "wait" the command puts a statement of its own in front of the rest of the thread:
    // wait(el.isMoving()). The call to setVisibility is there only to show when the script goes
    // on.
    ASSERT_TRUE(scripts.StartScriptThread("t", "el.moveTo(10, 20, \"wait\"); el.setVisibility(false);"));
    scripts.UpdateScripts();
    ASSERT_NE(element.moveTarget, nullptr);
    EXPECT_EQ(element.moveTarget->x, 10.0f);
    EXPECT_EQ(element.moveTarget->y, 20.0f);
    EXPECT_EQ(element.IsVisible(0), 1u) << "the script waits while the element moves";
    ASSERT_EQ(scripts.GetThreadCount(), 1);
    EXPECT_EQ(scripts.GetThreadAt(0)->GetStatement(0), "wait(el.isMoving())");

    scripts.UpdateScripts();
    EXPECT_EQ(element.IsVisible(0), 1u);

    // Nothing updates the element here, so it is moved by hand. It ends about 0.71 from the
    // target, inside the arrival radius of 2, and isMoving turns false without the target being
    // deleted first.
    element.graphic->position = {10.5f, 19.5f, 0.0f};
    scripts.UpdateScripts();
    // A second pass leaves room for the statement that follows the wait.
    scripts.UpdateScripts();
    EXPECT_EQ(element.IsVisible(0), 0u) << "once it arrived the script goes on";
}

TEST_F(EnemyTest, WaitIsRecognisedQuotedOrNot) {
    Element& element = Make(kEnemyType, "el");
    element.flags |= kEnemyFlagScriptMovable;
    // The trailing wait is taken off before the arguments are counted. Otherwise this would be a
    // moveTo with three arguments, which the command table shows to be an error.
    EXPECT_EQ(Run(element, "moveTo", {"1", "2", "wait"}), "ok");
    EXPECT_EQ(Run(element, "moveTo", {"1", "2", "\"wait\""}), "ok");
    EXPECT_EQ(Run(element, "setAI", {"true", "wait"}), "ok") << "a trailing wait never counts as an argument";
}

TEST_F(EnemyTest, SetInvincibility) {
    Element& element = Make(kEnemyType, "el");
    struct Case {
        const char* argument;
        int32_t stored;
    } cases[] = {{"-5", 0}, {"true", -1}, {"false", 0}, {"30", 30}, {"2.9", 2}};
    // Numbers are frames: negative ones become 0 and fractions are cut, so 2.9 gives 2. True is
    // stored as -1, which does not count down.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(element, "setInvincibility", {c.argument}), "ok") << c.argument;
        EXPECT_EQ(element.scriptInvincibility, c.stored) << c.argument;
    }

    ASSERT_EQ(Run(element, "setInvincibility", {"true"}), "ok");
    // 500 frames are far more than a counter going down from a small number would last, so this
    // tells -1 apart from a finite time.
    for (int32_t frame = 0; frame < 500; ++frame) {
        element.Update();
        ASSERT_EQ(element.invincibleNow, 1u) << "frame " << frame;
    }
    EXPECT_EQ(element.Hit(), 0u);
    EXPECT_EQ(element.hits, 0);

    // The new value replaces the endless one. Each update looks at the count before lowering it: 2
    // and 1 still protect, and the third update finds 0.
    ASSERT_EQ(Run(element, "setInvincibility", {"2"}), "ok");
    element.Update();
    element.Update();
    EXPECT_EQ(element.invincibleNow, 1u);
    element.Update();
    EXPECT_EQ(element.invincibleNow, 0u) << "two frames of invincibility have passed";
}

TEST_F(EnemyTest, SetPosClampsToTheWorldAndRespectsWalls) {
    Element& element = Make(kEnemyType, "el");
    element.flags |= kEnemyFlagScriptMovable;
    EXPECT_EQ(Run(element, "setPos", {"-9000", "20"}), "ok");
    // The world ends at 5120 on each side; -9000 is pulled to the edge and not refused.
    EXPECT_EQ(element.graphic->position.x, -5120.0f);
    EXPECT_EQ(element.graphic->position.y, 20.0f);

    // A floor that ends at x = 100: a wall beyond it.
    TestLevelstate& level = MakeState();
    level.levelGeometry = new CLevelGeometry(1);
    CHull* floor = new CHull(level.NextHullId());
    // The left edge lies at -5200, outside the world's limit of -5120, so a position clamped to
    // that limit is still on the floor.
    for (const auto& [x, y] : {std::pair{-5200.0f, -500.0f}, {100.0f, -500.0f}, {100.0f, 500.0f}, {-5200.0f, 500.0f}})
        floor->AddNode(x, y);
    floor->BuildGeometry();
    level.levelGeometry->AddHull(floor);
    // The bounds are computed after the hull was added, since they have to include it.
    level.levelGeometry->ComputeBounds();
    EXPECT_EQ(Run(element, "setPos", {"-5120", "20"}), "ok");
    EXPECT_EQ(Run(element, "setPos", {"150", "0"}), "error");
    EXPECT_EQ(element.graphic->position.x, -5120.0f) << "a refused place moves nothing";
    // The flag lifts the wall check: the same place that was refused two lines up is now accepted.
    element.flags |= kEnemyFlagPlacedAnywhere;
    EXPECT_EQ(Run(element, "setPos", {"150", "0"}), "ok");
    EXPECT_EQ(element.graphic->position.x, 150.0f);

    Element& root = Make(kEnemyType, "root", 1);
    root.flags |= kEnemyFlagScriptMovable;
    EXPECT_EQ(Run(root, "setPos", {"1", "1"}), "error") << "a composite root is placed by its parts";
}

TEST_F(EnemyTest, SetVariableKeepsOneEntryPerName) {
    Element& element = Make(kEnemyType, "el");
    struct Step {
        const char* name;
        const char* value;
        const char* answer;
        const char* variables;
    } steps[] = {
        {"\"open\"", "true", "ok", "open;"},
        {"\"door\"", "true", "ok", "door;open;"},
        {"\"open\"", "true", "ok", "door;open;"},
        {"\"pen\"", "true", "ok", "pen;door;open;"},
        {"\"pen\"", "false", "ok", "door;open;"},
        {"\"a;b\"", "true", "error", "door;open;"},
        {"\"door\"", "\"false\"", "error", "door;open;"},
        {"\"door\"", "false", "ok", "open;"},
        {"\"missing\"", "false", "ok", "open;"},
    };
    // Each row starts from the list the row before left behind. New names go to the front, and
    // setting one twice changes nothing. "pen" is also the end of "open", so a search for "pen;"
    // must match whole entries or it would take a piece out of the wrong one. The semicolon
    // separates entries and is therefore refused inside a name, and the value has to be a bare
    // true or false, not a quoted one.
    for (const Step& s : steps) {
        EXPECT_EQ(Run(element, "setVariable", {s.name, s.value}), s.answer) << s.name << " " << s.value;
        EXPECT_EQ(element.scriptVariables, s.variables) << s.name << " " << s.value;
    }
}

TEST_F(EnemyTest, AngleWrapping) {
    Element& element = Make(kEnemyType);
    struct Case {
        float set;
        float expected;
    } cases[] = {
        {kTwoPi, kTwoPi},
        {-0.5f, kTwoPi - 0.5f},
        {0.0f, 0.0f},
        {kTwoPi + 1.0f, 1.0f},
        {-kTwoPi * 3.0f - 1.0f, kTwoPi - 1.0f},
        {NAN, 0.0f},
        {INFINITY, 0.0f},
    };
    // Without this flag SetRotation would be ignored and each row would see the angle from
    // construction.
    element.flags |= kEnemyFlagRotatable;
    // The range includes both ends, so a full turn stays a full turn and does not become 0.
    // Negative angles come back from above: three turns and 1 below zero gives 2 * pi - 1. Values
    // that are not finite end as 0.
    for (const Case& c : cases) {
        element.SetRotation(c.set);
        EXPECT_NEAR(element.angle, c.expected, 1e-4f) << c.set;
    }
    // At this size neighbouring floats lie much further apart than a turn, so taking off 2 * pi
    // again and again would not change the value and the loop would not end.
    element.SetRotation(1e30f);
    EXPECT_GE(element.angle, 0.0f) << "a huge angle ends in range, at once";
    EXPECT_LE(element.angle, kTwoPi);

    element.SetRotation(1.0f);
    // 1 - 1.5 = -0.5, which wraps to 2 * pi - 0.5.
    element.RotateBy(-1.5f);
    EXPECT_NEAR(element.angle, kTwoPi - 0.5f, 1e-5f);

    Element& fixed = Make(kEnemyType);
    fixed.RotateBy(1.0f);
    fixed.SetRotation(2.0f);
    EXPECT_FLOAT_EQ(fixed.angle, 1.5707964f) << "without flag 0x1000 an element does not turn";
}

TEST_F(EnemyTest, RotationTurnsTheGraphicInTheEditor) {
    PretendEditor();
    // The turn of the graphic needs the tables; the checks after they are freed only read the
    // finished axes.
    LoadTrigTables();
    Element& element = Make(kEnemyType);
    element.flags |= kEnemyFlagRotatable;
    element.SetRotation(0.0f);
    FreeTrigTables();
    // The graphic turns by pi/2 about z: its x axis points along y.
    EXPECT_NEAR(element.graphic->axisX.x, 0.0f, 1e-3f);
    EXPECT_NEAR(element.graphic->axisX.y, 1.0f, 1e-3f);
}

TEST_F(EnemyTest, HitsAndKills) {
    Element& element = Make(kEnemyType);
    element.hitKills = 0;
    EXPECT_EQ(element.Hit(), 1u);
    EXPECT_EQ(element.dead, 0u) << "a hit that does not kill";
    element.hitKills = 1;
    EXPECT_EQ(element.Hit(), 1u);
    EXPECT_EQ(element.dead, 1u);
    EXPECT_EQ(element.flags & kEnemyFlagKilledByHit, kEnemyFlagKilledByHit);
    EXPECT_EQ(element.classState, kLeaveKilled);
    EXPECT_EQ(element.Hit(), 0u) << "the dead take no hits";
    // Only the two accepted hits reached the class; the one on the dead element was turned away
    // before it.
    EXPECT_EQ(element.hits, 2);

    Element& shielded = Make(kEnemyType);
    // This flag stops Hit but not KillUnlessInvincible, which succeeds as soon as invincibleNow is
    // 0.
    shielded.flags |= kEnemyFlagIgnoresHits;
    EXPECT_EQ(shielded.Hit(), 0u);
    shielded.invincibleNow = 1;
    EXPECT_EQ(shielded.KillUnlessInvincible(), 0u);
    shielded.invincibleNow = 0;
    EXPECT_EQ(shielded.KillUnlessInvincible(), 1u);
    EXPECT_EQ(shielded.dead, 1u);

    Element& root = Make(kEnemyType, "root", 1);
    Element& part = Make(kEnemyType, "part", 1, &root);
    root.Kill();
    EXPECT_EQ(root.dead, 0u) << "kill needs flag 0x8";
    // The flag on the root is enough: the part is given none of its own and still dies with it.
    root.flags |= kEnemyFlagScriptKillable;
    root.Kill();
    EXPECT_EQ(root.dead, 1u);
    EXPECT_EQ(part.dead, 1u);
    EXPECT_EQ(part.classState, kLeaveKilled);
}

TEST_F(EnemyTest, UpdateEasesTheSizeToItsTarget) {
    Element& element = Make(kEnemyType);
    element.graphic->scale = {10.0f, 10.0f, 1.0f};
    element.targetSize = 15.0f;
    element.Update();
    // The first step covers one of the five units between 10 and 15.
    EXPECT_EQ(element.graphic->scale.x, 11.0f);
    EXPECT_EQ(element.graphic->scale.y, 11.0f);
    // The limit keeps a size that never arrives from hanging the test. Steps that shrink with the
    // distance would only come closer and closer, so the update has to set the exact target at the
    // end and put -1 back.
    for (int32_t frame = 0; frame < 400 && element.targetSize != -1.0f; ++frame)
        element.Update();
    EXPECT_EQ(element.targetSize, -1.0f) << "the target is reached, not approached for ever";
    EXPECT_EQ(element.graphic->scale.x, 15.0f);
}

TEST_F(EnemyTest, InvincibilitySourcesAndTheShieldGlow) {
    Element& element = Make(kEnemyType);
    element.shieldGlow = new CGlowAnimator(&element, 10.0f);
    element.spawned = 1;
    // A timer of 2 protects for two updates and is used up at the third; the glow follows the same
    // result.
    element.invincibilityTimer = 2;
    element.Update();
    EXPECT_EQ(element.invincibleNow, 1u);
    EXPECT_EQ(element.shieldGlow->on, 1u);
    element.Update();
    EXPECT_EQ(element.invincibleNow, 1u);
    element.Update();
    EXPECT_EQ(element.invincibleNow, 0u);
    EXPECT_EQ(element.shieldGlow->on, 0u);

    element.oneFrameInvincibility = 1;
    element.Update();
    EXPECT_EQ(element.invincibleNow, 1u);
    element.Update();
    EXPECT_EQ(element.invincibleNow, 0u) << "the one-frame shield is used up";

    element.classInvincible = true;
    element.Update();
    EXPECT_EQ(element.invincibleNow, 1u) << "the class may make it invincible";

    element.classInvincible = false;
    element.spawned = 0;
    // The element is protected again but has not spawned, which isolates the rule for the glow
    // from the one for invincibility.
    element.invincibilityTimer = 5;
    element.Update();
    EXPECT_EQ(element.shieldGlow->on, 0u) << "no glow while spawning in";
    element.spawnAnimation = new CEaSpawnAnimation(&element, kSpawnGrow, 0, element.graphic->scale.x, 0);
    // spawned is still 0 and the timer of 5 has not run out, so the finished animation alone makes
    // the difference.
    element.spawnAnimation->done = 1;
    element.Update();
    EXPECT_EQ(element.shieldGlow->on, 1u) << "a finished spawn animation shows the glow";
}

TEST_F(EnemyTest, ArrivalDeletesTheMoveTarget) {
    Element& element = Make(kEnemyType);
    element.flags |= kEnemyFlagScriptMovable;
    element.arrivalRadius = 5.0f;
    // With the AI off the answer is no, although there is no target either; once it is on, having
    // no target counts as having arrived.
    EXPECT_EQ(element.HasArrived(), 0u) << "AI off";
    element.EnableAI();
    EXPECT_EQ(element.HasArrived(), 1u) << "no target";
    element.SetMoveTarget({100.0f, 0.0f, 0.0f});
    element.Update();
    ASSERT_NE(element.moveTarget, nullptr);
    // 3 away from the target and so within the radius of 5, where the first update was still 100
    // away.
    element.graphic->position = {97.0f, 0.0f, 0.0f};
    element.Update();
    EXPECT_EQ(element.moveTarget, nullptr);

    // Targets are clamped to the world like positions, and their height is set to 0.
    element.SetMoveTarget({9000.0f, -9000.0f, 3.0f});
    EXPECT_EQ(element.moveTarget->x, 5120.0f);
    EXPECT_EQ(element.moveTarget->y, -5120.0f);
    EXPECT_EQ(element.moveTarget->z, 0.0f);
    element.DisableAI();
    EXPECT_EQ(element.moveTarget, nullptr);

    Vec3 out;
    // Without a target there is no waypoint: the call returns 0 and hands back the point it was
    // given.
    EXPECT_EQ(element.NextWaypoint(out, {3.0f, 4.0f, 0.0f}), 0u);
    EXPECT_EQ(out.x, 3.0f);
}

TEST_F(EnemyTest, ActiveElementsCountInThePlayState) {
    TestPlaystate& play = MakePlaystate();
    Element& quiet = Make(kEnemyType);
    Element& busy = Make(kEnemyType);
    busy.activity[1] = 1;
    // Cleared once both elements exist, so that only the updates below can add to it.
    play.activeHostiles = 0;
    quiet.Update();
    busy.Update();
    EXPECT_EQ(play.activeHostiles, 1);
}

TEST_F(EnemyTest, VisibilityWaitsForTheSpawnAnimation) {
    Element& element = Make(kEnemyType);
    SegmentDescription description;
    description.owner = &element;
    element.segments.Add(NewBodySegment(description));
    CBodySegment* segment = element.segments.Get<CBodySegment>(0);
    ASSERT_EQ(segment->visible, 1u);

    // A new animation is not done yet. While it runs, SetVisibility changes what the element
    // reports but does not touch its segments.
    element.spawnAnimation = new CEaSpawnAnimation(&element, kSpawnGrow, 0, element.graphic->scale.x, 0);
    element.SetVisibility(0);
    EXPECT_EQ(element.IsVisible(0), 0u);
    EXPECT_EQ(element.IsVisible(1), 0u);
    EXPECT_EQ(segment->visible, 1u) << "the running animation keeps the segments as they are";
    element.SetVisibility(1);
    element.SetVisibility(0);
    // Set by hand to differ from the element's own value, which is 0 here; an answer of 1 can
    // therefore come only from the animation.
    element.spawnAnimation->pendingVisibility = 1;
    EXPECT_EQ(element.IsVisible(1), 1u) << "pending: what the animation will apply";

    element.spawnAnimation->done = 1;
    element.SetVisibility(0);
    EXPECT_EQ(segment->visible, 0u);
    // The class was told of each of the four calls so far, including those the running animation
    // kept from the segments.
    EXPECT_EQ(element.visibilityCalls, (std::vector<uint32_t>{0, 1, 0, 0}));

    // The graphic starts visible so that a SetVisibility that wrongly reached it would show.
    element.graphic->visible = 1;
    element.SetVisibility(0);
    EXPECT_EQ(element.graphic->visible, 1u) << "only flag 0x100 switches the graphic itself";
    element.flags |= kEnemyFlagVisibilityOnGraphic;
    element.SetVisibility(0);
    EXPECT_EQ(element.graphic->visible, 0u);
}

TEST_F(EnemyTest, ColourIndexIsClampedAndReachesTheSegments) {
    Element& element = Make(kEnemyType);
    element.headSegmentKind = 5;
    element.CreateHeadSegment();
    ASSERT_NE(element.headSegment, nullptr);
    struct Case {
        int32_t set;
        int32_t stored;
    } cases[] = {{200, 97}, {-3, 0}, {40, 40}};
    // The last valid colour is 97. Element and head are compared with the colour of the stored
    // index, so 200 must look like 97 on both.
    for (const Case& c : cases) {
        element.SetColourIndex(c.set);
        EXPECT_EQ(element.colourIndex, c.stored) << c.set;
        EXPECT_EQ(element.colour, GetTeamColor(c.stored)) << c.set;
        EXPECT_EQ(element.headSegment->colour, GetTeamColor(c.stored)) << c.set;
    }
    EXPECT_EQ(element.colourCalls, 3);
}

TEST_F(EnemyTest, HeadGraphic) {
    Element& element = Make(kEnemyType);
    // The head's frame is the graphic plus 3. Graphic 7 is replaced by 3, which gives 6, and
    // graphic 1 gives 4.
    element.SetHeadGraphic(7, 12.0f);  // a part graphic makes no head: ring (3) instead
    EXPECT_EQ(element.headSegmentKind, 6u);
    ASSERT_NE(element.headSegment, nullptr);
    EXPECT_EQ(element.headSegment->frame, 6u);
    EXPECT_EQ(element.graphic->scale.x, 12.0f);
    element.SetHeadGraphic(1, 0.0f);
    EXPECT_EQ(element.headSegment->frame, 4u);
    // The second call replaced the head and did not add another segment.
    EXPECT_EQ(element.segments.GetCount(), 1);
    EXPECT_EQ(element.graphic->scale.x, 12.0f) << "size 0 keeps the size";
}

TEST_F(EnemyTest, SpawnerIdsAndInputs) {
    TestPlaystate& play = MakePlaystate();
    auto* spawner = new TestSpawner(30);
    spawner->alive = 2;
    play.AddElement(spawner, 1);
    Element& element = Make(kEnemyType);
    // Written directly, so no spawner is told. SetSpawnerId then has to release the old one, whose
    // count goes from 2 to 1; the new id is kept although no spawner 31 exists here.
    element.spawnerId = 30;
    element.SetSpawnerId(31);
    EXPECT_EQ(spawner->alive, 1u) << "the spawner it left counts one element less";
    EXPECT_EQ(element.GetSpawnerId(0), 31u);

    Element& root = Make(kEnemyType, "root", 1);
    Element& part = Make(kEnemyType, "part", 1, &root);
    root.spawnerId = 8;
    // The argument 1 asks the root in the part's place; with 0 the part answers for itself and has
    // no spawner.
    EXPECT_EQ(part.GetSpawnerId(1), 8u);
    EXPECT_EQ(part.GetSpawnerId(0), 0u);

    element.SetInputId(12);
    EXPECT_EQ(element.GetInputId(), 12u);
    // An id that is not the current one clears nothing, so a late call for an old input cannot cut
    // a newer link.
    element.ClearInputId(13);
    EXPECT_EQ(element.GetInputId(), 12u);
    element.CopyInputTo(part);
    EXPECT_EQ(part.GetInputId(), 12u);
    element.ClearInputId(12);
    EXPECT_EQ(element.GetInputId(), 0u);
    EXPECT_EQ(element.inputLink.GetId(), 0);
}

TEST_F(EnemyTest, AssignToSpawnerMovesTheCountBetweenSpawners) {
    TestPlaystate& play = MakePlaystate();
    auto* first = new NamedSpawner(&scripts, 30, "spawnerA");
    auto* second = new NamedSpawner(&scripts, 31, "spawnerB");
    play.AddElement(first, 1);
    play.AddElement(second, 1);
    Element& element = Make(kEnemyType, "el");
    EXPECT_EQ(Run(element, "assignToSpawner", {"\"spawnerA\""}), "ok");
    EXPECT_EQ(first->alive, 1u);
    EXPECT_EQ(element.GetSpawnerId(0), 30u);
    // Assigning to the same spawner again must not raise its count, which would then never get
    // back to 0 when the element leaves.
    EXPECT_EQ(Run(element, "assignToSpawner", {"\"spawnerA\""}), "ok");
    EXPECT_EQ(first->alive, 1u) << "assigned twice, counted once";
    EXPECT_EQ(Run(element, "assignToSpawner", {"\"spawnerB\""}), "ok");
    EXPECT_EQ(first->alive, 0u);
    EXPECT_EQ(second->alive, 1u);
    // The name belongs to a registered object, so the error comes from its type and not from a
    // failed lookup.
    EXPECT_EQ(Run(element, "assignToSpawner", {"\"el\""}), "error") << "not a spawner";

    Element& marker = Make(24, "marker");
    EXPECT_EQ(Run(marker, "assignToSpawner", {"\"spawnerA\""}), "error") << "only hostile elements";
}

TEST_F(EnemyTest, NearestElementOfAPreset) {
    TestLevelstate& level = MakeState();
    auto place = [&](uint32_t id, uint32_t preset, float x) {
        auto* element = new Element(nullptr, id, kEnemyType);
        element->presetId = preset;
        element->graphic->position = {x, 0.0f, 0.0f};
        level.AddElement(element, 1);
        return element;
    };
    Element* self = place(1, 4, 0.0f);
    Element* near = place(2, 4, 30.0f);
    place(3, 4, -30.0f);  // as near, but later: the first stays
    // Nearer than the other candidates but of another preset, so it must not be picked.
    place(4, 5, 1.0f);
    Element* far = place(5, 6, 10239.0f);
    place(6, 7, 10240.0f);
    // The last argument leaves the searching element out. With 0 it finds itself at distance 0;
    // with 1 the next one at 30 wins.
    EXPECT_EQ(self->FindNearestOfPreset(4, {0.0f, 0.0f, 0.0f}, 0), self);
    EXPECT_EQ(self->FindNearestOfPreset(4, {0.0f, 0.0f, 0.0f}, 1), near);
    // The search reaches distances below 10240, the full width of a world from -5120 to 5120:
    // 10239 is found and 10240 is not.
    EXPECT_EQ(self->FindNearestOfPreset(6, {0.0f, 0.0f, 0.0f}, 1), far);
    EXPECT_EQ(self->FindNearestOfPreset(7, {0.0f, 0.0f, 0.0f}, 1), nullptr) << "10240 away is never found";
    EXPECT_EQ(self->FindNearestOfPreset(8, {0.0f, 0.0f, 0.0f}, 1), nullptr);
}
