/*
 * A placed marker that starts a level script while its input 0 is high. DescribeProperty and
 * SetProperty expose the script's name and the run-once setting, and UpdateClass acts on both. The
 * inherited spawned word serves as the trigger state: armed at construction, done after one run
 * when run-once is set.
 */
#include "elements/script_trigger.h"

#include <algorithm>
#include <cstring>

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/levelstate.h"
#include "game/resource_manager.h"
#include "script/game/script_engine.h"

CEnScript::CEnScript(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                     const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      savedState(kTriggerArmed) {
    elementType = kElementScriptLauncher;
    MakeEditorMarker(*this, kMeshIconScript, kScriptTriggerSize, kScriptTriggerRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere);
    spawned = kTriggerArmed;
}

uint32_t CEnScript::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    PropertyDescriptor& d = g_PropertyDescriptor;
    switch (index) {
    case 0:
        d.kind = kPropertyHiddenText;
        d.flag = 0;
        d.SetText(std::string_view(scriptName, strnlen(scriptName, sizeof scriptName)));
        if (labelWanted)
            d.SetLabel("Script Name");
        return kPropertyApplies;
    case 1:
        d.kind = kPropertyCheckBox;
        d.flag = 0;
        d.value = float(runOnlyOnce);
        if (labelWanted)
            d.SetLabel("Run Only Once");
        return kPropertyApplies;
    default:
        return kPropertyAbsent;
    }
}

// Answers 1 when the index is known and the value was taken; a null value or another index answers
// 0 and changes nothing.
uint32_t CEnScript::SetProperty(int32_t index, const void* value, int32_t maxLength) {
    if (!value)
        return 0;
    if (index == 0) {
        const std::string_view text = PropertyTextValue(value, maxLength);
        // One byte is held back and the whole field zeroed before the copy, so the name stays
        // terminated; the strlen in HashOwnState and the string built in UpdateClass depend on
        // that.
        const size_t length = std::min(text.size(), sizeof scriptName - 1);
        std::memset(scriptName, 0, sizeof scriptName);
        if (length)
            std::memcpy(scriptName, text.data(), length);
        return 1;
    }
    if (index == 1) {
        float number;
        // The fraction is dropped before the test: 0.9 switches the setting off, 1.0 and -2.0
        // switch it on.
        std::memcpy(&number, value, sizeof number);
        // A check box: whatever whole number a file holds, on or off.
        runOnlyOnce = TruncateToInt(number) != 0 ? 1 : 0;
        return 1;
    }
    return 0;
}

// Leaves out nothing: the name picks the thread it starts; its state is
// the spawned word, the checkpoint copy its own.
void CEnScript::HashOwnState(StateHasher& hasher) const {
    hasher.Bytes(scriptName, std::strlen(scriptName));
    hasher.U32(runOnlyOnce);
    hasher.U32(savedState);
}

void CEnScript::UpdateClass() {
    if (g_EditMode || spawned != kTriggerArmed)
        return;
    // Tests the input's level, not a change of it: without run-once, every update that finds it
    // high tries to start the script again.
    if (!IsInputHigh(0))
        return;
    if (g_CurrentLevelstate) {
        const std::string name(scriptName);
        std::string text;
        if (g_CurrentLevelstate->FindScriptText(name, text) && g_Game && g_Game->scriptEngine)
            g_Game->scriptEngine->StartScriptThread(name, std::move(text));
    }
    // Reached even when no script text was found, so such an attempt also uses up the single run.
    if (runOnlyOnce)
        spawned = kTriggerDone;
}
