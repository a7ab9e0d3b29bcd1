// The level settings' setters of the editor: what the settings panel's inputs
// and the team panels change in the level header.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/script_trigger.h"
#include "engine/core/log.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "platform/os/files.h"

namespace {

// Undo action codes of the settings.
constexpr uint32_t kActionMinimumScore = 18;
constexpr uint32_t kActionStartScript = 21;
constexpr uint32_t kActionSpawnProximity = 22;
constexpr uint32_t kActionLevelType = 23;
constexpr uint32_t kActionPlayers = 24;
constexpr uint32_t kActionTeams = 25;

// Bit 1 is the Free for All mode that KeepAMode falls back on. The values are single bits of
// teamModes with 2 left out, so IsTeamModeBit refuses 2 as well as sums such as 5.
constexpr int32_t kTeamModeBits[4] = {1, 4, 8, 16};
constexpr int32_t kMaxLevelPlayers = 8;
// Stays below the largest int32_t (2147483647), so the cast in SetCountSetting can not overflow.
constexpr double kCountLimit = 999999999.0;
constexpr float kDistanceLimit = 2.0e9f;
constexpr int32_t kLayoutPlayerLimit = 9;  // a layout holds fewer players than this
constexpr const char* kScriptExtension = ".txt";
constexpr const char* kFirstLayout = "2v1";

bool IsTeamModeBit(int32_t bit) {
    for (int32_t mode : kTeamModeBits)
        if (bit == mode)
            return true;
    return false;
}

// No mode and no layout left: Free for All is always there to fall back on.
void KeepAMode(LevelHeader& header) {
    // Layouts count as modes here: with one layout and no mode bit the sum is 1 and the header
    // stays as it is.
    if (CountTeamModes(header.teamModes) + CountTeamLayouts(header) == 0)
        header.teamModes = uint8_t(header.teamModes | 1);
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string CollectionName() {
    return g_Game && g_Game->currentCollection ? g_Game->currentCollection->fileName : std::string();
}

}  // namespace

// Writes the header's values back into the text buffers that the setters parse. The setters call
// it after a refused or clamped input too, so the panel shows what is stored and not what was
// typed.
void CLevelEditor::RefreshLevelSettings() {
    std::snprintf(countBuffer, sizeof countBuffer, "%d", int(levelHeader.minimumScore));
    // The fraction is cut toward zero; a value no integer holds shows as 0.
    const float distance = levelHeader.spawnProximity;
    // The range is tested before the cast because converting an infinite, NaN or too large float
    // to an integer is undefined. 12.9 shows as 12.
    const int32_t whole = std::isfinite(distance) && std::fabs(distance) < kDistanceLimit ? int32_t(distance) : 0;
    std::snprintf(distanceBuffer, sizeof distanceBuffer, "%d", int(whole));
    // The input holds the name without ".txt", which every rename adds: the
    // longest name that fits the header shows whole.
    std::string script = levelHeader.startScript;
    if (EndsWith(script, kScriptExtension))
        script.resize(script.size() - std::strlen(kScriptExtension));
    std::snprintf(scriptNameBuffer, sizeof scriptNameBuffer, "%s", script.c_str());
    for (size_t i = 0; i < kTeamLayoutCount; ++i)
        std::snprintf(layoutBuffers[i], sizeof layoutBuffers[i], "%s", levelHeader.teamLayouts[i]);
    panel->RefreshSettingsPanels();
}

void CLevelEditor::SetCountSetting() {
    // Only the leading number counts: "250abc" gives 250, and a text without a number gives 0,
    // which the next test raises to 1. Parsing as a double lets an overlong row of digits reach
    // the upper limit instead of overflowing an integer.
    double value = std::strtod(countBuffer, nullptr);
    if (!(value >= 1.0))  // NaN and everything below 1
        value = 1.0;
    value = value > kCountLimit ? kCountLimit : value;
    const int32_t count = int32_t(value);
    // An undo step is filed only for a real change, so confirming the same number again adds
    // nothing to the history.
    if (count != levelHeader.minimumScore) {
        levelHeader.minimumScore = count;
        OnPropertyChanged(kActionMinimumScore);
    }
    RefreshLevelSettings();
}

void CLevelEditor::SetDistanceSetting() {
    const float value = std::strtof(distanceBuffer, nullptr);
    // The input shows the value as a whole number: a value no integer holds is refused.
    if (value < kDistanceLimit && value != levelHeader.spawnProximity) {
        levelHeader.spawnProximity = value;
        OnPropertyChanged(kActionSpawnProximity);
    }
    RefreshLevelSettings();
}

void CLevelEditor::ToggleTeamMode(int32_t bit) {
    if (!IsTeamModeBit(bit))
        return;
    const uint8_t before = levelHeader.teamModes;
    // The exclusive or flips just this bit. If teamModes is 1, no layout exists and bit 1 is
    // toggled, the result is 0, KeepAMode makes it 1 again, and the comparison with the earlier
    // value then files no undo step.
    levelHeader.teamModes = uint8_t(levelHeader.teamModes ^ bit);
    KeepAMode(levelHeader);
    if (levelHeader.teamModes != before)
        OnPropertyChanged(kActionTeams);
    RefreshLevelSettings();
}

void CLevelEditor::SetPlayerCount(int32_t count) {
    // The player count list offers 2 to 8; one player is the level type's to set.
    if (count < 2 || count > kMaxLevelPlayers || count == levelHeader.maxPlayers)
        return;
    levelHeader.maxPlayers = count;
    // A mode whose team count exceeds the new player count loses its bit; one with exactly as many
    // teams as players stays. KeepAMode must run after the loop, which may have cleared the last
    // bit.
    for (int32_t mode : kTeamModeBits)
        if (GetTeamCountOr(mode, count) > count)
            levelHeader.teamModes = uint8_t(levelHeader.teamModes & ~mode);
    KeepAMode(levelHeader);
    OnPropertyChanged(kActionPlayers);
    RefreshLevelSettings();
}

// The level type is not stored by itself here: more than one player means multiplayer. Any
// argument above 1, or the type the level already has, changes nothing, so choosing the same type
// twice does not reset the settings below.
void CLevelEditor::SetLevelType(uint32_t multiplayer) {
    const bool isMultiplayer = levelHeader.maxPlayers > 1;
    if (multiplayer > 1 || (multiplayer == 1) == isMultiplayer)
        return;
    // Layouts go in both directions. The multiplayer branch therefore sets mode bit 1 itself,
    // while a single-player level is left with no mode at all and must not pass through KeepAMode.
    std::memset(levelHeader.teamLayouts, 0, sizeof levelHeader.teamLayouts);
    if (multiplayer) {
        levelHeader.gameMode = 0;
        levelHeader.deathHandling = kDeathHandlingRespawn;
        levelHeader.maxPlayers = kMaxLevelPlayers;
        levelHeader.teamModes = 1;
        levelHeader.levelEndScreen = 1;
        levelHeader.defaultPlayerLevel = 2;
    } else {
        levelHeader.teamModes = 0;
        levelHeader.maxPlayers = 1;
        levelHeader.defaultPlayerLevel = 1;
    }
    OnPropertyChanged(kActionLevelType);
    RefreshLevelSettings();
}

// Layouts fill the slots from 0 without gaps. With two in use, slot 0 or 1 removes that layout,
// slot 2 appends a new one, and slot 3 is ignored because it would leave a hole. The slot count
// limit refuses an append when the table is full.
void CLevelEditor::ToggleTeamLayout(int32_t slot) {
    const int32_t used = CountTeamLayouts(levelHeader);
    if (slot < 0 || slot > used || slot >= int32_t(kTeamLayoutCount))
        return;
    if (slot < used) {
        RemoveHeaderName(slot);
        KeepAMode(levelHeader);
    } else {
        std::snprintf(levelHeader.teamLayouts[slot], sizeof levelHeader.teamLayouts[slot], "%s", kFirstLayout);
    }
    OnPropertyChanged(kActionPlayers);
    RefreshLevelSettings();
}

void CLevelEditor::CommitTeamLayout(int32_t slot) {
    // Only slots in use can be edited; a new layout has to come from ToggleTeamLayout first.
    if (slot < 0 || slot >= CountTeamLayouts(levelHeader))
        return;
    char* edited = layoutBuffers[slot];
    // The end mark is set before the text is examined, so the string calls stop in time and the
    // copy of kTeamLayoutSize bytes below stores a terminated name.
    edited[kTeamLayoutSize - 1] = 0;
    char* stored = levelHeader.teamLayouts[slot];
    if (IsTeamLayoutValid(edited) && GetLayoutPlayerCount(edited) < kLayoutPlayerLimit) {
        if (std::strcmp(edited, stored) != 0) {
            std::memcpy(stored, edited, kTeamLayoutSize);
            OnPropertyChanged(kActionPlayers);
        }
    }
    // A refused layout: the input shows the stored one again.
    RefreshLevelSettings();
}

// Renames the script on disk first, then in the launchers, then in the header, so a refusal at any
// check leaves all three as they were. A null name takes the panel's text, and "intro" becomes
// "intro.txt". An old file that does not exist is no failure: only the names change. Returns 1
// after a rename, otherwise 0.
uint32_t CLevelEditor::SetStartupScript(const char* name) {
    std::string wanted(name ? name : scriptNameBuffer);
    if (!EndsWith(wanted, kScriptExtension))
        wanted += kScriptExtension;
    const std::string present = levelHeader.startScript;
    auto refuse = [&](const char* why) {
        LogMessagef("Editor: the start-up script stays \"%s\": %s", present.c_str(), why);
        panel->ShowMessage(kLePageMessage, why);
        RefreshLevelSettings();
        return 0u;
    };
    if (wanted == present) {
        RefreshLevelSettings();
        return 0;
    }
    // A name as long as the field is refused too, since the end mark needs the last byte.
    if (wanted.size() >= sizeof levelHeader.startScript)
        return refuse("The script name is too long.");
    // The bare extension is what an empty input turns into. The name is checked before it is
    // joined to the folder path below.
    if (wanted == kScriptExtension || !IsSafePathName(wanted))
        return refuse("The script name can not be used.");
    const std::string folder = ModItemFilePath(CollectionName(), levelName);
    if (folder.empty())
        return refuse("The level has no folder for its scripts.");
    if (OsFileExists(folder + wanted))
        return refuse("A script of that name already exists.");
    // A rename that fails leaves the old file, so the level keeps naming it.
    if (!present.empty() && IsSafePathName(present) && OsFileExists(folder + present) &&
        !OsMoveFile(folder + present, folder + wanted))
        return refuse("The script could not be renamed.");
    // Launchers refer to the script by its file name. Those that bore the old name follow the
    // rename, or they would point at a file that has moved; launchers of other scripts are left
    // alone.
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (element->elementType != kElementScriptLauncher)
            continue;
        auto* launcher = static_cast<CEnScript*>(element);
        if (present == launcher->scriptName)
            std::snprintf(launcher->scriptName, sizeof launcher->scriptName, "%s", wanted.c_str());
    }
    if (CLeTool* entities = tools[kEditorToolEntity])
        entities->refresh = 1;
    std::snprintf(levelHeader.startScript, sizeof levelHeader.startScript, "%s", wanted.c_str());
    OnPropertyChanged(kActionStartScript);
    RefreshLevelSettings();
    return 1;
}
