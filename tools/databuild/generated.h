#pragma once
#include <string>
#include <vector>

// Data files that the builder makes itself instead of reading them from data/.
struct GeneratedFile {
    std::string name;            // entry name in the resource container, "\" separators
    std::vector<uint8_t> bytes;  // content
};

// Every generated file, made afresh; the same bytes on every run. The
// built-in sequences are compiled from the descriptions below levelsFolder,
// the level templates from those below templatesFolder; without them (a
// description that cannot be compiled, the reason on standard error) the
// answer is empty: the game has no menu background and nothing to play.
std::vector<GeneratedFile> MakeGeneratedFiles(const std::string& levelsFolder, const std::string& templatesFolder);
// The same with the source tree's descriptions.
std::vector<GeneratedFile> MakeGeneratedFiles();
