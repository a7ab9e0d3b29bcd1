#include "engine/physics/contact_tournament.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr float kOut = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What the solver's scan picks: the first contact with the lowest key below +infinity.
int32_t ScanWinner(const std::vector<float>& keys) {
    int32_t best = -1;
    for (int32_t i = 0; i < int32_t(keys.size()); ++i) {
        if (keys[size_t(i)] < kOut && (best < 0 || keys[size_t(i)] < keys[size_t(best)]))
            best = i;
    }
    return best;
}

// A small generator of the tests' keys and choices.
struct Draws {
    uint32_t seed;
    uint32_t Next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
};

ContactTournament& Played(ContactTournament& tournament, const std::vector<float>& keys) {
    tournament.Reset(int32_t(keys.size()));
    for (int32_t i = 0; i < int32_t(keys.size()); ++i)
        tournament.Enter(i, keys[size_t(i)]);
    tournament.Build();
    return tournament;
}

TEST(ContactTournament, PicksTheLowestKeyAndTheEarliestOnTies) {
    const struct {
        const char* name;
        std::vector<float> keys;
        int32_t winner;
    } cases[] = {
        {"none", {}, -1},
        {"one", {-2.0f}, 0},
        {"one out of play", {kOut}, -1},
        {"all out of play", {kOut, kOut, kOut}, -1},
        {"lowest wins", {-1.0f, -3.0f, -2.0f}, 1},
        {"tie: the earliest", {-1.0f, -3.0f, -2.0f, -3.0f}, 1},
        {"tie across halves", {0.5f, -4.0f, 2.0f, 1.0f, 7.0f, -4.0f}, 1},
        {"count not a power of two", {3.0f, 2.0f, 1.0f, 0.5f, 0.25f}, 4},
        {"minus infinity", {-1.0f, -kOut, -kOut}, 1},
        {"zeros of both signs tie", {1.0f, 0.0f, -0.0f}, 1},
        {"not a number never wins", {kNaN, 2.0f, kNaN, 2.0f}, 1},
        {"only not a number", {kNaN, kNaN}, -1},
    };
    ContactTournament tournament(16);
    for (const auto& c : cases) {
        EXPECT_EQ(Played(tournament, c.keys).Winner(), c.winner) << c.name;
        EXPECT_EQ(ScanWinner(c.keys), c.winner) << c.name << " (the scan it stands for)";
    }
}

TEST(ContactTournament, UpdatesAgreeWithAScanAfterEveryChange) {
    // Keys from a small generator with many repeats, so ties are common (zeros
    // of both signs among them), and some that are not numbers; after every
    // change the winner must be the scan's.
    constexpr int32_t kCount = 37;
    std::vector<float> keys(kCount);
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        const uint32_t value = (seed >> 16) % 11;
        return value == 8 ? kOut : value == 9 ? -0.0f : value == 10 ? kNaN : float(value) - 4.0f;
    };
    for (float& key : keys)
        key = next();
    ContactTournament tournament(kCount);
    Played(tournament, keys);
    for (int32_t change = 0; change < 2000; ++change) {
        const int32_t i = int32_t((seed >> 8) % kCount);
        keys[size_t(i)] = next();
        tournament.Update(i, keys[size_t(i)]);
        ASSERT_EQ(tournament.Winner(), ScanWinner(keys)) << "after change " << change;
    }
}

TEST(ContactTournament, ChangesPlayedTogetherAgreeWithAScanOfTheEnteredContacts) {
    // Only some contacts are entered (as the solver enters only those that can
    // take part); several keys change between two questions, in any order and
    // some twice; keys of contacts left out stay out of play. Up to the
    // solver's limit of 5,000, so that ties meet across blocks, groups and
    // the groups' own rows.
    constexpr int32_t kCount = 5000;
    std::vector<float> keys(kCount, kOut);
    std::vector<bool> entered(kCount);
    Draws draws{11};
    auto next = [&draws] { return draws.Next(); };
    auto key = [&next] {
        const uint32_t value = next() % 13;
        return value == 12 ? kOut : float(value) - 6.0f;
    };
    ContactTournament tournament(kCount);
    for (const int32_t count : {kCount, 1, 2, 129, 300, 4097}) {
        tournament.Reset(count);
        std::fill(keys.begin(), keys.end(), kOut);
        for (int32_t i = 0; i < count; ++i) {
            entered[size_t(i)] = next() % 3 != 0;
            if (entered[size_t(i)]) {
                keys[size_t(i)] = key();
                tournament.Enter(i, keys[size_t(i)]);
            }
        }
        tournament.Build();
        ASSERT_EQ(tournament.Winner(), ScanWinner(std::vector<float>(keys.begin(), keys.begin() + count)));
        for (int32_t round = 0; round < 300; ++round) {
            const int32_t changes = int32_t(next() % 40);
            for (int32_t c = 0; c < changes; ++c) {
                const int32_t i = int32_t(next() % uint32_t(count));
                const float value = key();
                tournament.Update(i, value);
                if (entered[size_t(i)])
                    keys[size_t(i)] = value;
                EXPECT_EQ(tournament.Entered(i), entered[size_t(i)]);
            }
            ASSERT_EQ(tournament.Winner(), ScanWinner(std::vector<float>(keys.begin(), keys.begin() + count)))
                << count << " contacts, round " << round;
        }
    }
}

TEST(ContactTournament, FindsEqualKeysAnywhereUpToTheLimit) {
    // Equal keys set from the last contact down, so that each new one is the
    // earliest, then taken out from the first up: the winner walks through
    // every block and group of 5,000 contacts, both ends of each included.
    constexpr int32_t kCount = 5000;
    std::vector<float> keys(kCount, kOut);
    ContactTournament tournament(kCount);
    Played(tournament, keys);
    std::vector<int32_t> places;
    for (int32_t i = kCount - 1; i >= 0; i -= 13)
        places.push_back(i);
    for (const int32_t edge : {4096, 4095, 256, 255, 16, 15, 0})
        places.push_back(edge);
    for (const int32_t i : places) {
        keys[size_t(i)] = -1.0f;
        tournament.Update(i, -1.0f);
        ASSERT_EQ(tournament.Winner(), ScanWinner(keys)) << "set " << i;
    }
    for (auto i = places.rbegin(); i != places.rend(); ++i) {
        keys[size_t(*i)] = kOut;
        tournament.Update(*i, kOut);
        ASSERT_EQ(tournament.Winner(), ScanWinner(keys)) << "taken out " << *i;
    }
}

TEST(ContactTournament, TwoOrdersEnteredInOnePassAgreeWithTheirScans) {
    // Each contact enters one of two orders (as the position passes split
    // contacts by whether B is static); each order must then answer as a
    // scan of its own contacts, after the entry and after every round of
    // changes, the last contact of a block and of a group among them.
    constexpr int32_t kCount = 600;
    Draws draws{23};
    auto next = [&draws] { return draws.Next(); };
    auto key = [&next] {
        const uint32_t value = next() % 12;
        return value == 9 ? kOut : value == 10 ? kNaN : value == 11 ? -0.0f : float(value) - 4.0f;
    };
    std::vector<uint8_t> first(kCount);
    std::vector<float> keys(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        first[size_t(i)] = next() % 3 == 0;
        keys[size_t(i)] = key();
    }
    auto scan = [&](bool side) {
        std::vector<float> own(keys);
        for (int32_t i = 0; i < kCount; ++i) {
            if (bool(first[size_t(i)]) != side || own[size_t(i)] != own[size_t(i)])
                own[size_t(i)] = kOut;
        }
        return ScanWinner(own);
    };
    ContactTournament one(kCount), other(kCount);
    one.Reset(kCount);
    other.Reset(kCount);
    ContactTournament::EnterEach(one, other, [&](int32_t i, bool& in) {
        in = first[size_t(i)];
        return keys[size_t(i)];
    });
    one.Build();
    other.Build();
    ASSERT_EQ(one.Winner(), scan(true));
    ASSERT_EQ(other.Winner(), scan(false));
    for (int32_t round = 0; round < 400; ++round) {
        for (int32_t c = int32_t(next() % 30); c > 0; --c) {
            const int32_t i = round % 7 == 0 ? 255 : int32_t(next() % kCount);
            keys[size_t(i)] = key();
            EXPECT_EQ(one.Entered(i), bool(first[size_t(i)]));
            EXPECT_EQ(other.Entered(i), !first[size_t(i)]);
            (first[size_t(i)] ? one : other).UpdateEntered(i, keys[size_t(i)]);
        }
        ASSERT_EQ(one.Winner(), scan(true)) << "round " << round;
        ASSERT_EQ(other.Winner(), scan(false)) << "round " << round;
    }
}

TEST(ContactTournament, ResetForFewerContactsForgetsTheOthers) {
    ContactTournament tournament(8);
    Played(tournament, {5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f, -1.0f, -2.0f});
    EXPECT_EQ(tournament.Winner(), 7);
    Played(tournament, {5.0f, 4.0f, 3.0f});
    EXPECT_EQ(tournament.Winner(), 2) << "leaves past the count never win";
}

}  // namespace
