// Each element and sensor class's share of the state hash: a gameplay field
// changed alone changes the object's entry; a field that only draws (or a
// cache) changed alone leaves the whole frame's hash as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "elements/ball.h"
#include "elements/bonus_generator.h"
#include "elements/chimera.h"
#include "elements/chimera_rule.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/end_logo.h"
#include "elements/fog.h"
#include "elements/led.h"
#include "elements/level_end_element.h"
#include "elements/music_trigger.h"
#include "elements/ping.h"
#include "elements/script_trigger.h"
#include "elements/snake.h"
#include "elements/spawner.h"
#include "elements/text_element.h"
#include "game/state_hash.h"
#include "tests/elements/furniture_fixture.h"

namespace {

// Elements and sensors share this id in their tests; Hash matches on kind as well, and each play
// state may hold only one object of a kind with it.
constexpr uint32_t kHashedId = 17;

// The cast isn't checked at run time, so a case's type has to build the class its change names; a
// mismatch is undefined behaviour.
template <typename Class, typename Base>
Class& As(Base& object) {
    return static_cast<Class&>(object);
}

// The spawner keeps its checkpoint copies to itself: a live field set, saved
// and put back changes the copy alone.
template <typename Field>
void SavedOnly(CEnSpawner& spawner, Field CEnSpawner::*field, Field value) {
    // The live value is kept and put back because leaving the new one would change the hash
    // through the live field and prove nothing about the copy. Field is deduced from the member
    // and from the value, so their types must match exactly, as with 2u for alive.
    const Field live = spawner.*field;
    spawner.*field = value;
    // Saving happens while the field holds the new value: in the saved break case breakCounter is
    // 5 here, the copy keeps 5, and the next line returns the live counter to what it was.
    spawner.SaveCheckpoint();
    spawner.*field = live;
}

}  // namespace

// Compares two hashes of one play state, taken before and after a single change. Nothing may step
// the game between them, or the difference couldn't be pinned on that change.
class ElementHashTest : public FurnitureTest {
protected:
    void SetUp() override {
        FurnitureTest::SetUp();
        StartRenderer();  // the end logo's pictures live with the renderer
    }

    // The whole frame's entries of a play state holding the object.
    struct Frame {
        uint64_t entry = 0;  // the object's own
        uint64_t whole = 0;
    };
    // Collects into a new CStateHash on each call, so entries of an earlier collection can't mix
    // in. The object's entry is picked out by kind and id, and the whole hash comes from the same
    // collection.
    Frame Hash(const CPlaystate& play, uint32_t kind, int32_t id) {
        CStateHash hash;
        hash.Collect(play);
        Frame frame{0, hash.GetFrameHash()};
        int32_t found = 0;
        for (const StateHashEntry& entry : hash.GetEntries())
            if (entry.kind == kind && entry.id == id) {
                frame.entry = entry.hash;
                ++found;
            }
        // Without this count, an object that is never collected would leave entry at 0 and let a
        // draw-only case pass, since its changes couldn't reach the whole hash.
        EXPECT_EQ(found, 1) << "one entry of its own";
        return frame;
    }
};

TEST_F(ElementHashTest, EachElementClassHashesWhatPlayReadsAndLeavesOutWhatOnlyDraws) {
    struct Case {
        const char* field;
        uint32_t type;
        std::function<void(CEnemy&)> change;
        bool gameplay;  // false: it only draws
    };
    // A toggle such as isStatic ^= 1u differs from any starting value. A plain value needs a new
    // element to start with another one: otherwise a gameplay case fails and a draw-only case
    // passes without testing anything. Fields of one array can fall on both sides, as with the
    // text's flags, where kTextUseScroll counts and kTextUseFade doesn't.
    const Case cases[] = {
        {"ball: fixed", kElementBall, [](CEnemy& e) { As<CEnBall>(e).graphic->isStatic ^= 1u; }, true},
        {"ball: preset", kElementBall, [](CEnemy& e) { e.presetId = 4; }, true},
        {"ball: weight", kElementBall, [](CEnemy& e) { As<CEnBall>(e).weight = 0.9f; }, true},
        {"ball: passes drones", kElementBall, [](CEnemy& e) { As<CEnBall>(e).passThroughDrones ^= 1u; }, true},
        {"ball: shows its shield", kElementBall, [](CEnemy& e) { As<CEnBall>(e).showShield ^= 1u; }, false},
        {"spawner: wave left", kElementSpawner, [](CEnemy& e) { As<CEnSpawner>(e).waveLeft = 3; }, true},
        {"spawner: saved entry", kElementSpawner,
         [](CEnemy& e) { SavedOnly(As<CEnSpawner>(e), &CEnSpawner::currentEntry, 2); }, true},
        {"spawner: saved break", kElementSpawner,
         [](CEnemy& e) { SavedOnly(As<CEnSpawner>(e), &CEnSpawner::breakCounter, 5); }, true},
        {"spawner: saved tick", kElementSpawner,
         [](CEnemy& e) { SavedOnly(As<CEnSpawner>(e), &CEnSpawner::tickCounter, 7); }, true},
        {"spawner: saved wave", kElementSpawner,
         [](CEnemy& e) { SavedOnly(As<CEnSpawner>(e), &CEnSpawner::waveLeft, 4); }, true},
        {"spawner: saved alive", kElementSpawner,
         [](CEnemy& e) { SavedOnly(As<CEnSpawner>(e), &CEnSpawner::alive, 2u); }, true},
        {"bonus generator: countdown", kElementBonusGenerator,
         [](CEnemy& e) { As<CEnPowerUpSpawner>(e).countdown += 9; }, true},
        {"text: idle count", kElementText, [](CEnemy& e) { As<CEnText>(e).idleTicks--; }, true},
        {"text: home", kElementText, [](CEnemy& e) { As<CEnText>(e).home.y += 4.0f; }, true},
        {"text: size", kElementText, [](CEnemy& e) { As<CEnText>(e).size = 30.0f; }, true},
        {"text: scrolls in", kElementText, [](CEnemy& e) { As<CEnText>(e).startFlags[kTextUseScroll] ^= 1u; }, true},
        {"text: scrolls out", kElementText, [](CEnemy& e) { As<CEnText>(e).endFlags[kTextUseScroll] ^= 1u; }, true},
        {"text: words", kElementText, [](CEnemy& e) { std::strcpy(As<CEnText>(e).text, "Go"); }, false},
        {"text: alignment", kElementText, [](CEnemy& e) { As<CEnText>(e).orientation = 2; }, false},
        {"text: fades in", kElementText, [](CEnemy& e) { As<CEnText>(e).startFlags[kTextUseFade] ^= 1u; }, false},
        {"enemy: heading", kElementEnemy, [](CEnemy& e) { As<CEnChimera>(e).heading += 0.5f; }, true},
        {"enemy: preset", kElementEnemy, [](CEnemy& e) { As<CEnChimera>(e).presetId = 4; }, true},
        {"enemy: a shoot rule's countdown", kElementEnemy,
         [](CEnemy& e) { As<CEnChimera>(e).rules[0]->shootState->countdowns[1] = 6; }, true},
        {"enemy: a shoot rule's ammunition", kElementEnemy,
         [](CEnemy& e) { As<CEnChimera>(e).rules[0]->shootState->ammunitionLeft = 2; }, true},
        {"enemy: second head", kElementEnemy, [](CEnemy& e) { As<CEnChimera>(e).secondGraphic = 7; }, false},
        {"snake: wiggle phase", kElementSnake, [](CEnemy& e) { As<CEnSnake>(e).wigglePhase += 0.25f; }, true},
        {"snake: speed", kElementSnake, [](CEnemy& e) { As<CEnSnake>(e).speed = 0.3f; }, true},
        {"snake: growth interval", kElementSnake, [](CEnemy& e) { As<CEnSnake>(e).growthInterval = 4; }, true},
        {"snake: wiggle size", kElementSnake, [](CEnemy& e) { As<CEnSnake>(e).wiggleAmplitude = 0.5f; }, true},
        {"snake: wiggle rate", kElementSnake, [](CEnemy& e) { As<CEnSnake>(e).wiggleFrequency = 3.0f; }, true},
        {"script trigger: name", kElementScriptLauncher,
         [](CEnemy& e) { std::strcpy(As<CEnScript>(e).scriptName, "b"); }, true},
        {"script trigger: once", kElementScriptLauncher, [](CEnemy& e) { As<CEnScript>(e).runOnlyOnce ^= 1u; }, true},
        {"script trigger: checkpoint copy", kElementScriptLauncher,
         [](CEnemy& e) { As<CEnScript>(e).savedState = kTriggerDone; }, true},
        {"level end: outcome", kElementLevelEnd, [](CEnemy& e) { As<CEnLevelEnd>(e).outcome ^= 1u; }, true},
        {"music: checkpoint copy", kElementMusic, [](CEnemy& e) { As<CEnMusic>(e).savedState = kTriggerDone; }, true},
        {"music: song", kElementMusic, [](CEnemy& e) { As<CEnMusic>(e).song = 5; }, false},
        {"LED: brightness", kElementLed, [](CEnemy& e) { As<CEnLED>(e).level = 0.5f; }, true},
        {"LED: size", kElementLed, [](CEnemy& e) { As<CEnLED>(e).size = 40.0f; }, false},
        {"fog: emitting", kElementFogGenerator, [](CEnemy& e) { As<CFog>(e).emitting ^= 1u; }, false},
        {"fog: checkpoint copy", kElementFogGenerator, [](CEnemy& e) { As<CFog>(e).savedEmitting ^= 1u; }, false},
        {"ping: count", kElementPing, [](CEnemy& e) { As<CEnPingElement>(e).counter++; }, true},
        {"ping ring: age", kElementPingRing, [](CEnemy& e) { As<CEnPing>(e).age++; }, true},
        {"ping ring: start radius", kElementPingRing, [](CEnemy& e) { As<CEnPing>(e).startRadius = 900.0f; }, false},
        {"end logo: frame", kElementEndLogo, [](CEnemy& e) { As<CEnEndLogo>(e).frame++; }, true},
        {"end logo: noise", kElementEndLogo, [](CEnemy& e) { As<CEnEndLogo>(e).noise->alpha = 0.5f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case uses id 17 again, so Play has to return a state without the last case's
        // element; with both in it, the count in Hash would be 2.
        TestPlaystate& play = Play();
        CEnemy* element = CreateElement(c.type, kHashedId, Vec3{10.0f, 20.0f, 0.0f}, nullptr, {}, 0, 0);
        // Stops the whole test, not just this case, because the lines after it dereference the
        // element.
        ASSERT_NE(element, nullptr);
        play.elements.Add(element);
        // Two cases write through rules[0]->shootState, so an enemy gets a shoot rule before the
        // first hash. Added later, the rule itself would be part of the change.
        if (c.type == kElementEnemy) {
            auto* rule = new CChimeraRule(&As<CEnChimera>(*element));
            rule->SetAction(kActionShoot);
            // Set after SetAction, so the cases find this new state whatever SetAction does to the
            // pointer.
            rule->shootState = std::make_unique<ChimeraShootState>();
            As<CEnChimera>(*element).rules[0] = rule;
        }
        const Frame before = Hash(play, kHashElement, int32_t(kHashedId));
        c.change(*element);
        const Frame after = Hash(play, kHashElement, int32_t(kHashedId));
        // A gameplay field must show in the object's own entry, so a change elsewhere in the frame
        // isn't enough. A draw-only field is held to the whole frame, which has to match. For
        // example, the ball's weight must alter its entry, while showShield must alter nothing.
        if (c.gameplay)
            EXPECT_NE(after.entry, before.entry);
        else
            EXPECT_EQ(after.whole, before.whole);
    }
}

// The table needs no gameplay flag, as each of its fields is expected to count; the one that
// doesn't is checked after the loop.
TEST_F(ElementHashTest, TimersAndAreasHashTheSettingsPlayReads) {
    struct Case {
        const char* field;
        std::function<CSensor*()> make;
        std::function<void(CSensor&)> change;
    };
    // Both build a new sensor per call, so one case's change can't carry over to the next.
    const auto timer = [] { return new CSeTime(nullptr, int32_t(kHashedId), Vec3{}, {}, 5, 0); };
    const auto area = [] { return new CSeArea(nullptr, int32_t(kHashedId), Vec3{}, {}); };
    // halfWidth, halfHeight and radius must each count on an area built the same way, so the hash
    // can't pick its sizes by the area's shape.
    const Case cases[] = {
        {"timer: count", timer, [](CSensor& s) { As<CSeTime>(s).counter--; }},
        {"timer: period", timer, [](CSensor& s) { As<CSeTime>(s).ticks = 9; }},
        {"timer: always on", timer, [](CSensor& s) { As<CSeTime>(s).alwaysOn ^= 1u; }},
        {"timer: loop", timer, [](CSensor& s) { As<CSeTime>(s).loop ^= 1u; }},
        {"timer: first output", timer, [](CSensor& s) { As<CSeTime>(s).initialOutput ^= 1u; }},
        {"area: shape", area, [](CSensor& s) { As<CSeArea>(s).shape ^= 1u; }},
        {"area: team", area, [](CSensor& s) { As<CSeArea>(s).team = 2; }},
        {"area: width", area, [](CSensor& s) { As<CSeArea>(s).halfWidth = 80.0f; }},
        {"area: height", area, [](CSensor& s) { As<CSeArea>(s).halfHeight = 30.0f; }},
        {"area: radius", area, [](CSensor& s) { As<CSeArea>(s).radius = 70.0f; }},
        {"area: turn", area, [](CSensor& s) { As<CSeArea>(s).angle = 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TestPlaystate& play = Play();
        CSensor* sensor = c.make();
        // The sensor goes into the level snapshot, where Collect is expected to find it; the
        // elements of the test above go into the play state's own list.
        play.levelSnapshot->AddSensor(sensor);
        const Frame before = Hash(play, kHashSensor, int32_t(kHashedId));
        c.change(*sensor);
        EXPECT_NE(Hash(play, kHashSensor, int32_t(kHashedId)).entry, before.entry);
    }
    // Only the editor's resizing reads the area's aspect ratio.
    TestPlaystate& play = Play();
    CSeArea* sensor = area();
    play.levelSnapshot->AddSensor(sensor);
    // Keeps the whole hash, because the ratio may not show up anywhere in the frame.
    const uint64_t before = Hash(play, kHashSensor, int32_t(kHashedId)).whole;
    // 0.5 has to differ from the ratio a new area starts with, or the check proves nothing.
    sensor->aspectRatio = 0.5f;
    EXPECT_EQ(Hash(play, kHashSensor, int32_t(kHashedId)).whole, before);
}
