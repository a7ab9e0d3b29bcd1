/*
 * Runs the entity tool's frame: pointer work for the current sub-mode, panel commands, and the
 * outlines and links drawn over the level. UpdateSelection acts on clicks and ConsumeCommands on
 * queued commands, and both change mode through SetSubMode, which settles what the next click
 * means. Selected elements and player spawns sit in two lists of borrowed pointers, walked by the
 * command handlers and by DrawSelection. Handlers that change what the panel shows set refresh,
 * which UpdateSelection returns. The shared helpers before the class decide when a mutation preset
 * has lost its last user.
 */
#include "editor/le_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "editor/le_gui.h"
#include "editor/le_entity_shared.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/level_geometry.h"
#include "elements/music_trigger.h"
#include "elements/preset.h"
#include "elements/spawner.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "files/game_values.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"

namespace {

constexpr float kEntityBoxColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
constexpr float kEntitySpawnerOutline[4] = {0.1f, 0.85f, 0.2f, 0.75f};
constexpr float kEntitySpawnLink[4] = {0.0f, 1.0f, 0.5f, 0.5f};
constexpr float kEntityOrderStart[4] = {0.2f, 0.3f, 0.8f, 0.7f};
// Multiplied by the negated camera height, then held between the two limits below: a height of
// -800 gives a width of 5, anything nearer than -320 gives 2 and anything beyond -1600 gives 10.
constexpr float kEntityOrderWidthFactor = 0.00625f;
constexpr float kEntityOrderWidthMin = 2.0f;
constexpr float kEntityOrderWidthMax = 10.0f;
// The start colour lacks 0.8 of red, 0.7 of green and 0.2 of blue to be white, 1.7 in all. Sharing
// that out in equal steps takes a list of two or more spawns from the start colour to white.
constexpr float kEntityOrderColourWalk = 1.7f;
constexpr uint32_t kLastTeamChoice = 8;  // the team list: "Any" (0) and teams 1 to 8
constexpr float kEntityOutlineFactor = -0.0025f;

constexpr int32_t kEntityMusicStopTicks = 120;
constexpr int32_t kEntityMusicStopTransition = 3;
constexpr int32_t kEntityMusicOffTicks = 60;
constexpr int32_t kEntityMusicOffTransition = 2;

// Takes half extents and passes on the top left and bottom right corners, at depth 0 whatever the
// centre's z is. A centre of (10, 4) with halves 3 and 1 gives (7, 5) and (13, 3).
void DrawOutline(const Vec3& centre, float halfWidth, float halfHeight, float width, const float colour[4]) {
    if (!g_ShapeBatch)
        return;
    g_ShapeBatch->AddRectOutline({centre.x - halfWidth, centre.y + halfHeight, 0.0f},
                                 {centre.x + halfWidth, centre.y - halfHeight, 0.0f}, width, colour);
}

void RgbaArray(const Rgba& colour, float out[4]) {
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

}  // namespace

namespace le_entity_shared {

int32_t IndexIn(const NX_CPtrArray& list, const void* object) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == object)
            return i;
    return -1;
}

// Removes object from the list, keeping the order; 1 when it was there.
uint32_t RemoveKeepingOrder(NX_CPtrArray& list, const void* object) {
    const int32_t at = IndexIn(list, object);
    if (at < 0)
        return 0;
    // Just the list entry goes. The object still exists, so DeleteSelection deletes a unit itself
    // once this has returned 1.
    list.RemoveAt(at);
    return 1;
}

float SpawnHalfExtent(const CKeltoUnit& unit) { return unit.body->scale.x * 0.5f; }

// Elements store a preset id, so the pointer is looked up anew in the current level state. Without
// a level state the result is null, and callers have to test for it.
CPreset* PresetOf(const CEnemy& element) {
    return g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetById(int32_t(element.presetId)) : nullptr;
}

// A mutation preset is one whose values went their own way from its base.
bool IsMutationPreset(const CPreset* preset) { return preset && preset->IsMutation(); }

// A mutation preset goes with its last user: no element or wall holds it,
// and it is neither the placement preset nor open in the preset editor.
void RemoveMutationIfUnused(CLevelEditor& editor, CPreset* preset) {
    if (!IsMutationPreset(preset))
        return;
    if (preset == editor.placementPreset || preset == editor.openPresets[0] || preset == editor.openPresets[1])
        return;
    // Elements and walls refer to a preset by id, so both lists are searched for it. An element
    // about to go still counts as a user here; it has to leave the level first, or its preset
    // would stay behind.
    for (int32_t i = 0; i < editor.elements.GetCount(); ++i)
        if (int32_t(editor.elements.Get<CEnemy>(i)->presetId) == preset->id)
            return;
    if (editor.levelGeometry)
        for (int32_t i = 0; i < editor.levelGeometry->hulls.GetCount(); ++i)
            if (int32_t(editor.levelGeometry->hulls.Get<CHull>(i)->presetId) == preset->id)
                return;
    editor.RemovePreset(preset);
}

}  // namespace le_entity_shared

using le_entity_shared::SpawnHalfExtent;

CLeEntity::CLeEntity(CLevelEditor* editor) : CLeTool(editor) {
    kindId = uint32_t(kEditorToolEntity);
    std::snprintf(name, sizeof name, "%s", "Entities");
    changed = 1;
    capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle;
}

// The selection lists borrow their objects. The filter's ids do belong to the tool, and
// FreeSpawnerFilter has to run before the list is given up, because it reads the pointers from it.
CLeEntity::~CLeEntity() {
    selectedElements.FreeData();
    selectedSpawns.FreeData();
    FreeSpawnerFilter();
    spawnerFilter.FreeData();
    spawnArray.clear();
}

void CLeEntity::FreeSpawnerFilter() {
    for (int32_t i = 0; i < spawnerFilter.GetCount(); ++i)
        std::free(spawnerFilter.GetAt(i));
    // Emptying the list stops a later call, such as the destructor's, from freeing the same ids
    // again.
    spawnerFilter.RemoveAll();
}


// ---- Update and commands ------------------------------------------------

uint32_t CLeEntity::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    active = isActive;
    // Read every frame, so that a blocked frame leaves no jump in the pointer's motion.
    const ToolInput input = ReadToolInput();
    if (!blocked && owner) {
        HandlePointer(blocked, mayClick, input);
        const uint32_t event = owner->mouseState;
        // Creating answers to the press and needs the tool to be active; the two assignment modes
        // answer to the click.
        if (subMode == kToolSubModeCreate) {
            if (event == kPointerLeftPressed && active)
                Create();
        } else if (subMode == kEntitySubModeInput) {
            // With an empty selection there is nothing to link, so the mode ends before a click is
            // looked at. The spawner mode below follows the same rule.
            if (GetCount() == 0) {
                SetSubMode(kToolSubModeNormal, 1, 1);
                // The panel's input dialog closes here once its page exists.
            } else if (event == kPointerLeftClick) {
                AssignInput();
            }
        } else if (subMode == kEntitySubModeSpawner) {
            if (GetCount() == 0)
                SetSubMode(kToolSubModeNormal, 1, 1);
            else if (event == kPointerLeftClick)
                AssignSpawner();
        }
    }
    // Stands outside the blocked test, so the order stays drawn while the pointer is blocked.
    // Without a spawner or with no spawns left, the mode ends instead.
    if (subMode == kEntitySubModeSpawnOrder) {
        if (!spawnOrderSpawner || spawnCount == 0)
            SetSubMode(kToolSubModeNormal, 1, 1);
        else
            DrawSpawnOrder();
    }
    StopMusicPreview();
    return refresh;
}

// Called at the end of each UpdateSelection. Once the stop has been asked for, the test for
// settled music keeps the request from being repeated while the change is still going on.
void CLeEntity::StopMusicPreview() {
    if (!g_SoundManager || g_SoundManager->GetCurrentSong() == 0 || !g_SoundManager->IsMusicSettled())
        return;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (SelectedElement(i)->elementType == kElementMusic)
            return;
    g_SoundManager->PlayMusic(0, kEntityMusicStopTransition, kEntityMusicStopTicks, 0);
}

// Plays the first music trigger in selection order and returns, so a selection of several starts
// one song.
void CLeEntity::PlayMusicPreview() {
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const auto* trigger = dynamic_cast<const CEnMusic*>(SelectedElement(i));
        if (!trigger || trigger->elementType != kElementMusic)
            continue;
        if (g_SoundManager)
            g_SoundManager->PlayMusic(trigger->song, trigger->transition, trigger->ticks, 1);
        return;
    }
}

// Walks the editor's queue from front to back and does not remove anything from it. What the words
// of a command mean depends on its code, and codes without a case here are passed over.
void CLeEntity::ConsumeCommands() {
    if (!owner)
        return;
    for (int32_t c = 0; c < owner->commands.GetCount(); ++c) {
        // A copy, so its words stay valid even if a handler changes the queue.
        const EditorCommand command = *owner->commands.Get<EditorCommand>(c);
        switch (command.code) {
        case kCmdSnapToGrid: SnapSelectionToGrid(); break;
        case kCmdApplyPreset:
            if (command.word2 == 0)
                ApplyPresetToSelection(int32_t(command.word1));
            break;
        case kCmdClosePresetEditor:
            if (command.word1 != 0)
                refresh = 1;
            break;
        case kCmdConfirmNewPreset:
        case kCmdRenamePreset: refresh = 1; break;
        case kCmdAssignInput:
            // An element has one input: slot 0, "Activation".
            if (GetCount() > 0 && command.word2 == 0 && command.word1 == 0) {
                inputSlot = command.word1;
                SetSubMode(kEntitySubModeInput, 0, 1);
            }
            break;
        case kCmdLeaveInputAssignment:
        case kCmdLeaveSpawnerAssignment:
        case kCmdLeaveTestSettings: SetSubMode(kToolSubModeNormal, 0, 1); break;
        // Id 0 means no input. The undo step comes after the whole loop, so one step covers the
        // entire selection.
        case kCmdRemoveInput: {
            const int32_t count = selectedElements.GetCount();
            for (int32_t i = 0; i < count; ++i)
                SelectedElement(i)->SetInputId(0);
            if (GetCount() > 0)
                PushUndoStep(kUndoRemoveInput);
            SetSubMode(kToolSubModeNormal, 0, 1);
            break;
        }
        case kCmdAssignSpawner:
            if (GetCount() > 0)
                SetSubMode(kEntitySubModeSpawner, 0, 1);
            break;
        case kCmdRemoveSpawner: {
            for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
                SelectedElement(i)->SetSpawnerId(0);
            if (GetCount() > 0)
                PushUndoStep(kUndoRemoveSpawner);
            SetSubMode(kToolSubModeNormal, 0, 1);
            break;
        }
        case kCmdRename:
            if (command.word1 == 0)
                Rename();
            break;
        case kCmdSpawnOrder: EnterSpawnOrder(command.word2); break;
        case kCmdSortSpawns:
            // Only the six sorts the "Auto" list offers; another key would still regroup the selection.
            if (subMode == kEntitySubModeSpawnOrder && command.word1 <= kSpawnSortReverse)
                SortSpawnOrder(command.word1);
            break;
        case kCmdMoveSpawns:
            // 1 is "Move Up", 0 "Move Down".
            if (subMode == kEntitySubModeSpawnOrder && command.word1 <= 1)
                MoveSpawns(command.word1);
            break;
        case kCmdToggleSpawnArrows:
            showArrows = showArrows ? 0 : 1;
            refresh = 1;
            break;
        // Shift and Alt are read when the command is consumed, not carried in it. Without an input
        // object both count as released.
        case kCmdClickSpawnEntry: {
            const CInput* keys = GetInput();
            ClickSpawnEntry(command.word1, keys && keys->keys[kEditorKeyLeftShift] ? 1 : 0,
                            keys && keys->keys[kEditorKeyLeftAlt] ? 1 : 0);
            break;
        }
        // The last argument is 0 here: unlike the other ways back to normal in this switch, this
        // one does not ask to keep the selection.
        case kCmdLeaveSpawnOrder: SetSubMode(kToolSubModeNormal, 0, 0); break;
        case kCmdPlayMusic:
            PlayMusicPreview();
            refresh = 1;
            break;
        case kCmdStopMusic:
            if (g_SoundManager)
                g_SoundManager->PlayMusic(0, kEntityMusicOffTransition, kEntityMusicOffTicks, 0);
            refresh = 1;
            break;
        case kCmdSetProperty:
            if (command.word2 == 1)
                SetSelectionProperty(int32_t(command.word1), command.word3);
            break;
        case kCmdTestSettings: SetSubMode(kEntitySubModeLocked, 0, 1); break;
        case kCmdGoToElement:
        case kCmdGoToEnemy:
            // When the selecting call returns null, the camera stays where it is. Otherwise x and
            // y are set and the camera keeps its height.
            if (CEnemy* element = SelectElementById(command.word1)) {
                owner->cameraTarget.x = element->graphic->position.x;
                owner->cameraTarget.y = element->graphic->position.y;
            }
            break;
        case kCmdGoToPlayerSpawn:
            if (CKeltoUnit* unit = SelectSpawnBySlot(int32_t(command.word1))) {
                owner->cameraTarget.x = unit->body->position.x;
                owner->cameraTarget.y = unit->body->position.y;
            }
            break;
        case kCmdSetSpawnTeam:
            // "Any" and teams 1 to 8 are what the list offers.
            if (selectedSpawns.GetCount() > 0 && command.word1 <= kLastTeamChoice) {
                for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
                    SelectedSpawn(i)->SetColorIndex(int32_t(command.word1));
                // One step for the group, pushed after the spawns have their team. With no spawn
                // selected or a team above 8, nothing is recorded.
                PushUndoStep(kUndoSetTeam);
                refresh = 1;
            }
            break;
        default: break;
        }
    }
}


// ---- Drawing --------------------------------------------------------------------

void CLeEntity::PerFrame() {
    // Nothing is drawn while placing objects or while a preset is open. The spawn order arrows do
    // not depend on this test, since UpdateSelection draws them.
    if (!owner || subMode == kToolSubModeCreate || owner->HasOpenPreset())
        return;
    DrawBox();
    DrawSelection();
}

// Outlines what is selected and draws lines to linked sensors, spawners, spawns and trackers. The
// selection lists must be free of deleted objects by then, since each entry is dereferenced.
void CLeEntity::DrawSelection() {
    if (!g_ShapeBatch || !owner)
        return;
    const float outline = owner->cameraHeight * kEntityOutlineFactor;
    const float lineWidth = GetEditorLineWidth(owner->cameraHeight);
    // The mixed tool's sub-mode is asked, not this tool's own: while it waits for a spawner to be
    // clicked, the visible spawners are outlined as candidates.
    CLeTool* mixed = owner->tools[kEditorToolAll];
    if (mixed && mixed->subMode == kEntitySubModeSpawner)
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
            CEnemy* element = owner->elements.Get<CEnemy>(i);
            if (element->elementType == kElementSpawner && element->IsVisible(0))
                DrawOutline(element->graphic->position, element->GetSize(), element->GetRadius(), outline,
                            kEntitySpawnerOutline);
        }
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
        const CKeltoUnit* unit = SelectedSpawn(i);
        const float half = SpawnHalfExtent(*unit);
        DrawOutline(unit->body->position, half, half, outline, kEntityBoxColour);
    }
    float highlight[4];
    RgbaArray(GetEditorHighlightColor(false), highlight);
    float link[4];
    RgbaArray(GetLinkColor(kSensorSpawn, false), link);
    // A link between two selected elements would be met from both ends. With spawner S and its
    // hostile spawn E selected in that order, S draws the line and is recorded, then E finds S in
    // the list and draws none. In the other order, E draws it and S skips E.
    drawnElements.clear();
    const auto drawn = [this](const CEnemy* element) {
        return std::find(drawnElements.begin(), drawnElements.end(), element) != drawnElements.end();
    };
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        const Vec3& at = element->graphic->position;
        DrawOutline(at, element->GetSize(), element->GetRadius(), outline, kEntityBoxColour);
        // A hidden element still has its outline drawn, but not its links. During spawn ordering
        // the links give way to the arrows of DrawSpawnOrder.
        if (!element->IsVisible(0) || subMode == kEntitySubModeSpawnOrder)
            continue;
        if (element->GetInputId() != 0 && owner->levelSnapshot)
            if (const CSensor* sensor = owner->levelSnapshot->FindSensor(int32_t(element->GetInputId()));
                sensor && sensor->visible)
                g_ShapeBatch->AddLine(sensor->position, at, lineWidth, highlight);
        if (IsHostileType(element->elementType) && element->spawnerId != 0)
            if (CEnemy* spawner = owner->FindSpawnerById(element->spawnerId);
                spawner && spawner->IsVisible(0) && !drawn(spawner))
                g_ShapeBatch->AddLine(spawner->graphic->position, at, lineWidth, kEntitySpawnLink);
        // A spawner's links are found by searching the elements and the tracker sensors for those
        // that name its id.
        if (element->elementType == kElementSpawner) {
            for (int32_t j = 0; j < owner->elements.GetCount(); ++j) {
                CEnemy* spawn = owner->elements.Get<CEnemy>(j);
                if (spawn != element && spawn->spawnerId == element->elementId && spawn->IsVisible(0) &&
                    !drawn(spawn))
                    g_ShapeBatch->AddLine(at, spawn->graphic->position, lineWidth, kEntitySpawnLink);
            }
            if (owner->levelSnapshot)
                for (int32_t s = 0; s < owner->levelSnapshot->sensors.GetCount(); ++s) {
                    const auto* tracker = dynamic_cast<const CSeSpawn*>(owner->levelSnapshot->sensors.Get<CSensor>(s));
                    if (tracker && tracker->visible && tracker->GetSpawnerId() == element->elementId)
                        g_ShapeBatch->AddLine(at, tracker->position, lineWidth, link);
                }
        }
        drawnElements.push_back(element);
    }
}

// Draws the chain from the spawner to the first spawn and on from spawn to spawn. The test for an
// empty array also protects the division that gives the colour step.
void CLeEntity::DrawSpawnOrder() {
    if (!showArrows || !spawnOrderSpawner || spawnArray.empty() || !g_ShapeBatch || !owner)
        return;
    const float width =
        std::clamp(-owner->cameraHeight * kEntityOrderWidthFactor, kEntityOrderWidthMin, kEntityOrderWidthMax);
    float colour[4] = {kEntityOrderStart[0], kEntityOrderStart[1], kEntityOrderStart[2], kEntityOrderStart[3]};
    const float step = kEntityOrderColourWalk / float(spawnArray.size());
    Vec3 from = spawnOrderSpawner->graphic->position;
    for (CEnemy* spawn : spawnArray) {
        const Vec3 to = spawn->graphic->position;
        g_ShapeBatch->AddLine(from, to, width, colour);
        from = to;
        // Red rises first, its excess going to green, then green's to blue.
        if (colour[0] < 1.0f) {
            // With two spawns the step is 0.85. The first line has the start colour; red then goes
            // from 0.2 to 1.05, is cut to 1, and its excess of 0.05 lifts green to 0.35 for the
            // second line.
            colour[0] += step;
            if (colour[0] > 1.0f) {
                colour[1] += colour[0] - 1.0f;
                colour[0] = 1.0f;
            }
        } else if (colour[1] < 1.0f) {
            colour[1] += step;
            if (colour[1] > 1.0f) {
                colour[2] += colour[1] - 1.0f;
                colour[1] = 1.0f;
            }
        } else if (colour[2] < 1.0f) {
            // Blue comes last, so no channel is left to take an excess and it is capped.
            colour[2] = std::min(1.0f, colour[2] + step);
        }
    }
}
