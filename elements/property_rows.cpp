/*
 * Fills the shared g_PropertyDescriptor for classes describing their properties, and reads number
 * values back. The indented helpers go through DescribeValue for kind, flag and value, then
 * SetIndents writes the label. Nothing here clears the record, so fields a helper skips keep what
 * they held before the call.
 */
#include "elements/property_rows.h"

#include <cstdio>
#include <cstring>

#include "elements/presetable_element.h"

namespace {
constexpr const char* kLabelIndent = "     ";
}

void DescribeValue(uint32_t kind, uint32_t flag, float value, uint32_t labelWanted, std::string_view label,
                   float minimum, float maximum) {
    PropertyDescriptor& d = g_PropertyDescriptor;
    d.kind = kind;
    d.flag = flag;
    d.value = value;
    if (!labelWanted)
        return;
    d.minimum = minimum;
    d.maximum = maximum;
    d.SetLabel(label);
}

void SetIndentedLabel(const char* format, const char* name) {
    char label[kPropertyTextSize];
    std::snprintf(label, sizeof label, format, kLabelIndent, name);
    g_PropertyDescriptor.SetLabel(label);
}

float PropertyNumber(const void* value) {
    float number;
    // Copied bytewise because the value may be unaligned, as in a PropertyIdEntry, where it starts
    // at byte 1.
    std::memcpy(&number, value, sizeof number);
    return number;
}

namespace {
void SetIndents(uint32_t labelWanted, int32_t indents, std::string_view text) {
    if (!labelWanted)
        return;
    char label[kPropertyTextSize];
    // The view need not be terminated, so its size is passed as the precision. Two indents and
    // "Speed" give ten blanks and the word; a longer result is cut to 63 characters.
    std::snprintf(label, sizeof label, "%*s%.*s", int(indents * 5), "", int(text.size()), text.data());
    g_PropertyDescriptor.SetLabel(label);
}
}  // namespace

uint32_t DescribeIndentedRow(uint32_t kind, float value, uint32_t labelWanted, int32_t indents,
                             std::string_view text, float minimum, float maximum) {
    DescribeValue(kind, 1, value, labelWanted, "", minimum, maximum);
    SetIndents(labelWanted, indents, text);
    return kPropertyApplies;
}

uint32_t DescribeIndentedText(uint32_t kind, std::string_view value, uint32_t labelWanted, int32_t indents,
                              std::string_view text) {
    DescribeValue(kind, 1, 0.0f, 0, "");
    g_PropertyDescriptor.SetText(value);
    SetIndents(labelWanted, indents, text);
    return kPropertyApplies;
}
