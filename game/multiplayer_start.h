#pragma once
#include <cstdint>
#include <string>

#include "game/play_level_request.h"

class CGame;

// A multiplayer game started from the environment, in the manner of
// KELTO_PLAY_LEVEL, for tests and development:
//   KELTO_HOST=SEQUENCE/LEVEL with KELTO_HOST_PLAYERS=N (2 to 8): make a
//     lobby for the built-in level, write its id to KELTO_LOBBY_ID_FILE, and
//     start the game once N members hold slots;
//   KELTO_JOIN=LOBBY: check the host's level and join (+connect_lobby stays
//     the store's invitation, joined through the menus).
// Every process enters the level when the lobby's game runs and ends by
// itself once it has left the level's play state again.
struct MultiplayerStartRequest {
    bool host = false;
    PlayLevelRequest level;  // the host's sequence and level
    int32_t players = 0;     // the host's member count to start with
    int32_t seconds = 0;     // the host's time limit
    uint64_t lobby = 0;      // the lobby to join
    std::string idFile;      // where the host writes the lobby id; "" none
};

// 1 with the request; 0 when none is asked for; -1 with the reason when the
// values are bad. commandLineLobby: the +connect_lobby id (0 none), refused beside KELTO_HOST.
int32_t ReadMultiplayerStartRequest(uint64_t commandLineLobby, MultiplayerStartRequest& out, std::string& error);

// The time limit of a game the driver hosts, in seconds, unless
// KELTO_HOST_SECONDS names another: the game ends by itself.
constexpr int32_t kDrivenGameSeconds = 20;
constexpr int32_t kMaxDrivenGameSeconds = 3600;

class CMultiplayerStart {
public:
    explicit CMultiplayerStart(const MultiplayerStartRequest& request) : request(request) {}
    // Once per frame after the game's own; true when the process is to end.
    bool Frame(CGame& game);

private:
    enum class Step : uint8_t { WaitOnline, Creating, AskLobby, Joining, InLobby, Playing, Done };

    static constexpr uint32_t kRemovalWaitFrames = 180;
    bool LostWithoutWord() const;
    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fail(const std::string& why);
    void StartCreate(CGame& game);
    void CheckAndJoin(CGame& game);
    void WatchLobby(CGame& game);

    MultiplayerStartRequest request;
    Step step = Step::WaitOnline;
    uint32_t frames = 0;       // in this step
    uint32_t task = 0;         // the create or join task
    std::string sequence;      // the level's sequence and level
    std::string levelName;
    std::string members;       // the members and owner as last told
    int32_t countdown = -1;    // as last seen
    bool played = false;       // the play state was entered
    bool firstFrameSaid = false;  // the level's first frame was told
    bool overSaid = false;     // the level's end was told
    uint32_t afterLevel = 0;   // frames waited after the level for the service's word
    bool startAsked = false;   // the host asked for the countdown
};
