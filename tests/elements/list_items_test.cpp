/*
 * Checks two lookups: GetListItem, which copies the n-th item of a comma list into a buffer of a
 * given size, and FindWorkshopTag, which gives a tag's index by its exact name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "elements/list_items.h"

TEST(ListItemsTest, ItemsOfACommaList) {
    struct Case {
        const char* list;
        int32_t n;
        // Counts the terminator: 3 keeps "al", 1 leaves an empty string, and 0 is refused without
        // a write.
        size_t size;
        int32_t answer;
        const char* out;  // what out holds afterwards
    } cases[] = {
        {"alpha,beta", 0, 32, 1, "alpha"},
        {"alpha,beta", 1, 32, 1, "beta"},
        {"alpha,beta", 2, 32, 0, "unchanged"},
        {"alpha,beta", 1, 1, 1, ""},
        {"alpha,beta", 0, 3, 1, "al"},
        {"a,,c", 1, 32, 1, ""},
        {"", 0, 32, 1, ""},
        {"alpha", -1, 32, 0, "unchanged"},
        {"alpha", 0, 0, 0, "unchanged"},
    };
    for (const Case& c : cases) {
        char out[32];
        // A known text, so that a refused call can be seen to leave the buffer alone.
        std::strcpy(out, "unchanged");
        EXPECT_EQ(GetListItem(c.list, c.n, out, c.size), c.answer) << c.list << " #" << c.n;
        EXPECT_STREQ(out, c.out) << c.list << " #" << c.n;
    }
    char out[8];
    EXPECT_EQ(GetListItem(nullptr, 0, out, sizeof out), 0);
    EXPECT_EQ(GetListItem("a", 0, nullptr, 8), 0);
}

TEST(ListItemsTest, WorkshopTags) {
    EXPECT_EQ(FindWorkshopTag("Singleplayer"), 0);
    EXPECT_EQ(FindWorkshopTag("8 Players"), 10);
    EXPECT_EQ(FindWorkshopTag("Teamplay"), 12);
    EXPECT_EQ(FindWorkshopTag("teamplay"), 13) << "case counts";
    EXPECT_EQ(FindWorkshopTag("Team"), 13);
    EXPECT_EQ(FindWorkshopTag(nullptr), 13);
    EXPECT_STREQ(WorkshopTagNames[11], "Free for All");
}
