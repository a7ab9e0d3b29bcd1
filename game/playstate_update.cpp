// The play state's frame: the fixed order every peer of a lockstep game
// repeats, the phases, the sync check, the limits and the removal of the dead.
#include <cstdio>
#include <cstring>

#include "elements/bot.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "elements/popup_text.h"
#include "engine/core/crc32.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "files/session_info.h"
#include "game/chain_decoration.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/particle_manager.h"
#include "game/playstate.h"
#include "game/power_up.h"
#include "game/projectile.h"
#include "game/sound_manager.h"
#include "game/state_hash.h"
#include "online/action_sync.h"
#include "online/lobby_info.h"
#include "online/net_interface.h"
#include "script/game/script_renderer.h"
#include "script/game/script_engine.h"

namespace {

// Runs one frame of a level and decides whether it counts. UpdateState first watches the peers,
// then advances the simulation only if the game is not paused and the lockstep frame is ready; the
// level is drawn either way. An advanced frame goes through sync checks, bots and inputs, the
// handler of the current phase, and last the removal of the dead, which reports lost units to
// OnUnitLost. Peers are compared in two ways: by a vote on unit positions in CheckSync and by
// exchanged state hashes.
constexpr float kChatLinesX = 50.0f;
constexpr float kChatLinesY = 150.0f;
constexpr float kChatLinesHeight = 200.0f;
constexpr int32_t kSyncRange = 32767;
constexpr int32_t kSyncValues = 8;
// A check part holds 16 bits of the check, bit 16 for which half they are, and in bits 17 to 23 a
// number that pairs the halves. Bit 31 is used only in syncLowParts, where it tells a held part
// from an empty entry.
constexpr uint32_t kSyncPartHigh = 1u << 16;
constexpr uint32_t kSyncNumberShift = 17;
constexpr uint32_t kSyncNumberMask = 0x7Fu << kSyncNumberShift;
constexpr uint32_t kSyncPartPresent = 1u << 31;  // marks a held low part
constexpr int32_t kDesyncLeaveChance = 50;
constexpr int32_t kWaitForPeerFrames = 60;
constexpr float kWaitTextX = 25.0f;
constexpr float kWaitTextFirstY = -25.0f;
constexpr float kWaitTextStep = 30.0f;
constexpr float kWaitTextSize = 20.0f;
constexpr float kMultiplierDecayStep = 0.0175f;
constexpr int32_t kDeadPhaseWait = 45;
constexpr int32_t kLevelOverMinimumFrames = 70;
constexpr int32_t kUploadTextDelay = 420;
constexpr int32_t kUploadTextFadeFrames = 30;
constexpr int32_t kSecondsLeftWarning = 60;
constexpr int32_t kFramesPerSecond = 60;
constexpr int32_t kMinuteWarningLeastLimit = 61;
constexpr int32_t kChatLineSystem = 3;
constexpr int32_t kStartMusicFirstSongs[] = {2, 3, 4, 5, 6, 8, 9, 10};
constexpr int32_t kMusicTransitionHard = 1;
constexpr float kCameraStartZ = -200.0f;
constexpr float kCameraStartTargetHeight = -800.0f;
constexpr float kCameraStartHeight = -200.0f;

// Timed achievements: the first matching row unlocks.
struct TimedAchievement {
    int32_t collection;  // kCampaign*
    int32_t level;
    int32_t frames;      // level timer at least
    int32_t achievement;
};
constexpr TimedAchievement kTimedAchievements[] = {
    {kCampaignFirst, 0, 2400, 6},
    {kCampaignSecond, 0, 18000, 13},
    {kCampaignSecond, 2, 18000, 21},
    {kCampaignSecond, 3, 18000, 24},
};

NX_CScriptRenderer* ScriptRenderer() { return g_Game ? g_Game->scriptRenderer : nullptr; }

CPlayerRecord* LocalRecord() { return g_PlayerList ? g_PlayerList->localRecord : nullptr; }

// Copied with memcpy because the session is held as raw bytes, which a cast pointer could not read
// without regard to alignment and aliasing. The block must hold at least sizeof(LobbyInfo) bytes.
LobbyInfo ReadSession() {
    LobbyInfo session;
    std::memcpy(&session, GetSessionInfo()->bytes, sizeof session);
    return session;
}

}  // namespace

void CPlaystate::UpdateState() {
    WaitForPeers();
    if (!IsMultiplayer()) {
        if (restartRequested) {
            restartRequested = 0;
            RestartLevel(0);
        }
        if (checkpointRequested) {
            checkpointRequested = 0;
            SaveCheckpoint(checkpointPosition);
        }
    }
    PollLeaderboardTasks();
    HandleChatKeys();
    UpdateChatBox();

    // Zero on a paused or stalled frame: the simulation must then stay as it is, but the level is
    // still drawn, and units learn from the flag which case it is.
    const uint32_t ran = !IsPaused() && IsLockstepFrameReady() ? 1u : 0u;
    if (ran) {
        if (g_NetInterface)
            if (NX_CScriptRenderer* renderer = ScriptRenderer())
                g_NetInterface->DrawChatLines(*renderer, kChatLinesX, kChatLinesY, kChatLinesHeight);
        // Before the level's seed every peer's generator holds its own
        // history: a check drawn then would part peers that agree.
        if (phase != kPhaseStart) {
            CheckSync();
            CheckFrameHashes();
        }
        for (int32_t i = 0; i < bots.GetCount(); ++i)
            bots.Get<CBot>(i)->Update();
        for (int32_t i = 0; i < players.GetCount(); ++i)
            players.Get<CPlayer>(i)->UpdateInput();
        if (multiplierPulse != 0)
            multiplierPulse--;
        inputBlocked = 0;
        switch (phase) {
        case kPhaseStart:
            // Seeding has to come before SetPhase, whose start setup already draws the song and
            // the spawn points. UpdateRunning first runs on the following frame.
            SeedRand(IsMultiplayer() ? GetLobbySeed() : GetSinglePlayerSeed());
            SetPhase(kPhaseRunning);
            break;
        case kPhaseRunning: UpdateRunning(); break;
        case kPhaseDead: UpdateDead(); break;
        case kPhaseLevelOver: UpdateLevelOver(); break;
        default: break;
        }
        UpdateOverlays();
        UpdateBarHeight();
    }

    UpdateScoreTable();
    if (g_Game && g_Game->particleManager)
        g_Game->particleManager->fogRenderer.BeginFrame();
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->Draw(ran);
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->Draw();
    for (int32_t i = 0; i < projectiles.GetCount(); ++i)
        projectiles.Get<CProjectile>(i)->Draw();
    for (int32_t i = 0; i < powerUps.GetCount(); ++i)
        powerUps.Get<CPowerUp>(i)->Draw();
    UpdateFade();
    UpdateBars();

    if (ran) {
        // A checkpoint element fired this frame: taken before a unit lost on
        // the same frame moves the level into its dead phase, which refuses it.
        if (checkpointRequested && !IsMultiplayer() && phase == kPhaseRunning) {
            checkpointRequested = 0;
            SaveCheckpoint(checkpointPosition);
        }
        // Removal follows the drawing, so an object that died in this frame still gets its Draw
        // call. The hash log and the exchanged hash come afterwards and so describe the level
        // without the objects removed here.
        RemoveDeadObjects();
        if (g_Game) {
            g_Game->framesOfPlay++;
            if (g_Game->hashLog)
                g_Game->hashLog->WriteFrame(*this);
        }
        ExchangeFrameHash();
    } else if (g_Game && g_Game->hashLog) {
        g_Game->hashLog->WriteUnrun(*this);
    }
}

// Folds the 64-bit id into 32 bits: an id of 0x0000000500000003 gives 5 xor 3, so the seed is 6.
uint32_t CPlaystate::GetLobbySeed() const {
    const LobbyInfo session = ReadSession();
    // Every peer of a lobby holds the same id; both halves take part.
    return uint32_t(session.lobbyId ^ (session.lobbyId >> 32));
}

uint32_t CPlaystate::GetSinglePlayerSeed() const {
    if (fixedSeed)
        return fixedSeedValue;
    return g_Engine ? g_Engine->clock->Milliseconds() : 0;
}

// Shows who the game is waiting for; the stall itself comes from the lockstep test in UpdateState.
// If the lobby is no longer running a game, the outcome is noted in the local record and the level
// is left.
void CPlaystate::WaitForPeers() {
    if (!IsMultiplayer() || !g_NetInterface)
        return;
    if (g_NetInterface->GetLobbyState() != kLobbyGameRunning) {
        if (CPlayerRecord* local = LocalRecord())
            local->playWords[kPlayWordOutcome] = kOutcomeConnectionLost;
        LeaveLevel();
        return;
    }
    NX_CScriptRenderer* renderer = ScriptRenderer();
    float y = kWaitTextFirstY;
    for (int32_t slot = 0; slot < kPlayerSlots; ++slot) {
        const CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(slot) : nullptr;
        if (!record)
            continue;
        int32_t missed = 0;
        // A peer is named only once its missed count reaches 60, so short gaps stay off the
        // screen. The lines for several peers stand at -25, -55, -85 and so on.
        if (!g_NetInterface->IsLobbyMember(record->onlineUserId, &missed) || missed < kWaitForPeerFrames)
            continue;
        if (renderer) {
            char text[kPlayerRecordNameSize + 32];
            std::snprintf(text, sizeof text, "Waiting for %s...", record->name);
            // Left-aligned from the upper-left corner, so the lines stand on screen.
            renderer->AddTimedText(text, kAlignLeft, Vec3{kWaitTextX, y, 0.0f}, kAnchorUpperLeft, kWaitTextSize, 1.0f,
                                   1.0f, 1.0f, 1.0f);
        }
        y -= kWaitTextStep;
    }
}

// The full setup happens only on the way from start to running; coming back from the dead phase
// repeats just the elements' OnPhaseStart and the light's position. The member phase is assigned
// last, so whatever is called in here still sees the old phase, and a nested change would be
// overwritten.
void CPlaystate::SetPhase(int32_t newPhase) {
    CCamera* camera = GetLevelCamera();
    if (newPhase == kPhaseRunning && phase == kPhaseStart) {
        if (levelSnapshot)
            levelSnapshot->SpawnPendingElements();
        cameraTarget = Vec3{0.0f, 0.0f, kCameraStartZ};
        if (camera) {
            camera->eye.x = cameraTarget.x;
            camera->eye.y = cameraTarget.y;
            camera->eye.z = cameraTarget.z;
        }
        cameraTargetHeight = kCameraStartTargetHeight;
        cameraHeight = kCameraStartHeight;
        // Set before the start script runs, so that a camera mode chosen by the script survives;
        // SpawnInitialUnits and the test further down move or stop the camera only while it is
        // still in this mode.
        cameraMode = kCameraFollowLocal;

        if (g_SoundManager) {
            g_SoundManager->SetMusicFade(1.0f);
            if (levelHeader.autostartMusic) {
                const int32_t song = kStartMusicFirstSongs[RandomInt(int32_t(std::size(kStartMusicFirstSongs)))];
                g_SoundManager->PlayMusic(song, kMusicTransitionHard, 0, 0);
            }
        } else if (levelHeader.autostartMusic) {
            // The song is drawn on every peer, heard or not.
            RandomInt(int32_t(std::size(kStartMusicFirstSongs)));
        }
        FadeIn(0.0f);

        std::string script;
        if (FindScriptText(levelHeader.startScript, script) && g_Game && g_Game->scriptEngine) {
            g_Game->scriptEngine->StartScriptThread(levelHeader.startScript, script);
            g_Game->scriptEngine->UpdateScripts();
        }
        bool localSpawnPoint = false;
        if (levelHeader.spawnPlayersAtStart)
            localSpawnPoint = SpawnInitialUnits();
        if (!localSpawnPoint && cameraMode == kCameraFollowLocal) {
            cameraMode = kCameraHoldTarget;
            if (camera)
                cameraTarget = camera->eye;
        }
        // A solo level gets a checkpoint from the outset, so a death before the first checkpoint
        // element has something to return to. While a style is still being chosen there may be no
        // unit, and the camera's eye is used instead.
        if (levelHeader.maxPlayers <= 1) {
            const CKeltoUnit* first = units.GetCount() > 0 ? units.Get<CKeltoUnit>(0) : nullptr;
            SaveCheckpoint(first ? first->body->position : (camera ? camera->eye : Vec3{}));
        }
    }
    if (newPhase == kPhaseRunning) {
        for (int32_t i = 0; i < elements.GetCount(); ++i)
            elements.Get<CEnemy>(i)->OnPhaseStart();
        if (levelGeometry && camera) {
            levelGeometry->playerLight.light.position[0] = camera->eye.x;
            levelGeometry->playerLight.light.position[1] = camera->eye.y;
        }
    }
    if (newPhase == kPhaseDead) {
        CKeltoUnit* local = GetLocalUnit();
        if (local && !local->dead)
            local->Die();
    }
    phaseFrames = 0;
    phase = newPhase;
}

// Respawns go before the units' updates, so a unit spawned here is updated in the same frame;
// limits and HUD go last and see the scores the frame ended with. Spawning draws from the shared
// generator, so the order of steps is part of what peers must agree on.
void CPlaystate::UpdateRunning() {
    frameNumber++;
    phaseFrames++;
    activeHostiles = 0;
    if (!hud.timerStopped) {
        if (levelTimer < kLevelTimerCap) {
            levelTimer++;
            // The break ends only the search of the table. As the test is at-least, a row goes on
            // matching on later frames, so UnlockGameAchievement is called repeatedly and has to
            // tolerate it.
            for (const TimedAchievement& row : kTimedAchievements) {
                const int32_t level = row.collection == kCampaignFirst ? campaignLevelA : campaignLevelB;
                if (builtInCollection == row.collection && level == row.level && levelTimer >= row.frames) {
                    UnlockGameAchievement(row.achievement);
                    break;
                }
            }
        }
        framesSinceCheckpoint++;
    }
    UpdateRespawns();
    if (levelSnapshot)
        levelSnapshot->UpdateLogic();
    if (levelGeometry)
        levelGeometry->Update();
    UpdateUnits();
    UpdateWorld();
    UpdatePowerUps();
    UpdatePopupTexts();

    if (!hud.timerStopped && activeHostiles != 0 && hud.multiplierDecay) {
        for (int32_t i = 0; i < players.GetCount(); ++i) {
            CPlayer* player = players.Get<CPlayer>(i);
            // Takes off 1.05 a second at 60 frames. The multiplier is the whole part of factor:
            // from 3.01 the next step gives 2.9925, the multiplier drops from 3 to 2 and the lost
            // counter gains 1. Factor stops at 1.0, so the decay cannot bring the multiplier to 0.
            player->factor -= kMultiplierDecayStep;
            if (player->factor < 1.0f)
                player->factor = 1.0f;
            const int32_t before = player->multiplier;
            player->multiplier = int32_t(player->factor);
            if (player->multiplier != before && g_PlayerList)
                if (CPlayerRecord* record = g_PlayerList->FindPlayer(int32_t(player->playerId)))
                    record->counters[kMultiplierLostCounter] += before - player->multiplier;
        }
    }
    CheckLimits();
    DrawHud();
}

void CPlaystate::UpdateUnits() {
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->Update();
    for (int32_t i = 0; i < droneGroups.GetCount(); ++i) {
        CDroneGroup* group = droneGroups.Get<CDroneGroup>(i);
        if (!group->owner)
            group->Update();
    }
}

void CPlaystate::UpdateWorld() {
    for (int32_t i = 0; i < projectiles.GetCount(); ++i)
        projectiles.Get<CProjectile>(i)->Update();
    // Elements take three full passes, so those in the list have been through PreUpdate before the
    // first Update starts. areaIndex stays open across the passes and is told after each single
    // turn, so a new pass needs the same call. Decorations follow only after the last pass, when
    // the elements have had their turns.
    areaIndex.Open(&elements);
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        elements.Get<CEnemy>(i)->PreUpdate();
        areaIndex.AfterTurn(i);
    }
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        elements.Get<CEnemy>(i)->Update();
        areaIndex.AfterTurn(i);
    }
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        elements.Get<CEnemy>(i)->PostUpdate();
        areaIndex.AfterTurn(i);
    }
    areaIndex.Close();
    for (int32_t i = 0; i < chainDecorations.GetCount(); ++i)
        chainDecorations.Get<CChainDecoration>(i)->Follow();
}

void CPlaystate::UpdatePowerUps() {
    for (int32_t i = 0; i < powerUps.GetCount(); ++i)
        powerUps.Get<CPowerUp>(i)->Update();
}

void CPlaystate::UpdatePopupTexts() {
    for (int32_t i = 0; i < popupTexts.GetCount(); ++i)
        popupTexts.Get<CPopupText>(i)->Update();
}

// Units, respawns, the level timer and the limits stand still here while the world goes on. After
// 45 frames the first player's death rule decides: reload, respawn into the running level, or end
// it. Under another rule the phase simply continues.
void CPlaystate::UpdateDead() {
    frameNumber++;
    phaseFrames++;
    if (levelSnapshot)
        levelSnapshot->UpdateLogic();
    UpdateWorld();
    UpdatePowerUps();
    UpdatePopupTexts();
    if (levelGeometry)
        levelGeometry->Update();

    CPlayer* first = players.GetCount() > 0 ? players.Get<CPlayer>(0) : nullptr;
    if (first && phaseFrames >= kDeadPhaseWait) {
        switch (first->rules.deathHandling) {
        case kDeathLoadCheckpoint:
            RestartLevel(0);
            break;
        case kDeathRespawn: {
            const int32_t localId = g_PlayerList ? int32_t(g_PlayerList->localRecord->playerId) : 0;
            if (!FindUnitByPlayer(localId)) {
                // Rules 1 and 2 leave one style, 0 or 1, and spawn at once; otherwise the record
                // asks for a choice. Its delayed flag is 0, so the menu is due after one frame and
                // UpdateRespawns does not drop the record for a changed death rule.
                if (levelHeader.dashRule == 1 || levelHeader.dashRule == 2) {
                    SpawnUnit(localId, 1, levelHeader.dashRule == 1 ? 0 : 1, 1, nullptr, 0);
                } else if (localId >= 0 && localId < kPlayerSlots) {
                    int32_t followed = -1;
                    const bool follows = GetFollowedPlayer(nullptr, &followed) && followed == localId;
                    PendingSpawn& record = pendingSpawns[localId];
                    record.pending = 1;
                    record.countdown = 1;
                    record.useSpawnPoint = 1;
                    record.delayed = 0;
                    record.dashStyle = 2;
                    record.spawnValue = 0;
                    record.cameraFollows = follows ? 1 : 0;
                }
            }
            SetPhase(kPhaseRunning);
            DrawHud();
            return;
        }
        case kDeathEndLevel:
            EndLevel(kEndWinCondition, 0, nullptr);
            DrawHud();
            return;
        default:
            break;
        }
    }
    DrawHud();
}

// Lets the level play on without respawns or limits. Leaving takes three things: at least 70
// frames, no upload or download task open, and no unit still in its dying state.
void CPlaystate::UpdateLevelOver() {
    frameNumber++;
    phaseFrames++;
    if (levelGeometry)
        levelGeometry->Update();
    if (levelSnapshot)
        levelSnapshot->UpdateLogic();
    UpdateUnits();
    UpdateWorld();
    UpdatePowerUps();
    UpdatePopupTexts();
    DrawHud();

    bool waiting = uploadTask != 0;
    for (uint32_t task : downloadTasks)
        waiting = waiting || task != 0;
    if (waiting && phaseFrames >= kUploadTextDelay) {
        // The text appears after 420 frames, seven seconds, and fades in over 30: at phase frame
        // 435 alpha is 0.5.
        const int32_t shown = phaseFrames - kUploadTextDelay;
        const float alpha = shown < kUploadTextFadeFrames ? float(shown) / float(kUploadTextFadeFrames) : 1.0f;
        if (NX_CScriptRenderer* renderer = ScriptRenderer())
            renderer->PrintText("Uploading Highscore...", kAlignRight, Vec3{-12.5f, 25.0f, 0.0f}, kAnchorLowerRight,
                                25.0f, 1.0f, 1.0f, 1.0f, alpha);
    }
    if (phaseFrames < kLevelOverMinimumFrames || waiting)
        return;
    for (int32_t i = 0; i < units.GetCount(); ++i)
        if (units.Get<CKeltoUnit>(i)->state == kUnitDying)
            return;
    LeaveLevel();
}

// Spreads a 32-bit check over a block of four frames. Frames 8 and 9 both send a low half under
// number 2, the second replacing the first; frames 10 and 11 send the high half of the check held
// from frame 9. The number wraps after 512 frames, so it pairs halves but does not name a frame.
uint32_t NextSyncCheckPart(uint32_t frame, uint32_t check, uint32_t& held) {
    const uint32_t number = ((frame >> 2) & 0x7Fu) << kSyncNumberShift;
    if ((frame & 2u) == 0) {
        held = check;
        return number | (check & 0xFFFFu);
    }
    return number | kSyncPartHigh | (held >> 16);
}

// Builds a check from one shared draw and the bits of each unit's x and y, so a parted generator
// or position shows up. Halves travel as actions, are rejoined per player and counted by value;
// the most common value is taken as right. The draw comes before the test for g_ActionSync and is
// therefore made with or without it.
void CPlaystate::CheckSync() {
    if (!syncCheck || !IsMultiplayer())
        return;
    *syncCheck = CCrc32(uint32_t(RandomInt(kSyncRange)));
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        const Vec3& at = units.Get<CKeltoUnit>(i)->body->position;
        uint8_t bytes[8];
        std::memcpy(bytes, &at.x, 4);
        std::memcpy(bytes + 4, &at.y, 4);
        syncCheck->Update(bytes, sizeof bytes);
    }
    const uint32_t local = NextSyncCheckPart(frameNumber, syncCheck->GetValue(), syncHeldCheck);
    const uint32_t localId = g_PlayerList ? g_PlayerList->localRecord->playerId : 0;
    if (!g_ActionSync)
        return;
    g_ActionSync->QueueAction(CQueuedAction{kActionParameter, local, 0, localId, 0, 0});

    ruleCounts.syncChecks++;
    uint64_t values[kSyncValues] = {};  // check number above the whole check
    int32_t counts[kSyncValues] = {};
    int32_t distinct = 0;
    int32_t localSlot = -1;
    int32_t bestSlot = -1;
    g_ActionSync->ResetIteration();
    while (const CQueuedAction* action = g_ActionSync->NextAction()) {
        if (action->kind != kActionParameter || action->player >= uint32_t(kPlayerSlots))
            continue;
        const uint32_t part = action->subKind;
        uint32_t& low = syncLowParts[action->player];
        if ((part & kSyncPartHigh) == 0) {
            low = part | kSyncPartPresent;
            continue;
        }
        // A high part whose low part went missing compares nothing.
        if ((low & kSyncPartPresent) == 0 || ((low ^ part) & kSyncNumberMask) != 0)
            continue;
        // The number sits above the check, so checks with different numbers do not count as equal.
        // Halves 0xABCD and 0x1234 join to 0xABCD1234 in the lower 32 bits.
        const uint64_t value = uint64_t(part & kSyncNumberMask) << 32 | (part & 0xFFFFu) << 16 | (low & 0xFFFFu);
        int32_t slot = 0;
        while (slot < distinct && values[slot] != value)
            slot++;
        if (slot == distinct) {
            if (distinct == kSyncValues)
                continue;
            values[distinct++] = value;
        }
        counts[slot]++;
        if (action->player == localId)
            localSlot = slot;
        // A tie stays with the value that reached the count first: with two peers at one vote
        // each, the one earlier in the queue is taken as right.
        if (bestSlot < 0 || counts[slot] > counts[bestSlot])
            bestSlot = slot;
    }
    // Only the peer that leaves draws here, so the draw must not come from
    // the shared generator: its sequence would part from the others'.
    if (distinct >= 2 && localSlot != bestSlot && NextDesyncDraw(kDesyncLeaveChance) == 0) {
        // Reached by one draw in 50, so a brief disagreement usually passes while a lasting one
        // makes this peer leave sooner or later.
        if (CPlayerRecord* record = LocalRecord())
            record->playWords[kPlayWordOutcome] = kOutcomeOutOfSync;
        LeaveLevel();
    }
}

// Runs after RemoveDeadObjects and only on advanced frames, so peers hash the same point of a
// frame. Collect has to come before GetFrameHash, or the hash would not cover the present state.
void CPlaystate::ExchangeFrameHash() {
    if (!exchangeHash || !g_ActionSync || !IsMultiplayer() || !CActionSync::IsHashFrame(frameNumber))
        return;
    exchangeHash->Collect(*this);
    g_ActionSync->NoteFrameHash(frameNumber, exchangeHash->GetFrameHash());
}

void CPlaystate::CheckFrameHashes() {
    uint32_t frame = 0, player = 0;
    bool outvoted = false;
    if (!g_ActionSync || !IsMultiplayer() || !g_ActionSync->TakeHashMismatch(&frame, &player, &outvoted))
        return;
    // Said wherever it is seen: the frame names where the hash logs part.
    LogMessagef("Out of sync at frame %u: the state hash of player %u differs.", unsigned(frame), unsigned(player));
    if (!outvoted)
        return;
    if (CPlayerRecord* record = LocalRecord())
        record->playWords[kPlayWordOutcome] = kOutcomeOutOfSync;
    LeaveLevel();
}

// A linear congruential generator with a state of its own. The result comes from bit 16 upwards
// because the low bits of such a generator repeat after short periods; n must be above 0.
int32_t CPlaystate::NextDesyncDraw(int32_t n) {
    desyncDrawState = desyncDrawState * 1103515245u + 12345u;
    return int32_t((desyncDrawState >> 16) % uint32_t(n));
}

void CPlaystate::CheckLimits() {
    if (!IsMultiplayer() || (g_Game && g_Game->userSequence))
        return;
    const LobbyInfo session = ReadSession();
    uint32_t outcome = kOutcomeNone;
    const int32_t best = GetBestTeamScore();
    if (session.pointLimit != 0 && best >= 0 && best >= session.pointLimit)
        outcome = kOutcomePointsLimit;
    if (session.timeLimit != 0 && outcome == kOutcomeNone) {
        const int64_t limitFrames = int64_t(session.timeLimit) * kFramesPerSecond;
        // The limit frame itself is still played: 120 seconds are 7200 frames, and the level ends
        // when the timer reaches 7201. The warning falls where exactly 3600 frames are left, here
        // at 3600.
        if (levelTimer > limitFrames) {
            EndLevel(kEndWinCondition, kOutcomeTimeLimit, nullptr);
            return;
        }
        if (session.timeLimit >= kMinuteWarningLeastLimit &&
            limitFrames - levelTimer == int64_t(kSecondsLeftWarning) * kFramesPerSecond && g_NetInterface)
            g_NetInterface->AddChatLine("1 minute left", kChatLineSystem);
    }
    // This relies on kOutcomeNone being greater than the outcomes of a limit, so a smaller value
    // means that one was reached.
    if (outcome < kOutcomeNone)
        EndLevel(kEndWinCondition, outcome, nullptr);
}

// The lists are walked from the end, so an entry that an unordered removal moves from the end into
// the gap has been looked at already. Only one dead unit goes per call, because the loop stops
// after it; another waits for the next advanced frame.
void CPlaystate::RemoveDeadObjects() {
    for (int32_t i = units.GetCount() - 1; i >= 0; --i) {
        CKeltoUnit* unit = units.Get<CKeltoUnit>(i);
        if (!unit->dead) {
            if (unit->droneGroup)
                unit->droneGroup->PurgeDeadDrones();
            continue;
        }
        units.RemoveAtUnordered(i);
        if (CPlayer* player = unit->player) {
            player->multiplier = 1;
            player->factor = 1.0f;
            // The id is copied out first because OnUnitLost has to run after the unit is off the
            // list and deleted: it looks for a remaining unit of this player and starts no respawn
            // if it finds one.
            const int32_t playerId = int32_t(player->playerId);
            delete unit;
            OnUnitLost(playerId);
        } else {
            delete unit;
        }
        break;
    }
    RemoveDeadElements(*this);
    for (int32_t i = projectiles.GetCount() - 1; i >= 0; --i) {
        CProjectile* projectile = projectiles.Get<CProjectile>(i);
        if (projectile->IsAlive())
            continue;
        // The hit is shown while the projectile still exists, just before it is dropped from the
        // list and deleted.
        projectile->ShowHit();
        projectiles.RemoveAtUnordered(i);
        delete projectile;
    }
    for (int32_t i = powerUps.GetCount() - 1; i >= 0; --i) {
        CPowerUp* powerUp = powerUps.Get<CPowerUp>(i);
        if (!powerUp->finished)
            continue;
        powerUps.RemoveAtUnordered(i);
        delete powerUp;
    }
    for (int32_t i = popupTexts.GetCount() - 1; i >= 0; --i) {
        CPopupText* text = popupTexts.Get<CPopupText>(i);
        if (!text->finished)
            continue;
        popupTexts.RemoveAtUnordered(i);
        delete text;
    }
}
