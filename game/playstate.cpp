// The play state's construction, reset, level load and set-up of teams and players.
#include "game/playstate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "elements/popup_text.h"
#include "elements/labels.h"
#include "engine/core/crc32.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/state_hash.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/render/graphic_object.h"
#include "engine/render/effect.h"
#include "engine/render/renderer.h"
#include "files/collection_files.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/session_info.h"
#include "files/team_layout.h"
#include "files/value_texts.h"
#include "files/workshop_copy.h"
#include "game/game.h"
#include "game/chat_box.h"
#include "game/kelto_unit.h"
#include "game/multiplier.h"
#include "game/net_wait.h"
#include "game/play_level_request.h"
#include "game/resource_manager.h"
#include "game/respawn_menu.h"
#include "game/scoreboard.h"
#include "game/screen_overlay.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"
#include "online/leaderboard_records.h"
#include "online/lobby_info.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/workshop_records.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"

namespace {

constexpr float kFlashOverlayHeight = 1000.0f;
constexpr float kSideOverlaySize = 85.0f;
constexpr float kSideOverlayInset = 62.5f;
constexpr float kSideOverlayY = -437.5f;
constexpr float kSideOverlayLayer = 120.0f;
constexpr float kBarLayer = 100.0f;
constexpr float kFadeLayer = 70.0f;
constexpr float kFadeOverlayHeight = 1250.0f;
constexpr int32_t kDownloadAllKind = 1;
constexpr int32_t kDownloadAllCount = 10000;
constexpr int32_t kDownloadAroundKind = 2;
constexpr int32_t kDownloadAroundCount = 3;
// The last id of the range 0..7. The bot is kept in botPlayer and not in players, so FindPlayer
// does not return it.
constexpr int32_t kBotPlayerId = 7;
// A session with this many teams and no layout means each player for itself; SetUpTeams then
// replaces the count with the member limit.
constexpr int32_t kFreeForAllTeams = 8;
constexpr int32_t kGameModeScore = 0;
constexpr int32_t kGameModeTime = 1;
constexpr int32_t kGameModeCinematic = 2;
constexpr int32_t kTimeStyleShortest = 1;

void MakeBlack(CGraphicObject* object) {
    object->colorRed = 0.0f;
    object->colorGreen = 0.0f;
    object->colorBlue = 0.0f;
}

bool IsOnlineGame() { return g_Game && g_Game->multiplayer; }

// Blocks until the task ends or kLoadWaitLimitMs has passed, running the network between polls so
// that the answer can arrive. Without a net interface it fails at once.
uint32_t WaitForNetTask(uint32_t taskId, const char* what) {
    if (!g_NetInterface)
        return kNetTaskFailed;
    OsClock& clock = g_Engine ? *g_Engine->clock : OsSystemClock();
    const uint32_t state = WaitWhileTaskPending(
        clock, kLoadWaitLimitMs, [&] { return g_NetInterface->GetNetTaskState(taskId); },
        [] { g_NetInterface->UpdateNetwork(false); });
    // A failed result while the task itself is still pending means that the wait ran out. Only
    // that case is logged; a task that really failed is left to the caller.
    if (state == kNetTaskFailed && g_NetInterface->GetNetTaskState(taskId) == kNetTaskPending)
        LogMessagef("%s: no answer within %u ms", what, unsigned(kLoadWaitLimitMs));
    return state;
}

// Returns the task's id without waiting for the entries. The caller must have checked
// g_NetInterface.
uint32_t StartBoardDownload(const char* board, int32_t kind, int32_t count) {
    NetBoardDownload request{};
    std::snprintf(request.name, sizeof request.name, "%s", board);
    request.mode = kind;
    request.range = count;
    return g_NetInterface->StartNetTask(kNetTaskDownloadEntries, &request, sizeof request);
}

// Gives a copy of the shared session block, so a change to it reaches other readers only through
// WriteSession. The size check keeps memcpy from running past either side when LobbyInfo changes.
LobbyInfo ReadSession() {
    LobbyInfo session;
    static_assert(sizeof(LobbyInfo) == kLobbyBlockSize);
    std::memcpy(&session, GetSessionInfo()->bytes, sizeof session);
    return session;
}

void WriteSession(const LobbyInfo& session) { std::memcpy(GetSessionInfo()->bytes, &session, sizeof session); }

// The length is bounded because a layout that fills its array has no terminator. The view points
// into that array, which must outlive it.
std::string_view LayoutView(const char (&layout)[kTeamLayoutSize]) {
    return std::string_view(layout, strnlen(layout, kTeamLayoutSize));
}

// The team (from 1) whose run of the layout holds the slot; 0 beyond the layout.
int32_t LayoutTeamOfSlot(std::string_view layout, int32_t slot) {
    // After each addition, first is the slot just past the team's run. With runs of 2 and 3
    // players, slots 0 and 1 give team 1, slots 2 to 4 give team 2, and slot 5 gives 0.
    const int32_t teams = GetLayoutTeamCount(layout);
    int32_t first = 0;
    for (int32_t team = 1; team <= teams; ++team) {
        first += GetLayoutPlayerCount(layout, team);
        if (slot < first)
            return team;
    }
    return 0;
}

}  // namespace

// Publishes and resets the state but builds no overlays and takes no level name, unlike the
// constructor below.
CPlaystate::CPlaystate() : CLevelstate("Game") {
    g_Playstate = this;
    ResetLevelState();
}

// Prepares everything that outlives a restart: level name, chat box, overlays, campaign position
// and the online checks. The level itself is loaded later by LoadAndSetUp.
CPlaystate::CPlaystate(const CStateRequest& request) : CLevelstate("Game") {
    g_Playstate = this;
    // ResetLevelState below deletes this pointer through ResetHudMenu, so it must be null before
    // that call. hudObjects must be set by then as well, since it decides whether a new menu is
    // built.
    hudMenu = nullptr;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
    // The HUD's menus draw text, which takes a renderer (state tests run without one).
    hudObjects = GetRenderer() ? 1 : 0;
    if (hudObjects)
        chatBox = new CChatBox();
    leaderboardName[0] = 0;
    restartRequested = 0;
    checkpointRequested = 0;
    // Must come before ResetLevelState, which hides the bars, and before the fade overlay's alpha
    // is set at the end.
    BuildOverlays();
    ResetLevelState();

    builtInCollection = kCampaignNone;
    campaignLevelA = kCampaignLevelNone;
    campaignLevelB = kCampaignLevelNone;
    if (g_GuiManager)
        g_GuiManager->CloseMenu(0, 1);
    const CLevelCollection* collection = g_Game ? g_Game->currentCollection : nullptr;
    // Only a built-in sequence played offline and outside modding mode has a campaign position; in
    // other games the three fields keep their "none" values.
    if (collection && !IsModdingMode() && !IsOnlineGame() && g_Game->builtInSequence) {
        builtInCollection = FindBuiltInCollection(collection->fileName);
        // Values above kCampaignNone are folded into it, so later code has one value to test for
        // "no campaign".
        if (builtInCollection > kCampaignNone)
            builtInCollection = kCampaignNone;
        if (builtInCollection == kCampaignFirst)
            campaignLevelA = FindCampaignLevelA(levelName);
        else if (builtInCollection == kCampaignSecond)
            campaignLevelB = FindCampaignLevelB(levelName);
    }
    // These two exist only in online games; elsewhere code must expect them to be missing.
    if (IsOnlineGame()) {
        syncCheck = new CCrc32;
        exchangeHash = new CStateHash;
    }
    fixedSeed = IsRecordedRun() ? 1 : 0;
    fixedSeedValue = kRecordedRunSeed;
    // Taken from the clock, so it differs between runs; without an engine it is the constant 1.
    desyncDrawState = g_Engine ? g_Engine->clock->Milliseconds() : 1;
    // A quarter sine wave turns the fade value into opacity: 0 gives 0, 0.5 gives about 0.71 and 1
    // gives 1, so the change slows down towards black.
    fadeOverlay->alpha = std::sin(hud.fadeValue * kPi / 2.0f);
    if (g_GuiManager)
        g_GuiManager->ClearMessageLog();
}

// Sizes follow the GUI's half width at the time of the call. The layers are 70 for the fade, 100
// for the bars and 120 for the side overlay.
void CPlaystate::BuildOverlays() {
    const float w = GuiHalfWidth();
    flashOverlay = MakeScreenOverlay(kMeshWhite, Vec3{}, Vec3{2.0f * w, kFlashOverlayHeight, 1.0f}, 0.0f, true);
    sideOverlay = MakeScreenOverlay(kMeshWhite, Vec3{w - kSideOverlayInset, kSideOverlayY, 0.0f},
                              Vec3{kSideOverlaySize, kSideOverlaySize, 1.0f}, kSideOverlayLayer, true);
    for (CGraphicObject*& bar : barOverlays) {
        // The bars start with height 0, so they cover nothing until something gives them a height,
        // even at full alpha.
        bar = MakeScreenOverlay(kMeshBlack, Vec3{}, Vec3{2.0f * w + 1.0f, 0.0f, 1.0f}, kBarLayer, false);
        MakeBlack(bar);
        bar->alpha = 1.0f;
        bar->DisablePhysics();
    }
    fadeOverlay = MakeScreenOverlay(kMeshBlack, Vec3{}, Vec3{2.5f * w, kFadeOverlayHeight, 1.0f}, kFadeLayer, true);
    MakeBlack(fadeOverlay);
}

// Besides freeing what the play state owns, this hands the level's name, results and time to the
// game object, which outlives it. The session block and the player list must still be there for
// the time to come out right.
CPlaystate::~CPlaystate() {
    const bool online = IsOnlineGame();
    // An online game leaves the lobby only when the local player's outcome says so; after other
    // outcomes the lobby stays joined.
    if (!online)
        DeleteWslFolder();
    else if (g_PlayerList && g_PlayerList->localRecord->playWords[kPlayWordOutcome] == kOutcomeLeftLobby &&
             g_NetInterface)
        g_NetInterface->LeaveLobby();

    DeletePlayObjects();
    delete hudMenu;
    hudMenu = nullptr;
    delete chatBox;
    chatBox = nullptr;
    delete scoreTable;
    scoreTable = nullptr;
    delete flashOverlay;
    delete sideOverlay;
    for (CGraphicObject* bar : barOverlays)
        delete bar;
    delete syncCheck;
    delete exchangeHash;
    delete fadeOverlay;
    if (g_SoundManager)
        g_SoundManager->SetMusicFade(1.0f);
    if (g_NetInterface) {
        // Checked after the possible LeaveLobby above, so the running game is ended only if the
        // lobby still reports one.
        if (g_NetInterface->GetLobbyState() == kLobbyGameRunning)
            g_NetInterface->EndLobbyGame();
        g_NetInterface->ClearChatLines();
    }

    if (g_Game) {
        std::snprintf(g_Game->lastLevelName, sizeof g_Game->lastLevelName, "%s", levelName);
        g_Game->lastLevelResults[0] = uint32_t(levelHeader.maxPlayers);
        g_Game->lastLevelResults[1] = uint32_t(levelHeader.gameMode);
        g_Game->lastLevelResults[2] = uint32_t(levelHeader.timeStyle);
        std::snprintf(g_Game->lastLevelTime, sizeof g_Game->lastLevelTime, "%s", FormatPlayedTime().c_str());
    }
    // Another play state may have published itself already; its pointer must not be cleared.
    if (g_Playstate == this)
        g_Playstate = nullptr;
}

// Frees the objects that belong to one run of the level. Every list is emptied and the bot pointer
// nulled after the deletes, so the method can run repeatedly, as it does through ResetLevelState
// and again in the destructor.
void CPlaystate::DeletePlayObjects() {
    for (int32_t i = 0; i < spawnPoints.GetCount(); ++i)
        delete spawnPoints.Get<CPlayerSpawnPoint>(i);
    spawnPoints.RemoveAll();
    // Emptied without deleting its entries, unlike the lists around it.
    spawnCandidates.RemoveAll();
    for (int32_t i = 0; i < players.GetCount(); ++i)
        delete players.Get<CPlayer>(i);
    players.RemoveAll();
    for (int32_t i = 0; i < teams.GetCount(); ++i)
        delete teams.Get<CTeam>(i);
    teams.RemoveAll();
    delete botPlayer;
    botPlayer = nullptr;
    for (int32_t i = 0; i < popupTexts.GetCount(); ++i)
        delete popupTexts.Get<CPopupText>(i);
    popupTexts.RemoveAll();
    DeleteSavedBotStates();
}

// Clears the run but keeps levelName, the overlays, the chat box and the score table. It loads
// nothing itself; LoadAndSetUp must follow to fill the level again.
void CPlaystate::RestartInPlace() {
    ResetLevelState();
    if (g_GuiManager)
        g_GuiManager->ClearMessageLog();
}

std::string CPlaystate::FormatPlayedTime() const {
    // When the time limit ended the level, the limit itself is shown in place of the frame timer,
    // which need not match it exactly.
    const bool timeLimitEnded =
        g_PlayerList && g_PlayerList->localRecord->playWords[kPlayWordOutcome] == kOutcomeTimeLimit;
    if (timeLimitEnded) {
        // A lobby block holds what its sender wrote: the product stays within 32 bits.
        const int64_t limitMs = int64_t(ReadSession().timeLimit) * 1000;
        // A limit of 300 seconds becomes 300000 ms. One of 3000000 seconds would be 3000000000 ms
        // and is cut to INT32_MAX, and a negative one becomes 0.
        return FormatTime(int32_t(std::clamp<int64_t>(limitMs, 0, INT32_MAX)), 1, 1, 1);
    }
    return FormatFrameTime(levelTimer, 1, 1, 1);
}

void CPlaystate::GetStateName(char* text, size_t size) {
    if (text && size)
        std::snprintf(text, size, "%s", "Game");
}

// Returns every per-run value to its start, including the copies kept for checkpoints, so nothing
// saved in an earlier run can be restored into the next one. Shared by both constructors and
// RestartInPlace.
void CPlaystate::ResetLevelState() {
    savedCameraTargetName.clear();
    savedCamera = CameraBlock{};
    savedCameraPosition = Vec3{};
    savedCheckpointPosition = Vec3{};
    unitsExisted = 0;
    cameraTargetHeight = -800.0f;
    cameraHeight = -200.0f;
    cameraFactor = 1.0f;
    savedCamera.targetHeight = -800.0f;

    // All four display flags start on. LoadAndSetUp only switches off those the game mode does not
    // want, so it depends on this reset having run first.
    hud = HudBlock{};
    hud.scoreShown = 1;
    hud.timeShown = 1;
    hud.multiplierDecay = 1;
    hud.fragsScore = 1;
    // Copied after the flags are set, so the saved HUD starts equal to the live one.
    savedHud = hud;

    for (CGraphicObject* bar : barOverlays)
        if (bar)
            bar->visible = 0;
    ResetHudMenu();

    for (int32_t i = 0; i < kPlayerSlots; ++i) {
        pendingSpawns[i] = PendingSpawn{};
        savedPendingSpawns[i] = PendingSpawn{};
    }
    layoutText[0] = 0;
    frameNumber = 0;
    phase = kPhaseReset;
    levelTimer = 0;
    checkpointTimer = 0;
    checkpointCount = 0;
    activeHostiles = 0;
    multiplierPulse = 0;
    restartCount = 0;
    framesSinceCheckpoint = 0;
    playerSlotCount = 1;

    if (g_SoundManager)
        g_SoundManager->SetMusicFade(1.0f);
    DeletePlayObjects();
}

// Loads the level and builds teams, then players, in that order. It returns the first error it
// meets, leaving the phase at its earlier value; only a complete set-up reaches kPhaseStart. A
// nonzero restart keeps the level headers, record lists, player records and downloaded board
// entries.
int32_t CPlaystate::LoadAndSetUp(uint32_t restart) {
    if (!g_Game || !g_Game->currentCollection)
        return kResultSequenceUnreadable;
    // PrepareLeaderboards raises this again when the level qualifies; its early exits rely on the
    // 0 set here.
    ranked = 0;
    if (!restart) {
        g_Game->ClearLevelHeaders(0);
        // The boards of the level before must not show as this level's.
        g_Game->ClearRecordLists();
        // The editor's test play keeps the outputs it forces.
        if (!g_Game->testPlay)
            g_Game->ClearTestmodeOutputs();
    }

    // LoadLevel may overwrite levelName, so the name is kept in a separate buffer and passed from
    // there.
    char requested[kLevelNameSize];
    std::snprintf(requested, sizeof requested, "%s", levelName);
    const int32_t loaded = LoadLevel(requested, requested, restart);
    if (loaded != kResultSuccess)
        return loaded;
    // The level file may carry a name of its own; the play state keeps the requested one.
    std::snprintf(levelName, sizeof levelName, "%s", requested);

    // A level for several players is no campaign level, even if its name matched one in the
    // constructor. The player limit is known only now that the header is loaded.
    if (levelHeader.maxPlayers > 1) {
        campaignLevelA = kCampaignLevelNone;
        campaignLevelB = kCampaignLevelNone;
    }

    const int32_t boards = PrepareLeaderboards(restart);
    if (boards != kResultSuccess)
        return boards;

    if (g_Game->gameModule)
        g_Game->gameModule->ClearGameEvents();
    if (g_NetInterface)
        g_NetInterface->ClearChatLines();

    const int32_t teamCount = SetUpTeams();
    // On a restart the records stay, with their ids and names, and only the counters below go back
    // to their start.
    if (!restart && g_PlayerList)
        g_PlayerList->Rebuild();
    if (g_PlayerList)
        g_PlayerList->ResetCounters();
    // Each call adds one team with the next number, so teams 1 to teamCount exist before
    // SetUpPlayers looks them up.
    for (int32_t i = 0; i < teamCount; ++i)
        CreateTeams();
    SetUpPlayers(teamCount);

    // The table is made once and survives a restart in place, hence the test for an existing one.
    if (hudObjects && !scoreTable && (IsOnlineGame() || (IsModdingMode() && levelHeader.maxPlayers > 1)))
        CreateScoreTable();

    // With one player, score mode shows the score and the multiplier's decay; with several it
    // shows the score and the frags. An unknown mode leaves all of it on.
    switch (levelHeader.gameMode) {
    case kGameModeScore:
        hud.timeShown = 0;
        if (levelHeader.maxPlayers > 1)
            hud.multiplierDecay = 0;
        else
            hud.fragsScore = 0;
        break;
    case kGameModeTime:
        hud.scoreShown = 0;
        hud.multiplierDecay = 0;
        hud.fragsScore = 0;
        break;
    case kGameModeCinematic:
        hud.scoreShown = 0;
        hud.timeShown = 0;
        hud.multiplierDecay = 0;
        hud.fragsScore = 0;
        break;
    default:
        break;
    }

    // A step of 0 keeps the fade from moving by itself, so the black set below holds.
    hud.fadeStep = 0.0f;
    phaseFrames = 0;
    phase = kPhaseStart;
    // The screen stays black until the level's first running frame clears it.
    hud.fadeValue = 1.0f;
    if (fadeOverlay) {
        fadeOverlay->alpha = 1.0f;
        fadeOverlay->visible = 1;
    }
    if (g_ActionSync)
        g_ActionSync->ResetActionSync();

    if (IsOnlineGame() && g_NetInterface) {
        OsClock& clock = g_Engine ? *g_Engine->clock : OsSystemClock();
        const uint32_t start = clock.Milliseconds();
        // UpdateNetwork must run between the checks, or news from the other machines could not
        // come in. The wait ends after kLoadWaitLimitMs even if someone is still not ready.
        while (!g_NetInterface->CheckAllReady() && clock.Milliseconds() - start < kLoadWaitLimitMs) {
            clock.SleepMilliseconds(kNetWaitSleepMs);
            g_NetInterface->UpdateNetwork(false);
        }
        // Played on after a wait that gave up: the others need not wait for this machine.
        g_NetInterface->DeclareReady();
    }
    return kResultSuccess;
}

// Decides whether the level is ranked and starts fetching its board. Cinematic levels, modding
// mode, online games and a player who is not logged on all count as success and stay unranked.
int32_t CPlaystate::PrepareLeaderboards(uint32_t restart) {
    if (levelHeader.gameMode == kGameModeCinematic || IsModdingMode() || IsOnlineGame() || !g_NetInterface ||
        g_NetInterface->GetOnlineState() != kOnlineLoggedOn)
        return kResultSuccess;
    const CLevelCollection& collection = *g_Game->currentCollection;
    const bool builtIn = g_Game->builtInSequence != 0;
    uint64_t owner = 0;
    if (builtIn) {
        ranked = 1;
    } else {
        // A collection outside the built-in sequence must have a workshop id; without one the load
        // stops here.
        const uint64_t itemId = collection.GetWorkshopItemId();
        if (itemId == 0)
            return kResultWorkshopItemMissing;
        const uint32_t task = g_NetInterface->StartNetTask(kNetTaskQueryItem, &itemId, sizeof itemId);
        const uint32_t state = WaitForNetTask(task, "Workshop item details");
        const NetQueriedItem* details = g_NetInterface->GetQueriedItemDetails();
        // A query that failed or timed out does not stop the load: the level is simply played
        // unranked.
        if (state == kNetTaskDone && details) {
            uint32_t word = 0;
            if (!ReadFileLastWord(FindWslCollection(), word))
                return kResultSequenceUnreadable;
            // The number published with the item must equal the last word of the local collection
            // file. If they differ, the local copy is not the published one and its scores do not
            // count.
            ranked = uint32_t(details->metadataNumber) == word ? 1u : 0u;
            owner = details->details.ownerId;
        }
    }
    if (ranked)
        std::snprintf(leaderboardName, sizeof leaderboardName, "%s",
                      FormatWorkshopEntryName(&collection, levelName).c_str());

    // owner stays 0 for built-in levels and for unanswered queries, so 0 is not taken for another
    // user.
    const bool ownedByOther = owner != 0 && owner != g_NetInterface->GetLocalUserId();
    // The board is looked up only for single-player levels, and not for an item the local user
    // owns.
    if (ranked && levelHeader.maxPlayers <= 1 && (builtIn || ownedByOther)) {
        NetBoardFind request{};
        std::snprintf(request.name, sizeof request.name, "%s", leaderboardName);
        // Ascending order puts the lowest value first, which suits only the mode where the
        // shortest time wins.
        request.ascending =
            levelHeader.gameMode == kGameModeTime && levelHeader.timeStyle == kTimeStyleShortest ? 1 : 0;
        const uint32_t task = g_NetInterface->StartNetTask(kNetTaskFindBoard, &request, sizeof request);
        // The result is not used: a failed or late answer costs the board but not the level.
        WaitForNetTask(task, "Leaderboard find-or-create");
    }
    if (!restart && ranked) {
        // Old entries go before the new downloads start. The load does not wait for these; their
        // ids are kept in downloadTasks.
        g_NetInterface->ClearLeaderboardEntries();
        downloadTasks[1] = StartBoardDownload(leaderboardName, kDownloadAllKind, kDownloadAllCount);
        downloadTasks[2] = StartBoardDownload(leaderboardName, kDownloadAroundKind, kDownloadAroundCount);
    }
    return kResultSuccess;
}

// Works out the number of teams, the player slots, the layout text and whether all play alone.
// Modding mode first writes a session block of its own, so the second half can read the block the
// same way for lobby games and test games.
int32_t CPlaystate::SetUpTeams() {
    freeForAll = levelHeader.maxPlayers <= 1 ? 1 : 0;
    playerSlotCount = 1;
    layoutText[0] = 0;
    if (IsModdingMode()) {
        LobbyInfo session{};
        int32_t players = levelHeader.maxPlayers;
        if (players > kPlayerSlots)
            players = kPlayerSlots;
        if (players > 1) {
            int32_t mode = 0;
            // The first mode found in this order wins: with teamModes 12, bits 4 and 8 are set and
            // mode becomes 4.
            for (int32_t bit : {1, 4, 8, 16})
                if (!mode && (levelHeader.teamModes & bit))
                    mode = bit;
            if (mode) {
                session.teamCount = GetTeamCount(mode);
                // Drops players until the mode can split them evenly, but never below the number
                // GetTeamCountOr gives. If 7 players do not fit and 6 do, 6 are kept.
                while (!IsPlayerCountEven(players, mode) && players > GetTeamCountOr(mode, players))
                    players--;
            } else {
                // With no team mode set, the level's first layout decides both the teams and the
                // number of players. teamCustom counts from 1.
                session.teamCustom = 1;
                const std::string_view layout = LayoutView(levelHeader.teamLayouts[0]);
                session.teamCount = GetLayoutTeamCount(layout);
                players = GetLayoutPlayerCount(layout);
            }
        }
        session.memberLimit = players;
        WriteSession(session);
    }
    const LobbyInfo session = ReadSession();
    int32_t teamCount = 1;
    if (levelHeader.maxPlayers > 1)
        teamCount = session.teamCount;
    // teamCustom comes from the session block, so this range test also guards the index teamCustom
    // - 1 below. 0 means no layout.
    const bool layout = session.teamCustom >= 1 && session.teamCustom <= int32_t(kTeamLayoutCount);
    freeForAll = teamCount == kFreeForAllTeams && !layout ? 1 : 0;
    // Each member gets a team of its own: a limit of 5 members gives 5 teams. The clamping below
    // still applies to the result.
    if (freeForAll)
        teamCount = session.memberLimit;
    // A lobby block holds what its sender wrote: keep the counts within the slots.
    if (teamCount < 1)
        teamCount = 1;
    if (teamCount > kPlayerSlots)
        teamCount = kPlayerSlots;
    // An offline level for one player keeps the single slot set above, whatever the session block
    // says.
    if (levelHeader.maxPlayers > 1 || IsOnlineGame())
        playerSlotCount = session.memberLimit;
    if (playerSlotCount < 1)
        playerSlotCount = 1;
    if (playerSlotCount > kPlayerSlots)
        playerSlotCount = kPlayerSlots;
    if (layout)
        std::snprintf(layoutText, sizeof layoutText, "%s",
                      std::string(LayoutView(levelHeader.teamLayouts[session.teamCustom - 1])).c_str());
    return teamCount;
}

// Makes one CPlayer for each slot that has a record and puts it in a team. Both the player records
// and the teams must exist already.
void CPlaystate::SetUpPlayers(int32_t teamCount) {
    if (!g_PlayerList)
        return;
    int32_t index = 0;
    int32_t freeTeam = 1;
    for (int32_t id = 0; id < kPlayerSlots; ++id) {
        if (!g_PlayerList->FindPlayer(id))
            continue;
        // Script names count the players found, not the slots: records with ids 0, 2 and 5 get the
        // name indexes 0, 1 and 2.
        auto* player = new CPlayer(uint32_t(id), FormatPlayerScriptName(index));
        index++;
        player->rules.deathHandling = uint32_t(levelHeader.deathHandling);
        players.Add(player);
        int32_t team = 0;
        // A layout takes precedence and goes by slot id. In free-for-all the teams are handed out
        // in order of the players found, so empty slots use up no team.
        if (layoutText[0])
            team = LayoutTeamOfSlot(LayoutView(layoutText), id);
        else if (freeForAll)
            team = freeTeam++;
        else
            team = GetTeamOfSlot(id, teamCount);
        // A slot beyond the layout yields 0, which no team has, so that player stays without one.
        if (CTeam* joined = FindTeam(uint32_t(team)))
            player->SetTeam(joined);
    }
}

CPlayer* CPlaystate::FindPlayer(int32_t playerId) const {
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        CPlayer* player = players.Get<CPlayer>(i);
        if (int32_t(player->playerId) == playerId)
            return player;
    }
    return nullptr;
}

// Null for 0, because CreateTeams numbers from 1.
CTeam* CPlaystate::FindTeam(uint32_t number) const {
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        CTeam* team = teams.Get<CTeam>(i);
        if (team->teamNumber == number)
            return team;
    }
    return nullptr;
}

// The match is exact, including upper and lower case.
CTeam* CPlaystate::FindTeamByName(const std::string& name) const {
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        CTeam* team = teams.Get<CTeam>(i);
        if (team->scriptName == name)
            return team;
    }
    return nullptr;
}

// Gives -1 when there are no teams, which sets that case apart from a best score of 0.
int32_t CPlaystate::GetBestTeamScore() const {
    int32_t best = -1;
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        const int32_t score = teams.Get<CTeam>(i)->GetScore();
        if (score > best)
            best = score;
    }
    return best;
}

// On 1 the play state owns the point and DeletePlayObjects frees it. On 0, for null or a full
// list, the caller still owns it.
uint32_t CPlaystate::AddSpawnPoint(CPlayerSpawnPoint* point) {
    if (!point || spawnPoints.GetCount() >= kMaxSpawnPoints)
        return 0;
    spawnPoints.Add(point);
    return 1;
}

// Makes a single team. The number is one more than the current count, so team n sits at index n -
// 1.
CTeam* CPlaystate::CreateTeams() {
    const int32_t number = teams.GetCount() + 1;
    auto* team = new CTeam(uint32_t(number), FormatTeamScriptName(number));
    teams.Add(team);
    return team;
}

// Works as a switch: the first call makes the bot and the next removes it, both returning 1.
// Outside the first built-in campaign it does nothing and returns 0.
int32_t CPlaystate::CreateBotPlayer() {
    const CLevelCollection* collection = g_Game ? g_Game->currentCollection : nullptr;
    if (!collection || !g_Game->builtInSequence || FindBuiltInCollection(collection->fileName) != kCampaignFirst)
        return 0;
    if (botPlayer) {
        if (CKeltoUnit* unit = FindUnitByPlayer(kBotPlayerId)) {
            // The unit stays in the level until its removal at the end of the frame, so its player
            // pointer is cleared before the player is deleted; otherwise it would point to freed
            // memory.
            unit->dead = 1;
            unit->player = nullptr;
        }
        delete botPlayer;
        botPlayer = nullptr;
        return 1;
    }
    botPlayer = new CPlayer(uint32_t(kBotPlayerId), "botPlayerGuide");
    botPlayer->rules.deathHandling = kDeathOff;
    botPlayer->botFlag = 1;
    // The bot joins the first team if there is one.
    if (teams.GetCount() > 0)
        botPlayer->SetTeam(teams.Get<CTeam>(0));
    return 1;
}

void CPlaystate::AddMultiplier(uint32_t kind, const Vec3& at, uint32_t playerId, const float* rgba) {
    // Drawn in this order: the direction, then the speed.
    const float angle = RandomFloatCentered(2.0f * kPi);
    // The added 1 keeps the pickup from starting at rest when the random part is 0.
    const float speed = RandomFloat(3.0f) + 1.0f;
    // Sine goes to x and cosine to y, so angle 0 points along y: speed 2 then gives (0, 2, 0).
    const Vec3 velocity{speed * Sine(angle), speed * Cosine(angle), 0.0f};
    powerUps.Add(new CMultiplier(kind, at, playerId, rgba, &velocity));
}

// Replaces the HUD menu with a fresh one. The pointer is nulled before the test, so without HUD
// objects it ends up null and not dangling.
void CPlaystate::ResetHudMenu() {
    delete hudMenu;
    hudMenu = nullptr;
    if (!hudObjects)
        return;
    hudMenu = new CRespawnMenu();
    hudMenu->Build();
}

// Overwrites scoreTable without freeing an earlier one, so the caller must check that none exists.
void CPlaystate::CreateScoreTable() {
    scoreTable = new CScoreboard();
    scoreTable->Build();
}

void CPlaystate::UpdateChatBox() {
    if (chatBox)
        chatBox->Update();
}

// Sticks count only while no HUD menu is open and input is not blocked.
uint32_t CPlaystate::AcceptsStickInput() { return IsHudMenuClosed() && !inputBlocked ? 1u : 0u; }

bool CPlaystate::IsChatOpen() const { return chatBox && chatBox->IsOpen(); }
