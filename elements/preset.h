#pragma once
#include <cstdint>
#include <cstring>

#include "elements/presetable_element.h"
#include "files/preset_record.h"


// A named set of property values for one element type. Only what the level
// lists use of it; the holder element (made through the element factory),
// the property comparison, the preset record and cloning come with the
// presets' own change, so here a preset holds no holder element yet.
class CPreset {
public:
    // The name is cut to 31 characters.
    CPreset(int32_t presetId, uint32_t type, const char* presetName, uint32_t isBuiltIn)
        : id(presetId), builtIn(isBuiltIn), elementType(type) {
        if (presetName)
            std::strncpy(name, presetName, kPresetNameSize - 1);
    }
    ~CPreset() { DestroyHelper(); }
    CPreset(const CPreset&) = delete;
    CPreset& operator=(const CPreset&) = delete;

    // Deletes the holder element.
    void DestroyHelper() {
        delete holder;
        holder = nullptr;
    }
    // Sets property index of the holder element (a 4-byte value).
    void SetHelperProperty(int32_t index, float value) {
        if (holder)
            holder->SetProperty(index, &value, 64);
    }

    // 1 when both presets have the type and carry the same values; 0 when the
    // types differ or only one has a holder element.
    uint32_t CompareProperties(const CPreset& other) const {
        if (elementType != other.elementType || (holder == nullptr) != (other.holder == nullptr))
            return 0;
        // Holders' values are compared by the property walk, which comes with
        // the presets' own change; until then no preset has a holder.
        return 1;
    }
    // 0 without a base name; 1 when the base preset is not in the level or
    // its values differ from this one's.
    uint32_t IsMutation() const;

    int32_t id;                         // unique in the level; 1 the player spawn, negative the other built-in ones
    uint32_t builtIn;                   // 1 for the level's default presets
    uint32_t elementType;               // ElementType
    char name[kPresetNameSize] = {};
    char baseName[kPresetNameSize] = {};  // the preset this one is a mutation of; "" = none
    CPresetableElement* holder = nullptr; // owned element holding the values; null for type 0
};

#include "game/levelstate.h"

inline uint32_t CPreset::IsMutation() const {
    if (baseName[0] == 0)
        return 0;
    const CPreset* base = g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetByName(baseName) : nullptr;
    if (!base)
        return 1;
    return CompareProperties(*base) ? 0 : 1;
}
