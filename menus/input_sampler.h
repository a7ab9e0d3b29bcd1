#pragma once

// Turns the local player's input into queued input records once per frame.
// Seam: the sampling comes with the input sampler's own change.
class CInputSampler {
public:
    void Update() {}
};
