#pragma once
#include <cstddef>
#include <cstdint>

// Items of comma-separated lists, and the tag names of Workshop items.

// Copies item n (from 0) of the list into out, cut to size - 1 characters
// and terminated; 1, or 0 when list or out is missing, size is 0, n is
// negative or the list has fewer items (out is then left alone).
int32_t GetListItem(const char* list, int32_t n, char* out, size_t size);

constexpr int32_t kWorkshopTagCount = 13;
constexpr size_t kWorkshopTagNameSize = 32;
extern const char WorkshopTagNames[kWorkshopTagCount][kWorkshopTagNameSize];

// Index 0..12 of the name (exact, case-sensitive); 13 when absent or missing.
int32_t FindWorkshopTag(const char* name);
