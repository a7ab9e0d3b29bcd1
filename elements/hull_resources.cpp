/*
 * Builds hull styles and texture sets on first request, keeps them in fixed arrays and hands out
 * shared pointers that the cache goes on owning.
 */
#include "elements/hull_resources.h"

#include <new>

CHullResources* g_HullResources = nullptr;

namespace {

int32_t Clamp(int32_t value, int32_t count) { return value < 0 ? 0 : (value >= count ? count - 1 : value); }

}  // namespace

CHullResources::CHullResources() { g_HullResources = this; }

CHullResources::~CHullResources() {
    Free();
    // A cache made later may have published itself since; its pointer is left alone.
    if (g_HullResources == this)
        g_HullResources = nullptr;
}

CHullStyle* CHullResources::GetStyle(int32_t index) {
    if (index < 0 || index >= kHullStyleCount)
        index = 0;
    if (!styles[index])
        styles[index] = new (std::nothrow) CHullStyle(index);
    return styles[index];
}

CHullTextureSet* CHullResources::GetTextureSet(int32_t material, int32_t colour) {
    material = Clamp(material, kHullMaterialCount);
    colour = Clamp(colour, kHullColourCount);
    // A reference to the array entry, so the new set is stored there; after a failed allocation it
    // stays null and the next request tries again.
    CHullTextureSet*& set = textureSets[material][colour];
    if (!set)
        set = new (std::nothrow) CHullTextureSet(material, colour);
    return set;
}

// Pointers handed out earlier, such as CHull's style, dangle after this.
void CHullResources::Free() {
    for (CHullStyle*& style : styles) {
        delete style;
        style = nullptr;
    }
    for (auto& row : textureSets) {
        for (CHullTextureSet*& set : row) {
            delete set;
            set = nullptr;
        }
    }
}
