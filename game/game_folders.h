#pragma once
#include <string>

// The folders of the user's and the data folder tree that the game object
// and its state switch use.
//
// Stand-in: these come with the folder functions of the level and user files
// (under the names ModdingFolder, GameRuntimeFolder, SequenceFilePath,
// FindWslCollection and ClipboardFilePath), which replace this namespace.
namespace game_folders {

// The user folder's "Modding": one folder per sequence of the user.
std::string ModdingFolder();
// The data folder's "GameRuntime": per-run scratch of the container reader;
// made when create is set.
std::string RuntimeFolder(bool create);
// "Sequence.seq" of the user's sequence of that name.
std::string SequenceFilePath(const std::string& name);
// The container (".rcf") of the Workshop sequence being played, copied into
// the runtime folder's "WSL" before play: the first whose name is plain
// ASCII; "" when there is none.
std::string FindWorkshopCopy();
// The editor's clipboard "ppc.bin" in the data folder.
std::string ClipboardFilePath();

}  // namespace game_folders
