// Arbitrary bytes as one of the local store's text files, chosen by the first
// byte: a leaderboard, a Workshop item record, a profile's secret key, the
// profile itself, a user's achievements, Workshop subscriptions or installed
// mark, or the lobby service's user registry (the last five read from their
// files by the objects that own them, as a running game or service reads
// them). Whatever parses writes back to text that parses to the same record;
// a file that does not parse is kept aside whole, never lost, or (the
// installed mark, which a download rewrites) left as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/file_aside.h"
#include "platform/os/files.h"
#include "platform/store/local/local_achievements.h"
#include "platform/store/local/local_boards.h"
#include "platform/store/local/local_workshop.h"
#include "platform/store/local/lobby_credentials.h"
#include "platform/store/local/user_registry.h"
#include "platform/store/local_profile.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

void Board(const std::vector<uint8_t>& bytes) {
    LocalBoardFile board;
    std::string problem;
    if (!ParseLocalBoard(bytes, board, problem))
        return;
    const std::string text = FormatLocalBoard(board);
    LocalBoardFile again;
    Check(ParseLocalBoard(std::vector<uint8_t>(text.begin(), text.end()), again, problem));
    Check(FormatLocalBoard(again) == text);
    RankLocalBoard(again);
}

void Item(const std::vector<uint8_t>& bytes) {
    LocalItemRecord item;
    std::string problem;
    if (!ParseLocalItem(bytes, item, problem))
        return;
    const std::string text = FormatLocalItem(item);
    LocalItemRecord again;
    Check(ParseLocalItem(std::vector<uint8_t>(text.begin(), text.end()), again, problem));
    Check(FormatLocalItem(again) == text);
}

void Key(const std::vector<uint8_t>& bytes) {
    LobbySecretKey secret{};
    if (!ParseLobbySecretKey(std::string(bytes.begin(), bytes.end()), secret))
        return;
    LobbySecretKey again{};
    Check(ParseLobbySecretKey(LobbySecretKeyText(secret), again) && again == secret);
}

void Profile(const std::string& folder, const std::vector<uint8_t>& bytes) {
    const std::string profiles = folder + "/kelto-store/profiles";
    OsDeleteTree(profiles);
    OsCreateDirectories(profiles);
    Check(OsWriteFile(profiles + "/fuzz", bytes.data(), bytes.size()));
    StoreLocalProfile profile;
    std::string error;
    // A profile that loads has an id and a name; a damaged one is kept.
    if (StoreLoadLocalProfileNamed("fuzz", profile, error)) {
        Check(profile.userId != 0 && !profile.name.empty());
        if (!profile.notice.empty())
            Check(OsGetPathKind(profiles + "/fuzz.bad") == OsPathKind::File);
    }
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (OsGetPathKind(path) == OsPathKind::File)
        Check(OsReadFile(path, bytes));
    return bytes;
}

// The file at path holds bytes and nothing lies beside it, or it was moved
// whole to path.bad.
bool KeptOrAside(const std::string& path, const std::vector<uint8_t>& bytes, bool& aside) {
    aside = OsGetPathKind(path) == OsPathKind::Missing;
    return FileBytes(aside ? path + ".bad" : path) == bytes;
}

// A fresh folder for one input: nothing an earlier one left is read.
std::string Fresh(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    OsDeleteTree(path);
    Check(OsCreateDirectories(path));
    return path;
}

constexpr uint64_t kUser = 0x1234;

uint32_t AchievementBits(const std::string& folder) {
    LocalAchievements achievements;
    achievements.Open(folder, kUser);
    // Nothing set yet: this reads the file and writes nothing.
    Check(achievements.Store());
    uint32_t bits = 0;
    for (int32_t i = 0; i < kLocalAchievementCount; ++i)
        bits |= achievements.IsSet(i) ? 1u << i : 0u;
    return bits;
}

void Achievements(const std::string& root, const std::vector<uint8_t>& bytes) {
    const std::string folder = Fresh(root, "achievements");
    LocalAchievements probe;
    probe.Open(folder, kUser);
    const std::string path = probe.FilePath();
    Check(OsWriteFile(path, bytes.data(), bytes.size()));
    const uint32_t bits = AchievementBits(folder);
    bool aside = false;
    Check(KeptOrAside(path, bytes, aside));
    Check(!aside || bits == 0);
    // One more set and stored keeps every one the file had.
    Check(probe.Set("Achv29") && probe.Store());
    Check(AchievementBits(folder) == (bits | 1u << 29));
    for (int32_t i = 0; i < kLocalAchievementCount; ++i)
        Check(probe.IsSet(i) == (((bits | 1u << 29) >> i) & 1));
}

std::vector<uint64_t> Subscriptions(LocalWorkshop& workshop) {
    std::vector<uint64_t> items(workshop.SubscribedCount() + 1);
    items.resize(workshop.Subscribed(items.data(), uint32_t(items.size())));
    return items;
}

void Subscribed(const std::string& root, const std::vector<uint8_t>& bytes) {
    const std::string folder = Fresh(root, "workshop");
    const std::string path = folder + "/users/0000000000001234.subscribed";
    Check(OsCreateDirectories(folder + "/users"));
    Check(OsWriteFile(path, bytes.data(), bytes.size()));
    StoreDispatch dispatch;
    LocalWorkshop workshop;
    workshop.Open(folder, kUser, "fuzz", &dispatch);
    const std::vector<uint64_t> items = Subscriptions(workshop);
    bool aside = false;
    Check(KeptOrAside(path, bytes, aside));
    Check(!aside || items.empty());
    Check(items.size() <= bytes.size() / 2);
    for (size_t i = 0; i < items.size(); ++i)
        Check(items[i] != 0 && (i == 0 || items[i - 1] < items[i]));
    // An unsubscribe writes the rest back, and they read as they were.
    if (!items.empty()) {
        workshop.Subscribe(items.front(), false);
        Check(Subscriptions(workshop) == std::vector<uint64_t>(items.begin() + 1, items.end()));
    }
    dispatch.Clear();
}

void Installed(const std::string& root, bool placed, const std::vector<uint8_t>& bytes) {
    const std::string folder = Fresh(root, "workshop");
    const std::string place = folder + "/users/0000000000001234/0000000000000007";
    Check(OsCreateDirectories(placed ? place : folder + "/users/0000000000001234"));
    Check(OsWriteFile(place + ".installed", bytes.data(), bytes.size()));
    StoreDispatch dispatch;
    LocalWorkshop workshop;
    workshop.Open(folder, kUser, "fuzz", &dispatch);
    uint64_t size = UINT64_MAX;
    uint32_t time = 0;
    char where[512];
    std::memset(where, 'x', sizeof where);
    const bool installed = workshop.InstallInfo(7, &size, where, sizeof where, &time);
    Check(std::memchr(where, 0, sizeof where) != nullptr);
    // Only a mark beside its copy counts, with a size a download could have.
    Check(!installed || (placed && size <= kLocalItemMaxBytes && std::strstr(where, "0000000000000007")));
    Check(((workshop.State(7) & kStoreItemInstalled) != 0) == installed);
    Check(FileBytes(place + ".installed") == bytes);
    dispatch.Clear();
}

void Registry(const std::string& root, const std::vector<uint8_t>& bytes) {
    const std::string folder = Fresh(root, "lobby");
    const std::string path = folder + "/users", again = folder + "/users-again";
    constexpr int64_t kToday = 20000;
    Check(OsWriteFile(path, bytes.data(), bytes.size()));
    bool keptAside = false;
    const auto aside = [&keptAside](const std::string& damaged, const std::string&) {
        std::string moved;
        keptAside = OsKeepFileAside(damaged, moved);
        return keptAside;
    };
    UserRegistry registry([](const std::string&) {});
    registry.Load(path, aside, kToday);
    bool moved = false;
    Check(KeptOrAside(path, bytes, moved) && moved == keptAside);
    Check(registry.Count() <= UserRegistry::kMaxUsers && (!keptAside || registry.Count() == 0));
    if (keptAside)
        return;
    // A new user saved and read back: the same users, written the same way.
    LobbyPublicKey key{};
    key.fill(0x5a);
    const uint64_t user = UINT64_MAX;
    const bool room = registry.Register(user, key, kToday);
    Check(room || registry.Count() == UserRegistry::kMaxUsers);
    if (!room)
        return;
    Check(registry.Save());
    const std::vector<uint8_t> saved = FileBytes(path);
    Check(OsWriteFile(again, saved.data(), saved.size()));
    UserRegistry read([](const std::string&) {});
    read.Load(again, [](const std::string&, const std::string&) { return false; }, kToday);
    Check(read.Count() == registry.Count() && read.Find(user) && *read.Find(user) == key);
    Check(read.Register(user, key, kToday) && read.Save() && FileBytes(again) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("kelto-store-files-fuzz");
    static const bool placed = [] { return setenv("XDG_DATA_HOME", folder.path.c_str(), 1) == 0; }();
    if (!placed || size == 0 || folder.path.empty())
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 9) {
    case 0: Board(bytes); break;
    case 1: Item(bytes); break;
    case 2: Key(bytes); break;
    case 3: Profile(folder.path, bytes); break;
    case 4: Achievements(folder.path, bytes); break;
    case 5: Subscribed(folder.path, bytes); break;
    case 6: Installed(folder.path, true, bytes); break;
    case 7: Installed(folder.path, false, bytes); break;
    default: Registry(folder.path, bytes); break;
    }
    return 0;
}
