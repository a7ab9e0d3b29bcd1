// The modding screens in the real program, headless from the start screen,
// walked with recorded keys over three runs in one home: the help topics
// shown once and remembered, a new sequence renamed, a level made from the
// "Path Cave" template and played, duplicated, moved and deleted, the
// sequence deleted, and the help texts switched off for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/little_endian.h"
#include "files/level_collection.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/walk_keys.h"

namespace modding_run {


// One press of each key at its frame, released on the next, and the texts
// typed at theirs; the lines in frame order, as the script wants them.
std::string Walk(const std::vector<std::pair<int32_t, int32_t>>& presses,
                 const std::vector<std::pair<int32_t, std::string>>& texts = {}) {
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const auto& [frame, key] : presses) {
        lines.emplace_back(frame, InputKeyLine(frame, key, true));
        lines.emplace_back(frame + 1, InputKeyLine(frame + 1, key, false));
    }
    for (const auto& [frame, text] : texts)
        lines.emplace_back(frame, std::to_string(frame) + " text \"" + text + "\"\n");
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "kelto-input 1\n";
    for (const auto& line : lines)
        out += line.second;
    return out;
}

// From the start screen to "Modding": the next entry below "Singleplayer",
// since "Multiplayer" is disabled while no lobby service is reached.
const std::vector<std::pair<int32_t, int32_t>> kToModding = {{300, kKeySpace}, {324, kKeyDown}, {336, kKeyEnter}};

std::vector<std::pair<int32_t, int32_t>> Then(std::vector<std::pair<int32_t, int32_t>> more) {
    std::vector<std::pair<int32_t, int32_t>> all = kToModding;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

size_t IndexOf(const std::vector<std::string>& events, const std::string& event, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
        if (events[i] == event)
            return i;
    return events.size();
}

std::vector<std::string> Levels(const std::string& sequenceFile) {
    CLevelCollection sequence("read");
    std::vector<std::string> names;
    if (!sequence.ReadSequenceFile(sequenceFile, "read"))
        return names;
    for (int32_t i = 0; i < sequence.GetLevelCount(); ++i) {
        char name[kSequenceNameSize];
        sequence.GetLevelName(i, name, sizeof name);
        names.push_back(name);
    }
    return names;
}

// A help dialog over the modding browser takes the keys pressed while it is
// open, the key that closes it too: the page under it neither goes back,
// nor presses its focused element, nor moves its focus.
TEST(ModdingRun, KeysForAHelpDialogReachNothingUnderIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> keys;  // after the way to "Modding"
        std::vector<std::string> closing;                // the dialog's events, in order
    };
    const Case cases[] = {
        {"Escape puts the topic off", {{400, kKeyEscape}}, {"list 15 Welcome to Modding!", "gui 0 -"}},
        {"Enter on OK", {{400, kKeyRight}, {412, kKeyEnter}}, {"list 15 Welcome to Modding!", "gui 15 ESC TT Ok", "gui 0 -"}},
        {"arrows, then Escape",
         {{380, kKeyDown}, {392, kKeyUp}, {404, kKeyLeft}, {416, kKeyEscape}},
         {"list 15 Welcome to Modding!", "gui 0 -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        ASSERT_EQ(RunMenuProgram(home, Walk(Then(c.keys)), "470", "modding"), 0) << ReadText(home / "errors.txt");
        const std::string trace = ReadText(home / "trace.txt");
        const std::vector<std::string> events = TraceEvents(trace);
        std::string missing;
        ASSERT_TRUE(InOrder(events, c.closing, &missing)) << missing << "\n" << trace;
        // From the dialog's opening to the run's end the main menu stays on the
        // browser with its focus on "New" (hidden while a dialog is open).
        const size_t shown = IndexOf(events, "list 15 Welcome to Modding!");
        for (size_t i = shown; i < events.size(); ++i) {
            if (events[i].rfind("main ", 0) == 0) {
                EXPECT_TRUE(events[i] == "main 41 Sequence New" || events[i] == "main 41 -") << events[i] << "\n" << trace;
            }
            EXPECT_NE(events[i].rfind("list 45", 0), 0u) << "\"New\" was pressed\n" << trace;
        }
    }
}

TEST(ModdingRun, HelpTopicsSequencesAndTemplateLevelsThroughTheMenusOverThreeRuns) {
    TempDir home;
    const std::string modding = "/Modding/";

    // Run 1: the welcome (OK too early, then OK), the sequences topic put
    // off, "New", the name input, a level from "Path Cave" played and left,
    // then duplicated and moved right.
    const std::string first =
        Walk(Then({{350, kKeyEnter},  {400, kKeyRight},  {412, kKeyEnter},   {460, kKeyEnter},  {480, kKeyEnter},
                   {530, kKeyEnter},  {550, kKeyUp},     {562, kKeyEnter},   {590, kKeyEnter},  {600, kKeyDown},
                   {612, kKeyEnter},  {660, kKeyEnter},  {680, kKeyEnter},   {700, kKeyEnter},  {720, kKeyEnter},
                   {740, kKeyDown},   {752, kKeyEnter},  {1000, kKeyEscape}, {1020, kKeyUp},    {1032, kKeyEnter},
                   {1050, kKeyRight}, {1062, kKeyEnter}, {1080, kKeyUp},     {1092, kKeyUp},    {1104, kKeyUp},
                   {1116, kKeyEnter}, {1170, kKeyEnter}, {1190, kKeyDown},   {1202, kKeyUp},    {1214, kKeyEnter},
                   {1240, kKeyDown},  {1252, kKeyUp},    {1264, kKeyRight},  {1276, kKeyRight}, {1288, kKeyUp},
                   {1300, kKeyEnter}}),
             {{570, " Mine"}});
    ASSERT_EQ(RunMenuProgram(home, first, "1320", "modding"), 0) << ReadText(home / "errors.txt");
    std::string trace = ReadText(home / "trace.txt");
    std::vector<std::string> events = TraceEvents(trace);
    std::string missing;
    EXPECT_TRUE(InOrder(events,
                        {"main 1 MM Modding", "list 41 Modding | Page 1/1 | No sequence available.",
                         "list 15 Welcome to Modding!", "gui 15 ESC TT Cancel", "gui 15 ESC TT Ok", "gui 0 -",
                         "list 15 Sequences", "gui 0 -", "list 45 New Level Sequence |   | No levels available. |  ",
                         "list 15 New Sequence", "main 45 Level Sequence Name", "main 45 Level New",
                         "list 15 Level Templates", "main 38 LT Yes", "main 39 LTGM First", "main 40 LTWD First",
                         "list 45 New Level Sequence Mine |   | Path Cave |  ",
                         "list 48 Path Cave | Back | Delete | Edit | Play", "main 48 LO Edit", "main 48 LO Play",
                         "state Game", "gui 13 ESC SC Yes", "state Main Menu", "main 48 LO Play",
                         "list 15 Sequence Description", "main 45 Level Duplicate",
                         "list 45 New Level Sequence Mine |   | Path Cave 2 | Path Cave", "main 45 Level Move Right",
                         "list 45 New Level Sequence Mine | Path Cave | Path Cave 2 |  ", "main 45 Level Move Left"},
                        &missing))
        << missing << "\n" << trace;
    const size_t welcome = IndexOf(events, "list 15 Welcome to Modding!");
    EXPECT_GT(IndexOf(events, "gui 0 -", welcome), IndexOf(events, "gui 15 ESC TT Ok", welcome))
        << "\"OK\" pressed at once did not close the welcome";

    const std::string user = FindUserFolder(home);
    ASSERT_FALSE(user.empty());
    const std::string sequence = user + modding + "New Level Sequence Mine/";
    EXPECT_FALSE(std::filesystem::exists(user + modding + "New Level Sequence")) << "renamed";
    EXPECT_EQ(Levels(sequence + "Sequence.seq"), (std::vector<std::string>{"Path Cave", "Path Cave 2"}));
    for (const char* level : {"Path Cave", "Path Cave 2"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(sequence + level + "/" + level + ".lvl")) << level;
        EXPECT_TRUE(std::filesystem::is_regular_file(sequence + level + "/Startup.txt")) << level;
    }

    // Run 2: the sequences topic again, the welcome not; the copy deleted
    // through page 46, the sequence through page 42; help texts switched off
    // on the options page, after which "Modding" shows no topic.
    const std::string second = Walk(Then(
        {{390, kKeyEnter},  {410, kKeyEnter}, {460, kKeyEnter}, {480, kKeyRight},  {500, kKeyEnter}, {520, kKeyUp},
         {532, kKeyUp},     {544, kKeyEnter}, {564, kKeyRight}, {576, kKeyEnter},  {600, kKeyDown},  {612, kKeyRight},
         {624, kKeyEnter},  {644, kKeyRight}, {656, kKeyEnter}, {680, kKeyEscape}, {700, kKeyDown},  {712, kKeyEnter},
         {732, kKeyDown},   {744, kKeyDown},  {756, kKeyDown},  {768, kKeyEnter},  {788, kKeyEnter}, {808, kKeyEscape},
         {828, kKeyEscape}, {848, kKeyUp},    {860, kKeyEnter}}));
    ASSERT_EQ(RunMenuProgram(home, second, "920", "modding"), 0) << ReadText(home / "errors.txt");
    trace = ReadText(home / "trace.txt");
    events = TraceEvents(trace);
    EXPECT_TRUE(InOrder(events,
                        {"list 15 Sequences", "list 48 Path Cave 2 | Back | Delete | Edit | Play", "main 46 LD Yes",
                         "list 45 New Level Sequence Mine |   | Path Cave |  ", "main 42 SD Yes",
                         "list 41 Modding | Page 1/1 | No sequence available.", "main 57 SE TT Hide All",
                         "main 1 MM Modding", "list 41 Modding | Page 1/1 | No sequence available."},
                        &missing))
        << missing << "\n" << trace;
    EXPECT_EQ(IndexOf(events, "list 15 Welcome to Modding!"), events.size()) << "the welcome was confirmed";
    EXPECT_EQ(trace.find("list 15", trace.find("SE TT Hide All")), std::string::npos) << "help texts are off";
    EXPECT_TRUE(std::filesystem::is_empty(user + modding)) << "the sequence's folder is gone";
    const Bytes flags = ReadAll(user + "/helptexts.bin");
    ASSERT_EQ(flags.size(), 47u);
    EXPECT_EQ(ReadLittleU32(flags.data() + 4), 1u) << "off";
    EXPECT_EQ(flags[12], 1) << "topic 0 seen";
    EXPECT_EQ(flags[13], 0) << "topic 1 put off";

    // Run 3: still off.
    ASSERT_EQ(RunMenuProgram(home, Walk(kToModding), "400", "modding"), 0) << ReadText(home / "errors.txt");
    trace = ReadText(home / "trace.txt");
    EXPECT_NE(trace.find("main 41 Sequence New"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("list 15"), std::string::npos) << trace;
}

}  // namespace modding_run
