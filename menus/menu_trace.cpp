#include "menus/menu_trace.h"

#include <cstdio>

#include "engine/input/input.h"
#include "game/game.h"
#include "platform/os/system.h"

namespace {

constexpr size_t kMaxTracePath = 4096;
constexpr size_t kLineSize = 512;
// A list line keeps its first entries: the whole line must fit.
constexpr size_t kListTextSize = 400;

}  // namespace

CMenuTrace* GetMenuTrace() { return g_Game ? g_Game->menuTrace : nullptr; }

CMenuTrace* CMenuTrace::OpenFromEnvironment(bool append) {
    const std::string path = OsGetEnv("KELTO_MENU_TRACE");
    if (path.empty())
        return nullptr;
    if (path.size() > kMaxTracePath) {
        std::fprintf(stderr, "KELTO_MENU_TRACE ignored: a path longer than %zu bytes\n", kMaxTracePath);
        return nullptr;
    }
    return Open(path, append);
}

CMenuTrace* CMenuTrace::Open(const std::string& path, bool append) {
    std::FILE* opened = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!opened) {
        std::fprintf(stderr, "KELTO_MENU_TRACE ignored: %s cannot be written\n", path.c_str());
        return nullptr;
    }
    return new CMenuTrace(opened);
}

void CMenuTrace::Line(const char* kind, const char* rest) {
    const CInput* input = GetInput();
    char line[kLineSize];
    const int length = std::snprintf(line, sizeof line, "%d %s %s\n", int(input ? input->pollNumber : -1), kind, rest);
    if (file.Put(line, length, sizeof line))
        file.Flush();
}

void CMenuTrace::MenuLine(const char* menuName, int32_t page, const char* focus) {
    char rest[96];
    std::snprintf(rest, sizeof rest, "%d %s", int(page), focus && focus[0] ? focus : "-");
    Line(menuName, rest);
}

void CMenuTrace::MessageLine(int32_t code) {
    char rest[16];
    std::snprintf(rest, sizeof rest, "%d", int(code));
    Line("message", rest);
}

void CMenuTrace::StateLine(const char* stateName) { Line("state", stateName ? stateName : ""); }

void CMenuTrace::ListLine(int32_t page, const std::string& text) {
    Line("list", (std::to_string(page) + " " + text.substr(0, kListTextSize)).c_str());
}

void CMenuTrace::SelectionLine(int32_t elements, int32_t spawns) {
    char rest[64];
    std::snprintf(rest, sizeof rest, "elements %d spawns %d", int(elements), int(spawns));
    Line("selection", rest);
}

void CMenuTrace::EditorListLine(const std::string& text) { Line("list", ("editor " + text.substr(0, kListTextSize)).c_str()); }

void CMenuTrace::EditorLine(int32_t page, int32_t dialog, int32_t mode) {
    char rest[48];
    std::snprintf(rest, sizeof rest, "%d %d %d", int(page), int(dialog), int(mode));
    Line("editor", rest);
}

void CMenuTrace::CommandLine(uint32_t code, uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4) {
    char rest[64];
    std::snprintf(rest, sizeof rest, "%u %u %u %u %u", unsigned(code), unsigned(word1), unsigned(word2),
                  unsigned(word3), unsigned(word4));
    Line("command", rest);
}
