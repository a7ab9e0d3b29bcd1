#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/level_collection.h"

class CContainer;

// What an upload sends besides the package: kept twice by the menu, as read
// from the item and the levels, and as edited on the upload pages.
struct UploadSettings {
    uint32_t singleplayer = 1;
    uint32_t extractable = 0;
    char tags[4][32] = {};
    uint32_t freeForAll = 0;
    uint32_t teamplay = 0;
    uint32_t players[9] = {};       // by count; 2..8 are used
    uint32_t visibility = 2;        // 0 hidden, 1 friends only, 2 public
    uint32_t highestCount = 0;
};

inline constexpr char kWorkshopVisibilityNames[3][16] = {"Hidden", "Friends Only", "Public"};
// A tag equal to one of these, letter case aside, takes its spelling.
constexpr int32_t kWorkshopExampleTagCount = 15;
inline constexpr char kWorkshopExampleTags[kWorkshopExampleTagCount][32] = {
    "Standard", "Deathmatch", "Time Based", "Ball Game", "Capture the Flag", "Cinematic", "King of the Hill",
    "Minigame", "Obstacle Course", "Puzzle", "Story", "Survival Arena", "Easy", "Hard", "Template"};

// The tags an upload sends, in the order the store lists them.
std::vector<std::string> WorkshopItemTags(const UploadSettings& settings);

// A name another user's package may give the folder it is imported into:
// ASCII, one level below the modding folder, shorter than 32 characters,
// and none of the game's own sequence or menu names.
bool IsImportFolderName(const std::string& name);

// Unpacks the package's layout entries (nothing else it holds) into a new
// modding folder of that name as an ordinary sequence linked to the item
// by "WorkshopItem.txt". The result code: 61, 44 (no such folder name, one
// already there, or no readable package; nothing is left behind), 35.
int32_t ImportWorkshopPackage(CContainer& box, const std::string& container, const std::string& name,
                              uint64_t itemId);
