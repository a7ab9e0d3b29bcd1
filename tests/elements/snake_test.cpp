// The snake: construction, its chain of segments, growth, following,
// breaking apart, deaths, the shared shield and the level point search.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "elements/element_ability.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/snake.h"
#include "engine/core/random.h"
#include "tests/elements/chimera_fixture.h"
#include "tests/elements/hull_fixture.h"

namespace {

// Full length of the test snake, head included, so a head starts with kLength - 1 segments to
// grow.
constexpr int32_t kLength = 8;

class SnakeTest : public ChimeraTest {
protected:
    // A head or a segment behind leader, started and in the level.
    CEnSnake& Segment(Vec3 at, int32_t toGrow, CEnSnake* leader = nullptr) {
        // Leader and follower must point at each other. The leader goes to the constructor and the
        // leader's follower is set just below, so a hand-built chain is linked both ways.
        auto* snake = new CEnSnake(nullptr, state->NextElementId(), at, "", nullptr, 0, toGrow, leader);
        if (leader)
            leader->follower = snake;
        // Marks the snake as spawned and drops its spawn animation, so that it moves from the
        // first Step.
        snake->spawned = 2;
        delete snake->spawnAnimation;
        snake->spawnAnimation = nullptr;
        state->AddElement(snake, 0);
        return *snake;
    }
    // One level frame: every snake of the level takes its step.
    void Step() {
        ++state->frameNumber;
        // The count is taken before the loop, so a segment added during this step takes its first
        // move in the next one.
        const int32_t n = state->elements.GetCount();
        for (int32_t i = 0; i < n; ++i)
            if (auto* snake = dynamic_cast<CEnSnake*>(state->elements.Get<CEnemy>(i)); snake && !snake->dead)
                snake->Move();
    }
    // Counts the snakes in the element list, dead ones included, since death alone does not take
    // an element out here.
    int32_t Snakes() const {
        int32_t n = 0;
        for (int32_t i = 0; i < state->elements.GetCount(); ++i)
            n += dynamic_cast<CEnSnake*>(state->elements.Get<CEnemy>(i)) != nullptr;
        return n;
    }
    // Takes the element out of the level and deletes it, as the removal does.
    void Remove(CEnemy& element) {
        for (int32_t i = 0; i < state->elements.GetCount(); ++i)
            if (state->elements.Get<CEnemy>(i) == &element) {
                // Out of the list first and then deleted, so the list never holds a dead pointer.
                // The tests rely on the deletion to unlink the neighbours in the chain.
                state->elements.RemoveAt(i);
                break;
            }
        delete &element;
    }
};

TEST_F(SnakeTest, TheFactoryMakesAHeadOfFifteen) {
    std::unique_ptr<CEnemy> made(CreateElement(kElementSnake, 7, {}, nullptr, "", 0, 0));
    auto* snake = dynamic_cast<CEnSnake*>(made.get());
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(snake->elementType, uint32_t(kElementSnake));
    // The head counts towards the length: 15 is one head and 14 segments to grow.
    EXPECT_EQ(snake->segmentsToGrow, 14);
    EXPECT_EQ(snake->leader, nullptr);
    EXPECT_EQ(snake->arrivalRadius, 50.0f);
    EXPECT_EQ(snake->flags & kEnemyFlagRotatable, 0u);
    EXPECT_FLOAT_EQ(snake->graphic->linearDamping, 0.02f);
    EXPECT_EQ(snake->angle, snake->rotation);
    ASSERT_NE(snake->spawnAnimation, nullptr);
    EXPECT_EQ(snake->spawnAnimation->mode, kSpawnFlyIn);
    EXPECT_EQ(Value(*snake, 8), 15.0f) << "Length";

    // Declared after made, so it is destroyed first, while the leader it points to still exists.
    CEnSnake body(nullptr, 8, {}, "", nullptr, 0, 3, snake);
    ASSERT_NE(body.spawnAnimation, nullptr);
    EXPECT_EQ(body.spawnAnimation->mode, kSpawnGrow);
    EXPECT_EQ(body.movementFlags & kChimeraFirstGraphic, 0u) << "the body graphic";
    Set(body, 8, 20.0f);
    EXPECT_EQ(body.segmentsToGrow, 3) << "set only on a head";
    // The length is held between 5 and 30 and the head is taken off: 2 becomes 5 and leaves 4, 99
    // becomes 30 and leaves 29, 12.4 becomes 12 and leaves 11.
    const struct {
        float length;
        int32_t toGrow;
    } lengths[] = {{5.0f, 4}, {30.0f, 29}, {2.0f, 4}, {99.0f, 29}, {12.4f, 11}};
    for (const auto& row : lengths) {
        Set(*snake, 8, row.length);
        EXPECT_EQ(snake->segmentsToGrow, row.toGrow) << row.length;
    }
}

TEST_F(SnakeTest, AHeadGrowsItsLengthOneSegmentAtATime) {
    CEnSnake& head = Segment({}, kLength - 1);
    std::vector<int32_t> grownAt;
    // The loop allows one snake more than kLength, so growing too far would show up instead of
    // ending the loop early. Seven growths 11 steps apart span 66 steps, well within 120.
    for (int32_t step = 1; step <= 120 && Snakes() < kLength + 1; ++step) {
        const int32_t before = Snakes();
        Step();
        if (Snakes() > before)
            grownAt.push_back(step);
    }
    ASSERT_EQ(Snakes(), kLength);
    for (size_t i = 1; i < grownAt.size(); ++i)
        EXPECT_EQ(grownAt[i] - grownAt[i - 1], 11) << "growth " << i;
    // The chain in order, each segment behind its leader with its place counted.
    int32_t index = 0;
    for (CEnSnake* s = &head; s; s = s->follower, ++index) {
        EXPECT_EQ(s->index, index);
        if (s->leader) {
            EXPECT_EQ(s->leader->follower, s);
        }
    }
    // Walking the follower links from the head meets as many segments as the level holds, so none
    // is outside the chain.
    EXPECT_EQ(index, kLength);
    for (int32_t i = 0; i < 30; ++i)
        Step();
    EXPECT_EQ(Snakes(), kLength) << "nothing more to grow";
    CEnSnake* tail = &head;
    while (tail->follower)
        tail = tail->follower;
    // The last segment's count equals the length of the whole chain.
    EXPECT_EQ(tail->count, kLength);
    EXPECT_EQ(head.graphic->radius, 15.0f);
    EXPECT_EQ(tail->graphic->radius, 1.0f);
    EXPECT_LT(tail->graphic->scale.x, head.follower->graphic->scale.x) << "the body tapers";
    EXPECT_NE(head.flags & kEnemyFlagScriptKillable, 0u);
    EXPECT_EQ(tail->flags & kEnemyFlagScriptKillable, 0u);
}

TEST_F(SnakeTest, ShortChainsDieOnceNothingIsLeftToGrow) {
    // A head of length 5 whose second segment the full level refuses.
    while (state->elements.GetCount() < kMaxElements - 1)
        Place({5000.0f, 0.0f, 0.0f});
    CEnSnake& lonely = Segment({}, 4);
    // Brings the growth forward to the very next step. When it is refused, all 4 remaining
    // segments are given up at once, and the death follows one step later.
    lonely.growthCountdown = 10;
    Step();
    EXPECT_EQ(lonely.follower, nullptr);
    EXPECT_EQ(lonely.segmentsToGrow, 0);
    EXPECT_EQ(lonely.dead, 0u);
    Step();
    EXPECT_EQ(lonely.dead, 1u) << "count 1, nothing to grow";
    EXPECT_EQ(lonely.classState, 1u);
}

TEST_F(SnakeTest, AChainOfThreeThatLosesItsHeadDies) {
    CEnSnake& head = Segment({}, 0);
    CEnSnake& middle = Segment({-25.0f, 0.0f, 0.0f}, 0, &head);
    CEnSnake& tail = Segment({-50.0f, 0.0f, 0.0f}, 0, &middle);
    Step();
    // The sum is 0 only if both are alive: three segments are enough to live on with nothing left
    // to grow.
    EXPECT_EQ(middle.dead + tail.dead, 0u);
    Remove(head);
    // The link is cleared by the deletion itself, before any step. The two that remain are too
    // short a chain and die together in the next step.
    EXPECT_EQ(middle.leader, nullptr) << "the new head";
    Step();
    EXPECT_EQ(middle.dead, 1u);
    EXPECT_EQ(tail.dead, 1u);
}

TEST_F(SnakeTest, RemovingAnySegmentLeavesNoLinkToIt) {
    // The orders start with the middle, the head and the tail, so each kind of break in the chain
    // is covered.
    const std::array<std::array<int32_t, 3>, 4> orders = {{{1, 0, 2}, {1, 2, 0}, {0, 1, 2}, {2, 1, 0}}};
    for (const auto& order : orders) {
        CEnSnake* chain[3];
        chain[0] = &Segment({}, 2);
        chain[1] = &Segment({-25.0f, 0.0f, 0.0f}, 0, chain[0]);
        chain[2] = &Segment({-50.0f, 0.0f, 0.0f}, 0, chain[1]);
        for (int32_t k : order) {
            Remove(*chain[k]);
            // With the slot nulled, a link still holding the removed segment's address matches
            // none of the pointers allowed below.
            chain[k] = nullptr;
            for (CEnSnake* left : chain)
                if (left) {
                    EXPECT_TRUE(left->leader == nullptr || left->leader == chain[0] || left->leader == chain[1]);
                    EXPECT_TRUE(left->follower == nullptr || left->follower == chain[1] ||
                                left->follower == chain[2]);
                }
        }
    }
}

TEST_F(SnakeTest, ASegmentPulledTooFarForFourStepsBecomesAHead) {
    CEnSnake& head = Segment({}, 5);
    CEnSnake& body = Segment({-20.0f, 0.0f, 0.0f}, 1, &head);  // with growth left it lives on alone
    // Sizes change with the first steps: well beyond both sizes and the margin.
    const float tooFar = 2.0f * 11.16f + 8.0f;
    for (int32_t step = 1; step <= 4; ++step) {
        // Step moves both snakes, so they are put back each time to keep the gap too wide for four
        // steps in a row. The link holds through steps 1 to 3 and breaks on the fourth.
        body.graphic->position = {-tooFar - 1.0f, 0.0f, 0.0f};
        head.graphic->position = {};
        Step();
        EXPECT_EQ(body.leader == nullptr, step == 4) << "step " << step;
    }
    // The break clears both ends of the link, not just the body's leader.
    EXPECT_EQ(head.follower, nullptr);
    Step();
    EXPECT_EQ(body.graphic->radius, 15.0f) << "it steers as a head";
}

TEST_F(SnakeTest, BodySegmentsNeverShootAndShareTheHeadsShield) {
    CPreset& preset = AddPreset("Sting");
    *HolderOf(preset).shootStyles[0] = DefaultShootStyle();
    CEnSnake& head = Segment({}, 3);
    CEnSnake& body = Segment({-25.0f, 0.0f, 0.0f}, 0, &head);
    // Head and body get the same rule and style, so the different results below come only from
    // their place in the chain.
    for (CEnSnake* s : {&head, &body}) {
        auto* rule = new CChimeraRule(s);
        rule->SetCondition(kConditionAlways);
        rule->SetAction(kActionShoot);
        rule->actionData.shoot.styles[0] = 0;
        rule->actionData.shoot.repeats[0] = 1;
        s->rules[0] = rule;
        s->shootStyles[0] = HolderOf(preset).shootStyles[0];
    }
    EXPECT_EQ(body.RunShootRules(), 0u);
    EXPECT_EQ(state->projectiles.GetCount(), 0);
    EXPECT_EQ(head.RunShootRules(), 1u);
    EXPECT_GT(state->projectiles.GetCount(), 0);

    head.shieldTicks = -1;
    // The head goes first because the body takes over the head's shield state; in the other order
    // it would read the state from before the update.
    head.UpdateShield();
    body.UpdateShield();
    EXPECT_EQ(body.invincibleNow, 1u);
    head.shieldTicks = 0;
    head.invincibleNow = 0;
    head.UpdateShield();
    body.UpdateShield();
    EXPECT_EQ(body.invincibleNow, 0u);
}

class SnakeWallsTest : public HullTest {};

TEST_F(SnakeWallsTest, ALevelWithoutFloorGivesTheOwnPositionAfterBoundedDraws) {
    // The only hull is this pillar, so no point drawn in the level has floor under it and the
    // search has to fall back on the snake's own position.
    CHull* pillar = MakeHull(1, {{400, 400}, {600, 400}, {600, 600}, {400, 600}});
    Set(*pillar, kHullPropertyCollision, 1.0f);
    pillar->BuildGeometry();
    pillar->Rebuild();
    level->levelGeometry->ComputeBounds();
    SeedRand(9);
    CEnSnake snake(nullptr, 1, {40.0f, 30.0f, 0.0f}, "", nullptr, 1, 4, nullptr);
    // The constructor picks the first wander target with the same search, so it falls back in the
    // same way.
    EXPECT_EQ(snake.wanderTarget.x, 40.0f);
    EXPECT_EQ(snake.wanderTarget.y, 30.0f);
    // Seeding again gives the search a known start, so the number of draws it uses can be
    // measured.
    SeedRand(9);
    const Vec3 point = snake.RandomLevelPoint();
    EXPECT_EQ(point.x, 40.0f);
    // This is the draw right after the search. From the same seed, skipping 128 draws must lead to
    // the same number, which fixes the cost of a failed search.
    const int32_t next = Rand();
    SeedRand(9);
    for (int32_t draw = 0; draw < 128; ++draw)
        Rand();
    EXPECT_EQ(Rand(), next) << "64 points, two draws each";
}

}  // namespace
