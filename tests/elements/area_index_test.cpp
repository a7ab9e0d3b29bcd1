/*
 * Holds the area index to a plain count: a preset-count rule evaluated with the index open must
 * answer as a walk over the whole element list does. One helper places a layout behind the asker,
 * and another takes the rule through operators and amounts around the walked count, so that an
 * index count off by one flips an answer. One test sweeps centres and radii over fixed layouts;
 * the other keeps a single index open while elements move, appear and leave. Both open the index
 * on the state's own list before the first question and close it after the last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "elements/area_index.h"
#include "elements/chimera_fields.h"
#include "tests/elements/chimera_fixture.h"

namespace {

// Elements counted by walking the whole list, as every question was answered
// before the index.
int32_t CountByWalk(const NX_CPtrArray& elements, const CEnemy* asker, uint32_t preset, const Vec3& centre,
                    float radius) {
    // The radius is inclusive, and a negative one counts nothing because a distance is never below
    // zero.
    int32_t count = 0;
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        const CEnemy* element = elements.Get<CEnemy>(i);
        if (element != asker && element->presetId == preset && element->spawned != 0 &&
            DistanceInPlane(element->graphic->position, centre) <= radius)
            ++count;
    }
    return count;
}

// The name goes into failure messages. Place i of a layout ends up at list index i + 1, since the
// asker is placed first.
struct AreaLayout {
    const char* name;
    std::vector<Vec3> places;
};

std::vector<AreaLayout> AreaLayouts() {
    std::vector<AreaLayout> layouts;
    uint32_t seed = 12345;
    auto next = [&seed](float low, float high) {
        // Unsigned arithmetic wraps at 32 bits, and the top 24 bits, which a float holds exactly,
        // become a fraction from 0 to just under 1. The fixed seed gives the same places on each
        // run, so a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    AreaLayout crowd{"a crowd of 300 in a 600 square", {}};
    for (int32_t i = 0; i < 300; ++i)
        crowd.places.push_back({next(-300.0f, 300.0f), next(-300.0f, 300.0f), 0.0f});
    layouts.push_back(crowd);
    // The generator runs on from the crowd, so another number of draws there also changes these
    // places.
    AreaLayout spread{"200 over the whole world", {}};
    for (int32_t i = 0; i < 200; ++i)
        spread.places.push_back({next(-5120.0f, 5120.0f), next(-5120.0f, 5120.0f), 0.0f});
    layouts.push_back(spread);
    // On square borders, at exactly the radius, beyond the world's edge and
    // far beyond it.
    layouts.push_back({"borders and beyond",
                       {{-5120.0f, -5120.0f, 0.0f}, {5120.0f, 5120.0f, 0.0f}, {-20.0f, 0.0f, 0.0f},
                        {80.0f, 0.0f, 0.0f}, {300.0f, 400.0f, 0.0f}, {0.0f, 250.0f, 0.0f},
                        {6000.0f, 0.0f, 0.0f}, {5300.0f, 5300.0f, 0.0f}, {-1e7f, 3.0f, 0.0f},
                        {0.0f, 0.0f, 9.0f}, {-5300.0f, -100.0f, 0.0f}}});
    return layouts;
}

class AreaIndexTest : public ChimeraTest {
protected:
    // Every element of the layout placed; every third of another preset, every
    // fifth not started. The first element asks.
    CEnChimera& PlaceLayout(const AreaLayout& layout, const CPreset& counted, const CPreset& other) {
        // The two patterns repeat together every 15 places, and 8 of those 15 are both started and
        // of the counted preset: 160 of the crowd's 300.
        CEnChimera& asker = Place();
        for (size_t i = 0; i < layout.places.size(); ++i) {
            CEnChimera& element = Place(layout.places[i]);
            element.presetId = uint32_t(i % 3 == 2 ? other.id : counted.id);
            element.spawned = i % 5 == 4 ? 0 : 2;
        }
        // The asker carries the counted preset and is started, so an index that failed to leave it
        // out would count one too many.
        asker.presetId = uint32_t(counted.id);
        asker.spawned = 2;
        return asker;
    }

    // The rule's answers with the index open, for amounts around the walked
    // count and every operator, against the walk's.
    void ExpectSameAnswers(CChimeraRule& rule, const char* what) {
        CEnChimera& asker = *rule.owner;
        const ChimeraPresetCountCondition& c = rule.conditionData.presetCount;
        // The walk goes by the asker's preset id while the rule names its preset by text, so the
        // two agree only while the asker has the preset the rule names.
        const int32_t walked = CountByWalk(state->elements, &asker, asker.presetId, asker.graphic->position, c.radius);
        for (const int32_t op : {kOperatorEqual, kOperatorMoreThan, kOperatorLessThan}) {
            // With 5 walked the amounts are 4, 5, 6 and 0: more than 4 holds, more than 5 does
            // not. With none walked the first is -1, so a negative amount is asked too.
            for (const int32_t amount : {walked - 1, walked, walked + 1, 0}) {
                rule.conditionData.presetCount.op = op;
                rule.conditionData.presetCount.amount = amount;
                const bool holds = op == kOperatorEqual ? walked == amount
                                   : op == kOperatorMoreThan ? walked > amount
                                                             : walked < amount;
                EXPECT_EQ(rule.Evaluate(), holds ? 1u : 0u)
                    << what << " at (" << asker.graphic->position.x << ", " << asker.graphic->position.y
                    << ") radius " << c.radius << " op " << op << " amount " << amount << " walked " << walked;
            }
        }
    }
};

TEST_F(AreaIndexTest, AnswersAsTheWalkOverAreasAndLayouts) {
    // A radius of 20000 exceeds the world square's diagonal of about 14482, and -1 must find
    // nothing. Exact equality is met too: the element at (6000, 0) lies 1000 from the centre
    // (7000, 0) and has to count.
    const float radii[] = {0.0f, 49.5f, 100.0f, 250.0f, 500.0f, 1000.0f, 20000.0f, -1.0f};
    const Vec3 centres[] = {{0.0f, 0.0f, 0.0f},       {37.5f, -12.0f, 0.0f}, {-5120.0f, -5120.0f, 0.0f},
                            {5120.0f, 5120.0f, 0.0f}, {7000.0f, 0.0f, 0.0f}, {-1e7f, 0.0f, 0.0f},
                            {2500.0f, -1800.0f, 0.0f}};
    for (const AreaLayout& layout : AreaLayouts()) {
        MakeState();
        const CPreset& counted = AddPreset("Counted");
        const CPreset& other = AddPreset("Other");
        CEnChimera& asker = PlaceLayout(layout, counted, other);
        CChimeraRule& rule = Rule(asker, 0, kConditionPresetElementsInArea, kActionNone);
        std::strcpy(rule.conditionData.presetCount.preset, "Counted");
        state->areaIndex.Open(&state->elements);
        for (const Vec3& centre : centres) {
            // Only the asker moves between questions, and it is never counted itself, so the index
            // needs no word of the move.
            asker.graphic->position = centre;
            for (const float radius : radii) {
                rule.conditionData.presetCount.radius = radius;
                ExpectSameAnswers(rule, layout.name);
            }
        }
        state->areaIndex.Close();
    }
}

// The index is filed at the first question; what changes in the turns after
// must reach the answers.
TEST_F(AreaIndexTest, FollowsMovesTurnsAndListChanges) {
    const CPreset& counted = AddPreset("Counted");
    const CPreset& other = AddPreset("Other");
    CEnChimera& asker = PlaceLayout(AreaLayouts()[0], counted, other);
    CChimeraRule& rule = Rule(asker, 0, kConditionPresetElementsInArea, kActionNone);
    std::strcpy(rule.conditionData.presetCount.preset, "Counted");
    rule.conditionData.presetCount.radius = 100.0f;
    // The crowd stays within 300 of the origin on each axis, over 2400 from here, so the first
    // walk finds none.
    asker.graphic->position = {2000.0f, 2000.0f, 0.0f};
    state->areaIndex.Open(&state->elements);
    ExpectSameAnswers(rule, "alone");  // files the index

    // Element 1 ends its turn next to the asker.
    CEnemy& mover = *state->elements.Get<CEnemy>(1);
    // About 31.6 from the asker, so the count becomes 1. AfterTurn is given the element's index in
    // the list, not its id.
    mover.graphic->position = {2030.0f, 1990.0f, 0.0f};
    state->areaIndex.AfterTurn(1);
    ExpectSameAnswers(rule, "after a turn");

    // A script places another one there outside its turn.
    CEnemy& placed = *state->elements.Get<CEnemy>(2);
    // About 70.7 away, which makes the count 2.
    placed.graphic->position = {1950.0f, 2050.0f, 0.0f};
    state->areaIndex.Invalidate();
    ExpectSameAnswers(rule, "after a script placed one");

    // One is spawned there, one leaves the list.
    CEnChimera& spawned = Place({2000.0f, 2060.0f, 0.0f});
    // No call tells the index about this one: the longer list alone must bring the count to 3.
    spawned.presetId = uint32_t(counted.id);
    spawned.spawned = 2;
    ExpectSameAnswers(rule, "after a spawn");
    // The pointer is taken before the list drops it, so the element, still known as mover, is
    // freed when the test ends.
    std::unique_ptr<CEnemy> removed(state->elements.Get<CEnemy>(1));
    state->elements.RemoveAtUnordered(1);
    ExpectSameAnswers(rule, "after a removal");
    // The last element, the one just spawned, now sits at index 1. Reporting its turn there must
    // leave the count at 2.
    state->areaIndex.AfterTurn(1);
    ExpectSameAnswers(rule, "after the turn of the moved-in last");
    state->areaIndex.Close();
}

}  // namespace
