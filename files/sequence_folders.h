#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CLevelCollection;

// A local sequence is a folder under "Modding/" with one folder per level,
// named like the level and holding "<level>.lvl" and the level's scripts. The
// user may change these folders outside the game; these operations keep
// "Sequence.seq" and the folders in step. Names are stored (Latin-1) names;
// every one that becomes a folder is checked first, so that no name leaves
// the sequence's folder.

// A name that may become a level folder: 1 to 31 ASCII characters, not "."
// or "..", without a separator.
bool IsLevelFolderName(const char* name);

// Appends every level folder (in name order) that the sequence does not list,
// that IsLevelFolderName takes and whose level file is there, until the
// sequence is full; then drops every listed level whose folder or level file
// is missing; every change is saved. Then reloads the completed levels (skip:
// the modding flag). Answers kResultSuccess, or 47 when progress could not be
// read.
int32_t SyncLevelsWithFolders(CLevelCollection& sequence, uint32_t skipProgress);

// Renames the level selected (a buffer of selectedSize bytes; "" for a new
// level) to newName, with its folder and files, and makes newName the
// selection. Answers kResultSuccess (also when there is nothing to do: no
// name, or the same one), 11 for a name IsLevelFolderName refuses, 17 when
// the new folder exists, 18 when the folder could not be moved, 19 when its
// files could not all be renamed, 26 when "Sequence.seq" could not be saved
// with the new name, 7 when a new level's folder or empty level file could
// not be made. All or nothing: only a success renames the entry in the
// sequence, and a failure moves back the folder and files it had moved.
int32_t RenameLevelFolder(CLevelCollection& sequence, char* selected, size_t selectedSize, const char* newName);

// A free level name in the sequence's folder, from name: "Level" -> "Level",
// "Level 2", "Level 3"...; "Level3" -> "Level4", "Level5"... The name is cut
// so that it and its suffix fit 31 characters. A name is free when no file or
// folder of it is there and, when listed is given, that sequence does not
// list it. Answers 1 with the name in out (cut to outSize) and its folder in
// outPath (when given); 0 for a null name or out, a sequence without a
// folder, a digit run or count past the int range, or a name that cannot be
// a level folder.
uint32_t MakeUniqueLevelName(const std::string& sequenceFile, const char* name, char* out, size_t outSize,
                             std::string* outPath, const CLevelCollection* listed = nullptr);
