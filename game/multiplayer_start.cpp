/*
 * Drives a lobby game from environment values, from log-on to the end of the level.
 * ReadMultiplayerStartRequest turns the values into a request, and Frame then advances a step
 * machine by one look per game frame, so no wait blocks the loop. A host goes through StartCreate,
 * a joiner through the main menu or, without one, through CheckAndJoin; both ways meet in
 * WatchLobby. The sequence and level name found on the way are what WatchLobby finally writes into
 * the game's state request. Net tasks are started in one frame and polled in later ones through
 * the stored task number.
 */
#include "game/multiplayer_start.h"

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/core/user_files.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/session_info.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/system.h"

namespace {

// Waits longer than these are reported, and the driver gives up.
constexpr uint32_t kOnlineWaitFrames = 600;
// Counted from the frame the join is requested, because Frame restarts its counter at log-on.
constexpr uint32_t kLobbyWaitFrames = 600;

// Takes plain decimal digits: a sign, a space or a prefix makes it fail. The length bound of 20 is
// the digit count of UINT64_MAX, so longer text is refused even when it is padded with zeros.
// After a failure value may hold a partial or too large number, so callers must look at the result
// first.
bool ParseWhole(const std::string& text, uint64_t maximum, uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before the multiplication, since unsigned overflow would wrap without notice.
        // With value 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while for a
        // digit 6 the quotient drops to 1844674407370955160 and the text is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // The maximum is compared last, so "9" with a maximum of 8 returns false but leaves 9 in
    // value.
    return value <= maximum;
}

// The checksum word of a built-in sequence's container, as a joiner compares it.
bool BuiltInChecksum(const std::string& sequence, uint32_t& word) {
    // Any result other than 4 counts as unreadable, and the word must not be used then.
    return ReadBuiltInCollectionWord(sequence, word) == 4;
}

// The wall clock lets runs on one machine see how close together their processes started.
long long WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A fixed field may be filled to its last byte without a terminator; strnlen keeps the read inside
// the array.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// The request is reset first, so nothing of an earlier one remains. After -1 the fields parsed
// before the bad value stay set, so out is meaningful only after 1.
int32_t ReadMultiplayerStartRequest(uint64_t commandLineLobby, MultiplayerStartRequest& out, std::string& error) {
    out = MultiplayerStartRequest();
    const std::string host = OsGetEnv("KELTO_HOST");
    const std::string join = OsGetEnv("KELTO_JOIN");
    // +connect_lobby alone is the store's invitation: the menus join, and the game goes on after the level.
    if (host.empty() && join.empty())
        return 0;
    // commandLineLobby is used for this test alone. Beside KELTO_JOIN it is accepted but ignored
    // here, and the variable names the lobby.
    if (!host.empty() && (!join.empty() || commandLineLobby != 0)) {
        error = "KELTO_HOST and KELTO_JOIN (or +connect_lobby) exclude each other";
        return -1;
    }
    if (!host.empty()) {
        out.host = true;
        if (!ParsePlayLevel(host, out.level, error)) {
            error = "KELTO_HOST: " + error;
            return -1;
        }
        // The level id of StartCreate carries a checksum read from a built-in container, and
        // CheckAndJoin accepts no other kind of sequence, so another name is refused before any
        // lobby is made.
        if (!IsBuiltInCollectionName(out.level.collectionName, 0)) {
            error = "KELTO_HOST: " + std::string(out.level.collectionName) + " is no built-in sequence";
            return -1;
        }
        uint64_t players = 0;
        // The count has no default: an empty text fails in ParseWhole. The upper bound of 8 is
        // checked there, the lower one here, so a lobby for one player is refused.
        if (!ParseWhole(OsGetEnv("KELTO_HOST_PLAYERS"), 8, players) || players < 2) {
            error = "KELTO_HOST_PLAYERS is not a number of players from 2 to 8";
            return -1;
        }
        out.players = int32_t(players);
        const std::string seconds = OsGetEnv("KELTO_HOST_SECONDS");
        // The default stands when the variable is empty, because the parse is then skipped. A
        // given 0 passes ParseWhole and has to be refused separately.
        uint64_t limit = kDrivenGameSeconds;
        if (!seconds.empty() && (!ParseWhole(seconds, kMaxDrivenGameSeconds, limit) || limit == 0)) {
            error = "KELTO_HOST_SECONDS is not a time limit from 1 to " + std::to_string(kMaxDrivenGameSeconds);
            return -1;
        }
        // The narrowing loses nothing, as the limit is at most 3600 here.
        out.seconds = int32_t(limit);
        out.idFile = OsGetEnv("KELTO_LOBBY_ID_FILE");
        return 1;
    }
    // Zero stands for no lobby throughout, so it is refused even though it parses.
    if (!ParseWhole(join, UINT64_MAX, out.lobby) || out.lobby == 0) {
        error = "KELTO_JOIN is not a lobby id";
        return -1;
    }
    return 1;
}

// A message longer than 511 characters is cut, not overrun: vsnprintf keeps the last byte of the
// buffer for the terminator.
void CMultiplayerStart::Say(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    LogMessagef("Multiplayer start: %s", line);
}

void CMultiplayerStart::Fail(const std::string& why) {
    std::fprintf(stderr, "Multiplayer start: %s\n", why.c_str());
    // Passed as an argument, not as the format: the text can contain names from the environment,
    // and a percent sign in them would be read as a conversion.
    Say("%s", why.c_str());
    // Frame answers false in this step, so a failure alone does not make the driver end the
    // process.
    step = Step::Done;
}

// Answers true once, when the level has been left; the step is Done by then and later calls answer
// false. The steps below may use g_NetInterface unchecked, because without it Frame returns before
// reaching them.
bool CMultiplayerStart::Frame(CGame& game) {
    CNetInterface* net = g_NetInterface;
    frames++;
    if (!net || step == Step::Done)
        return false;
    switch (step) {
    case Step::WaitOnline:
        if (net->GetOnlineState() != kOnlineLoggedOn) {
            // Compared for equality with a counter that grows by one per call, so the failure is
            // told a single time.
            if (frames == kOnlineWaitFrames)
                Fail("not logged on to the lobby service: no game is started");
            return false;
        }
        game.multiplayer = 1;
        // The wait for the lobby's answer in AskLobby is measured from here; without the restart
        // the time spent logging on would count against it.
        frames = 0;
        if (request.host) {
            StartCreate(game);
        } else {
            Say("asking for lobby %" PRIu64, request.lobby);
            net->RequestJoinLobby(request.lobby);
            step = Step::AskLobby;
        }
        return false;
    case Step::Creating:
    case Step::Joining: {
        // Both tasks share one number and one way of polling; the step tells them apart when the
        // result is reported.
        const uint32_t state = net->GetNetTaskState(task);
        if (state == kNetTaskPending)
            return false;
        if (state != kNetTaskDone) {
            Fail(step == Step::Creating ? "Unable to create game." : "Unable to join game.");
            return false;
        }
        const uint64_t lobby = net->GetLobbyInfo()->lobbyId;
        if (step == Step::Creating) {
            Say("lobby %" PRIu64 " made for %d players", lobby, int(request.players));
            const std::string text = std::to_string(lobby) + "\n";
            if (!request.idFile.empty() && !SaveUserFile(request.idFile, text.data(), text.size()))
                Fail("the lobby id could not be written to " + request.idFile);
        } else {
            Say("joined lobby %" PRIu64, lobby);
        }
        step = Step::InLobby;
        return false;
    }
    // With a main menu this step just watches for the joined state. Without one, CheckAndJoin does
    // the level check and starts the join as soon as the lobby's data is there.
    case Step::AskLobby:
        // The main menu joins a lobby asked for as it joins an invitation, with its own level check.
        if (g_MainMenu && net->GetLobbyState() == kLobbyJoined) {
            Say("joined lobby %" PRIu64, net->GetLobbyInfo()->lobbyId);
            // The menu made the host's sequence current.
            if (const CLevelCollection* current = g_MainMenu->selectedSequence) {
                char first[kRequestNameSize] = {};
                current->GetLevelName(0, first, sizeof first);
                sequence = current->fileName;
                levelName = first;
            }
            step = Step::InLobby;
        } else if (!g_MainMenu && net->GetPendingLobby()) {
            CheckAndJoin(game);
        } else if (frames == kLobbyWaitFrames) {
            Fail("lobby " + std::to_string(request.lobby) + " did not answer");
        }
        return false;
    case Step::InLobby:
        WatchLobby(game);
        return false;
    case Step::Playing:
        if (g_Playstate) {
            played = true;
            if (!firstFrameSaid && g_Playstate->frameNumber > 0) {
                firstFrameSaid = true;
                Say("the first frame ran (clock %lld ms)", WallClockMs());
            }
            // Peers agree up to here; after it each leaves on its own.
            if (g_Playstate->phase == kPhaseLevelOver && !overSaid) {
                // Told while the play state still exists, since the counts are read from it and it
                // is gone once the level is left.
                overSaid = true;
                const CPlaystate::MultiplayerRuleCounts& counts = g_Playstate->ruleCounts;
                Say("the level is over at frame %u (frags %u, unit-drone contacts %u, drone-drone contacts %u, "
                    "respawns %u, respawn choices %u, sync checks %u)",
                    unsigned(g_Playstate->frameNumber), unsigned(counts.frags), unsigned(counts.unitDroneContacts),
                    unsigned(counts.droneDroneContacts), unsigned(counts.respawns), unsigned(counts.respawnChoices),
                    unsigned(counts.syncChecks));
            }
            return false;
        }
        // The play state is missing both before the level is entered and after it is left; played
        // tells the two apart, so the driver does not quit while the level is still to come.
        if (!played)
            return false;
        // The counter moves only while the wait is wanted. 179 frames are waited at most, and the
        // 180th goes on to quit even without an answer.
        if (LostWithoutWord() && ++afterLevel < kRemovalWaitFrames)
            return false;
        Say("the level has ended: quitting");
        step = Step::Done;
        return true;
    case Step::Done:
        break;
    }
    return false;
}

// A player the others dropped may end his level on their silence a moment
// before the service's word that he was removed arrives: the level-end page
// is given that moment to say why (bounded: the service may never answer).
bool CMultiplayerStart::LostWithoutWord() const {
    const CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
    // Any other outcome, or a missing record, needs no explanation from the service and ends the
    // wait at once.
    if (!record || record->playWords[kPlayWordOutcome] != kOutcomeConnectionLost || !g_NetInterface)
        return false;
    // Removed: until the level-end page, built a frame after the level, says so.
    if (g_NetInterface->WasRemovedFromLobby())
        return !(g_MainMenu && g_MainMenu->levelEndSaysRemoved);
    // While the player still counts as being in a lobby, the word of his removal can yet arrive;
    // outside one there is nothing to wait for.
    return g_NetInterface->GetLobbyState() != kLobbyNone;
}

void CMultiplayerStart::StartCreate(CGame&) {
    sequence = request.level.collectionName;
    levelName = request.level.levelName;
    uint32_t checksum = 0;
    // Read before the menu or the net is touched, so an unreadable sequence leaves no half-made
    // lobby behind.
    if (!BuiltInChecksum(sequence, checksum)) {
        Fail("the sequence " + sequence + " cannot be read");
        return;
    }
    // The menu follows the lobby into the game with its current sequence.
    if (g_MainMenu) {
        g_MainMenu->EnterMultiplayer(0);
        g_MainMenu->SelectSequence(g_MainMenu->FindSequenceByFileName(sequence), 0);
    }
    LobbyInfo settings{};
    std::snprintf(settings.lobbyName, sizeof settings.lobbyName, "%s", sequence.c_str());
    std::snprintf(settings.levelName, sizeof settings.levelName, "%s", levelName.c_str());
    // The leading 2 marks a built-in sequence: CheckAndJoin on the joining side demands it and
    // strips it off again. The checksum lets the joiner compare level versions.
    std::snprintf(settings.levelId, sizeof settings.levelId, "%s",
                  BuildLevelIdString("2" + sequence, levelName, checksum).c_str());
    // The limit equals the count WatchLobby waits for, so the game starts when the lobby is full.
    settings.memberLimit = request.players;
    settings.teamCount = 8;  // free for all, the host settings' start value
    settings.pointLimit = 10;
    settings.timeLimit = request.seconds;
    task = g_NetInterface->StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
    Say("making a lobby for %s/%s", sequence.c_str(), levelName.c_str());
    step = Step::Creating;
}

// Called by Frame only after GetPendingLobby has answered with a lobby, hence the dereference
// without a test.
void CMultiplayerStart::CheckAndJoin(CGame&) {
    // As the main menu checks a lobby before joining: the host's level must be here, in the same version.
    const LobbyInfo& lobby = *g_NetInterface->GetPendingLobby();
    std::string identity;
    uint32_t checksum = 0;
    if (!ParseLevelIdString(Text(lobby.levelId, sizeof lobby.levelId), &identity, &levelName, &checksum)) {
        Fail("Unable to join game.");
        return;
    }
    uint32_t own = 0;
    sequence = identity.size() > 1 ? identity.substr(1) : std::string();
    // Indexing an empty std::string at 0 yields the zero character, so an empty identity also ends
    // here as a missing level. An identity "2abc" leaves the sequence "abc" to be looked up.
    if (identity[0] != '2' || FindBuiltInCollection(sequence) >= kBuiltInCollectionCount) {
        Fail("Missing required level.");
        return;
    }
    // An unreadable local container is reported like a differing version, and own is compared only
    // after a successful read.
    if (!BuiltInChecksum(sequence, own) || own != checksum) {
        Fail("Host is using a different level version.\nUnable to join.");
        return;
    }
    Say("the host's level %s/%s is here: joining", sequence.c_str(), levelName.c_str());
    task = g_NetInterface->StartNetTask(kNetTaskJoinLobby, &request.lobby, sizeof request.lobby);
    step = Step::Joining;
}

// Runs once per frame in the lobby and compares what it sees with the stored members and
// countdown, so the log gets changes and not one line per frame.
void CMultiplayerStart::WatchLobby(CGame& game) {
    CNetInterface& net = *g_NetInterface;
    const LobbyInfo& lobby = *net.GetLobbyInfo();
    std::string seen;
    int32_t slotted = 0;
    bool named = true;
    // The second bound keeps a member count from the lobby data inside the fixed array.
    for (int32_t i = 0; i < lobby.memberCount && i < kLobbyMemberCount; ++i) {
        const std::string name = Text(lobby.members[i].name, sizeof lobby.members[i].name);
        named = named && !name.empty();
        seen += (i ? ", " : "") + name;
        // An empty slot holds 0 and must not match a member whose id is 0, which would count as
        // slotted by mistake.
        for (uint64_t slot : lobby.slots)
            slotted += slot != 0 && slot == lobby.members[i].userId ? 1 : 0;
    }
    if (lobby.ownerIndex >= 0 && lobby.ownerIndex < kLobbyMemberCount)
        seen += " (owner " + Text(lobby.members[lobby.ownerIndex].name, sizeof lobby.members[0].name) + ")";
    // A name still being asked for is told with the next change.
    if (named && seen != members) {
        members = seen;
        Say("members %s", seen.c_str());
    }
    // Being a member is not enough: with 3 players asked for, 3 members of whom 2 hold slots do
    // not start. The net layer is asked last, after the counts agree and while no countdown was
    // seen.
    if (request.host && countdown < 0 && lobby.memberCount == request.players && slotted == request.players &&
        net.StartLobbyGame(true)) {
        net.StartLobbyGame(false);
        // The lobby's answer comes with a later pump; until then the start is asked once.
        if (!startAsked)
            Say("starting the countdown");
        startAsked = true;
    }
    const int32_t shown = net.GetStartCountdown();
    if (shown != countdown) {
        // The play state reads the lobby it starts from the session info.
        if (countdown < 0 && shown >= 0)
            StoreSessionInfo();
        if (shown >= 0)
            Say("countdown %d", int(shown));
        else
            Say("countdown cancelled");
        // Cleared with each change, so a new start after a cancelled countdown is announced again.
        startAsked = false;
        // Set after the tests above, which need the earlier value to recognise a countdown that
        // has just begun.
        countdown = shown;
    }
    if (net.GetLobbyState() != kLobbyGameRunning)
        return;
    Say("the game starts: %s/%s (clock %lld ms)", sequence.c_str(), levelName.c_str(), WallClockMs());
    // Set before the early return, so Playing follows whether the menu or the code below enters
    // the level.
    step = Step::Playing;
    // The main menu follows its lobby into the level itself, before this runs.
    if (g_Playstate)
        return;
    // The whole request is cleared before the names go in; snprintf writes just up to the
    // terminator and would leave old bytes behind it.
    std::memset(&game.stateRequest, 0, sizeof game.stateRequest);
    game.ResetStateRequest();
    std::snprintf(game.stateRequest.collectionName, sizeof game.stateRequest.collectionName, "%s", sequence.c_str());
    std::snprintf(game.stateRequest.levelName, sizeof game.stateRequest.levelName, "%s", levelName.c_str());
    game.builtInSequence = 1;
    game.userSequence = 0;
    game.levelIndex = 0;
    game.stateRequest.nextState = kStatePlayMultiplayer;
}
