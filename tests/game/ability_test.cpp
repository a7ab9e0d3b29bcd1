/*
 * Checks a unit's shoot and dash abilities frame by frame, with hand-set steering, charges, energy
 * and drone states in place of a whole running game. A test makes a unit, runs frames with chosen
 * buttons, then reads what the two abilities left on the unit, its body, its drones and its
 * player's counters. The frame helper clears the unit's activity marks and updates the shot before
 * the dash, so tests that set the dashing flag or a charge by hand rely on that order. Tests that
 * loop over cases mostly clear the level first, so that one case's unit does not meet the next.
 * Player 0 is the local player throughout, player 1 the other one.
 */
#include "game/ability.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/ability_dash.h"
#include "game/ability_shoot.h"
#include "tests/game/play_fixture.h"

namespace {

class AbilityTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
    }

    // The steering points along x at full length, so a dash press passes the steering threshold
    // unless a test weakens it. The default four drones give the shot something to follow the
    // unit.
    CKeltoUnit& MakeUnit(int32_t playerId, int32_t dashStyle, int32_t drones = 4) {
        CKeltoUnit& unit = AddUnit(playerId, {}, dashStyle);
        unit.droneGroup->AddDrones(drones, 0, 1);
        unit.steering = {1.0f, 0.0f, 0.0f};
        return unit;
    }

    // One frame of the unit's abilities with the buttons held this frame.
    void RunFrame(CKeltoUnit& unit, bool shoot, bool dash) {
        NextFrame();
        if (shoot)
            Button(uint32_t(unit.playerId), kButtonShoot);
        if (dash)
            Button(uint32_t(unit.playerId), kButtonDash);
        // The marks are cleared by hand because only the two abilities are updated here; a mark of
        // 1 afterwards was therefore set in this very frame.
        unit.abilityActivity[kAbilityShoot] = unit.abilityActivity[kAbilityDash] = 0;
        // The shot goes first, so it sees the dashing flag as the previous frame or the test left
        // it, not a dash that starts in this frame.
        unit.shootAbility->Update();
        unit.dashAbility->Update();
    }

    int32_t Dashes(int32_t playerId) { return players->FindPlayer(playerId)->counters[kDashCounter]; }

    // Presses dash, then runs frames (the button held or not) until the dash
    // is over; answers the frames after which the unit was dashing.
    int32_t DashFrames(CKeltoUnit& unit, bool hold) {
        // The press frame counts, the frame that ends the dash does not: a 23-frame dash leaves
        // the loop in its 24th pass and answers 23. A dash that never starts answers 0, and one
        // that never ends answers 100 instead of hanging the test.
        int32_t frames = 0;
        for (int32_t i = 0; i < 100; ++i) {
            RunFrame(unit, false, i == 0 || hold);
            if (!unit.dashing)
                break;
            frames++;
        }
        return frames;
    }
    // The last frame run is the one in which the dash ends, so a caller sees the unit exactly as
    // that frame left it. No frame runs if the unit is not dashing.
    void FinishDash(CKeltoUnit& unit) {
        for (int32_t i = 0; i < 100 && unit.dashing; ++i)
            RunFrame(unit, false, false);
    }
};

TEST_F(AbilityTest, KindsPickTheirButtons) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    EXPECT_EQ(unit.shootAbility->kind, kAbilityShoot);
    EXPECT_EQ(unit.shootAbility->buttonSubKind, int32_t(kButtonShoot));
    EXPECT_EQ(unit.shootAbility->holdMode, kHoldRepeat);
    EXPECT_EQ(unit.dashAbility->kind, kAbilityDash);
    EXPECT_EQ(unit.dashAbility->buttonSubKind, int32_t(kButtonDash));
    EXPECT_EQ(unit.dashAbility->holdMode, kHoldOnce);
    CAbility plain(&unit);
    EXPECT_EQ(plain.kind, kAbilityUnset);
    EXPECT_EQ(plain.buttonSubKind, -1);
    EXPECT_EQ(plain.framesSinceActivation, kFramesNever);
    EXPECT_EQ(plain.released, 1u);
    plain.Update();  // an unset kind reads no flags of its own
    EXPECT_EQ(plain.active, 0u);
}

TEST_F(AbilityTest, AHeldShotFiresEveryFrameWhileADroneFollows) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    CAbShoot& shot = *unit.shootAbility;
    for (int32_t frame = 1; frame <= 5; ++frame) {
        RunFrame(unit, true, false);
        EXPECT_EQ(shot.active, 1u) << frame;
        EXPECT_EQ(shot.activeFrames, uint32_t(frame));
        EXPECT_EQ(shot.framesSinceActivation, 0u);
        EXPECT_EQ(unit.abilityActivity[kAbilityShoot], 1u);
    }
    // Five active frames at 1.1 each take the energy from 100 to 94.5; the cost does not grow with
    // the four drones that follow.
    EXPECT_NEAR(unit.energy, 100.0f - 5 * 1.1f, 1e-4f);

    RunFrame(unit, false, false);
    EXPECT_EQ(shot.active, 0u);
    EXPECT_EQ(shot.activeFrames, 0u);
    // The count is 0 in a frame that fires and starts at 1 in the first frame that does not.
    EXPECT_EQ(shot.framesSinceActivation, 1u);

    for (int32_t i = 0; i < unit.droneGroup->drones.GetCount(); ++i)
        unit.droneGroup->drones.Get<CDrone>(i)->state = kDroneStray;
    RunFrame(unit, true, false);
    EXPECT_EQ(shot.active, 0u) << "no drone follows";
    // A single following drone out of four is enough to fire again.
    unit.droneGroup->drones.Get<CDrone>(2)->state = kDroneActive;
    RunFrame(unit, true, false);
    EXPECT_EQ(shot.active, 1u);
    // No dash is really running; the flag alone must hold back the shot, which reads it before the
    // dash ability is updated.
    unit.dashing = 1;
    RunFrame(unit, true, false);
    EXPECT_EQ(shot.active, 0u) << "not while dashing";
}

TEST_F(AbilityTest, OtherPlayersButtonsAndScriptedPlayersDoNotShoot) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    NextFrame();
    // Player 1's button is pressed, but the unit belongs to player 0, so its shot must stay
    // inactive.
    Button(1, kButtonShoot);
    unit.shootAbility->Update();
    EXPECT_EQ(unit.shootAbility->active, 0u);
    unit.player->rules.scripted = 1;
    RunFrame(unit, true, false);
    EXPECT_EQ(unit.shootAbility->active, 0u) << "a script steers the unit";
    EXPECT_EQ(Call(*unit.player, "shoot"), "ok");
    RunFrame(unit, false, false);
    EXPECT_EQ(unit.shootAbility->active, 1u) << "but a script may shoot";
    EXPECT_EQ(unit.player->rules.requested[kAbilityShoot], 0u) << "the request is used up";
}

TEST_F(AbilityTest, TheLastShotOfTheLocalPlayersEnergyUnlocksTheAchievement) {
    struct Case {
        int32_t playerId;
        float energy;
        float after;
        bool unlocked;
    };
    // A shot costs 1.1. Exactly 1.1 leaves 0 and unlocks; 0.5 still fires and stops at 0 rather
    // than -0.6; 2.5 leaves 1.4, so it was not the last shot. Player 1 empties its energy too, but
    // earns nothing for the local player.
    const Case cases[] = {
        {0, 1.1f, 0.0f, true},
        {0, 0.5f, 0.0f, true},
        {0, 2.5f, 1.4f, false},
        {1, 1.1f, 0.0f, false},
    };
    for (const Case& c : cases) {
        // Drops what earlier cases unlocked, so the comparison below sees this case's achievements
        // alone.
        TakeAchievements();
        state->ClearLevel(1);
        CKeltoUnit& unit = MakeUnit(c.playerId, kDashStyleCharge);
        unit.energy = c.energy;
        RunFrame(unit, true, false);
        EXPECT_NEAR(unit.energy, c.after, 1e-5f) << c.playerId << " " << c.energy;
        EXPECT_EQ(TakeAchievements() == std::vector<int32_t>{11}, c.unlocked)
            << c.playerId << " " << c.energy;
    }
}

TEST_F(AbilityTest, TheShotFlingsDronesAlongTheirCourse) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    CDrone& drone = *unit.droneGroup->drones.Get<CDrone>(0);
    drone.renderObject->velocity = {3.0f, 4.0f, 0.0f};
    EXPECT_EQ(unit.shootAbility->ApplyToDrone(&drone), 0u) << "not shooting";
    RunFrame(unit, true, false);
    struct Case {
        Vec3 velocity;
        Vec3 after;
    };
    // The shot adds 0.85 of speed along the drone's own course: (3, 4) has speed 5 and goes to
    // 5.85, which is (3.51, 4.68), and 10.5 goes to 11.35. At 12 the drone is beyond the limit and
    // keeps its speed. The answer is 1 even where the velocity stays as it was, since it tells
    // that the shot is active.
    const Case cases[] = {
        {{3.0f, 4.0f, 0.0f}, {3.51f, 4.68f, 0.0f}},
        {{0.005f, 0.0f, 0.0f}, {0.005f, 0.0f, 0.0f}},  // too slow to have a course
        {{12.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f}},    // already flung
        {{0.0f, -10.5f, 0.0f}, {0.0f, -11.35f, 0.0f}},
    };
    for (const Case& c : cases) {
        drone.renderObject->velocity = c.velocity;
        EXPECT_EQ(unit.shootAbility->ApplyToDrone(&drone), 1u);
        EXPECT_NEAR(drone.renderObject->velocity.x, c.after.x, 0.01f) << c.velocity.x << ", " << c.velocity.y;
        EXPECT_NEAR(drone.renderObject->velocity.y, c.after.y, 0.01f) << c.velocity.x << ", " << c.velocity.y;
    }
}

TEST_F(AbilityTest, AHeldDashDashesOnceUntilReleased) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    CAbDash& dash = *unit.dashAbility;
    ASSERT_EQ(dash.chargeCount, 1);
    ASSERT_EQ(dash.charges[0], 1.0f);
    EXPECT_EQ(DashFrames(unit, true), 23) << "a charge dash lasts 23 frames";
    EXPECT_LT(dash.charges[0], 1.0f);
    EXPECT_EQ(Dashes(0), 1);
    // With the charge full by hand, only the unreleased button can keep a second dash from
    // starting; 30 held frames are more than a whole 23-frame dash.
    dash.charges[0] = 1.0f;  // ready again, the button still held
    for (int32_t i = 0; i < 30; ++i)
        RunFrame(unit, false, true);
    EXPECT_EQ(unit.dashing, 0u);
    EXPECT_EQ(Dashes(0), 1);
    // One frame without the button is enough to arm the dash again.
    RunFrame(unit, false, false);
    RunFrame(unit, false, true);
    EXPECT_EQ(unit.dashing, 1u) << "pressed again after a release";
    EXPECT_EQ(Dashes(0), 2);
}

TEST_F(AbilityTest, DashLengthsByStyle) {
    struct Case {
        int32_t style;
        int32_t length;
    };
    // Styles 2 and 7 share the length 15, which neither the charge nor the blink style uses. The
    // length is asked for at rest and then counted in real frames, so the two must agree.
    const Case cases[] = {{kDashStyleCharge, 23}, {kDashStyleBlink, 11}, {2, 15}, {7, 15}};
    for (const Case& c : cases) {
        state->ClearLevel(1);
        CKeltoUnit& unit = MakeUnit(0, c.style);
        EXPECT_EQ(unit.dashAbility->GetDashLength(), c.length) << c.style;
        EXPECT_EQ(DashFrames(unit, false), c.length) << c.style;
    }
}

TEST_F(AbilityTest, ASteeringBelowAQuarterNeverDashes) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    // The length of the steering counts, not its axes: (0.15, -0.15) is about 0.21 long and too
    // weak, while (0.2, 0.2) further down is about 0.28 and dashes, although neither of its axes
    // reaches 0.25.
    const Vec3 weak[] = {{0.0f, 0.0f, 0.0f}, {0.24f, 0.0f, 0.0f}, {0.15f, -0.15f, 0.0f}, {0.0f, 0.2f, 0.0f}};
    for (const Vec3& steering : weak) {
        unit.steering = steering;
        RunFrame(unit, false, true);
        // The release makes each weak steering meet a fresh press; otherwise a button still held
        // from the last one would explain the missing dash.
        RunFrame(unit, false, false);
        EXPECT_EQ(unit.dashing, 0u) << steering.x << ", " << steering.y;
    }
    EXPECT_EQ(Dashes(0), 0);
    unit.steering = {0.2f, 0.2f, 0.0f};
    RunFrame(unit, false, true);
    EXPECT_EQ(unit.dashing, 1u);
    // The push direction is the steering brought to length 1, so a weak steering that passes the
    // threshold pushes no less than a full one.
    EXPECT_NEAR(unit.dashAbility->pushDirection.x, 0.7071f, 1e-3f);
    EXPECT_NEAR(unit.dashAbility->pushDirection.y, 0.7071f, 1e-3f);
}

// Dashes use the charges from the last index down, and refilling climbs back from the lowest one
// that is not full, one charge at a time.
TEST_F(AbilityTest, ThreeChargesRefillOneAtATimeFromTheFirstUsed) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleBlink);
    CAbDash& dash = *unit.dashAbility;
    ASSERT_EQ(dash.chargeCount, 3);
    unit.shellLevel = 2;
    // Level 2 of 4 lies halfway between a refill in 240 frames and one in 90, about 0.00764 a
    // frame, so an empty charge takes about 131 frames.
    const float rate = 1.0f / 240.0f + (1.0f / 90.0f - 1.0f / 240.0f) * 0.5f;

    RunFrame(unit, false, true);  // first dash
    EXPECT_EQ(dash.charges[0], 1.0f);
    EXPECT_EQ(dash.charges[1], 1.0f);
    EXPECT_NEAR(dash.charges[2], rate, 1e-6f) << "the emptied last charge refills at once";
    RunFrame(unit, false, false);
    RunFrame(unit, false, true);  // pressed again during the dash: the same dash goes on
    EXPECT_EQ(Dashes(0), 1);
    FinishDash(unit);
    RunFrame(unit, false, true);  // second dash
    EXPECT_EQ(Dashes(0), 2);
    EXPECT_EQ(dash.charges[0], 1.0f) << "one charge left";
    const float second = dash.charges[1];
    EXPECT_LT(second, 1.0f);
    // The last charge had begun to refill during the first dash; after the second dash none of
    // that progress may remain in it, since the charge below now comes first.
    EXPECT_EQ(dash.charges[2], 0.0f);
    FinishDash(unit);
    const float before = dash.charges[1];
    RunFrame(unit, false, false);
    EXPECT_NEAR(dash.charges[1], before + rate, 1e-6f) << "the next charge refills first";
    EXPECT_EQ(dash.charges[2], 0.0f);

    unit.dashBoostTimer = 10;
    const float boosted = dash.charges[1];
    RunFrame(unit, false, false);
    EXPECT_NEAR(dash.charges[1], boosted + rate * 1.5f, 1e-6f) << "the dash boost refills faster";
    unit.dashBoostTimer = 0;
    // The loop stops in the frame that fills the charge. The last charge is still 0 then, so
    // nothing left over from that frame is passed on, and it starts with the next frame.
    for (int32_t i = 0; i < 300 && dash.charges[1] < 1.0f; ++i)
        RunFrame(unit, false, false);
    EXPECT_EQ(dash.charges[1], 1.0f) << "held at 1";
    EXPECT_EQ(dash.charges[2], 0.0f);
    RunFrame(unit, false, false);
    EXPECT_GT(dash.charges[2], 0.0f) << "then the last";
}

TEST_F(AbilityTest, RechargeRateFollowsThePowerLevel) {
    struct Case {
        int32_t level;
        float rate;
    };
    const Case cases[] = {{0, 1.0f / 240.0f}, {4, 1.0f / 90.0f}, {2, (1.0f / 240.0f + 1.0f / 90.0f) / 2.0f}};
    for (const Case& c : cases) {
        state->ClearLevel(1);
        CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
        unit.shellLevel = c.level;
        // The charge is emptied by hand, so after one frame it holds exactly one frame's refill.
        unit.dashAbility->charges[0] = 0.0f;
        RunFrame(unit, false, false);
        EXPECT_NEAR(unit.dashAbility->charges[0], c.rate, 1e-6f) << c.level;
    }
}

TEST_F(AbilityTest, ScriptRequestsDashButNotWhileBlocked) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    CPlayer& player = *unit.player;
    ASSERT_EQ(Call(player, "setDash", {"false"}), "ok");
    ASSERT_EQ(Call(player, "dash"), "ok");
    RunFrame(unit, false, false);
    EXPECT_EQ(unit.dashing, 0u);
    // A request made while the dash is blocked is used up, not kept; otherwise the unit would dash
    // by itself once the block is lifted.
    EXPECT_EQ(player.rules.requested[kAbilityDash], 0u) << "the request is gone";
    // 300 frames exceed the slowest full refill of 240, so a charge still at 0 shows that blocking
    // stops the recharge altogether.
    for (int32_t i = 0; i < 300; ++i)
        RunFrame(unit, false, false);
    EXPECT_EQ(unit.dashAbility->charges[0], 0.0f) << "a blocked dash does not recharge";

    ASSERT_EQ(Call(player, "setDash", {"true"}), "ok");
    ASSERT_EQ(Call(player, "dash"), "ok");
    // The dash starts in the first frame after the block is lifted, so the charge that was 0 must
    // have been filled by lifting it, not by waiting.
    RunFrame(unit, false, false);
    EXPECT_EQ(unit.dashing, 1u) << "no button needed";
}

TEST_F(AbilityTest, ChargeModesFillTheirCharges) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    CAbDash& dash = *unit.dashAbility;
    dash.SetChargeMode(1);
    EXPECT_EQ(dash.chargeCount, 3);
    EXPECT_EQ(dash.charges[2], 1.0f);
    dash.SetChargeMode(0);
    EXPECT_EQ(dash.chargeCount, 1);
    EXPECT_EQ(dash.charges[0], 1.0f);
    EXPECT_EQ(dash.charges[1], 0.0f);
    // While the dash is blocked, changing the mode must not hand out charges; they come only with
    // the enabling below.
    unit.player->rules.blocked[kAbilityDash] = 1;
    dash.SetChargeMode(1);
    EXPECT_EQ(dash.charges[0], 0.0f);
    dash.Enable();
    EXPECT_EQ(dash.charges[0], 1.0f);
    EXPECT_EQ(dash.charges[2], 1.0f);
    dash.Disable();
    EXPECT_EQ(dash.charges[1], 0.0f);
}

TEST_F(AbilityTest, AChargeDashCarriesTheDronesAroundTheUnit) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge, 3);
    CDrone& near = *unit.droneGroup->drones.Get<CDrone>(0);
    CDrone& far = *unit.droneGroup->drones.Get<CDrone>(1);
    CDrone& idle = *unit.droneGroup->drones.Get<CDrone>(2);
    // Only the first drone qualifies: at 50 it is inside the radius of 100, the second at 150 is
    // outside, and the third does not follow the unit.
    unit.attractionRadius = 100.0f;
    near.renderObject->position = {50.0f, 0.0f, 0.0f};
    near.renderObject->velocity = {5.0f, 5.0f, 0.0f};
    far.renderObject->position = {150.0f, 0.0f, 0.0f};
    idle.state = kDroneIdle;
    RunFrame(unit, false, true);
    EXPECT_EQ(near.dashCarried, 1u);
    EXPECT_EQ(far.dashCarried, 0u);
    EXPECT_EQ(idle.dashCarried, 0u);
    // One twenty-third of the way from 4.25 down to 1, about 4.109. The drone's own (5, 5) is cut
    // to (1, 1) before the push is added along x, which gives about 5.109.
    const float push = 4.25f + (1.0f - 4.25f) / 23.0f;
    EXPECT_NEAR(near.renderObject->velocity.x, 1.0f + push, 1e-4f);
    EXPECT_NEAR(near.renderObject->velocity.y, 1.0f, 1e-4f);

    // Being carried is settled when the dash starts; afterwards a drone that was not taken along
    // gets 0 and no push.
    EXPECT_EQ(unit.dashAbility->ApplyToDrone(&far), 0u);
    const Vec3 before = near.renderObject->velocity;
    EXPECT_EQ(unit.dashAbility->ApplyToDrone(&near), 1u);
    EXPECT_NEAR(near.renderObject->velocity.x - before.x, near.steeringStrength * 1.14f * push, 1e-4f);

    FinishDash(unit);
    EXPECT_EQ(near.dashCarried, 0u) << "the end of the dash lets go";
    EXPECT_EQ(unit.dashAbility->ApplyToDrone(&near), 0u);
}

TEST_F(AbilityTest, TheChargeDashTurnsByLittleAndSpeedsTheUnit) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleCharge);
    unit.body->velocity = {1.0f, 0.0f, 0.0f};
    RunFrame(unit, false, true);
    unit.steering = {0.0f, 1.0f, 0.0f};  // a quarter turn away
    RunFrame(unit, false, false);
    const Vec3 push = unit.dashAbility->pushDirection;
    const float turned = std::atan2(push.y, push.x);
    // The steering asks for a quarter turn, but one frame into the dash only 0.204 / 23, about
    // 0.0089 radians, is allowed. The drones' direction follows by three quarters of that, and the
    // start direction stays put.
    EXPECT_NEAR(turned, 1.0f / 23.0f * 0.20420352f, 1e-5f) << "at most dash frame / 23 x 0.204";
    EXPECT_NEAR(std::atan2(unit.dashAbility->droneDirection.y, unit.dashAbility->droneDirection.x), turned * 0.75f,
                1e-5f);
    EXPECT_EQ(unit.dashAbility->startDirection.y, 0.0f);
    // About 3.904 one frame into the dash, so the body goes from 1 to about 4.904. Just one such
    // push is expected after two frames: the frame of the press adds none.
    const float speed = 1.22f * (1.0f + 2.2f * (1.0f - std::pow(1.0f / 23.0f, 3.0f)));
    EXPECT_NEAR(unit.body->velocity.x, 1.0f + push.x * speed, 1e-4f);
}

TEST_F(AbilityTest, ABlinkIntoAHullEndsAtOnce) {
    struct Case {
        float wallX;
        bool runs;  // the blink still runs after its first step
    };
    // The wall at 6 lies within the blink's first step, the one at 400 far beyond it.
    const Case cases[] = {{6.0f, false}, {400.0f, true}};
    for (const Case& c : cases) {
        state->ClearLevel(0);
        state->levelGeometry = new CLevelGeometry(1);
        AddWall({c.wallX, -50.0f, 0.0f}, {c.wallX, 50.0f, 0.0f});
        CKeltoUnit& unit = MakeUnit(0, kDashStyleBlink);
        unit.body->velocity = {4.0f, 0.0f, 0.0f};
        RunFrame(unit, false, true);
        EXPECT_EQ(unit.dashing, 1u);
        EXPECT_EQ(unit.body->collisionMode, 0u) << "a blinking unit touches nothing";
        EXPECT_NEAR(unit.body->linearDamping, 0.165f, 1e-6f);
        // The press frame only starts the blink; this second frame takes the first step and finds
        // the wall. A blink cut short must also give back the collision mode and damping, or the
        // unit would go on passing through things.
        RunFrame(unit, false, false);
        EXPECT_EQ(unit.dashing != 0, c.runs) << c.wallX;
        if (!c.runs) {
            EXPECT_EQ(unit.body->collisionMode, 1u);
            EXPECT_NEAR(unit.body->linearDamping, 0.2735f, 1e-6f);
        }
    }
}

TEST_F(AbilityTest, TheBlinkFadesOutAndBackIn) {
    CKeltoUnit& unit = MakeUnit(0, kDashStyleBlink);
    RunFrame(unit, false, true);
    EXPECT_EQ(unit.body->alpha, 1.0f) << "the first frame only starts it";
    // Alpha falls by a quarter each frame and stays at 0. The press and these five frames are 6 of
    // the blink's 11, so the dash is still running when it is finished below.
    const float fading[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (float alpha : fading) {
        RunFrame(unit, false, false);
        EXPECT_EQ(unit.body->alpha, alpha);
    }
    FinishDash(unit);
    EXPECT_EQ(unit.body->alpha, 0.35f) << "from the frame the dash ends";
    const float returning[] = {0.75f, 0.9f, 1.0f, 1.0f};
    for (float alpha : returning) {
        RunFrame(unit, false, false);
        EXPECT_EQ(unit.body->alpha, alpha);
    }
}

class AbilitySoundTest : public AbilityTest {
protected:
    SoundProbe sounds;
};

TEST_F(AbilitySoundTest, DashSoundsByStyleAndANoChargePressForTheLocalPlayerOnly) {
    struct Case {
        int32_t style;
        int32_t sound;
    };
    const Case cases[] = {{kDashStyleCharge, 17}, {kDashStyleBlink, 18}};
    for (const Case& c : cases) {
        state->ClearLevel(1);
        CKeltoUnit& unit = MakeUnit(0, c.style);
        sounds.Clear();
        RunFrame(unit, false, true);
        EXPECT_TRUE(sounds.Started(c.sound)) << c.style;
    }

    state->ClearLevel(1);
    for (int32_t playerId : {0, 1}) {
        CKeltoUnit& unit = MakeUnit(playerId, kDashStyleCharge);
        unit.dashAbility->charges[0] = 0.0f;
        const bool local = playerId == 0;
        // An empty charge sounds once per press: on the press, not while held, and again after a
        // release. Four frames refill far too little for a dash, so the unit never starts one.
        const struct {
            bool held;
            bool sound;
        } frames[] = {{true, local}, {true, false}, {false, false}, {true, local}};
        for (const auto& f : frames) {
            sounds.Clear();
            RunFrame(unit, false, f.held);
            EXPECT_EQ(sounds.Started(19), f.sound) << playerId;
            EXPECT_EQ(unit.dashing, 0u);
        }
    }
}

TEST_F(AbilitySoundTest, AFullChargeSoundsForTheLocalPlayer) {
    for (int32_t playerId : {0, 1}) {
        CKeltoUnit& unit = MakeUnit(playerId, kDashStyleCharge);
        // Even the slowest refill, 1/240, carries 0.999 past 1, so one frame fills the charge and
        // it is held at exactly 1.
        unit.dashAbility->charges[0] = 0.999f;
        sounds.Clear();
        RunFrame(unit, false, false);
        EXPECT_EQ(unit.dashAbility->charges[0], 1.0f);
        EXPECT_EQ(sounds.Started(20), playerId == 0) << playerId;

        sounds.Clear();
        unit.dashAbility->Enable();
        EXPECT_FALSE(sounds.Started(20)) << "every charge was full already";
        // Enabling sounds only when it really fills something, here the missing half.
        unit.dashAbility->charges[0] = 0.5f;
        unit.dashAbility->Enable();
        EXPECT_EQ(sounds.Started(20), playerId == 0) << playerId;
    }
}

}  // namespace
