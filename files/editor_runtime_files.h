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

// The shared "EditorRuntime/" belongs to one running editor of the machine at
// a time: its owner holds the lock file "EditorRuntime.lock" beside it, which
// names the owner's process id. While an owner runs, no other process
// restores, deletes or writes its steps; another editor meanwhile keeps its
// own in its process's runtime folder. The kernel frees the lock when the
// owner ends, however it ends, so a crashed editor's steps become left-overs.

// Called once as the editor opens sequence/level. Answers 1 with the step
// the author was on (the index EditorHistory.bin keeps; without one, the
// newest step) in stepPath when an editor that died on this same level left
// it (its "EditorSettings.bin" names both); 0 when the level loads as it is
// saved. Left-overs of another level, or of none named, are kept aside (the
// folder renamed "EditorRuntime.bad", ".bad.2"...) with a log line. From here
// on EditorRuntimeFolder and the paths in it name the folder claimed.
uint32_t ClaimEditorRuntimeFolder(const char* sequence, const char* level, std::string* stepPath);
// When the step a claim answered cannot be read after all: the claimed
// shared folder is kept aside with the reason logged, and the level loads as
// saved. Nothing happens without a claim on the shared folder. Answers the
// folder's new name ending with '/'; "" when nothing was moved.
std::string KeepEditorRuntimeFolderAside(const std::string& reason);
// Called once as the editor closes: deletes the claimed folder with its
// files and gives the claim up. Nothing happens without a claim. With keep,
// the folder stays for the next start, which restores it as a left-over.
void ReleaseEditorRuntimeFolder(uint32_t keep = 0);
// True while a running editor, of this process or another, owns the shared folder.
bool EditorRuntimeFolderInUse();
// The lock file beside the shared folder; "" without a data folder.
std::string EditorRuntimeLockPath();

// 1 when step file 0 exists (an editor ended without cleaning up), else 0.
// With lastStatePath, it receives the newest step of the unbroken run from 0
// (left alone when there is none).
uint32_t FindFreeEditorStateIndex(std::string* lastStatePath);
// "EditorHistory.bin" beside the steps: u32 version 1, then the i32 index of
// the step the editor shows. Saved whole or not at all, after every change of
// the index, so that a crash restores the step the author was on and not an
// undone one.
uint32_t WriteEditorHistoryIndex(int32_t index);
// The editor's folder is made once, as its history starts; a write that
// fails for want of it makes it again: true when it was missing and is made.
bool RemakeMissingEditorRuntimeFolder();
// Saves a file of the editor's folder whole or not at all, once more after
// remaking a missing folder. 1 when saved.
uint32_t SaveEditorRuntimeFile(const std::string& path, const void* bytes, size_t size);
// The index kept; -1 when the file is missing, damaged or out of range.
int32_t ReadEditorHistoryIndex();
// Deletes the shared "EditorRuntime/" with every file in it, unless a running
// editor owns it (then it is left alone, with a log line).
void DeleteEditorRuntimeFolder();
// Reads "EditorSettings.bin": u32 version (1, not tested), then the sequence's
// file name and the level's name, each a u32 byte count and the bytes. Names
// are cut to their fields and always end with a zero. 1 when read; 0 with an
// empty record when the file is missing, too large or ends early.
uint32_t ReadEditorSettings(EditorSettingsRecord& record);
// The same from bytes in memory.
bool ParseEditorSettings(std::span<const uint8_t> bytes, EditorSettingsRecord& record);
