/*
 * Ends the level when input 0 is high during play. The inherited spawned field serves as the
 * trigger state: the constructor arms it and UpdateClass marks it done after EndLevel. The level's
 * player count decides both whether the outcome property applies and whether GetEndKind uses it.
 */
#include "elements/level_end_element.h"

#include <cstring>

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "game/edit_mode.h"
#include "game/playstate.h"
#include "game/resource_manager.h"

int32_t CurrentLevelPlayerCount() { return g_CurrentLevelstate ? g_CurrentLevelstate->levelHeader.maxPlayers : 1; }

CEnLevelEnd::CEnLevelEnd(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                         const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementLevelEnd;
    MakeEditorMarker(*this, kMeshIconExit, kLevelEndSize, kLevelEndRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere);
    spawned = kTriggerArmed;
}

uint32_t CEnLevelEnd::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    if (index != 0)
        return kPropertyAbsent;
    PropertyDescriptor& d = g_PropertyDescriptor;
    d.kind = kPropertyOutcome;
    d.flag = 0;
    d.value = float(outcome);
    if (labelWanted)
        d.SetLabel("Outcome");
    // The stored outcome is reported even where it does not apply.
    return CurrentLevelPlayerCount() < 2 ? kPropertyApplies : kPropertyNotApplicable;
}

uint32_t CEnLevelEnd::SetProperty(int32_t index, const void* value, int32_t) {
    if (index != 0 || !value)
        return 0;
    float number;
    std::memcpy(&number, value, sizeof number);
    // Written as a negated range so that NaN is refused too. The test comes before truncation: 2.9
    // passes and becomes 2, while 3.0 and -0.5 are refused.
    if (!(number >= 0.0f && number < float(kLevelEndOutcomeCount)))
        return 0;
    outcome = uint32_t(TruncateToInt(number));
    return 1;
}

void CEnLevelEnd::UpdateClass() {
    if (g_EditMode || spawned != kTriggerArmed)
        return;
    // With no play state the trigger stays armed and can still fire on a later tick.
    if (!IsInputHigh(0) || !g_Playstate)
        return;
    g_Playstate->EndLevel(GetEndKind(), 0, nullptr);
    // Without this, an input that stays high would end the level again on the next tick.
    spawned = kTriggerDone;
}

// Leaves out nothing: the outcome is how the level ends.
void CEnLevelEnd::HashOwnState(StateHasher& hasher) const { hasher.U32(outcome); }

uint32_t CEnLevelEnd::GetEndKind() const { return CurrentLevelPlayerCount() < 2 ? outcome : kEndWinCondition; }
