/*
 * Wires an engine and a game shell from heap objects and the host's own members, publishing the
 * engine through g_Engine. Stop takes the game half down through StopGame before the engine half.
 * A set g_Engine makes Start refuse, so Stop must clear it before another Start.
 */
#include "tools/headless/headless_host.h"

#include "editor/edit_mode_link.h"
#include "editor/level_editor.h"
#include "elements/hull_resources.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "game/game.h"
#include "game/player_list.h"

HeadlessHost::~HeadlessHost() { Stop(); }

bool HeadlessHost::Start(const std::string& folder) {
    if (g_Engine)
        return false;
    // Saved before SetEngineFolders overwrites them.
    userFolderBefore = UserFolder();
    dataFolderBefore = DataFolder();
    SetEngineFolders(folder, folder);
    // Rotations read the cosine table, as after engine start-up.
    if (!g_CosTable)
        LoadTrigTables();
    engine = new CEngine(clock);
    g_Engine = engine;
    engine->objectList = new NX_CPtrArray(5000);
    engine->physics = &physics;
    InstallLevelEditor();
    game = new CGame(CGame::Shell{});
    // A shell owns nothing, so the host gives it the cache hulls share.
    game->hullResources = new CHullResources();
    // These point at members of the host, so the host must outlive the game.
    game->scriptEngine = &scripts;
    game->particleManager = &particles;
    game->segmentBatch = &segmentBatch;
    game->shapeBatch = &shapes;
    players = new CPlayerList();
    return true;
}

void HeadlessHost::StopGame() {
    g_LevelEditor = nullptr;
    g_EditMode = nullptr;
    delete players;
    players = nullptr;
    if (game) {
        delete game->hullResources;
        delete game;
        game = nullptr;
    }
}

void HeadlessHost::Stop() {
    StopGame();
    // Null when Start failed or Stop already ran; the saved folders are then left unapplied.
    if (!engine)
        return;
    engine->physics = nullptr;
    delete engine->objectList;
    engine->objectList = nullptr;
    delete engine;
    engine = nullptr;
    g_Engine = nullptr;
    SetEngineFolders(userFolderBefore, dataFolderBefore);
}
