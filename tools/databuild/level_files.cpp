#include "tools/databuild/level_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <unistd.h>

#include "elements/element_types.h"
#include "elements/script_trigger.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "platform/os/files.h"

namespace fs = std::filesystem;

namespace {

// Preset ids the levels give their own presets (the level's default presets
// take 1 and negative ids).
constexpr int32_t kPresetFloor = 2;
constexpr int32_t kPresetBlock = 3;
constexpr int32_t kPresetLedge = 4;
constexpr int32_t kPresetText = 5;
constexpr int32_t kPresetCharged = 6;
// Default presets every level makes by itself: minus one minus the type.
constexpr int32_t kDefaultPresetCheckpoint = -21;
constexpr int32_t kDefaultPresetLevelEnd = -20;
constexpr int32_t kDefaultPresetScriptPosition = -25;
constexpr int32_t kDefaultPresetScriptLauncher = -23;

// Every level's floor: the corridor from y -300 to 300. Detectors that must
// not be passed by reach across all of it.
constexpr float kCorridorHalfHeight = 300.0f;
constexpr float kGateHalfWidth = 60.0f;

// The way-out guide: a script started once the player leaves the start,
// which glides the camera to the position marker at the exit and back.
constexpr const char* kGuideScriptName = "Guide.txt";
constexpr const char* kExitMarkerName = "exit";
constexpr const char* kGuideScript =
    "// Shows the way out once: the camera glides to the exit, waits, and\n"
    "// follows the player again.\n"
    "cam.moveTo(exit.getPos(), \"wait\");\n"
    "wait(90);\n"
    "cam.follow(\"player1\");\n";
constexpr float kGuideGateX = 0.0f;

// The course: a script every level but the first lesson runs from its start,
// since nothing else in play reads where the unit is yet. It saves each
// checkpoint as the player passes its gate (only when the checkpoint element
// has not fired and left the level), loses a unit that touches the charged
// wall, and wins the level at the way out, the exit detector's rectangle.
constexpr const char* kCourseScriptName = "Course.txt";
constexpr float kExitHalfWidth = 80.0f;
constexpr float kExitHalfHeight = 120.0f;
// The charged wall hangs from the ceiling between the last checkpoint and the
// exit; the middle line stays open. A unit whose centre comes this close to
// it touches it (the unit's radius is about 11).
constexpr float kChargedWallHalfWidth = 40.0f;
constexpr float kChargedWallBottom = 160.0f;
constexpr float kChargedWallTop = 280.0f;  // the gap above is too narrow for a unit
constexpr float kChargedWallDistanceFromExit = 200.0f;
constexpr float kTouchMargin = 16.0f;

constexpr uint32_t kElementTypeWall = 15;
constexpr uint32_t kElementText = 21;

// Hull styles the wall presets take: "Platform", "Pillar" and "Crystal",
// stored as the hull's "Geometry" property (id 1, the wall-geometry kind).
constexpr float kStyleFloor = 0.0f;
constexpr float kStyleBlock = 1.0f;
constexpr float kStyleLedge = 4.0f;
constexpr float kStyleCharged = 2.0f;  // "Wall", which no other wall of the levels takes
constexpr uint32_t kHullStylePropertyId = 1;
constexpr uint32_t kPropertyKindWallGeometry = 32;
constexpr uint32_t kHullVerticalShiftPropertyId = 6;
constexpr uint32_t kPropertyKindNumber = 2;
constexpr float kFloorVerticalShift = 25.0f;

// One level as the builder lays it out.
struct LevelPlan {
    std::string name;
    int32_t length;          // world units from the start to the end of the floor
    int32_t blocks;          // wall blocks along the way
    int32_t checkpoints;     // checkpoints between start and end
    const char* text;        // instructions shown near the start (at most 63 characters)
    const char* startup;     // the level's start-up script
    bool guide;              // the way out is shown once the player sets off
    bool course;             // the course script runs (every level but the first lesson)
    bool chargedWall;        // a charged wall stands before the exit
};

// Where a level's checkpoints, charged wall and exit lie; the level file and
// its course script both take them from here.
struct CourseLayout {
    std::vector<float> checkpointX;  // in play order
    bool chargedWall = false;
    float chargedWallX = 0.0f;       // its middle
    float exitX = 0.0f;
};

CourseLayout LayOut(const LevelPlan& plan) {
    CourseLayout layout;
    const float length = float(plan.length);
    for (int32_t i = 0; i < plan.checkpoints; ++i)
        layout.checkpointX.push_back(length * float(i + 1) / float(plan.checkpoints + 1));
    layout.chargedWall = plan.chargedWall;
    layout.chargedWallX = length - kChargedWallDistanceFromExit;
    layout.exitX = length;
    return layout;
}

// A checkpoint element's name, by which the course script asks whether it is
// still in the level.
std::string CheckpointName(size_t index) { return "checkpoint" + std::to_string(index + 1); }

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

std::string CourseScript(const CourseLayout& layout) {
    std::string text =
        "// The course, watched every frame until the level ends: the player's\n"
        "// place, each checkpoint's gate in turn, the charged wall, the way out.\n"
        "create(\"Var\", \"at\", 0, 0, \"local\");\n"
        "create(\"Var\", \"gate\", 0, \"local\");\n"
        "while (!(game.ended()))\n"
        "wait(1);\n"
        "at.set(player1.getPos());\n";
    for (size_t i = 0; i < layout.checkpointX.size(); ++i) {
        const float x = layout.checkpointX[i];
        // Two frames later a checkpoint element that fired has left the level.
        text += "if (and(==(gate.get(), " + std::to_string(i) + "), >=(at.get(0), " + Number(x - kGateHalfWidth) +
                ")))\n" + "gate.set(" + std::to_string(i + 1) + ");\n" + "wait(2);\n" + "if (exists(\"" +
                CheckpointName(i) + "\"))\n" + "game.scheduleCheckpointSave(" + Number(x) + ", 0);\n" +
                "end\n" + "end\n";
    }
    if (layout.chargedWall) {
        const float left = layout.chargedWallX - kChargedWallHalfWidth - kTouchMargin;
        const float right = layout.chargedWallX + kChargedWallHalfWidth + kTouchMargin;
        text += "if (and(player1.isAlive(), >=(at.get(0), " + Number(left) + "), <=(at.get(0), " + Number(right) +
                "), >=(at.get(1), " + Number(kChargedWallBottom - kTouchMargin) + ")))\n" + "player1.kill();\n" +
                "end\n";
    }
    text += "if (and(>=(at.get(0), " + Number(layout.exitX - kExitHalfWidth) + "), <=(at.get(1), " +
            Number(kExitHalfHeight) + "), >=(at.get(1), " + Number(-kExitHalfHeight) + ")))\n" + "game.win();\n" +
            "end\n" + "end\n";
    return text;
}

struct Sequence {
    const char* name;
    const char* description;
    std::vector<LevelPlan> levels;
};

// A property block of one number: the wall preset's style.
std::vector<uint8_t> StyleBlock(float style) {
    ByteWriter block;
    block.WriteU32(1);
    block.WriteU32(kHullStylePropertyId);
    block.WriteU32(kPropertyKindWallGeometry);
    block.WriteF32(style);
    return block.TakeBytes();
}

// The floor's style with its top lowered behind the plane the units move in,
// so that it is drawn under them.
std::vector<uint8_t> FloorBlock() {
    ByteWriter block;
    block.WriteU32(2);
    block.WriteU32(kHullStylePropertyId);
    block.WriteU32(kPropertyKindWallGeometry);
    block.WriteF32(kStyleFloor);
    block.WriteU32(kHullVerticalShiftPropertyId);
    block.WriteU32(kPropertyKindNumber);
    block.WriteF32(kFloorVerticalShift);
    return block.TakeBytes();
}

PresetRecord Preset(int32_t id, const char* name, uint32_t type, std::vector<uint8_t> block) {
    PresetRecord preset;
    preset.id = id;
    std::snprintf(preset.name, sizeof preset.name, "%s", name);
    preset.elementType = type;
    preset.propertyBlock = std::move(block);
    return preset;
}

// A rectangle of hull nodes, counter-clockwise from its lower left corner.
HullRecord Box(uint32_t& hullId, uint32_t& nodeId, int32_t presetId, float x0, float y0, float x1, float y1) {
    HullRecord hull;
    hull.id = int32_t(++hullId);
    hull.presetId = uint32_t(presetId);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& corner : corners)
        hull.nodes.push_back(HullNodeRecord{++nodeId, corner[0], corner[1]});
    return hull;
}

// A player detector: high while a unit is inside the rectangle.
SensorRecord Detector(uint32_t& sensorId, float x, float y, float halfWidth, float halfHeight) {
    SensorRecord detector;
    detector.type = kSensorArea;
    detector.id = ++sensorId;
    detector.x = x;
    detector.y = y;
    detector.halfWidth = halfWidth;
    detector.halfHeight = halfHeight;
    detector.name = FormatSensorName(detector.id);
    return detector;
}

// A script trigger's own values, as its property writer stores them.
std::vector<uint8_t> ScriptTriggerBlock(const char* scriptName) {
    CEnScript trigger(nullptr, 0, Vec3{}, {});
    char name[kPropertyTextSize] = {};
    std::snprintf(name, sizeof name, "%s", scriptName);
    trigger.SetProperty(0, name, kPropertyTextSize);
    ByteWriter block;
    trigger.WritePropertyEntries(block, kPropertyListElement);
    return block.TakeBytes();
}

ElementRecord Element(uint32_t& elementId, int32_t presetId, float x, float y, const char* text = "") {
    ElementRecord element;
    element.elementId = ++elementId;
    element.presetId = uint32_t(presetId);
    element.position = Vec3{x, y, 0.0f};
    element.angle = 1.5707964f;
    std::snprintf(element.text, sizeof element.text, "%s", text);
    return element;
}

// The level file: header, sensors, presets, player start, elements, hulls,
// no doors, then the id counters so that the editor hands out fresh ids.
std::vector<uint8_t> MakeLevelFile(const LevelPlan& plan, const CourseLayout& layout) {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.checkPassed = 1;
    std::snprintf(header.levelName, sizeof header.levelName, "%s", plan.name.c_str());
    LevelIdCounters ids;

    const float length = float(plan.length);
    std::vector<PresetRecord> presets = {
        Preset(kPresetFloor, "Floor", kElementTypeWall, FloorBlock()),
        Preset(kPresetBlock, "Block", kElementTypeWall, StyleBlock(kStyleBlock)),
        Preset(kPresetLedge, "Ledge", kElementTypeWall, StyleBlock(kStyleLedge)),
        Preset(kPresetText, "Instructions", kElementText, {}),
    };
    if (layout.chargedWall)
        presets.push_back(Preset(kPresetCharged, "Charged", kElementTypeWall, StyleBlock(kStyleCharged)));

    std::vector<HullRecord> hulls;
    hulls.push_back(Box(ids.hull, ids.node, kPresetFloor, -400.0f, -300.0f, length + 200.0f, 300.0f));
    for (int32_t i = 0; i < plan.blocks; ++i) {
        // Alternate above and below the middle line, so a way always stays open.
        const float x = 200.0f + (length - 300.0f) * float(i + 1) / float(plan.blocks + 1);
        const float y = (i % 2 == 0) ? 80.0f : -220.0f;
        hulls.push_back(Box(ids.hull, ids.node, i % 3 == 2 ? kPresetLedge : kPresetBlock, x - 40.0f, y, x + 40.0f,
                            y + 140.0f));
    }
    if (layout.chargedWall)
        hulls.push_back(Box(ids.hull, ids.node, kPresetCharged, layout.chargedWallX - kChargedWallHalfWidth,
                            kChargedWallBottom, layout.chargedWallX + kChargedWallHalfWidth, kChargedWallTop));

    // Sensors: the exit's detector, one gate per checkpoint, the guide's gate.
    std::vector<SensorRecord> sensors;
    sensors.push_back(Detector(ids.sensor, layout.exitX, 0.0f, kExitHalfWidth, kExitHalfHeight));
    const uint32_t exitDetector = sensors.back().id;

    // Each element with its own property values ("" none).
    std::vector<ElementRecord> elements;
    std::vector<std::vector<uint8_t>> ownValues;
    auto place = [&](const ElementRecord& element, std::vector<uint8_t> values = {}) {
        elements.push_back(element);
        ownValues.push_back(std::move(values));
    };
    place(Element(ids.element, kPresetText, -200.0f, 160.0f, plan.text));
    // Each checkpoint fires when the player passes through the gate across
    // the corridor at its place; without an input it never would.
    for (size_t i = 0; i < layout.checkpointX.size(); ++i) {
        const float x = layout.checkpointX[i];
        sensors.push_back(Detector(ids.sensor, x, 0.0f, kGateHalfWidth, kCorridorHalfHeight));
        // Named only where the course script asks for it.
        const std::string name = plan.course ? CheckpointName(i) : std::string();
        ElementRecord checkpoint = Element(ids.element, kDefaultPresetCheckpoint, x, 0.0f, name.c_str());
        checkpoint.inputId = sensors.back().id;
        place(checkpoint);
    }
    ElementRecord end = Element(ids.element, kDefaultPresetLevelEnd, layout.exitX, 0.0f);
    end.inputId = exitDetector;
    place(end);
    if (plan.guide) {
        place(Element(ids.element, kDefaultPresetScriptPosition, length, 0.0f, kExitMarkerName));
        sensors.push_back(Detector(ids.sensor, kGuideGateX, 0.0f, kGateHalfWidth, kCorridorHalfHeight));
        ElementRecord trigger = Element(ids.element, kDefaultPresetScriptLauncher, kGuideGateX, 0.0f);
        trigger.inputId = sensors.back().id;
        place(trigger, ScriptTriggerBlock(kGuideScriptName));
    }

    PlayerStartRecord start;
    start.x = -250.0f;
    std::snprintf(start.name, sizeof start.name, "Player");

    ByteWriter file;
    WriteLevelHeader(plan.name, file, header, 0);
    WriteSectionStart(file, kSectionSensors, uint32_t(sensors.size()));
    for (const SensorRecord& sensor : sensors)
        WriteSensorRecord(file, sensor, nullptr);
    WriteSectionStart(file, kSectionPresets, uint32_t(presets.size()));
    for (const PresetRecord& preset : presets)
        WritePresetRecord(file, preset);
    WriteSectionStart(file, kSectionPlayerStarts, 1);
    WritePlayerStartRecord(file, start, nullptr);
    WriteSectionStart(file, kSectionElements, uint32_t(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i)
        WriteElementRecord(file, elements[i], ownValues[i], nullptr);
    WriteSectionStart(file, kSectionHulls, uint32_t(hulls.size()));
    for (HullRecord& hull : hulls)
        WriteHullRecord(file, hull, nullptr, ids);
    WriteSectionStart(file, kSectionDoors, 0);
    WriteSectionStart(file, kSectionIdCounters);
    WriteLevelIdCounters(file, ids);
    return file.TakeBytes();
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

const std::vector<Sequence>& BuiltInSequences() {
    static const std::vector<Sequence> sequences = {
        {"Basics", "Five short lessons: steering, walls, checkpoints and the way out.",
         {
             {"Lesson 1", 800, 0, 0, "Steer with the arrow keys. Reach the far end.",
              "// The first lesson: nothing but the way ahead.\nwait(60);\n", false, false, false},
             {"Lesson 2", 1200, 2, 0, "Walls block the way: steer around them.",
              "// Walls appear.\nwait(60);\n", false, true, false},
             {"Lesson 3", 1600, 3, 1, "Past halfway a checkpoint is saved. Keep off the charged wall!",
              "// One checkpoint halfway.\nwait(60);\n", false, true, true},
             {"Lesson 4", 2000, 5, 1, "Dash through the gaps between the blocks.",
              "// A narrower course.\nwait(60);\n", true, true, false},
             {"Lesson 5", 2400, 7, 2, "Put it all together and reach the exit.",
              "// The last lesson.\nwait(60);\n", true, true, false},
         }},
        {"Outer Reach", "The first missions beyond the training grounds.",
         {
             {"Mission 1", 2400, 4, 1, "The outer reach begins here.", "// Mission 1.\nwait(60);\n", true, true, false},
             {"Mission 2", 2800, 6, 1, "Keep moving.", "// Mission 2.\nwait(60);\n", true, true, false},
             {"Mission 3", 3200, 8, 2, "The walls close in.", "// Mission 3.\nwait(60);\n", true, true, false},
             {"Mission 4", 3600, 10, 2, "Halfway out.", "// Mission 4.\nwait(60);\n", true, true, false},
             {"Mission 5", 4000, 12, 3, "The last stretch.", "// Mission 5.\nwait(60);\n", true, true, false},
             {"Bonus Level", 3000, 9, 0, "A bonus run, without checkpoints.", "// Bonus Level.\nwait(60);\n", true, true, false},
         }},
        {kMainMenuCollectionName, "",
         {
             {"Background", 1600, 4, 0, "", "// The menu's background level.\nwait(60);\n", false, false, false},
         }},
    };
    return sequences;
}

// The sequence's container, packed by the game's container writer in a
// folder of its own; empty when it cannot be made.
// The level's scripts by entry name, in the order "scripts.inf" lists them.
// The start-up script starts the course first of all.
std::vector<std::pair<std::string, std::string>> LevelScripts(const LevelPlan& level, const CourseLayout& layout) {
    std::string startup = level.startup;
    if (level.course)
        startup.insert(0, std::string("startThread(\"") + kCourseScriptName + "\");\n");
    std::vector<std::pair<std::string, std::string>> scripts = {{"Startup.txt", startup}};
    if (level.guide)
        scripts.emplace_back(kGuideScriptName, kGuideScript);
    if (level.course)
        scripts.emplace_back(kCourseScriptName, CourseScript(layout));
    return scripts;
}

std::vector<uint8_t> PackSequence(const Sequence& sequence) {
    std::string pattern = (fs::temp_directory_path() / "kelto-databuild-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    const std::string work = pattern;
    const std::string content = OsJoinPath(work, "content");
    std::vector<uint8_t> packed;
    bool written = OsCreateDirectories(content);

    CLevelCollection collection(sequence.name);
    std::snprintf(collection.description, sizeof collection.description, "%s", sequence.description);
    std::vector<std::string> entries = {"Sequence.seq"};
    for (const LevelPlan& level : sequence.levels) {
        collection.AddLevel(level.name.c_str(), -1, 0);
        const std::string folder = OsJoinPath(content, level.name);
        const CourseLayout layout = LayOut(level);
        const std::vector<uint8_t> file = MakeLevelFile(level, layout);
        const std::vector<std::pair<std::string, std::string>> scripts = LevelScripts(level, layout);
        std::string listed;
        for (const auto& script : scripts)
            listed += script.first + "\n";
        const std::vector<uint8_t> list = Text(listed);
        written = written && OsCreateDirectories(folder) &&
                  OsWriteFile(OsJoinPath(folder, level.name + ".lvl"), file.data(), file.size()) &&
                  OsWriteFile(OsJoinPath(folder, "scripts.inf"), list.data(), list.size());
        entries.push_back(level.name + "\\" + level.name + ".lvl");
        entries.push_back(level.name + "\\scripts.inf");
        for (const auto& [name, text] : scripts) {
            const std::vector<uint8_t> bytes = Text(text);
            written = written && OsWriteFile(OsJoinPath(folder, name), bytes.data(), bytes.size());
            entries.push_back(level.name + "\\" + name);
        }
    }
    // The built-in identity: '2' and the name; the packed blocks are the
    // display name, the identity and the single-player flag.
    ByteWriter seq;
    collection.WriteSequenceBlocks(seq);
    seq.WriteU32(kSequenceTagDisplayName);
    seq.WriteCountedText(sequence.name);
    seq.WriteU32(kSequenceTagIdentity);
    seq.WriteCountedText(std::string("2") + sequence.name);
    seq.WriteU32(kSequenceTagSingleplayer);
    seq.WriteU32(1);
    written = written && OsWriteFile(OsJoinPath(content, "Sequence.seq"), seq.GetBytes().data(), seq.GetSize());

    {
        written = written && OsCreateDirectories(OsJoinPath(work, "parts"));
        CContainer container(OsJoinPath(work, "parts"));
        for (const std::string& entry : entries)
            written = written && container.AddFile(content, entry.c_str()) == 1;
        const std::string path = OsJoinPath(work, "packed.rcf");
        written = written && container.WriteContainer(path) == 1 && OsReadFile(path, packed);
    }
    std::error_code error;
    fs::remove_all(work, error);
    return written ? packed : std::vector<uint8_t>();
}

}  // namespace

std::vector<std::string> BuiltInLevelNames(const std::string& sequence) {
    std::vector<std::string> names;
    for (const Sequence& built : BuiltInSequences())
        if (sequence == built.name)
            for (const LevelPlan& level : built.levels)
                names.push_back(level.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> BuiltInLevelScripts() {
    std::vector<std::pair<std::string, std::string>> all;
    for (const Sequence& sequence : BuiltInSequences())
        for (const LevelPlan& level : sequence.levels)
            for (auto& [name, text] : LevelScripts(level, LayOut(level)))
                all.emplace_back(std::string(sequence.name) + "/" + level.name + "/" + name, std::move(text));
    return all;
}

bool AppendLevelFiles(std::vector<GeneratedFile>& files) {
    for (const Sequence& sequence : BuiltInSequences()) {
        std::vector<uint8_t> packed = PackSequence(sequence);
        if (packed.empty()) {
            std::fprintf(stderr, "databuild: cannot pack the sequence %s\n", sequence.name);
            return false;
        }
        files.push_back({std::string("LevelCollections\\") + sequence.name + ".rcf", std::move(packed)});
    }
    return true;
}
