#pragma once
#include <cstdint>

// The parts of one game frame. The game object answers them with its
// managers; RunGameFrame calls them in the order that lockstep play relies on.
class IGameFrame {
public:
    virtual ~IGameFrame() = default;

    virtual void ResetShapes() = 0;          // the shape batch starts the frame's primitives
    virtual void PumpOnline() = 0;           // store callbacks, requests, received records, downloads
    virtual void StepLockstep() = 0;         // this frame's inputs, or a stall; lets physics run or not
    virtual void UpdateGui() = 0;            // hot keys and the pause menu
    virtual void UpdatePlayers() = 0;        // the player list (input sampling)
    virtual bool IsStatePaused() = 0;        // the current state's pause; true without a state
    virtual bool IsFrameReady() = 0;         // the lockstep queue holds every input of the frame
    virtual void ClearPrints() = 0;          // the script texts of the last step go
    virtual void StepScripts() = 0;          // one step of every script thread
    virtual void ClearGameEvents() = 0;      // the "game" module's events of this step go
    virtual void RunState() = 0;             // the current state's frame, when a state exists
    virtual void SendInput() = 0;            // the local inputs go to the lockstep queue's peers
    virtual void UpdateMusic() = 0;
    virtual void DrawTrails() = 0;
    virtual void UpdateTrails() = 0;
    virtual void UpdateParticles() = 0;      // the particle pool's sparks
    virtual void UpdateEffects() = 0;        // the particle manager
    virtual void ShowPrints() = 0;           // the script texts of this frame are drawn
    virtual void DrawSegments() = 0;
    virtual void FlushShapes() = 0;          // the frame's primitives are drawn
    virtual void ClearTypedCharacter() = 0;  // the input's last typed character
    virtual int32_t GetRequestedState() = 0; // kStateNone when no state change is asked for
    virtual void ChangeState(int32_t id) = 0;
};

// One game frame. Scripts step only on frames that run for every peer and
// while the state is not paused; the state change asked for during the frame
// happens last, after everything of the old state was drawn.
void RunGameFrame(IGameFrame& frame);
