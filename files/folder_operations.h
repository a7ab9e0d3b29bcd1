#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Operations on whole folders of the game's trees (the user's sequences, the
// editor's backups, the runtime folders). Every one of them:
// - refuses "" (an unset root or a refused name, see folder_tree.h);
// - scans a folder's entries in name order, taking each name exactly as it
//   stands on disk;
// - counts a folder of the tree that is there but cannot be read (no
//   permission, a read error) as a failure, never as an empty one;
// - never follows a symbolic link: a link inside a tree is deleted or renamed
//   as itself, never descended into or copied through, and a tree whose own
//   folder is a link is left alone;
// - copies a file through the one save path (temporary file, sync, rename),
//   so that a copy is whole or absent, never half written.
//
// Answers are 1 or 0; none shows a message.

// Files larger than this are not copied (the copy fails).
constexpr size_t kMaxCopiedFileBytes = size_t(256) << 20;

// Deletes every file of the folder, and with recurse every sub-folder with its
// content; the folder itself stays. A failed delete sets the answer to 0 and
// the scan goes on. A missing folder answers 1.
uint32_t DeleteFolderTree(const std::string& folder, uint32_t recurse);

// Deletes every file named exactly fileName (a stored Latin-1 name; letter
// case counts), with recurse in every sub-folder too. Failures are not told.
void DeleteFilesTree(const std::string& folder, const std::string& fileName, uint32_t recurse);

// Copies every file of source into target, replacing files of the same name,
// and with recurse every sub-folder the same way (made in the target when
// missing). A missing target is made when create is set and refused
// otherwise; a missing source is refused. The first file or sub-folder that
// cannot be copied, at any depth, ends the copy with 0.
uint32_t CopyFolderTree(const std::string& source, const std::string& target, uint32_t recurse, uint32_t create);

// Renames every file named oldName (".lvl" added unless it ends with it) in
// the folder and all its sub-folders to newName + ".lvl" beside it. Entries
// whose names hold characters outside ASCII are passed over. A file of the
// new name is never replaced: such a rename fails. The scan stops at the
// first failure, renames back what it renamed and answers 0: all or
// nothing. A new name that would leave its folder is refused. Both names are
// stored Latin-1 names. On success the renames made go to moves when given.
using LevelFileMoves = std::vector<std::pair<std::string, std::string>>;  // each from, then to
uint32_t MoveLevelFilesTree(const std::string& folder, const std::string& oldName, const std::string& newName,
                            LevelFileMoves* moves = nullptr);
// Renames back what a level rename made, latest first; false (logged) when
// one could not be.
bool UndoLevelFileMoves(const LevelFileMoves& moves);

// Copies one regular file (at most kMaxCopiedFileBytes) through the save path.
bool CopyUserFile(const std::string& from, const std::string& to);
