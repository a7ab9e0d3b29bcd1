/*
 * Runs the main menu as a level state, from construction through the frame updates to teardown.
 * Construct clears what the previous level left, builds the pages and sequence lists, and settles
 * which page opens: the requested one can give way to a settings, editor or multiplayer page.
 * After that UpdateState drives each frame in a fixed order: start screen, music and network
 * first, then input and the menu, then the background scene, and last the removal of dead objects.
 * Built-in sequences sit in two lists but belong to builtInList, which both the list code and the
 * destructor rely on.
 */
#include "menus/main_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "engine/core/container.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "engine/maths/angle.h"
#include "engine/render/camera.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "files/collection_files.h"
#include "files/editor_runtime_files.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/menu_input.h"
#include "files/session_info.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/hud_menu_style.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "elements/bot.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"
#include "script/game/script_engine.h"

namespace {

constexpr float kCameraStart = -800.0f;
constexpr int32_t kFadeInFrames = 60;
constexpr int32_t kSoundFadeIn = 36;
constexpr int32_t kSoundLevelEndWin = 33;
constexpr int32_t kSoundLevelEndLose = 34;
constexpr int32_t kPlayAgainCountdown = 900;
constexpr uint32_t kIntroPhysicsOffFrame = 20;
constexpr uint32_t kIntroLightFrame = 30;
constexpr uint32_t kPulseStartFrame = 240;
// Radians per frame: a full pulse of the start label takes 2 * pi / 0.03, about 209 frames.
constexpr float kPulseStep = 0.03f;
constexpr float kPressKeyDecay = 0.9f;
// From nothing to the 0.65 cap the status line needs 0.65 / 0.026 = 25 frames; fading back out
// takes 17.
constexpr float kStatusFadeOut = 0.04f;
constexpr float kStatusFadeIn = 0.026f;
constexpr float kStatusMost = 0.65f;
constexpr float kLightDepth = -300.0f;
constexpr float kLightRange = 2000.0f;
constexpr float kLightFalloff = 0.15f;
constexpr float kRestingLight = 0.7f;
constexpr int32_t kMenuSong = 1;
constexpr int32_t kMusicFadeTicks = 60;
constexpr uint32_t kActionMenuPause = 12;
constexpr uint32_t kActionMenuOk = 13;
constexpr uint32_t kKeyLeftAlt = 56;
constexpr float kPressed = 0.5f;
constexpr float kRepeatFirst = 30.0f;
constexpr float kRepeatNext = 10.0f;
constexpr int32_t kMenuOnlineLoggedOn = 2;
constexpr uint32_t kAchievementWorkshop = 27;
constexpr float kHalfHeight = 500.0f;

// Half the width of the HUD in the units where the half height is 500. Without a GUI manager a 4:3
// screen is assumed, about 666.7.
float HalfWidth() { return g_GuiManager ? g_GuiManager->halfWidth : kHalfHeight * 4.0f / 3.0f; }

CFont* MenuFont() { return g_ResourceManager && GetRenderer() ? g_ResourceManager->font : nullptr; }

bool RoseAbove(const CInput& input, uint32_t id) {
    const CInputAction* action = input.FindAction(id);
    return action && input.captureCounter == 0 && action->value > kPressed && !(action->previousValue > kPressed);
}

bool PageIsOneOf(uint32_t page, std::initializer_list<uint32_t> pages) {
    for (uint32_t p : pages)
        if (p == page)
            return true;
    return false;
}

}  // namespace

// g_MainMenu is set before Construct, so whatever runs during construction can already reach this
// object through it. A null level name becomes an empty one, which step 18 takes as no background
// level.
CMainMenu::CMainMenu(const char* backgroundLevel, uint32_t pageId) : CLevelstate("Main Menu"), page(pageId) {
    g_MainMenu = this;
    std::snprintf(backgroundName, sizeof backgroundName, "%s", backgroundLevel ? backgroundLevel : "");
    inGame = 0;
    cursorShown = 1;
    stickCursor = 1;
    Construct(pageId);
}

// pageId is a working copy that later steps may replace; what it holds after step 16 is stored in
// page, shown, and used for all decisions below that. Steps that change it therefore have to stay
// above the ShowPage call.
void CMainMenu::Construct(uint32_t pageId) {
    // 2. What the last menu or level left behind.
    if (g_NetInterface)
        g_NetInterface->ClearLeaderboardEntries();
    if (g_Game)
        g_Game->ClearLevelHeaders(0);
    // 3. No saved editor state: its runtime folder is stale. The steps of an
    // editor still running elsewhere are no left-overs.
    const uint32_t editorState = EditorRuntimeFolderInUse() ? 0 : FindFreeEditorStateIndex(nullptr);
    if (editorState == 0)
        DeleteEditorRuntimeFolder();

    // 4.
    pendingResult = kResultSuccess;
    ReadFavourites();
    if (g_GuiManager)
        g_GuiManager->pageToOpen = kPageMain;
    const float halfWidth = HalfWidth();
    statusLabel = GetRenderer() ? new CTextLabel(MenuFont()) : nullptr;
    statusAlpha = 0.0f;
    DrawLabel(statusLabel, "Offline", 25.0f, 0.0f, halfWidth - 10.5f, -472.5f);
    // The aspect ratio decides: 4:3 gives 1.33 and three columns, 16:9 gives 1.78 and four.
    gridColumns = halfWidth / 500.0f < 1.5f ? 3 : 4;
    gridRows = 3;
    // Tiles shrink or grow with the column count, half a column being kept as spare width. Three
    // columns: 1300 / 3.5 = 371.4, divided by 133.3 is 2.786, and 325 / 2.786 gives about 116.7.
    // Four columns give 150.
    tileScale = 325.0f / ((1300.0f / (float(gridColumns) + 0.5f)) / (400.0f / 3.0f));

    // 5.
    BuildMenus(pageId, editorState);

    // 6.
    ResetHostSettings();
    joinedLobby = LobbyInfo{};
    lobbyRefreshCountdown = -1;
    host.swapSlot = -1;
    canStart = g_NetInterface && g_NetInterface->StartLobbyGame(true) ? 1 : 0;
    onlineState = g_NetInterface ? g_NetInterface->GetOnlineState() : 0;

    // 7.
    LoadBuiltInSequences();

    // 8.
    activeList = g_Game && g_Game->userSequence ? &moddingList : &sequenceList;

    // 9.
    cameraTargetHeight = cameraHeight = kCameraStart;
    cameraMode = kCameraStill;
    cameraTarget = Vec3{};
    if (CCamera* camera = GetLevelCamera()) {
        camera->eye = {0.0f, 0.0f, kCameraStart};
        camera->lookAt = {0.0f, 0.0f, 0.0f};
    }

    // 10.
    fadeOverlay = CreateHudObject(kMeshBlack);
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(fadeOverlay, "shader\\alpha.fx", kEffectIdAlpha);
    fadeOverlay->position = Vec3{};
    // Twice the half width by twice the half height, so the overlay covers the whole HUD area.
    fadeOverlay->scale = {2.0f * halfWidth, 1000.0f, 0.0f};
    fadeOverlay->alpha = 1.0f;
    fadeOverlay->layer = 300.0f;
    fadeOverlay->visible = 1;
    fadeFrame = 0;
    // UpdateFadeIn reads this in its first frame; the lost-level branch of step 19 sets it to 0 to
    // keep that sound from playing over its own.
    fadeSoundVolume = 1.0f;

    // 11. A backup of the display settings that differs means the last start failed.
    LoadSettings(g_Settings);
    // A mode of -1 with a width and height of 0 stands for no backup.
    if (g_Settings.backupDisplayMode != -1 || g_Settings.backupDisplayWidth != 0 ||
        g_Settings.backupDisplayHeight != 0) {
        if (g_Settings.backupDisplayWidth == g_Settings.displayWidth &&
            g_Settings.backupDisplayHeight == g_Settings.displayHeight &&
            g_Settings.backupDisplayMode == int32_t(g_Settings.displayMode)) {
            // The backup equals the current settings, so nothing needs asking. It is cleared and
            // saved at once, or the next start would find it again.
            g_Settings.backupDisplayWidth = g_Settings.backupDisplayHeight = 0;
            g_Settings.backupDisplayMode = -1;
            SaveSettings(g_Settings);
        } else {
            pageId = kPageResolutionChanged;
        }
    }
    // The resolution question takes precedence over recovering editor data.
    if (editorState != 0 && pageId != kPageResolutionChanged)
        pageId = kPageEditorData;

    // 12. Host settings taken over from the lobby this player hosted last.
    host.useDefaults = 1;
    if (g_Game && g_Game->multiplayer) {
        const auto* last = reinterpret_cast<const LobbyInfo*>(GetSessionInfo()->bytes);
        // The session bytes count as a hosted lobby when the id is set and the owner's slot is the
        // local one. The test for a negative owner is needed because two unset slots of -1 would
        // otherwise match.
        if (last->lobbyId != 0 && last->ownerIndex >= 0 && last->ownerIndex == last->localIndex) {
            host.useDefaults = 0;
            host.block.memberLimit = last->memberLimit;
            host.block.teamCount = last->teamCount;
            host.block.teamCustom = last->teamCustom;
            host.block.timeLimit = last->timeLimit;
            host.block.pointLimit = last->pointLimit;
            // At most 31 characters are read from the session's name, with or without a terminator
            // there.
            std::snprintf(lobbyName, sizeof lobbyName, "%.31s", last->lobbyName);
        }
    }

    // 13. The game's collection names the choice; the rescan finds it again
    // in the fresh lists, so that the selection is always a list entry.
    CLevelCollection* played = g_Game ? g_Game->currentCollection : nullptr;
    // Points at the old collection while the lists are rebuilt, so that the rescan has something
    // to look for. The pointer is not yet one of the fresh list entries.
    selectedSequence = played;
    // 14.
    if (pageId != kPageMain || selectedSequence)
        RebuildSequenceList();
    // An unchanged pointer means the rescan did not replace it. It has to be dropped here, because
    // the collection it points to is deleted a few lines below.
    if (selectedSequence == played)
        selectedSequence = nullptr;
    if (g_Game) {
        // Depends on step 7 having filled builtInList, which IsBuiltIn searches, and on the final
        // selection made just above.
        g_Game->builtInSequence = selectedSequence && IsBuiltIn(selectedSequence) ? 1 : 0;
        delete played;
        g_Game->currentCollection = nullptr;
    }
    if (g_Game && g_Game->multiplayer && !selectedSequence)
        UpdateHostPage(0);
    installedCountSeen =
        g_NetInterface && g_NetInterface->GetInstalledItems() ? g_NetInterface->GetInstalledItems()->GetCount() : 0;
    installedUpdatesSeen = g_NetInterface ? g_NetInterface->GetInstalledUpdates() : 0;
    // 15.
    if (selectedSequence)
        selectedSequence->LoadProgress(g_Game ? g_Game->userSequence : 0, 0, nullptr);

    // 16. Pages about a sequence need one.
    if (PageIsOneOf(pageId, {kPageLevelEnd, kPageSequenceBrowser, kPageLevelList, kPageLevelOptions}) &&
        !selectedSequence) {
        // With no sequence to show, a multiplayer game falls back to the multiplayer page and
        // leaves its lobby; any other falls back to the main page. The pending result tells the
        // player why.
        pageId = g_Game && g_Game->multiplayer ? kPageMultiplayer : kPageMain;
        if (g_Game && g_Game->multiplayer)
            LeaveLobby(1, 1);
        SetPendingResult(kResultSequenceUnreadable);
    }
    // A player who left the lobby during the game has no lobby to return to.
    const uint32_t endState =
        g_PlayerList && g_PlayerList->localRecord ? g_PlayerList->localRecord->playWords[kPlayWordOutcome] : 0;
    // In multiplayer the sequence browser and level list lead back to the multiplayer page. The
    // level end page stays, unless the player's outcome says the lobby was left.
    if (g_Game && g_Game->multiplayer &&
        (pageId == kPageSequenceBrowser || pageId == kPageLevelList ||
         (pageId == kPageLevelEnd && endState == kOutcomeLeftLobby)))
        pageId = kPageMultiplayer;
    page = pageId;

    // 17.
    rootMenu->UpdatePages();
    rootMenu->ShowPage(pageId);

    // 18. The background level, its elements and its start script.
    if (backgroundName[0] != 0) {
        char name[kLevelNameSize];
        std::snprintf(name, sizeof name, "%s", backgroundName);
        if (LoadLevel(name, name, 0) == kResultSuccess) {
            // Pending elements are spawned before the start script is launched, so the script
            // begins with them in place. A level that fails to load is logged, and the menu
            // carries on without it.
            if (levelSnapshot)
                levelSnapshot->SpawnPendingElements();
            std::string script;
            if (g_Game && g_Game->scriptEngine && FindScriptText(levelHeader.startScript, script)) {
                g_Game->scriptEngine->StartScriptThread(levelHeader.startScript, script);
                g_Game->scriptEngine->UpdateScripts();
            }
        } else {
            LogMessagef("Main menu: background level \"%s\" not loaded", name);
        }
    }

    // 19.
    if (pageId == kPageLevelEnd) {
        levelEndShown = 1;
        const CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
        const uint32_t endState = record ? record->playWords[kPlayWordOutcome] : 0;
        // A missing player record reads as outcome 0, which passes this test too.
        if (g_Game && g_Game->multiplayer && endState <= kOutcomeTimeLimit)
            playAgainCountdown = kPlayAgainCountdown;
        if (g_Game)
            std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", g_Game->lastLevelName);
        BuildSequencePage(0, 0);
        BuildLevelEndPage(0);
        if (g_Game)
            levelEndResult = g_Game->lastResult;
        const bool won = record && record->won;
        if (won) {
            RunMenuScript(kMenuScriptLevelEndWin);
            if (g_SoundManager)
                g_SoundManager->PlaySound(kSoundLevelEndWin, 1.45f, nullptr, 0);
        } else {
            RunMenuScript(kMenuScriptLevelEndLose);
            if (g_SoundManager)
                g_SoundManager->PlaySound(kSoundLevelEndLose, 1.65f, nullptr, 0);
            // Volume 0 makes UpdateFadeIn skip its sound, leaving just the one played above.
            fadeSoundVolume = 0.0f;
            // A lost level fades in from the other overlay.
            if (g_ResourceManager && g_ResourceManager->meshes[kMeshWhite])
                fadeOverlay->mesh = g_ResourceManager->meshes[kMeshWhite];
        }
    } else {
        // The level end page gets no flock. UpdateState creates one later if levelEndShown is
        // cleared, as step 20 does when an error is pending.
        backgroundDrones = new CDroneGroup(nullptr);
        if (pageId == kPageMultiplayer) {
            refreshRequested = 1;
            RequestLobbyList();
            RefreshLobbyBrowser();
        }
        if (pageId == kPageMain)
            SelectSequence(nullptr, 1);
        // Back from a level: its sequence's page (or options) at the level played.
        if (pageId == kPageLevelOptions)
            OpenLevelOptions(g_Game ? g_Game->levelIndex : 0);
        else if (pageId == kPageLevelList)
            OpenSequencePage(g_Game ? g_Game->levelIndex : 0, kPageSequenceBrowser, 1);
        // These three pages are left out, so the main menu's script does not run on top of what
        // was opened for them above.
        if (!PageIsOneOf(pageId, {kPageMultiplayer, kPageLevelList, kPageLevelOptions}))
            RunMenuScript(kMenuScriptMain);
    }

    // 20.
    if (pendingResult != kResultSuccess)
        levelEndShown = 0;

    // 21.
    if (pageId != kPageMain && pageId != kPageEditorData && pageId != kPageResolutionChanged)
        if (CMenuPage* main = rootMenu->FindPage(kPageMain)) {
            // The user sequence is tested first, so a user sequence played in multiplayer still
            // gives "MM Modding".
            const char* name = g_Game && g_Game->userSequence ? "MM Modding"
                               : g_Game && g_Game->multiplayer ? "MM Multiplayer"
                                                               : "MM Singleplayer";
            std::snprintf(main->rememberedName, sizeof main->rememberedName, "%s", name);
        }
    // Keyboard and pad users get a focused item at once; when the mouse drives the menu, the
    // cursor is left where it is.
    if (CMenuPage* opened = rootMenu->FindPage(pageId))
        if (CMenuItem* first = rootMenu->FindItemByName(opened->desc.firstFocusName))
            if (!(g_GuiManager && g_GuiManager->mouseDrivesMainMenu))
                rootMenu->MoveCursorToItem(first);

    // 22.
    if (g_NetInterface)
        g_NetInterface->SetWorkshopDownloadsEnabled(1);

    // 23.
    pressKeyLabel = GetRenderer() ? new CTextLabel(MenuFont()) : nullptr;
    pressKeyAlpha = 0.0f;
    // At -pi / 2 the sine is -1, which matches an alpha of 0, so the first pulse rises from
    // invisible without a jump.
    pulsePhase = -kPi / 2.0f;
    DrawLabel(pressKeyLabel, "Press any key to start", 20.0f, 0.0f, 2.0f, -270.0f);
    logo = CreateHudObject(kMeshProductLogo);
    logo->position = {0.0f, 60.0f, 0.0f};
    logo->scale = {1.0f, 1.0f, 1.0f};
    logo->layer = 10.0f;

    // 24. The first menu of the process, or a lobby to join, begins on the start screen.
    const bool lobbyPending = g_NetInterface && g_NetInterface->GetPendingLobby();
    introAnimation = 0;
    if ((g_FirstStart == 1 && pageId == kPageMain) || lobbyPending) {
        // Closing the pages opened above is what makes the start screen, since OnStartScreen goes
        // by rootMenu->shown. A pending lobby gets the same screen without the light animation.
        rootMenu->CloseAll(false);
        introAnimation = lobbyPending ? 0 : 1;
    }
    // The animation raises the light from darkness in UpdateStartScreen; without it the scene is
    // lit from the first frame.
    lightLevel = introAnimation ? 0.0f : kRestingLight;
    g_FirstStart = 0;
}

// Order matters here: sequenceList is emptied while builtInList is still filled, because IsBuiltIn
// decides by searching it. Freeing the built-in sequences first would turn them into apparent user
// sequences and delete them twice.
CMainMenu::~CMainMenu() {
    if (pressKeyLabel) {
        pressKeyLabel->Release();
        delete pressKeyLabel;
    }
    delete logo;
    ClearImportList();
    if (g_NetInterface) {
        g_NetInterface->SetWorkshopDownloadsEnabled(0);
        g_NetInterface->ClearLeaderboardEntries();
        g_NetInterface->ClearChatLines();
    }
    if (g_Game)
        g_Game->ClearLevelHeaders(0);
    // Official sequences belong to the built-in list alone.
    for (int32_t i = 0; i < sequenceList.GetCount(); ++i) {
        CLevelCollection* sequence = sequenceList.Get<CLevelCollection>(i);
        if (!IsBuiltIn(sequence))
            delete sequence;
    }
    sequenceList.RemoveAll();
    for (NX_CPtrArray* list : {&moddingList, &workshopList}) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            delete list->Get<CLevelCollection>(i);
        list->RemoveAll();
    }
    for (int32_t i = 0; i < resultGraphics.GetCount(); ++i)
        delete resultGraphics.Get<CGraphicObject>(i);
    resultGraphics.RemoveAll();
    if (statusLabel) {
        statusLabel->Release();
        delete statusLabel;
    }
    delete fadeOverlay;
    // The flock is listed with the level's groups, which the level state would delete too.
    if (backgroundDrones) {
        RemoveDroneGroup(backgroundDrones);
        delete backgroundDrones;
        backgroundDrones = nullptr;
    }
    delete rootMenu;
    rootMenu = nullptr;
    for (int32_t i = 0; i < builtInList.GetCount(); ++i)
        delete builtInList.Get<CLevelCollection>(i);
    builtInList.RemoveAll();
    if (g_GuiManager)
        g_GuiManager->mouseDrivesMainMenu = 0;
    // Cleared only if it still points here, so a menu created in the meantime keeps its
    // registration.
    if (g_MainMenu == this)
        g_MainMenu = nullptr;
}

// Fills builtInList and sequenceList from the packed collections. For each name the resource is
// extracted to a temporary file, Sequence.seq is read out of it and parsed, then progress and
// level headers are loaded. Without a container both lists are left as they were.
void CMainMenu::LoadBuiltInSequences() {
    CContainer* container = g_Game ? g_Game->container : nullptr;
    if (!container)
        return;
    bool progressReported = false;
    for (const char* name : kBuiltInCollectionNames) {
        std::string temporary;
        auto* sequence = new CLevelCollection(name);
        // Stays false when extraction fails as well as when parsing does, so both end in the same
        // skip below.
        bool parsed = false;
        if (ExtractResourceFile(("LevelCollections\\" + std::string(name) + ".rcf").c_str(), &temporary)) {
            const std::string extracted = container->ReadContainer(temporary, "Sequence.seq");
            parsed = sequence->ReadSequenceFile(extracted, name) != 0;
            if (parsed) {
                // Damaged progress was already put aside and replaced: the
                // sequence stays, with nothing completed, and the next one loads.
                if (!sequence->LoadProgress(0, 0, nullptr)) {
                    sequence->ClearCompleted();
                    // One message is enough even if the progress of several sequences is damaged;
                    // clearing is still done for each of them.
                    if (!progressReported)
                        SetPendingResult(kResultProgressUnreadable);
                    progressReported = true;
                }
                // The filled header is discarded, so these calls are made for their other effects.
                // A level whose name cannot be read is passed over.
                for (int32_t i = 0; i < sequence->GetLevelCount(); ++i) {
                    char level[kRequestNameSize] = {};
                    LevelHeader header;
                    if (sequence->GetLevelName(i, level, sizeof level))
                        ReadCollectionLevelHeader(sequence, level, 0, &header);
                }
            }
            container->DeleteParts();
        }
        // The temporary file goes whether or not the sequence could be parsed. An empty path means
        // there is no extracted file to remove.
        if (!temporary.empty())
            DeleteExtractedFile(&temporary);
        if (!parsed) {
            // An unreadable sequence is skipped; the others still load.
            SetPendingResult(kResultSequenceUnreadable);
            // Not yet in any list at this point, so deleting it leaves no stale entry behind.
            delete sequence;
            continue;
        }
        // The same pointer goes into both lists. builtInList owns it; sequenceList just refers to
        // it, next to user sequences that it does own.
        builtInList.Add(sequence);
        sequenceList.Add(sequence);
    }
}

void CMainMenu::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Main Menu"); }

// Compares addresses, not names, so another collection with the name of a built-in one is not
// taken for it. Null gives false as long as the list holds no null.
bool CMainMenu::IsBuiltIn(const CLevelCollection* sequence) const {
    for (int32_t i = 0; i < builtInList.GetCount(); ++i)
        if (builtInList.GetAt(i) == sequence)
            return true;
    return false;
}

// The start screen is no page of its own: it is the state in which no page is shown. A missing
// root menu counts as that too.
bool CMainMenu::OnStartScreen() const { return !rootMenu || !rootMenu->shown; }

// With the mouse in charge the focus is left alone, as it would jump away from the pointer.
void CMainMenu::RestoreFocus() {
    if (g_GuiManager && g_GuiManager->mouseDrivesMainMenu)
        return;
    if (CMenuPage* top = rootMenu->GetTopPage())
        top->FocusFirstItem();
}

void CMainMenu::ShowMainPage() { rootMenu->ShowPage(kPageMain); }

// Puts the host settings back to defaults of 8 members, 8 teams and 10 points. The lobby name is
// set aside and written back, so it survives the reset. Construct calls this before taking over
// values from the last hosted lobby, which would be lost the other way round.
void CMainMenu::ResetHostSettings() {
    char name[sizeof lobbyName];
    std::memcpy(name, lobbyName, sizeof name);
    host = HostSettings{};
    host.block.memberLimit = 8;
    host.block.teamCount = 8;
    host.block.pointLimit = 10;
    std::memcpy(lobbyName, name, sizeof name);
}

// Rebuilds the label's text and then sets up its graphic object anew, so a caller can change text,
// place and alpha in one call every frame. An alpha of 0 hides the object altogether. A null label
// is accepted, which is the case when there is no renderer.
void CMainMenu::DrawLabel(CTextLabel* label, const char* text, float size, float alpha, float x, float y) {
    if (!label)
        return;
    CreateTextLabel(label, text, size, 1.0f, 1.0f, 1.0f, 1.0f, 1, -1);
    if (CGraphicObject* object = label->object) {
        object->overlay = 1;
        object->distanceCull = 0;
        object->layer = 350.0f;
        object->position = {x, y, 0.0f};
        object->alpha = alpha;
        object->visible = alpha > 0.0f ? 1 : 0;
    }
}

// Returns the code of a pad control that is down, or 0. The OK action's binding capture does the
// search, with no text buffer given, so this is a query rather than a rebinding.
uint32_t CMainMenu::IsAnyPadButtonPressed() const {
    const CInput* input = GetInput();
    const CInputAction* ok = input ? input->FindAction(kActionMenuOk) : nullptr;
    if (!ok || input->openPadCount == 0)
        return 0;
    // Sticks and triggers wake the start screen only when an action of the menu uses them.
    uint32_t excluded[24];
    uint32_t count = 0;
    // Codes 17 to 40 are 24 values, exactly the size of excluded. Widening the range means
    // enlarging the array.
    for (uint32_t code = 17; code <= 40; ++code) {
        bool bound = false;
        for (uint32_t id : {9u, 11u, 12u, 13u, 14u})
            if (const CInputAction* action = input->FindAction(id))
                bound = bound || action->boundCode == code;
        if (!bound)
            excluded[count++] = code;
    }
    return ok->CaptureBinding(nullptr, 0, excluded, count);
}

// Turns held directions, pad buttons, keys and the wheel into menu movement. Returns 1 just when a
// press woke the start screen; moves inside an open menu return 0, so UpdateInput goes on to look
// for back and confirm. In fired and heldDirection, 0 to 3 are directions and 4 means none.
uint32_t CMainMenu::HandleListNavigation() {
    CInput* input = GetInput();
    // A pending lobby the menu asks about ("Join Lobby?") waits on the
    // question, whose buttons the keys must reach; any other is being joined.
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    const bool asked = top && top->desc.id == kPageInvitation;
    if (!input || (g_GuiManager && g_GuiManager->IsMenuOpen()) || lobbyTaskKind != 0 ||
        (g_NetInterface && g_NetInterface->GetPendingLobby() && !asked))
        return 0;

    // Held directions: at once, after 30 frames, then every 10.
    uint32_t fired = 4;
    if (heldDirection != 4) {
        if (IsMenuDirectionPressed(*input, int32_t(heldDirection))) {
            repeatCountdown -= 1.0f;
            if (repeatCountdown <= 0.0f) {
                repeatCountdown += kRepeatNext;
                fired = heldDirection;
            }
        } else {
            heldDirection = 4;
        }
    }
    // Runs in the same frame in which a direction is released, so switching from one to another
    // loses no frame. If two are newly held, the lower number wins, and the other is ignored until
    // the first is let go.
    if (heldDirection == 4)
        for (uint32_t d = 0; d < 4; ++d)
            if (IsMenuDirectionPressed(*input, int32_t(d))) {
                heldDirection = fired = d;
                repeatCountdown = kRepeatFirst;
                break;
            }

    const uint32_t pad = IsAnyPadButtonPressed();
    // A button held over from the previous frame is not new. Without this, the press that closed
    // the menu could wake the start screen again while still held.
    const bool padNew = pad != 0 && pad != lastPadControl;
    lastPadControl = pad;
    if (OnStartScreen()) {
        if (rootMenu->FindEditingItem())
            return 0;
        bool any = padNew;
        // Looks for a key that went down in this frame. Left Alt on its own does not count.
        for (uint32_t k = 1; k < uint32_t(kInputKeyCount) && !any; ++k)
            any = k != kKeyLeftAlt && input->keys[k] && !input->previousKeys[k];
        for (int32_t b = 0; b < 3 && !any; ++b)
            any = g_GuiManager && g_GuiManager->mouse.buttons[b] == 1;
        if (any) {
            keyDriven = 1;
            return 1;
        }
        return 0;
    }
    const float wheel = g_GuiManager ? g_GuiManager->mouse.wheel : 0.0f;
    // The handlers are tried in turn and the first to accept the move ends the chain: list
    // scrolling, then the browser and level grids, then plain focus movement. The wheel skips the
    // first and can reach just the second group. While an item is being edited none of them runs.
    if (wheel == 0.0f && !rootMenu->FindEditingItem() && HandleListScroll(fired)) {
        if (g_GuiManager && g_GuiManager->cursor)
            g_GuiManager->cursor->visible = 0;
    } else if (!rootMenu->FindEditingItem() && (HandleBrowserMove(fired, wheel) || HandleLevelMove(fired, wheel))) {
        // A move made with the wheel leaves the pointer visible; one made with a direction hides
        // it.
        if (fired != 4 && g_GuiManager && g_GuiManager->cursor)
            g_GuiManager->cursor->visible = 0;
    } else if (fired != 4 && !rootMenu->FindEditingItem() && rootMenu->HandleButton(fired)) {
        keyDriven = 1;
        if (g_GuiManager && g_GuiManager->cursor)
            g_GuiManager->cursor->visible = 0;
    }
    // Placed after the direction handling, so a click wins when both happen in one frame.
    for (int32_t b = 0; b < 3; ++b)
        if (g_GuiManager && g_GuiManager->mouse.buttons[b] == 1)
            keyDriven = 0;
    return 0;
}

// Advances the menu by one frame. The counter goes up first, so the start screen's frame
// thresholds count from 1.
void CMainMenu::UpdateState() {
    // 1.
    ++frameCount;
    // Taken once for the steps before input. UpdateInput and TraceMenu fetch the top page again,
    // since pages can change in between.
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    // 2.
    UpdateStartScreen();
    UpdateMusic(top);
    UpdateFadeIn();
    // 3.
    UpdateOnlineScreens(top);
    PollNetTasks();
    ShowErrorMessage();
    UpdateStatusLine();
    OnInstalledItemsChanged(top);
    // 4. Fireworks over a won level.
    if (levelEndShown && g_PlayerList && g_PlayerList->localRecord && g_PlayerList->localRecord->won &&
        GetPauseDepth() == 0 && g_Game && g_Game->particlePool)
        g_Game->particlePool->EmitRandomBurst();
    // 5.
    if (!backgroundDrones && !levelEndShown)
        backgroundDrones = new CDroneGroup(nullptr);
    // 7.
    ShowModdingHelp(top);
    // 8.
    if (g_NetInterface && g_NetInterface->GetInstalledItems() && g_NetInterface->GetInstalledItems()->GetCount() > 0)
        g_NetInterface->UnlockAchievement(kAchievementWorkshop);
    // 9.
    UpdateInput();
    // 10.
    if (!rootMenu->shown && !(g_GuiManager && g_GuiManager->IsMenuOpen()) && g_GuiManager)
        g_GuiManager->mouseDrivesMainMenu = 0;
    // 11.
    const float target = resultsShown ? 1.0f : 0.0f;
    resultFade += resultFade < target ? 1.0f / 7.0f : resultFade > target ? -1.0f / 7.0f : 0.0f;
    // The clamp lands the fade exactly on 0 or 1. Sevenths do not add up exactly in floating
    // point, and an overshoot would make it step back and forth around the target.
    resultFade = std::fmax(0.0f, std::fmin(1.0f, resultFade));
    for (int32_t i = 0; i < resultGraphics.GetCount(); ++i) {
        CGraphicObject* graphic = resultGraphics.Get<CGraphicObject>(i);
        graphic->alpha = resultFade;
        graphic->scale.x = graphic->scale.y = 150.0f * resultFade;
        graphic->visible = resultFade > 0.0f ? 1 : 0;
    }
    // 12, 13.
    UpdateScene();
    // Dead objects are deleted after the scene's loops have finished, so none of those loops sees
    // a list shrink under it by this step.
    PurgeSceneObjects();
    TraceMenu();
}

// Decides between back, confirm and waking the start screen, then runs the menu and its events.
// The press that wakes the start screen is not examined as back or confirm in the same frame.
void CMainMenu::UpdateInput() {
    if (g_GuiManager && g_GuiManager->IsMenuOpen())
        return;
    CInput* input = GetInput();
    const uint32_t took = HandleListNavigation();
    CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    CMenuItem* editing = rootMenu->FindEditingItem();
    uint32_t confirm = 0;
    if (!took && input) {
        int32_t byMouse = 0;
        // byMouse stays 0 when the pause action is the trigger, so the menu then switches to
        // keyboard and pad focus.
        const bool back = IsMenuBackPressed(*input, true, &byMouse) != 0 || RoseAbove(*input, kActionMenuPause);
        if (back) {
            // Back on the main page closes the menu and so returns to the start screen. During a
            // transition this test fails and the main page is treated like any other.
            if (top && top->desc.id == kPageMain && !top->transition) {
                rootMenu->CloseAll(false);
                if (g_SoundManager)
                    g_SoundManager->PlaySound(kSoundScroll, 1.0f, nullptr, 0);
            } else if (top && !editing) {
                rootMenu->SetPendingAction();
                if (g_GuiManager)
                    g_GuiManager->mouseDrivesMainMenu = byMouse ? 1 : 0;
            } else if (!top && !editing) {
                rootMenu->OpenPageFrom(kPageMain, nullptr);
                if (g_GuiManager)
                    g_GuiManager->mouseDrivesMainMenu = byMouse ? 1 : 0;
            } else if (editing) {
                editing->Press();
            }
        } else if (top && !editing && IsMenuConfirmPressed(*input, true)) {
            confirm = 1;
            // Nothing after the menu sees Enter go down in this frame.
            input->previousKeys[28] = 1;
        }
    } else if (took && !top && !editing) {
        if (g_SoundManager)
            g_SoundManager->PlaySound(kSoundScroll, 1.0f, nullptr, 0);
        rootMenu->OpenPageFrom(kPageMain, nullptr);
        // Marks Enter as already down, so an Enter that woke the start screen does not also
        // confirm the first item of the page just opened.
        if (input)
            input->previousKeys[28] = 1;
    }
    // Reached with or without a key press, so the menu keeps updating; the events it raises are
    // handled in the same frame.
    UpdateMenu(*rootMenu, confirm);
    HandleMenuEvents();
}

// Sets the scene's light, the pulsing label and the logo. Despite the start screen being its main
// subject it runs on every page, because the light is needed there too and the label has to fade
// away.
void CMainMenu::UpdateStartScreen() {
    if (introAnimation) {
        if (frameCount == kIntroPhysicsOffFrame && logo)
            logo->SetPhysics(0);
        // Dark up to frame 20, then nine growing steps in frames 21 to 29: 0.01, 0.024, 0.0436 and
        // so on up to about 0.49. From frame 30 on the level is left as it is.
        if (frameCount <= kIntroPhysicsOffFrame)
            lightLevel = 0.0f;
        else if (frameCount < kIntroLightFrame)
            lightLevel = lightLevel * 1.4f + 0.01f;
    }
    if (levelGeometry) {
        GfxLight& light = levelGeometry->playerLight.light;
        // Nearly the square of the level, which keeps low values dark: 1 gives 1, 0.7 gives about
        // 0.49, 0 gives 0.
        const float grey = lightLevel * (lightLevel * 79.0f + 1.0f) / 80.0f;
        light.diffuse = {grey, grey, grey, 1.0f};
        light.range = kLightRange;
        light.falloff = kLightFalloff;
        Vec3 centre{};
        const int32_t drones = backgroundDrones ? backgroundDrones->drones.GetCount() : 0;
        for (int32_t i = 0; i < drones; ++i)
            centre = Vec3Add(centre, backgroundDrones->drones.Get<CDrone>(i)->renderObject->position);
        // The mean position of the flock, pulled 30 percent towards the origin. Two drones at x =
        // 100 and 300 give 400 * 0.35 = 140 instead of 200. With no drones the centre stays at the
        // origin and the division is avoided.
        if (drones > 0)
            centre = Vec3Scale(centre, 0.7f / float(drones));
        const CCamera* camera = GetLevelCamera();
        light.position[0] = centre.x + (camera ? camera->eye.x : 0.0f);
        light.position[1] = centre.y + (camera ? camera->eye.y : 0.0f);
        light.position[2] = kLightDepth;
        levelGeometry->playerLight.Enable();
    }
    const bool lobbyPending = g_NetInterface && g_NetInterface->GetPendingLobby();
    if (!rootMenu->shown && !lobbyPending && lobbyTaskKind == 0) {
        if (frameCount >= kPulseStartFrame) {
            pulsePhase += kPulseStep;
            // Swings between 0 and 0.5, as the sine is first mapped to 0 to 1 and then halved.
            pressKeyAlpha = (std::sin(pulsePhase) * 0.5f + 0.5f) * 0.5f;
        }
    } else {
        pressKeyAlpha *= kPressKeyDecay;
        // The phase follows the fading label, so that pulsing resumes where it stands.
        const float s = std::fmax(-1.0f, std::fmin(1.0f, 2.0f * (pressKeyAlpha * 2.0f) - 1.0f));
        // Inverts the pulse formula: alpha 0.25 gives s = 0 and phase 0. The clamp keeps rounding
        // from pushing s outside the range of asin. The result lies between -pi / 2 and pi / 2,
        // the rising half, so a resumed pulse grows brighter first.
        pulsePhase = std::asin(s);
    }
    if (pressKeyLabel && pressKeyLabel->object) {
        pressKeyLabel->object->alpha = pressKeyAlpha;
        pressKeyLabel->object->visible = pressKeyAlpha > 0.0f ? 1 : 0;
    }
    if (logo)
        logo->visible = rootMenu->shown ? 0 : 1;
}

// Brings the menu song back after other music. Nothing is done while a change is still under way
// or once the menu song is playing, so the calls below are not repeated every frame.
void CMainMenu::UpdateMusic(const CMenuPage* top) {
    CSoundManager* sound = g_SoundManager;
    if (!sound || !sound->IsMusicSettled() || sound->GetCurrentSong() == kMenuSong)
        return;
    const uint32_t id = top ? top->desc.id : 0;
    // On the soundtrack pages whatever is playing is left alone.
    if (id == kPageSoundtrack || id == kPageTrackDetails)
        return;
    const bool modding = g_Game && g_Game->userSequence;
    if (PageIsOneOf(id, {kPageLevelEnd, kPageStatistics, 44, kPageLevelList}) && !modding) {
        // After a level its music may play on here; the menu song fills in just when there is
        // silence. With a user sequence these pages follow the general rule below.
        if (sound->GetCurrentSong() == 0)
            sound->PlayMusic(kMenuSong, kMusicHard, 0, 0);
        return;
    }
    if (!top && rootMenu->shown)
        return;
    // Takes two passes: first the current song fades to silence, then, once the music has settled
    // with song 0, a later frame starts the menu song.
    if (sound->GetCurrentSong() != 0)
        sound->PlayMusic(0, kMusicFadeOutHardIn, kMusicFadeTicks, 0);
    else
        sound->PlayMusic(kMenuSong, kMusicHard, 0, 0);
}

// Fades the overlay out along a quarter sine, fast at first: alpha is about 0.29 at frame 30 and 0
// at frame 60. In frame 61 the overlay is deleted, and the null pointer ends this work for good
// and keeps the destructor from deleting it twice.
void CMainMenu::UpdateFadeIn() {
    if (!fadeOverlay)
        return;
    ++fadeFrame;
    if (fadeFrame == 1 && fadeSoundVolume > 0.0f && g_SoundManager)
        g_SoundManager->PlaySound(kSoundFadeIn, fadeSoundVolume, nullptr, 0);
    fadeOverlay->alpha = 1.0f - std::sin(float(fadeFrame) / float(kFadeInFrames) * kPi / 2.0f);
    if (fadeFrame > kFadeInFrames) {
        delete fadeOverlay;
        fadeOverlay = nullptr;
    }
}

void CMainMenu::UpdateStatusLine() {
    const char* text = "Offline";
    onlineState = g_NetInterface ? g_NetInterface->GetOnlineState() : 0;
    if (onlineState == kMenuOnlineLoggedOn) {
        if (g_NetInterface->IsDownloadListEmpty()) {
            statusAlpha = std::fmax(0.0f, statusAlpha - kStatusFadeOut);
        } else {
            text = "Downloading Content...";
            statusAlpha = std::fmin(kStatusMost, statusAlpha + kStatusFadeIn);
        }
    }
    // The position is worked out anew each frame, so the label follows a change of the GUI's half
    // width.
    DrawLabel(statusLabel, text, 25.0f, statusAlpha, HalfWidth() - 10.5f, -472.5f);
}

// Drawing comes before updating for elements and units, so they appear in the state the previous
// frame left them in. The fog renderer's frame is begun ahead of those draws.
void CMainMenu::UpdateScene() {
    if (g_Game && g_Game->particleManager)
        g_Game->particleManager->fogRenderer.BeginFrame();
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->Draw();
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->Draw(1);
    if (levelGeometry)
        levelGeometry->Update();
    if (levelSnapshot)
        levelSnapshot->UpdateLogic();
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->Update();
    for (int32_t i = 0; i < droneGroups.GetCount(); ++i) {
        CDroneGroup* group = droneGroups.Get<CDroneGroup>(i);
        if (!group->owner) {
            group->Update();
            group->Draw();
        }
    }
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->Update();
    for (int32_t i = 0; i < bots.GetCount(); ++i)
        bots.Get<CBot>(i)->Update();
}

void CMainMenu::PurgeSceneObjects() {
    // Runs backwards, so that removing an entry does not make the loop skip one it has yet to
    // visit.
    for (int32_t i = units.GetCount() - 1; i >= 0; --i) {
        CKeltoUnit* unit = units.Get<CKeltoUnit>(i);
        if (unit->dead) {
            units.RemoveAtUnordered(i);
            delete unit;
        } else if (unit->droneGroup) {
            // A living unit stays, but its own dead drones are cleared out.
            unit->droneGroup->PurgeDeadDrones();
        }
    }
    RemoveDeadElements(*this);
    if (backgroundDrones)
        backgroundDrones->PurgeDeadDrones();
}

// Writes a line when the page or the focused item differs from the last one written, so an idle
// menu adds nothing to the trace.
void CMainMenu::TraceMenu() {
    CMenuTrace* trace = GetMenuTrace();
    if (!trace)
        return;
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    const uint32_t id = top ? top->desc.id : 0;
    const CMenuItem* focus = top ? rootMenu->ItemUnderCursor() : nullptr;
    // An unnamed item is traced by its text in brackets, such as "[Back]", and a missing focus as
    // "-".
    std::string name = !focus ? "-" : focus->desc.name[0] ? focus->desc.name : "[" + std::string(focus->desc.text) + "]";
    if (id == tracedPage && name == tracedFocus)
        return;
    tracedPage = id;
    tracedFocus = name;
    trace->MenuLine("main", int32_t(id), name.c_str());
}
