#include "engine/physics/contact_links.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Contacts given as the slots of their two bodies.
void Link(ContactLinks& links, const std::vector<std::pair<int32_t, int32_t>>& contacts, int32_t slots) {
    for (int32_t i = 0; i < int32_t(contacts.size()); ++i)
        links.Set(i, contacts[size_t(i)].first, contacts[size_t(i)].second);
    links.Build(int32_t(contacts.size()), slots);
}

std::vector<int32_t> Sharing(const ContactLinks& links, int32_t slot, int32_t otherSlot) {
    std::vector<int32_t> visited;
    links.ForEachSharing(slot, otherSlot, [&](int32_t contact) { visited.push_back(contact); });
    return visited;
}

TEST(ContactLinks, VisitsEveryContactOfEitherBodyOnceInContactOrder) {
    ContactLinks links(16);
    // Bodies 0..5; contact 2 joins bodies 1 and 3, as does contact 5 (the other way round).
    Link(links, {{0, 1}, {2, 3}, {1, 3}, {4, 5}, {3, 0}, {3, 1}, {5, 2}}, 6);
    const struct {
        int32_t slot, otherSlot;
        std::vector<int32_t> contacts;
    } cases[] = {
        {1, 3, {0, 1, 2, 4, 5}},  // contacts 2 and 5 hold both, visited once each
        {4, 5, {3, 6}},
        {0, 2, {0, 1, 4, 6}},
        {2, 4, {1, 3, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sharing(links, c.slot, c.otherSlot), c.contacts) << "slots " << c.slot << ", " << c.otherSlot;
}

TEST(ContactLinks, ABuildForgetsTheContactsOfTheOneBefore) {
    ContactLinks links(16);
    Link(links, {{0, 1}, {1, 2}, {2, 0}, {1, 3}}, 4);
    EXPECT_EQ(Sharing(links, 1, 2), (std::vector<int32_t>{0, 1, 2, 3}));
    Link(links, {{2, 1}, {7, 2}}, 8);  // more slots, fewer contacts
    EXPECT_EQ(Sharing(links, 1, 2), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Sharing(links, 7, 7), (std::vector<int32_t>{1}));
}

}  // namespace
