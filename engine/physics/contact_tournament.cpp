#include "engine/physics/contact_tournament.h"

#include <limits>

namespace {

constexpr float kLeafOutOfPlay = std::numeric_limits<float>::infinity();

int32_t PowerOfTwoAtLeast(int32_t count) {
    int32_t power = 1;
    while (power < count)
        power *= 2;
    return power;
}

}  // namespace

ContactTournament::ContactTournament(int32_t contacts) : capacity(contacts > 0 ? contacts : 1) {
    const int32_t most = PowerOfTwoAtLeast(capacity);
    keys = new float[size_t(most)];
    nodes = new Entry[size_t(2 * most)];
    Reset(0);
    Build();
}

ContactTournament::~ContactTournament() {
    delete[] keys;
    delete[] nodes;
}

void ContactTournament::Reset(int32_t count) {
    if (count > capacity)
        count = capacity;
    leaves = PowerOfTwoAtLeast(count);
    // The leaves past the count never win.
    for (int32_t i = count; i < leaves; ++i)
        keys[i] = kLeafOutOfPlay;
}

void ContactTournament::Build() {
    for (int32_t i = 0; i < leaves; ++i)
        nodes[leaves + i] = {keys[i], i};
    for (int32_t node = leaves - 1; node >= 1; --node)
        nodes[node] = Match(nodes[2 * node], nodes[2 * node + 1]);
}

void ContactTournament::Update(int32_t contact, float key) {
    keys[contact] = key;
    int32_t node = leaves + contact;
    nodes[node] = {key, contact};
    for (node /= 2; node >= 1; node /= 2)
        nodes[node] = Match(nodes[2 * node], nodes[2 * node + 1]);
}

int32_t ContactTournament::Winner() const {
    return nodes[1].key < kLeafOutOfPlay ? nodes[1].contact : -1;
}
