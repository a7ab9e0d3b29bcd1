#pragma once
// A level whose snapshot holds one switch the test sets, and elements from
// the factory that its input drives frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/element_factory.h"
#include "game/level_snapshot.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

// A sensor whose signal the test sets.
class SwitchSensor : public TestSensor {
public:
    explicit SwitchSensor(int32_t id) : TestSensor(id) {}
    uint32_t Evaluate(uint32_t) override { return high; }
    uint32_t high = 0;
};

inline constexpr int32_t kSwitchId = 3;

inline bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class FurnitureTest : public LevelTest {
protected:
    void TearDown() override {
        made.clear();
        LevelTest::TearDown();
    }

    // A play state (or another level state) with a snapshot holding the switch.
    TestPlaystate& Play() {
        state.reset();
        state = std::make_unique<TestPlaystate>();
        Furnish(*state);
        auto& play = static_cast<TestPlaystate&>(*state);
        play.phase = kPhaseRunning;
        return play;
    }
    void Furnish(CLevelstate& level) {
        level.levelSnapshot = new CLevelSnapshot(&level);
        input = new SwitchSensor(kSwitchId);
        level.levelSnapshot->AddSensor(input);
    }

    // An element of the type from the factory, owned by the test.
    template <typename Class>
    Class& Make(uint32_t type, const Vec3& at = {}, std::string name = {}) {
        CEnemy* element = CreateElement(type, uint32_t(made.size() + 1), at, nullptr, std::move(name), 0, 0);
        EXPECT_NE(element, nullptr) << type;
        made.emplace_back(element);
        auto* built = dynamic_cast<Class*>(element);
        EXPECT_NE(built, nullptr) << type;
        return *built;
    }

    // An element of the type driven by the switch.
    template <typename Class>
    Class& Linked(uint32_t type, const Vec3& at = {}) {
        Class& element = Make<Class>(type, at);
        element.SetInputId(kSwitchId);
        return element;
    }
    // A real editor state (its level not found), with the switch in its snapshot.
    CLevelEditor& Edit() {
        CLevelEditor& editor = MakeEditor();
        input = new SwitchSensor(kSwitchId);
        editor.levelSnapshot->AddSensor(input);
        return editor;
    }
    // A level state that is no play state, its switch high.
    void Outside() {
        Furnish(MakeState());
        input->high = 1;
    }
    // A play state in the editor's test, its switch high.
    TestPlaystate& InTheEditor() {
        TestPlaystate& play = Play();
        input->high = 1;
        PretendEditor();
        return play;
    }

    // One running frame: the logic step resets the sensors, then the element updates.
    void Frame(CEnemy& element) {
        if (input)
            input->ResetSignal();
        element.Update();
    }

    std::string Run(CEnemy& element, const std::string& method, std::vector<std::string> arguments = {}) {
        NX_CPtrArray list(8);
        for (std::string& argument : arguments)
            list.Add(&argument);
        return element.Execute(method, list);
    }

    SwitchSensor* input = nullptr;  // owned by the level's snapshot
    std::vector<std::unique_ptr<CEnemy>> made;
};

