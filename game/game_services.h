#pragma once
#include <cstdint>

#include "game/sound_manager.h"
#include "online/online_game.h"

class CGame;

// The game object's answers to the online services (IOnlineGame) and to the
// sound manager (ISoundManagerGame). Installed for the life of the game object.
class CGameServices final : public IOnlineGame, public ISoundManagerGame {
public:
    // Installs itself as the online object's game.
    explicit CGameServices(CGame& owner);
    // Withdraws what it installed.
    ~CGameServices() override;
    CGameServices(const CGameServices&) = delete;
    CGameServices& operator=(const CGameServices&) = delete;

    // IOnlineGame.
    bool GetPlaystateFrame(uint32_t* frame) const override;
    // The play state's or the editor's frame; the main menu runs none.
    bool GetLevelstateFrame(uint32_t* frame) const override;
    bool IsMultiplayer() const override;
    bool FindPlayerStoreId(uint32_t slot, uint64_t* storeId) const override;
    void SetPhysicsRun(uint32_t run) override;
    // The input's suspended flag: nothing is read while the overlay covers the game.
    void SetInputOverlay(uint8_t active) override;
    bool IsChatOpen() const override;

    // ISoundManagerGame: the resource manager's sound slots.
    CSound* GetSoundSlot(int32_t slot) const override;
    bool IsMainMenuActive() const override;

private:
    CGame& game;
};
