#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The level editor's files in the data folder's "EditorRuntime/": its undo
// and redo steps (level files) and the settings naming what it had open.

constexpr int32_t kEditorStateFileCount = 100;  // steps 0..99
constexpr size_t kEditorSettingsNameSize = 32;  // bytes of each name, terminator included
constexpr size_t kMaxEditorSettingsBytes = 65536;

// What the editor last had open.
struct EditorSettingsRecord {
    char collectionName[kEditorSettingsNameSize];  // the selected sequence's file name; "" none
    char levelName[kEditorSettingsNameSize];       // the open level's name; "" none
};
static_assert(sizeof(EditorSettingsRecord) == 64, "the editor hands a 64-byte record");

// 1 when step file 0 exists (an editor ended without cleaning up), else 0.
// With lastStatePath, it receives the newest step of the unbroken run from 0
// (left alone when there is none).
uint32_t FindFreeEditorStateIndex(std::string* lastStatePath);
// Deletes "EditorRuntime/" with every file in it.
void DeleteEditorRuntimeFolder();
// Reads "EditorSettings.bin": u32 version (1, not tested), then the sequence's
// file name and the level's name, each a u32 byte count and the bytes. Names
// are cut to their fields and always end with a zero. 1 when read; 0 with an
// empty record when the file is missing, too large or ends early.
uint32_t ReadEditorSettings(EditorSettingsRecord& record);
// The same from bytes in memory.
bool ParseEditorSettings(std::span<const uint8_t> bytes, EditorSettingsRecord& record);
