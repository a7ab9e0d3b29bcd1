#pragma once
#include <cstddef>
#include <cstdint>

#include "files/game_colours.h"
#include "files/progress_settings.h"
#include "game/result_code.h"
#include "game/state_request.h"

class CActionSync;
class CCameraScriptModule;
class CContainer;
class CGameScriptModule;
class CGameServices;
class CGraphicObject;
class CGuiManager;
class CHullResources;
class CLevelCollection;
class CMemoryManager;
class CMenuTrace;
struct PlayLevelRequest;
class CNetInterface;
class CParticleManager;
class CParticlePool;
class CPlayerList;
class CResourceManager;
class CScriptEngine;
class CStateHashLog;
class CSegmentBatch;
class CShapeBatch;
class CSoundManager;
class CTrailPool;
class IGamestate;
class NX_CPtrArray;
class NX_CScriptRenderer;
struct LevelHeader;

constexpr uint32_t kScratchBufferSize = 104857600;  // 100 MiB
constexpr int32_t kRecordListGroups = 2;
constexpr int32_t kRecordListsPerGroup = 4;
constexpr size_t kLastLevelTimeSize = 64;

// One forced sensor output of the editor's test play; allocated with the C
// allocator, freed by CGame::ClearTestmodeOutputs.
struct TestmodeOutput {
    int32_t sensorId;         // the sensor whose output is forced
    uint32_t overrideMode;    // 0 normal, 1 forced low, 2 forced high
    uint32_t pendingTrigger;  // 1: trigger it once at the start
};
// The play state's block of forced outputs holds nine records.
constexpr int32_t kMaxTestmodeOutputs = 9;
static_assert(kMaxTestmodeOutputs * sizeof(TestmodeOutput) == 108, "the forced outputs' block");

// The game object: owner of the current game state and of every game-side
// manager, made once per engine cycle by the program entry. Its constructor
// shows the maker logo (first start of the process only) and the loading
// screen, builds the managers, registers the input actions and switches to
// the main menu; each main-loop pass runs one game frame (Update), which ends
// by carrying out a requested state change.
class CGame {
public:
    // The whole construction, ending with the main menu running.
    CGame();
    // Tests of code that only reads the game object's fields use an object
    // that publishes itself and owns nothing: its destructor frees nothing.
    struct Shell {};
    explicit CGame(Shell);
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // One game frame, before the engine frame of the same main-loop pass.
    void Update();

    // The state switch: carried out by Update at the end of a frame when a
    // request is pending, and by the constructor for the first main menu.
    void ChangeState(int32_t id);
    // One more user of the loading screen; the first builds it (fading it in
    // over 60 frames when asked) and starts the loading thread.
    void BeginLoadingScreen(uint32_t fadeIn);
    // One user less; the last stops the loading thread (unless keepThread)
    // and deletes the loading screen. Nothing while none is shown.
    void EndLoadingScreen(uint32_t keepThread);
    // The first state after start-up: the editor on the level KELTO_EDIT_LEVEL
    // names, the level KELTO_PLAY_LEVEL names, else the main menu.
    void StartFirstState();
    // The level a start-up variable names, opened in state id (play or
    // editor); a failure is said on standard error with its result code.
    void StartAskedLevel(const PlayLevelRequest& wanted, int32_t id);
    // All zero, then next state kStateNone, result kResultSuccess, music flag 1.
    void ResetStateRequest();

    // The background quad shows the sky (0) or black (any other value).
    void SetBackgroundTexture(uint32_t black);
    // Frees every forced sensor output and empties the list.
    void ClearTestmodeOutputs();
    // Frees the records of both groups of record lists and empties them.
    void ClearRecordLists();

    // Level-header cache: copies of the headers of the sequences' levels.
    // Stores a copy named levelName and marked with the built-in flag; only
    // with mustBeZero 0 and both pointers given.
    void AddLevelHeader(const LevelHeader* header, const char* levelName, uint32_t mustBeZero, uint8_t builtIn);
    // 1 and a copy in out for the first cached header (insertion order) whose
    // name equals levelName exactly and whose built-in mark equals the
    // sequence's built-in flag; 0 otherwise, and for mustBeZero not 0 or a
    // null argument.
    uint32_t FindLevelHeader(const CLevelCollection* sequence, const char* levelName, uint32_t mustBeZero,
                             LevelHeader* out) const;
    // Frees the cached headers from the last to the first: all of them, or
    // with all 0 only those not taken from a built-in sequence.
    void ClearLevelHeaders(uint32_t all);

    CHullResources* hullResources = nullptr;        // owned
    NX_CScriptRenderer* scriptRenderer = nullptr;   // the "screen" module; owned
    IGamestate* currentState = nullptr;             // owned; null only inside a state switch
    CStateRequest stateRequest;                     // the pending state change
    CResourceManager* resourceManager = nullptr;    // owned managers, each published by its own global
    CGuiManager* guiManager = nullptr;
    CShapeBatch* shapeBatch = nullptr;
    CSegmentBatch* segmentBatch = nullptr;
    CTrailPool* trailPool = nullptr;
    CParticlePool* particlePool = nullptr;
    CMemoryManager* memoryManager = nullptr;        // the shared block pool
    CMemoryManager* gameplayPool = nullptr;         // play's own block pool
    CPlayerList* playerList = nullptr;
    CActionSync* actionSync = nullptr;
    CNetInterface* netInterface = nullptr;          // the online object; not owned (it outlives restarts)
    CParticleManager* particleManager = nullptr;    // owned
    CSoundManager* soundManager = nullptr;
    CScriptEngine* scriptEngine = nullptr;
    CLevelCollection* currentCollection = nullptr;  // of the level played or edited; null outside
    CLevelCollection* menuCollection = nullptr;     // "MainMenu", rebuilt by every switch to the main menu
    CGameScriptModule* gameModule = nullptr;        // "game"; owned
    CCameraScriptModule* cameraModule = nullptr;    // "cam"; owned
    CContainer* container = nullptr;                // container reader working in "GameRuntime"; owned
    NX_CPtrArray* testmodeOutputs = nullptr;        // TestmodeOutput records (grow step 8), at most kMaxTestmodeOutputs
    CGraphicObject* backgroundQuad = nullptr;       // drawn by the renderer behind everything
    char lastLevelName[kRequestNameSize] = {};      // the level the play state ended last
    uint32_t lastLevelResults[3] = {};              // its three result words
    char lastLevelTime[kLastLevelTimeSize] = {};    // its time played, as text
    // The result code the last switch to the main menu carried: what the
    // level ended with (kResultSuccess, or the failure whose message shows).
    int32_t lastResult = kResultSuccess;
    int32_t lobbyOption = 2;                        // read by the main menu's lobby screens
    NX_CPtrArray* recordLists[kRecordListGroups][kRecordListsPerGroup] = {};  // the play state's records (grow step 10)
    ProgressSettings progressSettings = {};         // the settings block of "progress.bin"
    int32_t levelIndex = 0;                         // of the current level in the current sequence
    int32_t leaderboardView = 0;                    // the menus' board view, 0..3, kept across menus
    uint32_t testPlay = 0;                          // the request's test-play flag, taken by a play state
    uint32_t userSequence = 0;                      // 1: the chosen sequence lies in the user's modding folder
    uint32_t builtInSequence = 0;                   // 1: the chosen sequence is a built-in one
    // The player colours (the bonus colours); 1 and 3 stand for the speed and the dash boost.
    Rgba playerColors[kPlayerColorCount] = {};
    uint32_t multiplayer = 0;                       // 1 while a multiplayer game runs
    uint32_t invulnerable = 0;                      // 1: no unit takes hits
    uint32_t newProgress = 0;                       // 1: "progress.bin" was written anew with defaults at start-up
    uint32_t testPlayOption = 0;                    // the request's second test-play word, taken by a play state
    uint32_t gameOption = 0;                        // the settings' quality level: the effects level, 0 reduced
    uint8_t* scratchBuffer = nullptr;               // kScratchBufferSize bytes, C allocator
    uint32_t scratchBufferSize = 0;
    uint32_t loadingNesting = 0;                    // users of the loading screen
    uint32_t loadingOwnsResources = 0;              // 1: its animation frames and black mesh are its own
    CGraphicObject* loadingAnimation = nullptr;     // null while no loading screen is shown
    CGraphicObject* loadingBlackQuad = nullptr;
    NX_CPtrArray* loadingDrawList = nullptr;        // what the loading thread draws (grow step 2)
    NX_CPtrArray* levelHeaderCache = nullptr;       // LevelHeader copies (grow step 16)

    // The game's answers to the online services and to the stand-in seams of
    // the level state and the level files; owned.
    CGameServices* services = nullptr;
    // The hash log KELTO_HASH_LOG names; owned; null none.
    CStateHashLog* hashLog = nullptr;
    // The menu trace KELTO_MENU_TRACE names; owned; null none.
    CMenuTrace* menuTrace = nullptr;
    // Frames of play run by every play state of this game object: the clock
    // of recorded input keyed to frames of play. Peer-local, never hashed.
    uint32_t framesOfPlay = 0;

private:
    bool ownsManagers = true;  // false for a shell

    // The maker logo, faded in and out, until a key, pad or mouse button.
    void ShowMakerLogo();
    // The loading animation fading out before the loading screen ends.
    void FadeOutLoadingAnimation();
    // The loading screen's objects, and its own resources when it has any.
    void DeleteLoadingScreenObjects();
    // Step 1 of the state switch; kResultSuccess or the failure's code.
    int32_t PrepareSequence();
    // The menu collection rebuilt; answers the background level's name.
    void RebuildMenuCollection(char (&levelName)[kRequestNameSize]);
    // The page a switch to the main menu opens, kept in the GUI manager.
    void ChooseMenuPage(int32_t id);
};

// The game object while it exists; null otherwise.
extern CGame* g_Game;
// The chosen sequence is the user's own: levels of it play in modding mode.
bool IsModdingMode();
// 1 at program start; the first main menu clears it, so that the maker logo
// shows once per process and an engine restart does not show it again.
extern uint32_t g_FirstStart;

// The physics' contact callback: to the play state while one exists, else to
// the main menu while one exists; otherwise the contact is dropped.
void OnPhysicsContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum);
