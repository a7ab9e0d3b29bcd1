/*
 * Runs a table of environment settings through ReadEditLevelRequest and checks its return code,
 * its error text and the two names it fills in, clearing the variables after each row.
 */
#include "game/edit_level_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The variables a case sets, unset again whatever the case did.
class EditLevelEnvironment {
public:
    ~EditLevelEnvironment() {
        for (const char* name : kNames)
            unsetenv(name);
    }
    // A variable that a new case sets must be listed here too, or it stays set for the cases after
    // it.
    static constexpr const char* kNames[] = {"KELTO_EDIT_LEVEL", "KELTO_PLAY_LEVEL", "KELTO_HOST", "KELTO_JOIN"};
};

TEST(EditLevelRequestTest, OnlyAModdingSequencesLevelAloneIsTaken) {
    // 31 characters is the longest part expected to pass; the rows with 32 expect -1.
    const std::string s31(31, 's'), l31(31, 'l');
    struct Case {
        std::string edit;
        const char* beside;   // another variable set to "x"; "" none
        // 1 for a request taken, 0 for none made, -1 for one refused with an error text.
        int32_t answer;
        std::string sequence;
        std::string level;
    };
    const Case cases[] = {
        {"", "", 0, "", ""},
        {"Mine/Cave", "", 1, "Mine", "Cave"},
        {s31 + "/" + l31, "", 1, s31, l31},
        {"A", "", -1, "", ""},
        {"/B", "", -1, "", ""},
        {"A/", "", -1, "", ""},
        {"A/B/C", "", -1, "", ""},
        {std::string(32, 's') + "/Cave", "", -1, "", ""},
        {"Mine/" + std::string(32, 'l'), "", -1, "", ""},
        {"Mine/..", "", -1, "", ""},
        {"../Cave", "", -1, "", ""},
        {"Mine/Ca\xe9ve", "", -1, "", ""},
        {"Basics/Lesson 1", "", -1, "", ""},
        {"MainMenu/Cave", "", -1, "", ""},
        {"Mine/Cave", "KELTO_PLAY_LEVEL", -1, "", ""},
        {"Mine/Cave", "KELTO_HOST", -1, "", ""},
        {"Mine/Cave", "KELTO_JOIN", -1, "", ""},
        {"", "KELTO_PLAY_LEVEL", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit + " beside " + c.beside);
        // Destroyed at the end of each pass, so KELTO_JOIN from one row is gone before the next.
        EditLevelEnvironment environment;
        if (!c.edit.empty())
            setenv("KELTO_EDIT_LEVEL", c.edit.c_str(), 1);
        if (c.beside[0] != 0)
            setenv(c.beside, "x", 1);
        PlayLevelRequest request;
        std::string error;
        EXPECT_EQ(ReadEditLevelRequest(request, error), c.answer);
        EXPECT_EQ(error.empty(), c.answer >= 0) << error;
        // A refusal caused by a second variable has to name that variable.
        if (c.beside[0] != 0 && c.answer < 0) {
            EXPECT_NE(error.find(c.beside), std::string::npos) << error;
        }
        EXPECT_EQ(request.collectionName, c.sequence);
        EXPECT_EQ(request.levelName, c.level);
    }
}

}  // namespace
