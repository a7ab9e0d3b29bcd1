#pragma once

// Turns the local player's steering and buttons into queued input records
// once per game frame. Play never reads the input devices itself: every
// input goes through the lockstep queue, so that every machine applies it on
// the same frame. While the pause menu or the chat line is open, only the
// frame marker is queued.
class CInputSampler {
public:
    // Queues 1 to 7 records for the local player; nothing without the queue
    // or the player list.
    void Update();
};
