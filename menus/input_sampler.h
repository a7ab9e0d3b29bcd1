#pragma once

// Turns the local player's steering and buttons into queued input records
// once per game frame. Play never reads the input devices itself: the
// records go into the lockstep queue, which applies them on every machine in
// the same frame. While the GUI's pause menu or the chat line is open only
// the frame marker is queued. The player list owns one and updates it.
class CInputSampler {
public:
    // Queues 1 to 7 records: the frame marker, axes, held shoot and dash,
    // and the speed-up-text and skip presses of this frame.
    void Update();

private:
    // A press lasts one frame, but a multiplayer queue takes input only on
    // odd frames and none while it stalls: a press it refused is queued
    // again each frame until it is taken. An open menu or chat line drops it.
    bool speedUpTextPending = false;
    bool skipPending = false;
};
