#pragma once
// A level state with configurable enemies, their presets, units and rules.

#include <gtest/gtest.h>

#include <cstring>

#include "elements/chimera.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "game/kelto_unit.h"
#include "tests/game/level_fixture.h"


// Property indices as the class numbers them.
constexpr int32_t kShootKind = 176;        // + 16k
constexpr int32_t kPartStyleUsed = 11;     // + 8k
constexpr int32_t kLegSetUsed = 76;        // + 11k
constexpr int32_t kPartSequence = 83;      // + 11k
constexpr int32_t kRuleCondition = 434;    // + 59k
constexpr int32_t kRuleAction = 440;       // + 59k

class ChimeraTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        MakeState();
    }

    // A preset of the configurable enemy, its holder made by the factory.
    CPreset& AddPreset(const char* name) {
        auto* preset = new CPreset(state->NewPresetId(), kElementEnemy, name, 0);
        EXPECT_EQ(state->AddPreset(preset, 0), 1u);
        return *preset;
    }
    static CEnChimera& HolderOf(CPreset& preset) { return *static_cast<CEnChimera*>(preset.holder); }

    // A placed enemy in the level (not through the factory's naming).
    CEnChimera& Place(Vec3 at = {}) {
        auto* enemy = new CEnChimera(nullptr, uint32_t(state->elements.GetCount() + 1), at, "", nullptr, 1);
        state->AddElement(enemy, 0);
        return *enemy;
    }

    CKeltoUnit& AddUnit(Vec3 at) {
        auto* unit = new CKeltoUnit(state->NewUnitSlot(), at, 0, kDashStyleCharge, 1, "", 1);
        state->AddUnit(unit, 0);
        unit->state = kUnitAlive;
        return *unit;
    }

    static void Set(CPresetableElement& element, int32_t index, float value) {
        element.SetProperty(index, &value, kPropertyTextSize);
    }
    static void SetText(CPresetableElement& element, int32_t index, const char* text) {
        char value[kPropertyTextSize] = {};
        std::strncpy(value, text, sizeof value);
        element.SetProperty(index, value, kPropertyTextSize);
    }
    static float Value(CPresetableElement& element, int32_t index) {
        g_PropertyDescriptor.Clear();
        element.DescribeProperty(index, 1, kPropertyTextSize);
        return g_PropertyDescriptor.value;
    }

    // A rule in slot k of the enemy.
    static CChimeraRule& Rule(CEnChimera& enemy, int32_t k, int32_t condition, int32_t action) {
        Set(enemy, kRuleCondition + 59 * k, float(condition));
        Set(enemy, kRuleAction + 59 * k, float(action));
        return *enemy.rules[k];
    }
};
