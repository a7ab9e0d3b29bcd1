#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"

class CEnemy;
class CKeltoUnit;
class CLevelEditor;
class CPreset;

// Helpers the entity tool's source files share (le_entity*.cpp); defined in
// le_entity.cpp. No other file includes this.
namespace le_entity_shared {

// The object's index in the list; -1 when it is not there.
int32_t IndexIn(const NX_CPtrArray& list, const void* object);
// Removes object from the list, keeping the order; 1 when it was there.
uint32_t RemoveKeepingOrder(NX_CPtrArray& list, const void* object);
float SpawnHalfExtent(const CKeltoUnit& unit);
// The level's preset the element names; null when it names none.
CPreset* PresetOf(const CEnemy& element);
// A mutation preset is one whose values went their own way from its base.
bool IsMutationPreset(const CPreset* preset);
// A mutation preset goes with its last user: no element or wall holds it,
// and it is neither the placement preset nor open in the preset editor.
void RemoveMutationIfUnused(CLevelEditor& editor, CPreset* preset);

}  // namespace le_entity_shared
