/*
 * Prints the score, multiplier and time, and moves the play state's screen overlays one step per
 * call. The update methods keep their progress in hud or in the play state and then write it to
 * the graphic objects, skipping those that do not exist. UpdateBarHeight changes the height that
 * UpdateBars turns into geometry, while FadeOut and FadeIn set a start and a step that UpdateFade
 * carries to the end. Bars and fade stand still while the game is paused or lockstep is not ready;
 * the flash and side overlays do not check this. The score table is shown or hidden afresh on each
 * update of a game with several players.
 */
#include "engine/maths/angle.h"
#include "game/playstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/respawn_menu.h"
#include "game/scoreboard.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"
#include "script/game/script_renderer.h"

namespace {


constexpr float kHudTextSize = 37.5f;
constexpr float kHudMargin = 18.75f;
constexpr float kMultiplierPulseGrowth = 18.75f;

constexpr float kFlashDrop = 0.05f;
constexpr float kSideOverlayDrop = 0.125f;
constexpr float kSideOverlayGrowth = 0.065f;
constexpr float kSideOverlayAlpha = 0.5f;

constexpr uint32_t kActionShowScore = 24;
constexpr uint32_t kActionShowScorePad = 22;
constexpr float kActionHeld = 0.5f;

constexpr float kBarStep = 5.0f;
constexpr float kBarEdge = 501.0f;  // half the screen's height, and one unit beyond

void PrintHudText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                  const float colour[4]) {
    if (g_Game && g_Game->scriptRenderer)
        g_Game->scriptRenderer->PrintText(text, alignment, position, anchor, size, colour[0], colour[1], colour[2],
                                          colour[3]);
}

// Frames advance only while the level runs: not paused, lockstep ready.
bool FrameAdvances(const CPlaystate& play) { return !play.IsPaused() && IsLockstepFrameReady(); }

void SetOverlayAlpha(CGraphicObject* overlay, float alpha) {
    if (!overlay)
        return;
    overlay->alpha = alpha;
    overlay->visible = alpha > 0.0f ? 1 : 0;
}

bool SkipPressedThisFrame() {
    if (!g_ActionSync)
        return false;
    // The queue's iteration is rewound first, since an earlier reader may have left it part of the
    // way through.
    g_ActionSync->ResetIteration();
    while (const CQueuedAction* action = g_ActionSync->NextAction())
        if (action->kind == kActionButton && action->subKind == kButtonSkip)
            return true;
    return false;
}

}  // namespace

void CPlaystate::DrawHud() {
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const CPlayerRecord* local = g_PlayerList ? g_PlayerList->localRecord : nullptr;
    if (hud.scoreShown && local)
        PrintHudText(FormatGroupedNumber(local->GetScore()).c_str(), kAlignCentre, {0.0f, -kHudTextSize, 0.0f},
                     kAnchorUpperMiddle, kHudTextSize, kWhite);

    if (hud.multiplierDecay && local) {
        const CKeltoUnit* unit = GetLocalUnit();
        const CPlayer* player = FindPlayer(int32_t(local->playerId));
        if (unit && player) {
            // The share f runs from 1 at a full pulse to 0 at rest and drives both size and
            // colour. At 1 the text has size 56.25 and the unit's colour, at 0.5 about 50.8 and a
            // colour halfway to white, at 0 it is white at 37.5.
            const float f = std::min(float(multiplierPulse) / float(kMultiplierPulseFrames), 1.0f);
            const float size =
                multiplierPulse > 0 ? kHudTextSize + kMultiplierPulseGrowth * std::sin(f * kHalfPi) : kHudTextSize;
            const float colour[4] = {unit->colour[0] * f + (1.0f - f), unit->colour[1] * f + (1.0f - f),
                                     unit->colour[2] * f + (1.0f - f), 1.0f};
            char text[16];
            std::snprintf(text, sizeof text, "X%d", player->multiplier);
            PrintHudText(text, kAlignRight, {-kHudMargin, -size, 0.0f}, kAnchorUpperRight, size, colour);
        }
    }

    if (hud.timeShown)
        PrintHudText(FormatFrameTime(levelTimer, 1, 1, 1).c_str(), kAlignLeft, {kHudMargin, -kHudTextSize, 0.0f},
                     kAnchorUpperLeft, kHudTextSize, kWhite);
}

void CPlaystate::UpdateOverlays() {
    if (flashOverlay) {
        // A full flash fades in about 20 calls.
        if (flashOverlay->alpha > 0.0f)
            flashOverlay->alpha -= kFlashDrop;
        if (flashOverlay->alpha <= 0.0f) {
            flashOverlay->alpha = 0.0f;
            flashOverlay->visible = 0;
        }
        // Tested after the drop, so a skip press leaves the flash at full strength for this call.
        if (hud.flashMode && SkipPressedThisFrame()) {
            flashOverlay->alpha = 1.0f;
            flashOverlay->visible = 1;
        }
    }

    bool changed = false;
    if (!hud.flashMode && sideOverlayValue > 0.0f) {
        // Leaving flash mode takes 8 calls from 1 to 0, entering it 16, the last one cut off at 1.
        // The sine below turns this into an alpha of at most 0.5.
        sideOverlayValue = std::max(sideOverlayValue - kSideOverlayDrop, 0.0f);
        changed = true;
    } else if (hud.flashMode && sideOverlayValue < 1.0f) {
        sideOverlayValue = std::min(sideOverlayValue + kSideOverlayGrowth, 1.0f);
        changed = true;
    }
    if (sideOverlay) {
        if (changed)
            sideOverlay->alpha = kSideOverlayAlpha * std::sin(sideOverlayValue * kHalfPi);
        sideOverlay->visible = sideOverlay->alpha > 0.0f ? 1 : 0;
    }
}

void CPlaystate::UpdateBarHeight() {
    if (!FrameAdvances(*this))
        return;
    hud.barHeight = hud.barsOn ? std::min(hud.barHeight + kBarStep, kBarHeightShown)
                               : std::max(hud.barHeight - kBarStep, 0.0f);
}

void CPlaystate::UpdateBars() {
    for (int32_t i = 0; i < 2; ++i) {
        CGraphicObject* bar = barOverlays[i];
        if (!bar)
            continue;
        if (!(hud.barHeight > 0.0f)) {
            bar->visible = 0;
            continue;
        }
        bar->visible = 1;
        bar->scale.y = hud.barHeight;
        // The outer edge stays at 501 while the bar grows inwards. At height 100 the centres are
        // 451 and -451, so the first bar spans 401 to 501.
        bar->position.y = i == 0 ? kBarEdge - hud.barHeight / 2.0f : hud.barHeight / 2.0f - kBarEdge;
    }
}

void CPlaystate::FadeOut(float step) {
    hud.fadeStep = step;
    // A step of 0 jumps straight to the covered screen with no fade running. A step of 0.02 starts
    // at 0 and needs about 50 frames.
    hud.fadeValue = step == 0.0f ? 1.0f : 0.0f;
    SetOverlayAlpha(fadeOverlay, std::sin(hud.fadeValue * kHalfPi));
}

void CPlaystate::FadeIn(float step) {
    // A step of 0 gives negative zero, which still compares equal to 0, so IsFading stays false.
    hud.fadeStep = -step;
    hud.fadeValue = step == 0.0f ? 0.0f : 1.0f;
    SetOverlayAlpha(fadeOverlay, std::sin(hud.fadeValue * kHalfPi));
}

bool CPlaystate::IsFading() const { return hud.fadeStep != 0.0f; }

void CPlaystate::UpdateFade() {
    if (hud.fadeStep != 0.0f && FrameAdvances(*this)) {
        hud.fadeValue += hud.fadeStep;
        // Reaching either end clamps the value and clears the step, which is what ends IsFading.
        if (hud.fadeValue <= 0.0f) {
            hud.fadeValue = 0.0f;
            hud.fadeStep = 0.0f;
        } else if (hud.fadeValue >= 1.0f) {
            hud.fadeValue = 1.0f;
            hud.fadeStep = 0.0f;
        }
    }
    // Written on every call, even when the fade is paused or finished, so the overlay keeps
    // matching fadeValue.
    SetOverlayAlpha(fadeOverlay, std::sin(hud.fadeValue * kHalfPi));
}

void CPlaystate::UpdateScoreTable() {
    const bool severalPlayers = IsMultiplayer() || (IsModdingMode() && levelHeader.maxPlayers >= 2);
    if (!severalPlayers || !scoreTable)
        return;
    const bool guiMenuOpen = g_GuiManager && g_GuiManager->IsMenuOpen();
    const CInput* input = GetInput();
    // While the chat is open the score keys are ignored, as they may be part of typed text.
    const bool showScoreHeld = input && !IsChatOpen() &&
                               (input->GetActionValue(kActionShowScore, false) > kActionHeld ||
                                input->GetActionValue(kActionShowScorePad, false) > kActionHeld);
    // An open GUI menu hides the table even if the key is held or the HUD menu is open.
    if (!guiMenuOpen && ((hudMenu && hudMenu->IsOpen() == 1) || showScoreHeld))
        scoreTable->Show();
    else
        scoreTable->Hide();
    scoreTable->Update();
}
