#pragma once
#include <cstdint>

// What the online services and the lockstep queue use of the game: the play
// and level states with their frame numbers, the multiplayer flag, the player
// list, the physics run flag, the input overlay flag and the play state's chat
// box. The game object fills it in; with none given, no state runs.
class IOnlineGame {
public:
    virtual ~IOnlineGame() = default;
    // True with the play state's frame number while a play state exists.
    virtual bool GetPlaystateFrame(uint32_t* frame) const = 0;
    // True with the current level state's frame number (play state or editor).
    virtual bool GetLevelstateFrame(uint32_t* frame) const = 0;
    // The game object's multiplayer flag.
    virtual bool IsMultiplayer() const = 0;
    // True with the store id of the player of a slot when the player list has one.
    virtual bool FindPlayerStoreId(uint32_t slot, uint64_t* storeId) const = 0;
    // 1 lets the physics step this frame, 0 holds it.
    virtual void SetPhysicsRun(uint32_t run) = 0;
    // The input object's overlay flag: 1 while the store's overlay covers the game.
    virtual void SetInputOverlay(uint8_t active) = 0;
    // True while the play state's chat box is open for typing.
    virtual bool IsChatOpen() const = 0;
};

// Where chat lines are printed: the game's script renderer takes this role.
class IChatPrinter {
public:
    virtual ~IChatPrinter() = default;
    // One text of this frame's print list; colour is red, green, blue, alpha.
    virtual void PrintText(const char* text, int32_t flags, float x, float y, float z, int32_t anchor, float size,
                           const float colour[4]) = 0;
};
