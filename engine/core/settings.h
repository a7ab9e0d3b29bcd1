#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The user's configuration, saved as "settings.bin" in the user folder. The
// file is the authority and g_Settings a cache: readers call LoadSettings
// before they read a field, writers call SaveSettings right after a change.
struct CSettings {
    uint32_t settingsWord;          // 3 after every successful engine start-up
    uint32_t displayWidth;          // pixels; 0 = choose
    uint32_t displayHeight;         // pixels; 0 = choose
    uint32_t reserved;              // written, never read
    uint32_t displayMode;           // 0 full screen, 1 window, 2 maximised window
    float mouseSensitivity;         // shown as "Mouse Sensitivity: %.1f"
    uint32_t qualityLevel;          // graphics quality, copied into the game object
    float effectsVolume;            // 0..1
    float musicVolume;              // 0..1
    float masterVolume;             // 0..1
    uint32_t padDeadZone;           // in steps of 10; input actions get this x 10
    uint32_t backupDisplayWidth;    // crash-marker backup of the display fields
    uint32_t backupDisplayHeight;
    int32_t backupDisplayMode;      // -1 = no backup
};
static_assert(sizeof(CSettings) == 56, "CSettings is stored as a raw 56-byte record");

// "settings.bin": u32 version, the 56-byte record, u32 CCrc32 of the 60 bytes before it.
constexpr uint32_t kSettingsVersion = 1;
constexpr int kSettingsFileSize = 64;
// Largest "settings.bin" read at all; a later version's file may be longer.
constexpr size_t kSettingsMaxFileBytes = 65536;

// The ranges a stored field must lie in; a field outside takes its default.
constexpr uint32_t kMaxDisplaySide = 16384;       // display and backup width and height, pixels
constexpr float kMinMouseSensitivity = 0.1f;      // the options offer 0.1 to 2.0
constexpr float kMaxMouseSensitivity = 2.0f;
constexpr uint32_t kMaxQualityLevel = 1;          // 0 low, 1 high
constexpr uint32_t kMaxPadDeadZone = 100;         // percent

extern CSettings g_Settings;
// Set to 1 when "settings.bin" was missing or damaged and defaults were written.
extern uint8_t g_SettingsWereReset;

// Fills the record with the defaults.
void SetDefaultSettings(CSettings& settings);
// True when "settings.bin" read completely and passed its version and checksum
// tests (fields out of range then take their defaults, logged). Otherwise the
// record gets the defaults, g_SettingsWereReset is set and false is answered;
// the defaults are saved when the file was missing, or damaged and kept aside
// as "settings.bin.bad" first. A newer version's file, or one that cannot be
// read, is left as it is and never written over in this run.
bool LoadSettings(CSettings& settings);
// Writes version 1, the record and its CCrc32 through the one save path; a
// file that already holds these bytes is left alone. Failures are logged and
// leave the old file.
void SaveSettings(const CSettings& settings);
// Sets every out-of-range field to its default (a display mode above 2 to 2, a
// maximised window); answers their names ("" when all were in range).
std::string RepairSettings(CSettings& settings);
// While held (engine start-up) the file is taken to change only through
// SaveSettings: it is read once, and saves write only bytes that differ.
// Otherwise every LoadSettings reads the file, which is the authority.
void HoldSettingsFile(bool hold);
// What a start that could not open the display needs: width, height and mode
// go back to "choose"; the old ones become the backup unless one is stored.
void ResetDisplaySettings(CSettings& settings);

constexpr int kTrigTableSize = 80000;
// 2 pi as the f32 value the tables are built from.
constexpr float kTrigTwoPi = 6.2831854820251465f;
// Sine, cosine and arc-cosine tables of kTrigTableSize f32 each; null until loaded.
extern float* g_SinTable;
extern float* g_CosTable;
extern float* g_AcosTable;

// CCrc32 of the three tables in file order: the bits lockstep play relies on.
constexpr uint32_t kTrigTablesCrc = 0x280196B4;

// Writes "mt.bin" in the data folder through the one save path: the loaded
// tables, or freshly computed ones when none are loaded.
void WriteTrigTables();
// Frees any previous tables, allocates three and reads "mt.bin" into them.
// True when the file was whole (its size and kTrigTablesCrc); otherwise the
// tables are computed in memory and false is answered, so the caller writes
// the file anew.
bool LoadTrigTables();
void FreeTrigTables();
// Fills kTrigTableSize entries of each table: sin and cos of 2 pi i / 80000 and
// acos(2 i / 80000 - 1). The same bits on every machine and compiler.
void ComputeTrigTables(float* sinTable, float* cosTable, float* acosTable);
