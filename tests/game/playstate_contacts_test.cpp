/*
 * Drives the play state's contact handling with hand-made collisions and checks what they do to
 * units, drones, elements, scores and the event queue. A test builds a level with MakePlay, adds
 * the players it needs before their units, places elements, then passes OnContact two bodies, each
 * as a kind and an object address. Results are read back from the bodies themselves and from the
 * game module, where a posted contact shows up as two events, one for each side taken as A.
 * Because the queue keeps growing within a test, later event counts include earlier contacts.
 */
#include <cstring>

#include "elements/preset.h"
#include "engine/core/random.h"
#include "game/projectile.h"
#include "tests/game/play_rules_fixture.h"

namespace {

// An element that counts what touched it and dies of its first hit.
class TouchedElement : public TestElement {
public:
    TouchedElement(uint32_t id, NX_CScriptEngine* engine, std::string name)
        : TestElement(id, 1, engine, std::move(name)) {}
    // The answer goes out two ways: the return value is 1 for any hit, while the out parameter
    // tells the caller whether the hit is fatal.
    uint32_t OnHit(uint32_t& dies) override {
        ++hits;
        dies = diesOfHit;
        return 1;
    }
    void OnWallContact() override { ++wallContacts; }
    int32_t hits = 0;
    int32_t wallContacts = 0;
    // Read at the moment of the hit, so a test can set it to 0 after the element has been added
    // and get one that survives.
    uint32_t diesOfHit = 1;
};

class ContactTest : public PlayRulesTest {
protected:
    // The raw pointer is handed to the play state and callers get only a reference, so it is good
    // only while the level keeps the element. Position and spawned are set before the element
    // joins the level.
    TouchedElement& AddElement(std::string name = "crate", Vec3 at = {40.0f, 50.0f, 0.0f}) {
        TouchedElement* element = new TouchedElement(Play().NextElementId(), &scripts, std::move(name));
        element->graphic->position = at;
        element->spawned = 1;
        Play().AddElement(element, 0);
        return *element;
    }
    // Dereferences without a check, so the unit must have been given a drone at that index.
    static CDrone& Drone(CKeltoUnit& unit, int32_t index = 0) { return *unit.droneGroup->drones.Get<CDrone>(index); }
    // A contact carries its objects as plain integers, which lose their type; the kind passed next
    // to the address must therefore match the object.
    static uintptr_t Of(const void* object) { return reinterpret_cast<uintptr_t>(object); }
    static int32_t KindOf(const CKeltoUnit& unit) { return unit.body->typeId; }

    int32_t EventCount() const { return gameModule->GetEventCount(); }
    const CGameEvent& Event(int32_t index) const { return *gameModule->GetEventAt(index); }
    // The value of a key in an event; "" when it has none.
    static std::string Value(const CGameEvent& event, const char* key) {
        // Keys are filled from the front, so the first empty one ends the search. The comparison
        // is exact and keys are stored with their quotes, so callers must pass the quotes too.
        for (int32_t i = 0; i < kGameEventPairs && event.keys[i][0]; ++i)
            if (std::strcmp(event.keys[i], key) == 0)
                return event.values[i];
        return "";
    }
};

TEST_F(ContactTest, EveryCollisionIsPostedTwiceWithAAndBSwappedAndItsQuotesKept) {
    MakePlay(2);
    CPlayer& ann = AddPlayer(0);
    AddPlayer(1);
    (void)ann;
    // The id 7 is what ties the preset to the element below: the event finds the preset's name
    // through presetId.
    CPreset* preset = new CPreset(7, 1, "Big \"Crate\"", 0);
    Play().AddPreset(preset, 0);
    CKeltoUnit& unit = AddUnit(0, {10.0f, 20.0f, 0.0f});
    TouchedElement& element = AddElement("box1", {-3.5f, 8.25f, 0.0f});
    element.presetId = 7;
    element.diesOfHit = 0;
    // The element is passed first on purpose, to show that the order of A and B does not follow
    // the order of the arguments.
    Play().OnContact(kCollisionKindElement, Of(&element), KindOf(unit), Of(&unit), 1.0f);
    ASSERT_EQ(EventCount(), 2);
    const CGameEvent& forward = Event(0);
    const CGameEvent& mirrored = Event(1);
    EXPECT_STREQ(forward.name, "\"collision\"");
    EXPECT_EQ(Value(forward, "\"objectAType\""), "\"player\"") << "the unit is A: the lower kind comes first";
    EXPECT_EQ(Value(forward, "\"objectAName\""), "\"player1\"");
    EXPECT_EQ(Value(forward, "\"objectAPos\""), Value(mirrored, "\"objectBPos\""));
    EXPECT_EQ(Value(forward, "\"objectBType\""), "\"enemy\"");
    // Only x and y are written, with two decimals: -3.5 becomes -3.50.
    EXPECT_EQ(Value(forward, "\"objectBPos\""), "-3.50, 8.25");
    // Text values are wrapped in quotes and quotes inside them are escaped, so a name with quotes
    // of its own stays one value.
    EXPECT_EQ(Value(forward, "\"objectBPreset\""), "\"Big \\\"Crate\\\"\"");
    EXPECT_EQ(Value(forward, "\"objectBName\""), "\"box1\"");
    EXPECT_EQ(Value(forward, "\"objectADamaged\""), "true") << "the shell took the hit";
    EXPECT_EQ(Value(forward, "\"objectBDestroyed\""), Value(mirrored, "\"objectADestroyed\""));
    EXPECT_EQ(Value(mirrored, "\"objectAType\""), "\"enemy\"");
    EXPECT_EQ(Value(mirrored, "\"objectBType\""), "\"player\"");
    EXPECT_EQ(Value(mirrored, "\"objectBDamaged\""), "true");
    EXPECT_EQ(Value(mirrored, "\"objectAName\""), "\"box1\"");
}

TEST_F(ContactTest, InSinglePlayerDronesNeverHurtUnitsButUnitElementContactsStillPostEvents) {
    MakePlay(1);
    AddPlayer(0);
    AddPlayer(1);
    CKeltoUnit& a = AddUnit(0, {}, 2);
    CKeltoUnit& b = AddUnit(1, {100.0f, 0.0f, 0.0f}, 2);
    // Three pairings of two different players' bodies follow: drone with unit, drone with drone,
    // unit with unit. None may hurt anything or post an event here.
    Play().OnContact(0, Of(&Drone(a)), KindOf(b), Of(&b), 1.0f);
    Play().OnContact(0, Of(&Drone(a)), 1, Of(&Drone(b)), 1.0f);
    Play().OnContact(KindOf(a), Of(&a), KindOf(b), Of(&b), 1.0f);
    EXPECT_FALSE(b.dead);
    EXPECT_EQ(b.shellLevel, 1);
    EXPECT_EQ(Drone(a).state, kDroneActive);
    EXPECT_EQ(Drone(b).state, kDroneActive);
    EXPECT_EQ(EventCount(), 0);

    // The same level does post for a unit and an element, so the zero above comes from the kinds
    // of the bodies and not from events being off.
    TouchedElement& element = AddElement();
    Play().OnContact(KindOf(a), Of(&a), kCollisionKindElement, Of(&element), 1.0f);
    EXPECT_EQ(EventCount(), 2);
}

TEST_F(ContactTest, ContactRulesByBodyKind) {
    // One contact on a fresh level of two players per case: 0 and 1 in
    // different teams, 2 in 0's team.
    enum Body { kDroneA, kDroneB, kDroneMate, kUnitA, kUnitB, kUnitMate, kElement, kDeadElement, kWall, kGuardedB };
    // The expectations are checked in every row, even for bodies that take no part: unit 0's drone
    // must then stay active and the element unhit.
    struct Case {
        const char* name;
        Body first, second;
        int32_t events;
        bool unitBHurt;    // unit B lost its shell level or died
        uint32_t droneAState;
        bool elementHit;
    };
    // Events and damage are separate results. Two clashing drones go idle without an event, while
    // two units that touch post a pair unhurt. A dead element posts for a unit but not for a
    // drone, and protection spares the drone that hits, not the unit, which still counts as hurt.
    const std::vector<Case> cases = {
        {"drone against an enemy unit", kDroneA, kUnitB, 2, true, kDroneStray, false},
        {"unit against a drone, either order", kUnitB, kDroneA, 2, true, kDroneStray, false},
        {"drone against a protected unit: the drone stays", kDroneA, kGuardedB, 2, true, kDroneActive, false},
        {"drone against a team mate's unit", kDroneA, kUnitMate, 0, false, kDroneActive, false},
        {"drone against its own unit", kDroneA, kUnitA, 0, false, kDroneActive, false},
        {"drones of two teams clash", kDroneA, kDroneB, 0, false, kDroneIdle, false},
        {"drones of one team do not", kDroneA, kDroneMate, 0, false, kDroneActive, false},
        {"unit against unit", kUnitA, kUnitB, 2, false, kDroneActive, false},
        {"drone against an element", kDroneA, kElement, 2, false, kDroneDead, true},
        {"drone against a dead element", kDroneA, kDeadElement, 0, false, kDroneActive, false},
        {"unit against a dead element", kUnitA, kDeadElement, 2, false, kDroneActive, false},
        {"element against a wall", kElement, kWall, 0, false, kDroneActive, false},
        {"element against element without the flag", kElement, kDeadElement, 0, false, kDroneActive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row builds its level anew, so the references below are valid for one pass only.
        MakePlay(2);
        CTeam& red = AddTeam(1);
        CTeam& blue = AddTeam(2);
        AddPlayer(0, kDeathRespawn, &red);
        AddPlayer(1, kDeathRespawn, &blue);
        AddPlayer(2, kDeathRespawn, &red);
        CKeltoUnit& a = AddUnit(0, {}, 1);
        CKeltoUnit& b = AddUnit(1, {100.0f, 0.0f, 0.0f}, 1);
        CKeltoUnit& mate = AddUnit(2, {-100.0f, 0.0f, 0.0f}, 1);
        TouchedElement& element = AddElement("e1");
        TouchedElement& dead = AddElement("e2");
        dead.dead = 1;
        // Anything posted during set-up or by an earlier row must not count towards this row's
        // events.
        gameModule->ClearGameEvents();
        // Turns a row's body into the kind and address OnContact wants. It may also change the
        // body, as kGuardedB does, so it has to run before the contact.
        const auto body = [&](Body which, int32_t& kind, uintptr_t& object) {
            switch (which) {
            // A drone's kind is the index of its player: 0, 1 and 2 for the three units here.
            case kDroneA: kind = 0, object = Of(&Drone(a)); break;
            case kDroneB: kind = 1, object = Of(&Drone(b)); break;
            case kDroneMate: kind = 2, object = Of(&Drone(mate)); break;
            case kUnitA: kind = KindOf(a), object = Of(&a); break;
            case kUnitB: kind = KindOf(b), object = Of(&b); break;
            case kUnitMate: kind = KindOf(mate), object = Of(&mate); break;
            case kElement: kind = kCollisionKindElement, object = Of(&element); break;
            case kDeadElement: kind = kCollisionKindElement, object = Of(&dead); break;
            // A wall has no object behind it, so its address is 0 and the kind alone identifies
            // it.
            case kWall: kind = 501, object = 0; break;
            case kGuardedB: b.hitProtection = 70, kind = KindOf(b), object = Of(&b); break;
            }
        };
        int32_t kind1 = 0, kind2 = 0;
        uintptr_t object1 = 0, object2 = 0;
        body(c.first, kind1, object1);
        body(c.second, kind2, object2);
        const int32_t levelBefore = b.shellLevel;
        Play().OnContact(kind1, object1, kind2, object2, 1.0f);
        EXPECT_EQ(EventCount(), c.events);
        // Either outcome counts as hurt: a lower shell level than just before the contact, or
        // death.
        EXPECT_EQ(b.shellLevel < levelBefore || b.dead, c.unitBHurt);
        EXPECT_EQ(Drone(a).state, c.droneAState);
        EXPECT_EQ(element.hits > 0, c.elementHit);
        EXPECT_EQ(element.wallContacts, c.first == kElement && c.second == kWall ? 1 : 0);
        EXPECT_FALSE(mate.dead);
    }
}

TEST_F(ContactTest, AnElementContactWithAnAlreadyDeadElementPostsEventsForUnitsOnlyUndamaged) {
    MakePlay(1);
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0, {}, 1);
    TouchedElement& element = AddElement();
    element.dead = 1;
    // The drone's contact comes first and must leave the queue empty, so the two events counted
    // next belong to the unit alone.
    Play().OnContact(0, Of(&Drone(unit)), kCollisionKindElement, Of(&element), 1.0f);
    EXPECT_EQ(EventCount(), 0);
    Play().OnContact(kCollisionKindElement, Of(&element), KindOf(unit), Of(&unit), 1.0f);
    ASSERT_EQ(EventCount(), 2);
    EXPECT_EQ(Value(Event(0), "\"objectADamaged\""), "false");
    // Destroyed reports the element's state and not the effect of this contact: it was dead
    // beforehand and its OnHit is never called.
    EXPECT_EQ(Value(Event(0), "\"objectBDestroyed\""), "true");
    EXPECT_EQ(element.hits, 0);
    EXPECT_EQ(unit.shellLevel, 1);
}

TEST_F(ContactTest, ADroneThatDestroysAnEnemyEarnsItsUnitTheKill) {
    MakePlay(1);
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0, {}, 1);
    TouchedElement& element = AddElement();
    element.flags |= kEnemyFlagKilledByHit;
    element.pointValue = 30;
    Play().OnContact(0, Of(&Drone(unit)), kCollisionKindElement, Of(&element), 1.0f);
    EXPECT_EQ(element.dead, 1u);
    EXPECT_EQ(Drone(unit).state, kDroneDead);
    ASSERT_EQ(EventCount(), 2);
    EXPECT_EQ(Value(Event(0), "\"objectAType\""), "\"drone\"");
    EXPECT_EQ(Value(Event(0), "\"objectADestroyed\""), "true");
    EXPECT_EQ(Value(Event(0), "\"objectBDestroyed\""), "true");
    // The kill is the unit's: counted, and its points at the player's multiplier.
    const CPlayerRecord& record = *players->localRecord;
    // The drone itself is lost in the hit, yet the kill and its 30 points still reach the player's
    // record.
    EXPECT_EQ(record.counters[kKillCounter], 1);
    EXPECT_EQ(record.GetScore(), 30);
    EXPECT_EQ(Play().popupTexts.GetCount(), 1);

    // An element that ignores drones is not hit, but the contact is posted.
    CKeltoUnit& other = AddUnit(0, {}, 1);
    TouchedElement& shielded = AddElement("shielded");
    // Both flags are set to show which wins: ignoring hits beats being killed by one.
    shielded.flags |= kEnemyFlagIgnoresHits | kEnemyFlagKilledByHit;
    Play().OnContact(0, Of(&Drone(other)), kCollisionKindElement, Of(&shielded), 1.0f);
    EXPECT_EQ(shielded.hits, 0);
    EXPECT_EQ(Drone(other).state, kDroneActive);
    EXPECT_EQ(EventCount(), 4);

    // A hit the element survives earns nothing.
    TouchedElement& tough = AddElement("tough");
    tough.flags |= kEnemyFlagKilledByHit;
    tough.pointValue = 30;
    tough.diesOfHit = 0;
    // The drone of the last contact can be used again because the shielded element left it active.
    // This time it is lost although the element lives on.
    Play().OnContact(0, Of(&Drone(other)), kCollisionKindElement, Of(&tough), 1.0f);
    EXPECT_EQ(tough.hits, 1);
    EXPECT_EQ(Drone(other).state, kDroneDead);
    EXPECT_EQ(record.counters[kKillCounter], 1);
    EXPECT_EQ(record.GetScore(), 30);

    // A shield that kills drones: they are lost against it while it holds, and the element stays.
    for (const uint32_t invincible : {1u, 0u}) {
        // Each pass needs a new unit, since the drone dies whether the guard is invincible or
        // open.
        CKeltoUnit& guarded = AddUnit(0, {}, 1);
        TouchedElement& guard = AddElement(invincible ? "guard" : "open");
        guard.flags |= kEnemyFlagKillsDronesShielded;
        guard.diesOfHit = 0;
        guard.invincibleNow = invincible;
        Play().OnContact(0, Of(&Drone(guarded)), kCollisionKindElement, Of(&guard), 1.0f);
        EXPECT_EQ(Drone(guarded).state, kDroneDead);
        EXPECT_EQ(guard.hits, invincible ? 0 : 1) << "only an open guard is hit";
        EXPECT_EQ(guard.dead, 0u);
    }
}

TEST_F(ContactTest, ADroneThatKillsAUnitFragsItsPlayer) {
    MakePlay(2);
    AddPlayer(0);
    AddPlayer(1);
    NamePlayer(0, "Ann");
    NamePlayer(1, "Bo");
    CKeltoUnit& a = AddUnit(0, {}, 1);
    CKeltoUnit& b = AddUnit(1, {100.0f, 0.0f, 0.0f});
    // At this level a single drone hit is enough to kill the unit.
    b.SetLevel(0, 1);
    Play().OnContact(0, Of(&Drone(a)), KindOf(b), Of(&b), 1.0f);
    EXPECT_TRUE(b.dead);
    EXPECT_EQ(players->localRecord->counters[kFragCounter], 1);
    // The names set above appear in the chat line, the drone's player first and the victim second.
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{"Ann fragged Bo"}));
    ASSERT_EQ(EventCount(), 2);
    EXPECT_EQ(Value(Event(0), "\"objectBDestroyed\""), "true");
    EXPECT_EQ(Value(Event(0), "\"objectBDamaged\""), "true");
    EXPECT_EQ(Value(Event(0), "\"objectADamaged\""), "true") << "the drone is cut off";
}

TEST_F(ContactTest, DroneWallContactsCountForTheUnitAndJitterWhileItIsActive) {
    MakePlay(1);
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0, {}, 1);
    CDrone& drone = Drone(unit);
    // The wall is passed first here and second further down, so the contact must work in either
    // order.
    Play().OnContact(501, 0, 0, Of(&drone), 1.0f);
    EXPECT_EQ(unit.contactCount, 1);
    EXPECT_EQ(drone.strain, 0.0f) << "no jitter while activity is low";

    unit.activityHigh = 1;
    unit.activityLevel = 1.0f;
    // A fixed seed makes the 50 random jitters the same on every run.
    SeedRand(5);
    for (int32_t i = 0; i < 50; ++i) {
        // Strain is put back before each contact, so the bounds describe one jitter: it adds
        // between 0 and 0.75, giving at most 1.25.
        drone.strain = 0.5f;
        Play().OnContact(0, Of(&drone), 501, 0, 1.0f);
        EXPECT_GE(drone.strain, 0.5f);
        EXPECT_LE(drone.strain, 1.25f);
    }
    // One contact at low activity plus the 50 from the loop: the count goes up whether or not
    // there is jitter.
    EXPECT_EQ(unit.contactCount, 51);
    // A protected drone leaves the unit's count alone, but its wall timer
    // starts again all the same.
    drone.protect = 1;
    // Any value other than 0 will do, so that the restart can be seen.
    drone.wallTimer = 40;
    Play().OnContact(0, Of(&drone), 501, 0, 1.0f);
    EXPECT_EQ(unit.contactCount, 51);
    EXPECT_EQ(drone.wallTimer, 0);
}

TEST_F(ContactTest, ADronesWallTimerCountsFramesSinceItLastTouchedAWall) {
    MakePlay(1);
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0, {}, 1);
    CDrone& drone = Drone(unit);
    // The starting value is read, not assumed, so the test depends only on the timer growing by
    // one per Update.
    const int32_t before = drone.wallTimer;
    for (int32_t i = 0; i < 3; ++i)
        drone.Update();
    EXPECT_EQ(drone.wallTimer, before + 3);
    Play().OnContact(0, Of(&drone), 501, 0, 1.0f);
    EXPECT_EQ(drone.wallTimer, 0);
    drone.Update();
    EXPECT_EQ(drone.wallTimer, 1);
    // Starting at the cap saves running that many frames; one more Update must leave the value as
    // it is.
    drone.wallTimer = kDroneWallTimerCap;
    drone.Update();
    EXPECT_EQ(drone.wallTimer, kDroneWallTimerCap) << "a long level does not wrap it";
}

TEST_F(ContactTest, ElementPairsPostEventsOnlyWithTheFlagAndWhileBothLive) {
    MakePlay(1);
    TouchedElement& first = AddElement("a");
    TouchedElement& second = AddElement("b");
    Play().OnContact(kCollisionKindElement, Of(&first), kCollisionKindElement, Of(&second), 1.0f);
    EXPECT_EQ(EventCount(), 0);
    Play().hud.elementCollisionEvents = 1;
    Play().OnContact(kCollisionKindElement, Of(&first), kCollisionKindElement, Of(&second), 1.0f);
    ASSERT_EQ(EventCount(), 2);
    // Both bodies have the same kind here, so the first event keeps the order of the call and the
    // second swaps it.
    EXPECT_EQ(Value(Event(0), "\"objectAName\""), "\"a\"");
    EXPECT_EQ(Value(Event(1), "\"objectAName\""), "\"b\"");
    second.dead = 1;
    Play().OnContact(kCollisionKindElement, Of(&first), kCollisionKindElement, Of(&second), 1.0f);
    // Still the two events from before: the dead partner silences the pair even with the flag on.
    EXPECT_EQ(EventCount(), 2);
    // Posting is all that happens between elements; neither one's OnHit is called.
    EXPECT_EQ(first.hits + second.hits, 0);
}

TEST_F(ContactTest, AShotThatHitsAUnitIsPostedWithTheFiringPresetsName) {
    MakePlay(1);
    AddPlayer(0);
    Play().AddPreset(new CPreset(9, 1, "Turret", 0), 0);
    CKeltoUnit& unit = AddUnit(0);
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The closing 9 matches the id of the preset added above, which is how the event gets the name
    // Turret, while "gun" becomes the object's own name. The shot is a local that never joins the
    // level, so the events are posted directly instead of through OnContact.
    CProjectile shot(nullptr, colour, 2.0f, {1.0f, 2.0f, 0.0f}, {}, 0.0f, 10, "gun", 9);
    Play().PostCollisionEvents(KindOf(unit), kCollisionKindShot, &unit, &shot, 1, 0, 0, 0);
    ASSERT_EQ(EventCount(), 2);
    EXPECT_EQ(Value(Event(0), "\"objectBType\""), "\"shot\"");
    EXPECT_EQ(Value(Event(0), "\"objectBPreset\""), "\"Turret\"");
    EXPECT_EQ(Value(Event(0), "\"objectBName\""), "\"gun\"");
    // With one object null, neither event of the pair is posted, not even the one that has the
    // unit as A.
    Play().PostCollisionEvents(KindOf(unit), kCollisionKindShot, &unit, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(EventCount(), 2) << "a missing object posts nothing";
}

}  // namespace
