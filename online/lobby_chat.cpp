// Lobby chat and local notices: one list of lines, sent through the lobby,
// aged by the pump and drawn over the play screen with a fade.
#include <cstdio>
#include <cstring>
#include <string>

#include "online/net_interface.h"
#include "online/online_game.h"

namespace {

constexpr size_t kMaxChatText = 253;       // longer texts are dropped
constexpr int32_t kChatEntryBytes = 256;   // what is read of one received message
constexpr int32_t kChatVisibleFrames = 300;
constexpr float kChatFadeFrames = 180.0f;
constexpr int32_t kMaxChatLines = 20;      // kept after a draw
constexpr int32_t kMaxHeldChatLines = 64;  // kept while nothing draws them (a lobby)
constexpr int32_t kMinChatMessage = 3;     // a kind, a team and the terminator
constexpr int32_t kChatAnchor = 7;
constexpr float kChatTextSize = 22.4f;
constexpr float kChatLineStep = 32.0f;

}  // namespace

void CNetInterface::AddChatLine(const char* text, int32_t kind) {
    const bool notice = kind == kChatPlayerNotice || kind == kChatGameNotice;
    if (!text || (!notice && lobbyState != kLobbyJoined && lobbyState != kLobbyGameRunning))
        return;
    const size_t length = std::strlen(text);
    if (length > kMaxChatText)
        return;
    if (notice) {
        KeepChatLine(new ChatLine{text, 0, kind, localTeam});
        return;
    }
    // The sender sees its own line when the lobby echoes it, like everyone else.
    uint8_t message[kMaxChatText + 3];
    message[0] = uint8_t(kind);
    message[1] = uint8_t(localTeam);
    std::memcpy(message + 2, text, length);
    message[2 + length] = 0;
    store->SendLobbyChatMessage(currentLobby.lobbyId, message, int32_t(length + 3));
}

void CNetInterface::ReceiveChatMessage(const StoreLobbyChatMessage& event) {
    if (lobbyState != kLobbyJoined && lobbyState != kLobbyGameRunning)
        return;
    uint8_t message[kChatEntryBytes];
    uint64_t sender = 0;
    const int32_t size = store->GetLobbyChatEntry(event.lobbyId, event.chatId, &sender, message, kChatEntryBytes);
    if (size < kMinChatMessage)
        return;
    const int32_t kind = message[0];
    const int32_t team = message[1];
    // Notices are the game's own: a member cannot make lines that look like them.
    if (kind != kChatToEveryone && kind != kChatToTeam)
        return;
    if (kind == kChatToTeam && team != localTeam)
        return;
    // The text ends at its terminator or at the end of what arrived.
    const char* text = reinterpret_cast<const char*>(message + 2);
    const std::string body(text, strnlen(text, size_t(size - 2)));
    const LobbyMember* member = FindMember(currentLobby, sender);
    std::string name = member ? std::string(member->name, strnlen(member->name, sizeof member->name)) : "Unknown";
    // A member who just joined has no name until the service answers for
    // him; his first line takes what the store knows now, never an empty name.
    if (name.empty()) {
        char known[sizeof LobbyMember::name];
        CopyStoredName(sender, known, sizeof known);
        name = known[0] ? known : "Unknown";
    }
    KeepChatLine(new ChatLine{name + ": " + body, 0, kind, team});
}

void CNetInterface::SetLocalTeam(int32_t team) {
    if (team == localTeam)
        return;
    localTeam = team;
    PublishLocalTeam();
}

void CNetInterface::PublishLocalTeam() {
    if (lobbyState != kLobbyJoined && lobbyState != kLobbyGameRunning)
        return;
    // The value a team line carries in its second byte.
    char value[4];
    std::snprintf(value, sizeof value, "%u", unsigned(uint8_t(localTeam)));
    store->SetLobbyMemberData(currentLobby.lobbyId, "team", value);
}

void CNetInterface::KeepChatLine(ChatLine* line) {
    chatLines->Add(line);
    // In a lobby nothing draws the lines, which would otherwise grow (and be hashed) until cleared.
    while (chatLines->GetCount() > kMaxHeldChatLines) {
        delete chatLines->Get<ChatLine>(0);
        chatLines->RemoveAt(0);
    }
}

void CNetInterface::DrawChatLines(IChatPrinter& printer, float x, float y, float height) {
    const bool chatOpen = game && game->IsChatOpen();
    float lineY = y;
    for (int32_t i = chatLines->GetCount() - 1; i >= 0; --i) {
        const ChatLine* line = chatLines->Get<ChatLine>(i);
        float fade = float(line->age - kChatVisibleFrames) / kChatFadeFrames;
        fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
        const float alpha = chatOpen ? 1.0f : 1.0f - fade;
        if (alpha <= 0.0f)
            continue;
        float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
        if (line->kind == kChatToTeam) {
            colour[0] = 1.0f, colour[1] = 0.9f, colour[2] = 0.3f;
        } else if (line->kind == kChatPlayerNotice) {
            colour[0] = 0.3f, colour[1] = 1.0f, colour[2] = 1.0f;
        } else if (line->kind == kChatGameNotice) {
            colour[0] = 0.15f, colour[1] = 0.6f, colour[2] = 1.0f;
        }
        printer.PrintText(line->text.c_str(), 0, x, lineY, 0.0f, kChatAnchor, kChatTextSize, colour);
        lineY += kChatLineStep;
        if (lineY > y + height)
            break;
    }
    while (chatLines->GetCount() > kMaxChatLines) {
        delete chatLines->Get<ChatLine>(0);
        chatLines->RemoveAt(0);
    }
}

void CNetInterface::ClearChatLines() { DeleteEntries<ChatLine>(chatLines); }
