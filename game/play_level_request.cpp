/*
 * Parses the value of KELTO_PLAY_LEVEL into a sequence name and a level name, and tells whether
 * the environment asks for a recorded run or a given level.
 */
#include "game/play_level_request.h"

#include <cstdio>

#include "platform/os/system.h"

bool ParsePlayLevel(const std::string& text, PlayLevelRequest& out, std::string& error) {
    out = PlayLevelRequest{};
    if (text.size() > kMaxPlayLevelText) {
        error = "longer than " + std::to_string(kMaxPlayLevelText) + " characters";
        return false;
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) {
        error = "not <sequence>/<level> with exactly one '/'";
        return false;
    }
    const std::string collection = text.substr(0, slash);
    const std::string level = text.substr(slash + 1);
    if (collection.empty() || level.empty()) {
        error = "an empty sequence or level name";
        return false;
    }
    // The limit leaves room for the terminating zero, so snprintf below does not cut a name.
    if (collection.size() >= kRequestNameSize || level.size() >= kRequestNameSize) {
        error = "a name of " + std::to_string(kRequestNameSize) + " characters or more";
        return false;
    }
    // Bytes from 0x80 up fail whether char is signed or not: when signed they are negative and so
    // below 0x20.
    for (char c : text)
        if (c < 0x20 || c > 0x7e || c == '\\') {
            error = "a character that no sequence or level name holds";
            return false;
        }
    std::snprintf(out.collectionName, sizeof out.collectionName, "%s", collection.c_str());
    std::snprintf(out.levelName, sizeof out.levelName, "%s", level.c_str());
    return true;
}

int32_t ReadPlayLevelRequest(PlayLevelRequest& out, std::string& error) {
    const std::string text = OsGetEnv("KELTO_PLAY_LEVEL");
    if (text.empty())
        return 0;
    return ParsePlayLevel(text, out, error) ? 1 : -1;
}

// Only presence counts: a KELTO_PLAY_LEVEL that fails to parse still makes this true.
bool IsRecordedRun() { return !OsGetEnv("KELTO_INPUT_SCRIPT").empty() || !OsGetEnv("KELTO_PLAY_LEVEL").empty(); }
