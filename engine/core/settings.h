#pragma once
#include <cstdint>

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

extern CSettings g_Settings;
// Set to 1 when "settings.bin" was missing or damaged and defaults were written.
extern uint8_t g_SettingsWereReset;

// Fills the record with the defaults.
void SetDefaultSettings(CSettings& settings);
// True when "settings.bin" read completely and passed its version and checksum
// tests; otherwise the record gets the defaults, they are saved,
// g_SettingsWereReset is set and false is answered.
bool LoadSettings(CSettings& settings);
// Writes version 1, the record and its CCrc32; does nothing when the file cannot be opened.
void SaveSettings(const CSettings& settings);

constexpr int kTrigTableSize = 80000;
// 2 pi as the f32 value the tables are built from.
constexpr float kTrigTwoPi = 6.2831854820251465f;
// Sine, cosine and arc-cosine tables of kTrigTableSize f32 each; null until loaded.
extern float* g_SinTable;
extern float* g_CosTable;
extern float* g_AcosTable;

// Computes the tables and writes "mt.bin" in the data folder, committed to disk.
void WriteTrigTables();
// Frees any previous tables, allocates three and reads "mt.bin" into them; when
// the file cannot be read the tables are computed in memory instead.
void LoadTrigTables();
void FreeTrigTables();
// Fills kTrigTableSize entries of each table: sin and cos of 2 pi i / 80000 and
// acos(2 i / 80000 - 1). The same bits on every machine and compiler.
void ComputeTrigTables(float* sinTable, float* cosTable, float* acosTable);
