#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/store/store.h"

// The ranks a download asks for, as indices into a board's entries in rank
// order (0-based, inclusive, already cut to the board): Global counts ranks
// start..end from 1; AroundUser offsets start..end from the user's own index
// (own; -1 when the user has no entry, which asks for none); Friends takes all.
struct StoreRankRange {
    int64_t first = 0;
    int64_t last = -1;  // below first: none
};

inline StoreRankRange StoreDownloadRange(StoreLeaderboardRequest request, int32_t start, int32_t end, int64_t own,
                                         int64_t count) {
    StoreRankRange range{0, count - 1};
    if (request == StoreLeaderboardRequest::Global) {
        range = {int64_t(start) - 1, int64_t(end) - 1};
    } else if (request == StoreLeaderboardRequest::AroundUser) {
        if (own < 0)
            return {0, -1};
        range = {own + start, own + end};
    }
    range.first = std::max<int64_t>(range.first, 0);
    range.last = std::min<int64_t>(range.last, count - 1);
    return range;
}
