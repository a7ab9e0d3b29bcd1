#include "engine/core/settings.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/files.h"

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

// Own sine, cosine and arc cosine in f64, so the tables never depend on the C
// library of the machine. Each is accurate to a few f64 units in the last place,
// far below the f32 rounding of the stored value.

// pi / 2 split so that k * kHalfPiHigh is exact for small k (Cody and Waite).
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;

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
        return kPi - 2.0 * AsinSmall(std::sqrt((1.0 + t) * 0.5));
    return kHalfPi - AsinSmall(t);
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

bool LoadSettings(CSettings& settings) {
    bool valid = false;
    const std::string path = UserFilePath(kSettingsFile);
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint32_t version = 0;
        CSettings read;
        uint32_t storedCrc = 0;
        if (std::fread(&version, sizeof version, 1, file) == 1 && version == kSettingsVersion &&
            std::fread(&read, sizeof read, 1, file) == 1) {
            CCrc32 crc;
            crc.Update(&version, sizeof version);
            crc.Update(&read, sizeof read);
            if (std::fread(&storedCrc, sizeof storedCrc, 1, file) == 1 && storedCrc == crc.GetValue()) {
                settings = read;
                valid = true;
            }
        }
        std::fclose(file);
    }
    if (valid)
        return true;
    SetDefaultSettings(settings);
    SaveSettings(settings);
    g_SettingsWereReset = 1;
    return false;
}

void SaveSettings(const CSettings& settings) {
    uint8_t bytes[kSettingsFileSize];
    const uint32_t version = kSettingsVersion;
    std::memcpy(bytes, &version, 4);
    std::memcpy(bytes + 4, &settings, sizeof settings);
    CCrc32 crc;
    crc.Update(bytes, 60);
    const uint32_t value = crc.GetValue();
    std::memcpy(bytes + 60, &value, 4);
    OsWriteFile(UserFilePath(kSettingsFile), bytes, sizeof bytes);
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
    float* block = static_cast<float*>(std::malloc(3 * kTrigRunBytes));
    if (!block)
        return;
    ComputeTrigTables(block, block + kTrigTableSize, block + 2 * kTrigTableSize);
    // Committed to disk on close, so a crash right after start-up leaves a whole file.
    OsWriteFile(DataFilePath(kTrigFile), block, 3 * kTrigRunBytes, true);
    std::free(block);
}

void LoadTrigTables() {
    FreeTrigTables();
    g_SinTable = AllocTable();
    g_CosTable = AllocTable();
    g_AcosTable = AllocTable();
    if (!g_SinTable || !g_CosTable || !g_AcosTable) {
        LogMessage("Trigonometry tables could not be allocated");
        FreeTrigTables();
        return;
    }
    bool read = false;
    const std::string path = DataFilePath(kTrigFile);
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        read = std::fread(g_SinTable, sizeof(float), kTrigTableSize, file) == size_t(kTrigTableSize) &&
               std::fread(g_CosTable, sizeof(float), kTrigTableSize, file) == size_t(kTrigTableSize) &&
               std::fread(g_AcosTable, sizeof(float), kTrigTableSize, file) == size_t(kTrigTableSize);
        std::fclose(file);
    }
    // The cosine lookups read the table unchecked: never leave it unfilled.
    if (!read)
        ComputeTrigTables(g_SinTable, g_CosTable, g_AcosTable);
}

void FreeTrigTables() {
    std::free(g_SinTable);
    std::free(g_CosTable);
    std::free(g_AcosTable);
    g_SinTable = nullptr;
    g_CosTable = nullptr;
    g_AcosTable = nullptr;
}
