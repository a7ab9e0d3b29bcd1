#include "files/game_seams.h"

namespace {

GameSeams g_BaseSeams;
GameSeams* g_InstalledSeams = nullptr;

}  // namespace

GameSeams& GetGameSeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetGameSeams(GameSeams* seams) { g_InstalledSeams = seams; }
