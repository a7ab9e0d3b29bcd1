/*
 * Keeps one process-wide element maker, the installed one or else the base, which passes the
 * request to the element factory.
 */
#include "files/game_seams.h"

#include <string>

#include "elements/element_factory.h"
#include "elements/enemy.h"

namespace {

GameSeams g_BaseSeams;
GameSeams* g_InstalledSeams = nullptr;

}  // namespace

GameSeams& GetGameSeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetGameSeams(GameSeams* seams) { g_InstalledSeams = seams; }

CPresetableElement* GameSeams::CreateElement(uint32_t type, uint32_t value, const Vec3& position,
                                             std::string_view name) {
    // The leading :: is needed, as CreateElement alone would find this member.
    return ::CreateElement(type, value, position, nullptr, std::string(name), 0, 0);
}
