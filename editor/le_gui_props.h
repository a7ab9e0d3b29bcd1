#pragma once
// What the tools hand the panel's property menus: their selections and the
// counts and flags they computed, so that each menu is built from real
// objects and can be tried on its own.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"

class CEnemy;
class CPreset;
class CPresetableElement;
struct PropertyDescriptor;

constexpr uint32_t kPropsToolEntity = 0;  // the tool kind a name or input row names
constexpr uint32_t kPropsToolSensor = 2;
constexpr uint32_t kPropsMixedTypes = 40; // common type of elements of different types
constexpr uint32_t kPropsMixedSongs = 11; // common song of triggers that name different songs

// The entity tool's selection as its menus need it.
struct EntityMenuInput {
    const NX_CPtrArray* elements = nullptr;  // CEnemy, in selection order
    const NX_CPtrArray* spawns = nullptr;    // CKeltoUnit player spawns, in selection order
    uint32_t subMode = 0;
    char* nameText = nullptr;                // the tool's 64-character rename buffer
    uint32_t inputSlot = 0;                  // the input an assignment sets
    // Spawn order (sub-mode 6).
    CEnemy* orderSpawner = nullptr;
    CEnemy* const* spawnArray = nullptr;     // the spawns in spawn order
    int32_t spawnCount = 0;
    const NX_CPtrArray* orderSelection = nullptr;  // CEnemy: the selected spawns
    uint32_t* rebuildOrder = nullptr;        // the tool's flag: the spawn list is refilled and the flag cleared
    uint32_t showArrows = 1;
    uint32_t selectionShape = 0;             // 0 none or all, 1 can move up, 2 can move down, 3 both
    uint32_t canSort = 0;
};

// The summary of step 4 of the entity tool's menu choice.
struct EntitySelectionSummary {
    uint32_t commonType = kPropsMixedTypes;  // the elements' type; 40 when they differ or there are none
    CEnemy* common = nullptr;                // the first element, when all share its preset id
    uint32_t allHostile = 0;                 // every element hostile and no player spawn selected
    uint32_t allHaveSpawner = 0;             // every hostile element has a spawner
    uint32_t allUsePresets = 0;              // every element's type uses presets
    int32_t spawners = 0;
    int32_t enemies = 0;                     // elements of category 0
    int32_t others = 0;
    uint32_t allHaveInput = 0;               // every element takes an input
    int32_t commonInput = 0;                 // -1 when the inputs differ
    uint32_t allPlainExtras = 0;             // every element an Extra with a preset that is no mutation
    uint32_t unnamed = 0;                    // a checkpoint, level end, script launcher, LED, ping or text is selected
    int32_t elementCount = 0;
    int32_t spawnCount = 0;                  // player spawns
};
EntitySelectionSummary SummariseEntitySelection(const NX_CPtrArray& elements, const NX_CPtrArray& spawns);

// The mixed-values table: for each property of source (from index 0 while it
// describes one; flagged properties pass as equal) whether any other of the
// elements (CEnemy) holds another value, compared as text for text kinds and
// as a number otherwise. Answers 1 when any differs.
uint32_t ComputeMixedValues(CPresetableElement* source, const NX_CPtrArray& elements, std::vector<uint32_t>& table);

// The hull tool's counts and flags for its menu.
struct HullMenuInput {
    int32_t count = 0;                       // selected nodes (create points in create mode)
    CPreset* commonPreset = nullptr;         // of all touched walls; null when they differ
    uint32_t mutationFree = 1;
    uint32_t partial = 0;                    // a touched wall has an unselected node
    int32_t touchedWalls = 0;
    uint32_t doorFlag = 0;
    uint32_t mergeFlag = 0;
    CPresetableElement* propertySource = nullptr;  // the common preset's values
};

// The preset editor's panel on one preset.
struct PresetPanelInput {
    CPreset* preset = nullptr;
    uint32_t showOnly = 0;                   // the panel only shows the preset
    uint32_t editable = 1;
    uint32_t fromPage = 0;                   // opened from another page: "Back", else "Close"
    char* nameBuffer = nullptr;              // 32 characters
    int32_t shownGroup = 0;                  // 0 all
};

// Where a property item goes and how it acts.
struct PropertyItemPlace {
    int32_t index = 0;        // the property's index in its element's walk
    int32_t mode = 1;         // 0 the preset editor, 1 the selection's menus
    int32_t row = 0;          // shading: odd rows are darker
    int32_t returnPage = 0;   // the page a choice opens afterwards; 0 the default
    uint32_t readOnly = 0;    // a listing: a darker text line
    uint32_t differs = 0;     // the edited objects' values differ: no value shown
    uint32_t disabled = 0;
    uint32_t newGroup = 0;    // the describer starts a new group here
};

// Whether a value is one the choice page of the kind offers (check boxes 0
// and 1); maximum bounds kind 18, material the colours of kind 34.
bool IsOfferedPropertyValue(uint32_t kind, int32_t value, float maximum, uint32_t material);
// Whether a tool may set the described row to a value carried by a menu
// item: choices and check boxes only to a value their list offers; number,
// text and heading rows bring their own value and pass.
bool AcceptsCarriedValue(const PropertyDescriptor& described, int32_t value);

// The preset row's text: "Select Preset", "Preset: %s" with the preset's
// name or the base it names, and "*" for a real mutation.
std::string SelectPresetText(const CPreset* preset);

// The limit or import message of a code 1..9 (type names the element or
// sensor type codes 2, 3 and 6 speak of); "" for another code.
std::string LimitMessageText(int32_t code, uint32_t type);

// The removal question's text for s selected presets, e elements that use
// them or their mutations and n presets that require them.
std::string PresetRemovalQuestion(int32_t selected, int32_t elements, int32_t invalid);
