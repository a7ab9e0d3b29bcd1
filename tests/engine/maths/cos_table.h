#pragma once
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/core/settings.h"

// Points g_CosTable at a table of its own for one scope, so the maths tests do
// not depend on "mt.bin". The cosine form holds cos(2 pi i / 80000); the index
// form holds i itself, which shows exactly which entry a lookup read.
class ScopedCosTable {
public:
    enum Content { kCosine, kIndex };

    explicit ScopedCosTable(Content content = kCosine) : table_(kTrigTableSize), saved_(g_CosTable) {
        for (int i = 0; i < kTrigTableSize; ++i) {
            table_[i] = content == kIndex ? float(i) : float(std::cos(2.0 * std::numbers::pi * i / kTrigTableSize));
        }
        g_CosTable = table_.data();
    }
    ~ScopedCosTable() { g_CosTable = saved_; }
    ScopedCosTable(const ScopedCosTable&) = delete;
    ScopedCosTable& operator=(const ScopedCosTable&) = delete;

private:
    std::vector<float> table_;
    float* saved_;
};
