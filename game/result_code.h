#pragma once
#include <cstdint>

// Results of loading, saving and starting (ResultCode): 61 is success; every
// other value names one failure, which the main menu shows with its message.
constexpr int32_t kResultSuccess = 61;
constexpr int32_t kResultSequenceUnreadable = 46;  // a sequence file could not be read
constexpr int32_t kResultProgressUnreadable = 47;  // progress could not be read or written
constexpr int32_t kResultInvalidLevelName = 52;    // no level name was given
// Codes 50 to 57 report a problem yet count like a success for the page that
// a return to the main menu opens.
constexpr int32_t kResultWorkshopItemMissing = 50;  // a Workshop sequence without an item id
constexpr int32_t kResultPageKeptFirst = 50;
constexpr int32_t kResultPageKeptLast = 57;
