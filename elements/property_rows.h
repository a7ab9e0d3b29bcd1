#pragma once
#include <cstdint>
#include <string_view>

// Small helpers the element classes describe and read their properties with.

// Fills g_PropertyDescriptor's kind, flag and value, and with labelWanted
// its label and range.
void DescribeValue(uint32_t kind, uint32_t flag, float value, uint32_t labelWanted, std::string_view label,
                   float minimum = 0.0f, float maximum = 0.0f);

// The editor's indented label: format's first "%s" takes the five-blank
// indent, a second one the name.
void SetIndentedLabel(const char* format, const char* name = "");

// The f32 a number-like property value points at.
float PropertyNumber(const void* value);

// A preset property (flag 1) of the kind and value; with labelWanted its
// label after `indents` five-blank indents, and its range. Answers
// kPropertyApplies.
uint32_t DescribeIndentedRow(uint32_t kind, float value, uint32_t labelWanted, int32_t indents,
                             std::string_view text, float minimum = 0.0f, float maximum = 0.0f);
// The same for a text value (at most 64 characters).
uint32_t DescribeIndentedText(uint32_t kind, std::string_view value, uint32_t labelWanted, int32_t indents,
                              std::string_view text);
