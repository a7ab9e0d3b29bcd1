/*
 * Checks the fixed-size event record that scripts read: the type words, the two functions that
 * fill it, the limits on its name and pairs, and the pool its memory comes from. Most tests zero a
 * record on the stack, let a fill or add function write into it, then compare the fields or read
 * the pairs back as a list. The zeroing matters because the number of pairs is found from the
 * record's contents, so leftover bytes could pass for pairs. Texts are kept in script form: a
 * string carries its own quotes inside the field, while a boolean stands bare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/memory_manager.h"
#include "script/game/game_event.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the counted pairs in record order, so a single comparison catches a missing, an extra and
// a reordered pair alike.
Pairs PairsOf(const CGameEvent& event) {
    Pairs pairs;
    for (int32_t i = 0; i < CountGameEventPairs(event); ++i)
        pairs.push_back({event.keys[i], event.values[i]});
    return pairs;
}

// An empty key ends the pairs, so an all-zero record counts as holding none and the first added
// pair lands in slot 0.
CGameEvent Zeroed() {
    CGameEvent event;
    std::memset(&event, 0, sizeof event);
    return event;
}

// The rows sit on the edges of the ranges: 99 is still a drone and 100 already a player, 199 is
// still a player and 200 has no word. A negative id counts as a drone.
TEST(GameEventTest, CollisionTypeWordsByBodyTypeId) {
    const struct {
        int32_t typeId;
        const char* word;  // null: no event names it
    } cases[] = {
        {-1, "drone"}, {0, "drone"},   {99, "drone"}, {100, "player"}, {199, "player"},
        {200, nullptr}, {501, nullptr}, {502, "enemy"}, {503, "shot"},  {504, nullptr},
    };
    for (const auto& c : cases) {
        const char* word = CollisionTypeName(c.typeId);
        if (c.word)
            EXPECT_STREQ(word, c.word) << c.typeId;
        else
            EXPECT_EQ(word, nullptr) << c.typeId;
    }
}

TEST(GameEventTest, CollisionEventNamesBothBodiesInOrder) {
    // The drone gets no preset, so the expected list has no objectAPreset pair: five pairs for the
    // first body and six for the second. Positions keep x and y with two decimals, so 1.234
    // becomes 1.23 and z is dropped.
    CollisionEventBody drone;
    drone.typeId = 3;
    drone.position = {10.0f, -2.5f, 0.0f};
    drone.name = "Ann";
    drone.destroyed = true;
    CollisionEventBody enemy;
    enemy.typeId = 502;
    enemy.position = {1.234f, 5.0f, 9.0f};
    enemy.preset = "Spiky";
    enemy.name = "boss";
    enemy.damaged = true;

    CGameEvent event = Zeroed();
    ASSERT_TRUE(FillCollisionEvent(event, drone, enemy));
    EXPECT_STREQ(event.name, "\"collision\"");
    const Pairs expected = {
        {"\"objectAType\"", "\"drone\""},   {"\"objectAPos\"", "10.00, -2.50"},
        {"\"objectAName\"", "\"Ann\""},     {"\"objectADamaged\"", "false"},
        {"\"objectADestroyed\"", "true"},   {"\"objectBType\"", "\"enemy\""},
        {"\"objectBPos\"", "1.23, 5.00"},   {"\"objectBPreset\"", "\"Spiky\""},
        {"\"objectBName\"", "\"boss\""},    {"\"objectBDamaged\"", "true"},
        {"\"objectBDestroyed\"", "false"},
    };
    EXPECT_EQ(PairsOf(event), expected);
}

TEST(GameEventTest, CollisionWithABodyNoEventNamesIsRefused) {
    // The wall is passed as the second body, so the refusal must take both bodies into account
    // before the event gets its name.
    CollisionEventBody wall;
    wall.typeId = 501;
    CollisionEventBody unit;
    unit.typeId = 100;
    CGameEvent event = Zeroed();
    EXPECT_FALSE(FillCollisionEvent(event, unit, wall));
    EXPECT_EQ(event.name[0], 0);
}

TEST(GameEventTest, LongNamesAreCutAndKeepTheirClosingQuote) {
    CollisionEventBody unit;
    unit.typeId = 104;
    unit.name = "a \"quoted\" name that goes on and on and on, far past what one field of sixty-four holds";
    CGameEvent event = Zeroed();
    ASSERT_TRUE(FillCollisionEvent(event, unit, unit));
    // Slot 2 is objectAName, after type and position, because this unit has no preset. A cut
    // between a backslash and its quote would turn the closing quote into an escaped one and leave
    // the string open.
    const std::string name = event.values[2];
    EXPECT_LT(name.size(), size_t(kGameEventTextSize));
    EXPECT_EQ(name.substr(0, 8), "\"a \\\"quo");
    EXPECT_EQ(name.back(), '"');
    EXPECT_NE(name[name.size() - 2], '\\') << "an escape is never split from its quote";
}

TEST(GameEventTest, EnemyActionEventWithAndWithoutPreset) {
    CGameEvent event = Zeroed();
    // Here the position is stored as a quoted string, unlike the bare numbers of a collision
    // event, so a query has to quote it too.
    FillEnemyActionEvent(event, "open", "gate", "Chimera", Vec3{-1.0f, 2.0f, 0.0f});
    EXPECT_STREQ(event.name, "\"enemyAction\"");
    EXPECT_EQ(PairsOf(event), (Pairs{{"\"identifier\"", "\"open\""},
                                     {"\"enemyName\"", "\"gate\""},
                                     {"\"enemyPreset\"", "\"Chimera\""},
                                     {"\"enemyPos\"", "\"-1.00, 2.00\""}}));

    CGameEvent bare = Zeroed();
    FillEnemyActionEvent(bare, "open", "gate", "", Vec3{});
    EXPECT_EQ(PairsOf(bare), (Pairs{{"\"identifier\"", "\"open\""},
                                    {"\"enemyName\"", "\"gate\""},
                                    {"\"enemyPos\"", "\"0.00, 0.00\""}}));
}

TEST(GameEventTest, PairsAndNameStayWithinTheRecord) {
    CGameEvent event = Zeroed();
    // The terminating zero needs a byte of its own in the field, so 63 characters are the longest
    // text accepted.
    EXPECT_FALSE(SetGameEventName(event, std::string(64, 'n')));
    EXPECT_TRUE(SetGameEventName(event, std::string(63, 'n')));
    EXPECT_FALSE(AddGameEventPair(event, "", "1")) << "an empty key would end the pairs";
    EXPECT_FALSE(AddGameEventPair(event, std::string(64, 'k'), "1"));
    EXPECT_FALSE(AddGameEventPair(event, "k", std::string(64, 'v')));
    // The refused pairs above must not have used up a slot, or the last of these additions would
    // fail.
    for (int32_t i = 0; i < kGameEventPairs; ++i)
        EXPECT_TRUE(AddGameEventPair(event, "k" + std::to_string(i), "v"));
    EXPECT_FALSE(AddGameEventPair(event, "more", "v"));
    EXPECT_EQ(CountGameEventPairs(event), kGameEventPairs);
}

TEST(GameEventTest, RecordsComeZeroFilledFromPlaysOwnPool) {
    EXPECT_EQ(NewGameEvent(), nullptr) << "no pool, no record";
    CMemoryManager shared(64, size_t(64) << 10);
    EXPECT_EQ(NewGameEvent(), nullptr) << "scripts read events in lockstep: never from the pool the view spends";
    CMemoryManager pool(64, size_t(64) << 10, PoolUse::Gameplay);
    CGameEvent* first = NewGameEvent();
    ASSERT_NE(first, nullptr);
    // Dirties the whole record, so the zeros found after its reuse must come from NewGameEvent and
    // not from untouched pool memory.
    std::memset(first, 0x5A, sizeof *first);
    FreeGameEvent(first);
    CGameEvent* again = NewGameEvent();
    ASSERT_EQ(again, first) << "the freed blocks are reused";
    EXPECT_EQ(again->consumed, 0u);
    EXPECT_EQ(again->name[0], 0);
    EXPECT_EQ(again->values[15][63], 0);
    FreeGameEvent(again);

    // A pool too small for more records answers null, never a short record.
    std::vector<CGameEvent*> taken;
    while (CGameEvent* event = NewGameEvent())
        taken.push_back(event);
    // The pool has 1024 blocks of 64 bytes and a record takes its size / 64 + 1 of them. A record
    // of 2116 bytes, for example, would take 34 blocks, which gives 30 records; the blocks left
    // over are too few for another.
    EXPECT_EQ(taken.size(), size_t(64) * 1024 / 64 / (sizeof(CGameEvent) / 64 + 1));
    for (CGameEvent* event : taken)
        FreeGameEvent(event);
}

}  // namespace
