#pragma once
#include <cstdint>
#include <string>

// Kinds of chat lines.
constexpr int32_t kChatToEveryone = 0;
constexpr int32_t kChatToTeam = 1;
constexpr int32_t kChatPlayerNotice = 2;  // local only: a player left ...
constexpr int32_t kChatGameNotice = 3;    // local only: game events, time warnings, script messages

// One line of the lobby chat or a local notice.
struct ChatLine {
    std::string text;
    int32_t age = 0;   // pumps since it arrived
    int32_t kind = 0;  // kChat*
    int32_t team = 0;  // the sender's team byte (the local team for notices)
};
