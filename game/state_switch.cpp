// The state switch of the game object.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "elements/segment_batch.h"
#include "engine/core/container.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/render/renderer.h"
#include "files/folder_tree.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/workshop_copy.h"
#include "game/edit_level_request.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/play_level_request.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"
#include "menus/gui_manager.h"
#include "menus/menu_trace.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"

namespace {

constexpr const char* kSequenceEntry = "Sequence.seq";
constexpr const char* kMenuCollectionName = "MainMenu";
constexpr int32_t kLoadingMusicTicks = 30;
constexpr uint32_t kMusicTickMilliseconds = 16;  // a tick counts once more than this has passed

bool IsMainMenuState(int32_t id) {
    return id == kStateMainMenu || (id >= kStateMenuLevelEnd && id <= kStateMenuLevelList) ||
           id == kStateMenuLeaveModding;
}

std::string BuiltInCollectionEntry(const std::string& name) { return "LevelCollections\\" + name + ".rcf"; }

// Reads "Sequence.seq" out of a container file into the collection; the
// container's part files go afterwards. 1 when it was read.
uint32_t ReadSequenceFromContainer(CContainer& container, const std::string& containerPath,
                                   CLevelCollection& collection, const std::string& name) {
    const std::string extracted = container.ReadContainer(containerPath, kSequenceEntry);
    const uint32_t read = collection.ReadSequenceFile(extracted, name);
    container.DeleteParts();
    return read;
}

// The same from a built-in container of the resource container.
uint32_t ReadBuiltInSequence(CContainer& container, CLevelCollection& collection, const std::string& name) {
    std::string temporary;
    uint32_t read = 0;
    if (ExtractResourceFile(BuiltInCollectionEntry(name).c_str(), &temporary))
        read = ReadSequenceFromContainer(container, temporary, collection, name);
    // The temporary file is made even for an entry that is missing.
    if (!temporary.empty())
        DeleteExtractedFile(&temporary);
    return read;
}

void LeaveLobbyIfIn() {
    if (g_NetInterface && g_NetInterface->GetLobbyState() != 0)
        g_NetInterface->LeaveLobby();
}

// What becomes of a start-up variable goes to standard error as well as the
// log: whoever set it watches the terminal.
[[gnu::format(printf, 1, 2)]] void SayAtStart(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s\n", line);
    LogMessagef("%s", line);
}

}  // namespace

void CGame::StartAskedLevel(const PlayLevelRequest& wanted, int32_t id) {
    const bool editing = id == kStateEditor;
    std::memcpy(stateRequest.collectionName, wanted.collectionName, sizeof stateRequest.collectionName);
    std::memcpy(stateRequest.levelName, wanted.levelName, sizeof stateRequest.levelName);
    ChangeState(id);
    const bool opened = editing ? g_EditMode != nullptr : g_Playstate != nullptr;
    // The main menu's level page sets the index when the user picks a level;
    // without it a won level would be recorded as the sequence's first.
    if (opened && currentCollection) {
        const int32_t index = currentCollection->FindLevel(wanted.levelName);
        if (index >= 0)
            levelIndex = index;
    }
    if (!opened) {
        const auto* menu = dynamic_cast<const CMainMenu*>(currentState);
        const int32_t code = menu ? menu->pendingResult : kResultSuccess;
        SayAtStart("%s %s/%s could not be %s: result code %d", editing ? "KELTO_EDIT_LEVEL" : "KELTO_PLAY_LEVEL",
                   wanted.collectionName, wanted.levelName, editing ? "edited" : "played", int(code));
    }
}

void CGame::StartFirstState() {
    PlayLevelRequest wanted;
    std::string error;
    int32_t editAsked = ReadEditLevelRequest(wanted, error);
    if (editAsked > 0 && !PrepareEditLevel(wanted, error))
        editAsked = -1;
    if (editAsked < 0) {
        SayAtStart("KELTO_EDIT_LEVEL ignored: %s", error.c_str());
        ChangeState(kStateMainMenu);
        return;
    }
    if (editAsked > 0) {
        LogMessagef("KELTO_EDIT_LEVEL opens %s/%s in the editor", wanted.collectionName, wanted.levelName);
        builtInSequence = 0;
        userSequence = 1;
        StartAskedLevel(wanted, kStateEditor);
        return;
    }
    const int32_t asked = ReadPlayLevelRequest(wanted, error);
    if (asked < 0)
        SayAtStart("KELTO_PLAY_LEVEL ignored: %s", error.c_str());
    if (asked <= 0) {
        ChangeState(kStateMainMenu);
        return;
    }
    // A name of the game's own sequences plays from the resource container,
    // any other from the user's modding folder.
    builtInSequence = IsBuiltInCollectionName(wanted.collectionName, 0);
    userSequence = builtInSequence ? 0 : 1;
    StartAskedLevel(wanted, kStatePlay);
}

void CGame::ResetStateRequest() {
    std::memset(&stateRequest, 0, sizeof stateRequest);
    stateRequest.nextState = kStateNone;
    stateRequest.resultCode = kResultSuccess;
    stateRequest.musicFlag = 1;
}

int32_t CGame::PrepareSequence() {
    const std::string name = stateRequest.collectionName;
    delete currentCollection;
    currentCollection = new CLevelCollection(name);
    int32_t result = kResultSuccess;
    if (!name.empty()) {
        if (userSequence) {
            if (!currentCollection->ReadSequenceFile(SequenceFilePath(name), name))
                result = kResultSequenceUnreadable;
        } else if (builtInSequence) {
            if (!container || !ReadBuiltInSequence(*container, *currentCollection, name))
                result = kResultSequenceUnreadable;
        }
    } else if (!container || !ReadSequenceFromContainer(*container, FindWslCollection(),
                                                         *currentCollection, std::string())) {
        result = kResultSequenceUnreadable;
    }
    if (result == kResultSuccess && !currentCollection->LoadProgress(userSequence, 0, nullptr))
        result = kResultProgressUnreadable;
    return result;
}

void CGame::RebuildMenuCollection(char (&levelName)[kRequestNameSize]) {
    delete menuCollection;
    menuCollection = new CLevelCollection(kMenuCollectionName);
    // A menu collection that cannot be read is not reported: the menu is
    // built without a background level.
    if (container)
        ReadBuiltInSequence(*container, *menuCollection, kMenuCollectionName);
    std::memset(levelName, 0, sizeof levelName);
    menuCollection->GetLevelName(0, levelName, sizeof levelName);
}

void CGame::ChooseMenuPage(int32_t id) {
    if (!guiManager)
        return;
    const int32_t code = stateRequest.resultCode;
    const bool pageAsked = currentCollection && (code == kResultSuccess ||
                                                 (code >= kResultPageKeptFirst && code <= kResultPageKeptLast));
    if (pageAsked) {
        switch (id) {
        case kStateMenuLevelEnd: guiManager->pageToOpen = kPageLevelEnd; break;
        case kStateMenuNextLevel:
            guiManager->pageToOpen = kPageLevelList;
            // The last level stays the current one.
            if (levelIndex + 1 < currentCollection->GetLevelCount())
                levelIndex++;
            break;
        case kStateMenuLevelOptions: guiManager->pageToOpen = kPageLevelOptions; break;
        case kStateMenuLevelList: guiManager->pageToOpen = kPageLevelList; break;
        default: break;
        }
    }
    if (guiManager->pageToOpen == 0)
        guiManager->pageToOpen = kPageMain;
}

void CGame::ChangeState(int32_t id) {
    // A number that names no state would leave the game without one.
    if (id < kStateMainMenu || id >= kStateNone || (id == kStateRestart && !currentState)) {
        LogMessagef("State request %d ignored: no such state", int(id));
        ResetStateRequest();
        return;
    }
    // 1. The sequence the request names.
    if (stateRequest.collectionName[0] != 0 || stateRequest.workshopItemId != 0) {
        const int32_t prepared = PrepareSequence();
        if (prepared != kResultSuccess) {
            LeaveLobbyIfIn();
            delete currentCollection;
            currentCollection = nullptr;
            levelIndex = 0;
            ResetStateRequest();
            stateRequest.resultCode = prepared;
            ChangeState(kStateMainMenu);
            return;
        }
    }
    int32_t result = kResultSuccess;

    // 2. Nothing of the old state's effects and texts survives the switch.
    if (particleManager)
        particleManager->Clear();
    if (shapeBatch)
        shapeBatch->Reset();
    if (segmentBatch)
        segmentBatch->Reset();
    if (particlePool)
        particlePool->Clear();
    if (trailPool)
        trailPool->ClearAll();
    if (scriptRenderer)
        scriptRenderer->Clear();
    if (CRenderer* renderer = GetRenderer())
        renderer->DropEmptyGroups();

    // 3. Play and editor states load behind the loading screen.
    const bool loadingScreen = !IsMainMenuState(id);
    if (loadingScreen)
        BeginLoadingScreen(0);
    // 4. Only the editor's test play keeps the forced sensor outputs.
    if (stateRequest.testPlay == 0)
        ClearTestmodeOutputs();
    // 5. The old state goes, except for a restart in place.
    if (id != kStateRestart) {
        delete currentState;
        currentState = nullptr;
    }
    // 6. Scripts start afresh; only the user's own sequences may log.
    if (scriptEngine) {
        scriptEngine->ResetScripts(1);
        scriptEngine->EnableLogging(userSequence);
    }

    // 7. The new state. Only a test play may make the units invulnerable; a
    // restart in place keeps what its play had.
    CPlaystate* loaded = nullptr;
    if (id != kStateRestart)
        invulnerable = 0;
    if (IsMainMenuState(id)) {
        char levelName[kRequestNameSize];
        RebuildMenuCollection(levelName);
        lastResult = stateRequest.resultCode;
        ChooseMenuPage(id);
        if (id == kStateMenuLeaveModding)
            userSequence = 0;
        auto* menu = new CMainMenu(levelName, guiManager ? guiManager->pageToOpen : kPageMain);
        if (stateRequest.resultCode != kResultSuccess)
            menu->SetPendingResult(stateRequest.resultCode);
        currentState = menu;
    } else if (id == kStatePlay || id == kStatePlayMultiplayer) {
        loaded = new CPlaystate(stateRequest);
        currentState = loaded;
        testPlay = stateRequest.testPlay;
        testPlayOption = stateRequest.testPlayOption;
        invulnerable = testPlay != 0 && testPlayOption != 0 ? 1 : 0;
    } else if (id == kStateEditor) {
        // Only a program that left the editor out has none to make.
        if (!g_MakeEditorState) {
            std::fprintf(stderr, "Error: this program was built without the level editor.\n");
            std::abort();
        }
        currentState = g_MakeEditorState(stateRequest);
        result = stateRequest.resultCode;
    } else if (id == kStateRestart && currentState) {
        currentState->RestartInPlace();
        loaded = dynamic_cast<CPlaystate*>(currentState);
    }

    // 8. The current song fades out, unless the request keeps it.
    bool fading = false;
    if (stateRequest.musicFlag == 1 && soundManager && soundManager->GetCurrentSong() != 0) {
        soundManager->PlayMusic(0, kMusicFadeOutHardIn, kLoadingMusicTicks, 0);
        fading = true;
    }
    // 9. Behind the loading screen the fade runs on the millisecond clock,
    // since no frame runs meanwhile.
    if (loadingScreen) {
        OsClock& clock = *g_Engine->clock;
        uint32_t last = clock.Milliseconds();
        for (int32_t ticks = 0; ticks < kLoadingMusicTicks;) {
            const uint32_t now = clock.Milliseconds();
            if (now - last > kMusicTickMilliseconds) {
                if (fading)
                    soundManager->UpdateMusic();
                ticks++;
                last = now;
            } else {
                clock.SleepMilliseconds(1);
            }
        }
    }

    // 10. The level of a new or restarted play state.
    if (loaded && result == kResultSuccess)
        result = loaded->LoadAndSetUp(id == kStateRestart ? 1 : 0);
    // 11, 12.
    if (loadingScreen)
        EndLoadingScreen(0);
    ResetStateRequest();

    // 13. A failure returns to the main menu, which shows its message.
    if (result != kResultSuccess) {
        LeaveLobbyIfIn();
        stateRequest.resultCode = result;
        ChangeState(userSequence ? kStateMenuLevelOptions : kStateMenuLevelList);
        return;
    }
    g_Engine->ResetFrameClock();
    if (particleManager)
        particleManager->Resume();
    if (menuTrace && currentState) {
        char name[kRequestNameSize] = {};
        currentState->GetStateName(name, sizeof name);
        menuTrace->StateLine(name);
    }
}
