/*
 * Runs ParseConnectLobby over a table of command lines and checks the lobby id it reads, with 0
 * for none.
 */
#include "game/command_line.h"

#include <gtest/gtest.h>

namespace {

// The number must follow after exactly one space and ends at the first other character, so "7x"
// gives 7. One past UINT64_MAX gives 0, not a wrapped value.
TEST(CommandLine, TheFirstConnectLobbyOptionNamesTheLobby) {
    struct Case {
        const char* line;
        uint64_t lobby;
    } cases[] = {
        {"+connect_lobby 109775241234567890 -windowed", 109775241234567890ull},
        {"-foo +connect_lobby 42", 42},
        {"+connect_lobby 7x", 7},
        {"+connect_lobby abc", 0},
        {"+connect_lobby", 0},
        {"+connect_lobby ", 0},
        {"+connect_lobby 5 +connect_lobby 6", 5},
        {"+connect_lobby  5", 0},
        {"+connect_lobby 18446744073709551615", UINT64_MAX},
        {"+connect_lobby 18446744073709551616", 0},
        {"+connect_lobby 123456789012345678901234", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseConnectLobby(c.line), c.lobby) << (c.line ? c.line : "(null)");
}

}  // namespace
