// Leaderboards: finding or making a level's board, downloading entries around
// the user or from the top, uploading a score. Downloads and uploads are
// two-step requests: a find, then the same task makes the second call.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/online_text.h"
#include "platform/os/sync.h"

namespace {

constexpr int32_t kDefaultRange = 5;
// A download longer than this is not copied further.
constexpr int32_t kMaxDownloadedEntries = 10000;

// Entries before the user's own: half the range less one, rounded up.
int32_t EntriesBefore(int32_t range) { return int32_t(double(range - 1) * 0.5 + 0.5); }

}  // namespace

void CNetInterface::FollowUpLeaderboard(CNetTask& task) {
    const NetBoardResult* board = task.ResultAs<NetBoardResult>();
    if (task.status != kNetTaskDone || !board)
        return;
    if (task.stage == 0) {
        // The board was found: the same task makes its second call.
        {
            OsMutexLock lock(taskMutex);
            task.stage = 1;
            task.status = kNetTaskPending;
        }
        if (task.kind == kNetTaskDownloadEntries) {
            NetBoardDownload* download = reinterpret_cast<NetBoardDownload*>(task.parameter);
            if (download->range == 0)
                download->range = kDefaultRange;
            const int32_t range = download->range;
            StoreLeaderboardRequest request = StoreLeaderboardRequest::Friends;
            int32_t start = 0, end = 0;
            if (download->mode == kBoardAroundUser) {
                request = StoreLeaderboardRequest::AroundUser;
                start = -EntriesBefore(range);
                end = (range - 1) / 2;
            } else if (download->mode == kBoardTop) {
                request = StoreLeaderboardRequest::Global;
                start = 1;
                end = range;
            }
            task.call = store->DownloadLeaderboardEntries(board->board, request, start, end);
            task.Bind(kBindEntriesDownloaded, task.call);
        } else {
            const NetBoardUpload* upload = reinterpret_cast<const NetBoardUpload*>(task.parameter);
            task.call = store->UploadLeaderboardScore(board->board, StoreScoreUpload::KeepBest, upload->score);
            task.Bind(kBindScoreUploaded, task.call);
        }
        if (task.call == 0) {
            // No second call went out, so no answer will come.
            OsMutexLock lock(taskMutex);
            task.status = kNetTaskFailed;
        }
        return;
    }
    if (task.kind == kNetTaskDownloadEntries)
        CopyDownloadedEntries(task);
}

void CNetInterface::CopyDownloadedEntries(CNetTask& task) {
    const NetBoardResult* board = task.ResultAs<NetBoardResult>();
    const NetBoardDownload* download = task.ParameterAs<NetBoardDownload>();
    if (!board || !download)
        return;
    const int32_t count = std::min(board->entryCount, kMaxDownloadedEntries);
    const int32_t range = download->range;
    int32_t first = 0, end = 0;  // indices first .. end - 1
    if (download->mode > 0) {
        end = std::min(count, range);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            StoreLeaderboardEntry entry{};
            if (store->GetDownloadedLeaderboardEntry(board->entries, i, &entry) && entry.userId == localUserId) {
                first = std::max(i - EntriesBefore(range), 0);
                break;
            }
        }
        end = int32_t(std::min<int64_t>(count, int64_t(first) + range));
    }
    for (int32_t i = first; i < end; ++i) {
        StoreLeaderboardEntry entry{};
        if (!store->GetDownloadedLeaderboardEntry(board->entries, i, &entry))
            continue;
        LeaderboardEntry* record = new LeaderboardEntry{};
        record->userId = entry.userId;
        std::snprintf(record->name, sizeof record->name, "%s", store->GetUserName(entry.userId).c_str());
        ConvertToAscii(record->name, sizeof record->name);
        record->globalRank = entry.globalRank;
        record->score = entry.score;
        record->taskId = task.id;
        leaderboardEntries->Add(record);
    }
}
