#pragma once
#include <cstdint>

#include "files/game_seams.h"
#include "game/sound_manager.h"
#include "online/online_game.h"

class CGame;

// The game object's answers to the online services (IOnlineGame), to the
// sound manager (ISoundManagerGame) and to the seams through which the level
// files reach the current level's units. Installed for the life of the game
// object.
class CGameServices final : public IOnlineGame, public ISoundManagerGame, public GameSeams {
public:
    // Installs itself as the online object's game and as the game seams.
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

    // GameSeams.
    int32_t GetLevelUnitCount() const override;
    LevelUnitView GetLevelUnit(int32_t index) const override;

private:
    CGame& game;
};
