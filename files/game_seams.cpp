#include "files/game_seams.h"

#include "files/level_records.h"

namespace {

GameSeams g_BaseSeams;
GameSeams* g_InstalledSeams = nullptr;

}  // namespace

GameSeams& GetGameSeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetGameSeams(GameSeams* seams) { g_InstalledSeams = seams; }

int32_t GameSeams::ConvertPropertyList(const CPreset& preset, std::span<const uint8_t> block, int32_t version,
                                       std::vector<PropertyTableEntry>& table) {
    (void)preset, (void)block, (void)version;
    table.clear();
    return 0;
}
