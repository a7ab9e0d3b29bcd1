#pragma once
// The engine key codes that recorded walks press.
#include <cstdint>

#include "engine/input/input_action.h"  // kKeyEscape

constexpr int32_t kKeyEnter = 28;
constexpr int32_t kKeyControl = 29;  // the left one
constexpr int32_t kKeySpace = 57;
constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyLeft = 203;
constexpr int32_t kKeyRight = 205;
constexpr int32_t kKeyDown = 208;
