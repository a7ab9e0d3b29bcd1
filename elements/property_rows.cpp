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
    std::memcpy(&number, value, sizeof number);
    return number;
}
