/*
 * Turns a LevelHeader into a run of tagged values and back. Reading starts from the defaults of
 * Reset, lets each tag overwrite its field, stops in front of the first tag that does not belong
 * to the header, and then adjusts the result to the version. Writing leaves out some values, and
 * those come back as the defaults, so changing a default also changes what such files mean. The
 * version is written first because reading the player count depends on it.
 */
#include "files/level_header.h"

#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "game/edit_mode.h"

namespace {


void WriteTaggedI32(ByteWriter& writer, uint32_t tag, int32_t value) {
    writer.WriteU32(tag);
    writer.WriteI32(value);
}

void WriteTaggedU8(ByteWriter& writer, uint32_t tag, uint8_t value) {
    writer.WriteU32(tag);
    writer.WriteU8(value);
}

// Mirrors the end of WriteLevelHeader: one byte of modes, a u32 count, then that many counted
// texts.
void ReadTeams(ByteReader& reader, LevelHeader& header) {
    uint32_t count;
    if (!reader.ReadU8(header.teamModes) || !reader.ReadU32(count))
        return;
    // Layouts beyond the record's four are read past, so the reader keeps its place.
    for (uint32_t i = 0; i < count; ++i) {
        const bool read = i < kTeamLayoutCount ? reader.ReadCountedText(header.teamLayouts[i])
                                               : reader.SkipCountedBytes();
        // Ends the loop at the first failed read, so a count larger than the data holds does not
        // keep it running.
        if (!read)
            return;
    }
}

// Acts on one tag; false when the tag ends the header.
bool ReadHeaderTag(ByteReader& reader, uint32_t tag, LevelHeader& header) {
    switch (tag) {
    case kHeaderTagVersion: reader.ReadI32(header.version); break;
    case kHeaderTagDeathHandling:
        // Stored values 2 and 3 both become kDeathHandlingEndLevel; other values are kept as read.
        if (reader.ReadI32(header.deathHandling) &&
            (header.deathHandling == 2 || header.deathHandling == 3))
            header.deathHandling = kDeathHandlingEndLevel;
        break;
    case kHeaderTagMaxPlayers:
        // For versions 1 to 46 the default player level follows from the player count: version 40
        // with 4 players gives 2, with 1 player gives 1. This needs the version tag to have been
        // read already, and a default player level tag that comes later still replaces the result.
        if (reader.ReadI32(header.maxPlayers) && header.version >= 1 && header.version <= 46)
            header.defaultPlayerLevel = header.maxPlayers > 1 ? 2 : 1;
        break;
    case kHeaderTagLevelEndScreen: reader.ReadU8(header.levelEndScreen); break;
    case kHeaderTagLegacyText15:
    case kHeaderTagLegacyText16:
    case kHeaderTagLegacyText23:
    case kHeaderTagLegacyText25: reader.SkipCountedBytes(); break;
    case kHeaderTagLegacyWord17:
    case kHeaderTagLegacyWord22: reader.Skip(4); break;
    case kHeaderTagLevelName:
        std::memset(header.levelName, 0, sizeof header.levelName);
        reader.ReadCountedText(header.levelName);
        break;
    case kHeaderTagLegacySection: return false;
    case kHeaderTagRequiresPlaythrough: reader.ReadI32(header.requiresPlaythrough); break;
    case kHeaderTagStartScript:
        // Reset put "Startup.txt" here; clearing it keeps its last letters from remaining behind a
        // shorter name.
        std::memset(header.startScript, 0, sizeof header.startScript);
        reader.ReadCountedText(header.startScript);
        break;
    case kHeaderTagCheckPassed: reader.ReadU8(header.checkPassed); break;
    case kHeaderTagLegacyByte26: reader.Skip(1); break;
    case kHeaderTagLegacyBytes27: reader.Skip(4); break;
    // The tag carries no data; its presence alone clears the flag that Reset sets.
    case kHeaderTagOldFormat: header.currentFormat = 0; break;
    case kHeaderTagSpawnProximity: reader.ReadF32(header.spawnProximity); break;
    case kHeaderTagBackground: reader.ReadI32(header.background); break;
    case kHeaderTagTeams: ReadTeams(reader, header); break;
    case kHeaderTagGameMode: reader.ReadI32(header.gameMode); break;
    case kHeaderTagTimeStyle: reader.ReadI32(header.timeStyle); break;
    case kHeaderTagSpawnPlayersAtStart: reader.ReadU8(header.spawnPlayersAtStart); break;
    case kHeaderTagDefaultPlayerLevel: reader.ReadI32(header.defaultPlayerLevel); break;
    case kHeaderTagAutostartMusic: reader.ReadI32(header.autostartMusic); break;
    case kHeaderTagDashRule: reader.ReadI32(header.dashRule); break;
    case kHeaderTagMinimumScore: reader.ReadI32(header.minimumScore); break;
    case kHeaderTagWinCondition: reader.ReadI32(header.winCondition); break;
    case kHeaderTagUploadScore: reader.ReadI32(header.uploadScore); break;
    default: return false;  // below 11 or above 40, and kTagReadFailed
    }
    return true;
}

// The limits are cumulative: a version 29 header passes through every test below, a version 50 one
// only through the last.
void ApplyVersionFixUps(LevelHeader& header) {
    const int32_t version = header.version;
    // Reset leaves 0, so a header without a version tag keeps its values as they are.
    if (version == 0)
        return;
    if (version < 30)
        header.currentFormat = 0;
    if (version < 38)
        header.spawnProximity = 0.0f;
    // Version 44 with 4 players and a handling other than these two becomes respawn; with 1 player
    // it stays as read.
    if (version < 45 && header.maxPlayers > 1 && header.deathHandling != kDeathHandlingRespawn &&
        header.deathHandling != kDeathHandlingNone)
        header.deathHandling = kDeathHandlingRespawn;
    if (version < 49)
        header.autostartMusic = 0;
    // In these versions a nonzero minimum score itself selects the win condition, whatever was
    // read for it.
    if (version < 64 && header.minimumScore != 0) {
        header.winCondition = kWinConditionScoreReached;
        header.uploadScore = 0;
    }
}

}  // namespace

// Clears the whole record before setting the nonzero defaults, so this order matters. The memset
// requires that the struct hold plain data only, no strings or other owning members.
void LevelHeader::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    uploadScore = 1;
    requiresPlaythrough = 1;
    levelEndScreen = 1;
    currentFormat = 1;
    spawnPlayersAtStart = 1;
    spawnProximity = 500.0f;
    defaultPlayerLevel = 1;
    autostartMusic = 1;
    dashRule = kDashRuleChargeOnly;
    maxPlayers = 1;
    teamModes = 1;
    std::memcpy(startScript, "Startup.txt", sizeof "Startup.txt");
}

// Counts up to the first empty layout, so layouts must fill the slots from the front: "A", "", "B"
// counts as 1.
int32_t CountTeamLayouts(const LevelHeader& header) {
    int32_t count = 0;
    while (count < int32_t(kTeamLayoutCount) && header.teamLayouts[count][0] != '\0')
        ++count;
    return count;
}

void WriteLevelHeader(std::string_view levelName, ByteWriter& writer, const LevelHeader& header,
                      int32_t withName) {
    WriteTaggedI32(writer, kHeaderTagVersion, header.version);
    if (withName != 0) {
        writer.WriteU32(kHeaderTagLevelName);
        // Cut to the field it is read back into.
        writer.WriteCountedText(levelName.substr(0, kLevelNameSize - 1));
    }
    WriteTaggedU8(writer, kHeaderTagLevelEndScreen, header.levelEndScreen);
    WriteTaggedI32(writer, kHeaderTagRequiresPlaythrough, header.requiresPlaythrough);
    // Left out otherwise, so the score reads back as 0.
    if (header.winCondition == kWinConditionScoreReached)
        WriteTaggedI32(writer, kHeaderTagMinimumScore, header.minimumScore);
    WriteTaggedI32(writer, kHeaderTagGameMode, header.gameMode);
    WriteTaggedI32(writer, kHeaderTagTimeStyle, header.timeStyle);
    WriteTaggedI32(writer, kHeaderTagDeathHandling, header.deathHandling);
    WriteTaggedI32(writer, kHeaderTagMaxPlayers, header.maxPlayers);
    WriteTaggedU8(writer, kHeaderTagSpawnPlayersAtStart, header.spawnPlayersAtStart);
    WriteTaggedI32(writer, kHeaderTagDefaultPlayerLevel, header.defaultPlayerLevel);
    WriteTaggedI32(writer, kHeaderTagAutostartMusic, header.autostartMusic);
    WriteTaggedI32(writer, kHeaderTagDashRule, header.dashRule);
    // For more than one player both are left out and read back as Reset's 0 and 1.
    if (header.maxPlayers <= 1) {
        WriteTaggedI32(writer, kHeaderTagWinCondition, header.winCondition);
        WriteTaggedI32(writer, kHeaderTagUploadScore, header.uploadScore);
    }
    // An empty script name is not stored, and the next read gives "Startup.txt" instead.
    if (header.startScript[0] != '\0') {
        writer.WriteU32(kHeaderTagStartScript);
        writer.WriteFieldText(header.startScript);
    }
    WriteTaggedU8(writer, kHeaderTagCheckPassed, header.checkPassed);
    if (header.currentFormat == 0)
        writer.WriteU32(kHeaderTagOldFormat);
    writer.WriteU32(kHeaderTagSpawnProximity);
    writer.WriteF32(header.spawnProximity);
    WriteTaggedI32(writer, kHeaderTagBackground, header.background);
    WriteTaggedU8(writer, kHeaderTagTeams, header.teamModes);
    const int32_t layoutCount = CountTeamLayouts(header);
    writer.WriteU32(uint32_t(layoutCount));
    for (int32_t i = 0; i < layoutCount; ++i)
        writer.WriteFieldText(header.teamLayouts[i]);
}

void ReadLevelHeader(ByteReader& reader, LevelHeader& header) {
    header.Reset();
    if (!reader.IsAtEnd()) {
        size_t tagStart;
        do {
            // Taken before the tag is read, so the reader can return to a tag that turns out to
            // belong to what follows the header.
            tagStart = reader.GetPosition();
            uint32_t tag = kTagReadFailed;
            reader.ReadU32(tag);
            if (!ReadHeaderTag(reader, tag, header))
                break;
        } while (!reader.HasFailed());
        // The tag that ended the header starts the sections.
        reader.Seek(tagStart);
    }
    // Runs after the loop because it compares and overrides fields whose tags may come in any
    // order.
    ApplyVersionFixUps(header);
    // Outside edit mode the stored dash rule is replaced after reading, so writing such a header
    // back would store the replacement.
    if (!g_EditMode)
        header.dashRule = kDashRuleChargeOnly;
}
