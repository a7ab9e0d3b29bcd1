#pragma once
#include <cstdint>

// Stand-in: what the particle manager asks of the body segments, whose
// debris step comes with their own change (it will answer this). The base
// answer is the one for "there is no such step": a loose segment is done at
// once. Tests install seams of their own.
class EffectSeams {
public:
    virtual ~EffectSeams() = default;

    // One debris step of a loose segment (move 0 while paused); 1 once it
    // has faded out.
    virtual uint32_t UpdateLooseSegment(void* segment, uint32_t move) {
        (void)segment, (void)move;
        return 1;
    }
};

// The seams in force: the installed ones, else the base answers.
EffectSeams& GetEffectSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetEffectSeams(EffectSeams* seams);
