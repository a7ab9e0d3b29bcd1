/*
 * Implements the editor's sensor tool, which selects, creates, links, renames, copies, deletes and
 * draws the sensors in the level snapshot's list. UpdateSelection routes clicks by subMode:
 * creating places a sensor, and the two assignment modes link the selection to what was clicked.
 * Panel commands arrive separately through ConsumeCommands. The selection only points into the
 * level's list, so a sensor has to leave both when it is deleted. Links are followed by id, which
 * is why copying takes two passes: Duplicate or ReadSelection makes the sensors, then
 * RelinkDuplicates or Validate turns old ids into links to the new ones. Setting refresh asks for
 * the panel to be rebuilt, and UpdateSelection hands that flag out once.
 */
#include "editor/le_sensor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/door.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/logic_gates.h"
#include "elements/sensor.h"
#include "elements/timing_gates.h"
#include "elements/transform_target.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/gui/menu_item.h"
#include "engine/maths/vector.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/sensor_record.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "script/game/script_engine.h"

namespace {

constexpr float kSelectedColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
constexpr float kPossibleInputColour[4] = {0.1f, 0.85f, 0.2f, 0.75f};
constexpr float kForcedLowColour[4] = {0.85f, 0.1f, 0.2f, 0.75f};
constexpr float kForcedHighColour[4] = {0.1f, 0.85f, 0.2f, 0.75f};
constexpr float kLineFactor = 0.0025f;
constexpr uint32_t kAreaSegments = 40;
constexpr int32_t kLogicCategory = 5;
// The smallest record a sensor stream holds: its type and id.
constexpr size_t kSensorRecordLeast = 8;
// Teams a Player Detector may watch: 0 every team, else 1 to 8.
constexpr uint32_t kMaxSensorTeam = 8;
// Longest period a Timer takes from the panel.
constexpr int32_t kMostTimerTicks = 0x7FFFFFFF;

CSensor* SensorAt(const NX_CPtrArray& list, int32_t i) { return list.Get<CSensor>(i); }

// Null while there is no level snapshot; the callers treat that as a level without sensors.
const NX_CPtrArray* LevelSensors(const CLevelEditor* editor) {
    return editor && editor->levelSnapshot ? &editor->levelSnapshot->sensors : nullptr;
}

// The new id an earlier paste step gave the old id of the kind; 0 none.
int32_t RemappedId(const CLevelEditor* editor, uint32_t kind, uint32_t oldId) {
    if (!editor || !editor->pasteRemap)
        return 0;
    for (int32_t i = 0; i < editor->pasteRemap->GetCount(); ++i) {
        const auto* record = static_cast<const uint32_t*>(editor->pasteRemap->GetAt(i));
        // A record is {kind, sub-kind, old id, new id}. The sub-kind is not compared here, so the
        // first record of the kind with that old id decides.
        if (record[0] == kind && record[2] == oldId)
            return int32_t(record[3]);
    }
    return 0;
}

bool IsSpawnerUnder(CEnemy& element, const Vec3& point) {
    if (element.elementType != kElementSpawner || !element.graphic)
        return false;
    // The area to hit comes from the icon as it is drawn and follows its scale: a width of 40
    // gives a half extent of 20. A spawner without a graphic can't be picked.
    IconBounds bounds;
    bounds.position = element.graphic->position;
    bounds.width = element.graphic->scale.x;
    bounds.height = element.graphic->scale.y;
    bounds.halfExtent = element.graphic->scale.x * 0.5f;
    return PointInShape(bounds, point, 0) != 0;
}

}  // namespace

// Takes a whole decimal number, with blanks allowed around it, and writes value only on success.
// With a range of 1 to 100, "12 " gives 12, while "12a", "101" and an empty text are refused and
// leave value as it was.
bool ParseSensorNumber(const char* text, int32_t least, int32_t most, int32_t& value) {
    if (!text)
        return false;
    // strtol sets errno on overflow but doesn't clear it on success, so an ERANGE left by an
    // earlier call would make a good number look too large.
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ')
        ++end;
    // The range is tested on the long, and ERANGE has already caught what a long can't hold, so
    // the cast below can't cut the number.
    if (*end != 0 || read < long(least) || read > long(most))
        return false;
    value = int32_t(read);
    return true;
}

CLeSensor::CLeSensor(CLevelEditor* editor) : CLeTool(editor) {
    std::snprintf(name, sizeof name, "%s", "Sensors");
    kindId = uint32_t(kEditorToolSensor);
    capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle;
    changed = 1;
}

CLeSensor::~CLeSensor() { selected.FreeData(); }

// Leaves the tool in the sub-mode it is given, with nothing selected. The mode is stored whatever
// its value; modes not named below leave the bottom bar as it is.
void CLeSensor::Deactivate(uint32_t mode) {
    subMode = mode;
    ClearSelection();
    changed = 1;
    refresh = 1;
    if (mode == kToolSubModeNormal)
        SetBottomBar(kBarNormal);
    else if (mode == kSensorSubModeInput || mode == kSensorSubModeSpawner)
        SetBottomBar(kBarNone);
    else if (mode == kToolSubModeTransform)
        moved = 0;
}

uint32_t CLeSensor::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    active = isActive;
    if (!blocked && owner) {
        const ToolInput input = ReadToolInput();
        // The pointer is handled first, so the code below works with the selection as this
        // update's pointer input left it.
        HandlePointer(blocked, mayClick, input);
        const bool click = owner->mouseState == kPointerLeftClick;
        if (subMode == kToolSubModeCreate && click && active) {
            Create();
        } else if (subMode == kSensorSubModeInput || subMode == kSensorSubModeSpawner) {
            // Without selected sensors there is nothing to assign to, so the tool falls back to
            // its normal mode instead of waiting for a click.
            if (GetCount() == 0) {
                subMode = kToolSubModeNormal;
                refresh = 1;
            } else if (click && active) {
                if (subMode == kSensorSubModeInput)
                    AssignInput(input.pointer);
                else
                    AssignSpawner(input.pointer);
            }
        }
    }
    // The flag is handed out and cleared, so one request leads to one rebuild; whatever sets it
    // after this line is reported by the next update.
    const uint32_t answer = refresh;
    refresh = 0;
    return answer;
}

void CLeSensor::PropertyMenu() {
    // The name field shows the first selected sensor's name to edit.
    if (GetCount() > 0)
        std::snprintf(nameText, sizeof nameText, "%s", Selected(0)->scriptName.c_str());
    if (!owner)
        return;
    CLeGui* gui = owner->panel;
    if (subMode == kSensorSubModeInput) {
        // One linked sensor in the selection is enough to set the flag, since RemoveInputs passes
        // over those without a link.
        uint32_t any = 0;
        for (int32_t i = 0; i < GetCount(); ++i)
            any |= Selected(i)->GetInputId(int32_t(inputIndex)) > 0 ? 1u : 0u;
        gui->SetInputDialogButtons(any);
        return;
    }
    if (subMode == kSensorSubModeSpawner) {
        uint32_t any = 0;
        for (int32_t i = 0; i < GetCount(); ++i)
            if (const auto* tracker = dynamic_cast<const CSeSpawn*>(Selected(i)))
                any |= tracker->GetSpawnerId() != 0 ? 1u : 0u;
        gui->SetSpawnerDialogButtons(any);
        return;
    }
    if (subMode == kSensorSubModeTestmode) {
        const int32_t n = GetCount();
        // Each setting as the value common to the selection; 3 and -1 stand for mixed.
        int32_t setting = n > 0 ? int32_t(Selected(0)->override) : 0;
        int32_t force = n > 0 ? int32_t(Selected(0)->trigger ? 1 : 0) : -1;
        uint32_t anySet = 0;
        for (int32_t i = 0; i < n; ++i) {
            const CSensor* sensor = Selected(i);
            // Once mixed, the value stays mixed, because 3 equals none of the three output
            // settings: overrides 1, 2, 1 give 1, 3, 3. The force flag works the same way with -1.
            setting = int32_t(sensor->override) == setting ? setting : 3;
            force = int32_t(sensor->trigger ? 1 : 0) == force ? force : -1;
            anySet |= sensor->override != kOutputNormal || sensor->trigger ? 1u : 0u;
        }
        // With nothing selected, a reset acts on the whole level (see ClearTestOutputs), so the
        // whole level is searched for a setting to reset.
        if (n == 0)
            if (const NX_CPtrArray* sensors = LevelSensors(owner))
                for (int32_t i = 0; i < sensors->GetCount(); ++i)
                    anySet |= SensorAt(*sensors, i)->override != kOutputNormal || SensorAt(*sensors, i)->trigger ? 1u : 0u;
        gui->BuildOutputConfigMenu(n, n > 0 ? 1 : 0, force, n > 0 ? 1 : 0, setting, anySet, owner->saved);
        return;
    }
    if (GetCount() > 0)
        gui->ShowSensorMenu(selected, nameText);
}

uint32_t CLeSensor::IsSelectionEditable() {
    // The test mode's panel is useful without a selection, because its reset then applies to every
    // sensor.
    if (subMode == kSensorSubModeTestmode)
        return 1;
    return GetCount() > 0 ? 1 : 0;
}

void CLeSensor::SetCurrentObject(int32_t value) {
    if (value >= 0 && value < int32_t(kSensorTypeCount))
        createType = uint32_t(value);
}

uint32_t CLeSensor::ToggleCreateMode() {
    if (subMode == kToolSubModeCreate) {
        subMode = kToolSubModeNormal;
        SetBottomBar(kBarNormal);
    } else {
        // Creating starts with nothing selected. Leaving the mode keeps the selection, so the
        // sensors just placed can be edited at once.
        ClearSelection();
        subMode = kToolSubModeCreate;
    }
    return subMode;
}

void CLeSensor::ToggleTransformMode() {
    if (subMode != kToolSubModeTransform) {
        CLeTool::ToggleTransformMode();
        return;
    }
    subMode = kToolSubModeNormal;
    SetBottomBar(kBarNormal);
}

void CLeSensor::CollectTransformTargets(NX_CPtrArray& list) {
    for (int32_t i = 0; i < GetCount(); ++i)
        list.Add(new CTransformTarget(kTransformSensor, Selected(i)));
}

// Returns the first sensor in list order under the point that the mode admits. Mode 1 starts after
// the last selected sensor and doesn't wrap round, mode 2 skips selected sensors, and mode 3 skips
// unselected ones. With A, B and C stacked and B selected, mode 1 gives C, mode 2 gives A and mode
// 3 gives B.
void* CLeSensor::FindObjectNear(const Vec3& point, uint32_t mode) {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    if (!sensors)
        return nullptr;
    int32_t start = 0;
    // Stacked sensors are stepped through: the search goes on after the last selected one.
    if (mode == 1 && GetCount() > 0)
        for (int32_t i = 0; i < sensors->GetCount(); ++i)
            if (FindInSelection(SensorAt(*sensors, i)) >= 0)
                start = i + 1;
    for (int32_t i = start; i < sensors->GetCount(); ++i) {
        CSensor* sensor = SensorAt(*sensors, i);
        const bool isSelected = FindInSelection(sensor) >= 0;
        if ((mode == 2 && isSelected) || (mode == 3 && !isSelected) || !sensor->HitTest(point))
            continue;
        return sensor;
    }
    return nullptr;
}

uint32_t CLeSensor::Rotate(float angle, uint32_t, uint32_t) {
    if (angle == 0.0f)
        return 0;
    // Only rectangles turn, since a circle looks the same at each angle. The answer is 1 for any
    // non-zero angle even when nothing turned; moved is set only when something did.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (auto* area = dynamic_cast<CSeArea*>(Selected(i)); area && area->shape == kAreaRectangle) {
            area->Rotate(angle);
            moved = 1;
        }
    return 1;
}

// Without strict, two or more sensors of any type pass. A single sensor, or a strict test, needs
// an area in the selection, and one area among other types is enough.
uint32_t CLeSensor::IsScalableSelection(uint32_t strict) {
    if (!strict && GetCount() > 1)
        return 1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Selected(i)->type == kSensorArea)
            return 1;
    return 0;
}

// The test looks at the sensor type and not at the shape, so a circular area passes too, although
// Rotate then leaves it alone.
uint32_t CLeSensor::IsRotatableSelection(uint32_t strict) { return IsScalableSelection(strict); }

void CLeSensor::Create() {
    if (!owner || !owner->levelSnapshot)
        return;
    Vec3 at;
    owner->SnapToGrid(&at, nullptr, 0, 1);
    at.z = 0.0f;
    const int32_t id = int32_t(owner->NextSensorId());
    CSensor* sensor = owner->CreateSensor(createType, id, at);
    if (!sensor)
        return;
    // AddSensor takes the sensor over only when it succeeds. After a refusal it still belongs to
    // this method, which reports the limit by the type's name and deletes it.
    if (!owner->AddSensor(sensor, 1)) {
        owner->panel->ShowObjectLimitMessage(GetSensorTypeName(int32_t(createType)).c_str());
        delete sensor;
        return;
    }
    AddToSelection(sensor);
    changed = 1;
    PushUndoStep(kUndoCreate);
}

void CLeSensor::AssignInput(const Vec3& point) {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    if (!sensors)
        return;
    for (int32_t i = 0; i < sensors->GetCount(); ++i) {
        CSensor* input = SensorAt(*sensors, i);
        // Selected sensors are passed over, which keeps a sensor from becoming its own input and
        // lets the click reach an unselected one stacked with them.
        if (FindInSelection(input) >= 0 || !input->HitTest(point))
            continue;
        // Every selected sensor gets the same input at inputIndex. The mode ends only after a hit;
        // a click on empty ground leaves it open for another try.
        for (int32_t k = 0; k < GetCount(); ++k)
            Selected(k)->LinkInput(int32_t(inputIndex), input);
        refresh = 1;
        subMode = kToolSubModeNormal;
        SetBottomBar(kBarNormal);
        PushUndoStep(kUndoSetInput);
        return;
    }
}

void CLeSensor::AssignSpawner(const Vec3& point) {
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (!IsSpawnerUnder(*element, point))
            continue;
        // Only trackers take a spawner; other selected sensors are left as they are. As with
        // inputs, the mode stays open until a spawner is hit.
        for (int32_t k = 0; k < GetCount(); ++k)
            if (auto* tracker = dynamic_cast<CSeSpawn*>(Selected(k)))
                tracker->SetSpawnerId(element->elementId);
        refresh = 1;
        subMode = kToolSubModeNormal;
        SetBottomBar(kBarNormal);
        PushUndoStep(kUndoSetSpawner);
        return;
    }
}

// Links the selection in the order it was selected: with A, B and C, input 0 of B reads A and
// input 0 of C reads B. Sensors that can't take an input, and pairs linked already, are passed
// over.
void CLeSensor::ChainLink() {
    if (GetCount() < 2)
        return;
    bool linked = false;
    for (int32_t k = 1; k < GetCount(); ++k) {
        CSensor* sensor = Selected(k);
        CSensor* before = Selected(k - 1);
        if (!sensor->CanTakeInput() || sensor->GetInputId(0) == before->id)
            continue;
        sensor->LinkInput(0, before);
        // The input is read back after the call, so an undo step follows only when at least one
        // link was really taken.
        linked = linked || sensor->GetInputId(0) == before->id;
    }
    refresh = 1;
    if (linked)
        PushUndoStep(kUndoLink);
}

// Answers at the first pair that decides. If B already reads A but C doesn't read B, the answer is
// 1; a sensor that can't take an input gives 0 unless an earlier pair has already answered 1.
uint32_t CLeSensor::CanChainLink() const {
    for (int32_t k = 1; k < selected.GetCount(); ++k) {
        const CSensor* sensor = Selected(k);
        if (!sensor->CanTakeInput())
            return 0;
        if (sensor->GetInputId(0) != Selected(k - 1)->id)
            return 1;
    }
    return 0;
}

// A name must be unique among the script engine's objects and the editor's units. except lets a
// sensor be compared with all others but itself; without a script engine only the units are
// searched.
bool CLeSensor::NameTaken(const char* text, const CSensor* except) const {
    // The entity tool's IsScriptNameTaken takes this over once it is in.
    NX_CScriptEngine* engine = g_Game ? g_Game->scriptEngine : nullptr;
    if (engine)
        for (int32_t i = 0; i < engine->GetObjectCount(); ++i) {
            const NX_CScriptObject* object = engine->GetObjectAt(i);
            if (object != except && object->scriptName == text)
                return true;
        }
    if (owner)
        for (int32_t i = 0; i < owner->units.GetCount(); ++i)
            if (owner->units.Get<CKeltoUnit>(i)->name == text)
                return true;
    return false;
}

SensorRenameNotice CLeSensor::Rename(const char* text) {
    refresh = 1;
    if (!text || !text[0] || GetCount() == 0)
        return SensorRenameNotice::kNone;
    if (!IsReservedScriptName(text))
        return SensorRenameNotice::kReserved;
    // The text is cut to the field's size first, so the comparisons below see the name as it would
    // be stored.
    char wanted[kSensorNameSize];
    std::snprintf(wanted, sizeof wanted, "%s", text);
    if (GetCount() == 1) {
        CSensor* sensor = Selected(0);
        if (sensor->scriptName == wanted)
            return SensorRenameNotice::kNone;
        if (NameTaken(wanted, sensor))
            return SensorRenameNotice::kInUse;
        sensor->SetScriptName(wanted);
        PushUndoStep(kUndoSetSensorScriptName);
        return SensorRenameNotice::kNone;
    }
    // The old names are kept because the sensors are blanked before numbering; without them a
    // rename to the same names couldn't be told from a change.
    std::vector<std::string> before;
    for (int32_t i = 0; i < GetCount(); ++i)
        before.push_back(Selected(i)->scriptName);
    // The selection's own names are free for it to take again.
    for (int32_t i = 0; i < GetCount(); ++i)
        Selected(i)->SetScriptName("");
    bool skipped = false;
    bool given = false;
    uint32_t counter = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        char candidate[kSensorNameSize + 16];
        for (;;) {
            std::snprintf(candidate, sizeof candidate, "%s%u", wanted, counter++);
            // A candidate too long for the name field could only repeat a cut name.
            if (std::strlen(candidate) < kSensorNameSize && !NameTaken(candidate, nullptr))
                break;
            // Only a number skipped after the first name was given counts. If S1 is taken, three
            // sensors become S0, S2 and S3 and the notice appears; if only S0 is taken they become
            // S1, S2 and S3 without one.
            skipped = skipped || given;
        }
        Selected(i)->SetScriptName(candidate);
        given = true;
    }
    // A changed name is a change of the level, skipped numbers or not: one step
    // then; the same names again are none.
    bool any = false;
    for (int32_t i = 0; i < GetCount(); ++i)
        any = any || Selected(i)->scriptName != before[size_t(i)];
    if (any)
        PushUndoStep(kUndoSetSensorScriptName);
    return skipped ? SensorRenameNotice::kNumbered : SensorRenameNotice::kNone;
}

void CLeSensor::ShowNotice(SensorRenameNotice notice) {
    lastNotice = notice;
    if (notice == SensorRenameNotice::kNone || !owner)
        return;
    const int32_t page = notice == SensorRenameNotice::kReserved ? kLePageNameReserved
                         : notice == SensorRenameNotice::kInUse  ? kLePageNameUsed
                                                                 : kLePageNamesNotConsecutive;
    owner->panel->ShowMessageDialog(page);
}

void CLeSensor::SetTypeValue(uint32_t code, uint32_t word) {
    // any tells that a selected sensor of a fitting kind was found, changedValue that a stored
    // value really differed. Both are needed for an undo step.
    bool any = false;
    bool changedValue = false;
    auto set = [&changedValue](uint32_t& field, uint32_t value) {
        changedValue = changedValue || field != value;
        field = value;
    };
    for (int32_t i = 0; i < GetCount(); ++i) {
        CSensor* sensor = Selected(i);
        switch (code) {
        case kCmdSetAreaType:
        case kCmdSetAreaTeam:
            if (auto* area = dynamic_cast<CSeArea*>(sensor)) {
                any = true;
                // A word outside the range changes nothing, so an area never gets a shape or team
                // from here that the other code doesn't know.
                if (code == kCmdSetAreaType && word <= kAreaCircle)
                    set(area->shape, word);
                else if (code == kCmdSetAreaTeam && word <= kMaxSensorTeam)
                    set(area->team, word);
            }
            break;
        case kCmdSetTrackerMode:
            if (auto* tracker = dynamic_cast<CSeSpawn*>(sensor); tracker && word <= kTrackAlive) {
                any = true;
                set(tracker->mode, word);
            }
            break;
        case kCmdSetAlwaysOn:
            if (auto* timer = dynamic_cast<CSeTime*>(sensor)) {
                any = true;
                const uint32_t on = word ? 1 : 0;
                set(timer->alwaysOn, on);
                // A timer that always counts reads no input.
                if (on && timer->GetInputId(0) > 0) {
                    // The link is cut even when the timer was always on already, and this alone
                    // counts as a change.
                    timer->LinkInput(0, nullptr);
                    changedValue = true;
                }
            }
            break;
        case kCmdSetLoop:
            if (auto* timer = dynamic_cast<CSeTime*>(sensor)) {
                any = true;
                set(timer->loop, word ? 1 : 0);
            }
            break;
        case kCmdSetInitialState:
            // Three kinds of sensor have a starting state, each under its own member. A sensor of
            // another kind is passed over.
            if (auto* sw = dynamic_cast<CSeLogSwitch*>(sensor)) {
                any = true;
                changedValue = changedValue || sw->GetInitialState() != (word ? 1u : 0u);
                sw->SetInitialState(word ? 1 : 0);
            } else if (auto* timer = dynamic_cast<CSeTime*>(sensor)) {
                any = true;
                set(timer->initialOutput, word ? 1 : 0);
            } else if (auto* delay = dynamic_cast<CSeLogDelay*>(sensor)) {
                any = true;
                set(delay->initialState, word ? 1 : 0);
            }
            break;
        case kCmdSetFlank:
            if (auto* detector = dynamic_cast<CSeLogChangeDetector*>(sensor);
                detector && word <= kFlankBoth && detector->GetMode() != word) {
                any = true;
                changedValue = true;
                detector->SetMode(word);
            }
            break;
        default:
            break;
        }
    }
    // This relies on the numeric order of the command codes: those up to kCmdSetTrackerMode ask
    // for a refresh only after a change, the later ones each time. A new code has to be placed
    // with that in mind.
    if (code <= kCmdSetTrackerMode)
        refresh = changedValue ? 1 : refresh;
    else
        refresh = 1;
    // A command that changed nothing leaves no step to undo.
    if (!any || !changedValue)
        return;
    // The step is named after the command. Turning always-on off has a step of its own, and the
    // default case stands for kCmdSetFlank, the one code left.
    uint32_t action = 0;
    switch (code) {
    case kCmdSetAreaType: action = kUndoSetAreaType; break;
    case kCmdSetAreaTeam: action = kUndoSetAreaTeam; break;
    case kCmdSetTrackerMode: action = kUndoSetTrackerMode; break;
    case kCmdSetAlwaysOn: action = word ? kUndoSetAlwaysOn : kUndoSetUseInput; break;
    case kCmdSetLoop: action = kUndoSetLoop; break;
    case kCmdSetInitialState: action = kUndoSetInitialState; break;
    default: action = kUndoSetFlank; break;
    }
    PushUndoStep(action);
}

void CLeSensor::SetNumberValue(uint32_t code) {
    refresh = 1;
    // Ticks run from 1, Delay and Extend from 0 to what a sensor keeps; any
    // other text leaves the old values.
    const int32_t least = code == kCmdSetTicks ? 1 : 0;
    const int32_t most = code == kCmdSetTicks ? kMostTimerTicks : int32_t(kMaxSensorDuration);
    int32_t value = 0;
    if (!ParseSensorNumber(numberText, least, most, value)) {
        LogMessagef("Editor: \"%s\" is no value from %d to %d; the sensors keep theirs", numberText, int(least),
                    int(most));
        return;
    }
    bool changedValue = false;
    for (int32_t i = 0; i < GetCount(); ++i) {
        CSensor* sensor = Selected(i);
        int32_t* field = nullptr;
        // The type is tested before each static_cast, so type must agree with the sensor's class;
        // a mismatch would write into the wrong object.
        if (code == kCmdSetTicks && sensor->type == kSensorTime)
            field = &static_cast<CSeTime*>(sensor)->ticks;
        else if (code == kCmdSetDelay && sensor->type == kSensorLogDelay)
            field = &static_cast<CSeLogDelay*>(sensor)->delay;
        else if (code == kCmdSetExtend && sensor->type == kSensorLogExtender)
            field = &static_cast<CSeLogExtender*>(sensor)->duration;
        // Sensors of another type and those that hold the value already are passed over, so
        // entering the same number again leaves no undo step.
        if (!field || *field == value)
            continue;
        *field = value;
        changedValue = true;
    }
    if (changedValue)
        PushUndoStep(code == kCmdSetTicks ? kUndoSetTicks : code == kCmdSetDelay ? kUndoSetDelay : kUndoSetExtend);
}

void CLeSensor::RemoveInputs() {
    bool any = false;
    // GetInputId gives a positive id for a link, 0 for an empty input and -1 for an input the
    // sensor doesn't have, so only real links are cut here.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Selected(i)->GetInputId(int32_t(inputIndex)) > 0) {
            Selected(i)->LinkInput(int32_t(inputIndex), nullptr);
            any = true;
        }
    subMode = kToolSubModeNormal;
    SetBottomBar(kBarNormal);
    refresh = 1;
    if (any)
        PushUndoStep(kUndoRemoveInput);
}

void CLeSensor::RemoveSpawners() {
    bool any = false;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (auto* tracker = dynamic_cast<CSeSpawn*>(Selected(i)); tracker && tracker->GetSpawnerId() != 0) {
            tracker->SetSpawnerId(0);
            any = true;
        }
    // The assignment mode ends whether or not a spawner was set; the undo step depends on any.
    subMode = kToolSubModeNormal;
    SetBottomBar(kBarNormal);
    refresh = 1;
    if (any)
        PushUndoStep(kUndoRemoveSpawner);
}

// Resets the selected sensors, or every sensor of the level when none is selected. No undo step is
// pushed here, and none is pushed where these test settings are set.
void CLeSensor::ClearTestOutputs() {
    if (GetCount() > 0) {
        for (int32_t i = 0; i < GetCount(); ++i)
            Selected(i)->ClearScriptOverride();
    } else if (const NX_CPtrArray* sensors = LevelSensors(owner)) {
        for (int32_t i = 0; i < sensors->GetCount(); ++i)
            SensorAt(*sensors, i)->ClearScriptOverride();
    }
    refresh = 1;
}

void CLeSensor::ConsumeCommands() {
    if (!owner)
        return;
    // The queued commands are read in order and left in the list; this method doesn't remove them.
    const NX_CPtrArray& commands = owner->commands;
    for (int32_t c = 0; c < commands.GetCount(); ++c) {
        const EditorCommand& command = *commands.Get<EditorCommand>(c);
        const uint32_t word = command.word1;
        switch (command.code) {
        case kCmdSnapToGrid:
            SnapSelectionToGrid();
            break;
        case kCmdAssignInput:
            // A sensor reads at most two inputs: index 0 or 1.
            if (GetCount() > 0 && command.word2 == 2 && word <= 1) {
                // The index is stored before the mode starts, because AssignInput, RemoveInputs
                // and the dialog all read inputIndex.
                inputIndex = word;
                subMode = kSensorSubModeInput;
                SetBottomBar(kBarNone);
            }
            break;
        case kCmdLeaveInputAssignment:
        case kCmdLeaveSpawnerAssignment:
        case kCmdLeaveTestSettings:
            subMode = kToolSubModeNormal;
            SetBottomBar(kBarNormal);
            break;
        case kCmdRemoveInput:
            RemoveInputs();
            break;
        case kCmdAssignSpawner:
            if (GetCount() > 0) {
                subMode = kSensorSubModeSpawner;
                SetBottomBar(kBarNone);
            }
            break;
        case kCmdRemoveSpawner:
            RemoveSpawners();
            break;
        case kCmdChainLink:
            ChainLink();
            break;
        case kCmdSetAreaType:
        case kCmdSetAreaTeam:
            SetTypeValue(command.code, word);
            break;
        case kCmdSetTrackerMode:
        case kCmdSetAlwaysOn:
        case kCmdSetLoop:
        case kCmdSetInitialState:
        case kCmdSetFlank:
            // These settings are ignored while creating, whereas the area's shape and team above
            // are passed on in each mode.
            if (subMode != kToolSubModeCreate)
                SetTypeValue(command.code, word);
            break;
        case kCmdSetTicks:
        case kCmdSetDelay:
        case kCmdSetExtend:
            // The panel's number field holds what was typed.
            std::snprintf(numberText, sizeof numberText, "%s", owner->panel->sensorNumberText);
            if (subMode != kToolSubModeCreate)
                SetNumberValue(command.code);
            break;
        case kCmdRename:
            if (command.word2 == 2)
                ShowNotice(Rename(nameText));
            break;
        case kCmdSave:
            refresh = 1;
            break;
        case kCmdTestSettings:
            subMode = kSensorSubModeTestmode;
            refresh = 1;
            break;
        case kCmdResetTestOutputs:
            ClearTestOutputs();
            break;
        case kCmdSetTestOutput:
        case kCmdSetForceAtStart:
            // "Output Settings" lists three values.
            if (command.code == kCmdSetTestOutput && word > kOutputForcedHigh)
                break;
            // The values go straight into the selected sensors, without SetTypeValue and without
            // an undo step.
            for (int32_t i = 0; i < GetCount(); ++i) {
                if (command.code == kCmdSetTestOutput)
                    Selected(i)->override = word;
                else
                    Selected(i)->trigger = word ? 1 : 0;
            }
            refresh = 1;
            break;
        case kCmdGoToSensor:
            SelectOnly(int32_t(word));
            break;
        default:
            break;
        }
    }
}

// Replaces the selection by one sensor and centres the camera on it. An unknown id changes
// nothing, so the old selection stays.
void CLeSensor::SelectOnly(int32_t id) {
    CSensor* sensor = owner ? owner->FindSensorById(id) : nullptr;
    if (!sensor)
        return;
    selected.RemoveAll();
    AddToSelection(sensor);
    owner->cameraTarget.x = sensor->position.x;
    owner->cameraTarget.y = sensor->position.y;
    changed = 1;
    refresh = 1;
}

int32_t CLeSensor::FindInSelection(const CSensor* sensor) const {
    for (int32_t i = 0; i < selected.GetCount(); ++i)
        if (selected.GetAt(i) == sensor)
            return i;
    return -1;
}

// Keeps the selection free of duplicates, on which FindInSelection and RemoveObject rely: removing
// one entry must be enough to deselect a sensor.
void CLeSensor::AddToSelection(CSensor* sensor) {
    if (sensor && FindInSelection(sensor) < 0)
        selected.Add(sensor);
    changed = 1;
}

uint32_t CLeSensor::DeleteSelection() {
    NX_CPtrArray* sensors = owner && owner->levelSnapshot ? &owner->levelSnapshot->sensors : nullptr;
    for (int32_t k = GetCount() - 1; k >= 0 && sensors; --k) {
        CSensor* sensor = Selected(k);
        int32_t at = -1;
        for (int32_t i = 0; i < sensors->GetCount() && at < 0; ++i)
            if (sensors->GetAt(i) == sensor)
                at = i;
        // A pointer that is no longer in the level's list is passed over without being read or
        // deleted; it only leaves the selection below.
        if (at < 0)
            continue;
        // The sensor leaves the level's list before the links are cleared, so the loop over the
        // remaining sensors doesn't visit it.
        sensors->RemoveAt(at);
        const int32_t id = sensor->id;
        // Elements, sensors and doors all refer to a sensor by id. All three have to forget it, or
        // a reference would be left to a sensor that is gone.
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i)
            owner->elements.Get<CEnemy>(i)->ClearInputId(uint32_t(id));
        for (int32_t i = 0; i < sensors->GetCount(); ++i)
            SensorAt(*sensors, i)->UnlinkInput(id);
        if (owner->levelGeometry)
            for (int32_t i = 0; i < owner->levelGeometry->doors.GetCount(); ++i)
                owner->levelGeometry->doors.Get<CDoor>(i)->ClearLink(id);
        delete sensor;
    }
    selected.RemoveAll();
    changed = 1;
    refresh = 1;
    return 1;
}

uint32_t CLeSensor::AnyOf() {
    if (!owner)
        return 0;
    // The test is a box around each sensor's centre, and its edges don't count: at a half width of
    // 20, a cursor 20 away in x misses.
    const Vec3& at = owner->cursorWorld;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const CSensor* sensor = Selected(i);
        const float w = sensor->GetHalfWidth(), h = sensor->GetHalfHeight();
        if (std::fabs(at.x - sensor->position.x) < w && std::fabs(at.y - sensor->position.y) < h)
            return 1;
    }
    return 0;
}

void CLeSensor::ClearSelection() {
    selected.RemoveAll();
    changed = 1;
    // The test-mode panel shows the settings of the selection, or of the whole level when it is
    // empty, so emptying it changes what has to be shown.
    if (subMode == kSensorSubModeTestmode)
        refresh = 1;
}

void CLeSensor::RemoveObject(int32_t id, uint32_t, uint32_t withRefresh) {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Selected(i)->id == id) {
            selected.RemoveAt(i);
            changed = 1;
            break;
        }
    if (withRefresh)
        refresh = 1;
}

void CLeSensor::AddObject(int32_t id, uint32_t, uint32_t withRefresh) {
    if (CSensor* sensor = owner ? owner->FindSensorById(id) : nullptr)
        AddToSelection(sensor);
    if (withRefresh)
        refresh = 1;
}

// Lists the sensors under the logic category only; for another category, or with nothing selected,
// not even the heading is added.
void CLeSensor::ListSelection(CMenuPanel* panel, int32_t category) {
    if (!panel || category != kLogicCategory || GetCount() == 0)
        return;
    const std::string heading = GetCategoryName(kLogicCategory);
    AddEditorItem(panel, {heading.c_str(), kItemButton, kElemSelectionHeading, kLogicCategory, 0, 0, 0, 0, 0, 0});
    for (int32_t i = 0; i < GetCount(); ++i) {
        const CSensor* sensor = Selected(i);
        char text[160];
        std::snprintf(text, sizeof text, "%s %s at %.2f X / %.2f Y", GetSensorTypeName(int32_t(sensor->type)).c_str(),
                      sensor->scriptName.c_str(), double(sensor->position.x), double(sensor->position.y));
        // Each entry carries the tool's slot and the sensor's id, so it can be traced back to the
        // sensor without a pointer.
        AddEditorItem(panel,
                      {text, kItemButton, kElemSelectionEntry, int32_t(kEditorToolSensor), sensor->id, 0, 0, 0, 0, 0});
    }
}

// Stores ids instead of pointers, because a sensor object may be replaced before
// RestoreSelectionIds looks the ids up again. Ids that find no sensor by then are dropped.
void CLeSensor::SaveSelectionIds() {
    FreeSavedIds();
    for (int32_t i = 0; i < GetCount(); ++i) {
        auto* id = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
        if (!id)
            continue;
        *id = Selected(i)->id;
        // If the list can't take the entry, nothing else holds it, so it is freed here, with free
        // to match the malloc above.
        if (!savedIds.Add(id))
            std::free(id);
    }
}

void CLeSensor::RestoreSelectionIds() {
    selected.RemoveAll();
    for (int32_t i = 0; i < savedIds.GetCount(); ++i)
        if (CSensor* sensor = owner ? owner->FindSensorById(*static_cast<const int32_t*>(savedIds.GetAt(i))) : nullptr)
            AddToSelection(sensor);
    changed = 1;
    CLeTool::RestoreSelectionIds();
}

uint32_t CLeSensor::HasRoomToDuplicate() {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    const int32_t level = sensors ? sensors->GetCount() : 0;
    // Each selected sensor yields one copy: with 3 selected, the level may hold at most
    // kMaxSensors - 3 beforehand. A level that ends exactly full still passes.
    return level + GetCount() <= kMaxSensors ? 1 : 0;
}

// Shortens the step so that no copy passes the right bound. With a step of 50 and a sensor 20
// short of the bound, the result is 20. The reduced step is carried through the loop, so the
// rightmost sensor decides, and 0 means there is no room left.
float CLeSensor::GetToolGridStep() {
    float step = CLeTool::GetToolGridStep();
    for (int32_t i = 0; i < GetCount(); ++i) {
        const float x = Selected(i)->position.x;
        if (x + step > kEditorWorldBound) {
            step = kEditorWorldBound - x;
            if (step == 0.0f)
                return 0.0f;
        }
    }
    return step;
}

// Appends one copy for each selected sensor to the selection, moved by dx in x. RelinkDuplicates
// must run next and TrimToNewEntries after it, because trimming clears the list of sources that
// the relinking needs. The answer is 1 for any non-empty selection, even if no copy could be
// added.
int32_t CLeSensor::Duplicate(float dx) {
    if (GetCount() == 0)
        return 0;
    duplicateSources.clear();
    // The count is taken before the loop because the copies go into the same list; reading it anew
    // would duplicate the copies too.
    const int32_t sources = GetCount();
    for (int32_t i = 0; i < sources && owner; ++i) {
        CSensor* source = Selected(i);
        const Vec3 at{source->position.x + dx, source->position.y, 0.0f};
        CSensor* copy = owner->CreateSensor(source->type, int32_t(owner->NextSensorId()), at);
        if (!copy)
            continue;
        source->CopySettingsTo(*copy);
        if (!owner->AddSensor(copy, 1)) {
            delete copy;
            continue;
        }
        selected.Add(copy);
        // The two lists grow together, so entry k of duplicateSources belongs to the kth of the
        // copies at the end of the selection. A refused copy enters neither.
        duplicateSources.push_back(source->id);
    }
    newEntryCounts[0] = uint32_t(duplicateSources.size());
    if (!duplicateSources.empty()) {
        changed = 1;
        refresh = 1;
    }
    return 1;
}

CSensor* CLeSensor::FindCopyOf(int32_t sourceId) const {
    // The copies are the last entries of the selection. With 3 sources of which 2 could be copied,
    // the selection holds 5 entries and the first copy is at 5 - 2 = 3.
    const int32_t first = selected.GetCount() - int32_t(duplicateSources.size());
    for (size_t k = 0; k < duplicateSources.size(); ++k)
        if (duplicateSources[k] == sourceId && first >= 0)
            return Selected(first + int32_t(k));
    return nullptr;
}

void CLeSensor::RelinkDuplicates() {
    if (!owner)
        return;
    const int32_t first = selected.GetCount() - int32_t(duplicateSources.size());
    for (size_t k = 0; k < duplicateSources.size() && first >= 0; ++k) {
        const CSensor* source = owner->FindSensorById(duplicateSources[k]);
        CSensor* copy = Selected(first + int32_t(k));
        if (!source)
            continue;
        // The number of inputs isn't asked for: -1 marks the end and 0 an empty input, which is
        // skipped.
        for (int32_t input = 0;; ++input) {
            const int32_t id = source->GetInputId(input);
            if (id == -1)
                break;
            if (id == 0)
                continue;
            // A link within the copied group moves to the copy, and a link from outside stays. If
            // B reads A and both are copied, the new B reads the new A; if only B is copied, it
            // reads the old A.
            CSensor* target = FindCopyOf(id);
            copy->LinkInput(input, target ? target : owner->FindSensorById(id));
        }
        // A tracker copied with its spawner tracks the spawner's copy.
        auto* tracker = dynamic_cast<CSeSpawn*>(copy);
        const CLeEntity* entities = EntityToolOf(owner);
        // This works only after the entity tool has made its own duplicates. If the spawner wasn't
        // copied, the tracker keeps the id it has.
        if (tracker && entities && tracker->GetSpawnerId() != 0)
            if (const uint32_t spawnerCopy = entities->FindDuplicateOf(tracker->GetSpawnerId()))
                tracker->SetSpawnerId(spawnerCopy);
    }
}

// Drops the old entries from the front, because the copies stand at the end: 3 sources and 3
// copies leave the last 3. With a count of 0 the selection becomes empty.
void CLeSensor::TrimToNewEntries() {
    const int32_t keep = int32_t(newEntryCounts[0]);
    while (selected.GetCount() > keep)
        selected.RemoveAt(0);
    newEntryCounts[0] = 0;
    duplicateSources.clear();
    changed = 1;
    refresh = 1;
}

void CLeSensor::WriteSelection(ByteWriter& writer) {
    writer.WriteU32(uint32_t(GetCount()));
    // Positions are stored relative to the cursor, and ReadSelection adds the cursor's place at
    // pasting. A sensor at x 120 copied with the cursor at 100 is stored as 20 and lands at 320
    // when pasted at 300.
    const Vec3 origin = owner ? Vec3{-owner->cursorWorld.x, -owner->cursorWorld.y, 0.0f} : Vec3{};
    for (int32_t i = 0; i < GetCount(); ++i)
        Selected(i)->Write(writer, &origin);
}

int32_t CLeSensor::ReadSelection(ByteReader& reader, uint32_t version) {
    uint32_t count = 0;
    // A record takes at least 8 bytes, so 80 bytes left allow at most 10 records. A larger count
    // is refused before the loop trusts it.
    if (!reader.ReadU32(count) || count > reader.GetRemaining() / kSensorRecordLeast)
        return kPasteDamaged;
    if (!owner || !owner->levelSnapshot)
        return kPasteDamaged;
    const NX_CPtrArray& sensors = owner->levelSnapshot->sensors;
    // The limit is tested before anything is added, so a refused paste leaves the level as it was.
    if (uint32_t(sensors.GetCount()) + count > uint32_t(kMaxSensors)) {
        owner->pasteLimitType = kSensorTypeCount;  // no one type: the message says "Sensors"
        return kPasteSensorLimit;
    }
    const Vec3 origin{owner->cursorWorld.x, owner->cursorWorld.y, 0.0f};
    for (uint32_t n = 0; n < count; ++n) {
        SensorRecord record;
        if (!ReadSensorRecord(reader, int32_t(version), &origin, record))
            return kPasteDamaged;
        // An unknown type is skipped only after its record was read in full, so the reader stands
        // at the start of the next one.
        if (record.type >= kSensorTypeCount)
            continue;
        BoundSensorRecord(record);
        // The old id is kept for the remap record, since the inputs of the other pasted sensors
        // still name it.
        const uint32_t oldId = record.id;
        record.id = owner->NextSensorId();
        // An empty or taken name is replaced by one made from the new id, so pasting into the
        // level it was copied from causes no name clash.
        if (record.name.empty() || NameTaken(record.name.c_str(), nullptr))
            record.name = FormatSensorName(record.id);
        CSensor* sensor = CreateSensorFromRecord(record);
        if (!sensor)
            continue;
        if (!owner->AddSensor(sensor, 1)) {
            delete sensor;
            owner->pasteLimitType = record.type;
            return kPasteSensorLimit;
        }
        // Links can't be resolved yet, because a sensor may read one that comes later in the
        // stream. The record lets Validate do it once all of them exist.
        AppendRemapRecord(owner, kRemapSensor, 0, oldId, record.id);
        AddToSelection(sensor);
        sensor->UpdateEditorVisual();
    }
    return kToolReadOk;
}

// Turns the old ids in the pasted sensors into links to their new counterparts. It takes each
// input id in the selection for an old one, so the selection must hold just the pasted sensors,
// and the remap records must be complete.
int32_t CLeSensor::Validate() {
    int32_t result = kToolReadOk;
    for (int32_t i = 0; i < GetCount() && owner; ++i) {
        CSensor* sensor = Selected(i);
        for (int32_t input = 0; input < 2; ++input) {
            const int32_t oldId = sensor->GetInputId(input);
            if (oldId == -1)
                continue;
            const int32_t newId = oldId > 0 ? RemappedId(owner, kRemapSensor, uint32_t(oldId)) : 0;
            // An input whose source wasn't pasted along has no record and is cut, because its old
            // id could belong to an unrelated sensor in this level.
            if (newId == 0) {
                if (oldId != 0)
                    sensor->LinkInput(input, nullptr);
                continue;
            }
            CSensor* target = owner->FindSensorById(newId);
            // A record that leads to no sensor is reported, but the loop goes on: this input is
            // passed a null target and the rest are still resolved.
            if (!target)
                result = kToolUnresolvedLink;
            sensor->LinkInput(input, target);
        }
        // Spawner ids use the records of pasted elements, which must have been written before
        // this. A spawner that wasn't pasted maps to 0, which clears the tracker.
        if (auto* tracker = dynamic_cast<CSeSpawn*>(sensor); tracker && tracker->GetSpawnerId() != 0)
            tracker->SetSpawnerId(uint32_t(RemappedId(owner, kRemapElement, tracker->GetSpawnerId())));
    }
    return result;
}

void CLeSensor::PrepareScale() {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (auto* area = dynamic_cast<CSeArea*>(Selected(i)); area && area->shape == kAreaRectangle)
            area->StoreAspectRatio();
}

void CLeSensor::SelectByRectangle(uint32_t select, const Vec3& corner1, const Vec3& corner2) {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    // In the realistic view nothing can be added to the selection, but removing from it still
    // works.
    if (!sensors || (select && owner->realisticView))
        return;
    // The corners come in any order: the pointer handling hands the low corner first.
    const float left = std::fmin(corner1.x, corner2.x), right = std::fmax(corner1.x, corner2.x);
    const float bottom = std::fmin(corner1.y, corner2.y), top = std::fmax(corner1.y, corner2.y);
    for (int32_t i = 0; i < sensors->GetCount(); ++i) {
        CSensor* sensor = SensorAt(*sensors, i);
        const Vec3& p = sensor->position;
        // The sensor's centre decides, not its extent, and it must lie strictly inside: a large
        // area that merely overlaps the rectangle isn't taken.
        if (!sensor->visible || p.x <= left || p.x >= right || p.y <= bottom || p.y >= top)
            continue;
        const int32_t at = FindInSelection(sensor);
        if (select && at < 0)
            selected.Add(sensor);
        else if (!select && at >= 0)
            selected.RemoveAt(at);
    }
    changed = 1;
    refresh = 1;
}

// Adds or removes one sensor under the point. With replace it also steps through a stack: if A, B
// and C overlap and A alone was selected, the click selects B, the next one C, and the one after
// that A again.
void CLeSensor::SelectByClick(uint32_t select, uint32_t replace, const Vec3& point) {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    if (!sensors || (select && owner->realisticView))
        return;
    int32_t remembered = 0;
    if (replace) {
        // The id is remembered only when exactly one sensor was selected and this tool is active;
        // otherwise the click takes the first hit.
        if (GetCount() == 1 && IsToolActive())
            remembered = Selected(0)->id;
        selected.RemoveAll();
        changed = 1;
        refresh = 1;
    }
    const int32_t count = sensors->GetCount();
    CSensor* firstHit = nullptr;
    bool passed = remembered == 0;
    for (int32_t n = 0; n < count; ++n) {
        // Selecting walks the list forwards and deselecting backwards, so a click that removes
        // takes the last sensor of a stack first.
        CSensor* sensor = SensorAt(*sensors, select ? n : count - 1 - n);
        if (!sensor->visible || !sensor->HitTest(point))
            continue;
        if (!firstHit)
            firstHit = sensor;
        // Hits up to and including the remembered sensor are passed over, so the one after it in
        // the stack is taken.
        if (!passed) {
            passed = sensor->id == remembered;
            continue;
        }
        const int32_t at = FindInSelection(sensor);
        if (select && at < 0) {
            selected.Add(sensor);
        } else if (!select && at >= 0) {
            selected.RemoveAt(at);
        } else {
            // This sensor is already in the wanted state, so the search goes on to the next one in
            // the stack.
            continue;
        }
        changed = 1;
        refresh = 1;
        return;
    }
    // Past the last of a stack the click starts again at its first.
    if (remembered != 0 && GetCount() == 0 && firstHit && select) {
        selected.Add(firstHit);
        changed = 1;
    }
}

// An answer of 1 means the scaling wasn't handled here, as with several sensors or one that isn't
// an area. 0 means it was, or that the pointer hasn't left the press point.
uint32_t CLeSensor::ScaleByItself() {
    if (GetCount() != 1 || !owner)
        return 1;
    auto* area = dynamic_cast<CSeArea*>(Selected(0));
    if (!area)
        return 1;
    const float dx = owner->cursorWorld.x - owner->pressPoint.x;
    const float dy = owner->cursorWorld.y - owner->pressPoint.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0;
    const CInput* keys = GetInput();
    const bool control = keys && keys->keys[kEditorKeyLeftControl];
    // A circle has one size, which follows the vertical drag. For a rectangle, holding the left
    // Control key makes the vertical drag alone count; otherwise width and height each follow
    // their own axis.
    if (area->shape == kAreaCircle) {
        area->ResizeRadius(dy);
    } else if (control) {
        area->ResizeHeight(dy, 1);
    } else {
        area->ResizeWidth(dx, 0);
        area->ResizeHeight(dy, 0);
    }
    moved = 1;
    return 0;
}

void CLeSensor::ShowAllSensors() {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    if (!sensors)
        return;
    // Sensors are shown in each view except the realistic one, so this has to run again after the
    // view changes.
    const uint32_t shown = owner->realisticView ? 0 : 1;
    for (int32_t i = 0; i < sensors->GetCount(); ++i)
        SensorAt(*sensors, i)->SetVisible(shown);
}

// Needs g_ShapeBatch, which isn't tested here; PerFrame returns early without it.
void CLeSensor::DrawSensor(CSensor& sensor, const float colour[4], float width) const {
    const float w = sensor.GetHalfWidth(), h = sensor.GetHalfHeight();
    const Vec3& p = sensor.position;
    g_ShapeBatch->AddRectOutline({p.x - w, p.y + h, 0.0f}, {p.x + w, p.y - h, 0.0f}, width, colour);
}

// Draws lines from the sensor to whatever reads it, not to its own inputs. It uses owner and
// g_ShapeBatch untested, as PerFrame has checked both.
void CLeSensor::DrawConsumers(const CSensor& sensor, float width) const {
    const NX_CPtrArray* sensors = LevelSensors(owner);
    for (int32_t i = 0; sensors && i < sensors->GetCount(); ++i) {
        const CSensor* other = SensorAt(*sensors, i);
        int32_t input = 0;
        if (other == &sensor || other->editorMark != 0 || !other->FindInput(&sensor, &input))
            continue;
        // The colour depends on the reading sensor's type and on whether it uses its first input
        // or a later one, so the two inputs of a gate can be told apart.
        const Rgba c = GetLinkColor(other->type, input != 0);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        g_ShapeBatch->AddLine(sensor.position, other->position, width, rgba);
    }
    const Rgba c = GetEditorHighlightColor(false);
    const float linked[4] = {c.r, c.g, c.b, c.a};
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        const CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (element->GetInputId() == uint32_t(sensor.id) && element->IsVisible(0) && element->graphic)
            g_ShapeBatch->AddLine(sensor.position, element->graphic->position, width, linked);
    }
    if (owner->levelGeometry)
        for (int32_t i = 0; i < owner->levelGeometry->doors.GetCount(); ++i) {
            const CDoor* door = owner->levelGeometry->doors.Get<CDoor>(i);
            if (door->sensorId == uint32_t(sensor.id) && !door->editorHighlight)
                g_ShapeBatch->AddLine(sensor.position, door->GetPosition(), width, linked);
        }
}

void CLeSensor::PerFrame() {
    if (!owner || !g_ShapeBatch || subMode == kToolSubModeCreate || owner->HasOpenPreset())
        return;
    const NX_CPtrArray* sensors = LevelSensors(owner);
    if (!sensors)
        return;
    // The sign is turned because cameraHeight is stored negative: -1000 gives h = 1000 and a width
    // of 2.5. Lines grow with the camera's distance and so look about equally thick at each zoom.
    const float h = -owner->cameraHeight;
    const float width = kLineFactor * h;
    const CLeTool* mixed = owner->tools[kEditorToolAll];
    // The mode may belong to this tool or to the mixed tool in slot kEditorToolAll; in both cases
    // the unselected sensors are marked as possible inputs, matching what AssignInput accepts.
    if (subMode == kSensorSubModeInput || (mixed && mixed->subMode == kSensorSubModeInput))
        for (int32_t i = 0; i < sensors->GetCount(); ++i)
            if (CSensor* sensor = SensorAt(*sensors, i); FindInSelection(sensor) < 0)
                DrawSensor(*sensor, kPossibleInputColour, width);
    for (int32_t i = 0; i < GetCount(); ++i) {
        CSensor& sensor = *Selected(i);
        const float* colour = kSelectedColour;
        if (subMode == kSensorSubModeTestmode && sensor.override == kOutputForcedLow)
            colour = kForcedLowColour;
        else if (subMode == kSensorSubModeTestmode && sensor.override == kOutputForcedHigh)
            colour = kForcedHighColour;
        DrawSensor(sensor, colour, width);
        // An area gets its real shape in addition to the box around it.
        if (const auto* area = dynamic_cast<const CSeArea*>(&sensor)) {
            if (area->shape == kAreaCircle) {
                g_ShapeBatch->AddCircle(area->position, area->radius, colour[0], colour[1], colour[2], colour[3],
                                        kAreaSegments);
            } else {
                Vec3 corners[4] = {{-area->halfWidth, area->halfHeight, 0.0f},
                                   {area->halfWidth, area->halfHeight, 0.0f},
                                   {area->halfWidth, -area->halfHeight, 0.0f},
                                   {-area->halfWidth, -area->halfHeight, 0.0f}};
                for (Vec3& corner : corners) {
                    // The corner is turned about the area's own centre first and moved into place
                    // afterwards; the other order would swing it round the level's origin.
                    Vec2Rotate(corner, area->angle);
                    corner = Vec3Add(corner, area->position);
                }
                // The remainder closes the outline: for k = 3 the line runs from the last corner
                // back to corner 0.
                for (int32_t k = 0; k < 4; ++k)
                    g_ShapeBatch->AddLine(corners[k], corners[(k + 1) % 4], width, colour);
            }
        }
        DrawConsumers(sensor, width);
    }
}

// Null for a null editor, an empty slot, or a tool of another class in that slot, so callers have
// to test the result.
CLeSensor* SensorToolOf(const CLevelEditor* editor) {
    return editor ? dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]) : nullptr;
}
