/*
 * Finds the option by plain text search and folds its digits into an id.
 */
#include "game/command_line.h"

#include <cstring>

uint64_t ParseConnectLobby(const char* commandLine) {
    if (!commandLine)
        return 0;
    const char* option = std::strstr(commandLine, "+connect_lobby ");
    if (!option)
        return 0;
    uint64_t lobbyId = 0;
    // The terminating null is no digit, so it also ends the loop.
    for (const char* c = option + std::strlen("+connect_lobby "); *c >= '0' && *c <= '9'; c++) {
        const uint64_t digit = uint64_t(*c - '0');
        // An id too long for 64 bits names no lobby.
        if (lobbyId > (UINT64_MAX - digit) / 10)
            return 0;
        // Cannot wrap after the check above; "42" gives 4, then 42.
        lobbyId = lobbyId * 10 + digit;
    }
    return lobbyId;
}
