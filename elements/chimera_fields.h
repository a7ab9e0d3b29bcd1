#pragma once
// What the configurable enemy's source files share: its fixed-size name
// fields, its editor rows and its distances in the level plane.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/maths/vector.h"

class CPreset;

// A field's text: up to its first zero, at most size characters.
inline std::string_view FieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// Stores at most size characters; the rest of the field is zero.
inline void StoreFieldText(char* field, size_t size, std::string_view text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

inline bool FieldTextEquals(const char* field, size_t size, const char* name) {
    return name && FieldText(field, size) == std::string_view(name, strnlen(name, size));
}

// The current level's preset named by a field of size characters; none
// outside a level.
CPreset* FindFieldPreset(const char* field, size_t size);

// An editor row of the kind and value, with its label indented and its range
// followed by the unit mark when labelWanted. Answers kPropertyApplies.
uint32_t ChimeraRow(uint32_t kind, float value, uint32_t labelWanted, int32_t indents, const char* text,
                    float minimum = 0.0f, float maximum = 0.0f, char unit = 0);

// A number property rounded to the nearest whole number.
int32_t WholeProperty(const void* value);

inline float DistanceInPlane(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
