/*
 * Provides what the logic sensors share: the signal with its script override and trigger,
 * checkpoints, file records, the editor's icons and link lines, and forced outputs for a test
 * play. A derived class supplies Evaluate and hooks for its own state, and GetSignal wraps that
 * rule and keeps the answer until ResetSignal. Scripts act only by setting override or trigger,
 * which the next evaluation reads. Sensors are named by id across files and levels, so links and
 * forced outputs find their sensor by id and not by pointer.
 */
#include "elements/sensor.h"

#include <algorithm>
#include <cstdlib>

#include "elements/detector_sensors.h"
#include "elements/labels.h"
#include "elements/logic_gates.h"
#include "elements/timing_gates.h"
#include "engine/core/byte_writer.h"
#include "engine/core/ptr_array.h"
#include "engine/render/graphic_object.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "script/game/script_engine.h"
#include "script/token.h"

namespace {

enum SensorMethod : int32_t { kMethodGet, kMethodSet, kMethodTrigger };
// The ids returned for these names are the cases of ExecuteMethod, so a new method needs an entry
// here and a case there.
const ScriptMethodTable kSensorMethods = {{"get", kMethodGet}, {"set", kMethodSet}, {"trigger", kMethodTrigger}};

// Icon sizes: most kinds a 30-unit square; the Spawn Tracker's and the
// Script Output's pictures are larger but select by a smaller box.
constexpr SensorIconInfo kNoIcon = {nullptr, 0.0f, 0.0f};
constexpr float kIconSize = 30.0f;
// Half of the 30-unit side, so for these kinds the selection box matches the picture.
constexpr float kIconHalfExtent = 15.0f;

// Icons are picked by their box of the icon's size.
constexpr int32_t kPickByBox = 0;

// A constructor has no address, so this wrapper gives each class a function of one signature for
// the table in CreateSensorFromRecord.
template <typename Kind>
CSensor* MakeSensor(NX_CScriptEngine* engine, const SensorRecord& record) {
    return new Kind(engine, record);
}

}  // namespace

// The texture names are string literals, so the returned struct can be copied and kept without
// owning them. A kind missing from the switch gets kNoIcon, which Create answers with null and
// SetPicture ignores.
SensorIconInfo GetSensorIconInfo(uint32_t type, uint32_t variant) {
    switch (type) {
    case kSensorTime: return {"textures\\editor\\timer.tga", kIconSize, kIconHalfExtent};
    // The picture reaches 17.5 units from its centre, the half extent only 14.875.
    case kSensorSpawn: return {"textures\\editor\\spawnTracker.tga", 35.0f, 14.875f};
    case kSensorLogAnd: return {"textures\\editor\\and.tga", kIconSize, kIconHalfExtent};
    case kSensorLogOr: return {"textures\\editor\\or.tga", kIconSize, kIconHalfExtent};
    case kSensorLogNot: return {"textures\\editor\\not.tga", kIconSize, kIconHalfExtent};
    case kSensorLogSwitch:
        return {variant != 0 ? "textures\\editor\\switchOn.tga" : "textures\\editor\\switchOff.tga", kIconSize,
                kIconHalfExtent};
    case kSensorLogChangeDetector: {
        const char* texture = variant == 0   ? "textures\\editor\\changeDetectorUp.tga"
                              : variant == 1 ? "textures\\editor\\changeDetectorDown.tga"
                                             : "textures\\editor\\changeDetectorBoth.tga";
        return {texture, kIconSize, kIconHalfExtent};
    }
    case kSensorScriptSignal: return {"textures\\editor\\scriptOutput.tga", 47.5f, 16.625f};
    case kSensorLogDelay: return {"textures\\editor\\delay.tga", kIconSize, kIconHalfExtent};
    case kSensorLogExtender: return {"textures\\editor\\extender.tga", kIconSize, kIconHalfExtent};
    default: return kNoIcon;
    }
}

std::unique_ptr<CSensorIcon> CSensorIcon::Create(uint32_t type, uint32_t variant, const Vec3& position) {
    const SensorIconInfo icon = GetSensorIconInfo(type, variant);
    if (!g_EditMode || !icon.texture)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CSensorIcon>(new CSensorIcon(icon, position));
}

CSensorIcon::CSensorIcon(const SensorIconInfo& icon, const Vec3& position)
    : object(new CGraphicObject(FindResourceMesh(icon.texture))), info(icon) {
    object->scale = {info.size, info.size, 1.0f};
    MoveTo(position);
}

CSensorIcon::~CSensorIcon() { delete object; }

// A kind without an icon leaves the current picture as it is. The old mesh is only replaced, not
// freed, because the icon does not own it.
void CSensorIcon::SetPicture(uint32_t type, uint32_t variant) {
    const SensorIconInfo icon = GetSensorIconInfo(type, variant);
    if (!icon.texture)
        return;
    info = icon;
    object->mesh = FindResourceMesh(icon.texture);
    object->scale = {info.size, info.size, 1.0f};
}

void CSensorIcon::MoveTo(const Vec3& position) { object->position = position; }

void CSensorIcon::SetVisible(uint32_t visible) { object->visible = visible; }

// Tests against the graphic's position, not the sensor's, so a moved sensor is picked at its old
// place until MoveTo has run.
uint32_t CSensorIcon::HitTest(const Vec3& point) const {
    IconBounds bounds;
    bounds.position = object->position;
    bounds.width = info.size;
    bounds.height = info.size;
    bounds.halfExtent = info.halfExtent;
    return PointInShape(bounds, point, kPickByBox);
}

CSensor::CSensor(NX_CScriptEngine* engine, int32_t sensorId, uint32_t sensorType, const Vec3& where,
                 std::string name)
    : NX_CScriptObject(engine, "Sensor", std::move(name)), id(sensorId), type(sensorType), position(where) {}

// The record holds only x and y; z is set to 0 to keep the sensor on the level plane.
CSensor::CSensor(NX_CScriptEngine* engine, const SensorRecord& record)
    : CSensor(engine, int32_t(record.id), record.type, Vec3{record.x, record.y, 0.0f}, record.name) {}

// Raising the count makes each CSensorLink discard its cached pointer at its next read, which may
// have pointed here.
CSensor::~CSensor() { ++s_deletions; }

const ScriptMethodTable* CSensor::Methods() const { return &kSensorMethods; }

// A "get" before this frame's evaluation runs the class rule itself and uses up a pending trigger;
// later reads then get that stored value.
std::string CSensor::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    switch (methodId) {
    case kMethodGet: return GetSignal(kTickScript) ? "true" : "false";
    case kMethodSet: {
        // Checked before the argument is read; an error leaves the override as it was.
        if (arguments.GetCount() < 1)
            return "error";
        const std::string& argument = ScriptArgument(arguments, 0);
        // Quoted and bare words are both accepted, so "true" with or without quotes forces the
        // output high.
        const std::string word = IsQuoted(argument) ? Unquote(argument) : argument;
        if (word == "normal")
            override = kOutputNormal;
        else if (word == "true")
            override = kOutputForcedHigh;
        else if (word == "false")
            override = kOutputForcedLow;
        else
            return "error";
        return "ok";
    }
    // Only a flag, so several triggers before the next evaluation raise the signal once.
    case kMethodTrigger: trigger = 1; return "ok";
    default: return "error";
    }
}

uint32_t CSensor::GetSignal(uint32_t tick) {
    if (evaluated == 1)
        return value;
    evaluated = 1;
    value = Evaluate(tick);
    // The trigger is tested first and so beats a forced low: with both set, this evaluation gives
    // 1 and the next one 0. A forced high uses up the trigger as well.
    if (trigger != 0 || override == kOutputForcedHigh) {
        value = 1;
        trigger = 0;
    } else if (override == kOutputForcedLow) {
        value = 0;
    }
    return value;
}

void CSensor::SaveCheckpoint() {
    // RestoreCheckpoint reads these slots by the same indices, so both must change together.
    checkpointCopy[0] = evaluated;
    checkpointCopy[1] = value;
    checkpointCopy[2] = trigger;
    checkpointCopy[3] = override;
    SaveOwnState();
}

void CSensor::RestoreCheckpoint() {
    evaluated = checkpointCopy[0];
    value = checkpointCopy[1];
    trigger = checkpointCopy[2];
    override = checkpointCopy[3];
    RestoreOwnState();
}

// The class adds its fields to the record after the base ones. The offset goes only to the record
// writer, so the sensor itself does not move.
void CSensor::Write(ByteWriter& writer, const Vec3* offset) const {
    SensorRecord record;
    record.type = type;
    record.id = uint32_t(id);
    record.x = position.x;
    record.y = position.y;
    record.name = scriptName;
    WriteRecord(record);
    WriteSensorRecord(writer, record, offset);
}

void CSensor::DrawInputLinks(int32_t inputCount) const {
    const CLevelSnapshot* snapshot = g_CurrentLevelstate ? g_CurrentLevelstate->levelSnapshot : nullptr;
    if (!snapshot || !g_ShapeBatch)
        return;
    const float width = GetEditorLineWidth();
    for (int32_t input = 0; input < inputCount; ++input) {
        const CSensor* source = snapshot->FindSensor(GetInputId(input));
        if (!source || source->editorMark != 0)
            continue;
        // Input 0 gets one link colour and the later inputs the other, which tells the first input
        // of a gate from the rest.
        const Rgba colour = GetLinkColor(type, input != 0);
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        g_ShapeBatch->AddLine(source->position, position, width, rgba);
    }
}

CSensor* CreateSensorFromRecord(const SensorRecord& record) {
    using SensorMaker = CSensor* (*)(NX_CScriptEngine*, const SensorRecord&);
    // The class of each kind, by SensorType.
    constexpr SensorMaker kMakers[kSensorTypeCount] = {
        MakeSensor<CSeArea>,
        MakeSensor<CSeTime>,
        MakeSensor<CSeSpawn>,
        MakeSensor<CSeLogAnd>,
        MakeSensor<CSeLogOr>,
        MakeSensor<CSeLogNot>,
        MakeSensor<CSeLogSwitch>,
        MakeSensor<CSeLogChangeDetector>,
        MakeSensor<CSeScriptSignal>,
        MakeSensor<CSeLogDelay>,
        MakeSensor<CSeLogExtender>,
    };
    // The range test must come first, as the type indexes the table. The second test covers a kind
    // without a maker, since missing table entries are null.
    if (record.type >= kSensorTypeCount || !kMakers[record.type])
        return nullptr;
    return kMakers[record.type](g_Game ? g_Game->scriptEngine : nullptr, record);
}

// The old list is emptied even when nothing is forced now, so no record of an earlier test
// survives. If memory or the list runs out, the records made so far stay and are counted.
int32_t RecordForcedOutputs(const NX_CPtrArray& sensors, CGame& game) {
    game.ClearTestmodeOutputs();
    if (!game.testmodeOutputs)
        return 0;
    int32_t made = 0;
    for (int32_t i = 0; i < sensors.GetCount() && made < kMaxTestmodeOutputs; ++i) {
        const CSensor* sensor = sensors.Get<CSensor>(i);
        // Compared with both forced values because any other override acts as normal.
        const bool forced = sensor->override == kOutputForcedLow || sensor->override == kOutputForcedHigh;
        if (!forced && sensor->trigger == 0)
            continue;
        auto* output = static_cast<TestmodeOutput*>(std::malloc(sizeof(TestmodeOutput)));
        if (!output)
            break;
        *output = TestmodeOutput{sensor->id, sensor->override, sensor->trigger};
        if (!game.testmodeOutputs->Add(output)) {
            // The list did not take the record, so it is still owned here and must be freed.
            std::free(output);
            break;
        }
        ++made;
    }
    return made;
}

// The test level's sensors are other objects than the recorded ones, so they are matched by id.
void ApplyForcedOutputs(const NX_CPtrArray& outputs, const NX_CPtrArray& sensors) {
    const int32_t count = std::min(outputs.GetCount(), kMaxTestmodeOutputs);
    for (int32_t r = 0; r < count; ++r) {
        const TestmodeOutput* output = outputs.Get<TestmodeOutput>(r);
        for (int32_t i = 0; i < sensors.GetCount(); ++i) {
            CSensor* sensor = sensors.Get<CSensor>(i);
            if (sensor->id != output->sensorId)
                continue;
            // Both fields are copied, so a sensor recorded only for its trigger also has its
            // override set to normal.
            sensor->override = output->overrideMode;
            sensor->trigger = output->pendingTrigger;
            break;
        }
    }
}
