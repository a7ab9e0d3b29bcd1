/*
 * Draws the unit's glow, halo and range rings, then a name label over units of other players. Draw
 * runs top to bottom and gives up on the label last, so the rings appear even when no name is due.
 * GetNameLabel decides whether a label is wanted and where it stands, and Draw relies on its
 * checks when it uses the looked-up player record without a null test. The label's opacity lives
 * in nameAlpha and carries over from call to call.
 */
#include "game/kelto_unit.h"

#include <algorithm>

#include "engine/render/graphic_object.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/glow_animator.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/unit_ring.h"
#include "script/game/script_renderer.h"

namespace {

constexpr uint32_t kRangeRingSegments = 60;
constexpr float kWideRingLimit = 100.0f;  // the wide ring is half the radius wide, at most this
constexpr float kWideRingInnerAlpha = 0.0f;
constexpr float kWideRingOuterAlpha = 0.05f;
constexpr float kEdgeRingWidth = 2.0f;
constexpr float kEdgeRingAlpha = 0.15f;

constexpr float kNameFadeStep = 0.05f;
constexpr float kNameOpacityShare = 0.8f;  // of the body's opacity
constexpr float kNameSize = 8.0f;
constexpr Vec3 kNameOffset = {0.0f, -39.0f, -2.0f};

bool IsLocalPlayer(int32_t playerId) {
    return g_PlayerList && g_PlayerList->localRecord && int32_t(g_PlayerList->localRecord->playerId) == playerId;
}

}  // namespace

void CKeltoUnit::Draw(uint32_t showNames) {
    if (g_EditMode)
        return;
    const bool visible = body->visible != 0;
    if (visible && glow)
        glow->Draw();
    if (halo)
        halo->Draw();

    const bool local = IsLocalPlayer(playerId);
    // A dash keeps the rings up even while the body is hidden, so the local player doesn't lose
    // sight of the range.
    if ((visible || dashing) && local && g_ShapeBatch) {
        // The attraction radius the drones follow, shown as a soft band and its edge.
        const float r = shownRadius;
        const float w = r < kWideRingLimit ? r * 0.5f : kWideRingLimit;
        const float bandInner[4] = {colour[0], colour[1], colour[2], kWideRingInnerAlpha};
        const float bandOuter[4] = {colour[0], colour[1], colour[2], kWideRingOuterAlpha};
        const float edge[4] = {colour[0], colour[1], colour[2], kEdgeRingAlpha};
        g_ShapeBatch->AddRing(body->position, r - w / 2.0f, w, bandInner, bandOuter, kRangeRingSegments);
        g_ShapeBatch->AddRing(body->position, r, kEdgeRingWidth, edge, edge, kRangeRingSegments);
    }

    Vec3 at;
    float size;
    if (!showNames || !GetNameLabel(at, size))
        return;
    const float target = body->alpha * kNameOpacityShare;
    // The name fades in by 0.05 a call but falls to a lower target at once, so it is never more
    // opaque than its share of the body. With a body alpha of 1 the target is 0.8, about 16 calls
    // from 0.
    nameAlpha = nameAlpha < target ? std::min(nameAlpha + kNameFadeStep, target) : target;
    if (g_Game && g_Game->scriptRenderer)
        g_Game->scriptRenderer->PrintText(g_PlayerList->FindPlayer(playerId)->displayName, kAlignCentre, at,
                                          kAnchorWorld, size, colour[0], colour[1], colour[2], nameAlpha);
}

bool CKeltoUnit::GetNameLabel(Vec3& at, float& size) const {
    const CLevelstate* level = g_CurrentLevelstate;
    // On false, at and size are left unwritten, so a caller must test the result before using
    // them.
    if (g_EditMode || !g_Playstate || !body->visible || IsLocalPlayer(playerId) || !player || !level ||
        level->levelHeader.maxPlayers <= 1 || !g_PlayerList || !g_PlayerList->FindPlayer(playerId))
        return false;
    at = Vec3Add(body->position, kNameOffset);
    size = kNameSize;
    return true;
}
