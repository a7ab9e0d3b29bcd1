/*
 * Checks the game's table of input actions and the rules for rebinding them. The fixture registers
 * the actions on a test input object, loads the controls and installs the game's two callbacks. A
 * rebind then writes an action's editedCode and calls the rebind callback, which sets the same
 * code to 0 on other actions of the same device and group. ShowBindingRow reads these edited codes
 * to choose where the apply and cancel links of the controls screen lead.
 */
#include "game/input_actions.h"

#include "engine/input/binding_row.h"
#include "tests/engine/input/input_fixture.h"

namespace {

// The binding-free test as the game's callback makes it, over this test's input
// object (the callback itself reads the engine's, which these tests have not).
CInput* g_TestInput = nullptr;
// The callback is handed only the device kind, so the input object has to come from the file-level
// pointer. It is dereferenced unchecked and so may run only between SetUp and TearDown.
uint32_t TestAllBound(uint32_t kind) { return AllActionsBound(*g_TestInput, kind); }

class GameActionsTest : public InputTest {
protected:
    // The actions are registered before LoadControls, so that there are actions to bind when the
    // controls are loaded. The tests find the default codes bound afterwards.
    void SetUp() override {
        InputTest::SetUp();
        Start();
        RegisterGameActions(*input, 16);
        input->LoadControls();
        g_TestInput = input.get();
        input->SetBindingFreeCallback(TestAllBound);
        input->SetRebindCallback(OnActionRebound);
    }
    void TearDown() override {
        g_TestInput = nullptr;
        InputTest::TearDown();
    }
    // What the controls screen does after a capture took a code.
    void Rebind(uint32_t id, uint32_t code) {
        // The id must be a registered one, as FindAction gives null for others and the result is
        // used unchecked. The code is written before the callback runs, because the callback looks
        // for other actions holding this action's new code. boundCode is not touched here.
        CInputAction* action = input->FindAction(id);
        action->editedCode = code;
        input->rebindCallback(action);
    }
    uint32_t Edited(uint32_t id) { return input->FindAction(id)->editedCode; }
};

}  // namespace

TEST_F(GameActionsTest, RegistrationOrderCodesAndDeadZones) {
    // The 12 keyboard actions come first, then the 16 pad actions. Ids 19 and 20 are not in use,
    // so an id is not an index into this order.
    const uint32_t order[] = {0, 2, 6, 4, 8, 10, 26, 25, 24, 27, 28, 29, 1, 3, 7, 5, 9, 11, 23, 21, 22, 12, 13, 14, 15, 17, 18, 16};
    ASSERT_EQ(input->GetActionCount(), int32_t(std::size(order)));
    for (int32_t i = 0; i < input->GetActionCount(); ++i) {
        const CInputAction* action = input->GetAction(i);
        EXPECT_EQ(action->id, order[i]) << i;
        if (action->deviceKind == kInputKindKeyboard) {
            EXPECT_EQ(action->alternativeDefaultCode, 0u);
            EXPECT_EQ(action->deadZone, 80u);
        } else {
            EXPECT_EQ(action->alternativeDefaultCode, action->defaultCode);
            EXPECT_EQ(action->deadZone, 160u);
        }
    }
    EXPECT_EQ(input->FindAction(19), nullptr);
    EXPECT_EQ(input->FindAction(20), nullptr);
    // Both may hold code 15 because action 24 is in group 0 and action 29 in group 2.
    EXPECT_EQ(input->FindAction(24)->boundCode, 15u);
    EXPECT_EQ(input->FindAction(29)->boundCode, 15u) << "Show Score and Toggle Chat share TAB";
}

TEST_F(GameActionsTest, EveryActionHasItsNameDeviceAndDefaultCode) {
    // Codes count per device: 20 is Up on the pad and Chat All on the keyboard. Within the pad,
    // Menu Ok and Speed Up Text share code 1, which their groups 1 and 0 allow.
    const struct {
        uint32_t id;
        const char* name;
        uint32_t kind;
        uint32_t code;
    } table[] = {
        {0, "Up", kInputKindKeyboard, 200},          {1, "Up", kInputKindPad, 20},
        {2, "Down", kInputKindKeyboard, 208},        {3, "Down", kInputKindPad, 19},
        {4, "Right", kInputKindKeyboard, 205},       {5, "Right", kInputKindPad, 17},
        {6, "Left", kInputKindKeyboard, 203},        {7, "Left", kInputKindPad, 18},
        {8, "Shoot", kInputKindKeyboard, 56},        {9, "Shoot", kInputKindPad, 6},
        {10, "Dash", kInputKindKeyboard, 29},        {11, "Dash", kInputKindPad, 5},
        {12, "Menu/Pause", kInputKindPad, 8},        {13, "Menu Ok", kInputKindPad, 1},
        {14, "Menu Back", kInputKindPad, 2},         {15, "Menu Up", kInputKindPad, 41},
        {16, "Menu Right", kInputKindPad, 44},       {17, "Menu Down", kInputKindPad, 42},
        {18, "Menu Left", kInputKindPad, 43},        {21, "Skip", kInputKindPad, 3},
        {22, "Show Score", kInputKindPad, 4},        {23, "Speed Up Text", kInputKindPad, 1},
        {24, "Show Score", kInputKindKeyboard, 15},  {25, "Skip", kInputKindKeyboard, 57},
        {26, "Speed Up Text", kInputKindKeyboard, 28}, {27, "Chat All", kInputKindKeyboard, 20},
        {28, "Chat Team", kInputKindKeyboard, 22},   {29, "Toggle Chat", kInputKindKeyboard, 15},
    };
    for (const auto& row : table) {
        const CInputAction* action = input->FindAction(row.id);
        ASSERT_NE(action, nullptr) << row.id;
        EXPECT_STREQ(action->name, row.name) << row.id;
        EXPECT_EQ(action->deviceKind, row.kind) << row.id;
        EXPECT_EQ(action->defaultCode, row.code) << row.id;
        EXPECT_EQ(action->boundCode, row.code) << row.id << ": no controls.bin, so the default is bound";
    }
}

TEST_F(GameActionsTest, TheCallbacksWorkWithoutAnEngineInputAndOnAnyActionsOwnInput) {
    // Without an engine there is no input object whose bindings could be missing.
    EXPECT_EQ(AreAllActionsBound(kInputKindKeyboard), 1u);
    OnActionRebound(nullptr);
    CInputAction* dash = input->FindAction(10);
    // 56 is Shoot's default key and both actions are in group 0, so Shoot must lose it.
    dash->editedCode = 56;
    OnActionRebound(dash);
    EXPECT_EQ(Edited(8), 0u) << "the rule works on the action's own input object";
}

TEST_F(GameActionsTest, RebindingClearsDuplicatesOnlyWithinTheGroup) {
    struct Case {
        const char* what;
        uint32_t id;        // action given the new code
        uint32_t code;
        uint32_t otherId;   // action that held the code before
        uint32_t otherAfter;
    };
    // A code is cleared only where device and group both match. Toggle Chat and Show Score differ
    // in group, so both keep 15; in the last case Up and pad Dash are both in group 0 and only the
    // device keeps them apart.
    const Case cases[] = {
        {"Dash onto Shoot's key clears Shoot", 10, 56, 8, 0},
        {"Toggle Chat onto TAB leaves Show Score", 29, 15, 24, 15},
        {"Show Score onto Toggle Chat's TAB leaves it", 24, 15, 29, 15},
        {"Skip onto Up's key clears Up (ids above 18 play with group 0)", 25, 200, 0, 0},
        {"pad Menu Ok onto Speed Up Text's A leaves it", 13, 1, 23, 1},
        {"pad Menu Up onto Menu Down's code clears it", 15, 42, 17, 0},
        {"pad Shoot onto Dash's LB clears it", 9, 5, 11, 0},
        {"keyboard Up onto code 5 leaves pad Dash on LB (5): another device", 0, 5, 11, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset a case would see what the one before cleared: pad Shoot sets pad Dash
        // to 0, and the next case expects Dash to hold 5.
        for (int32_t i = 0; i < input->GetActionCount(); ++i)
            input->GetAction(i)->ResetBinding(true);
        Rebind(c.id, c.code);
        EXPECT_EQ(Edited(c.id), c.code);
        EXPECT_EQ(Edited(c.otherId), c.otherAfter);
    }
}

TEST_F(GameActionsTest, ActionGroups) {
    // The ids stand at the edges of the groups: 13 to 18 form group 1, 29 alone is group 2, and
    // the rest are group 0, even 19 and 30, which no action has.
    const struct {
        uint32_t id, group;
    } cases[] = {{0, 0}, {12, 0}, {13, 1}, {18, 1}, {19, 0}, {28, 0}, {29, 2}, {30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetActionGroup(c.id), c.group) << c.id;
}

TEST_F(GameActionsTest, BindingRowLinksFollowTheEditedCodes) {
    ControlsScreenRecord screen{};
    screen.basePageId = 40;
    // Row 0 is the keyboard and row 1 the pad. With nothing edited or unbound both links stay on
    // the base page and carry their action codes, -93 and -94.
    ShowBindingRow(screen, kInputKindKeyboard, *input);
    EXPECT_EQ(screen.apply[0].targetPage, 40);
    EXPECT_EQ(screen.apply[0].actionCode, -93);
    EXPECT_EQ(screen.apply[0].remember, 0u);
    EXPECT_EQ(screen.cancel[0].targetPage, 40);
    EXPECT_EQ(screen.cancel[0].actionCode, -94);
    EXPECT_EQ(screen.cancel[0].remember, 0u);

    Rebind(10, 56);  // Shoot loses its key: one keyboard action unbound, two edited
    ShowBindingRow(screen, kInputKindKeyboard, *input);
    // Warning pages are counted from the base page 40: 41 and 42 for an unbound keyboard or pad
    // action, 43 and 44 for discarding edits. A link to a warning has action code 0, so nothing is
    // applied or dropped yet.
    EXPECT_EQ(screen.apply[0].targetPage, 41) << "the unbound-action warning";
    EXPECT_EQ(screen.apply[0].actionCode, 0);
    EXPECT_EQ(screen.apply[0].remember, 1u);
    EXPECT_EQ(screen.cancel[0].targetPage, 43) << "the discard warning";
    EXPECT_EQ(screen.cancel[0].actionCode, 0);
    EXPECT_EQ(screen.cancel[0].remember, 1u);

    ShowBindingRow(screen, kInputKindPad, *input);
    EXPECT_EQ(screen.apply[1].actionCode, -93) << "the pad row is untouched by keyboard edits";
    EXPECT_EQ(screen.cancel[1].actionCode, -94);
    // Code 0 leaves pad Shoot unbound and also counts as an edit, so both pad links change.
    Rebind(9, 0);
    ShowBindingRow(screen, kInputKindPad, *input);
    EXPECT_EQ(screen.apply[1].targetPage, 42);
    EXPECT_EQ(screen.cancel[1].targetPage, 44);

    input->SetBindingFreeCallback(nullptr);  // without the game's check the input's own decides
    ShowBindingRow(screen, kInputKindPad, *input);
    EXPECT_EQ(screen.apply[1].targetPage, 42);
}
