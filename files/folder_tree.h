#pragma once
#include <cstdint>
#include <string>

// The game's two folder trees and the name of every file and folder it forms
// in them.
//
//   user folder U (documents, per online user)   data folder D (application data, per machine)
//     progress.bin                                  GameRuntime/<process id>/  (per-run scratch: container parts, extraction files)
//     favorites.bin, helptexts.bin                    WSE/          (staging of a Workshop upload)
//     Modding/                                        WSL/          (private copy of the Workshop container in play)
//       PresetLibrary.bin                           EditorRuntime/
//       <item>/             (one local sequence)      EditorState<n>.lvl, EditorTransformState<n>.lvl
//         Sequence.seq, WorkshopItem.txt,             EditorSettings.bin
//         preview.png, Backup/, <level>/<level>.lvl ppc.bin
//                                                   Patterns/Pattern<g><s+1>.bin
//
// Both roots come from the engine (SetEngineFolders: the XDG documents and
// data folders at start-up, a temporary folder in tests). Paths are UTF-8 with
// '/' separators; folder paths end with '/', file paths do not.
//
// A builder answers "" when its root is unset, when a name handed to it would
// not stay one level below its folder (IsSafePathName), or when a folder it
// was asked to create cannot be made. Every folder operation refuses "", so an
// unset root or a hostile name never reaches the file system's root or leaves
// the game's trees.

// True for a name that stays one level below a folder: not empty, not "." or
// "..", and without '/', '\\' or a zero byte.
bool IsSafePathName(const std::string& name);

// Names of items, levels and sub-folders are UTF-8 (ToWide of the stored name).
std::string ModdingFolder();
std::string ModItemFolder(const std::string& item);
std::string SequenceFilePath(const std::string& item);
std::string WorkshopIdFilePath(const std::string& item);
std::string PreviewImagePath(const std::string& item);
// A folder inside a mod item: a level's folder, or "Backup".
std::string ModItemFilePath(const std::string& item, const std::string& sub);
std::string ModLevelFilePath(const std::string& item, const std::string& level);
std::string PresetLibraryPath();
std::string FavoritesFilePath();
std::string HelpTextsFilePath();

// This process's runtime folder (ProcessRuntimeFolder): with create set, a
// missing folder is made first.
std::string GameRuntimeFolder(uint32_t create);
// Deletes the runtime folders of processes that no longer run; those of
// running processes, and anything not named by a process id, stay.
void RemoveStaleRuntimeFolders();
// The runtime folder is always made; the sub-folder when create is set.
std::string WseFolder(uint32_t create);
std::string WslFolder(uint32_t create);
// The editor's folder: the data folder's shared "EditorRuntime/", or the one
// this process's editor was given instead (SetEditorRuntimeFolder).
std::string EditorRuntimeFolder(uint32_t create);
std::string SharedEditorRuntimeFolder(uint32_t create);
// A folder ending with '/' that EditorRuntimeFolder names instead of the
// shared one; "" the shared one again.
void SetEditorRuntimeFolder(const std::string& folder);
std::string EditorSettingsPath(uint32_t create);
// Undo and redo step n of the editor, or of its transform history.
std::string EditorStateFilePath(int32_t n, uint32_t transform, uint32_t create);
std::string ClipboardFilePath();
// Pattern slot 0..8 of group 0..9: each number is one digit of the name, so
// any other answers "".
std::string PatternFilePath(int32_t group, int32_t slot, uint32_t create);

// 1 when the mod item folder of the stored (Latin-1) name is a folder.
uint32_t ModItemExists(const std::string& item);

// The folder + "/" + name; a folder that ends with '/' gets no second one.
std::string ChildPath(const std::string& folder, const std::string& name);
