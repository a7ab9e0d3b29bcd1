/*
 * Runs the level editor's hull tool and door tool against a real editor state that has loaded a
 * small level file, and checks their results with gtest. A test adds hulls and doors through the
 * editor, fills the tools' selection lists directly or by simulated clicks, and then calls an
 * operation or sends a command. It then reads back the level's lists, the selections and the codes
 * of the undo steps recorded since a baseline. The editor, its two tools and a default wall preset
 * are shared through the fixture and built anew for each test. Copying depends on order: the tools
 * duplicate first, then relink, then trim the selection to the copies.
 */
#include "editor/le_hull.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_style.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/transform_target.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_records.h"
#include "game/level_snapshot.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "game/shape_batch.h"
#include "tests/game/level_fixture.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Holds raw pointers into one editor that the inherited state object owns. They are valid from
// SetUp until TearDown resets that state, and the fixture frees none of the hulls, doors, sensors
// or presets it hands to the editor.
class LeHullTest : public LevelTest {
protected:
    // The order matters: the base fixture comes first because game is used right away, and the
    // level file must be on disk before the editor is constructed, since its load result is
    // checked directly afterwards. A fatal assertion here makes gtest skip the test body, so no
    // test runs with null tools.
    void SetUp() override {
        LevelTest::SetUp();
        // The collection name has to match the one in the file path and the level name the one in
        // the request, or the editor would look for another file. TearDown deletes this object.
        game->currentCollection = new CLevelCollection("Loaded");
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath("Loaded", "Walls"), LevelFileBytes(PlayableLevelHeader()));
        // The empty braces zero the fields that are not set below.
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", "Walls");
        state = std::make_unique<CLevelEditor>(request);
        // The downcast holds because the object was created as a CLevelEditor one line earlier;
        // state keeps the ownership.
        editor = static_cast<CLevelEditor*>(state.get());
        ASSERT_EQ(editor->loadResult, kResultSuccess);
        ASSERT_NE(editor->levelGeometry, nullptr);
        editor->snapToGrid = 0;
        // The flat view: no rebuilds, so the tests see the lists only.
        editor->viewFlag = 0;
        // The editor's own tools, as it installed them.
        hulls = GetHullTool(editor);
        doors = GetDoorTool(editor);
        ASSERT_NE(hulls, nullptr);
        ASSERT_NE(doors, nullptr);
        // Every hull that names no preset of its own uses this one. The baseline is taken after
        // it, so whatever adding the preset records does not show up in a test's steps.
        wall = AddWallPreset("Pillar", "");
        ForgetSteps();
    }
    // The editor is destroyed while the collection it was opened with still exists. The pointer is
    // cleared after the delete so that the base teardown does not meet a dangling one.
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // The steps the editor's history recorded since the last ForgetSteps.
    void ForgetSteps() { stepsBefore = editor->undoActions[0].GetCount(); }
    // Each history entry is read through its first 32-bit word, which is the step's code, from the
    // oldest new entry to the latest. With a baseline of 1 and 3 entries in the list, entries 1
    // and 2 are returned; without new entries the result is empty.
    std::vector<uint32_t> Steps() const {
        std::vector<uint32_t> codes;
        const NX_CPtrArray& list = editor->undoActions[0];
        for (int32_t i = stepsBefore; i < list.GetCount(); ++i)
            codes.push_back(*static_cast<const uint32_t*>(list.GetAt(i)));
        return codes;
    }

    // A non-empty base is how the tests set up a mutation, and an empty one gives a plain preset.
    // The check is an EXPECT because gtest's fatal assertions need a function that returns void.
    // The returned pointer dangles once the editor removes the preset, so tests that go that far
    // copy the id first.
    CPreset* AddWallPreset(const char* name, const char* base) {
        auto* preset = new CPreset(editor->NewPresetId(), kElementTypeWall, name, 0);
        std::snprintf(preset->baseName, sizeof preset->baseName, "%s", base);
        EXPECT_EQ(editor->AddPreset(preset, 1), 1u);
        return preset;
    }

    // The points become the ring in the given order, so a point's position in the list is its node
    // index. Hull and nodes take their ids from the editor's counters, which doors and hole links
    // later refer to. A null preset means the default wall.
    CHull* AddHull(const Points& points, CPreset* preset = nullptr) {
        auto* hull = new CHull(editor->NextHullId());
        for (const auto& [x, y] : points)
            hull->AddNode(x, y)->id = editor->NextNodeId();
        hull->presetId = uint32_t((preset ? preset : wall)->id);
        EXPECT_EQ(editor->AddHull(hull, 0), 1u);
        return hull;
    }

    // The corner order is relied on throughout: 0 is (x, y), 1 lies to its right, 2 is diagonally
    // opposite and 3 lies above 0. For two squares side by side, nodes 1 and 2 of the left one
    // therefore face nodes 0 and 3 of the right one.
    static Points Square(float x, float y, float size) {
        return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    }

    // The index is looked up in the ring as it is now, so it means another node after an
    // insertion, a merge or a deletion. Keep the pointer where the same node is needed later.
    static CHullNode* Node(CHull* hull, int32_t index) { return hull->nodes.Get<CHullNode>(index); }

    // Replaces the selection and keeps the given order, which matters for pairing doors and for
    // merging. It writes to the list directly, so neither the click logic nor the pickable filter
    // takes part.
    void Select(std::initializer_list<CHullNode*> nodes) {
        hulls->ClearSelection();
        for (CHullNode* node : nodes)
            hulls->selectedNodes.Add(node);
    }

    // The door stores node ids and a sensor id, where 0 stands for no sensor. The id alone is not
    // a live connection: tests that need one call SetLink on the door afterwards.
    CDoor* AddDoor(CHullNode* a, CHullNode* b, uint32_t sensor = 0) {
        auto* door = new CDoor(a->id, b->id, sensor);
        door->id = editor->NextDoorId();
        EXPECT_EQ(editor->AddDoor(door, 0), 1u);
        return door;
    }

    CSensor* AddSensor(uint32_t type, float x, float y) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{x, y, 0.0f});
        EXPECT_NE(sensor, nullptr);
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    }
    // Gives null when the slot holds a tool of another class, so callers assert on the result
    // before they use it.
    CLeSensor* SensorTool() const { return dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]); }

    // The property panel's row of that text; null when it has none.
    const CMenuItem* Row(const std::string& text) const {
        // The rows are those of the last built menu, so PropertyMenu has to run before this. The
        // std::string on the left makes this a comparison of characters, not of pointers, and the
        // first exact match wins.
        const CMenuPanel& panel = *editor->panel->Panel(kSlotPropertyPanel);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            if (text == panel.items->Get<CMenuItem>(i)->desc.text)
                return panel.items->Get<CMenuItem>(i);
        return nullptr;
    }

    int32_t HullCount() const { return editor->levelGeometry->hulls.GetCount(); }
    int32_t DoorCount() const { return editor->levelGeometry->doors.GetCount(); }

    // Queues one command and lets both tools look at the same queue, the hull tool first. The
    // queue holds raw pointers, so it is emptied once the command is deleted; otherwise the next
    // call would offer the tools a dangling entry.
    void Command(uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0, uint32_t word3 = 0) {
        auto* command = new EditorCommand{code, word1, word2, word3, 0};
        editor->commands.Add(command);
        hulls->ConsumeCommands();
        doors->ConsumeCommands();
        delete command;
        editor->commands.RemoveAll();
    }

    CLevelEditor* editor = nullptr;
    CLeHull* hulls = nullptr;
    CLeDoor* doors = nullptr;
    CPreset* wall = nullptr;
    // Length of the undo list at the last ForgetSteps; Steps skips that many entries.
    int32_t stepsBefore = 0;
};

// Three nodes are the minimum. Taking 2 of 5 leaves exactly 3 and the hull lives, while taking 2
// of 4 would leave 2, so the whole hull goes.
TEST_F(LeHullTest, DeletingNodesNeverLeavesAHullBelowThreeNodes) {
    struct Case {
        const char* what;
        int32_t nodes;
        std::vector<int32_t> deleted;
        int32_t nodesLeft;  // -1: the hull is gone
    } cases[] = {
        {"one of four nodes", 4, {1}, 3},
        {"two of four nodes", 4, {0, 2}, -1},
        {"two of five nodes", 5, {1, 3}, 3},
    };
    // Each round builds its own two hulls and removes them again, which lets the counts at the end
    // be compared with zero.
    for (const Case& c : cases) {
        Points points;
        // Alternating heights give a zigzag, (0, 0), (100, 100), (200, 0) and so on, so the points
        // do not all lie on one line.
        for (int32_t i = 0; i < c.nodes; ++i)
            points.push_back({100.0f * float(i), i % 2 ? 100.0f : 0.0f});
        CHull* hull = AddHull(points);
        CHull* outer = AddHull(Square(-500.0f, -500.0f, 2000.0f));
        outer->Link(hull->id);
        // The id is copied now because the hull may be destroyed by the deletion, and a lookup by
        // id is then the only valid way to ask for it.
        const uint32_t hullId = hull->id;
        // This door hangs on the first and last node, which the surviving cases do not delete. The
        // door on the outer hull is the control that has to remain in each case.
        AddDoor(Node(hull, 0), Node(hull, c.nodes - 1));
        AddDoor(Node(outer, 0), Node(outer, 1));
        hulls->ClearSelection();
        // The indices are turned into node pointers before anything is deleted, so a ring that
        // shrinks cannot shift them.
        for (int32_t index : c.deleted)
            hulls->selectedNodes.Add(Node(hull, index));
        EXPECT_EQ(hulls->DeleteSelection(), 1u) << c.what;
        EXPECT_EQ(hulls->GetCount(), 0) << c.what;
        CHull* found = editor->FindHullById(hullId);
        if (c.nodesLeft < 0) {
            EXPECT_EQ(found, nullptr) << c.what;
            EXPECT_FALSE(outer->IsLinked(hullId)) << c.what << ": its use as a hole goes with it";
            EXPECT_EQ(DoorCount(), 1) << c.what << ": its doors go with it";
        } else {
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(found->nodes.GetCount(), c.nodesLeft) << c.what;
            EXPECT_TRUE(outer->IsLinked(hullId)) << c.what;
            EXPECT_EQ(DoorCount(), 2) << c.what << ": the door's corners stayed";
            hulls->DeleteHull(found);
        }
        // With the last hull gone no door may be left either, which also checks that DeleteHull
        // takes a hull's doors along.
        hulls->DeleteHull(outer);
        EXPECT_EQ(HullCount(), 0) << c.what;
        EXPECT_EQ(DoorCount(), 0) << c.what;
    }
}

// The mutation's users are taken away one at a time: first a hull, then the second hull while
// placement still holds the preset, and finally everything. Only the last removal may take the
// preset with it.
TEST_F(LeHullTest, AMutationPresetGoesOnlyWithItsLastUser) {
    CPreset* mutation = AddWallPreset("Pillar 2", "Gone");
    ASSERT_TRUE(mutation->IsMutation());
    CHull* first = AddHull(Square(0, 0, 100), mutation);
    CHull* second = AddHull(Square(300, 0, 100), mutation);
    // Copied because the preset object may no longer exist when the last checks look for it.
    const int32_t id = mutation->id;
    const uint32_t firstId = first->id;

    // Two of four nodes would leave two, so this deletion removes the entire hull and with it one
    // user of the mutation.
    Select({Node(first, 0), Node(first, 1)});
    hulls->DeleteSelection();
    EXPECT_EQ(editor->FindHullById(firstId), nullptr);
    EXPECT_NE(editor->FindPresetById(id), nullptr) << "another hull uses it";

    // No hull uses the mutation after the next deletion. The preset chosen for placement has to
    // count as a user by itself.
    editor->placementPreset = mutation;
    Select({Node(second, 0), Node(second, 1)});
    hulls->DeleteSelection();
    EXPECT_NE(editor->FindPresetById(id), nullptr) << "placement uses it";

    CHull* third = AddHull(Square(600, 0, 100), mutation);
    editor->placementPreset = nullptr;
    // Goes through DeleteHull instead of the selection, so the clean-up of presets has to work on
    // that path as well. The default wall preset has no hull in this test and still has to stay.
    hulls->DeleteHull(third);
    EXPECT_EQ(editor->FindPresetById(id), nullptr) << "nothing uses it any more";
    EXPECT_NE(editor->FindPresetById(wall->id), nullptr) << "a plain preset is never removed";
}

// Only one preset is selected for removal, yet its mutation, the walls of both, their doors, a
// hole link, the door selection and the placement preset all have to follow.
TEST_F(LeHullTest, RemovingAWallPresetTakesItsWallsWithTheirDoorsAndHoleUses) {
    CPreset* doomed = AddWallPreset("Rock", "");
    CPreset* mutation = AddWallPreset("Rock 2", "Rock");
    const float noCollision = 0.0f;
    // The value is passed as a pointer with its size in bytes, which is why the zero lives in a
    // named float.
    mutation->holder->SetProperty(kHullPropertyCollision, &noCollision, int32_t(sizeof noCollision));
    ASSERT_TRUE(mutation->IsMutation()) << "the hull tool removes it with its last wall";
    CHull* rock = AddHull(Square(0, 0, 100), doomed);
    CHull* mutated = AddHull(Square(300, 0, 100), mutation);
    CHull* kept = AddHull(Square(600, 0, 100));
    CHull* outer = AddHull(Square(-500, -500, 2000));
    outer->Link(rock->id);
    // Everything that is about to be destroyed is remembered by id, because its pointers must not
    // be read after the removal.
    const uint32_t rockId = rock->id, mutatedId = mutated->id;
    const int32_t doomedId = doomed->id, mutationId = mutation->id;
    // The three doors cover the possible positions: one joins a removed wall to a kept one, the
    // next lies wholly on a removed wall, and the last touches the kept wall alone. One removed
    // corner is enough to take a door along, so just the last survives.
    CDoor* across = AddDoor(Node(rock, 1), Node(kept, 0));
    AddDoor(Node(mutated, 0), Node(mutated, 2));
    CDoor* survivor = AddDoor(Node(kept, 0), Node(kept, 1));
    // A door that goes away while selected must leave the tool's list too, or the list would hold
    // a dangling pointer. The placement preset set below is at the same risk.
    doors->selectedDoors.Add(across);
    editor->placementPreset = mutation;

    editor->presetSelection[0].Add(doomed);
    editor->RemoveSelectedPresets();

    EXPECT_EQ(editor->FindHullById(rockId), nullptr);
    EXPECT_EQ(editor->FindHullById(mutatedId), nullptr) << "the mutation's wall goes too";
    EXPECT_NE(editor->FindHullById(kept->id), nullptr);
    EXPECT_FALSE(outer->IsLinked(rockId)) << "its use as a hole goes with it";
    ASSERT_EQ(DoorCount(), 1) << "a door on a removed wall's corner goes with it";
    EXPECT_EQ(editor->levelGeometry->doors.Get<CDoor>(0), survivor);
    EXPECT_EQ(doors->GetCount(), 0);
    EXPECT_EQ(editor->FindPresetById(doomedId), nullptr);
    EXPECT_EQ(editor->FindPresetById(mutationId), nullptr);
    EXPECT_NE(editor->placementPreset, mutation);
    // The whole cascade is one step in the history; the hulls and doors it removes add none of
    // their own.
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kUndoRemovePreset});
}

// The pairs are A's node 1 with B's node 0 and A's node 2 with B's node 3, and each pair has to be
// closer than 50. With B's left side at 150 both distances are exactly 50 and the merge is
// refused, so the limit itself does not pass.
TEST_F(LeHullTest, TheMergeTestPairsTwoNeighbouringNodesOfEachHull) {
    struct Case {
        const char* what;
        float bx;                // B's left side
        float shiftB2;           // B's second paired node moves this far up
        bool differentHoles;
        bool equalDistances;
        uint32_t passes;
    } cases[] = {
        {"touching sides", 100.0f, 0.0f, false, false, 1},
        {"the hole lists differ in order", 100.0f, 0.0f, true, false, 0},
        {"both pairs 50 apart or more", 150.0f, 0.0f, false, false, 0},
        {"the second pair beyond 50", 100.0f, 60.0f, false, false, 0},
        {"equal distances", 100.0f, 0.0f, false, true, 0},
    };
    // Real hulls far from the tested pair, so that the hole lists name hulls that exist.
    CHull* holeX = AddHull(Square(2000, 2000, 50));
    CHull* holeY = AddHull(Square(3000, 2000, 50));
    for (const Case& c : cases) {
        CHull* a = AddHull(Square(0, 0, 100));
        CHull* b = AddHull(Square(c.bx, 0, 100));
        // Both hulls list the same two holes in either case. Only the order differs, and that
        // alone has to refuse the merge.
        a->links = {holeX->id, holeY->id};
        b->links = c.differentHoles ? std::vector<uint32_t>{holeY->id, holeX->id}
                                    : std::vector<uint32_t>{holeX->id, holeY->id};
        // Moves the upper pair apart: a shift of 60 puts B's corner at (100, 160), which is 60
        // from A's (100, 100). The lower pair still touches, so one bad pair is enough to fail.
        Node(b, 3)->SetPosition(c.bx, 100.0f + c.shiftB2);
        if (c.equalDistances) {
            // A's first node lies as far from both of B's.
            Node(b, 0)->SetPosition(110.0f, -20.0f);
            // B's nodes at (110, -20) and (110, 20) are both 20 from A's node at (110, 0), well
            // within reach, but neither is the nearer partner.
            Node(b, 3)->SetPosition(110.0f, 20.0f);
            Node(a, 1)->SetPosition(110.0f, 0.0f);
            Select({Node(a, 1), Node(a, 0), Node(b, 0), Node(b, 3)});
        } else {
            Select({Node(a, 1), Node(a, 2), Node(b, 0), Node(b, 3)});
        }
        EXPECT_EQ(hulls->TestMerge(), c.passes) << c.what;
        hulls->ClearSelection();
        // Both hulls go before the next case, so that the squares do not pile up at the same
        // place.
        hulls->DeleteHull(a);
        hulls->DeleteHull(b);
    }
}

// A keeps its identity and B disappears. Whatever referred to B, its inner corners, a door and two
// hole lists, has to refer to A afterwards.
TEST_F(LeHullTest, AMergeTakesBsInnerNodesDoorsAndHoleUses) {
    CHull* a = AddHull(Square(0, 0, 100));
    CHull* b = AddHull(Square(100, 0, 100));
    CHull* holder = AddHull(Square(-1000, -1000, 3000));
    // One hull holds both as holes and another holds B alone. Simply renaming B to A would leave
    // the first with A listed twice.
    holder->links = {a->id, b->id};
    CHull* other = AddHull(Square(2000, 0, 100));
    other->links = {b->id};
    CDoor* door = AddDoor(Node(b, 1), Node(other, 0));  // on B's inner corner (200, 0)
    const uint32_t bId = b->id;
    Select({Node(a, 1), Node(a, 2), Node(b, 0), Node(b, 3)});
    ASSERT_EQ(hulls->TestMerge(), 1u);
    Command(kCmdMergeNodes);
    EXPECT_EQ(editor->FindHullById(bId), nullptr);
    ASSERT_EQ(a->nodes.GetCount(), 6);
    // B's corners (200, 0) and (200, 100) are put between A's nodes 1 and 2. Each of the two pairs
    // leaves one node, so 4 + 4 - 2 = 6 remain.
    const Points expected = {{0, 0}, {100, 0}, {200, 0}, {200, 100}, {100, 100}, {0, 100}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Node(a, i)->GetPosition().x, expected[size_t(i)].first) << i;
        EXPECT_EQ(Node(a, i)->GetPosition().y, expected[size_t(i)].second) << i;
    }
    // The pointer and the stored id are checked separately, because a door keeps both and they
    // have to name the same node.
    EXPECT_EQ(door->anchorA, Node(a, 2)) << "the door moved to the copy of its corner";
    EXPECT_EQ(door->anchorAId, Node(a, 2)->id);
    EXPECT_EQ(holder->links, std::vector<uint32_t>{a->id}) << "a hull that held both holds A once";
    EXPECT_EQ(other->links, std::vector<uint32_t>{a->id});
    // What stays selected is the seam: A's own two corners, the second of which has moved from
    // index 2 to index 4 behind the two new nodes.
    ASSERT_EQ(hulls->GetCount(), 2);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(a, 1));
    EXPECT_EQ(hulls->selectedNodes.GetAt(1), Node(a, 4));
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kHullStepMergeWall});
}

// The three squares share the corner (0, 0), so one click has three candidates. Repeated clicks go
// through them in the order the hulls were added, and the fourth click is back at the first.
TEST_F(LeHullTest, ClicksOnStackedNodesStepThroughThemAndWrapAround) {
    CHull* first = AddHull(Square(0, 0, 100));
    CHull* second = AddHull(Square(0, 0, 200));
    CHull* third = AddHull(Square(0, 0, 300));
    // The clicks below go straight to the tool, so the test sets its active flag itself.
    hulls->active = 1;
    // Slightly off the corner, so the hit comes from being near and not from equal coordinates.
    // The other corners are at least about 99 units away.
    const Vec3 at{1.0f, -1.0f, 0.0f};
    const CHullNode* expected[] = {Node(first, 0), Node(second, 0), Node(third, 0), Node(first, 0)};
    for (int32_t click = 0; click < 4; ++click) {
        // The first argument is 1 to add and 0 to remove; the second is 1 to replace the old
        // selection. That is why the count stays at one through all four clicks.
        hulls->SelectByClick(1, 1, at);
        ASSERT_EQ(hulls->GetCount(), 1) << click;
        EXPECT_EQ(hulls->selectedNodes.GetAt(0), expected[click]) << click;
    }
    // Shift adds the next one under the pointer; Alt removes from the back.
    hulls->SelectByClick(1, 0, at);
    EXPECT_EQ(hulls->GetCount(), 2);
    // The selection is now the first hull's node followed by the second hull's. Removal starts at
    // the end, so the first hull's node is the one that is left.
    hulls->SelectByClick(0, 0, at);
    ASSERT_EQ(hulls->GetCount(), 1);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(first, 0));
    hulls->SelectByClick(1, 1, {50.0f, 50.0f, 0.0f});
    EXPECT_EQ(hulls->GetCount(), 0) << "nothing under the pointer";
}

// Filter 1 admits only hulls with a selected node, filter 2 also those that share such a hull's
// preset, and 0 admits all. The three hulls are one of each kind.
TEST_F(LeHullTest, ThePickableFilterLimitsPickingToTouchedHullsOrTheirPreset) {
    CPreset* other = AddWallPreset("Fence", "");
    CHull* touched = AddHull(Square(0, 0, 100));
    CHull* samePreset = AddHull(Square(500, 0, 100));
    CHull* otherPreset = AddHull(Square(1000, 0, 100), other);
    hulls->active = 1;
    Select({Node(touched, 0)});
    struct Step {
        uint32_t filter;
        // Each mark serves twice: as the hull's expected display mark and as the number of nodes a
        // click on that hull may select.
        uint32_t marks[3];
    } steps[] = {{1, {1, 0, 0}}, {2, {1, 1, 0}}, {0, {1, 1, 1}}};
    for (const Step& s : steps) {
        hulls->CyclePickableFilter();
        EXPECT_EQ(hulls->pickableFilter, s.filter);
        const CHull* all[] = {touched, samePreset, otherPreset};
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(all[i]->GetDisplayMark(), s.marks[i]) << "filter " << s.filter << " hull " << i;
            // Emptied so that the count after the click is that click's alone. The marks of the
            // remaining hulls are read after this, so they have to outlast the selection that
            // produced them.
            Select({});
            hulls->SelectByClick(1, 0, Node(const_cast<CHull*>(all[i]), 2)->GetPosition());
            EXPECT_EQ(hulls->GetCount(), int32_t(s.marks[i])) << "filter " << s.filter << " hull " << i;
        }
        // Puts the touched hull back, because the next change of filter takes its hull and preset
        // from the selection.
        Select({Node(touched, 0)});
    }
}

// Points are collected while the create sub-mode lasts and become a hull when it ends. With fewer
// than three they are dropped without an undo step.
TEST_F(LeHullTest, CreationNeedsThreeClickedPointsAndAPreset) {
    editor->placementPreset = wall;
    hulls->ToggleCreateMode();
    ASSERT_EQ(hulls->subMode, kToolSubModeCreate);
    // The cursor and the mouse state are set by hand before the tool's update, which then records
    // one point per call.
    const auto click = [&](float x, float y) {
        editor->cursorWorld = {x, y, 0.0f};
        editor->mouseState = kPointerLeftClick;
        hulls->UpdateSelection(0, 1, 1);
    };
    click(0, 0);
    click(101, 0);  // the grid takes it to 100
    EXPECT_EQ(hulls->createPoints.GetCount(), 2);
    // SetUp turned snapToGrid off, yet the point clicked at 101 is expected at 100, so creation
    // uses the grid regardless of that setting.
    EXPECT_EQ(hulls->createPoints.Get<Vec3>(1)->x, 100.0f);
    hulls->ToggleCreateMode();
    EXPECT_EQ(HullCount(), 0) << "two points make nothing";
    EXPECT_EQ(hulls->createPoints.GetCount(), 0);
    EXPECT_EQ(hulls->subMode, kToolSubModeNormal);
    EXPECT_TRUE(Steps().empty());

    hulls->ToggleCreateMode();
    click(0, 0);
    click(100, 0);
    click(100, 100);
    // Reset, not a second toggle, ends this creation: it has to finish the collected points in the
    // same way and not throw them away.
    hulls->Reset();
    ASSERT_EQ(HullCount(), 1);
    const CHull* made = editor->levelGeometry->hulls.Get<CHull>(0);
    EXPECT_EQ(made->presetId, uint32_t(wall->id));
    EXPECT_EQ(made->nodes.GetCount(), 3);
    EXPECT_EQ(hulls->GetCount(), 3) << "the new hull's nodes are selected";
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kHullStepCreate});
    EXPECT_EQ(hulls->createPreset, nullptr);
}

// The filler hull leaves room for two more nodes and the new hull would need three, so the total
// would pass the limit by one. Nothing may be made then, not even a partial hull.
TEST_F(LeHullTest, CreationAtTheNodeLimitMakesNothing) {
    Points many;
    // Fills rows of one hundred distinct points, for example i = 250 gives (50, 2). The shape is
    // of no interest, only the number of nodes.
    for (int32_t i = 0; i < kMaxHullNodes - 2; ++i)
        many.push_back({float(i % 100), float(i / 100)});
    AddHull(many);
    editor->placementPreset = wall;
    hulls->ToggleCreateMode();
    for (float x : {0.0f, 100.0f, 200.0f}) {
        editor->cursorWorld = {x, 500.0f, 0.0f};
        editor->mouseState = kPointerLeftClick;
        hulls->UpdateSelection(0, 1, 1);
    }
    hulls->ToggleCreateMode();
    EXPECT_EQ(HullCount(), 1) << "one node too many";
    EXPECT_EQ(hulls->GetCount(), 0);
    EXPECT_TRUE(Steps().empty());
}

// Nodes 0, 2, 3 and 5 of a six-node ring are taken. Their copies form a ring of their own in the
// same order, and the two unselected nodes on the long sides are left out.
TEST_F(LeHullTest, APartlySelectedHullIsCopiedWithItsSelectedNodes) {
    CHull* hull = AddHull({{0, 0}, {100, 0}, {200, 0}, {200, 100}, {100, 100}, {0, 100}});
    Select({Node(hull, 0), Node(hull, 2), Node(hull, 3), Node(hull, 5)});
    ASSERT_EQ(hulls->HasCopyableSelection(), 1u);
    ASSERT_EQ(hulls->HasRoomToDuplicate(), 1u);
    EXPECT_EQ(hulls->Duplicate(20.0f), 1);
    // Relinking comes after duplicating, and trimming comes last because it drops the sources and
    // leaves the copies as the selection.
    hulls->RelinkDuplicates();
    hulls->TrimToNewEntries();
    ASSERT_EQ(HullCount(), 2);
    const CHull* copy = editor->levelGeometry->hulls.Get<CHull>(1);
    ASSERT_EQ(copy->nodes.GetCount(), 4);
    // The copy's node 1 comes from the source's node 2: 200 + 20 = 220.
    EXPECT_EQ(copy->nodes.Get<CHullNode>(1)->GetPosition().x, 220.0f);
    EXPECT_EQ(hulls->GetCount(), 4) << "the copies are the selection";
    EXPECT_EQ(hulls->selectedNodes.Get<CHullNode>(0)->hull, copy);

    // Through the records: the same four nodes, placed at the cursor.
    Select({Node(hull, 0), Node(hull, 2), Node(hull, 3), Node(hull, 5)});
    editor->cursorWorld = {0, 0, 0};
    ByteWriter writer;
    // Both parts go into one stream, and they have to be read back in the same order because they
    // share one reader.
    hulls->WriteReferencedRecords(writer);
    hulls->WriteSelection(writer);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    hulls->ClearSelection();
    // The cursor was at the origin when writing and is at x = 1000 when reading, so the whole
    // shape moves by 1000: the node at (200, 100) arrives at (1200, 100).
    editor->cursorWorld = {1000, 0, 0};
    ByteReader reader(bytes);
    EXPECT_EQ(hulls->ReadReferencedRecords(reader, 0), kToolReadOk);
    EXPECT_EQ(hulls->ReadSelection(reader, 0), kToolReadOk);
    EXPECT_EQ(hulls->Validate(), kToolReadOk);
    ASSERT_EQ(HullCount(), 3);
    const CHull* pasted = editor->levelGeometry->hulls.Get<CHull>(2);
    ASSERT_EQ(pasted->nodes.GetCount(), 4);
    EXPECT_EQ(pasted->nodes.Get<CHullNode>(2)->GetPosition().x, 1200.0f);
    EXPECT_EQ(pasted->nodes.Get<CHullNode>(2)->GetPosition().y, 100.0f);
    EXPECT_EQ(pasted->presetId, uint32_t(wall->id)) << "the level's preset of that name";
    editor->ClearPasteLists();
}

// A refused paste has to be free of side effects: no hull, no selection, no remap record and no
// ids used up.
TEST_F(LeHullTest, APasteNearTheNodeLimitAnswersFiveAndLeavesTheLevelAsItWas) {
    CHull* source = AddHull(Square(0, 0, 100));
    Select({Node(source, 0), Node(source, 1), Node(source, 2), Node(source, 3)});
    ByteWriter writer;
    hulls->WriteSelection(writer);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    Points many;
    // With the four nodes of the source the level ends up two below the limit. The paste brings
    // four more and would exceed it by two.
    for (int32_t i = 0; i < kMaxHullNodes - 4 - 2; ++i)
        many.push_back({float(i % 100), float(i / 100) + 500.0f});
    AddHull(many);
    hulls->ClearSelection();
    // Remembered because a paste that took ids before checking the limit would leave gaps in the
    // numbering even after removing its hulls.
    const uint32_t hullIds = editor->hullIdCounter, nodeIds = editor->nodeIdCounter;
    ByteReader reader(bytes);
    EXPECT_EQ(hulls->ReadSelection(reader, 0), kHullReadNodes);
    EXPECT_EQ(HullCount(), 2);
    EXPECT_EQ(hulls->GetCount(), 0);
    EXPECT_EQ(editor->pasteRemap, nullptr) << "no remap record left behind";
    EXPECT_EQ(editor->hullIdCounter, hullIds);
    EXPECT_EQ(editor->nodeIdCounter, nodeIds);
}

// A record count comes from the data and cannot be relied on. In 32 bits 0xFFFFFFFF + 1 is 0, so a
// limit check that first adds the count to the present number could pass; the count itself has to
// be compared.
TEST_F(LeHullTest, RecordCountsAreCheckedBeforeAnythingIsAdded) {
    struct Case {
        const char* what;
        uint32_t count;
        size_t extraBytes;
        int32_t hullResult;
        int32_t doorResult;
    } cases[] = {
        {"a count that would wrap", 0xFFFFFFFFu, 64, kHullReadHulls, kToolReadLimit},
        {"more records than bytes", 40, 64, kToolReadDamaged, kToolReadDamaged},
    };
    for (const Case& c : cases) {
        // Four bytes for the count and then zeros. For the second case 64 bytes cannot hold 40
        // records, which has to be noticed before the first one is added.
        std::vector<uint8_t> bytes(4 + c.extraBytes, 0);
        std::memcpy(bytes.data(), &c.count, 4);
        ByteReader forHulls(bytes);
        EXPECT_EQ(hulls->ReadSelection(forHulls, 0), c.hullResult) << c.what;
        // A reader of its own, because the first has already moved past the count.
        ByteReader forDoors(bytes);
        EXPECT_EQ(doors->ReadSelection(forDoors, 0), c.doorResult) << c.what;
        EXPECT_EQ(HullCount(), 0) << c.what;
        EXPECT_EQ(DoorCount(), 0) << c.what;
        EXPECT_EQ(editor->pasteRemap, nullptr) << c.what;
    }
}

// A selected node stands for the edge that leads to its successor. Nodes 0 and 2 give the edges
// 0-1 and 2-3, so two nodes are added, one of them at (50, 0), and the ring grows from four to
// six.
TEST_F(LeHullTest, InsertingPutsANodeInTheMiddleOfEachSelectedEdge) {
    CHull* hull = AddHull(Square(0, 0, 100));
    Select({Node(hull, 0), Node(hull, 2)});
    Command(kCmdInsertNode);
    ASSERT_EQ(hull->nodes.GetCount(), 6);
    EXPECT_EQ(Node(hull, 1)->GetPosition().x, 50.0f);
    EXPECT_EQ(Node(hull, 1)->GetPosition().y, 0.0f);
    // The selection passes from the edge starts to the inserted nodes, and both insertions
    // together form one undo step.
    ASSERT_EQ(hulls->GetCount(), 2);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(hull, 1));
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kHullStepInsertNode});
}

TEST_F(LeHullTest, SteppingMovesEachSelectedNodeAlongItsRing) {
    CHull* hull = AddHull(Square(0, 0, 100));
    // The sense follows the style's winding.
    const uint32_t next = hull->GetStyle() && hull->GetStyle()->wantedWinding ? 0 : 1;
    // Starting at the last node shows the wrap: a step forward goes from 3 to 0, and two steps
    // back go through 3 to 2. The value in next is the argument that raises the index for this
    // hull's style.
    Select({Node(hull, 3)});
    hulls->StepSelection(next);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(hull, 0));
    hulls->StepSelection(1 - next);
    hulls->StepSelection(1 - next);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(hull, 2));
    hulls->subMode = kToolSubModeTransform;
    hulls->StepSelection(next);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(hull, 2)) << "only in the normal sub-mode";
}

// A plain click makes the clicked hull the only hole, one with Shift adds it and one with Alt
// removes it. The links change on the outer hull, whose nodes remain selected through all the
// clicks.
TEST_F(LeHullTest, HoleClicksSetAddAndRemoveHoles) {
    CHull* outer = AddHull(Square(0, 0, 1000));
    CHull* holeA = AddHull(Square(100, 100, 100));
    CHull* holeB = AddHull(Square(400, 100, 100));
    // Clicks on a corner of the hull as the editor hands them to the tool, with the keys held.
    ScriptedInputDevice device;
    CInput input(device);
    // The input object is local to this test, so the engine's pointer has to be cleared before the
    // end of the body.
    engine->input = &input;
    // A plain click leaves hole mode, so the mode is entered again only when it is not already on.
    // The key states are set before input.Update so that the tool sees them during the same click.
    const auto click = [&](CHull* hull, bool shift, bool alt) {
        if (hulls->subMode != kHullSubModeHoles)
            Command(kCmdHoleMode);
        device.SetKey(kEditorKeyLeftShift, shift);
        device.SetKey(kEditorKeyLeftAlt, alt);
        input.Update();
        editor->mouseState = kPointerLeftClick;
        editor->cursorWorld = Node(hull, 0)->GetPosition();
        hulls->UpdateSelection(0, 1, 1);
        // Back to idle so that the press does not last into a command sent afterwards.
        editor->mouseState = kPointerIdle;
    };
    Select({Node(outer, 0), Node(outer, 1), Node(outer, 2)});
    Command(kCmdHoleMode);
    EXPECT_EQ(hulls->subMode, kHullSubModeHoles);
    click(holeA, false, false);
    EXPECT_EQ(outer->links, std::vector<uint32_t>{holeA->id});
    EXPECT_EQ(hulls->subMode, kToolSubModeNormal) << "a plain click returns to normal";
    click(holeB, true, false);
    EXPECT_EQ(outer->links, (std::vector<uint32_t>{holeA->id, holeB->id}));
    EXPECT_EQ(hulls->subMode, kHullSubModeHoles) << "adding stays in hole mode";
    click(holeB, true, false);
    EXPECT_EQ(outer->links.size(), 2u) << "a hole list never holds one hull twice";
    click(holeA, false, true);
    EXPECT_EQ(outer->links, std::vector<uint32_t>{holeB->id});
    click(holeB, false, false);
    engine->input = nullptr;
    // Five clicks give three steps. Adding the second hole again and setting the hole that is
    // already the only one change nothing and must not appear in the history.
    EXPECT_EQ(Steps(), (std::vector<uint32_t>{kHullStepSetHole, kHullStepAddHole, kHullStepRemoveHole}))
        << "setting the only hole again changes nothing";
    Command(kCmdRemoveHoles);
    EXPECT_TRUE(outer->links.empty());
    EXPECT_EQ(Steps().back(), kHullStepRemoveHole);
}

// Starting from 3D the pair of viewFlag and realisticView goes from (1, 0) to (1, 1), (0, 0) and
// back to (1, 0).
TEST_F(LeHullTest, TheViewCyclesFrom3DToRealisticTo2D) {
    const char* labels[] = {"realistic", "2D", "3D"};
    const uint32_t flags[][2] = {{1, 1}, {0, 0}, {1, 0}};  // viewFlag, realisticView
    // SetUp left the editor in the flat view, so the starting point is set here, and the panel's
    // own two view flags are brought in line with it.
    editor->viewFlag = 1;
    editor->realisticView = 0;
    if (editor->panel) {
        editor->panel->view2D = 0;
        editor->panel->viewRealistic = 0;
    }
    for (int32_t i = 0; i < 3; ++i) {
        hulls->CycleView();
        EXPECT_EQ(editor->viewFlag, flags[i][0]) << labels[i];
        EXPECT_EQ(editor->realisticView, flags[i][1]) << labels[i];
    }
}

// ---- Doors --------------------------------------------------------------------------

TEST_F(LeHullTest, SelectedNodesMakeDoorsInPairs) {
    CHull* hull = AddHull(Square(0, 0, 100));
    // Pairs follow the order of selection and not the ring: nodes 0 and 2 become the anchors, and
    // node 1 is left without a partner.
    Select({Node(hull, 0), Node(hull, 2), Node(hull, 1)});
    doors->CreateDoors();
    ASSERT_EQ(DoorCount(), 1) << "the third node is ignored";
    const CDoor* door = editor->levelGeometry->doors.Get<CDoor>(0);
    EXPECT_EQ(door->anchorAId, Node(hull, 0)->id);
    EXPECT_EQ(door->anchorBId, Node(hull, 2)->id);
    EXPECT_EQ(doors->GetCount(), 1);
    EXPECT_EQ(hulls->GetCount(), 0) << "the nodes are handed over";
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kDoorStepCreate});

    // At the limit nothing is made.
    while (DoorCount() < kMaxDoors)
        AddDoor(Node(hull, 0), Node(hull, 1));
    // The level is full now. Unlike a successful creation, the refused one has to leave both nodes
    // selected.
    Select({Node(hull, 1), Node(hull, 3)});
    doors->CreateDoors();
    EXPECT_EQ(DoorCount(), kMaxDoors);
    EXPECT_EQ(hulls->GetCount(), 2);
    ASSERT_NE(editor->panel, nullptr);
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage) << "the limit message";
    const CMenuPanel* line = editor->panel->pages[kLePageMessage]->panels->Get<CMenuPanel>(0);
    EXPECT_STREQ(line->items->Get<CMenuItem>(0)->desc.text, "New Door would exceed the maximum limit.");
}

// A door is copied only if both its anchor nodes are selected and each anchor's hull has at least
// three selected nodes, the fewest that can form a copied hull. The anchors here are node 1 of the
// left hull and node 0 of the right one.
TEST_F(LeHullTest, DoorsAreCopiedOnlyWithBothAnchorHullsSelected) {
    CHull* left = AddHull(Square(0, 0, 100));
    CHull* right = AddHull(Square(300, 0, 100));
    CDoor* door = AddDoor(Node(left, 1), Node(right, 0));
    doors->selectedDoors.Add(door);
    struct Case {
        const char* what;
        std::vector<CHullNode*> nodes;
        uint32_t copied;
    } cases[] = {
        {"both hulls at three nodes", {Node(left, 0), Node(left, 1), Node(left, 2), Node(right, 0), Node(right, 1), Node(right, 2)}, 1},
        {"the right hull at two nodes", {Node(left, 0), Node(left, 1), Node(left, 2), Node(right, 0), Node(right, 1)}, 0},
        {"an anchor unselected", {Node(left, 0), Node(left, 2), Node(left, 3), Node(right, 0), Node(right, 1), Node(right, 2)}, 0},
    };
    for (const Case& c : cases) {
        hulls->ClearSelection();
        for (CHullNode* node : c.nodes)
            hulls->selectedNodes.Add(node);
        EXPECT_EQ(doors->HasCopyableSelection(), c.copied) << c.what;
        ByteWriter writer;
        doors->WriteSelection(writer);
        const std::vector<uint8_t> bytes = writer.TakeBytes();
        // The count is written even when no door qualifies, so the data never has fewer than four
        // bytes and a zero is still readable.
        ASSERT_GE(bytes.size(), 4u);
        uint32_t written = 0;
        std::memcpy(&written, bytes.data(), 4);
        EXPECT_EQ(written, c.copied) << c.what;
    }
}

TEST_F(LeHullTest, DuplicatingTwoHullsWithADoorLinksTheCopyToTheCopiedNodes) {
    CHull* left = AddHull(Square(0, 0, 100));
    CHull* right = AddHull(Square(300, 0, 100));
    CDoor* door = AddDoor(Node(left, 1), Node(right, 0));
    doors->selectedDoors.Add(door);
    // The right hull is selected first on purpose. Copies are made in selection order, so its copy
    // gets index 2 in the level and the left hull's copy index 3.
    Select({Node(right, 0), Node(right, 1), Node(right, 2), Node(left, 0), Node(left, 1), Node(left, 2)});
    ASSERT_EQ(hulls->Duplicate(40.0f), 1);
    ASSERT_EQ(doors->Duplicate(40.0f), 1);
    // The doors find their new anchors through the node copies, so the hulls have to be duplicated
    // before the doors are relinked.
    hulls->RelinkDuplicates();
    doors->RelinkDuplicates();
    hulls->TrimToNewEntries();
    doors->TrimToNewEntries();
    ASSERT_EQ(HullCount(), 4);
    ASSERT_EQ(DoorCount(), 2);
    const CDoor* copy = editor->levelGeometry->doors.Get<CDoor>(1);
    ASSERT_NE(copy->anchorA, nullptr);
    ASSERT_NE(copy->anchorB, nullptr);
    EXPECT_NE(copy->anchorA, door->anchorA);
    // Anchor A stood at (100, 0) and B at (300, 0); an offset of 40 in x gives 140 and 340 with y
    // unchanged.
    EXPECT_EQ(copy->anchorA->GetPosition().x, 140.0f);
    EXPECT_EQ(copy->anchorA->GetPosition().y, 0.0f);
    EXPECT_EQ(copy->anchorB->GetPosition().x, 340.0f);
    EXPECT_EQ(copy->anchorA->hull, editor->levelGeometry->hulls.Get<CHull>(3)) << "the copy of the left hull";
    EXPECT_EQ(doors->GetCount(), 1);
    EXPECT_EQ(doors->selectedDoors.GetAt(0), copy);
}

// A door and a checkpoint driven by one sensor, duplicated by the editor's
// command with their corners: the copies take the sensor's copy when the
// sensor was copied with them, else the same sensor.
TEST_F(LeHullTest, DuplicatedDoorsAndElementsTakeTheCopyOfTheirSensorWhenItWasCopiedToo) {
    CLeSensor* sensors = SensorToolOf(editor);
    CLeEntity* entities = EntityToolOf(editor);
    ASSERT_TRUE(sensors && entities);
    auto* preset = new CPreset(editor->NewPresetId(), kElementCheckpoint, "Checkpoint", 0);
    ASSERT_EQ(editor->AddPreset(preset, 1), 1u);
    // The first round's objects stay in the level when the second begins; only the selections are
    // cleared. The checks therefore use the selections and a count taken in each round.
    for (const bool sensorCopied : {true, false}) {
        SCOPED_TRACE(sensorCopied ? "sensor copied" : "sensor left");
        CHull* left = AddHull(Square(0, 0, 100));
        CHull* right = AddHull(Square(300, 0, 100));
        CSensor* sensor = editor->CreateSensor(kSensorLogNot, int32_t(editor->NextSensorId()), Vec3{150.0f, 300.0f, 0.0f});
        ASSERT_TRUE(sensor);
        ASSERT_EQ(editor->AddSensor(sensor, 1), 1u);
        CDoor* door = AddDoor(Node(left, 1), Node(right, 0), uint32_t(sensor->id));
        // The constructor stored just the sensor's id; this connects the door to the sensor
        // object. The element gets the same through SetInputSensor once it has been added.
        door->SetLink(sensor);
        CEnemy* element = CreateElement(kElementCheckpoint, editor->NextElementId(), Vec3{150.0f, 200.0f, 0.0f},
                                        nullptr, "", 1, 0);
        ASSERT_TRUE(element);
        element->ApplyPreset(preset);
        element->presetId = uint32_t(preset->id);
        ASSERT_EQ(editor->AddElement(element, 1), 1u);
        element->SetInputSensor(sensor);

        // Three nodes on each hull, both anchors among them, so that the hulls and the door
        // qualify for copying.
        Select({Node(right, 0), Node(right, 1), Node(right, 2), Node(left, 0), Node(left, 1), Node(left, 2)});
        doors->selectedDoors.Add(door);
        entities->ClearSelection();
        entities->selectedElements.Add(element);
        sensors->ClearSelection();
        if (sensorCopied)
            sensors->selected.Add(sensor);
        // New sensors are appended, so the old count is also the index at which the copy is found.
        const int32_t sensorsBefore = editor->levelSnapshot->sensors.GetCount();
        EditorCommand duplicate;
        duplicate.code = kCmdDuplicate;
        // The command goes to the editor and not to single tools, so the editor itself decides the
        // order in which they duplicate and relink.
        editor->HandleEditorCommand(duplicate);

        ASSERT_EQ(editor->levelSnapshot->sensors.GetCount(), sensorsBefore + (sensorCopied ? 1 : 0));
        const int32_t expected =
            sensorCopied ? editor->levelSnapshot->sensors.Get<CSensor>(sensorsBefore)->id : sensor->id;
        ASSERT_EQ(doors->selectedDoors.GetCount(), 1);
        EXPECT_EQ(doors->selectedDoors.Get<CDoor>(0)->sensorId, uint32_t(expected)) << "the door's copy";
        ASSERT_EQ(entities->selectedElements.GetCount(), 1);
        EXPECT_EQ(entities->SelectedElement(0)->GetInputId(), uint32_t(expected)) << "the checkpoint's copy";
        EXPECT_EQ(door->sensorId, uint32_t(sensor->id)) << "the source keeps its sensor";
        EXPECT_EQ(element->GetInputId(), uint32_t(sensor->id));
        editor->tools[kEditorToolAll]->ClearSelection();
        hulls->ClearSelection();
        doors->ClearSelection();
        entities->ClearSelection();
        sensors->ClearSelection();
    }
}

// Hulls and nodes are numbered separately, so a hull and a node can have the same id. A lookup
// that ignored the record's kind of object would attach the door to the wrong thing.
TEST_F(LeHullTest, PastedDoorsFollowTheNodeRemapAndNeverAHullIdOfTheSameNumber) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 2));
    Select({Node(hull, 0), Node(hull, 1), Node(hull, 2), Node(hull, 3)});
    doors->selectedDoors.Add(door);
    ByteWriter writer;
    doors->WriteSelection(writer);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    doors->ClearSelection();
    // Plays the part of the pasted hull: the remap records below send the old anchor ids to its
    // nodes.
    CHull* target = AddHull(Square(500, 0, 100));
    // A hull record carries the number of anchor A; only node records count.
    for (uint32_t withNodeA = 0; withNodeA < 2; ++withNodeA) {
        editor->ClearPasteLists();
        doors->ClearSelection();
        // The decoy: it has the number of anchor A as its old id but belongs to a hull. In the
        // first round it is all there is for A, so A has to remain unresolved while B is still
        // found.
        AppendRemapRecord(editor, kRemapKindHull, kRemapSubHull, door->anchorAId, target->id);
        AppendRemapRecord(editor, kRemapKindHull, kRemapSubNode, door->anchorBId, Node(target, 1)->id);
        if (withNodeA)
            AppendRemapRecord(editor, kRemapKindHull, kRemapSubNode, door->anchorAId, Node(target, 3)->id);
        ByteReader reader(bytes);
        ASSERT_EQ(doors->ReadSelection(reader, 0), kToolReadOk);
        EXPECT_EQ(doors->Validate(), withNodeA ? kToolReadOk : kToolUnresolvedLink);
        const CDoor* pasted = doors->selectedDoors.Get<CDoor>(0);
        EXPECT_EQ(pasted->anchorA, withNodeA ? Node(target, 3) : nullptr) << withNodeA;
        EXPECT_EQ(pasted->anchorB, Node(target, 1)) << withNodeA;
    }
    EXPECT_NE(FindRemapRecord(editor, kRemapKindDoor, 0, door->id), nullptr);
    editor->ClearPasteLists();
}

// At most 100 doors fit in a level. 96 + 5 = 101 is refused as a whole, without adding the first
// four, while 95 + 5 = 100 is accepted.
TEST_F(LeHullTest, APasteOfFiveDoorsIntoNinetySixAnswersSeven) {
    CHull* hull = AddHull(Square(0, 0, 100));
    ByteWriter writer;
    // The data is put together by hand as a count followed by five records, all between the same
    // two nodes.
    writer.WriteU32(5);
    for (uint32_t i = 0; i < 5; ++i)
        WriteDoorRecord(writer, DoorRecord{i + 1, 0, Node(hull, 0)->id, Node(hull, 1)->id});
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    while (DoorCount() < 96)
        AddDoor(Node(hull, 0), Node(hull, 1));
    ByteReader reader(bytes);
    EXPECT_EQ(doors->ReadSelection(reader, 0), kToolReadLimit);
    EXPECT_EQ(DoorCount(), 96);
    AddDoor(Node(hull, 0), Node(hull, 1));
    // The doors are freed and removed from the end by hand until 95 are left. The object is
    // deleted before its entry is removed, while the count still points at it.
    while (DoorCount() > 95) {
        delete editor->levelGeometry->doors.Get<CDoor>(DoorCount() - 1);
        editor->levelGeometry->doors.RemoveAt(DoorCount() - 1);
    }
    ByteReader again(bytes);
    EXPECT_EQ(doors->ReadSelection(again, 0), kToolReadOk) << "95 + 5 fits";
    EXPECT_EQ(DoorCount(), 100);
    editor->ClearPasteLists();
}

// A click that hits nothing leaves the input sub-mode on and records no step, so the user can try
// again. Removing the input also ends that sub-mode.
TEST_F(LeHullTest, DoorCommandsAssignAndRemoveTheInput) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 1), 0);
    doors->selectedDoors.Add(door);
    Command(kCmdAssignInput, 0, 3);
    EXPECT_EQ(doors->subMode, kDoorSubModeInput);
    doors->AssignInput({5000.0f, 5000.0f, 0.0f});
    EXPECT_EQ(doors->subMode, kDoorSubModeInput) << "nothing under the cursor";
    EXPECT_TRUE(Steps().empty());
    // Written straight into the door without a sensor having been created here, so the removal has
    // to work from the stored id alone.
    door->sensorId = 7;
    Command(kCmdRemoveInput);
    EXPECT_EQ(door->sensorId, 0u);
    EXPECT_EQ(doors->subMode, kToolSubModeNormal);
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kDoorStepRemoveInput});
}

// The box reaches 20 units to each side of the door's middle at x = 50, and its borders do not
// belong to it: 69.5 and 30.5 hit, 70 and 30 miss.
TEST_F(LeHullTest, DoorPickingUsesAnOpenFortyUnitBox) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 1));  // its middle is (50, 0)
    doors->active = 1;
    struct Case {
        float x;
        int32_t selected;
    } cases[] = {{50, 1}, {69.5f, 1}, {70, 0}, {30, 0}, {30.5f, 1}};
    for (const Case& c : cases) {
        doors->SelectByClick(1, 1, {c.x, 0.0f, 0.0f});
        EXPECT_EQ(doors->GetCount(), c.selected) << c.x;
        doors->ClearSelection();
    }
    (void)door;
}

}  // namespace

namespace {

// The pivot is worked out for each hull from its selected nodes only. For the first that is (50,
// 0) and not the square's centre. A hull with a node that would leave the world is skipped
// entirely, while the others still turn.
TEST_F(LeHullTest, EachHullTurnsAboutItsOwnSelectedNodesUnlessItWouldLeaveTheWorld) {
    CHull* inside = AddHull(Square(0, 0, 100));
    // Its selected corners (5100, 0) and (5120, 100) have their middle at (5110, 50). A quarter
    // turn would take the first to (5160, 40), beyond 5120.
    CHull* atEdge = AddHull({{5100, 0}, {5120, 0}, {5120, 100}, {5100, 100}});
    // The nodes of the two hulls are mixed, so the tool has to group them by hull and cannot
    // expect them to come in runs.
    Select({Node(inside, 0), Node(atEdge, 0), Node(inside, 1), Node(atEdge, 2)});
    EXPECT_EQ(hulls->Rotate(1.5707964f, 0, 0), 0u) << "only when turning individually";
    EXPECT_EQ(hulls->Rotate(0.0f, 0, 1), 0u);
    EXPECT_EQ(hulls->Rotate(1.5707964f, 0, 1), 1u);
    // About (50, 0): (0, 0) goes to (50, -50), (100, 0) to (50, 50).
    EXPECT_NEAR(Node(inside, 0)->GetPosition().x, 50.0f, 0.01f);
    EXPECT_NEAR(Node(inside, 0)->GetPosition().y, -50.0f, 0.01f);
    EXPECT_NEAR(Node(inside, 1)->GetPosition().x, 50.0f, 0.01f);
    EXPECT_NEAR(Node(inside, 1)->GetPosition().y, 50.0f, 0.01f);
    EXPECT_EQ(Node(inside, 2)->GetPosition().x, 100.0f) << "an unselected node stays";
    EXPECT_EQ(Node(atEdge, 0)->GetPosition().x, 5100.0f) << "a corner would pass 5120: the hull stays";
    EXPECT_EQ(Node(atEdge, 2)->GetPosition().y, 100.0f);
    // Set although one of the two hulls stayed where it was: one that turned is enough.
    EXPECT_EQ(hulls->moved, 1u);
    EXPECT_EQ(hulls->IsRotatableSelection(1), 1u) << "two hulls";
}

// One selected node is enough to touch a hull. A change writes one undo step however many hulls it
// reaches, and a change without effect writes none.
TEST_F(LeHullTest, SettingAPropertyReachesEveryTouchedHullOnce) {
    CHull* first = AddHull(Square(0, 0, 100));
    CHull* second = AddHull(Square(300, 0, 100));
    Select({Node(first, 0), Node(second, 1)});
    // Building the menu determines propertySource, so it has to run after each new selection.
    hulls->PropertyMenu();
    ASSERT_EQ(hulls->propertySource, wall->holder) << "both hulls share the preset";
    // The words after the code are the property, then 2 for setting, then the value.
    Command(kCmdSetProperty, kHullPropertyCollision, 2, 0);
    EXPECT_EQ(first->collision, 0u);
    EXPECT_EQ(second->collision, 0u);
    EXPECT_EQ(Steps(), std::vector<uint32_t>{kHullStepSetParameter});
    Command(kCmdSetProperty, kHullPropertyCollision, 2, 0);
    EXPECT_EQ(Steps().size(), 1u) << "nothing changed, no step";
    Command(kCmdSetProperty, kHullPropertyCollision, 2, 7);
    EXPECT_EQ(first->collision, 0u) << "7 is no value of a check box";
    EXPECT_EQ(Steps().size(), 1u) << "a refused value leaves no step";
    Command(kCmdSetProperty, kHullPropertyCollision, 1, 1);
    EXPECT_EQ(first->collision, 0u) << "only word 2 = 2 sets";

    CPreset* fence = AddWallPreset("Fence", "");
    CHull* third = AddHull(Square(600, 0, 100), fence);
    Select({Node(first, 0), Node(third, 0)});
    hulls->PropertyMenu();
    EXPECT_EQ(hulls->propertySource, nullptr) << "the presets differ";
}

}  // namespace

namespace {

// While a transform is running only the targets move; the door's own position is brought up to
// date when the mode is left.
TEST_F(LeHullTest, ADoorFollowsItsCornersWhenAMoveEnds) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 1));
    ASSERT_EQ(door->GetPosition().x, 50.0f);
    Select({Node(hull, 0), Node(hull, 1)});
    hulls->ToggleTransformMode();
    ASSERT_EQ(hulls->subMode, kToolSubModeTransform);
    hulls->UpdateSelection(1, 1, 1);
    // Every target moves by the same amount, so the middle of the two corners goes from (50, 0) to
    // (50, -40).
    for (int32_t i = 0; i < hulls->transformTargets.GetCount(); ++i)
        hulls->transformTargets.Get<CTransformTarget>(i)->Offset({0.0f, -40.0f, 0.0f});
    // Set by hand because the targets were moved directly and not by the tool.
    hulls->moved = 1;
    hulls->ToggleTransformMode();
    EXPECT_EQ(hulls->subMode, kToolSubModeNormal);
    EXPECT_EQ(door->GetPosition().y, -40.0f) << "the door stands between its corners again";
    EXPECT_EQ(hulls->GetCount(), 2) << "leaving the transform keeps the selection";
}

}  // namespace

namespace {

// The referenced presets of a copied wall, read into another level's lists:
// a preset of the same name is the level's, a new one gets a free id.
TEST_F(LeHullTest, PastedWallsTakeTheLevelsPresetOfTheNameOrANewIdForTheirOwn) {
    CPreset* own = AddWallPreset("Rock", "");
    CHull* hull = AddHull(Square(0, 0, 100), own);
    // Three nodes are enough for a wall that can be copied; the pasted hull has these three.
    Select({Node(hull, 0), Node(hull, 1), Node(hull, 2)});
    editor->cursorWorld = {0, 0, 0};
    ByteWriter writer;
    hulls->WriteReferencedRecords(writer);
    hulls->WriteSelection(writer);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    // Kept because the cases below give this number to another preset, which the pasted one must
    // not collide with.
    const int32_t oldId = own->id;
    hulls->ClearSelection();
    hulls->DeleteHull(hull);

    struct Case {
        const char* what;
        uint32_t levelType;   // 0: the level has no "Rock"
        int32_t references;
        int32_t selection;
    } cases[] = {
        {"no preset of the name", 0, kToolReadOk, kToolReadOk},
        {"one of another type", 3, kHullReadPresetClash, kHullReadPresetClash},
    };
    for (const Case& c : cases) {
        // The source's preset goes; its id is taken by another one.
        if (CPreset* rock = editor->FindPresetByName("Rock"))
            editor->RemovePreset(rock);
        // With the old id occupied, the pasted preset can only be added under a new id, and the
        // remap has to record the change for the wall that refers to it.
        if (!editor->FindPresetById(oldId)) {
            auto* taker = new CPreset(oldId, kElementTypeWall, "Taker", 0);
            ASSERT_EQ(editor->AddPreset(taker, 1), 1u);
        }
        if (c.levelType != 0) {
            auto* other = new CPreset(editor->NewPresetId(), c.levelType, "Rock", 0);
            ASSERT_EQ(editor->AddPreset(other, 1), 1u);
        }
        // Counted after the presets have been changed, so that a wall lost in that preparation
        // cannot distort the comparison.
        const int32_t hullsBefore = HullCount();
        ByteReader reader(bytes);
        EXPECT_EQ(hulls->ReadReferencedRecords(reader, 0), c.references) << c.what;
        // Continues with the same reader where the referenced records ended. In the clash case
        // both reads report the clash, yet the wall is still expected in the level.
        EXPECT_EQ(hulls->ReadSelection(reader, 0), c.selection) << c.what;
        ASSERT_EQ(HullCount(), hullsBefore + 1) << c.what;
        const CHull* pasted = editor->levelGeometry->hulls.Get<CHull>(HullCount() - 1);
        if (c.levelType == 0) {
            const CPreset* rock = editor->FindPresetByName("Rock");
            ASSERT_NE(rock, nullptr) << c.what;
            EXPECT_NE(rock->id, oldId) << c.what << ": the taken id was replaced";
            EXPECT_EQ(pasted->presetId, uint32_t(rock->id)) << c.what;
            EXPECT_NE(FindRemapRecord(editor, kRemapKindPreset, 0, uint32_t(oldId)), nullptr) << c.what;
        }
        editor->ClearPasteLists();
    }
}

}  // namespace

namespace {

// Points on the border of a rectangle are not inside it. The first one ends at x = 100, so the
// corner (100, 0) is left out and only (0, 0) is taken.
TEST_F(LeHullTest, RectanglesAddAndRemoveWhatLiesStrictlyInside) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 1));  // at (50, 0)
    hulls->SelectByRectangle(1, {-10.0f, -10.0f, 0.0f}, {100.0f, 50.0f, 0.0f});
    EXPECT_EQ(hulls->GetCount(), 1) << "(100, 0) lies on the edge, not inside";
    hulls->SelectByRectangle(1, {-10.0f, -10.0f, 0.0f}, {110.0f, 110.0f, 0.0f});
    EXPECT_EQ(hulls->GetCount(), 4) << "each node once";
    // Spans x from 50 to 110 and removes the two right corners, leaving nodes 0 and 3 in their old
    // order.
    hulls->SelectByRectangle(0, {50.0f, -10.0f, 0.0f}, {110.0f, 110.0f, 0.0f});
    ASSERT_EQ(hulls->GetCount(), 2);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), Node(hull, 0));
    EXPECT_EQ(hulls->selectedNodes.GetAt(1), Node(hull, 3));
    // In modes 0 and 3 the answer is a yes or no in the form of a pointer, 1 or 0, and must not be
    // dereferenced. Mode 1 returns the object itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hulls->FindObjectNear({100.0f, 0.0f, 0.0f}, 0)), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hulls->FindObjectNear({100.0f, 0.0f, 0.0f}, 3)), 0u) << "selected only";
    EXPECT_EQ(hulls->FindObjectNear({0.0f, 0.0f, 0.0f}, 1), nullptr) << "mode 1 starts after the last selected node";
    EXPECT_EQ(hulls->FindObjectNear({100.0f, 100.0f, 0.0f}, 1), nullptr);
    // The selection's order does not matter: the walk's last selected node does.
    Select({Node(hull, 2), Node(hull, 1)});
    // Node 2 comes first in the selection but is the later of the two in the ring, so the search
    // starts behind it: node 3 is found, node 2 itself is not.
    EXPECT_EQ(hulls->FindObjectNear({0.0f, 100.0f, 0.0f}, 1), Node(hull, 3));
    EXPECT_EQ(hulls->FindObjectNear({100.0f, 100.0f, 0.0f}, 1), nullptr);

    doors->SelectByRectangle(1, {49.0f, -1.0f, 0.0f}, {51.0f, 1.0f, 0.0f});
    EXPECT_EQ(doors->GetCount(), 1);
    doors->SelectByRectangle(0, {0.0f, -10.0f, 0.0f}, {60.0f, 10.0f, 0.0f});
    EXPECT_EQ(doors->GetCount(), 0);
    // The door stands at (50, 0), so this point is 10 away on both axes and inside the picking
    // box.
    EXPECT_EQ(doors->FindObjectNear({60.0f, 10.0f, 0.0f}, 1), door);
}

}  // namespace

namespace {

// The number in the title is that of the selected nodes, and a mutation is shown as its base name
// with a star. Four nodes make two doors, so the row's text changes to the plural.
TEST_F(LeHullTest, TheHullMenuShowsWhatTheSelectionAllows) {
    CHull* a = AddHull(Square(0, 0, 100));
    CHull* b = AddHull(Square(100, 0, 100));
    CHull* rock = AddHull(Square(1000, 0, 100), AddWallPreset("Rock", ""));
    CHull* mutated = AddHull(Square(2000, 0, 100), AddWallPreset("Pillar 2", "Gone"));
    const std::vector<CHullNode*> whole = {Node(a, 0), Node(a, 1), Node(a, 2), Node(a, 3)};
    const std::vector<CHullNode*> facing = {Node(a, 1), Node(a, 2), Node(b, 0), Node(b, 3)};
    struct Case {
        const char* what;
        std::vector<CHullNode*> nodes;
        // Doors are never removed between cases, so the rows with 99 doors have to stay last. From
        // there one more door gives 100 and fits; two more would give 101, which disables the row
        // but not merging.
        int32_t doors;  // in the level; the cases only add
        const char* title;
        const char* wallRow;
        uint32_t wallEnabled;
        const char* doorRow;
        uint32_t doorEnabled;
        uint32_t mergeEnabled;
    } cases[] = {
        {"one node", {Node(a, 0)}, 0, "Pillar (1)", "Select Entire Wall", 1, "Create Door", 0, 0},
        {"two nodes", {Node(a, 0), Node(a, 1)}, 0, "Pillar (2)", "Select Entire Wall", 1, "Create Door", 1, 0},
        {"a whole wall", whole, 0, "Pillar (4)", "Select Entire Wall", 0, "Create Doors", 1, 0},
        {"facing corners of two walls", facing, 0, "Pillar (4)", "Select Entire Walls", 1, "Create Doors", 1, 1},
        {"walls of two presets", {Node(a, 0), Node(rock, 0)}, 0, "Mixed Walls (2)", "Select Entire Walls", 1,
         "Create Door", 1, 0},
        {"a wall of a mutation", {Node(mutated, 0), Node(mutated, 2)}, 0, "Gone* (2)", "Select Entire Wall", 1,
         "Create Door", 1, 0},
        {"one door more at 99", {Node(a, 0), Node(a, 1)}, 99, "Pillar (2)", "Select Entire Wall", 1, "Create Door", 1, 0},
        {"two doors more at 99", facing, 99, "Pillar (4)", "Select Entire Walls", 1, "Create Doors", 0, 1},
    };
    for (const Case& c : cases) {
        while (DoorCount() < c.doors)
            AddDoor(Node(rock, 0), Node(rock, 1));
        hulls->ClearSelection();
        for (CHullNode* node : c.nodes)
            hulls->selectedNodes.Add(node);
        // Rebuilds the rows for this selection; the ones looked up below belong to this build.
        hulls->PropertyMenu();
        EXPECT_STREQ(editor->panel->Panel(kSlotPropertyPanel)->desc.header, c.title) << c.what;
        const CMenuItem* wall = Row(c.wallRow);
        const CMenuItem* door = Row(c.doorRow);
        ASSERT_NE(wall, nullptr) << c.what;
        ASSERT_NE(door, nullptr) << c.what;
        ASSERT_NE(Row("Insert"), nullptr) << c.what;
        ASSERT_NE(Row("Merge Nodes"), nullptr) << c.what;
        EXPECT_EQ(wall->desc.disabled, c.wallEnabled ? 0u : 1u) << c.what;
        EXPECT_EQ(door->desc.disabled, c.doorEnabled ? 0u : 1u) << c.what;
        EXPECT_EQ(Row("Merge Nodes")->desc.disabled, c.mergeEnabled ? 0u : 1u) << c.what;
        EXPECT_EQ(Row("Insert")->desc.disabled, 0u) << c.what;
        const HullMenuInput input = hulls->MenuInput();
        EXPECT_EQ(hulls->propertySource, input.commonPreset ? input.commonPreset->holder : nullptr) << c.what;
        // The expected value is read off the title: only a mutation's title has a star.
        EXPECT_EQ(input.mutationFree, std::string(c.title).find('*') == std::string::npos ? 1u : 0u) << c.what;
    }
}

// The rows issue the commands their operations take: a pressed "Insert"
// inserts, "Merge Nodes" merges and "Create Door" makes the door.
TEST_F(LeHullTest, TheHullMenusRowsReachTheirOperations) {
    CHull* a = AddHull(Square(0, 0, 100));
    CHull* b = AddHull(Square(100, 0, 100));
    CHull* field = AddHull(Square(-500, -500, 1500));
    // Follows a press from the row's event to the command and on to the code that carries it out.
    // An assertion that fails in here leaves just the lambda, and the test goes on with its next
    // line.
    const auto press = [&](const char* text) {
        hulls->PropertyMenu();
        const CMenuItem* row = Row(text);
        ASSERT_NE(row, nullptr) << text;
        ASSERT_EQ(row->desc.disabled, 0u) << text;
        EditorCommand command;
        editor->panel->TranslateEvent(row->desc.event, command);
        ASSERT_NE(command.code, 0u) << text;
        auto* queued = new EditorCommand(command);
        editor->commands.Add(queued);
        // The hull tool looks at the queue first and the editor second, with the command still
        // queued, so a row works whichever of the two handles its command.
        hulls->ConsumeCommands();
        editor->HandleEditorInput();
        delete queued;
        editor->commands.RemoveAll();
    };
    // Taken as pointers before the insertion, which moves these two corners from indices 1 and 2
    // to 2 and 3.
    CHullNode* facing[2] = {Node(a, 1), Node(a, 2)};
    Select({Node(a, 0)});
    press("Insert");
    ASSERT_EQ(a->nodes.GetCount(), 5);
    EXPECT_EQ(Node(a, 1)->GetPosition().x, 50.0f) << "halfway to the next corner";
    EXPECT_EQ(Node(a, 1)->GetPosition().y, 0.0f);
    Select({facing[0], facing[1], Node(b, 0), Node(b, 3)});
    press("Merge Nodes");
    EXPECT_EQ(HullCount(), 2) << "one obstacle where there were two";
    Select({Node(field, 0), Node(field, 1)});
    press("Create Door");
    ASSERT_EQ(DoorCount(), 1);
    EXPECT_EQ(editor->levelGeometry->doors.Get<CDoor>(0)->anchorAId, Node(field, 0)->id);
}

// Copies of two walls with a door between them and of the sensor that drives
// the door: the door's copy is driven by the sensor's copy; without the
// sensor copied it keeps the source's sensor.
TEST_F(LeHullTest, ADuplicatedDoorTakesTheCopyOfItsSensorWhenThatWasCopied) {
    for (const bool withSensor : {true, false}) {
        CHull* left = AddHull(Square(0, 0, 100));
        CHull* right = AddHull(Square(300, 0, 100));
        CSensor* sensor = AddSensor(kSensorLogOr, 200.0f, 300.0f);
        CDoor* door = AddDoor(Node(left, 1), Node(right, 0), uint32_t(sensor->id));
        door->SetLink(sensor);
        Select({Node(left, 0), Node(left, 1), Node(left, 2), Node(right, 0), Node(right, 1), Node(right, 2)});
        // The previous round ended with the copied door selected, which would otherwise be
        // duplicated again.
        doors->ClearSelection();
        doors->selectedDoors.Add(door);
        CLeSensor* sensors = SensorTool();
        ASSERT_NE(sensors, nullptr);
        sensors->ClearSelection();
        if (withSensor)
            sensors->selected.Add(sensor);
        const int32_t doorsBefore = DoorCount();
        // All tools duplicate before any of them relinks, because a door can only be tied to a
        // sensor's copy that already exists.
        for (CLeTool* tool : {static_cast<CLeTool*>(hulls), static_cast<CLeTool*>(sensors), static_cast<CLeTool*>(doors)})
            tool->Duplicate(40.0f);
        for (CLeTool* tool : {static_cast<CLeTool*>(hulls), static_cast<CLeTool*>(sensors), static_cast<CLeTool*>(doors)})
            tool->RelinkDuplicates();
        ASSERT_EQ(DoorCount(), doorsBefore + 1) << withSensor;
        const CDoor* copy = editor->levelGeometry->doors.Get<CDoor>(doorsBefore);
        const CSensor* expected = withSensor ? sensors->FindCopyOf(sensor->id) : sensor;
        ASSERT_NE(expected, nullptr);
        // Rules out that the lookup returned the source, which would let the comparisons below
        // pass without a copy.
        if (withSensor) {
            EXPECT_NE(expected, sensor);
        }
        // The stored id and the live link are separate data in a door and both have to lead to the
        // same sensor.
        EXPECT_EQ(copy->sensorId, uint32_t(expected->id)) << withSensor;
        EXPECT_EQ(copy->link->GetTarget(), expected) << withSensor;
        EXPECT_EQ(door->link->GetTarget(), sensor) << "the source keeps its own";
        for (CLeTool* tool : {static_cast<CLeTool*>(hulls), static_cast<CLeTool*>(sensors), static_cast<CLeTool*>(doors)})
            tool->TrimToNewEntries();
    }
}

// A selected door marks itself each frame and draws its input line; the
// sensor tool leaves that line to it and draws it again once the door is
// no longer selected.
TEST_F(LeHullTest, TheLinkLineOfASelectedDoorIsDrawnOnce) {
    CHull* hull = AddHull(Square(0, 0, 100));
    CSensor* sensor = AddSensor(kSensorLogOr, 50.0f, 400.0f);
    CDoor* door = AddDoor(Node(hull, 0), Node(hull, 1), uint32_t(sensor->id));
    door->SetLink(sensor);
    CLeSensor* sensors = SensorTool();
    ASSERT_NE(sensors, nullptr);
    sensors->selected.Add(sensor);
    doors->selectedDoors.Add(door);
    const auto linesToDoor = [&] {
        // The mark lasts one frame: the editor clears it before the tools draw.
        EditorFrameInput input{};
        editor->RunEditorFrame(input);
        int32_t lines = 0;
        const Vec3 at = door->GetPosition();
        for (int32_t i = 0; i < shapes.GetCount(); ++i) {
            const ShapeRecord& r = shapes.GetRecord(i);
            lines += r.kind == kShapeBand && r.point1.x == sensor->position.x && r.point1.y == sensor->position.y &&
                             r.point2.x == at.x && r.point2.y == at.y
                         ? 1
                         : 0;
        }
        shapes.Reset();
        return lines;
    };
    EXPECT_EQ(linesToDoor(), 1) << "drawn by the door tool alone";
    EXPECT_EQ(door->editorHighlight, 1u);
    doors->ClearSelection();
    EXPECT_EQ(linesToDoor(), 1) << "drawn by the sensor tool";
    EXPECT_EQ(door->editorHighlight, 0u);
}

}  // namespace
