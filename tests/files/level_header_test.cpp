/*
 * Checks the reading and writing of a level header, which is a run of 32-bit tags with their
 * values. Headers for the reader are put together tag by tag, and headers from the writer are
 * either listed by their tags or read back and compared. The tests cover the defaults, what a
 * round trip keeps and loses, the changes made for older versions, the place where a header ends,
 * and texts and counts that are too large. The reader also looks at a global that tells whether an
 * editor is active, which a scoped helper sets where a test needs it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "tests/support/edit_mode_stand_in.h"

namespace {

// The file code asks only whether an editor is active, not of its state.
class ActiveEditor {
public:
    ActiveEditor() { g_EditMode = &standIn; }
    // Sets null and not the earlier value, so two of these must not be nested: the inner one would
    // end the outer one's effect.
    ~ActiveEditor() { g_EditMode = nullptr; }
    // A copy would clear the global in its destructor while the first object still counts on it.
    ActiveEditor(const ActiveEditor&) = delete;
    ActiveEditor& operator=(const ActiveEditor&) = delete;

private:
    EditModeStandIn standIn;
};

using HeaderBytes = std::vector<uint8_t>;

// Builds header bytes tag by tag.
class Tags {
public:
    Tags& I32(uint32_t tag, int32_t value) {
        writer.WriteU32(tag);
        writer.WriteI32(value);
        return *this;
    }
    Tags& U8(uint32_t tag, uint8_t value) {
        writer.WriteU32(tag);
        writer.WriteU8(value);
        return *this;
    }
    Tags& F32(uint32_t tag, float value) {
        writer.WriteU32(tag);
        writer.WriteF32(value);
        return *this;
    }
    // The text is stored with its length in front and without a terminating zero.
    Tags& Text(uint32_t tag, std::string_view text) {
        writer.WriteU32(tag);
        writer.WriteCountedText(text);
        return *this;
    }
    // For tags that have no value, for tags foreign to the header, and for values that a test then
    // writes by hand.
    Tags& Bare(uint32_t tag) {
        writer.WriteU32(tag);
        return *this;
    }
    // Adds bytes without a tag, which allows a tag or a value to be cut short.
    Tags& Raw(const HeaderBytes& bytes) {
        writer.WriteBytes(bytes.data(), bytes.size());
        return *this;
    }
    HeaderBytes bytes() const { return writer.GetBytes(); }

    // Open to the tests so that they can write counts that do not fit the data behind them.
    ByteWriter writer;
};

// The position, if asked for, is the offset at which the reader stopped, and so tells how many
// bytes it took as header.
LevelHeader Read(const HeaderBytes& bytes, size_t* position = nullptr) {
    ByteReader reader(bytes);
    LevelHeader header;
    header.gameMode = 77;  // must not survive: the reader starts from the defaults
    ReadLevelHeader(reader, header);
    if (position)
        *position = reader.GetPosition();
    return header;
}

// The level name that gets stored is the name argument, and only if withName is set; the name
// inside the header is not used for it.
HeaderBytes Write(const LevelHeader& header, std::string_view name, int32_t withName) {
    ByteWriter writer;
    WriteLevelHeader(name, writer, header, withName);
    return writer.TakeBytes();
}

// The tags of a written header, in order (values skipped by their known sizes).
std::vector<uint32_t> TagsOf(const HeaderBytes& bytes) {
    std::vector<uint32_t> tags;
    ByteReader reader(bytes);
    uint32_t tag;
    // Ends when fewer than four bytes are left and no further tag can be read.
    while (reader.ReadU32(tag)) {
        tags.push_back(tag);
        // Each value has to be skipped by its exact size, since a single byte too many or too few
        // would make the rest of the values look like tags.
        switch (tag) {
        case kHeaderTagLevelEndScreen:
        case kHeaderTagSpawnPlayersAtStart:
        case kHeaderTagCheckPassed: reader.Skip(1); break;
        case kHeaderTagLevelName:
        case kHeaderTagStartScript: reader.SkipCountedBytes(); break;
        // This tag has no value, so the next tag follows at once.
        case kHeaderTagOldFormat: break;
        case kHeaderTagTeams: {
            // The value is one byte for the team modes, a 32-bit count and then that many counted
            // texts.
            uint32_t count;
            reader.Skip(1);
            reader.ReadU32(count);
            for (uint32_t i = 0; i < count; ++i)
                reader.SkipCountedBytes();
            break;
        }
        default: reader.Skip(4); break;
        }
    }
    return tags;
}

// The version is passed in because it is 0 in a fresh header but the stored number after a read,
// while the other fields are the same in both.
void ExpectDefaults(const LevelHeader& header, int32_t version) {
    EXPECT_EQ(header.version, version);
    EXPECT_EQ(header.gameMode, 0);
    EXPECT_EQ(header.winCondition, 0);
    EXPECT_EQ(header.uploadScore, 1);
    EXPECT_EQ(header.deathHandling, 0);
    EXPECT_EQ(header.timeStyle, 0);
    EXPECT_EQ(header.requiresPlaythrough, 1);
    EXPECT_EQ(header.minimumScore, 0);
    EXPECT_EQ(header.checkPassed, 0);
    EXPECT_EQ(header.levelEndScreen, 1);
    EXPECT_EQ(header.currentFormat, 1);
    EXPECT_EQ(header.spawnPlayersAtStart, 1);
    EXPECT_EQ(header.spawnProximity, 500.0f);
    EXPECT_EQ(header.background, 0);
    EXPECT_EQ(header.defaultPlayerLevel, 1);
    EXPECT_EQ(header.autostartMusic, 1);
    EXPECT_EQ(header.dashRule, 1);
    EXPECT_EQ(header.cachedBuiltIn, 0);
    EXPECT_EQ(header.maxPlayers, 1);
    EXPECT_EQ(header.teamModes, 1);
    for (const auto& layout : header.teamLayouts)
        EXPECT_STREQ(layout, "");
    EXPECT_STREQ(header.levelName, "");
    EXPECT_STREQ(header.startScript, "Startup.txt");
}

// A header with every stored field away from its default.
LevelHeader Varied() {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.gameMode = 1;
    header.winCondition = 3;
    header.uploadScore = 2;
    header.deathHandling = 4;
    header.timeStyle = 1;
    header.requiresPlaythrough = 0;
    header.checkPassed = 1;
    header.levelEndScreen = 0;
    header.spawnPlayersAtStart = 0;
    header.spawnProximity = 812.5f;
    header.background = 1;
    header.defaultPlayerLevel = 3;
    header.autostartMusic = 0;
    // Kept at one player because a header for several players is written without the win condition
    // and the upload rule, and a round trip would then lose both.
    header.maxPlayers = 1;
    header.teamModes = 4 | 32;
    std::strcpy(header.teamLayouts[0], "2v1");
    // Startup.txt is two characters longer than Intro.txt, so without this its last letter would
    // stay behind the new terminator and the comparison of whole records would fail.
    std::memset(header.startScript, 0, sizeof header.startScript);  // the reader zeroes texts first
    std::strcpy(header.startScript, "Intro.txt");
    return header;
}

}  // namespace

TEST(LevelHeaderTest, AFreshHeaderHoldsTheDefaultsAndZeroElsewhere) {
    LevelHeader header;
    ExpectDefaults(header, 0);
    // Padding is zero too, so whole-record copies compare equal.
    LevelHeader other;
    EXPECT_EQ(std::memcmp(&header, &other, sizeof header), 0);
}

TEST(LevelHeaderTest, AHeaderOfOnlyTheVersionReadsAsTheDefaults) {
    // Nothing follows the version, so whatever else the header holds comes from the reader's own
    // starting values.
    ExpectDefaults(Read(Tags().I32(kHeaderTagVersion, 64).bytes()), 64);
}

TEST(LevelHeaderTest, TheWriterKeepsItsFixedOrderAndConditionalTags) {
    struct Case {
        const char* what;
        // A lambda that captures nothing converts to a plain function pointer, which lets each row
        // carry its own change.
        void (*change)(LevelHeader&);
        int32_t withName;
        std::vector<uint32_t> tags;
    };
    // The order is not that of the numbers. 18 appears only with a name, 38 when the win condition
    // is 2, 39 and 40 for a single player, 21 when there is a start script and 28 for the old
    // format. The last row therefore gains 38 and 28 and loses 39, 40 and 21.
    const Case cases[] = {
        {"single player, no name", [](LevelHeader&) {}, 0,
         {11, 14, 20, 32, 33, 12, 13, 34, 35, 36, 37, 39, 40, 21, 24, 29, 30, 31}},
        {"with name", [](LevelHeader&) {}, 1,
         {11, 18, 14, 20, 32, 33, 12, 13, 34, 35, 36, 37, 39, 40, 21, 24, 29, 30, 31}},
        {"four players, score reached, no script, old format",
         [](LevelHeader& h) {
             h.maxPlayers = 4;
             h.winCondition = 2;
             h.startScript[0] = '\0';
             h.currentFormat = 0;
         },
         0, {11, 14, 20, 38, 32, 33, 12, 13, 34, 35, 36, 37, 24, 28, 29, 30, 31}},
    };
    for (const Case& c : cases) {
        LevelHeader header = Varied();
        c.change(header);
        EXPECT_EQ(TagsOf(Write(header, "Name", c.withName)), c.tags) << c.what;
    }
}

TEST(LevelHeaderTest, ARoundTripKeepsEveryStoredField) {
    ActiveEditor editor;  // keeps the dash rule as stored
    LevelHeader header = Varied();
    // Differs from the 1 that the reader would put here without an editor, so the comparison shows
    // that the stored value came through.
    header.dashRule = 2;
    // With the first layout from Varied all four places are in use, so no empty one cuts the list
    // short.
    std::strcpy(header.teamLayouts[1], "1v1v1");
    std::strcpy(header.teamLayouts[2], "3v3");
    std::strcpy(header.teamLayouts[3], "4v4");
    size_t position;
    const HeaderBytes bytes = Write(header, "My Level", 1);
    const LevelHeader back = Read(bytes, &position);
    // The reader went through to the end, so the writer produced no tag that the reader takes for
    // the end of the header.
    EXPECT_EQ(position, bytes.size());

    // The name is the one expected difference, because it went in as an argument and not through
    // the header.
    LevelHeader expected = header;
    std::strcpy(expected.levelName, "My Level");
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

TEST(LevelHeaderTest, WhatARoundTripLosesByDesign) {
    struct Case {
        const char* what;
        void (*change)(LevelHeader&);
        int32_t withName;
        void (*expect)(const LevelHeader&);
    };
    // Some of these losses come from a tag that is not written. An empty start script leaves out
    // tag 21, so the default Startup.txt remains, and a header for four players leaves out tags 39
    // and 40, so the defaults 0 and 1 remain.
    const Case cases[] = {
        {"no name without withName",
         [](LevelHeader& h) { std::strcpy(h.levelName, "Field"); }, 0,
         [](const LevelHeader& h) { EXPECT_STREQ(h.levelName, ""); }},
        {"layouts after the first empty one",
         [](LevelHeader& h) {
             std::strcpy(h.teamLayouts[0], "2v2");
             h.teamLayouts[1][0] = '\0';
             std::strcpy(h.teamLayouts[2], "1v3");
         },
         0,
         [](const LevelHeader& h) {
             EXPECT_STREQ(h.teamLayouts[0], "2v2");
             EXPECT_STREQ(h.teamLayouts[1], "");
             EXPECT_STREQ(h.teamLayouts[2], "");
         }},
        {"a multiplayer level's win condition and upload rule",
         [](LevelHeader& h) {
             h.maxPlayers = 4;
             h.winCondition = 1;
             h.uploadScore = 2;
         },
         0,
         [](const LevelHeader& h) {
             EXPECT_EQ(h.winCondition, 0);
             EXPECT_EQ(h.uploadScore, 1);
         }},
        {"the minimum score unless the score must be reached",
         [](LevelHeader& h) {
             // The score is stored with win condition 2. With 1 the 300 is lost, and the default
             // of 0 comes back.
             h.winCondition = 1;
             h.minimumScore = 300;
         },
         0, [](const LevelHeader& h) { EXPECT_EQ(h.minimumScore, 0); }},
        {"an empty start script reads as the default",
         [](LevelHeader& h) { h.startScript[0] = '\0'; }, 0,
         [](const LevelHeader& h) { EXPECT_STREQ(h.startScript, "Startup.txt"); }},
        {"the cache's built-in mark",
         [](LevelHeader& h) { h.cachedBuiltIn = 1; }, 0,
         [](const LevelHeader& h) { EXPECT_EQ(h.cachedBuiltIn, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelHeader header = Varied();
        c.change(header);
        c.expect(Read(Write(header, "Name", c.withName)));
    }
}

TEST(LevelHeaderTest, VersionFixUps) {
    struct Case {
        const char* what;
        HeaderBytes bytes;
        void (*expect)(const LevelHeader&);
    };
    // Tag 11 holds the version on which these changes depend, and several limits are tried from
    // both sides: 37 drops the spawn proximity and 38 keeps it, 44 turns death handling 0 into 1
    // for several players and 45 does not, 46 replaces the player level and 47 keeps it.
    const Case cases[] = {
        {"version 37 drops a stored spawn proximity",
         Tags().I32(11, 37).F32(29, 750.0f).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.spawnProximity, 0.0f); }},
        {"version 38 keeps it", Tags().I32(11, 38).F32(29, 750.0f).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.spawnProximity, 750.0f); }},
        {"version 0 gets no fix-up at all", Tags().F32(29, 750.0f).I32(38, 100).bytes(),
         [](const LevelHeader& h) {
             // This row has no version tag. 0 is lower than every limit, so it has to be left out
             // of the changes on purpose; otherwise the 750 would be dropped and the score of 100
             // would set the win condition to 2, as it does for version 40.
             EXPECT_EQ(h.spawnProximity, 750.0f);
             EXPECT_EQ(h.currentFormat, 1);
             EXPECT_EQ(h.autostartMusic, 1);
             EXPECT_EQ(h.winCondition, 0);
             EXPECT_EQ(h.uploadScore, 1);
         }},
        {"version 29 is of the old format", Tags().I32(11, 29).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.currentFormat, 0); }},
        {"version 44 multiplayer with load checkpoint respawns",
         Tags().I32(11, 44).I32(12, 0).I32(13, 4).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 1); }},
        {"version 44 multiplayer keeps death handling none",
         Tags().I32(11, 44).I32(12, 4).I32(13, 4).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 4); }},
        {"version 44 single player keeps load checkpoint",
         Tags().I32(11, 44).I32(12, 0).I32(13, 1).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 0); }},
        {"version 45 multiplayer keeps load checkpoint",
         Tags().I32(11, 45).I32(12, 0).I32(13, 4).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 0); }},
        {"version 48 does not start music", Tags().I32(11, 48).I32(36, 1).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.autostartMusic, 0); }},
        {"version 40 with a minimum score must reach it",
         Tags().I32(11, 40).I32(38, 100).I32(39, 0).bytes(),
         [](const LevelHeader& h) {
             // In a file this old a minimum score decides the win condition: the stored 0 becomes
             // 2, while the score of 100 itself is kept.
             EXPECT_EQ(h.winCondition, 2);
             EXPECT_EQ(h.uploadScore, 0);
             EXPECT_EQ(h.minimumScore, 100);
         }},
        {"version 64 with a minimum score keeps its win condition",
         Tags().I32(11, 64).I32(38, 100).I32(39, 0).bytes(),
         [](const LevelHeader& h) {
             EXPECT_EQ(h.winCondition, 0);
             EXPECT_EQ(h.uploadScore, 1);
         }},
        {"a stored death handling 3 means end level", Tags().I32(11, 64).I32(12, 3).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 5); }},
        {"a stored death handling 2 means end level", Tags().I32(11, 64).I32(12, 2).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 5); }},
        {"version 46 multiplayer starts players at level 2",
         Tags().I32(11, 46).I32(35, 4).I32(13, 4).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.defaultPlayerLevel, 2); }},
        {"version 46 single player starts players at level 1",
         Tags().I32(11, 46).I32(35, 4).I32(13, 1).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.defaultPlayerLevel, 1); }},
        {"version 47 keeps the stored player level",
         Tags().I32(11, 47).I32(35, 4).I32(13, 4).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.defaultPlayerLevel, 4); }},
        {"the player count before the version leaves the player level alone",
         Tags().I32(13, 4).I32(11, 40).bytes(),
         [](const LevelHeader& h) { EXPECT_EQ(h.defaultPlayerLevel, 1); }},
    };
    // In the last row the player count is met while the version is still unread, so the player
    // level stays at 1 and is not set to 2 as it is for version 46.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.expect(Read(c.bytes));
    }
}

TEST(LevelHeaderTest, OutsideTheEditorTheDashRuleIsChargeOnly) {
    // The same bytes are read twice, so the two results can differ only through the global. The
    // stored 2 becomes 1 at first and is kept once an editor is active.
    const HeaderBytes bytes = Tags().I32(11, 64).I32(37, 2).bytes();
    EXPECT_EQ(Read(bytes).dashRule, 1);
    // Must come after the first read, as the editor stays active from here to the end of the test.
    ActiveEditor editor;
    EXPECT_EQ(Read(bytes).dashRule, 2);
}

TEST(LevelHeaderTest, TheHeaderEndsAtTheTagThatIsNotItsOwn) {
    // The game mode of 1 in this good beginning shows later that what was read before the stop is
    // kept.
    const HeaderBytes start = Tags().I32(11, 64).I32(32, 1).bytes();
    struct Case {
        const char* what;
        HeaderBytes bytes;
        size_t position;  // where the reader must stand afterwards
    };
    // The reader has to stand in front of the foreign tag, not behind it, so that the tag can be
    // read again by whatever comes next. With a value cut short it goes back over the tag too:
    // four bytes of tag 29 and two of its value. The second game mode behind tag 41 must not be
    // reached, or the mode would be 2.
    const Case cases[] = {
        {"a section tag", Tags().Raw(start).I32(5, 0).bytes(), start.size()},
        {"the legacy section tag", Tags().Raw(start).Bare(19).bytes(), start.size()},
        {"a tag below 11", Tags().Raw(start).Bare(10).bytes(), start.size()},
        {"a tag above 40", Tags().Raw(start).Bare(41).I32(32, 2).bytes(), start.size()},
        {"the end of the file", start, start.size()},
        {"a tag cut short", Tags().Raw(start).Raw({24, 0}).bytes(), start.size()},
        {"a value cut short", Tags().Raw(start).Raw({29, 0, 0, 0, 1, 2}).bytes(), start.size()},
        {"an empty file", {}, 0},
    };
    for (const Case& c : cases) {
        size_t position;
        const LevelHeader header = Read(c.bytes, &position);
        EXPECT_EQ(position, c.position) << c.what;
        // An empty file has no stored game mode to check.
        if (!c.bytes.empty()) {
            EXPECT_EQ(header.gameMode, 1) << c.what;
        }
    }
}

TEST(LevelHeaderTest, LegacyTagsAreReadPast) {
    // Each old value must be passed by its own size, be it a text, a byte or a 32-bit number. Tag
    // 32 stands last, so the game mode of 2 is found only if all of them were.
    const HeaderBytes bytes = Tags()
                            .I32(11, 20)
                            .Text(15, "old")
                            .Text(16, "older")
                            .I32(17, 5)
                            .I32(22, 6)
                            .Text(23, "x")
                            .Text(25, "")
                            .U8(26, 1)
                            .I32(27, 7)
                            .I32(32, 2)
                            .bytes();
    size_t position;
    const LevelHeader header = Read(bytes, &position);
    EXPECT_EQ(header.gameMode, 2);
    EXPECT_EQ(position, bytes.size());
}

TEST(LevelHeaderTest, StoredCountsNeverReachPastTheirFields) {
    const std::string longName(40, 'n');
    Tags teams;
    teams.I32(11, 64);
    teams.writer.WriteU32(kHeaderTagTeams);
    teams.writer.WriteU8(32);
    teams.writer.WriteU32(6);  // two more layouts than the record holds
    // All six texts are really in the file, so the reader must step over the last two as well as
    // leave them out of the record.
    for (const char* layout : {"1v1", "2v2", "3v3", "4v4", "5v5", "6v6"})
        teams.writer.WriteCountedText(layout);
    // The name and the script are longer than their fields, and the game mode behind them is found
    // only if the reader moves on by the stored lengths and not by the shortened ones.
    const HeaderBytes bytes = teams.Text(18, longName).Text(21, std::string(100, 's')).I32(32, 1).bytes();

    size_t position;
    const LevelHeader header = Read(bytes, &position);
    EXPECT_EQ(header.teamModes, 32);
    EXPECT_STREQ(header.teamLayouts[3], "4v4");
    // 31 and 63 characters are kept, which leaves room for the terminating zero.
    EXPECT_EQ(std::string(header.levelName), longName.substr(0, 31));
    EXPECT_EQ(std::string(header.startScript), std::string(63, 's'));
    EXPECT_EQ(header.gameMode, 1);  // the tags after them were found
    EXPECT_EQ(position, bytes.size());
}

TEST(LevelHeaderTest, ACountBeyondTheFileLeavesTheFieldAsTheReaderStartedIt) {
    Tags tags;
    tags.I32(11, 64).Bare(21);
    // Claims a million characters where only two follow.
    tags.writer.WriteU32(1000000);
    tags.Raw({'a', 'b'});
    const LevelHeader header = Read(tags.bytes());
    EXPECT_STREQ(header.startScript, "");  // zeroed before the text is read

    Tags teams;
    teams.I32(11, 64).Bare(kHeaderTagTeams);
    teams.writer.WriteU8(4);
    // The largest 32-bit count with a single layout behind it. The reading has to end with the
    // data and not with the count, and the modes and the layout read up to then stay.
    teams.writer.WriteU32(0xFFFFFFFF);
    teams.writer.WriteCountedText("2v2");
    const LevelHeader withTeams = Read(teams.bytes());
    EXPECT_EQ(withTeams.teamModes, 4);
    EXPECT_STREQ(withTeams.teamLayouts[0], "2v2");
}

TEST(LevelHeaderTest, WrittenTextsStayWithinTheirFields) {
    LevelHeader header;
    // With no zero anywhere in the field, a writer that looked for the end of the text would run
    // on into the next field.
    std::memset(header.startScript, 's', sizeof header.startScript);  // no terminator
    std::memset(header.teamLayouts[0], '1', sizeof header.teamLayouts[0]);
    const LevelHeader back = Read(Write(header, std::string(50, 'n'), 1));
    EXPECT_EQ(std::string(back.startScript), std::string(63, 's'));
    EXPECT_EQ(std::string(back.teamLayouts[0]), std::string(31, '1'));
    EXPECT_EQ(std::string(back.levelName), std::string(31, 'n'));
}

TEST(LevelHeaderTest, CountTeamLayoutsStopsAtTheFirstEmptyOne) {
    LevelHeader header;
    EXPECT_EQ(CountTeamLayouts(header), 0);
    std::strcpy(header.teamLayouts[0], "2v2");
    // Set while the place before it is still empty, so the count remains 1.
    std::strcpy(header.teamLayouts[2], "1v3");
    EXPECT_EQ(CountTeamLayouts(header), 1);
    // Closing the gap makes the third layout count too. With all four in use there is no empty one
    // to stop at, so the count has to end with the array.
    std::strcpy(header.teamLayouts[1], "1v1");
    std::strcpy(header.teamLayouts[3], "3v1");
    EXPECT_EQ(CountTeamLayouts(header), 4);
}
