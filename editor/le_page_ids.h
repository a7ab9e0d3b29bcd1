#pragma once
#include <cstdint>

// Page ids of the editor's panel: CLeGui::pages is indexed by them, and
// openPage and openDialog hold them (0 none). Page 1 is always shown.
constexpr int32_t kLePageBase = 1;                  // the column, the hint line and the test-mode panels
constexpr int32_t kLePageSelectType = 2;            // "Select Type" of a new preset
constexpr int32_t kLePagePresets = 3;               // the preset window: "Level" and "Library"
constexpr int32_t kLePagePresetEditor = 4;          // "Edit Preset"
constexpr int32_t kLePageShowPreset = 5;            // "Show": the preset element's own page
constexpr int32_t kLePageNewPreset = 6;             // "New Preset": name, "Cancel", "OK"
constexpr int32_t kLePageMutationCommands = 7;      // "Mutation Commands"
constexpr int32_t kLePageRemovePresets = 8;         // the removal question of level presets
constexpr int32_t kLePageRemoveLibraryPresets = 9;  // the removal question of library presets
constexpr int32_t kLePageSelectSpawner = 10;        // "Select Spawner"
constexpr int32_t kLePageSelectInput = 11;          // "Select Input"
constexpr int32_t kLePageCheckResults = 12;         // "Check Results:"
constexpr int32_t kLePageParameterMenu = 13;        // the two panels of a property's parameter menu
constexpr int32_t kLePageParameters = 14;           // the listing with "Back"
constexpr int32_t kLePageBackupName = 15;           // "Select Name" of a new backup
constexpr int32_t kLePageOverwriteBackup = 16;      // "Name is already used.\nOverwrite existing backup?"
constexpr int32_t kLePageBackupList = 17;           // the backups to load
constexpr int32_t kLePageRestoreBackup = 18;        // the question before a backup replaces the level
constexpr int32_t kLePageBackupFailed = 19;         // "Unable to load backup."
constexpr int32_t kLePageNameUsed = 20;             // "Name is already used."
constexpr int32_t kLePageNameReserved = 21;         // "This name is reserved and can not be used."
constexpr int32_t kLePageNamesNotConsecutive = 22;  // "Not only consecutive names used ..."
constexpr int32_t kLePageMessage = 23;              // a message set at run time, with "OK"
constexpr int32_t kLePageTestModeRefused = 24;      // "Unable to start Testmode."
constexpr int32_t kLePageBackupNameReserved = 25;   // "Name is reserved and can not be used."
constexpr int32_t kLePageChoice = 26;               // the two lists of a value to choose
constexpr int32_t kLePageListing = 27;              // a listing with "Back" to the preset editor
constexpr int32_t kLePageLimitMessage = 28;         // a limit message and the presets it needs, "OK"
constexpr int32_t kLePageUndoMessage = 29;          // a message of the undo history, "OK"
constexpr int32_t kLePageSelectHull = 30;           // "Select Hull"
constexpr int32_t kLePageRevert = 31;               // "This will revert unsaved changes in this level. Continue?"
constexpr int32_t kLePageLeave = 32;                // the editor's leave warning
constexpr int32_t kLePageSelection = 33;            // "Selection": the selected objects
constexpr int32_t kLePageDroppedSections = 34;      // saving a level whose sections were dropped on reading
