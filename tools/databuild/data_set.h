#pragma once
#include <string>

// Builds the game's resource container from the data sources:
//   - every file below the source folder becomes the entry of its relative
//     path, '/' turned into "\" ("sprites/cursor.txt" -> "sprites\cursor.txt");
//   - every folder directly below "LevelCollections" or "LevelTemplates" is
//     packed into a container file of its own, stored as the entry
//     "LevelCollections\<folder>.rcf" (entries inside named relative to it);
//   - the generated files (generated.h) are added, the sequences and level
//     templates compiled from the descriptions below "levels" and
//     "templates" of the source folder.
// The top-level README.md is left out. Work files go to the work folder.
// Answers false, with the reason on standard error, when anything fails.
bool BuildDataSet(const std::string& sourceFolder, const std::string& outputPath, const std::string& workFolder);
