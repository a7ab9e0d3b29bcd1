/*
 * Builds the event records that the "game" module hands to scripts. A record comes zero-filled
 * from the gameplay pool, the fill functions write its name and pairs as script text, and
 * FreeGameEvent returns it. The pairs have no stored count: the first empty key ends them, so
 * writers must start from a cleared record and fill the indexes without gaps. Fixed 64-byte fields
 * bound all texts, either by refusing them or by cutting them.
 */
#include "script/game/game_event.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

// Refuses instead of cutting: 63 characters fit beside the terminator, 64 do not, and the field
// then keeps its old content.
bool CopyText(char (&field)[kGameEventTextSize], std::string_view text) {
    if (text.size() >= size_t(kGameEventTextSize))
        return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
    return true;
}

// The content as a quoted script string, its quotes escaped, cut to the
// field so that the closing quote always stands.
void QuoteInto(char (&field)[kGameEventTextSize], const char* content) {
    size_t length = 0;
    field[length++] = '"';
    for (const char* c = content ? content : ""; *c; ++c) {
        const size_t width = *c == '"' ? 2 : 1;
        // Keeps two bytes back for the closing quote and the terminator. A plain text thus holds
        // at most 61 characters, and an escaped quote is taken whole or not at all, so no lone
        // backslash can end the text.
        if (length + width + 2 > size_t(kGameEventTextSize))
            break;
        if (*c == '"')
            field[length++] = '\\';
        field[length++] = *c;
    }
    field[length++] = '"';
    field[length] = 0;
}

// Only x and y are written. The quoted form makes the pair one script string; the other leaves a
// bare list of two numbers.
void PositionInto(char (&field)[kGameEventTextSize], const Vec3& position, bool quoted) {
    std::snprintf(field, sizeof field, quoted ? "\"%.2f, %.2f\"" : "%.2f, %.2f", double(position.x),
                  double(position.y));
}

bool HasText(const char* text) { return text && text[0]; }

// Writes the pairs of one body after the pairs already there.
void AddBody(CGameEvent& event, int32_t& pair, char letter, const CollisionEventBody& body) {
    // Writes the key at the current index without advancing; the value written next moves the
    // index on. Each key call must therefore come right before its value. For the letter A and
    // "Type" the key is "objectAType" with its quotes.
    const auto key = [&](const char* what) {
        std::snprintf(event.keys[pair], kGameEventTextSize, "\"object%c%s\"", letter, what);
    };
    key("Type");
    QuoteInto(event.values[pair++], CollisionTypeName(body.typeId));
    key("Pos");
    PositionInto(event.values[pair++], body.position, false);
    if (HasText(body.preset)) {
        key("Preset");
        QuoteInto(event.values[pair++], body.preset);
    }
    if (HasText(body.name)) {
        key("Name");
        QuoteInto(event.values[pair++], body.name);
    }
    key("Damaged");
    std::snprintf(event.values[pair++], kGameEventTextSize, "%s", body.damaged ? "true" : "false");
    key("Destroyed");
    std::snprintf(event.values[pair++], kGameEventTextSize, "%s", body.destroyed ? "true" : "false");
}

}  // namespace

CGameEvent* NewGameEvent() {
    // Scripts read the events in lockstep: from play's own pool.
    if (!g_GameplayPool)
        return nullptr;
    void* block = g_GameplayPool->Alloc(sizeof(CGameEvent));
    if (!block)
        return nullptr;
    // The pool does not clear reused blocks.
    std::memset(block, 0, sizeof(CGameEvent));
    return static_cast<CGameEvent*>(block);
}

void FreeGameEvent(CGameEvent* event) {
    if (event && g_GameplayPool)
        g_GameplayPool->Free(event);
}

bool SetGameEventName(CGameEvent& event, std::string_view name) { return CopyText(event.name, name); }

int32_t CountGameEventPairs(const CGameEvent& event) {
    int32_t count = 0;
    while (count < kGameEventPairs && event.keys[count][0])
        ++count;
    return count;
}

bool AddGameEventPair(CGameEvent& event, std::string_view key, std::string_view value) {
    const int32_t pair = CountGameEventPairs(event);
    // Everything is checked before the first copy, so neither copy below can fail and leave half a
    // pair. An empty key would read as the end of the pairs, while an empty value is allowed.
    if (pair == kGameEventPairs || key.empty() || key.size() >= size_t(kGameEventTextSize) ||
        value.size() >= size_t(kGameEventTextSize))
        return false;
    CopyText(event.keys[pair], key);
    CopyText(event.values[pair], value);
    return true;
}

const char* CollisionTypeName(int32_t typeId) {
    if (typeId < 100)
        return "drone";
    if (typeId < 200)
        return "player";
    if (typeId == 502)
        return "enemy";
    if (typeId == 503)
        return "shot";
    return nullptr;
}

bool AppendCollisionObject(CGameEvent& event, char letter, const CollisionEventBody& body) {
    constexpr int32_t kMostPairsOfABody = 6;
    int32_t pair = CountGameEventPairs(event);
    // Reserves room for a full body even if its preset or name is missing: with 10 pairs present
    // 10 + 6 = 16 is accepted, with 11 it is refused.
    if (!CollisionTypeName(body.typeId) || pair + kMostPairsOfABody > kGameEventPairs)
        return false;
    AddBody(event, pair, letter, body);
    return true;
}

bool FillCollisionEvent(CGameEvent& event, const CollisionEventBody& first, const CollisionEventBody& second) {
    if (!CollisionTypeName(first.typeId) || !CollisionTypeName(second.typeId))
        return false;
    CopyText(event.name, "\"collision\"");
    // Counting from 0 overwrites from the start; two bodies take at most 12 of the 16 pairs.
    int32_t pair = 0;
    AddBody(event, pair, 'A', first);
    AddBody(event, pair, 'B', second);
    return true;
}

void FillEnemyActionEvent(CGameEvent& event, const char* identifier, const char* enemyName, const char* preset,
                          const Vec3& position) {
    CopyText(event.name, "\"enemyAction\"");
    int32_t pair = 0;
    CopyText(event.keys[pair], "\"identifier\"");
    QuoteInto(event.values[pair++], identifier);
    CopyText(event.keys[pair], "\"enemyName\"");
    QuoteInto(event.values[pair++], enemyName);
    if (HasText(preset)) {
        CopyText(event.keys[pair], "\"enemyPreset\"");
        QuoteInto(event.values[pair++], preset);
    }
    CopyText(event.keys[pair], "\"enemyPos\"");
    // The position is a quoted string here, whereas collision events carry it as a bare list.
    PositionInto(event.values[pair], position, true);
}
