/*
 * Exercises the lists a level state keeps: how objects get in, are refused, numbered, found and
 * taken out again. Each test starts from a fresh state made by MakeState, and those that add
 * hulls, doors or sensors also load an empty level, because these are held by parts that exist
 * only once a level is loaded. Edit mode is global and changes both a limit and an order, so the
 * tests that switch it on destroy the state and clear the mode before their next pass.
 */
#include <functional>
#include <string>

#include "elements/element_types.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "game/projectile.h"
#include "tests/game/level_fixture.h"

namespace {

// A hull with count corners.
CHull* HullOf(int32_t count) {
    CHull* hull = new CHull(0);
    for (int32_t i = 0; i < count; ++i)
        hull->AddNode(float(i), 0.0f);
    return hull;
}

}  // namespace

// Each list fills to its limit; with the check the next object is refused
// and stays with the caller, without it the object is taken anyway.
TEST_F(LevelTest, ListsRefuseObjectsBeyondTheirLimitsOnlyWhenChecking) {
    // One row per list. The editor flag is needed because the unit limit depends on the mode: 8 in
    // play, 100 in the editor.
    struct Case {
        const char* list;
        bool editor;
        int32_t limit;
        std::function<uint32_t(CLevelstate&, uint32_t)> addOne;  // adds a new object; deletes it when refused
    };
    // Generic over the object's type, so each row deletes a refused object through its own class.
    // An accepted object is left alone, since the level holds it from then on.
    auto keep = [](uint32_t added, auto* object) {
        if (!added)
            delete object;
        return added;
    };
    const Case cases[] = {
        {"units in play", false, 8,
         [&](CLevelstate& l, uint32_t check) {
             CKeltoUnit* u = new CKeltoUnit(0, {}, 0, 0, 1, "", 1);
             return keep(l.AddUnit(u, check), u);
         }},
        {"units in the editor", true, 100,
         [&](CLevelstate& l, uint32_t check) {
             CKeltoUnit* u = new CKeltoUnit(0, {}, 0, 0, 1, "", 1);
             return keep(l.AddUnit(u, check), u);
         }},
        {"elements", false, 1000,
         [&](CLevelstate& l, uint32_t check) {
             TestElement* e = new TestElement(1, 33);
             return keep(l.AddElement(e, check), e);
         }},
        {"projectiles", false, 5000,
         [&](CLevelstate& l, uint32_t check) {
             const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
             CProjectile* p = new CProjectile(nullptr, white, 3.0f, {}, {}, 0.0f, 0, "", 0);
             return keep(l.AddProjectile(p, check), p);
         }},
        {"bots", false, 5,
         [&](CLevelstate& l, uint32_t check) {
             TestBot* b = new TestBot(nullptr, "");
             return keep(l.AddBot(b, check), b);
         }},
        {"presets", false, 500,
         [&](CLevelstate& l, uint32_t check) {
             // Every preset here has id 2 and the name "p", so filling the list to 500 also relies
             // on duplicates being accepted; only the count may cause a refusal.
             CPreset* p = new CPreset(2, 33, "p", 0);
             return keep(l.AddPreset(p, check), p);
         }},
        {"hulls", false, 1000,
         [&](CLevelstate& l, uint32_t check) {
             CHull* h = new CHull(0);
             return keep(l.AddHull(h, check), h);
         }},
        {"doors", false, 100,
         [&](CLevelstate& l, uint32_t check) {
             CDoor* d = new CDoor(0, 0, 0);
             return keep(l.AddDoor(d, check), d);
         }},
        {"sensors", false, 1000,
         [&](CLevelstate& l, uint32_t check) {
             TestSensor* s = new TestSensor(1);
             return keep(l.AddSensor(s, check), s);
         }},
    };
    for (const Case& c : cases) {
        // The mode is set before the state is made and the level is read, so the whole case runs
        // under it.
        if (c.editor)
            PretendEditor();
        TestLevelstate& level = MakeState();
        // Without a loaded level the hull, door and sensor rows would be refused on their first
        // object, whatever their limit.
        LoadEmptyLevel(level);
        // A level that was read holds its default presets already.
        const int32_t held = std::string(c.list) == "presets" ? level.presets.GetCount() : 0;
        // Objects already held count towards the limit: with 8 presets held, the loop adds 492 to
        // reach 500.
        for (int32_t i = held; i < c.limit; ++i)
            ASSERT_EQ(c.addOne(level, 1), 1u) << c.list << " " << i;
        // The refusal is tried first, on a list that is exactly full; the unchecked add then takes
        // it to one above the limit.
        EXPECT_EQ(c.addOne(level, 1), 0u) << c.list;
        EXPECT_EQ(c.addOne(level, 0), 1u) << c.list;
        state.reset();
        // The next row would otherwise run as the editor too. The pointer also leads into this
        // fixture object, so it must not outlive the test.
        g_EditMode = nullptr;
    }
}

TEST_F(LevelTest, NullObjectsAndMissingLevelPartsAreRefused) {
    TestLevelstate& level = MakeState();
    // The check is off in all these calls, so a refusal can't come from a full list.
    EXPECT_EQ(level.AddUnit(nullptr, 0), 0u);
    EXPECT_EQ(level.AddElement(nullptr, 0), 0u);
    EXPECT_EQ(level.AddPreset(nullptr, 0), 0u);
    // A refused preset must not be announced through PresetsChanged either.
    EXPECT_EQ(level.presetChanges, 0);
    // No level loaded: no geometry and no snapshot to hold them.
    CHull hull(1);
    // These objects live on the stack, which is fine only because the level refuses them and so
    // never holds them.
    CDoor door(0, 0, 0);
    TestSensor sensor(1);
    EXPECT_EQ(level.AddHull(&hull, 0), 0u);
    EXPECT_EQ(level.AddDoor(&door, 0), 0u);
    EXPECT_EQ(level.AddSensor(&sensor, 0), 0u);
    EXPECT_EQ(level.FindHullById(1), nullptr);
    EXPECT_EQ(level.FindSensorById(1), nullptr);
}

// The limit of 5000 is on the sum over all hulls, and reaching it exactly is allowed: 4990 + 10
// fits, while 4991 + 10 = 5001 does not.
TEST_F(LevelTest, HullNodesAreLimitedOverTheWholeLevel) {
    TestLevelstate& level = MakeState();
    LoadEmptyLevel(level);
    ASSERT_EQ(level.AddHull(HullOf(4990), 1), 1u);
    CHull* ten = HullOf(10);
    EXPECT_EQ(level.AddHull(ten, 1), 1u);  // exactly 5000
    EXPECT_EQ(level.levelGeometry->CountHullNodes(), 5000);

    level.ClearLevel(0);
    LoadEmptyLevel(level);
    ASSERT_EQ(level.AddHull(HullOf(4991), 1), 1u);
    ten = HullOf(10);
    EXPECT_EQ(level.AddHull(ten, 1), 0u);
    // The refused hull still belongs to the test, so the same object can be offered again; this
    // time the level takes it and nothing is left to delete.
    EXPECT_EQ(level.AddHull(ten, 0), 1u);
}

TEST_F(LevelTest, CheckpointsRunFirstInPlayAndInOrderInTheEditor) {
    for (bool editor : {false, true}) {
        if (editor)
            PretendEditor();
        TestLevelstate& level = MakeState();
        level.AddElement(new TestElement(1, 33), 1);
        level.AddElement(new TestElement(2, 38), 1);
        level.AddElement(new TestElement(3, kElementCheckpoint), 1);
        // The checkpoint is added last. In play it moves to the front, giving the ids 3, 1, 2; in
        // the editor the order stays 1, 2, 3.
        const int32_t at = editor ? 2 : 0;
        EXPECT_EQ(level.elements.Get<CEnemy>(at)->elementId, 3u) << editor;
        EXPECT_EQ(level.elements.Get<CEnemy>(editor ? 0 : 1)->elementId, 1u) << editor;
        state.reset();
        g_EditMode = nullptr;
    }
}

TEST_F(LevelTest, NewIdsFillTheFirstGap) {
    TestLevelstate& level = MakeState();
    // An empty list gives 2, not 1, because 1 is the id of the built-in player spawn preset.
    EXPECT_EQ(level.NewPresetId(), 2);
    EXPECT_EQ(level.NewUnitSlot(), 0);
    // With 2, 3 and 5 taken, the first gap is 4.
    for (int32_t id : {2, 3, 5})
        level.AddPreset(new CPreset(id, 33, "p", 0), 1);
    EXPECT_EQ(level.NewPresetId(), 4);
    level.AddUnit(new CKeltoUnit(0, {}, 0, 0, 1, "", 1), 1);
    // The first argument is the slot and the third the player. Slots 0 and 2 are taken, so 1 is
    // free, although players 0 and 1 are both present.
    level.AddUnit(new CKeltoUnit(2, {}, 1, 0, 1, "", 1), 1);
    EXPECT_EQ(level.NewUnitSlot(), 1);

    // These ids advance with each call even though nothing is added in between, unlike the preset
    // ids and unit slots, which are worked out from what the list holds.
    EXPECT_EQ(level.NextElementId(), 1u);
    EXPECT_EQ(level.NextElementId(), 2u);
    EXPECT_EQ(level.NextNodeId(), 1u);
    EXPECT_EQ(level.NextHullId(), 1u);
    EXPECT_EQ(level.NextSensorId(), 1u);
    EXPECT_EQ(level.NextDoorId(), 1u);
}

TEST_F(LevelTest, DefaultPresetsAreMadeOncePerLevel) {
    TestLevelstate& level = MakeState();
    level.CreateDefaultPresets();
    level.CreateDefaultPresets();
    // The second call adds nothing and announces nothing, so both counts stay at 8 rather than 16.
    ASSERT_EQ(level.presets.GetCount(), 8);
    EXPECT_EQ(level.presetChanges, 8);
    struct Expected {
        int32_t id;
        uint32_t type;
        const char* name;
    };
    // Apart from the player spawn, a built-in id is the negated type minus one: type 23 gives -24.
    // The rows are in list order, which the loop compares by index.
    const Expected expected[] = {{1, 0, "Player Spawn"},        {-24, 23, "Spawner"}, {-21, 20, "Checkpoint"},
                                 {-20, 19, "Level End"},        {-38, 37, "Bonus Generator"}, {-32, 31, "Music"},
                                 {-25, 24, "Script Position"}, {-23, 22, "Script Launcher"}};
    for (int32_t i = 0; i < 8; ++i) {
        const CPreset* preset = level.presets.Get<CPreset>(i);
        EXPECT_EQ(preset->id, expected[i].id) << i;
        EXPECT_EQ(preset->elementType, expected[i].type) << i;
        EXPECT_STREQ(preset->name, expected[i].name) << i;
        EXPECT_EQ(preset->builtIn, 1u) << i;
    }
    EXPECT_EQ(level.FindPlayerSpawnPreset(), level.presets.Get<CPreset>(0));
    // The negative ids don't take part in the search for a gap; only 1 is in use, so the answer is
    // 2.
    EXPECT_EQ(level.NewPresetId(), 2);

    // A level that dropped its presets on clearing but still counted them as made would end up
    // with none here.
    level.ClearLevel(0);
    level.CreateDefaultPresets();
    EXPECT_EQ(level.presets.GetCount(), 8);
}

TEST_F(LevelTest, PresetsAreFoundByIdNameAndCategory) {
    TestLevelstate& level = MakeState();
    level.CreateDefaultPresets();
    CPreset* enemy = new CPreset(2, 33, "Grunt", 0);
    CPreset* twin = new CPreset(2, 38, "Twin", 0);
    CPreset* mutant = new CPreset(3, 38, "Ball M1", 0);
    std::strcpy(mutant->baseName, "Ball");  // its base is gone: a mutation
    // The mutation goes in ahead of the others, so the category search meets it before "Grunt" and
    // has to skip it to return the right preset.
    level.AddPreset(mutant, 1);
    level.AddPreset(enemy, 1);
    level.AddPreset(twin, 1);

    EXPECT_EQ(level.FindPresetById(2), enemy);  // the earliest of equal ids
    EXPECT_EQ(level.FindPresetById(0), nullptr);
    EXPECT_EQ(level.FindPresetByName("Grunt"), enemy);
    EXPECT_EQ(level.FindPresetByName("grunt"), nullptr);
    EXPECT_EQ(level.FindPresetByName(""), nullptr);
    EXPECT_EQ(level.FindPresetByName(nullptr), nullptr);
    EXPECT_EQ(level.FindPresetByCategory(0), enemy);  // the mutation is passed over
    EXPECT_EQ(level.FindPresetByCategory(4), level.FindPresetById(-32));
    EXPECT_EQ(level.FindPresetByCategory(1), nullptr);
    EXPECT_EQ(level.FindPresetByCategory(3), nullptr);  // gameplay presets exist, the category is not searched

    // A mutation whose base is present and alike is none.
    std::strcpy(mutant->baseName, "Twin");
    // "Twin" exists and shares type 38 with the mutant, so the base counts as alike. "Grunt"
    // exists too, but its type is 33, which makes the preset a mutation again.
    EXPECT_EQ(mutant->IsMutation(), 0u);
    std::strcpy(mutant->baseName, "Grunt");  // another type
    EXPECT_EQ(mutant->IsMutation(), 1u);
}

TEST_F(LevelTest, RemovePresetKeepsTheOrderOfTheRest) {
    TestLevelstate& level = MakeState();
    CPreset* a = new CPreset(2, 33, "a", 0);
    CPreset* b = new CPreset(3, 33, "b", 0);
    CPreset* c = new CPreset(4, 33, "c", 0);
    for (CPreset* p : {a, b, c})
        level.AddPreset(p, 1);
    // Taking out the middle one shows that the later presets move up, rather than the last one
    // filling the hole as with drone groups.
    level.RemovePreset(b);
    ASSERT_EQ(level.presets.GetCount(), 2);
    EXPECT_EQ(level.presets.Get<CPreset>(0), a);
    EXPECT_EQ(level.presets.Get<CPreset>(1), c);
    CPreset stranger(9, 33, "x", 0);
    // A preset that was never listed, or null, leaves the list as it is.
    level.RemovePreset(&stranger);
    level.RemovePreset(nullptr);
    EXPECT_EQ(level.presets.GetCount(), 2);
}

TEST_F(LevelTest, FindersAnswerTheFirstMatch) {
    TestLevelstate& level = MakeState();
    LoadEmptyLevel(level);
    CKeltoUnit* first = new CKeltoUnit(0, {}, 4, 0, 1, "", 1);
    level.AddUnit(first, 1);
    // A second unit for player 4, so the lookup has to choose between two matches.
    level.AddUnit(new CKeltoUnit(1, {}, 4, 0, 1, "", 1), 1);
    TestElement* element = new TestElement(5, 33);
    TestSpawner* spawner = new TestSpawner(6);
    level.AddElement(element, 1);
    level.AddElement(spawner, 1);
    CHull* hull = new CHull(3);
    // The node ids are set by hand so that the lookups below have known numbers; the door is built
    // from the same two, 11 and 12.
    hull->AddNode(0, 0)->id = 11;
    CHullNode* node = hull->AddNode(1, 0);
    node->id = 12;
    level.AddHull(hull, 1);
    CDoor* door = new CDoor(11, 12, 0);
    door->id = 2;
    level.AddDoor(door, 1);
    TestSensor* sensor = new TestSensor(8);
    level.AddSensor(sensor, 1);

    EXPECT_EQ(level.FindUnitByPlayer(4), first);
    EXPECT_EQ(level.FindUnitByPlayer(1), nullptr);
    EXPECT_EQ(level.FindElementById(5), element);
    EXPECT_EQ(level.FindSpawnerById(6), spawner);
    EXPECT_EQ(level.FindSpawnerById(5), nullptr);  // not a spawner
    EXPECT_EQ(level.FindSpawnerById(0), nullptr);
    EXPECT_EQ(level.FindHullById(3), hull);
    EXPECT_EQ(level.FindHullNodeById(12), node);
    EXPECT_EQ(level.FindHullNodeById(13), nullptr);
    EXPECT_EQ(level.FindDoorById(2), door);
    EXPECT_EQ(level.FindSensorById(8), sensor);
    EXPECT_EQ(level.FindSensorById(0), nullptr);
}

TEST_F(LevelTest, DroneGroupsRegisterThemselves) {
    TestLevelstate& level = MakeState();
    // The constructor is handed no level and AddDroneGroup is not called, yet the group appears in
    // the list, so the state must be made first.
    CDroneGroup* a = new CDroneGroup(nullptr);
    CDroneGroup* b = new CDroneGroup(nullptr);
    CDroneGroup* c = new CDroneGroup(nullptr);
    ASSERT_EQ(level.droneGroups.GetCount(), 3);
    // The list goes from a, b, c to c, b: its order is not kept, so an index into it doesn't
    // survive a deletion.
    delete a;  // the last group takes its place
    ASSERT_EQ(level.droneGroups.GetCount(), 2);
    EXPECT_EQ(level.droneGroups.GetAt(0), c);
    EXPECT_EQ(level.droneGroups.GetAt(1), b);
    level.AddDroneGroup(nullptr);
    EXPECT_EQ(level.droneGroups.GetCount(), 2);
    // The remaining groups are deleted while the state still exists, since deleting a group
    // changes the level's list.
    delete b;
    delete c;
}
