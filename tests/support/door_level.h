#pragma once
// A level of the user's own with a door across the way: the pad sets a
// Switch and the door reads the Switch through a Not, so it stands closed
// until the player has stepped on the pad. Written with the game's level and
// sequence writers into a user's modding folder, for runs of the real program
// (KELTO_PLAY_LEVEL="Doors/Pad Door").
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "platform/os/files.h"

namespace door_level {

inline constexpr const char* kSequence = "Doors";
inline constexpr const char* kLevel = "Pad Door";

// The door closes the gap between two blocks across the corridor, along x
// = kDoorX from y -60 to 60; the pad lies in the pocket below the gap, before
// the lower block; the way out is past x = kExitX.
inline constexpr float kDoorX = 460.0f;
inline constexpr float kPadLeft = 360.0f;
inline constexpr float kPadTop = -100.0f;
inline constexpr float kExitX = 1100.0f;

// A wall preset of the style (the hull's "Geometry" property, id 1, of the
// wall-geometry kind 32), its top shifted (property 6, a number) away from
// the camera: the floor's lies behind the plane the units move in, so they
// are drawn over it.
inline PresetRecord WallPreset(int32_t id, const char* name, float style, float shift = 0.0f) {
    PresetRecord preset;
    preset.id = id;
    std::snprintf(preset.name, sizeof preset.name, "%s", name);
    preset.elementType = 15;
    ByteWriter block;
    block.WriteU32(shift != 0.0f ? 2 : 1);
    block.WriteU32(1);
    block.WriteU32(32);
    block.WriteF32(style);
    if (shift != 0.0f) {
        block.WriteU32(6);
        block.WriteU32(2);
        block.WriteF32(shift);
    }
    preset.propertyBlock = block.TakeBytes();
    return preset;
}

// A rectangle of hull nodes, counter-clockwise from its lower left corner.
inline HullRecord Box(int32_t id, uint32_t firstNode, int32_t presetId, float x0, float y0, float x1, float y1) {
    HullRecord hull;
    hull.id = id;
    hull.presetId = uint32_t(presetId);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (uint32_t i = 0; i < 4; ++i)
        hull.nodes.push_back(HullNodeRecord{firstNode + i, corners[i][0], corners[i][1]});
    return hull;
}

// The header of a level of that name whose last check passed, as the game writes it.
inline void WritePassedHeader(ByteWriter& file, const char* name) {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.checkPassed = 1;
    std::snprintf(header.levelName, sizeof header.levelName, "%s", name);
    WriteLevelHeader(name, file, header, 0);
}

// The level: the corridor's floor, two blocks across it with the door in the
// gap, the pad ("pad", standing in for a player detector, whose class is
// still to come: the level's script raises it while the unit stands on the
// pad), the Switch it sets and the Not the door reads.
inline std::vector<uint8_t> PadDoorLevel(float startX) {
    ByteWriter file;
    WritePassedHeader(file, kLevel);

    SensorRecord pad = NewSensorRecord(kSensorLogOr, 1, kPadLeft + 50.0f, -200.0f);
    pad.name = "pad";
    SensorRecord latch = NewSensorRecord(kSensorLogSwitch, 2, 300.0f, 0.0f);
    latch.inputIds[1] = 1;
    SensorRecord shut = NewSensorRecord(kSensorLogNot, 3, 350.0f, 0.0f);
    shut.inputIds[0] = 2;
    WriteSectionStart(file, kSectionSensors, 3);
    for (const SensorRecord& sensor : {pad, latch, shut})
        WriteSensorRecord(file, sensor, nullptr);

    WriteSectionStart(file, kSectionPresets, 2);
    WritePresetRecord(file, WallPreset(2, "Floor", 0.0f, 25.0f));
    WritePresetRecord(file, WallPreset(3, "Block", 1.0f));

    PlayerStartRecord start;
    start.x = startX;
    std::snprintf(start.name, sizeof start.name, "Player");
    WriteSectionStart(file, kSectionPlayerStarts, 1);
    WritePlayerStartRecord(file, start, nullptr);
    WriteSectionStart(file, kSectionElements, 0);

    LevelIdCounters ids{0, 3, 12, 3, 1};
    std::vector<HullRecord> hulls = {
        Box(1, 1, 2, -400.0f, -300.0f, 1300.0f, 300.0f),
        Box(2, 5, 3, kDoorX, -300.0f, kDoorX + 80.0f, -60.0f),  // node 8: (460, -60)
        Box(3, 9, 3, kDoorX, 60.0f, kDoorX + 80.0f, 300.0f),    // node 9: (460, 60)
    };
    WriteSectionStart(file, kSectionHulls, uint32_t(hulls.size()));
    for (HullRecord& hull : hulls)
        WriteHullRecord(file, hull, nullptr, ids);
    WriteSectionStart(file, kSectionDoors, 1);
    WriteDoorRecord(file, DoorRecord{1, 3, 8, 9});
    WriteSectionStart(file, kSectionIdCounters);
    WriteLevelIdCounters(file, ids);
    return file.TakeBytes();
}

inline std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Watches the unit every frame: raises the pad while it stands on it, and
// wins the level past the way out.
inline std::string PadScript() {
    return "create(\"Var\", \"at\", 0, 0, \"local\");\n"
           "while (!(game.ended()))\n"
           "wait(1);\n"
           "at.set(player1.getPos());\n"
           "if (and(>=(at.get(0), " + Number(kPadLeft) + "), <=(at.get(1), " + Number(kPadTop) + ")))\n"
           "pad.trigger();\n"
           "end\n"
           "if (>=(at.get(0), " + Number(kExitX) + "))\n"
           "game.win();\n"
           "end\n"
           "end\n";
}

// The sequence "Doors" with its one level, the unit starting at startX, in
// the modding folder of the user whose folder is given; false when a file
// cannot be written. The engine's folders are unset afterwards.
inline bool WritePadDoorSequence(const std::string& userFolder, const std::string& dataFolder, float startX) {
    SetEngineFolders(userFolder, dataFolder);
    const std::string folder = ModItemFilePath(kSequence, kLevel);
    const std::vector<uint8_t> level = PadDoorLevel(startX);
    const std::string startup = "startThread(\"Pad.txt\");\n";
    const std::string pad = PadScript();
    CLevelCollection sequence(kSequence);
    sequence.AddLevel(kLevel, -1, 0);
    const bool written = OsCreateDirectories(folder) &&
                         OsWriteFile(ModLevelFilePath(kSequence, kLevel), level.data(), level.size()) &&
                         OsWriteFile(folder + "Startup.txt", startup.data(), startup.size()) &&
                         OsWriteFile(folder + "Pad.txt", pad.data(), pad.size()) &&
                         sequence.WriteSequenceFile("", 0) == 61;
    SetEngineFolders("", "");
    return written;
}

}  // namespace door_level
