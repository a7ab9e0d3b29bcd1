// The play state's checkpoint (kept in memory only), the return to it, the
// level's end with its score upload, progress and achievements, and the
// leaderboard requests that follow.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "elements/bot.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/popup_text.h"
#include "elements/segment_batch.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "files/game_colours.h"
#include "files/level_collection.h"
#include "files/level_records.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/power_up.h"
#include "game/projectile.h"
#include "game/respawn_menu.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"
#include "menus/gui_manager.h"
#include "online/leaderboard_records.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "script/game/script_engine.h"

namespace {

// Upper bound of the burst; it ends earlier when no particle record is left.
constexpr int32_t kCheckpointParticles = 55;
constexpr float kCheckpointTextLift = 8.75f;    // world units above and below the unit
constexpr float kCameraHeightAfterRestart = -200.0f;
// Goes into the game's state request when a won level's progress could not be stored.
constexpr int32_t kResultProgressNotSaved = 48;
// Compared with the level header's gameMode: this mode is measured in time, mode 0 by score.
constexpr int32_t kLevelModeTime = 1;
// Values of the header's winCondition, consulted only in levels of one player that end with
// kEndWinCondition.
constexpr int32_t kWinAlways = 0;
constexpr int32_t kWinAlive = 1;
constexpr int32_t kWinScoreReached = 2;
// The value between these two needs no name: EndLevel then uploads only when the level was won.
constexpr int32_t kUploadAlways = 0;
constexpr int32_t kUploadNever = 2;
// The level timer's cap gives 60 frames a second (359940 / 5999), so this is 30 seconds. The test
// is "less than": 1799 frames earn it, 1800 do not.
constexpr int32_t kQuickLevelFrames = 1800;  // a campaign level won faster than this earns an achievement

// The four downloads that follow an upload: request kind, count, slot.
struct LeaderboardDownload {
    int32_t kind;
    int32_t count;
    // Index into downloadTasks; PollLeaderboardTasks also derives the receiving record list from
    // it.
    int32_t slot;
};
// Fills slots 4 to 7 only, so tasks held in slots 0 to 3 are left alone.
constexpr LeaderboardDownload kDownloadsAfterUpload[] = {{0, 50, 4}, {1, 10000, 5}, {2, 50, 6}, {3, 50, 7}};

float ClampToUnit(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The array holds bare pointers, so the records are deleted one by one before it is emptied.
// Afterwards it can be filled again.
void DeleteBotStates(NX_CPtrArray& states) {
    for (int32_t i = 0; i < states.GetCount(); ++i)
        delete states.Get<CBotState>(i);
    states.RemoveAll();
}

// Script names tie saved records to live bots; the first match wins, and null means the checkpoint
// knew no such bot.
const CBotState* FindBotState(const NX_CPtrArray& states, const std::string& name) {
    for (int32_t i = 0; i < states.GetCount(); ++i) {
        const CBotState* state = states.Get<CBotState>(i);
        if (state->name == name)
            return state;
    }
    return nullptr;
}

CBot* FindBot(const NX_CPtrArray& bots, const std::string& name) {
    for (int32_t i = 0; i < bots.GetCount(); ++i) {
        CBot* bot = bots.Get<CBot>(i);
        if (bot->scriptName == name)
            return bot;
    }
    return nullptr;
}

// The burst of the pre-drawn random table around the unit; never the
// gameplay generator, so a checkpoint leaves the lockstep sequence alone.
void EmitCheckpointBurst(const CKeltoUnit& unit) {
    CParticleManager* manager = g_Game ? g_Game->particleManager : nullptr;
    // The burst is decoration: without a particle manager the checkpoint still stands.
    if (!manager)
        return;
    const Vec3& at = unit.body->position;
    for (int32_t i = 0; i < kCheckpointParticles; ++i) {
        const float speed = 1.25f + TableRandomFloat(0.25f);
        const float angle = TableRandomFloat(2.0f * float(M_PI));
        float rgba[4] = {0.75f, 0.75f, 0.75f, 0.65f};
        // A draw of 0 keeps the grey above; any other takes the unit's colour, all four floats
        // with its alpha.
        if (TableRandomInt(5) != 0)
            std::memcpy(rgba, unit.colour, sizeof rgba);
        // Varies red, green and blue but not alpha. The clamp is needed because the variation can
        // carry a channel past 0 or 1: 0.95 + 0.1 becomes 1.
        for (int32_t c = 0; c < 3; ++c)
            rgba[c] = ClampToUnit(rgba[c] + TableRandomFloatCentered(0.2f));
        const Rgba bright = ShiftColorValue(rgba[0], rgba[1], rgba[2], rgba[3], 0.1f);
        const float colour[4] = {bright.r, bright.g, bright.b, bright.a};
        const float size = 1.75f + TableRandomFloat(2.0f);
        const int32_t life = 72 + TableRandomInt(15);
        ParticleRecord* record = NewParticleRecord();
        // Gives up the rest of the burst; the particles already added stay.
        if (!record)
            return;
        InitParticle(record, at.x, at.y, at.z, std::cos(angle) * speed, std::sin(angle) * speed, colour, life, size,
                     0.98f);
        manager->AddParticle(record);
    }
}

// Progress of a won level of a sequence, and the campaigns' achievements.
void RecordCompletion(const CPlaystate& play) {
    // Runs only while the collection does not yet report the level at this index, so winning it
    // again stores nothing. A failed store is passed on as a result code and does not stop the
    // achievements below.
    if (g_Game && g_Game->currentCollection && !g_Game->currentCollection->IsLevelUnlocked(g_Game->levelIndex)) {
        uint32_t unlocked = 0;
        if (!g_Game->currentCollection->OnLevelCompleted(g_Game->levelIndex, &unlocked))
            g_Game->stateRequest.resultCode = kResultProgressNotSaved;
    }

    // Level indices 0 to 4 of the second campaign map to achievements 1 to 5, so index 3 unlocks
    // 4. The bonus level has no index; it is known by name and counts only without a return to a
    // later checkpoint.
    if (play.builtInCollection == kCampaignSecond) {
        if (play.campaignLevelB < kCampaignLevelNone)
            UnlockGameAchievement(1 + play.campaignLevelB);
        else if (std::strcmp(play.levelName, "Bonus Level") == 0 && play.restartCount == 0)
            UnlockGameAchievement(16);
    } else if (play.builtInCollection == kCampaignFirst) {
        // Index 2 rewards speed. Index 4 unlocks one achievement for winning and a second when the
        // local record's death counter is still 0.
        if (play.campaignLevelA == 2 && play.levelTimer < kQuickLevelFrames) {
            UnlockGameAchievement(8);
        } else if (play.campaignLevelA == 4) {
            UnlockGameAchievement(0);
            if (g_PlayerList && g_PlayerList->localRecord->counters[kDeathCounter] == 0)
                UnlockGameAchievement(10);
        }
    }
}

}  // namespace

// Copies the state that RestartLevel puts back, partly here and partly by asking each object to
// keep its own copy. A field added to one of the two needs its counterpart in the other. Only the
// latest checkpoint is held.
int32_t CPlaystate::SaveCheckpoint(const Vec3& position) {
    // Refused before anything is touched, so the former checkpoint stays whole.
    if (levelHeader.maxPlayers > 1 || phase == kPhaseDead)
        return 1;
    // Count 1 is the level start. RestartLevel tells by this count whether it returns there or to
    // a later checkpoint.
    ++checkpointCount;

    savedHud = hud;
    // Filled by position, so the order must follow CameraBlock's fields: factor takes cameraSpeed
    // and spare takes cameraSmoothing. RestartLevel reads them back under the same pairing.
    savedCamera = CameraBlock{cameraMode, cameraTargetHeight, cameraHeight, cameraTarget, cameraSpeed, cameraSmoothing};
    savedCameraTargetName = cameraTargetName;
    if (const CCamera* camera = GetLevelCamera())
        savedCameraPosition = camera->eye;
    checkpointTimer = levelTimer;

    if (levelSnapshot)
        levelSnapshot->SaveCheckpoint();
    if (levelGeometry)
        levelGeometry->SaveDoorStates();
    savedCheckpointPosition = position;
    // Spawns still waiting are part of the checkpoint; RestartLevel carries them out or makes them
    // wait again.
    std::memcpy(static_cast<void*>(savedPendingSpawns), pendingSpawns, sizeof pendingSpawns);
    // Tells RestartLevel whether the local player must get a unit at the checkpoint's position.
    unitsExisted = units.GetCount() > 0 ? 1 : 0;
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->SaveCheckpoint();
    if (g_Game && g_Game->scriptEngine)
        g_Game->scriptEngine->SaveScriptState();

    if (g_PlayerList)
        g_PlayerList->SaveCheckpoint();
    // The former checkpoint's records go first; otherwise they would pile up and bots since
    // removed would come back.
    DeleteBotStates(savedBotStates);
    for (int32_t i = 0; i < bots.GetCount(); ++i) {
        auto* state = new CBotState();
        bots.Get<CBot>(i)->SaveState(*state);
        savedBotStates.Add(state);
    }
    for (int32_t i = 0; i < players.GetCount(); ++i)
        players.Get<CPlayer>(i)->SaveCheckpoint();
    if (botPlayer)
        botPlayer->SaveCheckpoint();
    if (g_SoundManager)
        g_SoundManager->SaveCheckpointSong();
    LogMessagef("Checkpoint %d at %.0f, %.0f", int(checkpointCount), double(position.x), double(position.y));

    const CKeltoUnit* unit = GetLocalUnit();
    // All is saved by now. The level start's checkpoint, or one without a local unit, merely goes
    // without burst and texts, hence the 0 for success.
    if (checkpointCount < 2 || !unit) {
        framesSinceCheckpoint = 0;
        return 0;
    }

    EmitCheckpointBurst(*unit);
    std::string value;
    const int32_t score = g_PlayerList ? g_PlayerList->localRecord->GetScore() : 0;
    // Stays empty for a score or time of 0 and for other game modes; then only the title is shown.
    if (levelHeader.gameMode == 0 && score != 0)
        value = FormatGroupedNumber(score);
    else if (levelHeader.gameMode == kLevelModeTime && levelTimer != 0)
        value = FormatFrameTime(levelTimer, 1, 1, 1);
    const Vec3& at = unit->body->position;
    const float rgb[3] = {unit->colour[0], unit->colour[1], unit->colour[2]};
    // Makes room for two texts: with a value and the unit at y = 100, the title stands at 108.75
    // and the value at 91.25. Without one the title stands at 100.
    const float lift = value.empty() ? 0.0f : kCheckpointTextLift;
    popupTexts.Add(new CPopupText(kPopupCheckpoint, "Checkpoint", rgb, Vec3{at.x, at.y + lift, at.z}));
    if (!value.empty())
        popupTexts.Add(new CPopupText(kPopupCheckpoint, value.c_str(), rgb, Vec3{at.x, at.y - lift, at.z}));
    framesSinceCheckpoint = 0;
    return 0;
}

// Returns to the last checkpoint without reloading the level. Units go first and are spawned anew,
// then camera, objects, scripts, player records and bots are restored, and last the timers and
// visual pools. Several steps rely on this order. Levels for more than one player are left
// untouched.
void CPlaystate::RestartLevel(uint32_t blockInput) {
    if (levelHeader.maxPlayers > 1)
        return;
    if (blockInput)
        inputBlocked = 1;
    // Going back to the level start is not counted, so it does not cost the bonus level's
    // achievement.
    if (checkpointCount > 1)
        ++restartCount;
    LogMessagef("Restart at checkpoint %d", int(checkpointCount));

    // With the list empty, FindUnitByPlayer below finds only units this restart has spawned.
    for (int32_t i = 0; i < units.GetCount(); ++i)
        delete units.Get<CKeltoUnit>(i);
    units.RemoveAll();
    ResetHudMenu();
    for (int32_t i = 0; i < players.GetCount(); ++i)
        players.Get<CPlayer>(i)->RestoreCheckpoint();
    if (botPlayer)
        botPlayer->RestoreCheckpoint();

    // Cleared first, so that a style choice the local spawn below leaves
    // pending is not wiped out again.
    std::memset(static_cast<void*>(pendingSpawns), 0, sizeof pendingSpawns);
    const int32_t localId = g_PlayerList ? int32_t(g_PlayerList->localRecord->playerId) : 0;
    if (unitsExisted) {
        CPlayer* local = FindPlayer(localId);
        // Comes after the players' restore, so the local player starts from a multiplier of 1
        // whatever the restore put there.
        if (local) {
            local->multiplier = 1;
            local->factor = 1.0f;
        }
        if (!FindUnitByPlayer(localId)) {
            const uint32_t spawnValue = local ? local->savedLevel : uint32_t(levelHeader.defaultPlayerLevel);
            const CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(localId) : nullptr;
            // A player without a record counts as random; the level's dash rule may then replace
            // the style.
            const int32_t style =
                ApplyDashRule(record ? int32_t(record->dashStyle) : kDashStyleRandom, levelHeader.dashRule);
            if (IsFixedDashStyle(style)) {
                CKeltoUnit* unit = SpawnUnit(localId, 0, style, 0, &savedCheckpointPosition, spawnValue);
                // SpawnUnit receives only the level, so the progress within it is set afterwards.
                if (unit && local)
                    unit->levelProgress = int32_t(local->savedLevelWord);
            } else {
                // No fixed style, so the unit waits for the player's choice. useSpawnPoint is 0
                // from the clearing above, which makes the spawn use the saved position.
                PendingSpawn& pending = pendingSpawns[localId];
                pending.pending = 1;
                pending.countdown = 1;
                pending.position = savedCheckpointPosition;
                pending.spawnValue = spawnValue;
                pending.dashStyle = kDashStyleSelection;
            }
        }
    }
    // Players who got a unit just above are skipped. Where the style is not fixed, the saved
    // record replaces the whole entry, including one made above for the local player.
    for (int32_t id = 0; id < kPlayerSlots; ++id) {
        const PendingSpawn& saved = savedPendingSpawns[id];
        if (!saved.pending || FindUnitByPlayer(id))
            continue;
        const int32_t style = ApplyDashRule(saved.dashStyle, levelHeader.dashRule);
        if (IsFixedDashStyle(style))
            SpawnUnit(id, uint32_t(saved.useSpawnPoint), style, uint32_t(saved.cameraFollows), &saved.position,
                      saved.spawnValue);
        else
            pendingSpawns[id] = saved;
    }

    // Assigned after the spawns, so the checkpoint's values win over any that spawning set.
    cameraMode = savedCamera.mode;
    cameraTargetHeight = savedCamera.targetHeight;
    cameraHeight = savedCamera.height;
    cameraTarget = savedCamera.target;
    cameraSpeed = savedCamera.factor;
    cameraSmoothing = savedCamera.spare;
    hud = savedHud;
    cameraTargetName = savedCameraTargetName;
    CCamera* camera = GetLevelCamera();
    // Moves the camera only across the plane; eye.z is left as it is.
    if (camera && cameraMode == kCameraHoldTarget) {
        camera->eye.x = savedCameraPosition.x;
        camera->eye.y = savedCameraPosition.y;
    }
    // Takes the place of the saved height: the view starts from this height after every restart.
    cameraHeight = kCameraHeightAfterRestart;

    // Elements that carry the restart flag go; the snapshot's restore below
    // makes those of the checkpoint's time pending again.
    for (int32_t i = elements.GetCount() - 1; i >= 0; --i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (!(element->flags & kEnemyFlagRespawnsAtCheckpoint))
            continue;
        elements.RemoveAt(i);
        delete element;
    }
    for (int32_t i = 0; i < projectiles.GetCount(); ++i)
        delete projectiles.Get<CProjectile>(i);
    projectiles.RemoveAll();
    for (int32_t i = 0; i < powerUps.GetCount(); ++i)
        delete powerUps.Get<CPowerUp>(i);
    powerUps.RemoveAll();
    for (int32_t i = 0; i < popupTexts.GetCount(); ++i)
        delete popupTexts.Get<CPopupText>(i);
    popupTexts.RemoveAll();

    if (levelSnapshot)
        levelSnapshot->RestoreCheckpoint();
    if (levelGeometry)
        levelGeometry->RestoreDoorStates();
    if (g_Game && g_Game->scriptEngine)
        g_Game->scriptEngine->LoadScriptState();
    // Restored only now: the dash style used for the local spawn above is the record's value from
    // before this step.
    if (g_PlayerList)
        g_PlayerList->RestoreCheckpoint();
    if (g_SoundManager)
        g_SoundManager->RestoreCheckpointSong();
    if (g_NetInterface)
        g_NetInterface->ClearChatLines();
    multiplierPulse = 0;

    // Matches bots by script name. With a and b saved and b and c alive, b is restored in place, a
    // is made anew, and the loop after this one deletes c.
    for (int32_t i = 0; i < savedBotStates.GetCount(); ++i) {
        const CBotState* state = savedBotStates.Get<CBotState>(i);
        if (CBot* bot = FindBot(bots, state->name)) {
            bot->RestoreState(*state);
            continue;
        }
        auto* bot = new CBot(g_Game ? g_Game->scriptEngine : nullptr, state->name);
        bot->RestoreState(*state);
        // A bot the list refuses still belongs to this code.
        if (!AddBot(bot, 1))
            delete bot;
    }
    for (int32_t i = bots.GetCount() - 1; i >= 0; --i) {
        CBot* bot = bots.Get<CBot>(i);
        if (FindBotState(savedBotStates, bot->scriptName))
            continue;
        bots.RemoveAt(i);
        delete bot;
    }

    // With a followed player the camera jumps to the checkpoint, overriding the position set for a
    // held target.
    if (camera && GetFollowedPlayer(nullptr, nullptr)) {
        camera->eye.x = savedCheckpointPosition.x;
        camera->eye.y = savedCheckpointPosition.y;
    }

    // Back at the level start, the scripts get one update at once, with the timer already at 0.
    // Later checkpoints resume their own time and wait for the regular update.
    if (checkpointCount == 1) {
        levelTimer = 0;
        if (g_Game && g_Game->scriptEngine)
            g_Game->scriptEngine->UpdateScripts();
    } else {
        levelTimer = checkpointTimer;
    }
    framesSinceCheckpoint = 0;

    // Emptied after the spawns, so whatever those put into these pools goes as well.
    if (g_Game) {
        if (g_Game->particleManager)
            g_Game->particleManager->Clear();
        if (g_Game->shapeBatch)
            g_Game->shapeBatch->Reset();
        if (g_Game->segmentBatch)
            g_Game->segmentBatch->Reset();
        if (g_Game->particlePool)
            g_Game->particlePool->Clear();
        if (g_Game->trailPool) {
            g_Game->trailPool->ClearAll();
            // The units spawned above lost their slots with the rest.
            for (int32_t i = 0; i < units.GetCount(); ++i)
                units.Get<CKeltoUnit>(i)->TakeNewTrails();
        }
    }
    // The cast yields null for a renderer of another type, and the step is then skipped.
    if (CRenderer* renderer = g_Engine ? dynamic_cast<CRenderer*>(g_Engine->renderer) : nullptr)
        renderer->DropEmptyGroups();
    if (g_GuiManager)
        g_GuiManager->ClearMessageLog();

    SetPhase(kPhaseRunning);
    if (g_Engine)
        g_Engine->ResetFrameClock();
}

// Decides the result, aims the camera, fills the local player's record, starts the upload and
// enters the final phase. The first call settles the outcome; later ones return at once.
void CPlaystate::EndLevel(uint32_t kind, uint32_t outcome, const Vec3* position) {
    if (phase == kPhaseLevelOver)
        return;
    CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
    const int32_t localId = record ? int32_t(record->playerId) : 0;
    const int32_t score = record ? record->GetScore() : 0;
    const bool several = levelHeader.maxPlayers > 1;

    // Stays false for kEndLose and for a win condition none of the branches knows.
    bool won = false;
    if (kind == kEndWin) {
        won = true;
    } else if (kind == kEndWinCondition) {
        if (several) {
            const CPlayer* local = FindPlayer(localId);
            // A tie at the top wins for each tied team: with 10, 10 and 7 points, both teams with
            // 10 have won.
            won = local && local->team && local->team->GetScore() == GetBestTeamScore();
        } else if (levelHeader.winCondition == kWinAlways) {
            won = true;
        } else if (levelHeader.winCondition == kWinAlive) {
            won = FindUnitByPlayer(localId) != nullptr;
        } else if (levelHeader.winCondition == kWinScoreReached) {
            // Reaching the minimum exactly is enough. With 500 needed, 420 loses and records 80
            // missing points.
            won = score >= levelHeader.minimumScore;
            if (!won && record)
                record->missingPoints = levelHeader.minimumScore - score;
        }
    }

    // Holds the view on the given position, else on the followed unit, else where the camera
    // already is.
    cameraMode = kCameraHoldTarget;
    CKeltoUnit* followed = nullptr;
    if (position)
        cameraTarget = *position;
    else if (GetFollowedPlayer(&followed, nullptr) && followed)
        cameraTarget = followed->body->position;
    else if (const CCamera* camera = GetLevelCamera())
        cameraTarget = camera->eye;

    if (record) {
        record->playWords[kPlayWordStartingAtSix] = outcome;
        // Cleared here and set to 1 below only if this result counts, so no value of an earlier
        // level remains.
        record->scoreCounts = 0;
        record->resultWord = 0;
    }

    const bool modding = g_Game && g_Game->userSequence;
    if (!several && !IsMultiplayer()) {
        const bool rankedUpload = ranked && leaderboardName[0] != '\0' && !modding;
        // A lost level passes only under kUploadAlways; a won one passes unless uploads are off.
        if (levelHeader.uploadScore != kUploadNever && (won || levelHeader.uploadScore == kUploadAlways)) {
            if (rankedUpload && g_NetInterface) {
                NetBoardUpload block{};
                std::snprintf(block.name, sizeof block.name, "%s", leaderboardName);
                block.score = levelHeader.gameMode == kLevelModeTime ? FramesToMilliseconds(levelTimer) : score;
                uploadTask = g_NetInterface->StartNetTask(kNetTaskUploadScore, &block, sizeof block);
            }
            // In modding mode the score counts although nothing is uploaded.
            if ((rankedUpload || modding) && record)
                record->scoreCounts = 1;
        } else if (rankedUpload) {
            // No upload to wait for, so the tables are requested now. After an upload
            // PollLeaderboardTasks does it.
            RequestLeaderboards();
        }
        if (won && !modding)
            RecordCompletion(*this);
    }

    if (record)
        record->won = won ? 1 : 0;
    LogMessagef("Level end: %s", won ? "won" : "lost");
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->OnLevelEnd();
    // Set directly, and after the units' OnLevelEnd, which therefore still runs under the former
    // phase.
    phaseFrames = 0;
    phase = kPhaseLevelOver;
}


void CPlaystate::RequestLeaderboards() {
    if (!g_NetInterface)
        return;
    for (const LeaderboardDownload& download : kDownloadsAfterUpload) {
        NetBoardDownload block{};
        std::snprintf(block.name, sizeof block.name, "%s", leaderboardName);
        block.mode = download.kind;
        block.range = download.count;
        // The task id replaces whatever the slot held; PollLeaderboardTasks collects the result
        // under it.
        downloadTasks[download.slot] = g_NetInterface->StartNetTask(kNetTaskDownloadEntries, &block, sizeof block);
    }
}

// Does not wait: a task still pending keeps its id and is looked at again on the next call.
void CPlaystate::PollLeaderboardTasks() {
    if (!g_NetInterface)
        return;
    // Any end of the upload, a failed one too, starts the downloads. Asking only now lets the
    // tables include the new score.
    if (uploadTask != 0 && g_NetInterface->GetNetTaskState(uploadTask) != kNetTaskPending) {
        RequestLeaderboards();
        uploadTask = 0;
    }
    for (int32_t slot = 0; slot < kLeaderboardSlots; ++slot) {
        const uint32_t task = downloadTasks[slot];
        if (task == 0)
            continue;
        const uint32_t state = g_NetInterface->GetNetTaskState(task);
        if (state == kNetTaskPending)
            continue;
        // The slot number is split into a group and a place within it; without a game object there
        // is no list to fill.
        NX_CPtrArray* list = g_Game ? g_Game->recordLists[slot / kRecordListsPerGroup][slot % kRecordListsPerGroup]
                                    : nullptr;
        const NX_CPtrArray* entries = g_NetInterface->GetLeaderboardEntries();
        if (state == kNetTaskDone && list && entries) {
            for (int32_t i = 0; i < entries->GetCount(); ++i) {
                // The entries of different tasks share one array, so those of other tasks must be
                // passed over.
                const LeaderboardEntry* entry = entries->Get<LeaderboardEntry>(i);
                if (entry->taskId != task)
                    continue;
                // The game's record lists own plain blocks and free them so.
                auto* copy = static_cast<LeaderboardEntry*>(std::malloc(sizeof(LeaderboardEntry)));
                if (!copy)
                    continue;
                std::memcpy(copy, entry, sizeof(LeaderboardEntry));
                // Ownership moves to the list only when it accepts the copy.
                if (!list->Add(copy))
                    std::free(copy);
            }
        }
        // Cleared for failed tasks and missing lists too, so a finished task is handled once and
        // not retried.
        downloadTasks[slot] = 0;
    }
}

void CPlaystate::DeleteSavedBotStates() { DeleteBotStates(savedBotStates); }
