#pragma once
#include <cstdint>

// The base of every pickup; the kinds come with their own change.
class CPowerUp {
public:
    virtual ~CPowerUp() = default;
    virtual void Draw() = 0;
    virtual void Update() = 0;

    uint32_t finished = 0;  // 1 once the pickup is to be removed
};
