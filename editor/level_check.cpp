/*
 * Checks an edited level against a list of rules and turns the findings into lines of a menu page.
 * CheckLevel empties the editor's result list, counts the player starts by team into a CheckRun
 * and passes that to the rules, which append records through AddCheckResult. The rules on team
 * starts run first because they raise highestTeam, which the rule on unused starts reads
 * afterwards. With criticalOnly set, just the rules that yield critical records run.
 * ShowCheckReport reads the same list later, so it shows what the last CheckLevel found.
 */
#include "editor/level_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/bonus_generator.h"
#include "elements/detector_sensors.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/script_trigger.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "menus/menu_trace.h"
#include "platform/os/files.h"

namespace {

// Each value is one bit of the header's teamModes and is tested with a bitwise and: a teamModes of
// 5 turns on modes 1 and 4.
constexpr int32_t kTeamModes[4] = {1, 4, 8, 16};
// Sizes the starts table, which has nine slots for teams 0 to 8, and ends the loops over teams in
// rules 1 and 2.
constexpr int32_t kHighestTeam = 8;
constexpr size_t kMessageSize = 256;
// The too-few message appends an s to this label, so its plural has to be formed that way.
constexpr const char* kStartLabel = "Player Spawn";

// The elements whose input is what sets them going: without one they never act.
bool NeedsInput(uint32_t type) {
    // A type not listed here gets no Missing Input line. CheckElements still excuses two of the
    // listed types under certain conditions.
    switch (type) {
    case kElementLevelEnd:
    case kElementCheckpoint:
    case kElementText:
    case kElementScriptLauncher:
    case kElementMusic:
    case kElementFogGenerator:
    case kElementLed:
    case kElementPing:
    case kElementBonusGenerator: return true;
    default: return false;
    }
}

// What the rules read and write while they run.
struct CheckRun {
    CLevelEditor& editor;
    uint32_t criticalOnly;
    int32_t starts[kHighestTeam + 1] = {};  // player starts by team number; 0 serves any team
    // The highest team that a mode or layout reaches. Rule 2 passes its team count uncapped, so
    // this can exceed kHighestTeam; use it for comparisons and not as an index into starts.
    int32_t highestTeam = 0;

    // Starts that serve team n.
    int32_t StartsFor(int32_t n) const { return starts[n] + (n != 0 ? starts[0] : 0); }
    // The value can only grow, so modes and layouts may be visited in any order.
    void RaiseTeam(int32_t n) { highestTeam = n > highestTeam ? n : highestTeam; }

    // Formats into the 256-byte buffer; AddCheckResult cuts it to 127.
    void Add(uint32_t target, uint32_t object, uint32_t critical, uint32_t help, uint32_t extra, const char* format,
             ...) __attribute__((format(printf, 7, 8))) {
        // The 7 and 8 in the format attribute count the hidden this as argument 1. A parameter
        // added before format has to move both numbers.
        char text[kMessageSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        editor.AddCheckResult(text, target, object, critical, help, extra);
    }
    // Takes the text as it stands, so a percent sign in it is not read as a format. The record is
    // not critical and has no help topic.
    void Full(uint32_t target, uint32_t object, const char* text) {
        editor.AddCheckResult(text, target, object, 0, kCheckHelpNone, 0);
    }
};

// An id that no preset of the level has falls back on the name of the type, so the report line
// still says what kind of object it means.
std::string PresetNameOf(const CLevelstate& level, uint32_t presetId, uint32_t type) {
    if (const CPreset* preset = level.FindPresetById(int32_t(presetId)))
        return preset->name;
    return GetElementTypeName(type);
}

// A unit without a body counts as standing at the origin, and the test against the walls then
// judges that point.
Vec3 StartPosition(const CKeltoUnit& unit) { return unit.body ? unit.body->position : Vec3{}; }

// Rule 1: every team a mode or a custom layout reaches needs a start.
void CheckMultiplayerStarts(CheckRun& run, const LevelHeader& header) {
    const int32_t players = header.maxPlayers;
    const int32_t layouts = CountTeamLayouts(header);
    // Going team by team gives each team at most one line, however many modes and layouts reach
    // it.
    for (int32_t n = 1; n <= kHighestTeam; ++n) {
        const std::string team = GetTeamLabel(n, 1);
        // A start of team 0 serves every team: with one such start and no others, StartsFor(3) is
        // 1 and team 3 is not missing. Without spawnPlayersAtStart no team is missing, but the
        // loops still run to raise highestTeam.
        const bool missing = run.StartsFor(n) == 0 && header.spawnPlayersAtStart;
        bool served = false, reported = false;
        // Skips modes that are off or have fewer than n teams. Mode 1 is also bounded by the
        // players: with maxPlayers 6 it is skipped for teams 7 and 8.
        for (int32_t mode : kTeamModes) {
            if (!(header.teamModes & mode) || GetTeamCount(mode) < n || (mode == 1 && players < n))
                continue;
            // Raised before the test for missing starts, so teams that do have their starts count
            // as reached too.
            run.RaiseTeam(n);
            if (missing) {
                run.Add(kCheckTargetSettings, 0, 1, kCheckHelpStarts, 0, "No %s set (%s, %s; Spawn Players at Start).",
                        kStartLabel, GetTeamModeName(mode).c_str(), team.c_str());
                reported = true;
                break;
            }
            served = true;
        }
        // Once a mode has reached team n, highestTeam is already at least n and the verdict on its
        // starts is the same for a layout, so the layouts would add nothing.
        if (served || reported)
            continue;
        for (int32_t i = 0; i < layouts; ++i) {
            const char* layout = header.teamLayouts[i];
            if (GetLayoutTeamCount(layout) < n)
                continue;
            run.RaiseTeam(n);
            if (missing) {
                run.Add(kCheckTargetSettings, 0, 1, kCheckHelpStarts, 0, "No %s set (%s, %s; Spawn Players at Start).",
                        kStartLabel, layout, team.c_str());
                break;
            }
        }
    }
}

// Rule 2: a team served by some starts, but fewer than it has players.
void CheckTooFewStarts(CheckRun& run, const LevelHeader& header) {
    const int32_t players = header.maxPlayers;
    // These lines carry target 0, which AddCheckReportLine turns into a button that closes the
    // page instead of a jump.
    auto tooFew = [&](const std::string& mode, int32_t t) {
        run.Add(0, 0, 0, kCheckHelpNone, 0, "Too few %ss set (%s, %s).", kStartLabel, mode.c_str(),
                GetTeamLabel(t, 1).c_str());
    };
    for (int32_t mode : kTeamModes) {
        if (!(header.teamModes & mode))
            continue;
        // Free for all numbers its teams by the players, as rule 1 does.
        const int32_t teams = GetTeamCountOr(mode, players);
        run.RaiseTeam(teams);
        // A team without any start is left to rule 1. With 4 players per team, two starts of team
        // 2 and one of team 0 make StartsFor(2) 3, which is reported; the team 0 start counts in
        // full for every other team as well.
        const int32_t perTeam = GetPlayersPerTeam(mode, players);
        for (int32_t t = 1; t <= teams && t <= kHighestTeam; ++t)
            if (run.StartsFor(t) > 0 && run.StartsFor(t) < perTeam)
                tooFew(GetTeamModeName(mode), t);
    }
    const int32_t layouts = CountTeamLayouts(header);
    for (int32_t i = 0; i < layouts; ++i) {
        const char* layout = header.teamLayouts[i];
        const int32_t teams = GetLayoutTeamCount(layout);
        // Layout teams may differ in size, so the player count is asked for each team, and one
        // layout can yield several lines.
        for (int32_t t = 1; t <= teams && t <= kHighestTeam; ++t)
            if (run.StartsFor(t) > 0 && run.StartsFor(t) < GetLayoutPlayerCount(layout, t))
                tooFew(layout, t);
    }
}

// Looks at each sensor twice: first at its own inputs by type, then at whether anything uses it.
// One sensor can therefore produce two lines.
void CheckSensors(CheckRun& run, CLevelEditor& editor) {
    const NX_CPtrArray& sensors = editor.levelSnapshot->sensors;
    for (int32_t i = 0; i < sensors.GetCount(); ++i) {
        CSensor& sensor = *sensors.Get<CSensor>(i);
        const std::string label = GetSensorTypeName(int32_t(sensor.type));
        const uint32_t object = uint32_t(sensor.id);
        auto say = [&](const char* what) {
            run.Add(kCheckTargetSensor, object, 0, kCheckHelpNone, 0, "%s: %s at %.2f X / %.2f Y", what,
                    label.c_str(), double(sensor.position.x), double(sensor.position.y));
        };
        switch (sensor.type) {
        // A time sensor that is always on needs no input; any other falls through to the test for
        // one input.
        case kSensorTime:
            if (static_cast<const CSeTime&>(sensor).alwaysOn)
                break;
            [[fallthrough]];
        case kSensorLogNot:
        case kSensorLogChangeDetector:
        case kSensorLogDelay:
        case kSensorLogExtender:
            if (sensor.GetInputId(0) <= 0)
                say("Missing Input");
            break;
        case kSensorLogAnd:
        case kSensorLogOr:
            // Missing is tested before identical, so two empty inputs, both 0, are reported as
            // missing and not as the same input twice.
            if (sensor.GetInputId(0) <= 0 || sensor.GetInputId(1) <= 0)
                say("Missing Input");
            else if (sensor.GetInputId(0) == sensor.GetInputId(1))
                say("Identical Input");
            break;
        case kSensorSpawn: {
            const auto& tracker = static_cast<const CSeSpawn&>(sensor);
            // No spawner may have this id, so null is handled before loops is read. A loops value
            // of 0 is reported as endless unless the tracker is in kTrackAlive mode.
            const CEnSpawner* spawner = editor.FindSpawnerById(tracker.spawnerId);
            if (!spawner)
                say("Missing Spawner");
            else if (tracker.mode != kTrackAlive && spawner->loops == 0)
                say("Tracking Endless Spawner");
            break;
        }
        default: break;
        }
        // Searches sensors, then elements, then doors, and stops at the first one that names this
        // sensor.
        bool used = false;
        for (int32_t j = 0; j < sensors.GetCount() && !used; ++j) {
            const CSensor& other = *sensors.Get<CSensor>(j);
            // A sensor that feeds itself does not count as used. Two sensors that feed each other
            // do: with 5 and 6 linked in a ring, neither is called unused.
            used = &other != &sensor && (other.GetInputId(0) == sensor.id || other.GetInputId(1) == sensor.id);
        }
        for (int32_t j = 0; j < editor.elements.GetCount() && !used; ++j)
            used = editor.elements.Get<CEnemy>(j)->inputId == object;
        const NX_CPtrArray& doors = editor.levelGeometry->doors;
        for (int32_t j = 0; j < doors.GetCount() && !used; ++j)
            used = doors.Get<CDoor>(j)->sensorId == object;
        if (!used)
            say("Unused Element");
    }
}

void CheckElements(CheckRun& run, CLevelEditor& editor, bool multiplayer) {
    const std::string collection =
        g_Game && g_Game->currentCollection ? g_Game->currentCollection->fileName : std::string();
    for (int32_t i = 0; i < editor.elements.GetCount(); ++i) {
        CEnemy& element = *editor.elements.Get<CEnemy>(i);
        const uint32_t type = element.elementType;
        const Vec3 at = element.graphic ? element.graphic->position : Vec3{};
        const std::string name = PresetNameOf(editor, element.presetId, type);
        auto say = [&](uint32_t target, uint32_t critical, uint32_t help, uint32_t extra, const char* what) {
            run.Add(target, element.elementId, critical, help, extra, "%s: %s at %.2f X / %.2f Y", what, name.c_str(),
                    double(at.x), double(at.y));
        };
        if (!run.criticalOnly) {
            // The cast to CEnPowerUpSpawner is reached only after the type test before it. A
            // checkpoint is excused in multiplayer because CheckLevel reports it as unusable
            // there.
            const bool excused =
                (type == kElementCheckpoint && multiplayer) ||
                (type == kElementBonusGenerator && static_cast<const CEnPowerUpSpawner&>(element).runWithoutInput);
            if (NeedsInput(type) && element.inputId == 0 && !excused)
                say(kCheckTargetElement, 0, kCheckHelpNone, 0, "Missing Input");
            // Only hostile elements count as users of a spawner; another type with the same
            // spawnerId leaves it unused.
            if (type == kElementSpawner) {
                bool used = false;
                for (int32_t j = 0; j < editor.elements.GetCount() && !used; ++j) {
                    const CEnemy& other = *editor.elements.Get<CEnemy>(j);
                    used = IsHostileType(other.elementType) && other.spawnerId == element.elementId;
                }
                if (!used)
                    say(kCheckTargetElement, 0, kCheckHelpNone, 0, "Unused Element");
            }
            if (type == kElementScriptLauncher) {
                const char* script = static_cast<const CEnScript&>(element).scriptName;
                if (!script[0]) {
                    say(kCheckTargetElement, 0, kCheckHelpNone, 0, "Missing Script Name");
                } else {
                    const std::string path = ModItemFilePath(collection, editor.levelName) + script;
                    // A name that climbs out of the level's folder never names its script.
                    std::FILE* file = IsSafePathName(script) ? std::fopen(path.c_str(), "rb") : nullptr;
                    // The file is opened just to learn whether it can be read. A refused name and
                    // a failed open both leave null and give the same line.
                    if (file)
                        std::fclose(file);
                    else
                        say(kCheckTargetElement, 0, kCheckHelpNone, 0, "Missing Script File");
                }
            }
        }
        // This rule also runs when only critical findings are wanted. The element type travels
        // along in extra, and the category decides which jump target the line gets.
        if (!(element.flags & kEnemyFlagPlacedAnywhere) && !editor.levelGeometry->IsPointInLevel(at))
            say(GetElementCategory(type) == kCategoryEnemies ? kCheckTargetEnemy : kCheckTargetElement, 1,
                kCheckHelpOutside, type, "Outside of Level Walls");
    }
}

}  // namespace

// Returns the number of records. In a criticalOnly run each record is critical, so 0 means nothing
// critical was found; it is also the answer when there is no geometry or snapshot.
uint32_t CLevelEditor::CheckLevel(uint32_t criticalOnly) {
    // Cleared before the early return, so a call without a level leaves no findings of an earlier
    // one behind.
    ClearCheckResults();
    if (!levelGeometry || !levelSnapshot)
        return 0;
    levelGeometry->ComputeBounds();
    CheckRun run{*this, criticalOnly};
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        const int32_t team = units.Get<CKeltoUnit>(i)->colorIndex;
        // The range test protects the nine slots of starts. A unit with a team outside 0 to 8
        // counts for no team at all.
        if (team >= 0 && team <= kHighestTeam)
            ++run.starts[team];
    }
    const LevelHeader& header = levelHeader;
    const bool multiplayer = header.maxPlayers > 1;
    const bool full = !criticalOnly;

    // 1 to 4: the player starts for the level's teams.
    if (multiplayer) {
        CheckMultiplayerStarts(run, header);
        if (full)
            CheckTooFewStarts(run, header);
    } else {
        // In singleplayer team 1 alone is in play, so starts of team 2 and above end up as unused
        // below.
        run.RaiseTeam(1);
        if (run.StartsFor(1) == 0 && header.spawnPlayersAtStart)
            run.Add(kCheckTargetSettings, 0, 1, kCheckHelpStarts, 0, "No %s set (Singleplayer; Spawn Player at Start)",
                    kStartLabel);
    }
    if (full)
        for (int32_t i = 0; i < units.GetCount(); ++i) {
            const CKeltoUnit& unit = *units.Get<CKeltoUnit>(i);
            // With highestTeam 4, a start of team 6 is listed and those of teams 0 to 4 are not.
            // Team 0 can never be listed, since highestTeam begins at 0.
            if (unit.colorIndex <= run.highestTeam)
                continue;
            const Vec3 at = StartPosition(unit);
            run.Add(kCheckTargetPlayerStart, uint32_t(unit.slot), 0, kCheckHelpNone, 0,
                    "Unused element: %s at %.2f X / %.2f Y (%s)", kStartLabel, double(at.x), double(at.y),
                    GetTeamLabel(unit.colorIndex, 1).c_str());
        }

    // 5, 6: the walls.
    const NX_CPtrArray& hulls = levelGeometry->hulls;
    // One hull with collision, without winding and not marked invalid is enough for the whole
    // level.
    bool fieldWall = false;
    for (int32_t i = 0; i < hulls.GetCount() && !fieldWall; ++i) {
        const CHull& hull = *hulls.Get<CHull>(i);
        fieldWall = hull.collision && !hull.winding && !hull.invalid;
    }
    if (!fieldWall)
        run.Add(kCheckTargetWalls, 0, 1, kCheckHelpFieldWall, 0, "No valid field wall found.");
    for (int32_t i = 0; i < hulls.GetCount(); ++i) {
        const CHull& hull = *hulls.Get<CHull>(i);
        CHullNode *first = nullptr, *second = nullptr;
        // Each hull yields at most one line, for the pair that FindCoincidentNodes hands back, and
        // the line leads to the second node of the pair.
        if (!hull.FindCoincidentNodes(&first, &second) || !second)
            continue;
        const Vec3& at = second->GetPosition();
        run.Add(kCheckTargetWallNode, second->id, 1, kCheckHelpIdenticalNodes, 0,
                "Consecutive Identical Node: %s at %.2f X / %.2f Y",
                PresetNameOf(*this, hull.presetId, kElementWall).c_str(), double(at.x), double(at.y));
    }

    // 7, 8: level end and checkpoints.
    if (full && !multiplayer) {
        bool levelEnd = false;
        for (int32_t i = 0; i < elements.GetCount() && !levelEnd; ++i)
            levelEnd = elements.Get<CEnemy>(i)->elementType == kElementLevelEnd;
        if (!levelEnd) {
            // Offers the first Level End preset. If the level has none, kCheckNoObject stays and
            // AddCheckReportLine links to the presets page instead.
            uint32_t preset = kCheckNoObject;
            for (int32_t i = 0; i < presets.GetCount() && preset == kCheckNoObject; ++i)
                if (presets.Get<CPreset>(i)->elementType == kElementLevelEnd)
                    preset = uint32_t(presets.Get<CPreset>(i)->id);
            run.Full(kCheckTargetLevelEndPreset, preset, "No level end found.");
        }
    }
    if (full && multiplayer)
        for (int32_t i = 0; i < elements.GetCount(); ++i)
            if (elements.Get<CEnemy>(i)->elementType == kElementCheckpoint) {
                run.Full(kCheckTargetElement, elements.Get<CEnemy>(i)->elementId,
                         "Multiplayer: Unusable checkpoint found.");
                // One line stands for all checkpoints of the level.
                break;
            }

    // 9: presets that name presets the level lacks; each name once.
    if (full) {
        // Shared by all presets, so a name that two presets need is reported once, with the first
        // of them.
        std::vector<std::string> reported;
        for (int32_t i = 0; i < presets.GetCount(); ++i) {
            CPreset& preset = *presets.Get<CPreset>(i);
            const uint32_t type = preset.elementType;
            if (!preset.holder || !TypeUsesPresets(type) ||
                !(IsEntityType(type) || GetElementCategory(type) == kCategoryWalls))
                continue;
            // Has no bound of its own: it ends when GetMissingPresetName returns null.
            for (int32_t k = 0;; ++k) {
                const char* missing = preset.holder->GetMissingPresetName(k);
                if (!missing)
                    break;
                // The length is capped at the field size, so a name that fills its field without a
                // terminator is not read past the end.
                const std::string name(missing, strnlen(missing, kPresetNameSize));
                bool before = false;
                for (const std::string& seen : reported)
                    before = before || seen == name;
                if (before)
                    continue;
                reported.push_back(name);
                // The object here is the preset's index in the list, not its id as in the level
                // end line, so it fits only as long as the order of the presets stays.
                run.Add(kCheckTargetPreset, uint32_t(i), 0, kCheckHelpNone, 0,
                        "Missing Required Preset: %s required by %s", name.c_str(), preset.name);
            }
        }
    }

    // 10: the logic.
    if (full)
        CheckSensors(run, *this);

    // 11: starts outside the walls.
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        const CKeltoUnit& unit = *units.Get<CKeltoUnit>(i);
        const Vec3 at = StartPosition(unit);
        if (!levelGeometry->IsPointInLevel(at))
            run.Add(kCheckTargetPlayerStart, uint32_t(unit.slot), 1, kCheckHelpOutside, 0,
                    "Outside of Level Walls: %s at %.2f X / %.2f Y", kStartLabel, double(at.x), double(at.y));
    }

    // 12, 13: the placed elements and the doors.
    CheckElements(run, *this, multiplayer);
    if (full) {
        const NX_CPtrArray& doors = levelGeometry->doors;
        for (int32_t i = 0; i < doors.GetCount(); ++i) {
            const CDoor& door = *doors.Get<CDoor>(i);
            if (door.sensorId != 0)
                continue;
            const Vec3& at = door.GetPosition();
            run.Add(kCheckTargetDoor, door.id, 0, kCheckHelpNone, 0, "Missing Input: Door at %.2f X / %.2f Y",
                    double(at.x), double(at.y));
        }
    }
    return uint32_t(checkResults.GetCount());
}

void CLevelEditor::AddCheckResult(const char* text, uint32_t target, uint32_t object, uint32_t critical,
                                  uint32_t helpTopic, uint32_t extra) {
    // If the allocation fails the finding is dropped silently, and the count CheckLevel returns is
    // lower by one.
    auto* result = static_cast<LevelCheckResult*>(std::calloc(1, sizeof(LevelCheckResult)));
    if (!result)
        return;
    // Cut to the record's 127 characters on purpose.
    std::snprintf(result->text, sizeof result->text, "%.*s", int(sizeof result->text - 1), text ? text : "");
    result->target = target;
    result->object = object;
    result->critical = critical;
    result->helpTopic = helpTopic;
    result->extra = extra;
    checkResults.Add(result);
}

// Any pointer to a record is dead after this. Report lines are not affected, because
// AddCheckReportLine copies the text and numbers into the menu item's description.
void CLevelEditor::ClearCheckResults() {
    for (int32_t i = 0; i < checkResults.GetCount(); ++i)
        std::free(checkResults.GetAt(i));
    checkResults.RemoveAll();
}

// Without a page it just returns the number of findings, so a caller can ask for the count alone.
int32_t CLevelEditor::ShowCheckReport(CMenuPanel* page) {
    const int32_t count = checkResults.GetCount();
    if (!page)
        return count;
    if (count == 0) {
        MenuItemDesc line;
        std::snprintf(line.text, sizeof line.text, "%s", "The level looks fine.");
        line.kind = kItemTextLine;
        page->AddItem(new CMenuItem(line, page));
        if (CMenuTrace* trace = GetMenuTrace())
            trace->EditorListLine(line.text);
        return 0;
    }
    // Two passes put the critical lines first and keep the order of discovery within each group.
    // Findings 1 to 4 with critical 0, 1, 0, 1 appear as 2, 4, 1, 3.
    for (uint32_t critical : {1u, 0u})
        for (int32_t i = 0; i < count; ++i) {
            const auto* result = static_cast<const LevelCheckResult*>(checkResults.GetAt(i));
            if ((result->critical != 0) == (critical != 0))
                AddCheckReportLine(page, *result);
        }
    return count;
}

void CLevelEditor::AddCheckReportLine(CMenuPanel* page, const LevelCheckResult& result) {
    MenuItemDesc line;
    if (result.critical)
        std::snprintf(line.text, sizeof line.text, "%s (CRITICAL)", result.text);
    else
        std::snprintf(line.text, sizeof line.text, "%s", result.text);
    line.event.actionCode = int32_t(result.target);
    line.event.parameter = result.object;
    line.event.words[1] = result.helpTopic;
    line.event.words[2] = result.extra;
    // A line about a preset opens the presets page, and so does the level end line when there is
    // no preset to place.
    const bool presetPage =
        result.target == kCheckTargetPreset || (result.target == kCheckTargetLevelEndPreset && result.object == kCheckNoObject);
    if (result.target == 0) {
        line.kind = kItemCloseButton;
    } else if (presetPage) {
        line.kind = kItemSubPage;
        line.targetPage = kLePagePresets;
    } else {
        line.kind = kItemButton;
    }
    if (result.target == kCheckTargetLevelEndPreset)
        line.event.words[0] = result.object;
    line.closesPage = line.kind == kItemCloseButton ? 1 : 0;
    if (result.critical) {
        // The page's style is copied first and the colour written over it; the other way round the
        // copy would wipe the colour out.
        line.style = page->desc.style;
        line.style.ownStyle = 1;
        std::memcpy(line.style.textColour, kCheckCriticalColour, sizeof kCheckCriticalColour);
    }
    page->AddItem(new CMenuItem(line, page));
    if (CMenuTrace* trace = GetMenuTrace())
        trace->EditorListLine(line.text);
}
