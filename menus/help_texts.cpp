/*
 * Builds the title and text of a help dialog from a fixed table, and turns the help-text flags
 * into the bytes of a small file and back. For a dialog, a topic number picks a table entry and
 * its "%s" places are filled with names, labels or wording chosen by the variant. For the file,
 * reading checks the path, parses up to a size cap and reports damage while still using the
 * readable flags. Writing takes that damage state back, so a damaged file is moved aside before a
 * new one takes its place.
 */
#include "menus/help_texts.h"

#include <cstdio>
#include <initializer_list>

#include "elements/element_types.h"
#include "elements/labels.h"
#include "engine/core/little_endian.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"

namespace {

// One table row, found by using the topic number as the index. The position of a row is therefore
// its identity: the cases in FormHelpTopic and the saved flag bytes count the same way, so the
// null rows must stay to keep later topics in place. Inserting a row in the middle would shift
// every topic after it.
struct HelpTopicText {
    const char* title;  // null: the topic has no entry
    // May hold several places; their order here must match the order of the fillers passed in
    // FormHelpTopic.
    const char* text;
};

// Each "%s" is filled by FormHelpTopic.
constexpr HelpTopicText kHelpTopicTexts[kHelpTopics] = {
    {"Welcome to Modding!",
     "Create your own levels, enemies or game modes and share them. Help texts like this one will guide you through your first steps. They can be reset or disabled in the options menu. You will need a mouse and a keyboard in this section."},
    {"Sequences",
     "Levels are organized in so called sequences. Multiplayer sequences are limited to a single level. Press \"New\" to create a sequence or select an existing one to edit it.\n\nAll your modding related files can be found here:\n%s"},
    {"New Sequence",
     "You created a sequence! It contains no levels yet. Rename it by clicking its name, then add a level by pressing \"New Level\"."},
    {"Level Templates",
     "Templates fill your new level with everything it needs to be playable. Using one is highly recommended for new users."},
    {nullptr,
     nullptr},
    {"Sequence Description",
     "Now would be a good time to add a short description to your sequence by pressing \"About\". Explain what it is about and how it works. It will be shown in the game and in the Steam Workshop once you choose to publish your content."},
    {nullptr,
     nullptr},
    {"Steam Workshop",
     "You can share your content with your friends or the whole community through the Steam Workshop. Pressing \"Publish\" initiates the process of creating a Workshop item and uploading it."},
    {"Level Editor",
     "This is the level editor, the heart of the modding section. The cyan menu on the left lets you select what object to create. The objects available in this menu are called presets and can be managed by pressing \"Presets\"."},
    {"Selection",
     "Select objects by clicking them or dragging a selection frame around them while holding the left mouse button. They can be moved by entering the transform mode through the menu on the left or by simply pressing T on your keyboard."},
    {"Camera View",
     "Adjust your view by using the arrow keys, moving the mouse to the edge of the screen or pressing Space and dragging the screen. Zoom by using the mouse wheel or press it to return to the standard zoom level. Different views can be selected by pressing \"View\"."},
    {"Presets",
     "A preset is a basic object like a wall or an enemy, configured with specific settings that define how it behaves. Presets are saved inside your level and only those are available for creation. To manage presets across levels, they can be imported and exported from/to your level-independent preset library."},
    {"Level Settings",
     "Here you can perform a level check to find problems with your level, define the level's general behavior and start/configure test mode."},
    {nullptr,
     nullptr},
    {"Save",
     "There are a lot of unsaved changes. To save your progress, press \"Level\"->\"Save\", ESC->\"Save\" or CTRL+S."},
    {"Transform Mode",
     "In transform mode you can move, rotate and scale your selection by activating the appropriate modifier-keys (shown at the bottom of the screen) and dragging the mouse. To leave transform mode, press \"Transform\" again, right-click or press ESC."},
    {"Mixed Selection",
     "You have selected a mix of different object types. To only select objects of a certain type, use the button \"%s\" on the left before making a selection. To view and edit a list of all objects in your selection, press Tab."},
    {nullptr,
     nullptr},
    {"Undo/Redo",
     "Undo/Redo can also be triggered by CTRL+Y for Undo and CTRL+Shift+Y for Redo."},
    {"View",
     "The editor supports 3 different views:\nIn 2D view everything is shown schematically. This view is probably used most as it is ideal to edit almost everything.\nIn 3D view all schematic elements stay visible while showing how everything will look in the game. This view is ideal to edit your walls.\nIn Realistic view most of the schematic elements disappear. It is used to preview what the level will look like in the game, but is not well suited for editing."},
    {"Configure Outputs",
     "In test mode you are able to force the logic output of an object to a certain state, without actually changing your circuits. Simply select the object in question and configure it via the menu at the bottom of the screen."},
    {"Mutate Preset",
     "Mutations are used to change a single object without editing its preset. Once mutated, the object can be used to create a new preset, apply the changes to the original preset or revert all changes by pressing \"Mutation Commands\" in the bottom menu. Changes made to the original preset are not affecting the mutation. Mutations will be marked with an \"!\" within the editor and cannot be duplicated."},
    {"Spawn Order",
     "A spawner with at least two assigned enemies has been selected. To change the order in which they will be spawned, press \"Spawn Order\" in the bottom menu."},
    {"Doors",
     "You have created %s. Exactly 2 nodes are required per door. The order of your node selection matters: The first two nodes will be used for the first door, the next two nodes for the second one and so on."},
    {"Enemies",
     "Usually an enemy spawns when the player gets close to its location. The distance at which that happens is called \"Spawn Proximity\" and can be changed in the level menu. More complex spawn pattern can be created by using spawners. They can be found in the category \"%s\"."},
    {"Walls",
     "%s can either be fields, obstacles or decoration. All players and enemies must be within fields and outside of obstacles. In 2D view, nodes of fields, obstacles and decoration are shown green, red and blue respectively."},
    {"Inputs",
     "You have selected at least one object that is missing an input to work properly, as shown by the red button \"%s\" in the bottom menu. All objects in the category \"%s\" can be used as input. To set an input for your selection, press \"%s\", then click the object that shall be connected."},
    {"Next / Previous Node",
     "You have selected %s. To cycle through the selected wall%s nodes, press + or - on the numpad."},
    {"Missing %s",
     "There are not enough %ss for the configured level settings. Place more %ss for the stated team, found in the category \"%s\", or change the level settings to match your requirements."},
    {"Identical Nodes",
     "The given wall contains two consecutive nodes at identical positions. One of the respective nodes will be selected automatically. Delete it to solve this issue."},
    {"Invalid Object Placement",
     "The given %s's position is invalid. It must be placed inside of a field wall and outside of obstacle walls. The %s will be selected automatically."},
    {"No Valid Field Wall",
     "Your level does not contain a single field wall. Create a field wall to solve this issue. If there aren't any available for creation, press \"Presets\" and create or import a collision-enabled wall of the category \"Fields\"."},
    {"Walls",
     "%s can be fields, obstacles or decoration. Players and enemies have to be located within a field and outside of obstacles. Walls have to be collision-enabled to count as field or obstacle, otherwise they are regarded as decoration."},
    {"Scripting",
     "Scripts are text files that contain instructions in Kelto Pardovel's own scriptig language. They can be executed on startup, or they can be triggered by logic circuits. Scripting is intended for advanced users with a background in programming. It provides access to advanced features like telling a story using bots or implementing new game modes. If you are interested, find the full documentation in your modding folder."},
    {"Create Mode",
     "Place multiple instances of the selected preset by left-clicking at the desired locations. In case of walls, place multiple nodes to create the desired shape. The first and last nodes connect automatically, do not try to close the loop manually. When done, leave create mode by pressing \"%s\" again, right-clicking or pressing ESC."},
};

// The pattern with its "%s" places filled in order; a '%' of a filler stays
// as it is. The result is cut to kHelpTextSize - 1 bytes.
std::string FillPlaces(const char* pattern, std::initializer_list<std::string> fillers) {
    // Only the pattern is scanned and fillers are appended to a separate string, so a folder name
    // that itself contains "%s" is not filled again and does not use up the next filler.
    std::string out;
    auto next = fillers.begin();
    // A null pattern gives an empty result instead of being dereferenced.
    for (const char* c = pattern ? pattern : ""; *c; ++c) {
        // Looking one character ahead reads at most the terminating zero, because the current
        // character is not zero. A '%' followed by anything else is copied like ordinary text.
        if (c[0] == '%' && c[1] == 's') {
            // With more places than fillers, the surplus "%s" vanish from the output; with more
            // fillers than places, the rest are ignored.
            if (next != fillers.end())
                out += *next++;
            // Steps over the '%'; the loop's own increment then steps over the 's'. For "wall%s
            // nodes" with the filler "'s" the result is "wall's nodes".
            ++c;
        } else {
            out += *c;
        }
    }
    // The limit counts bytes after filling, so long fillers shorten the end of the text. One byte
    // below kHelpTextSize stays free.
    if (out.size() >= kHelpTextSize)
        out.resize(kHelpTextSize - 1);
    return out;
}

// Building a std::string from a null pointer is undefined, so a missing label has to be replaced
// before it becomes a filler.
std::string LabelOr(const char* label, const char* fallback) { return label ? label : fallback; }

// Topics 24 and 28 both name this category, so changing the number alters both texts.
constexpr int32_t kCategoryOfSpawners = 3;
constexpr int32_t kCategoryOfInputs = 5;
constexpr uint32_t kPlayerSpawnType = 0;

}  // namespace

// Forms both strings for one topic. What variant means depends on the topic: a singular or plural
// switch for 23 and 27, a wording switch for 25 and 32, an element type for 30; the other topics
// ignore it. The label is used by 16, 26 and 34 only.
void FormHelpTopic(uint32_t topic, uint32_t variant, const char* label, std::string& title, std::string& text) {
    // Cleared before the check below, so an unknown topic or a null row leaves both strings empty
    // rather than holding the previous topic's text.
    title.clear();
    text.clear();
    if (topic >= kHelpTopics || !kHelpTopicTexts[topic].title)
        return;
    const HelpTopicText& entry = kHelpTopicTexts[topic];
    // Opens the sentence in topics 25 and 32, hence the capital letter in both forms; any variant
    // other than 0 selects the longer one.
    const std::string walls = variant != 0 ? "As mentioned before, walls" : "Walls";
    switch (topic) {
    // The folder where this system keeps the user's modding files, not another platform's.
    case 1: text = FillPlaces(entry.text, {ModdingFolder()}); break;
    case 16: text = FillPlaces(entry.text, {LabelOr(label, "Select")}); break;
    // Only variant 1 gives the singular; 0 is worded like a plural.
    case 23: text = FillPlaces(entry.text, {variant == 1 ? "a door" : "some doors"}); break;
    case 24: text = FillPlaces(entry.text, {GetCategoryName(kCategoryOfSpawners)}); break;
    case 25:
    case 32: text = FillPlaces(entry.text, {walls}); break;
    // The button's label stands in the text twice, with the category between, so the same string
    // is passed as first and third filler.
    case 26: {
        const std::string button = LabelOr(label, "Set Input");
        text = FillPlaces(entry.text, {button, GetCategoryName(kCategoryOfInputs), button});
        break;
    }
    // Two fillers keep noun and possessive in step: variant 1 yields "a wall node" and "wall's
    // nodes", any other value "some wall nodes" and "walls' nodes".
    case 27:
        text = variant == 1 ? FillPlaces(entry.text, {"a wall node", "'s"})
                            : FillPlaces(entry.text, {"some wall nodes", "s'"});
        break;
    // The one topic whose title has a place too. It returns here because the shared title line
    // after the switch passes no fillers and would overwrite the title with a bare "Missing ".
    case 28: {
        const std::string spawn = GetElementTypeName(kPlayerSpawnType);
        title = FillPlaces(entry.title, {spawn});
        text = FillPlaces(entry.text, {spawn, spawn, GetCategoryName(kCategoryOfSpawners)});
        return;
    }
    // The variant goes to the name lookup unchanged, so for this topic the caller must pass an
    // element type number.
    case 30: {
        const std::string type = GetElementTypeName(variant);
        text = FillPlaces(entry.text, {type, type});
        break;
    }
    // A null label leaves nothing between the quotation marks of the text.
    case 34: text = FillPlaces(entry.text, {LabelOr(label, "")}); break;
    // Topics without places still go through FillPlaces, so the length limit applies to them as
    // well.
    default: text = FillPlaces(entry.text, {}); break;
    }
    title = FillPlaces(entry.title, {});
}

// Reads as much as the bytes allow and answers true when they are damaged. Damage does not stop
// the reading: a wrong first word still lets the off flag and the topic flags through. Flags the
// bytes do not reach keep the values the caller put in.
bool ParseHelpTextFlags(std::span<const uint8_t> bytes, bool overCap, HelpTextFlags& flags) {
    const bool damaged = overCap || bytes.size() < kHelpTextsHeadBytes || bytes.size() > kHelpTextsFileBytes ||
                         bytes.size() < 4 || ReadLittleU32(bytes.data()) != 1;
    // The off word occupies bytes 4 to 7, so eight bytes are enough to recover it even when the
    // head is cut short.
    if (bytes.size() >= 8)
        flags.off = ReadLittleU32(bytes.data() + 4) != 0 ? 1 : 0;
    if (bytes.size() < kHelpTextsHeadBytes)
        return damaged;
    // Taken as signed, so a stored 0xFFFFFFFF becomes -1 and is raised to 0 below, while a count
    // above kHelpTopics is lowered to it. Both bounds keep the loop inside the seen array; a
    // clamped count is not reported as damage by itself.
    int32_t count = int32_t(ReadLittleU32(bytes.data() + 8));
    if (count > int32_t(kHelpTopics))
        count = int32_t(kHelpTopics);
    if (count < 0)
        count = 0;
    // Stops at the count or at the end of the bytes, whichever comes first. With a count of 35 and
    // only 10 flag bytes present, ten flags are read and the return below reports damage. Any
    // nonzero byte is stored as 1.
    for (size_t t = 0; t < size_t(count) && kHelpTextsHeadBytes + t < bytes.size(); ++t)
        flags.seen[t] = bytes[kHelpTextsHeadBytes + t] != 0 ? 1 : 0;
    // Cut before the flags its count announces.
    return damaged || bytes.size() < kHelpTextsHeadBytes + size_t(count);
}

// Answers true when what lies at the path has to be kept aside before the next save. False covers
// a sound file, but also an empty path, a missing file and one that cannot be opened; in those
// last three cases the flags are left untouched.
bool ReadHelpTextFlags(const std::string& path, HelpTextFlags& flags) {
    if (path.empty())
        return false;
    const OsPathKind kind = OsGetPathKind(path);
    // A missing file is no damage: there is nothing to keep aside, and the caller's values stand.
    if (kind == OsPathKind::Missing)
        return false;
    // Only a regular file is read (opening a FIFO would wait for a writer);
    // anything else in its place would block every save: it is moved aside.
    if (kind != OsPathKind::File) {
        LogMessagef("Help texts: \"%s\" is not a file; it is kept aside at the next save", path.c_str());
        return true;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // One byte more than a full file, so that a longer file shows itself by filling the extra byte
    // without being read to its end.
    uint8_t bytes[kHelpTextsFileBytes + 1];
    const size_t read = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    const bool overCap = read > kHelpTextsFileBytes;
    // The extra byte is left out of the span, which hides the excess length from the parser's own
    // size check; overCap carries that fact to it instead.
    const bool damaged = ParseHelpTextFlags({bytes, overCap ? kHelpTextsFileBytes : read}, overCap, flags);
    if (damaged)
        LogMessagef("Help texts: \"%s\" is damaged; what it holds was read", path.c_str());
    return damaged;
}

// Lays out three little-endian words, namely the 1 that the parser demands, the off flag and the
// topic count, followed by one byte per topic. ParseHelpTextFlags reads the same layout, so the
// two must change together.
std::vector<uint8_t> HelpTextFlagBytes(const HelpTextFlags& flags) {
    std::vector<uint8_t> bytes(kHelpTextsFileBytes);
    WriteLittleU32(bytes.data(), 1);
    WriteLittleU32(bytes.data() + 4, flags.off ? 1 : 0);
    WriteLittleU32(bytes.data() + 8, kHelpTopics);
    for (uint32_t t = 0; t < kHelpTopics; ++t)
        bytes[kHelpTextsHeadBytes + t] = flags.seen[t] ? 1 : 0;
    return bytes;
}

// Saves the flags and answers whether that succeeded. The damaged argument goes both ways: it asks
// for the old file to be kept aside first, and is cleared once that is done.
bool WriteHelpTextFlags(const std::string& path, const HelpTextFlags& flags, bool& damaged) {
    if (path.empty())
        return false;
    if (damaged) {
        // Nothing has to be moved if the path has become free in the meantime. If moving fails,
        // the function leaves without writing and damaged stays true, so the old content is not
        // overwritten and the next save tries again.
        if (OsGetPathKind(path) != OsPathKind::Missing && !KeepFileAside(path, "damaged help-text flags")) {
            LogMessagef("Help texts: \"%s\" not written, the damaged file could not be kept aside", path.c_str());
            return false;
        }
        // Cleared before the write, not after it: should the write below fail, the old file is
        // already out of the way and a later save need not move anything.
        damaged = false;
    }
    const std::vector<uint8_t> bytes = HelpTextFlagBytes(flags);
    if (!SaveUserFile(path, bytes.data(), bytes.size())) {
        LogMessagef("Help texts: \"%s\" could not be saved", path.c_str());
        return false;
    }
    return true;
}
