#include "engine/core/settings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "engine/core/little_endian.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "platform/os/user_file.h"

// Both files are raw little-endian records, and the tables must come out with
// the same bits everywhere: no excess precision (x87), no fused operations.
static_assert(std::endian::native == std::endian::little, "files are written as raw little-endian records");
static_assert(FLT_EVAL_METHOD == 0, "the trigonometry tables need strict f32 and f64 arithmetic");

CSettings g_Settings;
uint8_t g_SettingsWereReset = 0;

float* g_SinTable = nullptr;
float* g_CosTable = nullptr;
float* g_AcosTable = nullptr;

namespace {

constexpr const char* kSettingsFile = "settings.bin";
constexpr const char* kTrigFile = "mt.bin";
constexpr size_t kTrigRunBytes = sizeof(float) * kTrigTableSize;
constexpr size_t kTrigFileSize = 3 * kTrigRunBytes;

// Own sine, cosine and arc cosine in f64, so the tables never depend on the C
// library of the machine. Each is accurate to a few f64 units in the last place,
// far below the f32 rounding of the stored value.

// pi / 2 split so that k * kHalfPiHigh is exact for small k (Cody and Waite).
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPiDouble = 0x1.921fb54442d18p+1;
constexpr double kHalfPiDouble = 0x1.921fb54442d18p+0;

// Taylor series on |r| <= pi/4, Horner form in r^2; the first omitted terms are
// below 1e-21.
double SinKernel(double r) {
    const double r2 = r * r;
    double p = -1.0 / 121645100408832000.0;   // -1/19!
    p = 1.0 / 355687428096000.0 + r2 * p;    // 1/17!
    p = -1.0 / 1307674368000.0 + r2 * p;     // -1/15!
    p = 1.0 / 6227020800.0 + r2 * p;         // 1/13!
    p = -1.0 / 39916800.0 + r2 * p;          // -1/11!
    p = 1.0 / 362880.0 + r2 * p;             // 1/9!
    p = -1.0 / 5040.0 + r2 * p;              // -1/7!
    p = 1.0 / 120.0 + r2 * p;                // 1/5!
    p = -1.0 / 6.0 + r2 * p;                 // -1/3!
    return r + r * (r2 * p);
}

double CosKernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 2432902008176640000.0;   // 1/20!
    p = -1.0 / 6402373705728000.0 + r2 * p;  // -1/18!
    p = 1.0 / 20922789888000.0 + r2 * p;     // 1/16!
    p = -1.0 / 87178291200.0 + r2 * p;       // -1/14!
    p = 1.0 / 479001600.0 + r2 * p;          // 1/12!
    p = -1.0 / 3628800.0 + r2 * p;           // -1/10!
    p = 1.0 / 40320.0 + r2 * p;              // 1/8!
    p = -1.0 / 720.0 + r2 * p;               // -1/6!
    p = 1.0 / 24.0 + r2 * p;                 // 1/4!
    p = -0.5 + r2 * p;                       // -1/2!
    return 1.0 + r2 * p;
}

// x in [0, 8): the quarter turn k nearest to x and the remainder r = x - k pi/2.
void ReduceQuarterTurns(double x, int& quarter, double& r) {
    const int k = static_cast<int>(x * kTwoOverPi + 0.5);
    // x is an f32 and k * kHalfPiHigh has at most 36 bits, so the first
    // difference is exact; the low part then brings the remainder to f64 accuracy.
    r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    quarter = k & 3;
}

double TableSin(double x) {
    int quarter;
    double r;
    ReduceQuarterTurns(x, quarter, r);
    switch (quarter) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
    }
}

double TableCos(double x) {
    int quarter;
    double r;
    ReduceQuarterTurns(x, quarter, r);
    switch (quarter) {
    case 0: return CosKernel(r);
    case 1: return -SinKernel(r);
    case 2: return -CosKernel(r);
    default: return SinKernel(r);
    }
}

// asin z for |z| <= 0.5 by its series; the terms fall by at least 4 each, so 30
// of them reach far below f64 precision.
double AsinSmall(double z) {
    constexpr int kTerms = 30;
    double coefficient[kTerms];
    // (2n)! / (4^n (n!)^2 (2n + 1)), built by its ratio between neighbours.
    double c = 1.0;
    coefficient[0] = 1.0;
    for (int n = 1; n < kTerms; ++n) {
        c = c * (2.0 * n - 1.0) / (2.0 * n);
        coefficient[n] = c / (2.0 * n + 1.0);
    }
    const double z2 = z * z;
    double p = coefficient[kTerms - 1];
    for (int n = kTerms - 2; n >= 0; --n)
        p = coefficient[n] + z2 * p;
    return z * p;
}

double TableAcos(double t) {
    if (t > 0.5)
        return 2.0 * AsinSmall(std::sqrt((1.0 - t) * 0.5));   // 1 - t is exact here
    if (t < -0.5)
        return kPiDouble - 2.0 * AsinSmall(std::sqrt((1.0 + t) * 0.5));
    return kHalfPiDouble - AsinSmall(t);
}

float* AllocTable() { return static_cast<float*>(std::malloc(kTrigRunBytes)); }

}  // namespace

void SetDefaultSettings(CSettings& settings) {
    std::memset(&settings, 0, sizeof settings);
    settings.settingsWord = 3;
    settings.displayWidth = 0;
    settings.displayHeight = 0;
    settings.reserved = 0;
    settings.displayMode = 0;
    settings.mouseSensitivity = 1.0f;
    settings.qualityLevel = 1;
    settings.effectsVolume = 1.0f;
    settings.musicVolume = 1.0f;
    settings.masterVolume = 1.0f;
    settings.padDeadZone = 16;
    settings.backupDisplayWidth = 0;
    settings.backupDisplayHeight = 0;
    settings.backupDisplayMode = -1;
}

std::string RepairSettings(CSettings& settings) {
    CSettings defaults;
    SetDefaultSettings(defaults);
    std::string repaired;
    auto repair = [&repaired](bool valid, const char* name, auto& field, auto value) {
        if (valid)
            return;
        field = value;
        repaired += repaired.empty() ? name : std::string(", ") + name;
    };
    auto inRange = [](float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; };
    CSettings& s = settings;
    repair(s.displayWidth <= kMaxDisplaySide, "display width", s.displayWidth, defaults.displayWidth);
    repair(s.displayHeight <= kMaxDisplaySide, "display height", s.displayHeight, defaults.displayHeight);
    // A maximised window starts on any display, as the renderer takes a bad mode.
    repair(s.displayMode <= 2, "display mode", s.displayMode, 2u);
    repair(inRange(s.mouseSensitivity, kMinMouseSensitivity, kMaxMouseSensitivity), "mouse sensitivity",
           s.mouseSensitivity, defaults.mouseSensitivity);
    repair(s.qualityLevel <= kMaxQualityLevel, "quality", s.qualityLevel, defaults.qualityLevel);
    repair(inRange(s.effectsVolume, 0.0f, 1.0f), "effects volume", s.effectsVolume, defaults.effectsVolume);
    repair(inRange(s.musicVolume, 0.0f, 1.0f), "music volume", s.musicVolume, defaults.musicVolume);
    repair(inRange(s.masterVolume, 0.0f, 1.0f), "master volume", s.masterVolume, defaults.masterVolume);
    repair(s.padDeadZone <= kMaxPadDeadZone, "pad dead zone", s.padDeadZone, defaults.padDeadZone);
    // The backup is one record: none (0, 0, -1) or a whole display.
    const bool noBackup = s.backupDisplayWidth == 0 && s.backupDisplayHeight == 0 && s.backupDisplayMode == -1;
    const bool wholeBackup = s.backupDisplayWidth <= kMaxDisplaySide && s.backupDisplayHeight <= kMaxDisplaySide &&
                             s.backupDisplayMode >= 0 && s.backupDisplayMode <= 2;
    if (!noBackup && !wholeBackup) {
        s.backupDisplayWidth = defaults.backupDisplayWidth;
        s.backupDisplayHeight = defaults.backupDisplayHeight;
        repair(false, "display backup", s.backupDisplayMode, defaults.backupDisplayMode);
    }
    return repaired;
}

void ResetDisplaySettings(CSettings& settings) {
    if (settings.backupDisplayWidth == 0 && settings.backupDisplayHeight == 0 && settings.backupDisplayMode == -1) {
        settings.backupDisplayWidth = settings.displayWidth;
        settings.backupDisplayHeight = settings.displayHeight;
        settings.backupDisplayMode = int32_t(settings.displayMode);
    }
    settings.displayWidth = 0;
    settings.displayHeight = 0;
    settings.displayMode = 0;
}

namespace {

enum class SettingsFileKind : uint8_t {
    Missing,
    Valid,      // version 1 whose checksum holds
    Newer,      // a later version's file (version above 1, checksum over all but its last word holds)
    Damaged,    // anything else that could be read: kept aside before defaults replace it
    Unreadable, // exists but cannot be read: left as it is
};

// What this process last read or wrote of "settings.bin". While the file is
// held (engine start-up, where several devices ask for the settings) it is
// trusted, so the disk sees one read and only changed bytes are written.
struct SettingsFileCache {
    std::string path;               // the file described; empty = nothing known
    SettingsFileKind kind = SettingsFileKind::Missing;
    CSettings record;               // Valid: the record, fields repaired
    std::vector<uint8_t> bytes;     // Valid: the file's bytes as they are on disk
};

SettingsFileCache g_settingsFile;
bool g_settingsHeld = false;

std::array<uint8_t, kSettingsFileSize> EncodeSettings(const CSettings& settings) {
    std::array<uint8_t, kSettingsFileSize> bytes;
    WriteLittleU32(bytes.data(), kSettingsVersion);
    std::memcpy(bytes.data() + 4, &settings, sizeof settings);
    CCrc32 crc;
    crc.Update(bytes.data(), 60);
    WriteLittleU32(bytes.data() + 60, crc.GetValue());
    return bytes;
}

bool ChecksumHolds(const std::vector<uint8_t>& bytes, size_t covered) {
    CCrc32 crc;
    crc.Update(bytes.data(), covered);
    return ReadLittleU32(bytes.data() + covered) == crc.GetValue();
}

// Reads and sorts the file at path into the cache; repaired fields are logged.
// No file is changed here.
void ReadSettingsFile(const std::string& path) {
    SettingsFileCache& cache = g_settingsFile;
    cache = SettingsFileCache();
    cache.path = path;
    std::vector<uint8_t> bytes;
    const OsReadResult result = OsReadUserFile(path, kSettingsMaxFileBytes, bytes);
    if (result == OsReadResult::Missing) {
        cache.kind = SettingsFileKind::Missing;
        return;
    }
    if (result == OsReadResult::Failed) {
        LogMessagef("%s cannot be read; it is left as it is and settings are not saved", path.c_str());
        cache.kind = SettingsFileKind::Unreadable;
        return;
    }
    cache.kind = SettingsFileKind::Damaged;
    if (result != OsReadResult::Ok || bytes.size() < 8)
        return;
    const uint32_t version = ReadLittleU32(bytes.data());
    if (version == kSettingsVersion && bytes.size() >= size_t(kSettingsFileSize) && ChecksumHolds(bytes, 60)) {
        std::memcpy(&cache.record, bytes.data() + 4, sizeof cache.record);
        const std::string repaired = RepairSettings(cache.record);
        if (!repaired.empty())
            LogMessagef("%s: out-of-range fields take their defaults: %s", path.c_str(), repaired.c_str());
        cache.bytes = std::move(bytes);
        cache.kind = SettingsFileKind::Valid;
    } else if (version > kSettingsVersion && ChecksumHolds(bytes, bytes.size() - 4)) {
        LogMessagef("%s is of a newer version (%u); it is left as it is and settings are not saved", path.c_str(),
                    version);
        cache.kind = SettingsFileKind::Newer;
    }
}

bool KnownAsIs(const std::string& path) { return g_settingsHeld && g_settingsFile.path == path; }

bool IsKept(SettingsFileKind kind) { return kind == SettingsFileKind::Newer || kind == SettingsFileKind::Unreadable; }

}  // namespace

bool LoadSettings(CSettings& settings) {
    // Without a user folder there is nothing to read, and nothing may be written.
    if (UserFolder().empty()) {
        SetDefaultSettings(settings);
        g_SettingsWereReset = 1;
        return false;
    }
    const std::string path = UserFilePath(kSettingsFile);
    if (!KnownAsIs(path))
        ReadSettingsFile(path);
    if (g_settingsFile.kind == SettingsFileKind::Valid) {
        settings = g_settingsFile.record;
        return true;
    }
    if (g_settingsFile.kind == SettingsFileKind::Damaged)
        g_settingsFile.kind = KeepFileAside(path, "damaged") ? SettingsFileKind::Missing : SettingsFileKind::Unreadable;
    const bool replace = g_settingsFile.kind == SettingsFileKind::Missing;
    SetDefaultSettings(settings);
    if (replace)
        SaveSettings(settings);
    g_SettingsWereReset = 1;
    return false;
}

void SaveSettings(const CSettings& settings) {
    if (UserFolder().empty() || !MaySaveProfileFiles())
        return;
    const std::string path = UserFilePath(kSettingsFile);
    // The file is looked at first: a newer version's file is never replaced,
    // and one that holds these bytes already is not rewritten.
    if (!KnownAsIs(path))
        ReadSettingsFile(path);
    if (IsKept(g_settingsFile.kind))
        return;
    if (g_settingsFile.kind == SettingsFileKind::Damaged) {
        // Once aside, the place is free: the saves that follow go through.
        g_settingsFile.kind = KeepFileAside(path, "damaged") ? SettingsFileKind::Missing : SettingsFileKind::Unreadable;
        if (g_settingsFile.kind == SettingsFileKind::Unreadable)
            return;
    }
    const std::array<uint8_t, kSettingsFileSize> bytes = EncodeSettings(settings);
    if (g_settingsFile.kind == SettingsFileKind::Valid &&
        std::equal(bytes.begin(), bytes.end(), g_settingsFile.bytes.begin(), g_settingsFile.bytes.end()))
        return;
    if (!SaveUserFile(path, bytes.data(), bytes.size())) {
        g_settingsFile = SettingsFileCache();
        return;
    }
    SettingsFileCache& cache = g_settingsFile;
    cache = SettingsFileCache();
    cache.path = path;
    cache.kind = SettingsFileKind::Valid;
    cache.record = settings;
    cache.bytes.assign(bytes.begin(), bytes.end());
}

void HoldSettingsFile(bool hold) {
    g_settingsHeld = hold;
    if (!hold)
        g_settingsFile = SettingsFileCache();
}

void ComputeTrigTables(float* sinTable, float* cosTable, float* acosTable) {
    for (int i = 0; i < kTrigTableSize; ++i) {
        // The angle is formed in f32, left to right, as the tables always were.
        float angle = kTrigTwoPi * static_cast<float>(i);
        angle = angle / static_cast<float>(kTrigTableSize);
        sinTable[i] = static_cast<float>(TableSin(angle));
        cosTable[i] = static_cast<float>(TableCos(angle));
        float t = static_cast<float>(2 * i) / static_cast<float>(kTrigTableSize);
        t = t - 1.0f;
        acosTable[i] = static_cast<float>(TableAcos(t));
    }
}

void WriteTrigTables() {
    std::vector<float> block;
    const float* tables[3] = {g_SinTable, g_CosTable, g_AcosTable};
    if (!g_SinTable || !g_CosTable || !g_AcosTable) {
        block.resize(3 * size_t(kTrigTableSize));
        ComputeTrigTables(block.data(), block.data() + kTrigTableSize, block.data() + 2 * kTrigTableSize);
        for (int i = 0; i < 3; ++i)
            tables[i] = block.data() + i * size_t(kTrigTableSize);
    }
    std::vector<uint8_t> bytes(kTrigFileSize);
    for (int i = 0; i < 3; ++i)
        std::memcpy(bytes.data() + i * kTrigRunBytes, tables[i], kTrigRunBytes);
    SaveUserFile(DataFilePath(kTrigFile), bytes.data(), bytes.size());
}

bool LoadTrigTables() {
    FreeTrigTables();
    g_SinTable = AllocTable();
    g_CosTable = AllocTable();
    g_AcosTable = AllocTable();
    if (!g_SinTable || !g_CosTable || !g_AcosTable) {
        LogMessage("Trigonometry tables could not be allocated");
        FreeTrigTables();
        return false;
    }
    // Lockstep play needs these exact bits on every machine: a file that is
    // not whole, or whose bits differ, is not used.
    std::vector<uint8_t> bytes;
    const std::string path = DataFilePath(kTrigFile);
    const OsReadResult result = OsReadUserFile(path, kTrigFileSize, bytes);
    bool whole = result == OsReadResult::Ok && bytes.size() == kTrigFileSize;
    if (whole) {
        CCrc32 crc;
        crc.Update(bytes.data(), bytes.size());
        whole = crc.GetValue() == kTrigTablesCrc;
    }
    if (!whole) {
        if (result != OsReadResult::Missing)
            LogMessagef("%s is damaged; the tables are computed again", path.c_str());
        ComputeTrigTables(g_SinTable, g_CosTable, g_AcosTable);
        return false;
    }
    std::memcpy(g_SinTable, bytes.data(), kTrigRunBytes);
    std::memcpy(g_CosTable, bytes.data() + kTrigRunBytes, kTrigRunBytes);
    std::memcpy(g_AcosTable, bytes.data() + 2 * kTrigRunBytes, kTrigRunBytes);
    return true;
}

void FreeTrigTables() {
    std::free(g_SinTable);
    std::free(g_CosTable);
    std::free(g_AcosTable);
    g_SinTable = nullptr;
    g_CosTable = nullptr;
    g_AcosTable = nullptr;
}
