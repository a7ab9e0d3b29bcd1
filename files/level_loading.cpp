// Loading and saving a level: the level file of a mod item, of a Workshop
// sequence's private container copy or of a built-in container, read into the
// current level state; and the editor's saves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/core/text.h"
#include "engine/render/camera.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "files/workshop_copy.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "game/player_spawn_point.h"
#include "game/playstate.h"
#include "game/result_code.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "script/game/script_text.h"

namespace {

// These codes are what ReadLevelFile hands back. 46, 53, 54 and 56, along with the bad name code
// 52, end a load before any section is read. 55 comes out after the sections have been read, so
// the level state is already filled by then. 51 and 56 can also follow the sections, through the
// check on the refused header values.
constexpr int32_t kResultWorkshopCopyChanged = 46;
constexpr int32_t kResultLevelNotPlayable = 51;
constexpr int32_t kResultBadLevelName = 52;
constexpr int32_t kResultNewerLevelVersion = 53;
constexpr int32_t kResultLevelFileMissing = 54;
constexpr int32_t kResultScriptsMissing = 55;
constexpr int32_t kResultLevelRefused = 56;

// This value and the 6 below lie outside the values that the header lists for the two fields.
// LoadLevelFile turns such a level away once its sections have been read.
constexpr int32_t kGameModeRefused = 3;
constexpr int32_t kDeathHandlingRefused = 6;
// Files before version 33 give no usable hull ids. ReadSections then numbers the hulls itself and
// leaves the stored hull counter unused, while a file of version 33 or later keeps both as stored.
constexpr int32_t kHullIdsFromVersion = 33;
constexpr int32_t kMinimumHullNodes = 3;
constexpr const char* kScriptListEntry = "scripts.inf";
// Sizes span at most the world; camera heights are those the editor's zoom reaches.
constexpr float kLargestSize = 2.0f * kWorldLimit;
constexpr float kTwoPi = 6.28318531f;
// Turns up to this many radians pass BoundAngle unchanged, so 1000 stays 1000 although it is far
// more than one full turn.
constexpr float kLargestTurn = 1024.0f;
// The heights are negative, so the lowest is the one with the largest magnitude. A stored -3000
// becomes -2500 and a stored 0 becomes -25; the default of -1000 is used just for a height that is
// not finite.
constexpr float kLowestCamera = -2500.0f;
constexpr float kHighestCamera = -25.0f;
constexpr float kDefaultCamera = -1000.0f;

// The value finite and within low..high (fallback for one that is not
// finite); counted when changed.
float Bounded(float value, float low, float high, float fallback, uint32_t& changed) {
    // The finite test has to come first. A NaN compares false with both limits and would pass
    // through clamp, and an infinity would end up at a limit instead of at the fallback.
    const float bounded = !std::isfinite(value) ? fallback : std::clamp(value, low, high);
    // A NaN is unequal to everything, so replacing one is counted here too, with no test of its
    // own.
    if (bounded != value)
        ++changed;
    return bounded;
}

// The collection the load works in: the main menu's own while one exists.
CLevelCollection* CurrentCollection() {
    if (!g_Game)
        return nullptr;
    // While the main menu exists its own collection wins even if a current collection is set, so
    // loads and saves both follow the menu.
    return g_MainMenu ? g_Game->menuCollection : g_Game->currentCollection;
}

// The part file of a container entry; "" without a container or reader, and
// for an entry the container lacks (an empty entry gives an empty part file).
std::string ExtractEntry(const std::string& container, const std::string& entry) {
    // The entry is looked up before it is read, so that an entry the container lacks gives "" and
    // can be told from an entry that exists but is empty.
    if (!g_Game || !g_Game->container || container.empty() || !g_Game->container->HasEntry(container, entry.c_str()))
        return std::string();
    return g_Game->container->ReadContainer(container, entry.c_str());
}

// The built-in container of the collection extracted to a temporary file; ""
// when the resource container lacks it.
std::string ExtractBuiltInContainer(const CLevelCollection& collection) {
    std::string path;
    const std::string entry = "LevelCollections\\" + collection.fileName + ".rcf";
    const bool found = ExtractResourceFile(entry.c_str(), &path);
    // A failed extraction can still leave a path behind. That file is removed here, so a caller
    // who gets "" has nothing to delete, and one who gets a path must delete it with
    // DeleteExtractedFile.
    if (!found && !path.empty()) {
        DeleteExtractedFile(&path);
        path.clear();
    }
    return path;
}

// Refused: there, but too large or no regular file, which is no level.
enum class FileRead { Ok, Missing, Unreadable, Refused };

// A whole file, bounded; "" names no file.
FileRead ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    if (path.empty())
        return FileRead::Missing;
    // Missing is kept for an empty path. A path that names no readable file comes out as
    // Unreadable, or as Refused when it is too large or no regular file, and LoadLevelFile maps
    // each to a different result code.
    switch (OsReadUserFile(path, maxBytes, bytes)) {
    case OsReadResult::Ok: return FileRead::Ok;
    case OsReadResult::TooLarge:
    case OsReadResult::NotRegular: return FileRead::Refused;
    default: return FileRead::Unreadable;
    }
}

// The scripts of a mod item's level: every ASCII "*.txt" file of its folder,
// unless the level already holds a script of that name.
void LoadFolderScripts(CLevelstate& level, const std::string& folder) {
    if (folder.empty())
        return;
    for (const OsFoundFile& found : OsFindFiles(ChildPath(folder, "*.txt"))) {
        std::string held;
        // Names are compared with the scripts already added, so the first holder of a name stays
        // and a later file of that name is passed over. The text put into held is not used; the
        // call serves as the test.
        if (found.isDirectory || !IsAsciiOnly(found.name) || level.FindScriptText(found.name, held))
            continue;
        auto* script = new CScriptText(found.name);
        std::vector<uint8_t> bytes;
        // An unreadable script is kept empty: the author named it.
        if (ReadWholeFile(ChildPath(folder, found.name), kMaxScriptFileSize, bytes) == FileRead::Ok)
            script->text.assign(bytes.begin(), bytes.end());
        // The script is handed over as a raw pointer and is not deleted here, so it belongs to the
        // level from this call on. The same holds for the listed scripts below.
        level.AddScriptText(script);
    }
}

// The scripts a packed level lists in its "scripts.inf"; a script that cannot
// be read is still added, and ends the list with 55.
int32_t LoadListedScripts(CLevelstate& level, const std::string& container, const std::string& entryLevel) {
    if (entryLevel.empty())
        return kResultScriptsMissing;
    std::vector<uint8_t> list;
    // Entries of a level lie under its own name, so for a level "Arena" the list is the entry
    // "Arena\scripts.inf" and a script is "Arena\" followed by its listed name.
    if (ReadWholeFile(ExtractEntry(container, entryLevel + "\\" + kScriptListEntry), kScriptListMaxBytes, list) !=
        FileRead::Ok)
        return kResultScriptsMissing;
    std::vector<std::string> names;
    // A list that could not be parsed whole still gives the names found so far. Those scripts are
    // loaded, and the result at the end is 55 all the same.
    const bool whole = ParseScriptList(list, names);
    for (const std::string& name : names) {
        auto* script = new CScriptText(name);
        std::vector<uint8_t> bytes;
        const FileRead read =
            ReadWholeFile(ExtractEntry(container, entryLevel + "\\" + name), kMaxScriptFileSize, bytes);
        if (read == FileRead::Ok)
            script->text.assign(bytes.begin(), bytes.end());
        // The script is added before its read result is tested, so the level holds the name even
        // when the text is empty. Names after a failed one are not added.
        level.AddScriptText(script);
        if (read != FileRead::Ok)
            return kResultScriptsMissing;
    }
    return whole ? kResultSuccess : kResultScriptsMissing;
}

// Writes liveCount objects and the kept records in one run in which every
// kept record takes the place it was read from; kept is in that order.
template <typename Kept, typename WriteLive, typename WriteKept>
void WriteInFileOrder(int32_t liveCount, const std::vector<Kept>& kept, WriteLive writeLive, WriteKept writeKept) {
    size_t next = 0;
    int32_t live = 0;
    // With three live objects and kept records of order 1 and 4, the run is live 0, kept 1, live
    // 1, live 2, kept 4. Once the live objects run out, the remaining kept records follow whatever
    // their order, so a level that has lost objects still writes all of them.
    for (int32_t place = 0; live < liveCount || next < kept.size(); ++place) {
        if (next < kept.size() && (kept[next].order <= place || live == liveCount))
            writeKept(kept[next++]);
        else
            writeLive(live++);
    }
}

}  // namespace

// Returns nonzero when out holds a header. Outside modding mode the game's header cache is asked
// first, and the file is opened just when the cache has no entry. A null argument gives 0 and
// leaves out untouched.
uint32_t ReadCollectionLevelHeader(const CLevelCollection* collection, const char* levelName, uint32_t moddingMode,
                                   LevelHeader* out) {
    if (!collection || !out || !levelName)
        return 0;
    if (!moddingMode && g_Game && g_Game->FindLevelHeader(collection, levelName, 0, out))
        return 1;
    uint32_t read = 0;
    if (moddingMode) {
        // In modding mode the cache lookup above is skipped, so the header is read from the item's
        // file at each call and an edit made in between is seen.
        read = ReadLevelHeaderFile(ModLevelFilePath(ToWide(collection->fileName), ToWide(levelName)), out);
    } else {
        // Stays empty for a collection that is not built in, whose container is used in place.
        // That is how the cleanup below knows whether there is an extracted container to delete.
        std::string tempContainer;
        const std::string container =
            collection->builtIn ? (tempContainer = ExtractBuiltInContainer(*collection)) : GetCollectionFilePath(collection);
        const std::string part = ExtractEntry(container, std::string(levelName) + "\\" + levelName + ".lvl");
        // A missing entry leaves an empty part, which holds no header.
        if (OsFileSize(part) > 0)
            read = ReadLevelHeaderFile(part, out);
        // The part file goes here, so the header must have been read by this point. The extracted
        // container is deleted after its parts, and both steps run whether or not a header was
        // found.
        if (g_Game && g_Game->container)
            g_Game->container->DeleteParts();
        if (!tempContainer.empty())
            DeleteExtractedFile(&tempContainer);
    }
    // Only a header that was really read is stored, so a missing level is looked for again at the
    // next call.
    if (read && g_Game)
        g_Game->AddLevelHeader(out, levelName, moddingMode, uint8_t(collection->builtIn));
    return read;
}

// ---- Records -------------------------------------------------------------

void CLevelSnapshot::BoundPlace(float& x, float& y) {
    // A coordinate that is not finite becomes 0, the middle of the world, while one that is too
    // large stops at the border. Each axis is bounded and counted by itself, so one bad place can
    // add two to boundedValues.
    x = Bounded(x, -kWorldLimit, kWorldLimit, 0.0f, boundedValues);
    y = Bounded(y, -kWorldLimit, kWorldLimit, 0.0f, boundedValues);
}

void CLevelSnapshot::BoundSize(float& size) { size = Bounded(size, 0.0f, kLargestSize, 0.0f, boundedValues); }

// A turn of 1030 is above the limit and becomes about 5.84, which is 1030 less 163 full turns. The
// remainder keeps the sign of the angle, so -1030 becomes about -5.84.
void CLevelSnapshot::BoundAngle(float& angle) {
    // A turn far beyond a full one keeps its direction, within the range
    // where floats still tell directions apart.
    float turned = angle;
    if (!std::isfinite(turned))
        turned = 0.0f;
    else if (std::fabs(turned) > kLargestTurn)
        turned = std::fmod(turned, kTwoPi);
    if (turned != angle)
        ++boundedValues;
    angle = turned;
}

// Returns false just when the record itself cannot be read, which ends the section. A preset that
// the owner refuses is deleted and still gives true, because its bytes have been consumed and the
// reader stands at the next record.
bool CLevelSnapshot::ReadPreset(ByteReader& reader, int32_t version) {
    const size_t start = reader.GetPosition();
    CPreset* preset = CPreset::Read(reader, version);
    if (!preset)
        return false;
    // Without a holder element (its class is still to come) the preset takes
    // no values; its record is kept, so that a save writes them back. Extra
    // records of an older layout cannot be written back as they are.
    KeptPresetRecord kept;
    bool keepRecord = false;
    if (!preset->holder) {
        // The record is read a second time for keeping: back to its start, the head alone, then
        // the remaining bytes up to end as one raw block. The last seek puts the reader after the
        // record again, even when the second reading stopped early.
        const size_t end = reader.GetPosition();
        reader.Seek(start);
        keepRecord = ReadPresetRecordHead(reader, version, kept.record);
        if (keepRecord && version == kLevelFileVersion)
            keepRecord = reader.ReadBlock(kept.extraRecords, end - reader.GetPosition());
        reader.Seek(end);
    }
    if (!owner || !owner->AddPreset(preset, 1)) {
        delete preset;
        return true;
    }
    // Stored after AddPreset has accepted the preset, so a refused one leaves no kept record
    // behind that WritePreset could find.
    if (keepRecord)
        presetRecords.push_back(std::move(kept));
    return true;
}

bool CLevelSnapshot::ReadPlayerRecord(ByteReader& reader, const Vec3* origin, int32_t version) {
    PlayerStartRecord record;
    if (!ReadPlayerStartRecord(reader, version, origin, record))
        return false;
    BoundPlace(record.x, record.y);
    if (!owner)
        return true;
    // In the editor a player start becomes a unit that can be moved and is saved from the level's
    // units. In play it stays a record in playerStarts and also becomes a spawn point, and
    // WriteLevelBytes chooses its source by the same test.
    if (g_EditMode) {
        const Vec3 position{record.x, record.y, origin ? origin->z : 0.0f};
        CKeltoUnit* unit =
            owner->CreateKeltoUnit(int32_t(record.slot), position, int32_t(record.playerId), int32_t(record.colorIndex),
                                   0, owner->levelHeader.defaultPlayerLevel, 1, record.name);
        unit->colorIndex = int32_t(record.colorIndex);
        if (!owner->AddUnit(unit, 1))
            delete unit;
        return true;
    }
    // Kept as read, so that a save writes the level's player starts back.
    if (playerStarts.size() < size_t(kMaxEditorUnits))
        playerStarts.push_back(record);
    // Spawn points are made for records beyond the kMaxEditorUnits limit too; that limit applies
    // just to the records kept for a save.
    if (g_Playstate) {
        const Vec3 position{record.x, record.y, origin ? origin->z : 0.0f};
        auto* point = new CPlayerSpawnPoint(position, record.colorIndex, record.name);
        if (!g_Playstate->AddSpawnPoint(point))
            delete point;
    }
    return true;
}

bool CLevelSnapshot::ReadHull(ByteReader& reader, const Vec3* origin, int32_t version, uint32_t skip) {
    HullRecord record;
    if (!ReadHullRecord(reader, version, origin, record))
        return false;
    for (HullNodeRecord& node : record.nodes)
        BoundPlace(node.x, node.y);
    // The record has been read in full by now, so a hull that is skipped or has too few nodes
    // leaves the reader at the next one. Skipping serves keepGeometry, where the level holds on to
    // the hulls it has.
    if (skip || !owner || !owner->levelGeometry || record.nodes.size() < size_t(kMinimumHullNodes))
        return true;
    auto hull = std::make_unique<CHull>(uint32_t(record.id));
    for (const HullNodeRecord& node : record.nodes)
        if (CHullNode* made = hull->AddNode(node.x, node.y))
            made->id = node.id;
    hull->links = record.linkedHullIds;
    // The nodes are counted again because AddNode may turn one down: a record with three nodes can
    // give a hull with two. Until release the unique_ptr owns the hull, so each early return
    // deletes it; after AddHull accepts it, the level does.
    if (hull->nodes.GetCount() < kMinimumHullNodes || !owner->AddHull(hull.get(), 1))
        return true;
    CHull* added = hull.release();
    // An unknown preset leaves the hull's own values; the id stays for the save.
    added->ApplyPreset(owner->FindPresetById(int32_t(record.presetId)));
    added->presetId = record.presetId;
    return true;
}

bool CLevelSnapshot::ReadSensor(ByteReader& reader, const Vec3* origin, int32_t version) {
    SensorRecord record;
    if (!ReadSensorRecord(reader, version, origin, record))
        return false;
    // A sensor of an unknown type is dropped and reading goes on, since its record has already
    // been consumed. The type is tested before the values are bounded, so a dropped sensor adds
    // nothing to the count of bounded values.
    if (record.type >= kSensorTypeCount || !owner)
        return true;
    BoundSensorRecord(record);
    BoundPlace(record.x, record.y);
    BoundSize(record.halfWidth);
    BoundSize(record.halfHeight);
    BoundSize(record.radius);
    BoundAngle(record.angle);
    // The limit is tested first, so a full sensor list is not offered another one. In either case
    // of refusal the sensor still belongs to this method and is deleted.
    if (CSensor* sensor = CreateSensorFromRecord(record))
        if (sensors.GetCount() >= kMaxSensors || !owner->AddSensor(sensor, 1))
            delete sensor;
    return true;
}

bool CLevelSnapshot::ReadDoor(ByteReader& reader, uint32_t skip) {
    DoorRecord record;
    if (!ReadDoorRecord(reader, record))
        return false;
    // Doors follow the same keepGeometry switch as hulls. Their records are consumed either way,
    // so the sections behind them are still found.
    if (skip || !owner)
        return true;
    auto* door = new CDoor(record.anchorA, record.anchorB, record.sensorId);
    door->id = record.id;
    if (!owner->AddDoor(door, 1))
        delete door;
    return true;
}

// ---- Reading a level -----------------------------------------------------

int32_t CLevelSnapshot::ReadLevelFile(const std::string& name, uint32_t byPath, uint32_t keepGeometry) {
    if (name.empty() || !owner)
        return kResultBadLevelName;
    // These come before the file's own presets and hulls, because ReadHull looks its preset up
    // while reading and may name a default one.
    owner->CreateDefaultPresets();

    LevelSource source;
    source.collection = CurrentCollection();
    // The main menu's background level always comes from the game's own container.
    source.modding = g_Game && g_Game->userSequence && !g_MainMenu;
    source.builtIn = g_MainMenu || (g_Game && g_Game->builtInSequence);
    // LoadLevelFile has many early returns and leaves its temporary files in source and in the
    // container reader. Cleaning up here covers each of those results; the level bytes are in
    // memory by then, so nothing reads the files afterwards.
    const int32_t result = LoadLevelFile(source, name, byPath, keepGeometry);
    if (g_Game && g_Game->container)
        g_Game->container->DeleteParts();
    if (!source.tempContainer.empty())
        DeleteExtractedFile(&source.tempContainer);

    if (result == kResultSuccess && g_Game && g_Game->testPlay && g_Game->testmodeOutputs)
        ApplyForcedOutputs(*g_Game->testmodeOutputs, sensors);
    // This runs whatever the result. Background 0 stays 0 and any other stored value becomes 1.
    if (g_Game)
        g_Game->SetBackgroundTexture(owner->levelHeader.background == 0 ? 0 : 1);
    // Set on full success alone. WriteLevelFile uses it to find the collection entry to rename, so
    // for a load by path it holds the level's name rather than the path.
    if (result == kResultSuccess)
        loadedName = byPath ? std::string(owner->levelName) : name;
    return result;
}

int32_t CLevelSnapshot::LoadLevelFile(LevelSource& source, const std::string& name, uint32_t byPath,
                                      uint32_t keepGeometry) {
    std::string path;
    std::string entryLevel;
    if (source.modding) {
        if (byPath)
            path = name;
        else if (source.collection)
            path = ModLevelFilePath(ToWide(source.collection->fileName), name);
    } else {
        // A path is no entry name: it could name entries of other levels.
        entryLevel = ToNarrow(name);
        if (byPath || !IsAsciiOnly(name) || !IsSafePathName(entryLevel) || !source.collection)
            return kResultBadLevelName;
        if (source.builtIn) {
            source.tempContainer = ExtractBuiltInContainer(*source.collection);
            source.container = source.tempContainer;
        } else if (!VerifyWslCopy(&source.container)) {
            return kResultWorkshopCopyChanged;
        }
        path = ExtractEntry(source.container, entryLevel + "\\" + entryLevel + ".lvl");
    }

    // Remembered before the read so that a save can tell whether it would overwrite the very file
    // that was read. The two flags are cleared here as well, since a load that fails before
    // ReadSections would otherwise keep those of the level before.
    readPath = path;
    readEndedEarly = 0;
    readIdCounters = 0;
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(path, kMaxLevelFileBytes, bytes)) {
    // An empty path means different things. For a container it says that the entry does not exist,
    // so the name is bad (52); for a mod item no path could be formed, which counts as a missing
    // file (54).
    case FileRead::Missing: return source.modding ? kResultLevelFileMissing : kResultBadLevelName;
    case FileRead::Unreadable: return kResultLevelFileMissing;
    case FileRead::Refused:
        LogMessagef("Level file %s is too large or no file; it is not read", path.c_str());
        return kResultLevelRefused;
    case FileRead::Ok: break;
    }
    ByteReader reader(bytes);
    LevelHeader& header = owner->levelHeader;
    ReadLevelHeader(reader, header);
    // The owner's header has already been overwritten at this point, but the sections are not
    // touched: their layout in a newer version is unknown here.
    if (header.version > kLevelFileVersion)
        return kResultNewerLevelVersion;
    // A load by path takes the name stored in the header and keeps the owner's present name when
    // none is stored. This pairs with saving, where the header gets a name just for a save by
    // path. Longer names are cut to fit and stay terminated.
    if (byPath && header.levelName[0] != '\0')
        std::snprintf(owner->levelName, sizeof owner->levelName, "%s", header.levelName);
    else if (!byPath)
        std::snprintf(owner->levelName, sizeof owner->levelName, "%s", name.c_str());
    // The editor may open a level whose check has not passed, so that it can be repaired. Play
    // refuses it before any section is read.
    if (!g_EditMode && header.checkPassed == 0)
        return RefuseUnplayable();

    ReadSections(reader, header.version, keepGeometry);
    // Unlike the check above, this one holds in the editor too. The objects of the sections are
    // already in the level state when it refuses.
    if (header.gameMode == kGameModeRefused || header.deathHandling == kDeathHandlingRefused)
        return RefuseUnplayable();

    if (source.modding) {
        // A mod item's scripts cannot fail the load, whereas a packed level returns the result of
        // its script list as the result of the whole load.
        if (source.collection)
            LoadFolderScripts(*owner, ModItemFilePath(ToWide(source.collection->fileName), owner->levelName));
        return kResultSuccess;
    }
    return LoadListedScripts(*owner, source.container, entryLevel);
}

// A built-in sequence or a multiplayer game gets 56, other play gets 51, for the same unplayable
// level.
int32_t CLevelSnapshot::RefuseUnplayable() const {
    const bool strict = g_Game && (g_Game->builtInSequence || g_Game->multiplayer);
    return strict ? kResultLevelRefused : kResultLevelNotPlayable;
}

namespace {

const char* LevelSectionName(uint32_t tag) {
    switch (tag) {
    case kSectionPresets: return "presets";
    case kSectionPlayerStarts: return "player starts";
    case kSectionElements: return "elements";
    case kSectionHulls: return "walls";
    case kSectionSensors: return "sensors";
    case kSectionDoors: return "doors";
    case kSectionIdCounters: return "id counters";
    case kSectionEditorGrid: return "editor grid";
    case kSectionEditorCamera: return "editor camera";
    case kSectionLegacyBlocks: return "legacy blocks";
    default: return "unknown";
    }
}

}  // namespace

void CLevelSnapshot::ReadSections(ByteReader& reader, int32_t version, uint32_t keepGeometry) {
    readEndedEarly = 0;
    readIdCounters = 0;
    boundedValues = 0;
    // One line per load, however many values it bounded.
    struct BoundedLog {
        // The count is read through the reference when ReadSections returns, not when this object
        // is made. Being a destructor, the message covers each of the loop's return statements.
        const CLevelSnapshot& read;
        ~BoundedLog() {
            if (read.boundedValues > 0)
                LogMessagef("Level %s: %u places, sizes or angles were not finite or out of range; they were "
                            "bounded",
                            read.owner ? read.owner->levelName : "", read.boundedValues);
        }
    } boundedLog{*this};
    // Any other tag ends the reading; a level cut short must not play quietly
    // as another level, so what it lost is told.
    const char* level = owner ? owner->levelName : "";
    for (;;) {
        const size_t tagAt = reader.GetPosition();
        const uint32_t tag = ReadSectionTag(reader);
        if (!IsLevelSectionTag(tag)) {
            // A file that ends exactly after a section is complete and returns quietly. Leftover
            // bytes, even one to three that are too few for a tag, count as dropped data and set
            // the flag that guards the file against being saved over.
            if (tagAt < reader.GetSize()) {
                LogMessagef("Level %s: an unknown section tag %u at byte %zu ends the reading; %zu bytes are dropped",
                            level, tag, tagAt, reader.GetSize() - tagAt);
                readEndedEarly = 1;
            }
            return;
        }
        uint32_t count = 0;
        // Some sections hold a single record and carry no count. For them count stays 0 and is not
        // used below.
        if (LevelSectionHasCount(tag) && !reader.ReadU32(count)) {
            LogMessagef("Level %s: the %s section has no record count; the reading ends", level, LevelSectionName(tag));
            readEndedEarly = 1;
            return;
        }
        // Every record takes bytes, so a count larger than the file ends with it.
        bool whole = true;
        // The loops add one after a failed record too. If the third of five records is cut short,
        // done ends as 3 and the message below reports done - 1, that is 2 of 5 whole.
        uint32_t done = 0;
        switch (tag) {
        case kSectionPresets:
            for (; whole && done < count; ++done)
                whole = ReadPreset(reader, version);
            break;
        case kSectionPlayerStarts:
            for (; whole && done < count; ++done)
                whole = ReadPlayerRecord(reader, nullptr, version);
            break;
        case kSectionElements:
            for (; whole && done < count; ++done)
                whole = ReadElement(reader, nullptr, version, nullptr);
            break;
        case kSectionHulls:
            for (; whole && done < count; ++done)
                whole = ReadHull(reader, nullptr, version, keepGeometry);
            // All hulls of the level are numbered in list order, which also advances the owner's
            // hull counter. That is why the id counter section below leaves the hull counter alone
            // for these versions.
            if (version < kHullIdsFromVersion && owner->levelGeometry)
                for (int32_t h = 0; h < owner->levelGeometry->hulls.GetCount(); ++h)
                    owner->levelGeometry->hulls.Get<CHull>(h)->id = owner->NextHullId();
            // Geometry is built once for the whole section, after the ids are final, because hulls
            // refer to each other through their links. Kept geometry is not rebuilt.
            if (!keepGeometry && !g_EditMode)
                BuildHullGeometry();
            break;
        case kSectionSensors:
            for (; whole && done < count; ++done)
                whole = ReadSensor(reader, nullptr, version);
            break;
        case kSectionDoors:
            for (; whole && done < count; ++done)
                whole = ReadDoor(reader, keepGeometry);
            break;
        case kSectionIdCounters: {
            LevelIdCounters ids;
            whole = ReadLevelIdCounters(reader, version, ids);
            readIdCounters = whole ? 1 : 0;
            if (whole) {
                // A stored counter above kHighestCountedId is lowered to it, so a file cannot
                // start the next ids beyond that limit. If the record was cut short, the owner's
                // counters stay as they are.
                owner->elementIdCounter = std::min(ids.element, kHighestCountedId);
                if (version >= kHullIdsFromVersion)
                    owner->hullIdCounter = std::min(ids.hull, kHighestCountedId);
                owner->nodeIdCounter = std::min(ids.node, kHighestCountedId);
                owner->sensorIdCounter = std::min(ids.sensor, kHighestCountedId);
                owner->doorIdCounter = std::min(ids.door, kHighestCountedId);
            }
            break;
        }
        case kSectionEditorGrid: {
            EditorGridRecord grid;
            whole = ReadEditorGridRecord(reader, grid);
            // The record is read in play as well, to reach the next section, but takes effect in
            // the editor alone. The camera section below works the same way.
            if (whole && g_EditMode)
                g_EditMode->ApplyGrid(grid);
            break;
        }
        case kSectionEditorCamera: {
            EditorCameraRecord camera;
            whole = ReadEditorCameraRecord(reader, camera);
            BoundPlace(camera.x, camera.y);
            camera.heightTarget =
                Bounded(camera.heightTarget, kLowestCamera, kHighestCamera, kDefaultCamera, boundedValues);
            if (whole && g_EditMode) {
                // The target and its height must be set before the two updates, which bring the
                // camera to them.
                owner->cameraTarget = Vec3{camera.x, camera.y, 0.0f};
                owner->cameraTargetHeight = camera.heightTarget;
                owner->UpdateCameraPosition(1, 0);
                owner->UpdateCameraZoom(1);
            }
            break;
        }
        case kSectionLegacyBlocks: whole = SkipLegacyBlocks(reader); break;
        default: return;
        }
        if (!whole) {
            if (LevelSectionHasCount(tag))
                LogMessagef("Level %s: the %s section ends early: %u of its %u records are whole; the rest of the "
                            "file is dropped",
                            level, LevelSectionName(tag), done - 1, count);
            else
                LogMessagef("Level %s: the %s section ends early; the rest of the file is dropped", level,
                            LevelSectionName(tag));
            // From here on WriteLevelFile refuses to save over readPath, because the file still
            // holds records that the level state lacks.
            readEndedEarly = 1;
            return;
        }
    }
}

// ---- Saving a level ------------------------------------------------------

void WritePlayerRecord(ByteWriter& writer, const CKeltoUnit& unit, const Vec3* origin) {
    PlayerStartRecord record;
    record.slot = uint32_t(unit.slot);
    record.playerId = uint32_t(unit.playerId);
    record.x = unit.body->position.x;
    record.y = unit.body->position.y;
    record.colorIndex = uint32_t(unit.colorIndex);
    std::snprintf(record.name, sizeof record.name, "%s", unit.name.c_str());
    WritePlayerStartRecord(writer, record, origin);
}

// The property entries go into a writer of their own first, and the record writer then takes them
// as one block. A kept element passes its stored block to that same overload, so both kinds come
// out in one layout.
void WriteElementRecord(ByteWriter& writer, CEnemy& element, const Vec3* origin) {
    ElementRecord record;
    record.elementId = element.elementId;
    record.presetId = element.presetId;
    record.position = element.graphic->position;
    record.angle = element.angle;
    record.spawnerId = element.GetSpawnerId(1);
    record.inputId = element.GetInputId();
    std::snprintf(record.text, sizeof record.text, "%s", element.scriptName.c_str());
    ByteWriter block;
    element.WritePropertyEntries(block, kPropertyListElement);
    WriteElementRecord(writer, record, block.GetBytes(), origin);
}

void CLevelSnapshot::WritePreset(ByteWriter& writer, const CPreset& preset) const {
    // A preset with a holder writes its live values. One without a holder is matched to its kept
    // record by id and element type together, and falls back to writing itself when no record
    // matches.
    if (!preset.holder) {
        for (const KeptPresetRecord& kept : presetRecords) {
            if (kept.record.id != preset.id || kept.record.elementType != preset.elementType)
                continue;
            // The stored values as read, under the preset's present names.
            PresetRecord record = kept.record;
            std::memcpy(record.name, preset.name, sizeof record.name);
            std::memcpy(record.baseName, preset.baseName, sizeof record.baseName);
            record.builtIn = preset.builtIn;
            WritePresetRecordHead(writer, record);
            // Empty extra records are the normal case for a preset from an older file, since
            // ReadPreset keeps just the head of those.
            if (kept.extraRecords.empty())
                WritePresetExtraRecords(writer, record.elementType, nullptr);
            else
                writer.WriteBytes(kept.extraRecords.data(), kept.extraRecords.size());
            return;
        }
    }
    preset.Write(writer);
}

void CLevelSnapshot::BuildHullGeometry() {
    if (!owner || !owner->levelGeometry)
        return;
    // Caps cut their holes from linked hulls, so every outline is built first.
    NX_CPtrArray& hulls = owner->levelGeometry->hulls;
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        hulls.Get<CHull>(i)->BuildGeometry();
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        hulls.Get<CHull>(i)->Rebuild();
}

void WriteDoorRecord(ByteWriter& writer, const CDoor& door) {
    // The record lists the sensor before the anchors, while the CDoor constructor used in ReadDoor
    // takes the anchors first. Swapping the two orders would compile and connect the wrong ids.
    WriteDoorRecord(writer, DoorRecord{door.id, door.sensorId, door.anchorAId, door.anchorBId});
}

void CLevelSnapshot::WriteHull(ByteWriter& writer, CHull& hull, const Vec3* origin) {
    HullRecord record;
    record.id = int32_t(hull.id);
    record.presetId = hull.presetId;
    for (int32_t i = 0; i < hull.nodes.GetCount(); ++i) {
        const CHullNode* node = hull.nodes.Get<CHullNode>(i);
        record.nodes.push_back(HullNodeRecord{node->id, node->marker->position.x, node->marker->position.y});
    }
    record.linkedHullIds = hull.links;
    // The counter goes in and out through ids, since writing may number a hull that has no id.
    // Both the hull and the owner take the result, so the next hull gets a fresh id and a second
    // save writes the same one.
    LevelIdCounters ids;
    if (owner)
        ids.hull = owner->hullIdCounter;
    WriteHullRecord(writer, record, origin, ids);
    // A hull that had no id keeps the one the file gave it.
    hull.id = uint32_t(record.id);
    if (owner)
        owner->hullIdCounter = ids.hull;
}

void CLevelSnapshot::WriteLevelBytes(ByteWriter& writer, uint32_t byPath) {
    LevelHeader& header = owner->levelHeader;
    // The live header is raised to the version being written, so after a save the level counts as
    // a file of this version. The owner must exist; WriteLevelFile checks that before it calls.
    header.version = kLevelFileVersion;
    WriteLevelHeader(owner->levelName, writer, header, byPath);
    WriteSectionStart(writer, kSectionSensors, uint32_t(sensors.GetCount()));
    for (int32_t i = 0; i < sensors.GetCount(); ++i)
        sensors.Get<CSensor>(i)->Write(writer, nullptr);
    // Default presets are made by every level and never saved.
    std::vector<const CPreset*> ownPresets;
    for (int32_t i = 0; i < owner->presets.GetCount(); ++i)
        if (const CPreset* preset = owner->presets.Get<CPreset>(i); !preset->builtIn)
            ownPresets.push_back(preset);
    // Presets are written ahead of the hulls because ReadHull applies its preset as soon as it is
    // read. The count comes from the filtered list, as the reader trusts it to match the records.
    if (!ownPresets.empty()) {
        WriteSectionStart(writer, kSectionPresets, uint32_t(ownPresets.size()));
        for (const CPreset* preset : ownPresets)
            WritePreset(writer, *preset);
    }
    if (g_EditMode) {
        WriteSectionStart(writer, kSectionPlayerStarts, uint32_t(owner->units.GetCount()));
        for (int32_t i = 0; i < owner->units.GetCount(); ++i)
            WritePlayerRecord(writer, *owner->units.Get<CKeltoUnit>(i), nullptr);
    } else {
        WriteSectionStart(writer, kSectionPlayerStarts, uint32_t(playerStarts.size()));
        for (const PlayerStartRecord& start : playerStarts)
            WritePlayerStartRecord(writer, start, nullptr);
    }
    // The count covers live and kept elements together, because WriteInFileOrder mixes both into
    // one run.
    WriteSectionStart(writer, kSectionElements, uint32_t(owner->elements.GetCount()) + uint32_t(keptElements.size()));
    WriteInFileOrder(
        owner->elements.GetCount(), keptElements,
        [&](int32_t i) { WriteElementRecord(writer, *owner->elements.Get<CEnemy>(i), nullptr); },
        [&](const KeptElementRecord& kept) {
            WriteElementRecord(writer, kept.record, kept.propertyBlock, nullptr);
        });
    CLevelGeometry* geometry = owner->levelGeometry;
    const int32_t hullCount = geometry ? geometry->hulls.GetCount() : 0;
    WriteSectionStart(writer, kSectionHulls, uint32_t(hullCount));
    for (int32_t i = 0; i < hullCount; ++i)
        WriteHull(writer, *geometry->hulls.Get<CHull>(i), nullptr);
    const int32_t doorCount = geometry ? geometry->doors.GetCount() : 0;
    WriteSectionStart(writer, kSectionDoors, uint32_t(doorCount));
    for (int32_t i = 0; i < doorCount; ++i)
        WriteDoorRecord(writer, *geometry->doors.Get<CDoor>(i));
    // Outside the editor the file ends after the doors, without grid, camera or id counters.
    if (!g_EditMode)
        return;
    if (!byPath) {
        WriteSectionStart(writer, kSectionEditorGrid);
        WriteEditorGridRecord(writer, g_EditMode->Grid());
        const CCamera* camera = GetLevelCamera();
        // The camera's present place is stored when there is one, and reading puts it back as the
        // target. The height comes from the target in both cases.
        const Vec3 at = camera ? camera->eye : owner->cameraTarget;
        WriteSectionStart(writer, kSectionEditorCamera);
        WriteEditorCameraRecord(writer, EditorCameraRecord{at.x, at.y, owner->cameraTargetHeight});
    }
    // The counters come after the hulls because WriteHull may still advance the hull counter.
    WriteSectionStart(writer, kSectionIdCounters);
    WriteLevelIdCounters(writer, LevelIdCounters{owner->elementIdCounter, owner->hullIdCounter, owner->nodeIdCounter,
                                                 owner->sensorIdCounter, owner->doorIdCounter});
}

uint32_t CLevelSnapshot::WriteLevelFile(const std::string& name, uint32_t byPath) {
    if (name.empty() || !owner)
        return 0;
    CLevelCollection* collection = CurrentCollection();
    std::string path = name;
    if (!byPath) {
        if (!IsAsciiOnly(name) || !collection)
            return 0;
        const std::string folder = ModItemFilePath(ToWide(collection->fileName), name);
        // Saving under a new name makes the item's folder first. An empty folder path means that
        // no valid place could be formed from the name, and nothing is written.
        if (folder.empty() || (!OsDirectoryExists(folder) && !OsCreateDirectories(folder)))
            return 0;
        path = ModLevelFilePath(ToWide(collection->fileName), name);
    }
    // The comparison is by path, so the same level can still be saved under another name, which
    // leaves the damaged file as it is.
    if (readEndedEarly && path == readPath) {
        LogMessagef("Unable to save the level %s: its reading ended early, and saving over it would lose what was "
                    "dropped; save it under another name, or accept the loss first",
                    path.c_str());
        return 0;
    }
    // A kept element's values are in the layout of the file it came from;
    // under this version's header they would be read as another layout.
    for (const KeptElementRecord& kept : keptElements) {
        // An element with an empty block has no values in the old layout, so it can be written
        // under the new version and does not stop the save.
        if (kept.version < kLevelFileVersion && !kept.propertyBlock.empty()) {
            LogMessagef("Unable to save the level %s: element %u keeps values of level version %d, which this "
                        "version cannot convert",
                        path.c_str(), kept.record.elementId, int(kept.version));
            return 0;
        }
    }
    // The whole level is composed in memory before the file is opened, and the refusals above come
    // earlier still, so a refused save leaves the existing file untouched.
    ByteWriter writer;
    WriteLevelBytes(writer, byPath);
    std::string error;
    if (path.empty() || OsSaveFile(path, writer.GetBytes().data(), writer.GetSize(), &error) == OsSaveResult::Failed) {
        LogMessage(("Unable to save the level " + path + ": " + error).c_str());
        return 0;
    }
    if (byPath || !collection)
        return 1;
    // The entry the level was loaded from takes the new name; the game's
    // level index may be stale, and would rename another level.
    int32_t entry = loadedName.empty() ? -1 : collection->FindLevel(loadedName.c_str());
    // The game's index is used just when neither the loaded name nor the new name is in the
    // collection. If the new name is already listed, entry stays -1 and no rename is needed.
    if (entry < 0 && g_Game && collection->FindLevel(name.c_str()) < 0)
        entry = g_Game->levelIndex;
    // The index from the game may lie outside the collection, hence the range test. A refused
    // rename returns 0 although the level file has been written by now, and loadedName keeps the
    // old name.
    if (entry >= 0 && entry < collection->GetLevelCount() && !collection->RenameLevel(entry, name.c_str(), 1))
        return 0;
    loadedName = name;
    return 1;
}
