#pragma once
#include <cstdint>

// The editable-property interface of every placeable element: only what the
// level lists use of it; the property walk comes with its own change.
class CPresetableElement {
public:
    CPresetableElement() = default;
    virtual ~CPresetableElement() = default;
    CPresetableElement(const CPresetableElement&) = delete;
    CPresetableElement& operator=(const CPresetableElement&) = delete;

    // Sets property index from value: a 4-byte f32, or a text of at most
    // maxLength characters for the text kinds.
    virtual uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) = 0;

    uint32_t elementType = 40;  // ElementType of the object; 40 = no type
    uint32_t presetId = 0;      // id of the preset whose values it carries; 0 = none
};
