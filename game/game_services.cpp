/*
 * Answers the online code and the sound manager by reading the game's global objects at the moment
 * of the call. Nothing is cached, so the answers follow the globals as states come and go, and a
 * missing global gives false, null or no effect. The constructor links this object to the net
 * interface, which therefore has to exist beforehand.
 */
#include "game/game_services.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"
#include "menus/main_menu.h"
#include "online/action_sync.h"
#include "online/net_interface.h"

CGameServices::CGameServices(CGame& owner) : game(owner) {
    if (g_NetInterface)
        g_NetInterface->SetGame(this);
}

CGameServices::~CGameServices() {
    // Otherwise the net interface would keep a pointer to a destroyed object.
    if (g_NetInterface)
        g_NetInterface->SetGame(nullptr);
}

bool CGameServices::GetPlaystateFrame(uint32_t* frame) const {
    if (!g_Playstate)
        return false;
    // The output is optional: with null this is a plain test for a play state.
    if (frame)
        *frame = g_Playstate->frameNumber;
    return true;
}

// The play state wins over the editor. With neither present the result is false and the output
// stays untouched.
bool CGameServices::GetLevelstateFrame(uint32_t* frame) const {
    // The editor is the current level state while it runs.
    CLevelstate* state = g_Playstate ? static_cast<CLevelstate*>(g_Playstate)
                         : g_EditMode ? g_CurrentLevelstate
                                      : nullptr;
    if (!state)
        return false;
    if (frame)
        *frame = state->frameNumber;
    return true;
}

bool CGameServices::IsMultiplayer() const { return game.multiplayer == 1; }

bool CGameServices::FindPlayerStoreId(uint32_t slot, uint64_t* storeId) const {
    // A missing player list and a slot without a record both end in false, with the id unwritten.
    const CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(int32_t(slot)) : nullptr;
    if (!record)
        return false;
    if (storeId)
        *storeId = record->onlineUserId;
    return true;
}

void CGameServices::SetPhysicsRun(uint32_t run) {
    if (g_Engine && g_Engine->physics)
        g_Engine->physics->SetEnabled(run);
}

void CGameServices::SetInputOverlay(uint8_t active) {
    if (CInput* input = GetInput())
        input->suspended = active;
}

bool CGameServices::IsChatOpen() const { return g_Playstate && g_Playstate->IsChatOpen(); }

CSound* CGameServices::GetSoundSlot(int32_t slot) const {
    // The range test comes before the array access, so a slot of -1 gives null.
    return g_ResourceManager && slot >= 0 && slot < kSoundSlotCount ? g_ResourceManager->sounds[slot] : nullptr;
}

bool CGameServices::IsMainMenuActive() const { return g_MainMenu != nullptr; }
