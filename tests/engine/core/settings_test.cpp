/*
 * Checks how the settings record is stored in settings.bin and how the trigonometry tables reach
 * memory, read from mt.bin or computed. The fixture points the engine at a fresh folder and puts
 * the global state back after each test. The settings tests mostly write a file themselves, sound
 * or spoiled, then load or save and look at the record, the file, the copies kept aside and the
 * log. The table tests compare with one set computed once per process, mostly bit by bit, because
 * lockstep play relies on identical tables.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "platform/os/user_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// "settings.bin" holding the defaults, worked out by hand: version 1, the
// 14 fields, then the checksum 0x21F6FEB7 (start 313581, no final inversion).
const std::vector<uint8_t> kDefaultFile = {
    0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x10, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xB7, 0xFE, 0xF6, 0x21,
};

// A file that cannot be opened reads as no bytes, just like an empty one, so tests that care about
// the difference ask for its existence as well.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so the bytes are in the file before the next
// engine call reads it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Compares bits rather than values, so a NaN equals itself and 0.0 differs from -0.0.
bool SameRecord(const CSettings& a, const CSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The changed fields all differ from their defaults and stay in range. A load that fell back to
// the defaults is therefore noticed, and a load of this record repairs nothing.
CSettings CustomSettings() {
    CSettings s;
    SetDefaultSettings(s);
    s.displayWidth = 1920;
    s.displayHeight = 1080;
    s.displayMode = 1;
    s.mouseSensitivity = 1.5f;
    s.qualityLevel = 0;
    s.musicVolume = 0.25f;
    s.padDeadZone = 3;
    s.backupDisplayMode = 2;
    return s;
}

// A well-formed file for a record, built the way the format says.
std::vector<uint8_t> FileFor(const CSettings& s, uint32_t version = 1) {
    // The 64 bytes are the version at 0, the 56-byte record at 4 and the checksum at 60. The
    // checksum covers the 60 bytes before it, version included, so it has to be worked out last.
    std::vector<uint8_t> bytes(64);
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, &s, 56);
    CCrc32 crc;
    crc.Update(bytes.data(), 60);
    const uint32_t value = crc.GetValue();
    std::memcpy(bytes.data() + 60, &value, 4);
    return bytes;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "data");
        SetEngineFolders(dir.path(), dir / "data");
        g_SettingsWereReset = 0;
    }
    // The hold, the save fault, the tables and the folders are process-wide. Left set, they would
    // change what the next test reads or writes.
    void TearDown() override {
        HoldSettingsFile(false);
        OsSetSaveFault(nullptr);
        FreeTrigTables();
        SetEngineFolders("", "");
        g_SettingsWereReset = 0;
    }
    std::string SettingsPath() const { return dir / "settings.bin"; }
    TempDir dir;
};

}  // namespace

TEST_F(SettingsTest, SavedDefaultsMatchTheFixedBytes) {
    CSettings defaults;
    SetDefaultSettings(defaults);
    // Saving is compared with fixed bytes rather than by loading again, since a format change made
    // in both saving and loading would pass a round trip.
    SaveSettings(defaults);
    EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile);
}

TEST_F(SettingsTest, DamagedFilesAreKeptAsideAndNewerOnesLeftAlone) {
    CSettings defaults;
    SetDefaultSettings(defaults);
    const CSettings custom = CustomSettings();

    // A later version's file: its own length, version word first, checksum last.
    std::vector<uint8_t> newer = FileFor(custom, 2);
    // The eight extra bytes go between the record and the old checksum, making 72 bytes. The
    // checksum is then worked out again over the first 68 and stored in the last 4, so the file is
    // sound in all but its unknown version.
    newer.insert(newer.begin() + 60, {1, 2, 3, 4, 5, 6, 7, 8});
    {
        CCrc32 crc;
        crc.Update(newer.data(), newer.size() - 4);
        const uint32_t value = crc.GetValue();
        std::memcpy(newer.data() + newer.size() - 4, &value, 4);
    }
    std::vector<uint8_t> newerDamaged = newer;
    // With its checksum no longer matching, the version word cannot be believed either: this file
    // counts as damaged, not as newer.
    newerDamaged[10] ^= 0x01;
    std::vector<uint8_t> version0 = FileFor(custom, 0);
    std::vector<uint8_t> shortFile = FileFor(custom);
    shortFile.resize(63);
    std::vector<uint8_t> badCrc = FileFor(custom);
    // Byte 60 is the first byte of the stored checksum; the record itself is untouched.
    badCrc[60] ^= 0x01;
    std::vector<uint8_t> badRecord = FileFor(custom);
    badRecord[20] ^= 0x40;   // a flipped bit in the record, checksum left as it was
    std::vector<uint8_t> longer = FileFor(custom);
    // The checksum is still found at byte 60, so a byte after it does no harm and the file is
    // accepted.
    longer.push_back(0xAB);

    // Taken means the file's record is used. The other three load the defaults: Replaced writes
    // them where no file was, KeptAside first renames the bad file, and LeftAlone keeps them in
    // memory without touching the file.
    enum Outcome { Taken, Replaced, KeptAside, LeftAlone };
    struct Case {
        const char* name;
        bool exists;
        std::vector<uint8_t> bytes;
        Outcome outcome;
    };
    const Case cases[] = {
        {"missing", false, {}, Replaced},
        {"empty", true, {}, KeptAside},
        {"version 2 of its own length", true, newer, LeftAlone},
        {"version 2 with a wrong checksum", true, newerDamaged, KeptAside},
        {"version 0", true, version0, KeptAside},
        {"63 bytes", true, shortFile, KeptAside},
        {"version only", true, {0x01, 0x00, 0x00, 0x00}, KeptAside},
        {"wrong checksum", true, badCrc, KeptAside},
        {"damaged record", true, badRecord, KeptAside},
        {"valid", true, FileFor(custom), Taken},
        {"valid with trailing byte", true, longer, Taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SettingsPath());
        // The ".bad" name has to be free for each case, or the next damaged file would be kept
        // under a numbered name and the checks below would read an old copy.
        std::filesystem::remove(SettingsPath() + ".bad");
        if (c.exists)
            WriteBytes(SettingsPath(), c.bytes);
        g_SettingsWereReset = 0;
        CSettings record;
        // Filling the record with a odd pattern first shows up any field that loading leaves
        // unset.
        std::memset(&record, 0x5A, sizeof record);

        EXPECT_EQ(LoadSettings(record), c.outcome == Taken);
        EXPECT_TRUE(SameRecord(record, c.outcome == Taken ? custom : defaults));
        // The flag is raised whenever the defaults were used, also for a missing file and for a
        // newer version's file.
        EXPECT_EQ(g_SettingsWereReset, c.outcome == Taken ? 0 : 1);
        switch (c.outcome) {
        case Taken:
        case LeftAlone:
            EXPECT_EQ(ReadBytes(SettingsPath()), c.bytes) << "the file is left as it is";
            EXPECT_FALSE(std::filesystem::exists(SettingsPath() + ".bad"));
            break;
        case Replaced:
            EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile) << "defaults are written at once";
            break;
        case KeptAside:
            EXPECT_EQ(ReadBytes(SettingsPath() + ".bad"), c.bytes) << "the damaged file is kept";
            EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile) << "then the defaults are written";
            EXPECT_NE(ReadText(dir / "log.txt").find("settings.bin is damaged; kept as "), std::string::npos);
            break;
        }
        // A newer version's file is never written over, whatever is saved.
        if (c.outcome == LeftAlone) {
            SaveSettings(custom);
            EXPECT_EQ(ReadBytes(SettingsPath()), c.bytes);
        }
    }
    EXPECT_NE(ReadText(dir / "log.txt").find("settings.bin is of a newer version (2); it is left as it is"),
              std::string::npos);
}

TEST_F(SettingsTest, ASaveOverADamagedFileKeepsItAsideFirst) {
    WriteBytes(SettingsPath(), {9, 9, 9});
    // No load comes first: saving by itself has to look at the file already there and move it
    // aside when it is damaged.
    SaveSettings(CustomSettings());
    EXPECT_EQ(ReadBytes(SettingsPath() + ".bad"), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(ReadBytes(SettingsPath()), FileFor(CustomSettings()));
}

// The start-up path over a damaged file: read while held, the display chosen
// and saved, then a later change of the volume.
TEST_F(SettingsTest, AfterADamagedFileIsKeptAsideLaterSavesKeepWhatWasChosen) {
    WriteBytes(SettingsPath(), {7, 7, 7, 7, 7, 7, 7, 7, 7});
    HoldSettingsFile(true);
    CSettings started;
    EXPECT_FALSE(LoadSettings(started));
    started.displayMode = 1;
    started.displayWidth = 1280;
    started.displayHeight = 720;
    // This save comes while the file is still held and after it was found damaged. It must reach
    // the disk all the same, or the load below would bring back the defaults.
    SaveSettings(started);
    HoldSettingsFile(false);

    CSettings changed;
    ASSERT_TRUE(LoadSettings(changed)) << "the start-up's values were saved";
    changed.musicVolume = 0.3f;
    SaveSettings(changed);

    CSettings read;
    ASSERT_TRUE(LoadSettings(read));
    EXPECT_EQ(read.displayMode, 1u) << "a window, as the start-up chose";
    EXPECT_EQ(read.displayWidth, 1280u);
    EXPECT_EQ(read.displayHeight, 720u);
    EXPECT_EQ(read.musicVolume, 0.3f);
    EXPECT_EQ(ReadBytes(SettingsPath() + ".bad"), (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(ReadText(dir / "log.txt").find("could not be kept aside"), std::string::npos);
}

TEST_F(SettingsTest, EveryDamagedFileIsKeptUnderItsOwnNameUpToTheLimit) {
    std::vector<std::string> kept;
    // Nine names are available, ".bad" and then ".bad.2" to ".bad.9". The first byte of each file
    // is its round number, so a copy that overwrote an earlier one would be noticed. The tenth
    // file finds no free name and stays in place, and no defaults are written over it.
    for (int32_t n = 1; n <= 10; ++n) {
        WriteBytes(SettingsPath(), {uint8_t(n), 1, 2});
        CSettings record;
        EXPECT_FALSE(LoadSettings(record)) << n;
        kept.push_back(n == 1 ? SettingsPath() + ".bad" : SettingsPath() + ".bad." + std::to_string(n));
    }
    for (int32_t n = 1; n <= 9; ++n)
        EXPECT_EQ(ReadBytes(kept[size_t(n - 1)]), (std::vector<uint8_t>{uint8_t(n), 1, 2})) << n;
    EXPECT_FALSE(std::filesystem::exists(kept[9])) << "bounded";
    EXPECT_EQ(ReadBytes(SettingsPath()), (std::vector<uint8_t>{10, 1, 2})) << "with no name left it stays";
    EXPECT_NE(ReadText(dir / "log.txt").find("could not be kept aside; it is left as it is"), std::string::npos);
}

TEST_F(SettingsTest, AFolderInTheFilesPlaceIsKeptAside) {
    // The folder is not empty, so finding "inside" under the new name proves that it was moved
    // whole rather than deleted and made anew.
    std::filesystem::create_directories(SettingsPath() + "/inside");
    CSettings record;
    EXPECT_FALSE(LoadSettings(record));
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath() + ".bad/inside"));
    EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile);
}

TEST_F(SettingsTest, OutOfRangeFieldsTakeTheirDefaultsAndTheRestIsKept) {
    const struct {
        const char* name;
        // The spoiling is applied to the custom record before it is written, and the matching
        // change to a second custom record gives the expected result. Fields other than the
        // repaired ones must therefore keep their custom values.
        void (*spoil)(CSettings&);
        void (*expect)(CSettings&);  // what the repaired record then holds, from the custom one
        const char* logged;
    } cases[] = {
        {"NaN sensitivity", [](CSettings& s) { s.mouseSensitivity = std::numeric_limits<float>::quiet_NaN(); },
         [](CSettings& s) { s.mouseSensitivity = 1.0f; }, "mouse sensitivity"},
        {"sensitivity 0", [](CSettings& s) { s.mouseSensitivity = 0.0f; },
         [](CSettings& s) { s.mouseSensitivity = 1.0f; }, "mouse sensitivity"},
        {"infinite volume", [](CSettings& s) { s.masterVolume = std::numeric_limits<float>::infinity(); },
         [](CSettings& s) { s.masterVolume = 1.0f; }, "master volume"},
        {"negative music volume", [](CSettings& s) { s.musicVolume = -0.5f; },
         [](CSettings& s) { s.musicVolume = 1.0f; }, "music volume"},
        {"effects volume 4294967295", [](CSettings& s) { std::memset(&s.effectsVolume, 0xFF, 4); },
         [](CSettings& s) { s.effectsVolume = 1.0f; }, "effects volume"},
        {"quality 4294967295", [](CSettings& s) { s.qualityLevel = 4294967295u; },
         [](CSettings& s) { s.qualityLevel = 1; }, "quality"},
        {"dead zone 4294967295", [](CSettings& s) { s.padDeadZone = 4294967295u; },
         [](CSettings& s) { s.padDeadZone = 16; }, "pad dead zone"},
        {"width 100000", [](CSettings& s) { s.displayWidth = 100000; },
         [](CSettings& s) { s.displayWidth = 0; }, "display width"},
        {"display mode 7", [](CSettings& s) { s.displayMode = 7; },
         [](CSettings& s) { s.displayMode = 2; }, "display mode"},
        {"half a backup", [](CSettings& s) { s.backupDisplayMode = -1; s.backupDisplayWidth = 800; },
         [](CSettings& s) {
             // The three backup fields are repaired as a group. A mode of -1 stands for no backup,
             // which a width of 800 contradicts, so all three go back to 0, 0 and -1.
             s.backupDisplayWidth = 0;
             s.backupDisplayHeight = 0;
             s.backupDisplayMode = -1;
         },
         "display backup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each case, so a message found afterwards belongs to this case
        // and not to an earlier one.
        std::filesystem::remove(dir / "log.txt");
        CSettings stored = CustomSettings();
        c.spoil(stored);
        // FileFor works out the checksum over the spoiled record, so the file passes as whole and
        // the range checks alone can catch the bad field.
        WriteBytes(SettingsPath(), FileFor(stored));
        CSettings expected = CustomSettings();
        c.expect(expected);

        CSettings loaded;
        EXPECT_TRUE(LoadSettings(loaded)) << "the file passed its tests; only the field is repaired";
        EXPECT_TRUE(SameRecord(loaded, expected));
        EXPECT_NE(ReadText(dir / "log.txt").find(std::string("out-of-range fields take their defaults: ") + c.logged),
                  std::string::npos);
    }
}

TEST_F(SettingsTest, SavingTheSameSettingsWritesNothingAndAFailedSaveKeepsTheFile) {
    const CSettings custom = CustomSettings();
    SaveSettings(custom);
    const auto written = std::filesystem::last_write_time(SettingsPath());
    struct stat before;
    ASSERT_EQ(stat(SettingsPath().c_str(), &before), 0);
    SaveSettings(custom);
    struct stat after;
    ASSERT_EQ(stat(SettingsPath().c_str(), &after), 0);
    // The inode tells a replaced file from an untouched one even where two saves fall within one
    // tick of the file time.
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged file is not rewritten";
    EXPECT_EQ(std::filesystem::last_write_time(SettingsPath()), written);

    // The disk is full: the old settings stay whole and the log says why.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    CSettings changed = custom;
    changed.musicVolume = 0.5f;
    // The fault makes the write step answer ENOSPC. SaveSettings returns nothing, so the failure
    // is seen in the log and in the unchanged file.
    SaveSettings(changed);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(ReadBytes(SettingsPath()), FileFor(custom));
    EXPECT_NE(ReadText(dir / "log.txt").find("settings.bin: write: No space left on device"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the whole list is
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "log.txt", "settings.bin"})) << "no temporary file is left";
    CSettings loaded;
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_TRUE(SameRecord(loaded, custom));
}

TEST_F(SettingsTest, WhileHeldTheFileIsReadOnce) {
    SaveSettings(CustomSettings());
    HoldSettingsFile(true);
    CSettings first;
    ASSERT_TRUE(LoadSettings(first));
    // Changed behind the engine's back: a held file is not read again...
    CSettings other = CustomSettings();
    other.qualityLevel = 1;
    // The new file is sound and differs in its quality level, so whichever record comes back tells
    // whether the file was read again.
    WriteBytes(SettingsPath(), FileFor(other));
    CSettings second;
    ASSERT_TRUE(LoadSettings(second));
    EXPECT_TRUE(SameRecord(second, first));
    HoldSettingsFile(false);
    // ...and once let go, the file is the authority again.
    ASSERT_TRUE(LoadSettings(second));
    EXPECT_TRUE(SameRecord(second, other));
}

TEST_F(SettingsTest, ResettingTheDisplayKeepsAStoredBackup) {
    CSettings s = CustomSettings();
    // 0, 0 and -1 together mean that no backup is stored, which is the state in which a reset may
    // save the current display.
    s.backupDisplayWidth = 0;
    s.backupDisplayHeight = 0;
    s.backupDisplayMode = -1;
    ResetDisplaySettings(s);
    EXPECT_EQ(s.displayWidth, 0u);
    EXPECT_EQ(s.displayHeight, 0u);
    EXPECT_EQ(s.displayMode, 0u);
    EXPECT_EQ(s.backupDisplayWidth, 1920u);
    EXPECT_EQ(s.backupDisplayHeight, 1080u);
    EXPECT_EQ(s.backupDisplayMode, 1);
    // The display is now 0 by 0 in mode 0. Backing it up again would overwrite the 1920 by 1080
    // that the first reset saved.
    ResetDisplaySettings(s);
    EXPECT_EQ(s.backupDisplayWidth, 1920u) << "a second reset keeps the first backup";
    EXPECT_EQ(s.mouseSensitivity, 1.5f) << "nothing else changes";
}

TEST_F(SettingsTest, SaveThenLoadKeepsEveryField) {
    const CSettings custom = CustomSettings();
    SaveSettings(custom);
    CSettings loaded;
    // The record starts from the defaults, so a load that answered true without filling it would
    // fail the comparison.
    SetDefaultSettings(loaded);
    EXPECT_TRUE(LoadSettings(loaded));
    EXPECT_TRUE(SameRecord(loaded, custom));
    EXPECT_EQ(g_SettingsWereReset, 0);
}

TEST_F(SettingsTest, UnwritableFolderStillGivesDefaults) {
    SetEngineFolders(dir / "missing", dir / "data");
    // Starting from custom values proves that the failed load really writes the defaults into the
    // record.
    CSettings record = CustomSettings();
    EXPECT_FALSE(LoadSettings(record));
    CSettings defaults;
    SetDefaultSettings(defaults);
    EXPECT_TRUE(SameRecord(record, defaults));
    EXPECT_EQ(g_SettingsWereReset, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// ---- trigonometry tables ----

namespace {

// The vectors get their full size from the member initialisers, which run before the constructor
// body hands their storage to ComputeTrigTables.
struct Tables {
    std::vector<float> sin = std::vector<float>(kTrigTableSize);
    std::vector<float> cos = std::vector<float>(kTrigTableSize);
    std::vector<float> acos = std::vector<float>(kTrigTableSize);
    Tables() { ComputeTrigTables(sin.data(), cos.data(), acos.data()); }
};

// The tables are built on the first call and shared by the later ones; being const, they cannot be
// changed by one test for another.
const Tables& Computed() {
    static const Tables tables;
    return tables;
}

bool SameFloats(const float* a, const float* b) {
    return std::memcmp(a, b, sizeof(float) * kTrigTableSize) == 0;
}

// Counts the f32 steps between two values by comparing their bits as integers. Negative floats run
// backwards in that order, so they are mirrored around zero: -0.0 becomes 0, the same as +0.0, and
// the smallest negative value becomes -1. Neighbouring floats are then 1 apart, across zero as
// well.
int32_t UlpDistance(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = INT32_MIN - ia;
    if (ib < 0)
        ib = INT32_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

}  // namespace

TEST(TrigTables, KnownEntries) {
    const Tables& t = Computed();
    EXPECT_EQ(t.sin[0], 0.0f);
    EXPECT_EQ(t.cos[0], 1.0f);
    // Entry i stands for the angle 2 pi * i / 80000, so 20000 is a quarter turn, 40000 a half and
    // 60000 three quarters. The acos table runs over arguments instead, from -1 at entry 0 through
    // 0 at entry 40000.
    EXPECT_EQ(t.sin[20000], 1.0f);
    EXPECT_EQ(t.acos[0], 3.14159274f) << "acos(-1) = pi";
    EXPECT_EQ(t.acos[40000], 1.57079637f) << "acos(0) = pi/2";
    EXPECT_EQ(t.cos[40000], -1.0f);
    EXPECT_EQ(t.sin[60000], -1.0f);
    EXPECT_EQ(t.cos[20000], -4.37113883e-08f) << "the f32 angle lies just past pi/2";
}

TEST(TrigTables, EveryEntryIsTheRoundedValue) {
    // The angles and arguments are formed in f32; the stored value is the f64
    // function rounded to f32. The C library may round the last f32 bit
    // differently on other machines, so it is allowed one unit here; the exact
    // bits are pinned by the checksum test.
    const Tables& t = Computed();
    int32_t worst = 0;
    for (int i = 0; i < kTrigTableSize; ++i) {
        // The product is rounded to f32 before the division. Dividing first, or working in f64,
        // could give a neighbouring angle and so a different table entry.
        float angle = kTrigTwoPi * float(i);
        angle = angle / 80000.0f;
        // The last argument is 159998 / 80000 - 1 = 0.999975, so the table stops just short of 1.
        float arg = float(2 * i) / 80000.0f;
        arg = arg - 1.0f;
        worst = std::max(worst, UlpDistance(t.sin[i], float(std::sin(double(angle)))));
        worst = std::max(worst, UlpDistance(t.cos[i], float(std::cos(double(angle)))));
        worst = std::max(worst, UlpDistance(t.acos[i], float(std::acos(double(arg)))));
    }
    EXPECT_LE(worst, 1);
}

TEST(TrigTables, BitsArePinned) {
    // Lockstep play reads these tables: any change of a single bit is a change
    // of the game and must be deliberate.
    const Tables& t = Computed();
    // One checksum runs over all three tables, so their order counts: sine, cosine, arc cosine, as
    // they lie in mt.bin.
    CCrc32 crc;
    crc.Update(t.sin.data(), sizeof(float) * kTrigTableSize);
    crc.Update(t.cos.data(), sizeof(float) * kTrigTableSize);
    crc.Update(t.acos.data(), sizeof(float) * kTrigTableSize);
    EXPECT_EQ(crc.GetValue(), 0x280196B4u);
    EXPECT_EQ(kTrigTablesCrc, 0x280196B4u) << "the file check uses the same value";
}

TEST_F(SettingsTest, TablesAreWrittenAndReadBackOnlyWhenWhole) {
    WriteTrigTables();
    const std::vector<uint8_t> file = ReadBytes(dir / "data/mt.bin");
    // Three tables of 80000 floats at 4 bytes each make 960000 bytes, so the second starts at
    // 320000 and the third at 640000.
    ASSERT_EQ(file.size(), 960000u);
    const Tables& t = Computed();
    EXPECT_EQ(std::memcmp(file.data(), t.sin.data(), 320000), 0);
    EXPECT_EQ(std::memcmp(file.data() + 320000, t.cos.data(), 320000), 0);
    EXPECT_EQ(std::memcmp(file.data() + 640000, t.acos.data(), 320000), 0);
    EXPECT_TRUE(LoadTrigTables()) << "a whole file is read";
    ASSERT_NE(g_CosTable, nullptr);
    EXPECT_TRUE(SameFloats(g_CosTable, t.cos.data()));

    // One changed entry would split lockstep play: such a file is not used.
    std::vector<uint8_t> marked = file;
    const float mark = 0.5f;
    // This replaces entry 7 of the cosine table, at byte 320028. The length stays right, so a
    // check of the size alone would accept the file.
    std::memcpy(marked.data() + 320000 + 4 * 7, &mark, 4);
    WriteBytes(dir / "data/mt.bin", marked);
    // False means that the file was not used, not that there are no tables: all three are computed
    // instead and must match bit for bit.
    EXPECT_FALSE(LoadTrigTables());
    EXPECT_TRUE(SameFloats(g_SinTable, t.sin.data()));
    EXPECT_TRUE(SameFloats(g_CosTable, t.cos.data()));
    EXPECT_TRUE(SameFloats(g_AcosTable, t.acos.data()));
    // Written again from the loaded tables, the file is whole once more.
    WriteTrigTables();
    EXPECT_EQ(ReadBytes(dir / "data/mt.bin"), file);
    EXPECT_TRUE(LoadTrigTables());

    FreeTrigTables();
    EXPECT_EQ(g_SinTable, nullptr);
    EXPECT_EQ(g_CosTable, nullptr);
    EXPECT_EQ(g_AcosTable, nullptr);
}

TEST_F(SettingsTest, TablesAreComputedWhenTheFileFails) {
    const Tables& t = Computed();
    struct Case {
        const char* name;
        // The folder is passed in because lambdas that capture nothing are needed here; others do
        // not convert to a plain function pointer.
        void (*prepare)(const TempDir& dir);
        bool writeFirst;   // engine start-up writes the file before it reads it
    };
    const Case cases[] = {
        // A folder in the file's place: neither written nor read, even as root.
        {"mt.bin unwritable", [](const TempDir& d) { std::filesystem::create_directories(d / "data/mt.bin"); }, true},
        {"data folder missing", [](const TempDir& d) { SetEngineFolders(d.path(), d / "nowhere"); }, true},
        {"short file", [](const TempDir& d) { WriteBytes(d / "data/mt.bin", std::vector<uint8_t>(959999, 0)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a folder under this name and the second points the engine
        // elsewhere, so both are undone before the next case is prepared.
        std::filesystem::remove_all(dir / "data/mt.bin");
        SetEngineFolders(dir.path(), dir / "data");
        c.prepare(dir);
        // The short file is one byte under the full 960000. Writing first would replace it with a
        // whole one and the case would no longer test anything.
        if (c.writeFirst)
            WriteTrigTables();
        EXPECT_FALSE(LoadTrigTables());
        ASSERT_NE(g_SinTable, nullptr);
        EXPECT_TRUE(SameFloats(g_SinTable, t.sin.data()));
        EXPECT_TRUE(SameFloats(g_CosTable, t.cos.data()));
        EXPECT_TRUE(SameFloats(g_AcosTable, t.acos.data()));
    }
}
