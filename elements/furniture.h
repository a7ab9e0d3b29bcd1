#pragma once
#include <cstdint>

#include "elements/element_factory.h"

class CEnemy;

// Level furniture: elements that only the editor shows (checkpoints, level
// ends, script triggers, position markers).

// Activation states of trigger elements, kept in the element's spawned word
// and saved with checkpoints.
constexpr uint32_t kTriggerDone = 1;
constexpr uint32_t kTriggerArmed = 2;

// The editor icon of the resource manager's mesh slot, size in x and y, a hit
// radius of size x radiusFactor, flags 0x100 (visibility switches the
// graphic) plus extraFlags set and 0x4 cleared, since furniture survives a
// checkpoint restore; visible only while the level editor is active.
void MakeEditorMarker(CEnemy& element, int32_t meshSlot, float size, float radiusFactor, uint32_t extraFlags);

// The element factory's maker of a furniture class.
template <typename Furniture>
CEnemy* CreateFurniture(const ElementConstruction& c) {
    return new Furniture(c.engine, c.elementId, c.position, c.name, c.direction, c.noSpawnAnimation, c.presetHolder);
}
