/*
 * Keeps leaderboards as text files and answers each store call from the board's file rather than
 * from a cached board. A handle leads back to a board name, Locate turns the name into a path and
 * a parsed board by trying hashed file names in turn, and the call then ranks or changes that
 * copy. A change holds the folder's lock from the read through Save, which rewrites the whole
 * file. Between calls, memory keeps the handles, recent downloads and the user names learned from
 * boards. Open comes first, and Upload and Download take handles that FindOrCreate or Find gave
 * out since then.
 */
#include "platform/store/local/local_boards.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/file_aside.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/leaderboard_range.h"

namespace {

constexpr const char* kBoardMagic = "kelto-board 1";

// Bytes outside printable ASCII, spaces and '%' become "%XX", so that any name
// stays one field of one line.
std::string EscapeBoardText(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that those from 0x80 up index the digits correctly. "a
    // b%" becomes "a%20b%25".
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Lower-case digits are refused, as EscapeBoardText writes upper case.
int BoardHexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses EscapeBoardText; limit counts decoded bytes, so "%20" uses up one. On false, out may
// hold the part decoded so far.
bool UnescapeBoardText(const std::string& text, size_t limit, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both hex digits must be there: in "%41" the last index is 2 and passes, while "%4"
            // is refused.
            if (i + 2 >= text.size())
                return false;
            const int high = BoardHexDigit(text[i + 1]), low = BoardHexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        // The limit is tested before the byte is added, so a text of exactly limit bytes still
        // passes. A zero byte is refused even when escaped as "%00".
        if (c == 0 || out.size() == limit)
            return false;
        out += c;
    }
    return true;
}

// Reads a whole decimal field within low and high, both included. A signed number comes back as
// its 64-bit pattern in value, so the caller has to cast it to int64_t first: -5 arrives as 2^64 -
// 5.
bool ParseBoardNumber(const std::string& text, bool isSigned, int64_t low, uint64_t high, uint64_t& value) {
    // Twenty characters are enough for the largest uint64_t, 18446744073709551615.
    if (text.empty() || text.size() > 20)
        return false;
    char* end = nullptr;
    // strtoll and strtoull report overflow through errno but do not clear it on success, so an
    // older error would refuse a good number.
    errno = 0;
    if (isSigned) {
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (errno || *end || number < low || number > int64_t(high))
            return false;
        value = uint64_t(number);
    } else {
        // strtoull would accept "-1" and wrap it to a huge number, and would skip leading blanks;
        // a first digit rules out both.
        if (text[0] < '0' || text[0] > '9')
            return false;
        const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
        if (errno || *end || number < uint64_t(low) || number > high)
            return false;
        value = number;
    }
    return true;
}

// Each single space separates, so "a  b" gives three fields with an empty one in the middle, and a
// trailing space gives an empty last field. That is how an entry with an empty user name still has
// its five fields.
std::vector<std::string> SplitBoardLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t space = line.find(' ', from);
        fields.push_back(line.substr(from, space == std::string::npos ? std::string::npos : space - from));
        if (space == std::string::npos)
            return fields;
        from = space + 1;
    }
}

// The product wraps at 64 bits by design of unsigned arithmetic. File names on disk are built from
// this value, so changing the calculation would leave existing boards unfound.
uint64_t BoardNameHash(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string LocalBoardFileName(const std::string& boardName, int32_t probe) {
    char text[48];
    if (probe > 0)
        std::snprintf(text, sizeof text, "b%016llx-%d.board", (unsigned long long)BoardNameHash(boardName), probe);
    else
        std::snprintf(text, sizeof text, "b%016llx.board", (unsigned long long)BoardNameHash(boardName));
    return text;
}

// The order of the lines is fixed: ParseLocalBoard expects the magic line and these four heads in
// this sequence, with entries from the sixth line on. Names are escaped so that their spaces and
// newlines cannot split a field or line.
std::string FormatLocalBoard(const LocalBoardFile& board) {
    std::string text = std::string(kBoardMagic) + "\n";
    text += "name " + EscapeBoardText(board.name) + "\n";
    text += "sort " + std::to_string(int32_t(board.sort)) + "\n";
    text += "display " + std::to_string(int32_t(board.display)) + "\n";
    text += "next " + std::to_string(board.nextOrder) + "\n";
    for (const LocalBoardEntry& entry : board.entries)
        text += "entry " + std::to_string(entry.user) + " " + std::to_string(entry.score) + " " +
                std::to_string(entry.order) + " " + EscapeBoardText(entry.name) + "\n";
    return text;
}

bool ParseLocalBoard(const std::vector<uint8_t>& bytes, LocalBoardFile& board, std::string& problem) {
    // Starts from a blank board, so nothing of a file parsed earlier into the same object is left.
    // After false, the board may be partly filled and is not to be used.
    board = LocalBoardFile();
    if (bytes.size() > kLocalBoardFileBytes) {
        problem = "too large";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        // Every line is written with its newline, so a last line without one means the end of the
        // file is gone.
        if (end == std::string::npos) {
            problem = "cut short";
            return false;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    const char* heads[] = {kBoardMagic, "name", "sort", "display", "next"};
    if (lines.size() < 5 || lines[0] != heads[0]) {
        problem = "not a board file";
        return false;
    }
    std::vector<std::string> head[4];
    for (size_t i = 1; i < 5; ++i) {
        head[i - 1] = SplitBoardLine(lines[i]);
        if (head[i - 1].size() != 2 || head[i - 1][0] != heads[i]) {
            problem = std::string("no ") + heads[i] + " line";
            return false;
        }
    }
    uint64_t sort = 0, display = 0;
    // The ranges for sort and display keep the casts below to the values 1 to 2 and 1 to 3. The
    // next order starts at 1, so that nextOrder - 1 is a valid upper bound for the entries.
    if (!UnescapeBoardText(head[0][1], kLocalBoardNameBytes, board.name) || board.name.empty() ||
        !ParseBoardNumber(head[1][1], false, 1, 2, sort) || !ParseBoardNumber(head[2][1], false, 1, 3, display) ||
        !ParseBoardNumber(head[3][1], false, 1, uint64_t(1) << 62, board.nextOrder)) {
        problem = "a bad head";
        return false;
    }
    board.sort = StoreLeaderboardSort(sort);
    board.display = StoreLeaderboardDisplay(display);
    if (lines.size() - 5 > kLocalBoardEntries) {
        problem = "too many entries";
        return false;
    }
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitBoardLine(lines[i]);
        LocalBoardEntry entry;
        uint64_t score = 0;
        // An entry's order must lie below the head's next order: with "next 8", 7 passes and 8 is
        // refused. Otherwise a later upload could be given an order already in use.
        if (fields.size() != 5 || fields[0] != "entry" || !ParseBoardNumber(fields[1], false, 1, UINT64_MAX, entry.user) ||
            !ParseBoardNumber(fields[2], true, INT32_MIN, INT32_MAX, score) ||
            !ParseBoardNumber(fields[3], false, 0, board.nextOrder - 1, entry.order) ||
            !UnescapeBoardText(fields[4], kLocalBoardUserNameBytes, entry.name)) {
            problem = "a bad entry on line " + std::to_string(i + 1);
            return false;
        }
        // Undoes the cast in ParseBoardNumber by way of int64_t, which brings negative scores
        // back.
        entry.score = int32_t(int64_t(score));
        board.entries.push_back(std::move(entry));
    }
    // Upload changes the first entry it finds for a user, so a second one would go stale and still
    // be ranked. Sorting a copy of the ids puts equal ones side by side and leaves the entries as
    // they were.
    std::vector<uint64_t> users;
    for (const LocalBoardEntry& entry : board.entries)
        users.push_back(entry.user);
    std::sort(users.begin(), users.end());
    if (std::adjacent_find(users.begin(), users.end()) != users.end()) {
        problem = "a user twice";
        return false;
    }
    return true;
}

// Sorts indices and leaves the board alone. Descending, with scores 50, 70, 50 and orders 3, 2, 1,
// the result is 1, 2, 0: the 70 leads and the earlier 50 comes before the later.
std::vector<size_t> RankLocalBoard(const LocalBoardFile& board) {
    std::vector<size_t> order(board.entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool ascending = board.sort == StoreLeaderboardSort::Ascending;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const LocalBoardEntry& x = board.entries[a];
        const LocalBoardEntry& y = board.entries[b];
        if (x.score != y.score)
            return ascending ? x.score < y.score : x.score > y.score;
        return x.order < y.order;
    });
    return order;
}

// ---------------------------------------------------------------- the store's boards

void LocalBoards::Open(const std::string& boardFolder, uint64_t user, const std::string& name) {
    Close();
    folder = boardFolder;
    userId = user;
    userName = name;
}

// Board handles start again from 1 afterwards, so one kept from before may name another board.
// lastDownload runs on instead, so an old entries handle does not match a new download.
void LocalBoards::Close() {
    handles.clear();
    downloads.clear();
    names.clear();
}

// A name keeps its handle until Close, however often it is found. Handles are the index plus one,
// which leaves 0 to mean no board.
uint64_t LocalBoards::HandleOf(const std::string& name) {
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i] == name)
            return i + 1;
    handles.push_back(name);
    return handles.size();
}

// The pointer leads into handles and holds until a name is added or Close is called; Upload and
// Download do neither while they use it.
const std::string* LocalBoards::NameOf(uint64_t handle) const {
    return handle >= 1 && handle <= handles.size() ? &handles[handle - 1] : nullptr;
}

// A user's name is taken from whichever board was read last, replacing the one known before.
void LocalBoards::Learn(const LocalBoardFile& board) {
    for (const LocalBoardEntry& entry : board.entries)
        names[entry.user] = entry.name;
}

LocalBoards::Found LocalBoards::Locate(const std::string& name, bool mayKeepAside, std::string& path,
                                       LocalBoardFile& board) {
    std::string free;
    // A free name does not end the search, because the board may sit at a later probe after an
    // earlier file was removed. With probe 0 missing and the board at probe 1, stopping early
    // would make a second, empty board at probe 0.
    for (int32_t probe = 0; probe < kLocalBoardNameProbes; ++probe) {
        const std::string candidate = folder + "/" + LocalBoardFileName(name, probe);
        std::vector<uint8_t> bytes;
        const OsReadResult read = OsReadUserFile(candidate, kLocalBoardFileBytes, bytes);
        if (read == OsReadResult::Missing) {
            if (free.empty())
                free = candidate;
            continue;
        }
        std::string problem = OsReadResultText(read);
        if (read == OsReadResult::Ok && ParseLocalBoard(bytes, board, problem)) {
            if (board.name == name) {
                path = candidate;
                return Found::Yes;
            }
            continue;  // another board whose name has the same hash
        }
        // Going on as if the file were missing could start an empty board beside one that exists
        // but cannot be read just now.
        if (read == OsReadResult::Failed) {
            notes.Add("store: the board " + candidate + " cannot be read");
            return Found::Failed;
        }
        std::string aside;
        if (!mayKeepAside || !OsKeepFileAside(candidate, aside)) {
            notes.Add("store: the board " + candidate + " is damaged (" + problem +
                            ") and could not be kept aside");
            return Found::Failed;
        }
        notes.Add("store: the board " + candidate + " is damaged (" + problem + "); kept as " + aside +
                        ", the board starts again empty");
        // The name is vacant once the damaged file has moved, though an earlier free one is
        // preferred.
        if (free.empty())
            free = candidate;
    }
    if (free.empty()) {
        notes.Add("store: no free file name for the board " + name);
        return Found::Failed;
    }
    path = free;
    // The object may still hold another board parsed along the way, so it is replaced before the
    // caller gets it.
    board = LocalBoardFile();
    board.name = name;
    return Found::No;
}

bool LocalBoards::LockForChange(OsFileLock& lock) {
    // The lock file lives in the folder, so the folder has to exist before the lock is tried.
    OsCreateDirectories(folder);
    std::string error;
    if (lock.Lock(LockPath(), kLocalBoardLockWaitMs, &error))
        return true;
    notes.Add("store: " + error);
    return false;
}

bool LocalBoards::Save(const std::string& path, const LocalBoardFile& board) {
    const std::string text = FormatLocalBoard(board);
    std::string error;
    if (!OsCreateDirectories(folder)) {
        notes.Add("store: the folder " + folder + " cannot be made");
        return false;
    }
    if (OsSaveFile(path, text.data(), text.size(), &error) == OsSaveResult::Failed) {
        notes.Add("store: the board " + path + " could not be saved: " + error);
        return false;
    }
    return true;
}

// Each early return leaves the answer without its flag and id; flag becomes 1 once the board is
// known to be in its file. An existing board keeps its own sort and display, whatever the caller
// passes.
StoreResult LocalBoards::FindOrCreate(const char* name, StoreLeaderboardSort sort, StoreLeaderboardDisplay display) {
    StoreResult result{StoreResultKind::LeaderboardFound};
    const std::string board = name ? name : "";
    if (board.empty() || board.size() > kLocalBoardNameBytes || folder.empty())
        return result;
    OsFileLock lock;
    if (!LockForChange(lock))
        return result;
    std::string path;
    LocalBoardFile file;
    const Found found = Locate(board, true, path, file);
    if (found == Found::Failed)
        return result;
    // Unknown values fall back to Descending and Numeric, since ParseLocalBoard would call a file
    // with a sort or display out of range damaged.
    if (found == Found::No) {
        // Only a board made here takes the caller's sort and display.
        file.sort = sort == StoreLeaderboardSort::Ascending ? sort : StoreLeaderboardSort::Descending;
        file.display = display == StoreLeaderboardDisplay::Seconds || display == StoreLeaderboardDisplay::Milliseconds
                           ? display
                           : StoreLeaderboardDisplay::Numeric;
        if (!Save(path, file))
            return result;
    }
    Learn(file);
    result.flag = 1;
    result.id = HandleOf(board);
    return result;
}

// Never makes a board: a name without a file gives the same unflagged answer as a failure.
StoreResult LocalBoards::Find(const char* name) {
    StoreResult result{StoreResultKind::LeaderboardFound};
    const std::string board = name ? name : "";
    if (board.empty() || board.size() > kLocalBoardNameBytes || folder.empty())
        return result;
    // Without the lock (a folder only readable) a damaged board is left for a writer to keep aside.
    OsFileLock lock;
    const bool locked = lock.Lock(LockPath(), kLocalBoardLockWaitMs);
    std::string path;
    LocalBoardFile file;
    if (Locate(board, locked, path, file) != Found::Yes)
        return result;
    Learn(file);
    result.flag = 1;
    result.id = HandleOf(board);
    return result;
}

// The flag tells that the upload was handled, not that the score was kept: a score that does not
// beat the stored one is also answered with 1.
StoreResult LocalBoards::Upload(uint64_t board, StoreScoreUpload method, int32_t score) {
    StoreResult result{StoreResultKind::LeaderboardUploaded};
    result.id = board;
    result.score = score;
    const std::string* name = NameOf(board);
    if (!name || userId == 0)
        return result;
    // The reason is noted first; this line says what it cost.
    const auto failed = [&] {
        notes.Add("store: the score " + std::to_string(score) + " was not uploaded to the board " + *name);
        return result;
    };
    OsFileLock lock;
    // Taken before the read, so that no other process holding this lock can save between Locate
    // and Save and have its entry overwritten.
    if (!LockForChange(lock))
        return failed();
    std::string path;
    LocalBoardFile file;
    const Found found = Locate(*name, true, path, file);
    if (found == Found::Failed)
        return failed();
    if (found == Found::No) {
        // Removed or kept aside since it was found: made again, as the find would.
        notes.Add("store: the board " + *name + " was made again for an upload");
    }
    auto own = std::find_if(file.entries.begin(), file.entries.end(),
                            [this](const LocalBoardEntry& entry) { return entry.user == userId; });
    const bool ascending = file.sort == StoreLeaderboardSort::Ascending;
    bool changed = false;
    // A full board refuses new users only; those already on it can still change their entry.
    if (own == file.entries.end()) {
        if (file.entries.size() >= kLocalBoardEntries) {
            notes.Add("store: the board " + *name + " is full");
            return failed();
        }
        file.entries.push_back({userId, score, file.nextOrder++, userName});
        // On a descending board holding 100, an upload of 100 changes nothing and keeps its
        // earlier place in a tie, while 120 replaces it and takes a new order. ForceUpdate
        // replaces in either case, even with a worse score.
        changed = true;
    } else if (method == StoreScoreUpload::ForceUpdate || (ascending ? score < own->score : score > own->score)) {
        own->score = score;
        own->order = file.nextOrder++;
        own->name = userName;
        changed = true;
    } else if (own->name != userName) {
        // The order stays as it was, so a new name alone does not cost the user his place among
        // equal scores.
        own->name = userName;
        changed = true;
    }
    if (changed && !Save(path, file))
        return failed();
    Learn(file);
    result.flag = 1;
    return result;
}

// A board without a file counts as an empty one here, not as an error; the failure code is for a
// file that cannot be read or set aside.
StoreResult LocalBoards::Download(uint64_t board, StoreLeaderboardRequest request, int32_t start, int32_t end) {
    StoreResult result{StoreResultKind::LeaderboardDownloaded};
    result.id = board;
    const std::string* name = NameOf(board);
    if (!name) {
        result.code = kStoreNotFound;
        return result;
    }
    OsFileLock lock;
    const bool locked = lock.Lock(LockPath(), kLocalBoardLockWaitMs);
    std::string path;
    LocalBoardFile file;
    const Found found = Locate(*name, locked, path, file);
    if (found == Found::Failed) {
        result.code = kStoreFailed;
        return result;
    }
    Learn(file);
    const std::vector<size_t> ranked = RankLocalBoard(file);
    // Stays -1 when the user has no entry; otherwise it is his zero-based position in the ranking.
    int64_t own = -1;
    for (size_t i = 0; i < ranked.size(); ++i)
        if (file.entries[ranked[i]].user == userId)
            own = int64_t(i);
    const StoreRankRange range = StoreDownloadRange(request, start, end, own, int64_t(ranked.size()));
    std::vector<StoreLeaderboardEntry> entries;
    // Both ends are included, and a last below first gives an empty download. Positions count from
    // 0 and ranks from 1, so position 0 is handed out as rank 1.
    for (int64_t i = range.first; i <= range.last; ++i) {
        const LocalBoardEntry& entry = file.entries[ranked[size_t(i)]];
        entries.push_back({entry.user, int32_t(i + 1), entry.score});
    }
    result.handle = ++lastDownload;
    result.count = int32_t(entries.size());
    // The entries are copies, so later uploads do not alter a download already answered. The 33rd
    // drops the oldest, whose handle then finds nothing.
    downloads.emplace_back(result.handle, std::move(entries));
    if (downloads.size() > kLocalBoardKeptDownloads)
        downloads.pop_front();
    return result;
}

// The caller's entry is written only on success; a dropped handle, a null entry or an index out of
// range answers false.
bool LocalBoards::DownloadedEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) const {
    for (const auto& download : downloads) {
        if (download.first != entries)
            continue;
        if (!entry || index < 0 || size_t(index) >= download.second.size())
            return false;
        *entry = download.second[size_t(index)];
        return true;
    }
    return false;
}

// Knows just the users met in boards read since Open; for others it answers false and leaves name
// untouched.
bool LocalBoards::KnownName(uint64_t user, std::string& name) const {
    auto found = names.find(user);
    if (found == names.end())
        return false;
    name = found->second;
    return true;
}
