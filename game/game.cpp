/*
 * Builds, runs and tears down the object that owns the game's managers. The constructor publishes
 * g_Game first, then creates the managers behind a loading screen in an order set by what each one
 * takes, and starts the first state last. Each Update passes RunGameFrame an adapter that forwards
 * the frame's steps to the managers. The destructor releases everything, with objects that hold a
 * reference to the services or the script engine going before these. Level headers, forced outputs
 * and records sit in arrays of raw pointers, so their elements are freed by hand: headers with
 * delete, the other two with std::free.
 */
#include "game/game.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "elements/bot_hair.h"
#include "elements/hull_resources.h"
#include "elements/segment_batch.h"
#include "engine/core/container.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/loading_thread.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/user_files.h"
#include "engine/input/input.h"
#include "engine/maths/colour.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "files/folder_operations.h"
#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/session_info.h"
#include "game/game_frame.h"
#include "game/game_services.h"
#include "game/input_actions.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/state_hash.h"
#include "game/trail_pool.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"
#include "script/game/camera_script_module.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"

CGame* g_Game = nullptr;
uint32_t g_FirstStart = 1;

// Answers false while no game object exists, so it may be asked before construction and after
// destruction.
bool IsModdingMode() { return g_Game && g_Game->userSequence; }

namespace {

constexpr uint32_t kBlockPoolBlockSize = 64;
constexpr float kScriptRendererBaseDepth = 100.0f;
constexpr float kCameraNearPlane = 20.0f;
constexpr float kCameraFarPlane = 2500.0f;
constexpr const char* kScriptDocumentation = "Script Documentation.pdf";
// A documentation file beyond this size is not copied.
constexpr size_t kScriptDocumentationMaxBytes = 64u << 20;

// The game object's answers to the parts of its frame.
class CGameFrameSteps final : public IGameFrame {
public:
    // The adapter only borrows the game object; Update makes one on the stack for a single frame.
    // Its steps test their manager for null because some, such as the lockstep object, are not
    // created in every run.
    explicit CGameFrameSteps(CGame& owner) : game(owner) {}

    void ResetShapes() override {
        if (game.shapeBatch)
            game.shapeBatch->Reset();
    }
    void PumpOnline() override {
        if (game.netInterface)
            game.netInterface->UpdateNetwork(false);
    }
    void StepLockstep() override {
        if (game.actionSync)
            game.actionSync->Step();
    }
    void UpdateGui() override {
        if (game.guiManager)
            game.guiManager->Update();
    }
    void UpdatePlayers() override {
        if (game.playerList)
            game.playerList->Update();
    }
    // Having no state counts as paused, so a caller that gets false here knows that currentState
    // is set.
    bool IsStatePaused() override { return !game.currentState || game.currentState->IsPaused() != 0; }
    // Without a lockstep object there are no peers to wait for, so the frame is ready at once.
    bool IsFrameReady() override { return !game.actionSync || game.actionSync->IsFrameReady(); }
    void ClearPrints() override {
        if (game.scriptRenderer)
            game.scriptRenderer->ClearShown();
    }
    void StepScripts() override {
        if (game.scriptEngine)
            game.scriptEngine->UpdateScripts();
    }
    void ClearGameEvents() override {
        if (game.gameModule)
            game.gameModule->ClearGameEvents();
    }
    void RunState() override {
        if (game.currentState)
            game.currentState->RunFrame();
    }
    void SendInput() override {
        if (game.actionSync)
            game.actionSync->SendLocalInput();
    }
    void UpdateMusic() override {
        if (game.soundManager)
            game.soundManager->UpdateMusic();
    }
    void DrawTrails() override {
        if (game.trailPool)
            game.trailPool->Draw();
    }
    void UpdateTrails() override {
        if (game.trailPool)
            game.trailPool->Update();
    }
    void UpdateParticles() override {
        if (game.particlePool)
            game.particlePool->Update();
    }
    void UpdateEffects() override {
        if (game.particleManager)
            game.particleManager->Update();
    }
    void ShowPrints() override {
        if (game.scriptRenderer)
            game.scriptRenderer->Update();
    }
    void DrawSegments() override {
        if (game.segmentBatch)
            game.segmentBatch->Draw();
    }
    void FlushShapes() override {
        if (game.shapeBatch)
            game.shapeBatch->Flush();
    }
    void ClearTypedCharacter() override {
        if (CInput* input = GetInput())
            input->ClearTypedCharacters();
    }
    // Only reads the pending request; the switch itself goes through ChangeState below.
    int32_t GetRequestedState() override { return game.stateRequest.nextState; }
    void ChangeState(int32_t id) override { game.ChangeState(id); }

private:
    CGame& game;
};

// Takes the pointer by reference so that the member itself becomes null. Deleting null does
// nothing, so this also suits members that were not built. The member is cleared after the delete,
// so it still holds the old address while the object's destructor runs.
template <typename T>
void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

// Copies the documentation beside the program into the user's modding
// folder, replacing an older copy; nothing when the program has none.
void CopyScriptDocumentation() {
    const std::string programFolder = OsExecutableFolder();
    if (programFolder.empty())
        return;
    std::vector<uint8_t> bytes;
    // Any result but Ok returns before the save, so a missing or oversized source leaves the
    // user's existing copy as it was.
    if (OsReadUserFile(OsJoinPath(programFolder, kScriptDocumentation), kScriptDocumentationMaxBytes, bytes) !=
        OsReadResult::Ok)
        return;
    SaveUserFile(OsJoinPath(ModdingFolder(), kScriptDocumentation), bytes.data(), bytes.size());
}

// Copies the first kPlayerColorCount rows of the colour table. Both constructors call it, so a
// shell object has valid player colours too.
void FillPlayerColors(Rgba* colours) {
    for (int32_t i = 0; i < kPlayerColorCount; ++i)
        colours[i] = {g_ColourTableB[i][0], g_ColourTableB[i][1], g_ColourTableB[i][2], g_ColourTableB[i][3]};
}

}  // namespace

// Apart from publishing itself and filling the colours, a shell keeps the null and zero defaults
// of its members. ownsManagers is false so that the destructor returns before the teardown.
CGame::CGame(Shell) : ownsManagers(false) {
    g_Game = this;
    FillPlayerColors(playerColors);
}

CGame::CGame() {
    // Published before anything is built, so code called from here on can reach the object through
    // g_Game. Members not yet assigned hold the defaults from the class, and such code must allow
    // for null managers.
    g_Game = this;
    memoryManager = new CMemoryManager(kBlockPoolBlockSize);
    gameplayPool = new CMemoryManager(kBlockPoolBlockSize, CMemoryManager::kDefaultPoolSize, PoolUse::Gameplay);
    scratchBuffer = static_cast<uint8_t*>(g_Engine->allocateScratch(kScratchBufferSize));
    // Nothing can go on without the scratch buffer, so the process ends here with exit code 1
    // instead of returning a half-built object.
    if (!scratchBuffer) {
        LogMessage("Fatal Error: Memory buffer allocation failed");
        OsMessageBox("Error", "Please restart Kelto Pardovel manually.", OsMessageIcon::Warning);
        OsExitProcess(1);
    }
    scratchBufferSize = kScratchBufferSize;
    loadingNesting = loadingOwnsResources = 0;
    loadingAnimation = loadingBlackQuad = nullptr;
    loadingDrawList = nullptr;
    resourceManager = nullptr;

    if (g_FirstStart == 1)
        ShowMakerLogo();
    // The first-start flag doubles as the fade-in argument: 1 on the first start fades the screen
    // in after the logo, while 0 after an engine restart shows it at once. This call adds the one
    // loading-screen user that EndLoadingScreen takes away at the end of the constructor.
    BeginLoadingScreen(g_FirstStart);

    // Must come before the quality level and the pad dead zone are read from g_Settings below.
    LoadSettings(g_Settings);
    backgroundQuad = nullptr;
    gameOption = g_Settings.qualityLevel;
    GenerateHairFiles();
    resourceManager = new CResourceManager;
    hullResources = new CHullResources;
    playerList = new CPlayerList;
    std::memset(GetSessionInfo(), 0, sizeof(SessionInfo));

    CInput* input = GetInput();
    if (input) {
        RegisterGameActions(*input, g_Settings.padDeadZone);
        input->LoadControls();
    }
    LogMessage("ICs initialized");

    shapeBatch = new CShapeBatch(0);
    segmentBatch = new CSegmentBatch;
    trailPool = new CTrailPool;
    // The lockstep object and the sound manager both receive a reference to the services, so these
    // are created first and deleted after both.
    services = new CGameServices(*this);
    // Without an online object actionSync stays null, and the frame steps then skip lockstep and
    // treat each frame as ready.
    if (g_NetInterface)
        actionSync = new CActionSync(*g_NetInterface, *services, *g_Engine->clock);
    netInterface = g_NetInterface;
    particleManager = new CParticleManager;
    // Created ahead of the game module, the camera module and the script renderer, which all take
    // its pointer. The destructor deletes those three before the engine for the same reason.
    scriptEngine = new CScriptEngine;

    // Each process has a runtime folder of its own; those of processes that ended without clearing theirs go.
    RemoveStaleRuntimeFolders();
    container = new CContainer(GameRuntimeFolder(1));

    currentCollection = menuCollection = nullptr;
    levelIndex = 0;
    testPlay = userSequence = builtInSequence = multiplayer = testPlayOption = newProgress = 0;

    soundManager = new CSoundManager(*services);
    gameModule = new CGameScriptModule(scriptEngine);
    cameraModule = new CCameraScriptModule(scriptEngine);
    guiManager = new CGuiManager;
    particlePool = new CParticlePool;

    lobbyOption = 2;
    // Taking each slot by reference stores the new list in the member array: 2 groups of 4 give 8
    // lists, each empty for now.
    for (auto& group : recordLists)
        for (NX_CPtrArray*& list : group)
            list = new NX_CPtrArray(10);

    CRenderer* renderer = GetRenderer();
    if (renderer) {
        // The maker logo's loading screen may be drawing already.
        LoadingScreenLock lock;
        // The lock lasts to the end of this block, so the fog colour, the camera planes and the
        // sort mode are all changed while it is held.
        renderer->SetFogColor(0, 0, 0);
        if (CCamera* camera = renderer->GetCamera()) {
            camera->nearPlane = kCameraNearPlane;
            camera->farPlane = kCameraFarPlane;
        }
        renderer->sortMode = kSortByDepth;
    }

    if (g_Engine->physics)
        g_Engine->physics->SetContactCallback(OnPhysicsContact);
    if (input) {
        input->SetBindingFreeCallback(AreAllActionsBound);
        input->SetRebindCallback(OnActionRebound);
    }

    FillRandomTable();
    // A folder that cannot be made is not reported: mods are optional.
    const std::string modding = ModdingFolder();
    if (!modding.empty() && !OsDirectoryExists(modding))
        OsCreateDirectory(modding);
    testmodeOutputs = new NX_CPtrArray(8);

    // Needs the resource manager's meshes. The quad starts hidden, and the renderer only borrows
    // it: the game object deletes it and detaches it first.
    backgroundQuad = new CGraphicObject(resourceManager->meshes[kMeshSky]);
    backgroundQuad->visible = 0;
    if (renderer)
        renderer->background = backgroundQuad;

    scriptRenderer = new NX_CScriptRenderer(scriptEngine, "screen", resourceManager->font, kScriptRendererBaseDepth);

    levelHeaderCache = new NX_CPtrArray(16);
    std::memset(lastLevelName, 0, sizeof lastLevelName);
    std::memset(lastLevelResults, 0, sizeof lastLevelResults);
    std::memset(lastLevelTime, 0, sizeof lastLevelTime);
    lastResult = kResultSuccess;

    // Has to run before the progress file is loaded: a failed load writes its code into
    // stateRequest, and a later reset would replace that code with kResultSuccess.
    ResetStateRequest();

    FillPlayerColors(playerColors);
    uint32_t reset = 0;
    if (!LoadProgressSettings(&progressSettings, &reset)) {
        // The failure travels in the request's result code and does not stop start-up. Since the
        // version check is the else branch, an unreadable file is not rewritten here.
        stateRequest.resultCode = kResultProgressUnreadable;
    } else if (progressSettings.version < kProgressVersion) {
        // An older file takes the current layout at once, its records kept.
        RewriteProgressSettings(progressSettings);
        // Raised only after the rewrite, so RewriteProgressSettings is handed the block with its
        // old version number still in place.
        progressSettings.version = kProgressVersion;
    }
    newProgress = reset;

    CopyScriptDocumentation();

    hashLog = CStateHashLog::OpenFromEnvironment();
    // After a display restart the trace goes on, as the recorded input does.
    menuTrace = CMenuTrace::OpenFromEnvironment(g_Engine && g_Engine->starts > 1);
    // Placed after all managers, the progress settings and the logs, because the first state may
    // use any of them as soon as it starts.
    StartFirstState();

    // The loading thread is stopped before the fade-out, so the two do not draw at the same time.
    // The frame clock is reset here and again after the fade and the half-second pause, so that
    // neither the loading time nor the pause counts as one long frame.
    StopLoadingThread();
    g_Engine->ResetFrameClock();
    FadeOutLoadingAnimation();
    g_Engine->clock->SleepMilliseconds(500);
    EndLoadingScreen(0);
    g_Engine->ResetFrameClock();

    if (g_NetInterface)
        g_NetInterface->SetLocalTeam(1);
}

CGame::~CGame() {
    // A shell has nothing to free. It clears g_Game only if that still points to itself, so a game
    // object published later stays reachable.
    if (!ownsManagers) {
        if (g_Game == this)
            g_Game = nullptr;
        return;
    }
    // The records go first, while the lists that hold their addresses still exist; the loop below
    // then deletes the lists themselves.
    ClearRecordLists();
    for (auto& group : recordLists)
        for (NX_CPtrArray*& list : group)
            DeleteAndClear(list);

    DeleteLoadingScreenObjects();

    DeleteAndClear(hullResources);
    DeleteAndClear(scriptRenderer);
    // The renderer outlives this object, so its borrowed pointer is cleared before the quad is
    // deleted. The comparison leaves a background that someone else has set alone.
    if (CRenderer* renderer = GetRenderer(); renderer && renderer->background == backgroundQuad)
        renderer->background = nullptr;
    DeleteAndClear(backgroundQuad);
    // The state goes before the pools and managers deleted below, so its destructor can still use
    // them.
    DeleteAndClear(currentState);
    DeleteAndClear(hashLog);
    DeleteAndClear(menuTrace);

    DeleteAndClear(particlePool);
    DeleteAndClear(particleManager);
    DeleteAndClear(playerList);
    DeleteAndClear(actionSync);
    DeleteAndClear(shapeBatch);
    DeleteAndClear(segmentBatch);
    DeleteAndClear(trailPool);
    DeleteAndClear(guiManager);
    DeleteAndClear(soundManager);
    DeleteAndClear(resourceManager);
    DeleteAndClear(currentCollection);
    DeleteAndClear(menuCollection);
    DeleteAndClear(gameModule);
    DeleteAndClear(cameraModule);
    DeleteAndClear(scriptEngine);
    DeleteAndClear(container);
    DeleteAndClear(memoryManager);
    DeleteAndClear(gameplayPool);

    if (testmodeOutputs) {
        // Frees the elements before the array, as with the level headers below; once the array is
        // gone their addresses would be lost.
        ClearTestmodeOutputs();
        DeleteAndClear(testmodeOutputs);
    }
    if (levelHeaderCache) {
        ClearLevelHeaders(1);
        DeleteAndClear(levelHeaderCache);
    }
    std::free(scratchBuffer);
    scratchBuffer = nullptr;
    scratchBufferSize = 0;

    // Left until the lockstep object and the sound manager are gone, since both were given a
    // reference to it.
    DeleteAndClear(services);
    DeleteHairFiles();
    // The runtime folder holds only this run's scratch: container part files
    // and the private copy of a Workshop container, which is copied again from
    // the store's install folder before the next play. Downloaded items live
    // in the store's folders and are not touched. Other processes' folders
    // stay; the shared parent goes with the last of them.
    const std::string runtime = GameRuntimeFolder(0);
    // Each step runs only if the one before succeeded: the contents are deleted, then the folder
    // itself, and only then is the shared parent tried. Removing the parent fails harmlessly while
    // another process still has a folder in it.
    if (!runtime.empty() && DeleteFolderTree(runtime, 1) && OsRemoveDirectory(runtime))
        OsRemoveDirectory(DataFolder() + "/" + kRuntimeFolderName);
    if (const std::string clipboard = ClipboardFilePath(); !clipboard.empty())
        OsDeleteFile(clipboard);

    // Cleared last, so the destructors run above can still find the game object through the
    // global.
    if (g_Game == this)
        g_Game = nullptr;
}

void CGame::Update() {
    CGameFrameSteps steps(*this);
    RunGameFrame(steps);
    // Before the engine's poll, which applies the input recorded for it.
    if (CInput* input = GetInput(); input && input->device)
        input->device->SetFramesPlayed(framesOfPlay);
}

void CGame::SetBackgroundTexture(uint32_t black) {
    if (!backgroundQuad || !resourceManager)
        return;
    // Only the mesh pointer is swapped; both meshes belong to the resource manager, so nothing is
    // loaded or freed, and the quad's visibility stays as it is.
    backgroundQuad->mesh = resourceManager->meshes[black ? kMeshBlack : kMeshSky];
}

void CGame::ClearTestmodeOutputs() {
    if (!testmodeOutputs)
        return;
    // The records come from the C allocator, so they need std::free and not delete. The array
    // itself is kept, empty, for the next test play.
    for (int32_t i = 0; i < testmodeOutputs->GetCount(); i++)
        std::free(testmodeOutputs->GetAt(i));
    testmodeOutputs->RemoveAll();
}

void CGame::ClearRecordLists() {
    for (auto& group : recordLists) {
        for (NX_CPtrArray* list : group) {
            // A slot may be null if its list was not created, so it is skipped.
            if (!list)
                continue;
            for (int32_t i = 0; i < list->GetCount(); i++)
                std::free(list->GetAt(i));
            list->RemoveAll();
        }
    }
}

void CGame::AddLevelHeader(const LevelHeader* header, const char* levelName, uint32_t mustBeZero, uint8_t builtIn) {
    if (mustBeZero != 0 || !header || !levelName || !levelHeaderCache)
        return;
    // The cache owns this copy, so the caller may reuse or free its header afterwards. Duplicates
    // are not looked for: adding a name again appends a second entry, and FindLevelHeader goes on
    // answering with the older one until it is cleared.
    auto* copy = new LevelHeader(*header);
    std::memset(copy->levelName, 0, sizeof copy->levelName);
    // Copying at most size - 1 characters into the zeroed field keeps the last byte zero, so the
    // stored name is terminated even when a long one is cut.
    std::strncpy(copy->levelName, levelName, sizeof copy->levelName - 1);
    copy->cachedBuiltIn = builtIn;
    levelHeaderCache->Add(copy);
}

uint32_t CGame::FindLevelHeader(const CLevelCollection* sequence, const char* levelName, uint32_t mustBeZero,
                                LevelHeader* out) const {
    if (mustBeZero != 0 || !sequence || !levelName || !out || !levelHeaderCache)
        return 0;
    for (int32_t i = 0; i < levelHeaderCache->GetCount(); i++) {
        const LevelHeader* cached = levelHeaderCache->Get<LevelHeader>(i);
        // Both the name and the built-in mark must match, because a built-in and a user sequence
        // can each have a level of the same name. The result is copied out, so it stays valid
        // after the cache is cleared; on a miss, out is left untouched.
        if (std::strncmp(cached->levelName, levelName, sizeof cached->levelName) == 0 &&
            cached->cachedBuiltIn == sequence->builtIn) {
            *out = *cached;
            return 1;
        }
    }
    return 0;
}

void CGame::ClearLevelHeaders(uint32_t all) {
    if (!levelHeaderCache)
        return;
    // Walking backwards keeps the indices still to be visited valid when RemoveAt closes the gap.
    // With marks 0, 1, 0 and all 0, index 2 is deleted, index 1 is kept and index 0 is deleted,
    // which leaves the one built-in header.
    for (int32_t i = levelHeaderCache->GetCount() - 1; i >= 0; i--) {
        LevelHeader* cached = levelHeaderCache->Get<LevelHeader>(i);
        if (all == 0 && cached->cachedBuiltIn != 0)
            continue;
        delete cached;
        levelHeaderCache->RemoveAt(i);
    }
}

// Registered with the physics by the constructor as a plain function, so it finds its receiver
// through the globals at the time of each contact.
void OnPhysicsContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum) {
    if (g_Playstate)
        g_Playstate->OnContact(typeIdA, userA, typeIdB, userB, normalSpeedSum);
    else if (g_MainMenu)
        g_MainMenu->OnContact(typeIdA, userA, typeIdB, userB, normalSpeedSum);
}
