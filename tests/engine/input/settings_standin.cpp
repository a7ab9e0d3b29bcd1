// Until the settings file code is part of the engine library, the input tests
// link this in-memory stand-in; it compiles to nothing once the real one exists.
#if !__has_include("engine/core/settings.cpp")
#include "engine/core/settings.h"

CSettings g_Settings;
uint8_t g_SettingsWereReset;

void SetDefaultSettings(CSettings& settings) {
    settings = {};
    settings.settingsWord = 3;
    settings.mouseSensitivity = 1.0f;
    settings.qualityLevel = 1;
    settings.effectsVolume = 1.0f;
    settings.musicVolume = 1.0f;
    settings.masterVolume = 1.0f;
    settings.padDeadZone = 16;
    settings.backupDisplayMode = -1;
}

bool LoadSettings(CSettings& settings) {
    // Keeps what a test put in, as a file written by it would.
    if (settings.settingsWord == 0)
        SetDefaultSettings(settings);
    return true;
}

void SaveSettings(const CSettings&) {}
#endif
