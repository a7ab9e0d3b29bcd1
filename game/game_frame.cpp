/*
 * Runs one frame as a fixed sequence of calls on the interface, keeping no state of its own
 * between frames.
 */
#include "game/game_frame.h"

#include "game/state_request.h"

void RunGameFrame(IGameFrame& frame) {
    frame.ResetShapes();
    frame.PumpOnline();
    frame.StepLockstep();
    frame.UpdateGui();
    frame.UpdatePlayers();
    // Read once, before RunState, so that scripts and trails follow the same pause value even if
    // the state changes its pause during the frame.
    const bool paused = frame.IsStatePaused();
    if (frame.IsFrameReady() && !paused) {
        // Prints and game events live for exactly one script step.
        frame.ClearPrints();
        frame.StepScripts();
        frame.ClearGameEvents();
    }
    frame.RunState();
    frame.SendInput();
    frame.UpdateMusic();
    frame.DrawTrails();
    if (!paused)
        frame.UpdateTrails();
    frame.UpdateParticles();
    frame.UpdateEffects();
    frame.ShowPrints();
    frame.DrawSegments();
    frame.FlushShapes();
    frame.ClearTypedCharacter();
    // Asked only now, so a request raised by an earlier call takes effect in this same frame.
    const int32_t next = frame.GetRequestedState();
    if (next != kStateNone)
        frame.ChangeState(next);
}
