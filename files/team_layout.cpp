/*
 * Checks and measures team layouts, each in one pass over the text. Both counting functions run
 * the validity check first, so their loops can rely on no team being empty.
 */
#include "files/team_layout.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t kLargestTeamSize = 9999999;

}  // namespace

int32_t IsTeamLayoutValid(std::string_view layout) {
    if (layout.empty() || layout.front() == 'v' || layout.back() == 'v')
        return 0;
    bool anyV = false;
    char previous = '\0';
    for (char c : layout) {
        if (c == 'v') {
            if (previous == 'v')
                return 0;
            anyV = true;
        } else if (c < '1' || c > '9') {
            return 0;
        }
        previous = c;
    }
    return anyV ? 1 : 0;
}

int32_t GetLayoutTeamCount(std::string_view layout) {
    if (!IsTeamLayoutValid(layout))
        return 0;
    int32_t teams = 1;
    for (char c : layout)
        teams += c == 'v';
    return teams;
}

int32_t GetLayoutPlayerCount(std::string_view layout, int32_t team, int32_t* largest) {
    if (largest)
        *largest = 0;
    if (!IsTeamLayoutValid(layout))
        return 0;
    int64_t total = 0;
    int32_t current = 1;
    int32_t size = 0;
    int32_t teamSize = 0;
    // One step past the end closes the last team, which no 'v' follows: "2v13" closes 2 at index 1
    // and 13 at index 4.
    for (size_t i = 0; i <= layout.size(); ++i) {
        if (i == layout.size() || layout[i] == 'v') {
            if (largest)
                *largest = std::max(*largest, size);
            if (team == current)
                teamSize = size;
            total = std::min<int64_t>(total + size, INT32_MAX);
            ++current;
            size = 0;
        } else {
            // The cap is tested before multiplying: 999,999 may still take a digit (up to
            // 9,999,999), anything larger goes to the cap and stays there.
            size = size > (kLargestTeamSize - 9) / 10 ? kLargestTeamSize : size * 10 + (layout[i] - '0');
        }
    }
    return team == 0 ? int32_t(total) : teamSize;
}
