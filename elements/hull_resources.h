#pragma once
#include <cstdint>

#include "elements/hull_style.h"
#include "elements/hull_texture_set.h"

// The one cache of the hull styles and of the texture sets of every
// (material, colour) pair, each built on its first request and shared by all
// hulls. The game object makes one; it stands on its own, so tests and tools
// make their own.
class CHullResources {
public:
    // Empty; publishes g_HullResources.
    CHullResources();
    // Frees everything; stops publishing this cache.
    ~CHullResources();
    CHullResources(const CHullResources&) = delete;
    CHullResources& operator=(const CHullResources&) = delete;

    // The style of the index; indices outside 0..8 (a damaged file or
    // preset may hold any) give style 0. Null only when it cannot be built.
    CHullStyle* GetStyle(int32_t index);
    // The set of material 0..8 and colour 0..14, each clamped into its range
    // first. Null only when it cannot be built.
    CHullTextureSet* GetTextureSet(int32_t material, int32_t colour);
    // Deletes every style and set (game shutdown); later requests build anew.
    void Free();

    CHullStyle* styles[kHullStyleCount] = {};                                // owned; null until asked for
    CHullTextureSet* textureSets[kHullMaterialCount][kHullColourCount] = {};  // owned, material-major
};

// The cache while one exists; null otherwise.
extern CHullResources* g_HullResources;
