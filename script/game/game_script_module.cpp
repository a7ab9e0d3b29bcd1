/*
 * Runs the commands of the script object "game" and keeps the events scripts can ask for.
 * ExecuteMethod serves commands that need no play state first, then refuses the rest unless a play
 * state exists; the larger commands continue in helpers that rely on that check. Posted events
 * belong to the module until ClearGameEvents returns them to the pool. In between, getEvent
 * searches them with a pattern kept in query and remembers its hit in currentEvent, from which
 * getEventValue reads. Answers are script text, with "error" for a refused command.
 */
#include "script/game/game_script_module.h"

#include <cstddef>
#include <cstring>

#include "elements/element_factory.h"
#include "menus/main_menu.h"
#include "elements/level_geometry.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/spawner.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/progress_settings.h"
#include "files/value_texts.h"
#include "files/session_info.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/music_tracks.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/projectile.h"
#include "game/playstate.h"
#include "game/sound_manager.h"
#include "game/team.h"
#include "online/lobby_info.h"
#include "online/net_interface.h"
#include "script/game/script_arguments.h"
#include "script/script_engine.h"
#include "script/token.h"

namespace {

// A user sequence running in the game switches getCompletedBefore to its testing flag and shuts
// off the progress flags.
bool ModdingMode() { return g_Game && g_Game->userSequence; }

// Only the pairing in kGameMethods gives an id its script name, so the order here is free. Each id
// also needs a case in one of the two switches of ExecuteMethod, or the command answers "error".
enum GameMethod : int32_t {
    kBlockPause,
    kEnd,
    kEnded,
    kFadeIn,
    kFadeOut,
    kGetCompletedBefore,
    kGetEvent,
    kGetEventValue,
    kGetLocalPlayer,
    kGetMinimumScore,
    kGetPlayer,
    kGetPlayerCount,
    kGetScoreLimit,
    kGetSkip,
    kGetTeam,
    kGetTeamCount,
    kGetTime,
    kGetTimeLimit,
    kIsFading,
    kIsFFA,
    kKillAllEnemies,
    kKillEnemiesOfSpawner,
    kLose,
    kWin,
    kMessage,
    kPauseTime,
    kResumeTime,
    kPing,
    kPlayMusic,
    kResetEvents,
    kScheduleCheckpointLoad,
    kScheduleCheckpointSave,
    kSetBars,
    kSetCompletedBeforeForTesting,
    kSetEvECollisionEvents,
    kSetSkipable,
    kSetTeamCount,
    kSetTime,
    kShowScore,
    kShowTime,
    kUnlockAchievement,
    kUsePvEScore,
    kUsePvPScore,
    kToggleBotPlayer,
    kControlHint,
    kGetProgressFlag,
    kSetProgressFlag,
    kShowMainPage,
    kScreenFlash,
    kEndLogo,
    kEndSound,
    kIsBuiltInSequence,
};

// The hidden commands keep the names the built-in sequences' scripts call.
const ScriptMethodTable kGameMethods = {
    {"blockPause", kBlockPause},
    {"end", kEnd},
    {"ended", kEnded},
    {"fadeIn", kFadeIn},
    {"fadeOut", kFadeOut},
    {"getCompletedBefore", kGetCompletedBefore},
    {"getEvent", kGetEvent},
    {"getEventValue", kGetEventValue},
    {"getLocalPlayer", kGetLocalPlayer},
    {"getMinimumScore", kGetMinimumScore},
    {"getPlayer", kGetPlayer},
    {"getPlayerCount", kGetPlayerCount},
    {"getScoreLimit", kGetScoreLimit},
    {"getSkip", kGetSkip},
    {"getTeam", kGetTeam},
    {"getTeamCount", kGetTeamCount},
    {"getTime", kGetTime},
    {"getTimeLimit", kGetTimeLimit},
    {"isFading", kIsFading},
    {"isFFA", kIsFFA},
    {"killAllEnemies", kKillAllEnemies},
    {"killEnemiesOfSpawner", kKillEnemiesOfSpawner},
    {"lose", kLose},
    {"win", kWin},
    {"message", kMessage},
    {"pauseTime", kPauseTime},
    {"resumeTime", kResumeTime},
    {"ping", kPing},
    {"playMusic", kPlayMusic},
    {"resetEvents", kResetEvents},
    {"scheduleCheckpointLoad", kScheduleCheckpointLoad},
    {"scheduleCheckpointSave", kScheduleCheckpointSave},
    {"setBars", kSetBars},
    {"setCompletedBeforeForTesting", kSetCompletedBeforeForTesting},
    {"setEvECollisionEvents", kSetEvECollisionEvents},
    {"setSkipable", kSetSkipable},
    {"setTeamCount", kSetTeamCount},
    {"setTime", kSetTime},
    {"showScore", kShowScore},
    {"showTime", kShowTime},
    {"unlockAchievement", kUnlockAchievement},
    {"usePvEScore", kUsePvEScore},
    {"usePvPScore", kUsePvPScore},
    {"hTq3vLzeNoma", kToggleBotPlayer},
    {"xRb7mKwoeLuZpsQe", kControlHint},
    {"fuZe81pQrwoNcY4tvM3a", kGetProgressFlag},
    {"gW4nYe9kcTsu", kSetProgressFlag},
    {"bX63rJq0vN2eLd", kShowMainPage},
    {"wy41Hs7pDe2", kScreenFlash},
    {"Lm5rtK08qW3zaV", kEndLogo},
    {"cV3oPi27Ty9xQe", kEndSound},
    {"Nj5sKe8UyaLb2", kIsBuiltInSequence},
};

// Music transition words and their transitions.
struct TransitionWord {
    const char* word;
    int32_t transition;
};
constexpr TransitionWord kTransitionWords[] = {
    {"hard", kMusicHard},
    {"fadeOutHardIn", kMusicFadeOutHardIn},
    {"crossfade", kMusicCrossfade},
    {"fadeOutIn", kMusicFadeOutFadeIn},
};
constexpr int32_t kDefaultMusicTicks = 60;
// Longer transitions are cut to this length, not refused: 9000 becomes 6000.
constexpr int32_t kMaxMusicTicks = 6000;
constexpr int32_t kProgressFlagCount = 49;       // byte flags 0..48 of the progress settings block
constexpr int32_t kEndCampaignLevel = 4;         // the second campaign's last level, where its finale runs
constexpr uint32_t kAchievementScripted = 29;
constexpr int32_t kSoundScreenFlash = 29;
constexpr int32_t kSoundEnd = 45;
// Upper limit of setTeamCount; a larger number is refused, not cut.
constexpr int32_t kMaxTeams = 8;
constexpr int32_t kChatLineLocal = 3;

const std::string& Arg(const NX_CPtrArray& arguments, int32_t index) { return ScriptArgument(arguments, index); }

// A level header with 0 players counts as single player too, so this and MultiplayerLevel split
// all levels between them without overlap.
bool SinglePlayerLevel(const CPlaystate& play) { return play.levelHeader.maxPlayers <= 1; }
bool MultiplayerLevel(const CPlaystate& play) { return play.levelHeader.maxPlayers >= 2; }
bool OnlineGame() { return g_Game && g_Game->multiplayer; }

// The quoted name of a script object; "error" without one.
std::string QuotedName(const NX_CScriptObject* object) { return object ? Quote(object->scriptName) : "error"; }

// A flag of the play state from a boolean argument; "error" for any other text.
std::string SetFlag(uint32_t& flag, const NX_CPtrArray& arguments, int32_t count) {
    if (count < 1)
        return "error";
    // Negative stands for text that is no boolean. It must be caught before the cast to unsigned,
    // which would turn it into a large nonzero flag; on refusal the flag keeps its old value.
    const int32_t value = ReadBoolean(Arg(arguments, 0));
    if (value < 0)
        return "error";
    flag = uint32_t(value);
    return "ok";
}

// A field of the lobby's settings as the session info holds them.
int32_t SessionLimit(size_t offset) {
    int32_t value = 0;
    // The session info is a plain block of bytes, so the field is copied out instead of being read
    // through a cast pointer, which would depend on alignment. The offsets come from LobbyInfo,
    // whose layout the block must share.
    std::memcpy(&value, GetSessionInfo()->bytes + offset, sizeof value);
    return value;
}


}  // namespace

CGameScriptModule::CGameScriptModule(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "GSM", "game") {
    // Starts the pattern with no name and no pairs, as GetEvent also does before each search.
    std::memset(&query, 0, sizeof query);
}

// Returns the events still held. The gameplay pool must exist at this point, because FreeGameEvent
// does nothing without it.
CGameScriptModule::~CGameScriptModule() { ClearGameEvents(); }

const ScriptMethodTable* CGameScriptModule::Methods() const { return &kGameMethods; }

// Takes over the record in every case: it joins the list, or goes straight back to the pool when
// the list cannot take it. A caller must not use or free it afterwards.
void CGameScriptModule::PostGameEvent(CGameEvent* event) {
    if (!event)
        return;
    event->consumed = 0;
    if (!events.Add(event))
        FreeGameEvent(event);
}

void CGameScriptModule::ClearGameEvents() {
    for (int32_t i = 0; i < events.GetCount(); ++i)
        FreeGameEvent(events.Get<CGameEvent>(i));
    events.RemoveAll();
    // The pointer refers to one of the records just freed, so it must go with them; getEventValue
    // then answers "error" instead of reading returned memory.
    currentEvent = nullptr;
}

// Makes the events already taken findable again without freeing them. The remembered hit is
// dropped as well, so a script has to call getEvent again before it reads values.
void CGameScriptModule::ResetEvents() {
    for (int32_t i = 0; i < events.GetCount(); ++i)
        events.Get<CGameEvent>(i)->consumed = 0;
    currentEvent = nullptr;
}

// Returns the first unused event, searching from index 0, whose name equals the wanted one and
// which holds all wanted pairs; further pairs in the event do not matter. A pattern with only
// "objectAType" = "drone" thus matches a collision event with eight or more pairs. The texts are
// compared exactly, quotes included, and a pattern without pairs matches on the name alone.
CGameEvent* CGameScriptModule::FindAndConsumeEvent(const CGameEvent& wanted) {
    const int32_t wantedPairs = CountGameEventPairs(wanted);
    for (int32_t e = 0; e < events.GetCount(); ++e) {
        CGameEvent* event = events.Get<CGameEvent>(e);
        if (event->consumed || std::strcmp(event->name, wanted.name) != 0)
            continue;
        const int32_t pairs = CountGameEventPairs(*event);
        bool matches = true;
        for (int32_t q = 0; q < wantedPairs && matches; ++q) {
            int32_t found = 0;
            // Searches by key, so the order in which a script lists its pairs is free. If the key
            // is missing, found ends equal to pairs and the test below fails before it reads a
            // value.
            while (found < pairs && std::strcmp(event->keys[found], wanted.keys[q]) != 0)
                ++found;
            matches = found < pairs && std::strcmp(event->values[found], wanted.values[q]) == 0;
        }
        if (matches) {
            // Marking the hit lets a script loop over getEvent: each call moves on to the next
            // match until none is left.
            event->consumed = 1;
            return event;
        }
    }
    return nullptr;
}

// Posts one contact twice with the letters swapped. A script that asks for a drone as object A
// finds the contact whichever body the caller named first. Types without a type word are refused
// before any record is taken.
int32_t CGameScriptModule::PostCollisionEvents(const CollisionEventBody& first, const CollisionEventBody& second) {
    if (!CollisionTypeName(first.typeId) || !CollisionTypeName(second.typeId))
        return 0;
    CGameEvent* forward = NewGameEvent();
    // The second record is only requested when the first was granted, so one test of mirrored
    // covers both failures. The first may be null there, which FreeGameEvent accepts.
    CGameEvent* mirrored = forward ? NewGameEvent() : nullptr;
    // Both or neither: a script must never see one side of a contact alone.
    if (!mirrored) {
        FreeGameEvent(forward);
        return 0;
    }
    FillCollisionEvent(*forward, first, second);
    FillCollisionEvent(*mirrored, second, first);
    PostGameEvent(forward);
    PostGameEvent(mirrored);
    return 2;
}

// Returns false only when no record could be had; the texts are cut to their fields, not refused.
bool CGameScriptModule::PostEnemyActionEvent(const char* identifier, const char* enemyName, const char* preset,
                                             const Vec3& position) {
    CGameEvent* event = NewGameEvent();
    if (!event)
        return false;
    FillEnemyActionEvent(*event, identifier, enemyName, preset, position);
    PostGameEvent(event);
    return true;
}

std::string CGameScriptModule::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    bool wait = false;
    // From here on n counts the arguments without the wait word, so the checks on n below never
    // mistake it for a value.
    const int32_t n = CountWithoutWait(arguments, &wait);
    CPlaystate* play = g_Playstate;

    // Commands that answer without a play state.
    switch (methodId) {
    case kGetEvent:
        return GetEvent(arguments, n);
    case kGetEventValue:
        return GetEventValue(arguments, n);
    case kMessage: {
        if (n < 1 || !IsQuoted(Arg(arguments, 0)))
            return "error";
        const std::string text = Unquote(Arg(arguments, 0));
        if (text.empty())
            return "error";
        // Without a net interface the line is dropped and the script still gets "ok".
        if (g_NetInterface)
            g_NetInterface->AddChatLine(text.c_str(), kChatLineLocal);
        return "ok";
    }
    case kPlayMusic:
        return PlayMusic(arguments, n);
    case kResetEvents:
        ResetEvents();
        return "ok";
    case kUnlockAchievement:
        if (g_NetInterface)
            g_NetInterface->UnlockAchievement(kAchievementScripted);
        return "ok";
    case kControlHint:
        return ControlHint(arguments, n);
    case kShowMainPage:
        if (!g_MainMenu)
            return "error";
        g_MainMenu->ShowMainPage();
        return "ok";
    default:
        break;
    }

    // Every other command acts on the play state and refuses outside play.
    if (!play)
        return "error";
    switch (methodId) {
    case kBlockPause:
        if (!SinglePlayerLevel(*play))
            return "error";
        return SetFlag(play->hud.noPause, arguments, n);
    case kEnd:
        play->EndLevel(kEndWinCondition, 0, nullptr);
        return "ok";
    case kEnded:
        return TruthText(play->phase == kPhaseLevelOver);
    case kFadeIn:
    case kFadeOut:
        return Fade(arguments, n, wait, methodId == kFadeIn);
    case kGetCompletedBefore:
    {
        const CLevelCollection* collection = g_Game ? g_Game->currentCollection : nullptr;
        if (!collection || !SinglePlayerLevel(*play) || OnlineGame())
            return "error";
        // A user sequence answers from the flag that setCompletedBeforeForTesting sets, so its
        // author can try both outcomes; other levels ask their collection.
        if (ModdingMode())
            return TruthText(play->completedBeforeForTesting != 0);
        return TruthText(collection->IsLevelUnlocked(collection->FindLevel(play->levelName)) != 0);
    }
    case kGetLocalPlayer: {
        if (!g_PlayerList)
            return "error";
        const uint32_t local = g_PlayerList->localRecord->playerId;
        for (int32_t i = 0; i < play->players.GetCount(); ++i) {
            const CPlayer* player = play->players.Get<CPlayer>(i);
            // The player is matched by id rather than by list position, as the local player can
            // stand anywhere in the list.
            if (player && player->playerId == local)
                return QuotedName(player);
        }
        return "error";
    }
    case kGetMinimumScore:
        // Only meaningful where reaching a score wins the level; with another game mode or win
        // condition there is no minimum to report.
        if (!SinglePlayerLevel(*play) || play->levelHeader.gameMode != 0 ||
            play->levelHeader.winCondition != kWinConditionScoreReached)
            return "error";
        return IntegerText(play->levelHeader.minimumScore);
    case kGetPlayer:
    case kGetTeam: {
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        // A fraction is dropped before the range check, so 1.9 means index 1. Valid indexes run
        // from 0 to the count minus one.
        const int32_t index = TruncateToInt(ToNumber(Arg(arguments, 0)));
        const bool player = methodId == kGetPlayer;
        const NX_CPtrArray& list = player ? play->players : play->teams;
        if (index < 0 || index >= list.GetCount())
            return "error";
        // Both branches are cast to the shared base class, since the conditional needs one common
        // pointer type.
        return QuotedName(player ? static_cast<const NX_CScriptObject*>(list.Get<CPlayer>(index))
                                 : static_cast<const NX_CScriptObject*>(list.Get<CTeam>(index)));
    }
    case kGetPlayerCount:
        return IntegerText(play->players.GetCount());
    case kGetScoreLimit:
    case kGetTimeLimit:
        if (play->levelHeader.maxPlayers < 1 || !OnlineGame())
            return "error";
        if (methodId == kGetScoreLimit)
            return IntegerText(SessionLimit(offsetof(LobbyInfo, pointLimit)));
        // The stored limit is multiplied by 60 for the script: a setting of 10 is answered as 600.
        return IntegerText(SessionLimit(offsetof(LobbyInfo, timeLimit)) * 60);
    case kGetSkip:
        return TruthText(play->skipRequested != 0);
    case kGetTeamCount:
        return IntegerText(play->teams.GetCount());
    case kGetTime:
        return IntegerText(play->levelTimer);
    case kIsFading:
        return TruthText(play->IsFading());
    case kIsFFA:
        return TruthText(play->freeForAll != 0);
    case kKillAllEnemies:
        for (int32_t i = 0; i < play->elements.GetCount(); ++i) {
            CEnemy* element = play->elements.Get<CEnemy>(i);
            // Elements without this flag survive the command. Projectiles carry no such choice:
            // the loop after this one ends the life of all of them.
            if (element->flags & kEnemyFlagScriptKillable)
                element->Kill();
        }
        for (int32_t i = 0; i < play->projectiles.GetCount(); ++i)
            play->projectiles.Get<CProjectile>(i)->life = 0;
        return "ok";
    case kKillEnemiesOfSpawner:
        return KillEnemiesOfSpawner(arguments, n);
    case kLose:
    case kWin:
        if (!SinglePlayerLevel(*play))
            return "error";
        play->EndLevel(methodId == kWin ? kEndWin : kEndLose, 0, nullptr);
        return "ok";
    case kPauseTime:
    case kResumeTime:
        // Both commands share one field: pausing stores 1, resuming stores 0, so repeated calls do
        // not add up.
        play->hud.timerStopped = methodId == kPauseTime ? 1 : 0;
        return "ok";
    case kPing: {
        if (n < 2 || !IsNumber(Arg(arguments, 0)) || !IsNumber(Arg(arguments, 1)))
            return "error";
        Vec3 point{ToNumber(Arg(arguments, 0)), ToNumber(Arg(arguments, 1)), 0.0f};
        // A point outside the world is moved to its edge instead of being refused.
        ClampToWorld(&point.x, &point.y);
        return AddMadeElement(CreateElement(kElementPingRing, 0, point, nullptr, std::string(), 0, 0)) ? "ok" : "error";
    }
    case kScheduleCheckpointLoad:
        if (OnlineGame() || !SinglePlayerLevel(*play))
            return "error";
        // Only leaves a request in the play state; the script that asked still gets its answer and
        // is not torn down in the middle of a command.
        play->restartRequested = 1;
        return "ok";
    case kScheduleCheckpointSave:
        return ScheduleCheckpointSave(arguments, n);
    case kSetBars:
        return SetBars(arguments, n);
    case kSetCompletedBeforeForTesting:
        if (!ModdingMode() || OnlineGame() || !SinglePlayerLevel(*play))
            return "error";
        return SetFlag(play->completedBeforeForTesting, arguments, n);
    case kSetEvECollisionEvents:
        return SetFlag(play->hud.elementCollisionEvents, arguments, n);
    case kSetSkipable:
        return SetFlag(play->hud.skipAllowed, arguments, n);
    case kSetTeamCount:
        return SetTeamCount(arguments, n);
    case kSetTime: {
        // Once the level is over its time can no longer be changed by a script.
        if (n < 1 || !IsNumber(Arg(arguments, 0)) || play->phase == kPhaseLevelOver)
            return "error";
        const int32_t frames = TruncateToInt(ToNumber(Arg(arguments, 0)));
        // Both ends are allowed; a value beyond them is refused and the timer keeps running from
        // its old value.
        if (frames < 0 || frames > kLevelTimerCap)
            return "error";
        play->levelTimer = frames;
        return "ok";
    }
    case kShowScore:
        return SetFlag(play->hud.scoreShown, arguments, n);
    case kShowTime:
        return SetFlag(play->hud.timeShown, arguments, n);
    case kUsePvEScore:
        return SetFlag(play->hud.multiplierDecay, arguments, n);
    case kUsePvPScore:
        if (!MultiplayerLevel(*play))
            return "error";
        return SetFlag(play->hud.fragsScore, arguments, n);
    case kToggleBotPlayer:
        return play->CreateBotPlayer() ? "ok" : "error";
    case kGetProgressFlag:
    case kSetProgressFlag:
        return ProgressFlag(arguments, n, methodId == kSetProgressFlag);
    case kScreenFlash:
    case kEndLogo:
    case kEndSound:
        // One guard for all three commands: outside that campaign level none of them shows or
        // plays anything.
        if (play->campaignLevelB != kEndCampaignLevel)
            return "error";
        if (methodId == kEndLogo) {
            CEnemy* logo = CreateElement(kElementEndLogo, play->NextElementId(), Vec3{}, nullptr, "logo", 0, 0);
            return AddMadeElement(logo) ? "ok" : "error";
        }
        // Only the flash command touches the overlay. The end sound skips this block and goes on
        // to the sound below.
        if (methodId == kScreenFlash && play->flashOverlay) {
            // The play state lowers it again frame by frame.
            play->flashOverlay->alpha = 1.0f;
            play->flashOverlay->visible = 1;
        }
        // Without a sound manager the command is silent but still succeeds.
        if (g_SoundManager) {
            if (methodId == kScreenFlash)
                g_SoundManager->PlaySound(kSoundScreenFlash, 1.15f, nullptr, 1);
            else
                g_SoundManager->PlaySound(kSoundEnd, 1.0f, nullptr, 1);
        }
        return "ok";
    case kIsBuiltInSequence:
        return play->builtInCollection == kCampaignNone ? "error" : "false";
    default:
        return "error";
    }
}

// The arguments are a name followed by keys and values in turn. All are checked before query is
// touched, so a refused call leaves the last hit readable, whereas a search without a match clears
// it.
std::string CGameScriptModule::GetEvent(const NX_CPtrArray& arguments, int32_t count) {
    if (count < 1)
        return "error";
    const std::string& name = Arg(arguments, 0);
    if (!IsQuoted(name) || name.size() >= size_t(kGameEventTextSize))
        return "error";
    // An unpaired last key is ignored; more pairs than the record holds are
    // refused, never written past it.
    const int32_t pairs = (count - 1) / 2;
    if (pairs > kGameEventPairs)
        return "error";
    for (int32_t k = 1; k <= pairs; ++k) {
        // Pair k sits at 2k - 1 and 2k, as index 0 holds the name: pair 1 is at 1 and 2, pair 2 at
        // 3 and 4.
        const std::string& key = Arg(arguments, 2 * k - 1);
        const std::string& value = Arg(arguments, 2 * k);
        // Keys must be quoted, but values need not be, since numbers, lists and truth words stand
        // without quotes in events. The length limits guarantee that the copies below succeed.
        if (!IsQuoted(key) || key.size() >= size_t(kGameEventTextSize) || value.size() >= size_t(kGameEventTextSize))
            return "error";
    }
    // Pairs of the previous search would otherwise remain behind the new ones and be counted as
    // part of the pattern.
    std::memset(&query, 0, sizeof query);
    SetGameEventName(query, name);
    for (int32_t k = 1; k <= pairs; ++k)
        AddGameEventPair(query, Arg(arguments, 2 * k - 1), Arg(arguments, 2 * k));
    currentEvent = FindAndConsumeEvent(query);
    return TruthText(currentEvent != nullptr);
}

std::string CGameScriptModule::GetEventValue(const NX_CPtrArray& arguments, int32_t count) {
    if (!currentEvent || count < 1 || !IsQuoted(Arg(arguments, 0)))
        return "error";
    const std::string& key = Arg(arguments, 0);
    const int32_t pairs = CountGameEventPairs(*currentEvent);
    // The key is compared with its quotes, just as it is stored, and the value goes back in script
    // form without conversion.
    for (int32_t i = 0; i < pairs; ++i)
        if (key == currentEvent->keys[i])
            return currentEvent->values[i];
    return "error";
}

// Without a number the fade takes 0 frames. A negative number is treated as 0, and so is 0.5,
// whose fraction is dropped.
std::string CGameScriptModule::Fade(const NX_CPtrArray& arguments, int32_t count, bool wait, bool in) {
    int32_t frames = 0;
    if (count >= 1) {
        if (!IsNumber(Arg(arguments, 0)))
            return "error";
        frames = TruncateToInt(ToNumber(Arg(arguments, 0)));
        if (frames < 0)
            frames = 0;
    }
    // A step of 0 ends the fade at once, so a script waiting for it goes on.
    const float step = frames == 0 ? 0.0f : 1.0f / float(frames);
    if (in)
        g_Playstate->FadeIn(step);
    else
        g_Playstate->FadeOut(step);
    // The wait is put into the script after the fade has started, so its first check already sees
    // the fade running.
    if (wait)
        InsertWaitStatement(scriptEngine, "wait(game.isFading())");
    return "ok";
}

// Track, transition and length are all settled before the sound manager is called, so a bad later
// argument leaves the present music alone. Only the track is required; the others default to a
// hard change and 60 ticks.
std::string CGameScriptModule::PlayMusic(const NX_CPtrArray& arguments, int32_t count) {
    if (count < 1 || !g_SoundManager)
        return "error";
    const std::string& trackText = Arg(arguments, 0);
    // Stays -1 until a number in range or a known title is found, which lets one test below refuse
    // unknown titles, numbers out of range and texts that are neither.
    int32_t track = -1;
    if (IsNumber(trackText)) {
        const int32_t number = TruncateToInt(ToNumber(trackText));
        if (number >= 0 && number <= kMusicSongCount)
            track = number;
    } else if (IsQuoted(trackText)) {
        // Index kMusicSongCount itself is included, matching the number range above, and the
        // search ends at the first title that fits.
        for (int32_t i = 0; i <= kMusicSongCount && track < 0; ++i)
            if (StringContentEquals(trackText, kMusicTrackTitles[i]))
                track = i;
    }
    if (track < 0)
        return "error";

    int32_t transition = kMusicHard;
    if (count >= 2) {
        // The default must not survive an unknown word, so it is replaced by a value that no match
        // leaves standing.
        transition = -1;
        for (const TransitionWord& word : kTransitionWords)
            if (StringContentEquals(Arg(arguments, 1), word.word))
                transition = word.transition;
        if (transition < 0)
            return "error";
    }
    int32_t ticks = kDefaultMusicTicks;
    if (count >= 3) {
        if (!IsNumber(Arg(arguments, 2)))
            return "error";
        ticks = TruncateToInt(ToNumber(Arg(arguments, 2)));
        // Out of range lengths are brought to the nearest limit: -5 becomes 0 and 7000 becomes
        // 6000.
        ticks = ticks < 0 ? 0 : (ticks > kMaxMusicTicks ? kMaxMusicTicks : ticks);
    }
    g_SoundManager->PlayMusic(track, transition, ticks, 0);
    return "ok";
}

// Stores a place and a request for the play state to act on. The place comes from two numbers, or
// from the local unit when fewer than two arguments are given; a single number is therefore not
// used.
std::string CGameScriptModule::ScheduleCheckpointSave(const NX_CPtrArray& arguments, int32_t count) {
    CPlaystate& play = *g_Playstate;
    if (OnlineGame() || !SinglePlayerLevel(play))
        return "error";
    Vec3 point;
    if (count >= 2) {
        if (!IsNumber(Arg(arguments, 0)) || !IsNumber(Arg(arguments, 1)))
            return "error";
        point = {ToNumber(Arg(arguments, 0)), ToNumber(Arg(arguments, 1)), 0.0f};
    } else {
        const CKeltoUnit* unit = play.GetLocalUnit();
        if (!unit)
            return "error";
        point = unit->body->position;
    }
    ClampToWorld(&point.x, &point.y);
    // Being within the world is not enough: the clamped point must also lie in the level, or
    // nothing is stored.
    if (!IsPointInCurrentLevel(point.x, point.y))
        return "error";
    // The position is written before the request, so a set request always has its matching place.
    play.checkpointPosition = point;
    play.checkpointRequested = 1;
    return "ok";
}

std::string CGameScriptModule::SetBars(const NX_CPtrArray& arguments, int32_t count) {
    CPlaystate& play = *g_Playstate;
    if (count < 1)
        return "error";
    const int32_t show = ReadBoolean(Arg(arguments, 0));
    if (show < 0)
        return "error";
    play.hud.barsOn = uint32_t(show);
    if (count >= 2) {
        // The bars flag stays set even when the second argument is refused.
        const int32_t instant = ReadBoolean(Arg(arguments, 1));
        if (instant < 0)
            return "error";
        // Sets the height straight to its end value, which skips the gradual movement in either
        // direction.
        if (instant)
            play.hud.barHeight = show ? kBarHeightShown : 0.0f;
    }
    play.UpdateBars();
    return "ok";
}

// Changes the number of teams to a value from 1 to 8. New teams are added at the end and surplus
// ones are taken from the end, so the teams that stay keep their index.
std::string CGameScriptModule::SetTeamCount(const NX_CPtrArray& arguments, int32_t count) {
    CPlaystate& play = *g_Playstate;
    if (count < 1 || !IsNumber(Arg(arguments, 0)) || !MultiplayerLevel(play))
        return "error";
    const int32_t wanted = TruncateToInt(ToNumber(Arg(arguments, 0)));
    if (wanted <= 0 || wanted > kMaxTeams)
        return "error";
    const int32_t current = play.teams.GetCount();
    // With 2 teams and 4 wanted this runs twice; when fewer or equally many are wanted it does not
    // run at all.
    for (int32_t i = 0; i < wanted - current; ++i)
        play.CreateTeams();
    if (wanted < current) {
        // All or nothing: a team that holds players refuses the whole change.
        for (int32_t i = wanted; i < current; ++i)
            if (play.teams.Get<CTeam>(i)->GetPlayerCount() != 0)
                return "error";
        // Goes down from the last team so that a removal never shifts one still to be visited:
        // from 5 to 2 it takes indexes 4, 3 and 2.
        for (int32_t last = current - 1; last >= wanted; --last) {
            CTeam* team = play.teams.Get<CTeam>(last);
            // Taken off the list before it is deleted, so the list never holds a pointer to a dead
            // team.
            play.teams.RemoveAt(last);
            delete team;
        }
    }
    return "ok";
}

std::string CGameScriptModule::KillEnemiesOfSpawner(const NX_CPtrArray& arguments, int32_t count) {
    CPlaystate& play = *g_Playstate;
    if (count < 1 || !scriptEngine)
        return "error";
    NX_CScriptObject* object = scriptEngine->FindObject(Unquote(Arg(arguments, 0)), 0);
    // The name may belong to any script object. The tag, the cast and the element type must all
    // agree, and only then is the later static cast to CEnSpawner valid.
    const CEnemy* spawner = object && object->scriptTag == "Enemy" ? dynamic_cast<const CEnemy*>(object) : nullptr;
    if (!spawner || spawner->elementType != kElementSpawner)
        return "error";
    for (int32_t i = 0; i < play.elements.GetCount(); ++i) {
        CEnemy* element = play.elements.Get<CEnemy>(i);
        if ((element->flags & kEnemyFlagScriptKillable) &&
            play.FindSpawnerById(element->GetSpawnerId(1)) == static_cast<const CEnSpawner*>(spawner))
            element->Kill();
    }
    return "ok";
}

std::string CGameScriptModule::ControlHint(const NX_CPtrArray& arguments, int32_t count) {
    const CPlaystate* play = g_Playstate;
    // In play the hints are limited to the first built-in campaign; outside play the main menu has
    // to exist.
    const bool allowed =
        play ? play->builtInCollection == kCampaignFirst : g_MainMenu != nullptr;
    if (count < 1 || !allowed)
        return "error";
    const std::string& text = Arg(arguments, 0);
    // This word asks for the input device instead of a text. One open pad is enough for "gamepad";
    // no pad, or no input object, gives "keyboard".
    if (StringContentEquals(text, "device")) {
        const CInput* input = GetInput();
        return Quote(input && input->openPadCount > 0 ? "gamepad" : "keyboard");
    }
    // Any second argument other than the bare word true leaves the long form in place.
    const bool shortForm = count >= 2 && Arg(arguments, 1) == "true";
    const std::string replaced = ReplaceControlHints(GetInput(), Unquote(text), shortForm);
    return replaced.empty() ? "error" : Quote(replaced);
}

// Reads or sets one flag of the player's progress. It is closed to user sequences and to levels
// outside the built-in collections, which therefore cannot alter the saved progress.
std::string CGameScriptModule::ProgressFlag(const NX_CPtrArray& arguments, int32_t count, bool set) {
    const CPlaystate& play = *g_Playstate;
    if (!g_Game || ModdingMode() || count < 1 || play.builtInCollection == kCampaignNone)
        return "error";
    const int32_t index = TruncateToInt(ToNumber(Arg(arguments, 0)));
    // Valid indexes are 0 to 48; this check is what keeps the access to scriptFlags inside the
    // array.
    if (index < 0 || index >= kProgressFlagCount)
        return "error";
    ProgressSettings& settings = g_Game->progressSettings;
    if (!set)
        return TruthText(settings.scriptFlags[index] != 0);
    // A script can only set a flag, not clear it. Memory changes before the file is written, so
    // after a failed write the answer is "error" although the flag was set.
    settings.scriptFlags[index] = 1;
    // Success is reported as such; only a file that could not be written is an error.
    return RewriteProgressSettings(settings) ? "ok" : "error";
}

// Takes over a newly made element. Null is accepted and reported as false, so callers can pass the
// result of CreateElement straight in.
bool CGameScriptModule::AddMadeElement(CEnemy* element) {
    if (!element)
        return false;
    // Within the level's element limit like every element a script makes.
    if (!g_Playstate->AddElement(element, 1)) {
        // A refused element has not joined the play state and still belongs to this function, so
        // it must be deleted here or it would leak.
        delete element;
        return false;
    }
    return true;
}
