#pragma once
#include <cstdint>
#include <string_view>

// Custom team layouts: team sizes 1 to 9 joined by single "v", such as "2v2"
// or "1v1v1", stored in the level header and chosen in the lobby.

// 1 for digits 1 to 9 and "v" only, with at least one "v", none at either end
// and never two in a row; else 0 (the empty text included).
int32_t IsTeamLayoutValid(std::string_view layout);
// The number of teams of a valid layout; 0 for an invalid one.
int32_t GetLayoutTeamCount(std::string_view layout);
// The size of team `team` (from 1) of a valid layout, or with team 0 the sum
// of all sizes; 0 for an invalid layout or a team it lacks. Each run of
// digits is one size; a run beyond seven digits counts as 9,999,999. The
// largest team's size goes to largest when given (0 for an invalid layout).
int32_t GetLayoutPlayerCount(std::string_view layout, int32_t team = 0, int32_t* largest = nullptr);
