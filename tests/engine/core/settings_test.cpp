#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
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

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool SameRecord(const CSettings& a, const CSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

CSettings CustomSettings() {
    CSettings s;
    SetDefaultSettings(s);
    s.displayWidth = 1920;
    s.displayHeight = 1080;
    s.displayMode = 1;
    s.mouseSensitivity = 2.5f;
    s.qualityLevel = 2;
    s.musicVolume = 0.25f;
    s.padDeadZone = 3;
    s.backupDisplayMode = 2;
    return s;
}

// A well-formed file for a record, built the way the format says.
std::vector<uint8_t> FileFor(const CSettings& s, uint32_t version = 1) {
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
    void TearDown() override {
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
    SaveSettings(defaults);
    EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile);
}

TEST_F(SettingsTest, DamagedFilesBecomeDefaults) {
    CSettings defaults;
    SetDefaultSettings(defaults);
    const CSettings custom = CustomSettings();

    std::vector<uint8_t> version2 = FileFor(custom, 2);
    std::vector<uint8_t> shortFile = FileFor(custom);
    shortFile.resize(63);
    std::vector<uint8_t> badCrc = FileFor(custom);
    badCrc[60] ^= 0x01;
    std::vector<uint8_t> badRecord = FileFor(custom);
    badRecord[20] ^= 0x40;   // a flipped bit in the record, checksum left as it was
    std::vector<uint8_t> longer = FileFor(custom);
    longer.push_back(0xAB);

    struct Case {
        const char* name;
        bool exists;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    const Case cases[] = {
        {"missing", false, {}, false},
        {"empty", true, {}, false},
        {"version 2", true, version2, false},
        {"63 bytes", true, shortFile, false},
        {"version only", true, {0x01, 0x00, 0x00, 0x00}, false},
        {"wrong checksum", true, badCrc, false},
        {"damaged record", true, badRecord, false},
        {"valid", true, FileFor(custom), true},
        {"valid with trailing byte", true, longer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SettingsPath());
        if (c.exists)
            WriteBytes(SettingsPath(), c.bytes);
        g_SettingsWereReset = 0;
        CSettings record;
        std::memset(&record, 0x5A, sizeof record);

        EXPECT_EQ(LoadSettings(record), c.valid);
        if (c.valid) {
            EXPECT_TRUE(SameRecord(record, custom));
            EXPECT_EQ(g_SettingsWereReset, 0);
            EXPECT_EQ(ReadBytes(SettingsPath()), c.bytes) << "a valid file is left alone";
        } else {
            EXPECT_TRUE(SameRecord(record, defaults));
            EXPECT_EQ(g_SettingsWereReset, 1);
            EXPECT_EQ(ReadBytes(SettingsPath()), kDefaultFile) << "defaults are written at once";
        }
    }
}

TEST_F(SettingsTest, SaveThenLoadKeepsEveryField) {
    const CSettings custom = CustomSettings();
    SaveSettings(custom);
    CSettings loaded;
    SetDefaultSettings(loaded);
    EXPECT_TRUE(LoadSettings(loaded));
    EXPECT_TRUE(SameRecord(loaded, custom));
    EXPECT_EQ(g_SettingsWereReset, 0);
}

TEST_F(SettingsTest, UnwritableFolderStillGivesDefaults) {
    SetEngineFolders(dir / "missing", dir / "data");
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

struct Tables {
    std::vector<float> sin = std::vector<float>(kTrigTableSize);
    std::vector<float> cos = std::vector<float>(kTrigTableSize);
    std::vector<float> acos = std::vector<float>(kTrigTableSize);
    Tables() { ComputeTrigTables(sin.data(), cos.data(), acos.data()); }
};

const Tables& Computed() {
    static const Tables tables;
    return tables;
}

bool SameFloats(const float* a, const float* b) {
    return std::memcmp(a, b, sizeof(float) * kTrigTableSize) == 0;
}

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
        float angle = kTrigTwoPi * float(i);
        angle = angle / 80000.0f;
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
    CCrc32 crc;
    crc.Update(t.sin.data(), sizeof(float) * kTrigTableSize);
    crc.Update(t.cos.data(), sizeof(float) * kTrigTableSize);
    crc.Update(t.acos.data(), sizeof(float) * kTrigTableSize);
    EXPECT_EQ(crc.GetValue(), 0x280196B4u);
}

TEST_F(SettingsTest, TablesAreWrittenAndReadBack) {
    WriteTrigTables();
    const std::vector<uint8_t> file = ReadBytes(dir / "data/mt.bin");
    ASSERT_EQ(file.size(), 960000u);
    const Tables& t = Computed();
    EXPECT_EQ(std::memcmp(file.data(), t.sin.data(), 320000), 0);
    EXPECT_EQ(std::memcmp(file.data() + 320000, t.cos.data(), 320000), 0);
    EXPECT_EQ(std::memcmp(file.data() + 640000, t.acos.data(), 320000), 0);

    // The file is the source when it reads: mark one entry to see it arrive.
    std::vector<uint8_t> marked = file;
    const float mark = 0.5f;
    std::memcpy(marked.data() + 320000 + 4 * 7, &mark, 4);
    WriteBytes(dir / "data/mt.bin", marked);
    LoadTrigTables();
    ASSERT_NE(g_CosTable, nullptr);
    EXPECT_EQ(g_CosTable[7], 0.5f);
    EXPECT_TRUE(SameFloats(g_SinTable, t.sin.data()));
    EXPECT_TRUE(SameFloats(g_AcosTable, t.acos.data()));

    FreeTrigTables();
    EXPECT_EQ(g_SinTable, nullptr);
    EXPECT_EQ(g_CosTable, nullptr);
    EXPECT_EQ(g_AcosTable, nullptr);
}

TEST_F(SettingsTest, TablesAreComputedWhenTheFileFails) {
    const Tables& t = Computed();
    struct Case {
        const char* name;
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
        std::filesystem::remove_all(dir / "data/mt.bin");
        SetEngineFolders(dir.path(), dir / "data");
        c.prepare(dir);
        if (c.writeFirst)
            WriteTrigTables();
        LoadTrigTables();
        ASSERT_NE(g_SinTable, nullptr);
        EXPECT_TRUE(SameFloats(g_SinTable, t.sin.data()));
        EXPECT_TRUE(SameFloats(g_CosTable, t.cos.data()));
        EXPECT_TRUE(SameFloats(g_AcosTable, t.acos.data()));
    }
}
