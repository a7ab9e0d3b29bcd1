/*
 * Turns folders of text level descriptions into packed containers, as generated files for the
 * build or as a Workshop package written to an install folder. For a sequence, control goes from
 * finding its folder, through parsing "sequence.txt" and compiling and checking its levels, to
 * laying the results out in a temporary folder that the container writer packs. Templates take the
 * same road without a sequence around them. The packing helpers report failure only as an empty
 * byte vector, while the reading helpers return false with a reason, which the public functions
 * print to stderr. Both append functions hold back their results until the whole batch has
 * succeeded.
 */
#include "tools/databuild/level_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <unistd.h>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "engine/core/text.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/workshop_scan.h"
#include "platform/os/files.h"
#include "tools/databuild/level_check_run.h"
#include "tools/databuild/level_description.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSequenceFile = "sequence.txt";
constexpr const char* kLevelFile = "level.txt";

// An empty file and a failed read both give an empty string, so only the flag tells them apart.
// The flag is overwritten on each call and has to be tested before the next one.
std::string ReadText(const std::string& path, bool& read) {
    std::vector<uint8_t> bytes;
    read = OsReadFile(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A sequence read from its folder: its description and each level compiled.
struct BuiltSequence {
    // The three lists run in parallel: index i in description.levels, in levels and in scriptTexts
    // is the same level. PackSequence relies on this without checking sizes.
    SequenceDescription description;
    std::vector<CompiledLevel> levels;
    std::vector<std::vector<std::string>> scriptTexts;  // by level, in the order the level lists them
};

// The sequence folders below the levels folder, in name order.
std::vector<fs::path> SequenceFolders(const std::string& levelsFolder) {
    // Only direct subfolders that hold a "sequence.txt" count. A levels folder that is missing or
    // cannot be opened gives an empty list, not an error, so callers decide what an empty result
    // means.
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(levelsFolder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory() && fs::exists(it->path() / kSequenceFile))
            folders.push_back(it->path());
    // Directory iteration has no set order; sorting keeps the order of the generated files the
    // same from one machine to another.
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool ReadSequence(const fs::path& folder, SequenceDescription& sequence, std::string& error) {
    const std::string path = (folder / kSequenceFile).string();
    bool read = false;
    const std::string text = ReadText(path, read);
    if (!read) {
        error = path + ": cannot be read";
        return false;
    }
    return ParseSequenceDescription(path, text, sequence, error);
}

// Stops at the first failure and leaves in built whatever was finished before it, so a caller must
// drop built when this returns false.
bool BuildSequence(const fs::path& folder, BuiltSequence& built, CriticalLevelCheck& check, std::string& error) {
    if (!ReadSequence(folder, built.description, error))
        return false;
    for (size_t i = 0; i < built.description.levels.size(); ++i) {
        const std::string& name = built.description.levels[i];
        const fs::path levelFolder = folder / name;
        const std::string path = (levelFolder / kLevelFile).string();
        bool read = false;
        const std::string text = ReadText(path, read);
        if (!read) {
            // The complaint points at the line of "sequence.txt" that names the level, since that
            // is where a misspelt name would be corrected; the missing path follows it.
            error = (folder / kSequenceFile).string() + ":" + std::to_string(built.description.levelLines[i]) +
                    ": no description " + path;
            return false;
        }
        CompiledLevel level;
        // Passing the check makes a critical finding a compile failure, so a level that gets past
        // here has its "check passed" byte set.
        if (!CompileLevelDescription(path, text, name, level, error, check.For(name)))
            return false;
        std::vector<std::string> scripts;
        for (const ListedScript& script : level.scripts) {
            // The text is stored before the flag is tested; this does no harm because a failed
            // read leaves the function and the local list goes with it.
            scripts.push_back(ReadText((levelFolder / script.name).string(), read));
            if (!read) {
                error = path + ":" + std::to_string(script.line) + ": no script " + script.name + " beside it";
                return false;
            }
        }
        // Both lists grow together, and only once the level and all its scripts are in hand, which
        // keeps their indexes matched.
        built.levels.push_back(std::move(level));
        built.scriptTexts.push_back(std::move(scripts));
    }
    return true;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A folder of its own for packing, under the system's temporary folder.
bool MakeWorkFolder(std::string& work) {
    // mkdtemp creates the folder and replaces the six X characters in place with a unique suffix,
    // so it needs a writable buffer rather than a constant. Two builds running at once therefore
    // get separate folders.
    std::string pattern = (fs::temp_directory_path() / "kelto-databuild-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    work = pattern;
    return true;
}

// The entries of the content folder packed by the game's container writer;
// the work folder is removed. Empty when anything failed (written false included).
std::vector<uint8_t> PackContent(const std::string& work, const std::string& content,
                                 const std::vector<std::string>& entries, bool written) {
    std::vector<uint8_t> packed;
    // From here on the steps are chained through written: after one failure the later ones are
    // skipped, but control still reaches the removal below.
    written = written && OsCreateDirectories(OsJoinPath(work, "parts"));
    {
        // The inner block ends the container's life before the work folder, which holds its
        // "parts" folder, is deleted.
        CContainer container(OsJoinPath(work, "parts"));
        for (const std::string& entry : entries)
            written = written && container.AddFile(content, entry.c_str()) == 1;
        const std::string path = OsJoinPath(work, "packed.rcf");
        // The packed file lies inside the work folder, so its bytes have to be read into memory
        // before the removal.
        written = written && container.WriteContainer(path) == 1 && OsReadFile(path, packed);
    }
    std::error_code error;
    // Removal uses the error code form so that a leftover folder neither throws nor spoils a good
    // result.
    fs::remove_all(work, error);
    return written ? packed : std::vector<uint8_t>();
}

// The sequence's container with this identity, packed by the game's
// container writer in a folder of its own; empty when it cannot be made.
std::vector<uint8_t> PackSequence(const BuiltSequence& sequence, const std::string& identity) {
    // Once the work folder exists, only PackContent removes it. An early return added below this
    // point would leave the folder behind, which is why failures are carried in written instead.
    std::string work;
    if (!MakeWorkFolder(work))
        return {};
    const std::string content = OsJoinPath(work, "content");
    bool written = OsCreateDirectories(content);

    const std::string& name = sequence.description.name;
    CLevelCollection collection(name.c_str());
    // A description longer than the collection's buffer is cut to fit and still ends in a zero.
    std::snprintf(collection.description, sizeof collection.description, "%s",
                  sequence.description.description.c_str());
    // "Sequence.seq" comes first in the container although its file is written last. The list
    // holds names only; the files need to exist by the time PackContent runs.
    std::vector<std::string> entries = {"Sequence.seq"};
    // A sequence of multiplayer levels is a multiplayer sequence.
    bool multiplayer = !sequence.levels.empty();
    for (size_t i = 0; i < sequence.levels.size(); ++i) {
        const std::string& levelName = sequence.description.levels[i];
        const CompiledLevel& level = sequence.levels[i];
        LevelHeader header{};
        // The player count is read back from the compiled bytes, as CompiledLevel does not carry
        // it separately.
        ByteReader reader(std::span<const uint8_t>(level.file));
        ReadLevelHeader(reader, header);
        // One level for a single player is enough to make the whole sequence single-player:
        // maximums of 4 and 1 give false, 4 and 2 give true.
        multiplayer = multiplayer && header.maxPlayers > 1;
        collection.AddLevel(levelName.c_str(), -1, 0);
        const std::string folder = OsJoinPath(content, levelName);
        std::string listed;
        for (const ListedScript& script : level.scripts)
            listed += script.name + "\n";
        // "scripts.inf" holds one script name per line, in the order the description lists them; a
        // level without scripts gets an empty file.
        const std::vector<uint8_t> list = Bytes(listed);
        written = written && OsCreateDirectories(folder) &&
                  OsWriteFile(OsJoinPath(folder, levelName + ".lvl"), level.file.data(), level.file.size()) &&
                  OsWriteFile(OsJoinPath(folder, "scripts.inf"), list.data(), list.size());
        // Entry names join folder and file with a backslash, so a level "Intro" becomes
        // "Intro\Intro.lvl". They are collected even after a failed write, because PackContent
        // then ignores them.
        entries.push_back(levelName + "\\" + levelName + ".lvl");
        entries.push_back(levelName + "\\scripts.inf");
        for (size_t s = 0; s < level.scripts.size(); ++s) {
            const std::vector<uint8_t> bytes = Bytes(sequence.scriptTexts[i][s]);
            written = written && OsWriteFile(OsJoinPath(folder, level.scripts[s].name), bytes.data(), bytes.size());
            entries.push_back(levelName + "\\" + level.scripts[s].name);
        }
    }
    // The packed blocks: the display name, the identity and the single-player flag.
    ByteWriter seq;
    // The collection's own blocks go first, then three tagged values: each is a 32-bit tag
    // followed by counted text or, for the last, a 32-bit number.
    collection.WriteSequenceBlocks(seq);
    seq.WriteU32(kSequenceTagDisplayName);
    seq.WriteCountedText(name);
    seq.WriteU32(kSequenceTagIdentity);
    seq.WriteCountedText(identity);
    seq.WriteU32(kSequenceTagSingleplayer);
    // The flag is the reverse of multiplayer, so a sequence without levels is written as
    // single-player with 1.
    seq.WriteU32(multiplayer ? 0 : 1);
    written = written && OsWriteFile(OsJoinPath(content, "Sequence.seq"), seq.GetBytes().data(), seq.GetSize());

    return PackContent(work, content, entries, written);
}

// A level template's container: its level file named like the template,
// "scripts.inf" and the scripts, at the top, as they land in a level folder.
std::vector<uint8_t> PackTemplate(const std::string& name, const CompiledLevel& level,
                                  const std::vector<std::string>& scriptTexts) {
    // As in PackSequence, every path after the work folder is made has to end in PackContent,
    // which deletes it.
    std::string work;
    if (!MakeWorkFolder(work))
        return {};
    const std::string content = OsJoinPath(work, "content");
    std::string listed;
    for (const ListedScript& script : level.scripts)
        listed += script.name + "\n";
    const std::vector<uint8_t> list = Bytes(listed);
    bool written = OsCreateDirectories(content) &&
                   OsWriteFile(OsJoinPath(content, name + ".lvl"), level.file.data(), level.file.size()) &&
                   OsWriteFile(OsJoinPath(content, "scripts.inf"), list.data(), list.size());
    // Entries carry no folder prefix here, unlike those of a sequence, and there is no
    // "Sequence.seq".
    std::vector<std::string> entries = {name + ".lvl", "scripts.inf"};
    for (size_t s = 0; s < level.scripts.size(); ++s) {
        const std::vector<uint8_t> bytes = Bytes(scriptTexts[s]);
        written = written && OsWriteFile(OsJoinPath(content, level.scripts[s].name), bytes.data(), bytes.size());
        entries.push_back(level.scripts[s].name);
    }
    return PackContent(work, content, entries, written);
}

}  // namespace

std::string BuiltInLevelsFolder() { return KELTO_LEVELS_FOLDER; }

// Matches the name given inside the description, not the folder's name. Sequences that fail to
// parse are passed over silently, and if two share a name the first folder in name order wins. An
// empty result can mean no match or a sequence without levels.
std::vector<std::string> BuiltInLevelNames(const std::string& sequence, const std::string& levelsFolder) {
    for (const fs::path& folder : SequenceFolders(levelsFolder)) {
        SequenceDescription description;
        std::string error;
        if (ReadSequence(folder, description, error) && description.name == sequence)
            return description.levels;
    }
    return {};
}

bool AppendLevelFiles(std::vector<GeneratedFile>& files, const std::string& levelsFolder, CriticalLevelCheck* check) {
    std::unique_ptr<CriticalLevelCheck> own;
    // Without a caller's check one is created here, and own keeps it alive until the function
    // returns. A caller that passes its own can share it between this function and
    // AppendLevelTemplates.
    if (!check)
        check = (own = std::make_unique<CriticalLevelCheck>()).get();
    // Results gather here first, so a failure in a later sequence leaves the caller's list
    // untouched.
    std::vector<GeneratedFile> made;
    const std::vector<fs::path> folders = SequenceFolders(levelsFolder);
    // Finding no sequence at all is an error, whereas AppendLevelTemplates accepts an empty
    // folder.
    if (folders.empty()) {
        std::fprintf(stderr, "databuild: no sequence below %s\n", levelsFolder.c_str());
        return false;
    }
    for (const fs::path& folder : folders) {
        BuiltSequence sequence;
        std::string error;
        if (!BuildSequence(folder, sequence, *check, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        // The built-in identity: '2' and the name.
        std::vector<uint8_t> packed = PackSequence(sequence, "2" + sequence.description.name);
        if (packed.empty()) {
            std::fprintf(stderr, "databuild: cannot pack the sequence %s\n", sequence.description.name.c_str());
            return false;
        }
        made.push_back({"LevelCollections\\" + sequence.description.name + ".rcf", std::move(packed)});
    }
    for (GeneratedFile& file : made)
        files.push_back(std::move(file));
    return true;
}

std::vector<uint8_t> PackWorkshopSequence(const std::string& name, uint64_t itemId, const std::string& levelsFolder) {
    for (const fs::path& folder : SequenceFolders(levelsFolder)) {
        SequenceDescription description;
        std::string error;
        // Parsing alone is enough to find the name, so other sequences are not compiled or
        // checked, and a broken one among them does not stop this one.
        if (!ReadSequence(folder, description, error) || description.name != name)
            continue;
        BuiltSequence sequence;
        CriticalLevelCheck check;
        if (!BuildSequence(folder, sequence, check, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return {};
        }
        // A Workshop item's identity: '1' and the item id.
        std::vector<uint8_t> packed = PackSequence(sequence, "1" + std::to_string(itemId));
        // A package of exactly the limit is accepted. When packing itself failed, the message
        // shows 0 bytes.
        if (packed.empty() || packed.size() > size_t(kWorkshopPackageLimit)) {
            std::fprintf(stderr, "databuild: cannot pack the sequence %s as a Workshop item (%zu bytes)\n",
                         name.c_str(), packed.size());
            return {};
        }
        return packed;
    }
    std::fprintf(stderr, "databuild: no sequence %s below %s\n", name.c_str(), levelsFolder.c_str());
    return {};
}

bool WriteWorkshopPackage(const std::string& name, uint64_t itemId, const std::string& installFolder,
                          const std::string& levelsFolder) {
    // The game reads only containers whose names it takes from an install folder.
    const std::string container = name + ".rcf";
    // The name is tested before the costly build. The length includes the extension, so a name of
    // 10 characters counts as 14, and it has to stay below the limit, not reach it.
    if (itemId == 0 || !IsSafePathName(container) || !IsAsciiOnly(container) ||
        container.size() >= kWorkshopContainerNameLimit) {
        std::fprintf(stderr, "databuild: no Workshop item id or a sequence name %s the game does not read\n",
                     name.c_str());
        return false;
    }
    const std::vector<uint8_t> packed = PackWorkshopSequence(name, itemId, levelsFolder);
    const std::string path = OsJoinPath(installFolder, container);
    // The install folder is created only after packing has succeeded, so a failed build does not
    // touch it. In that case this message follows the more exact one already printed by
    // PackWorkshopSequence.
    if (packed.empty() || !OsCreateDirectories(installFolder) || !OsWriteFile(path, packed.data(), packed.size())) {
        std::fprintf(stderr, "databuild: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string LevelTemplatesFolder() { return KELTO_TEMPLATES_FOLDER; }

// A template is a single level whose name is its folder's name. A missing or empty templates
// folder appends nothing and still returns true; any template that fails makes the whole call fail
// with the caller's list unchanged.
bool AppendLevelTemplates(std::vector<GeneratedFile>& files, const std::string& templatesFolder,
                          CriticalLevelCheck* check) {
    std::unique_ptr<CriticalLevelCheck> own;
    if (!check)
        check = (own = std::make_unique<CriticalLevelCheck>()).get();
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(templatesFolder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory() && fs::exists(it->path() / kLevelFile))
            folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    std::vector<GeneratedFile> made;
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        const std::string path = (folder / kLevelFile).string();
        bool read = false;
        const std::string text = ReadText(path, read);
        CompiledLevel level;
        std::string reason;
        // A failed read skips the compiler, so reason is still empty then and the message below
        // has to be chosen by the read flag.
        if (!read || !CompileLevelDescription(path, text, name, level, reason, check->For(name))) {
            // The joined string is a temporary that lives until the end of the full expression, so
            // its pointer stays valid throughout the fprintf call.
            std::fprintf(stderr, "%s\n", read ? reason.c_str() : (path + ": cannot be read").c_str());
            return false;
        }
        std::vector<std::string> scripts;
        for (const ListedScript& script : level.scripts) {
            scripts.push_back(ReadText((folder / script.name).string(), read));
            if (!read) {
                std::fprintf(stderr, "%s:%d: no script %s beside it\n", path.c_str(), int(script.line),
                             script.name.c_str());
                return false;
            }
        }
        // Packing starts only when all scripts have been read, which keeps scripts at the same
        // length and order as level.scripts, as PackTemplate indexes both together.
        std::vector<uint8_t> packed = PackTemplate(name, level, scripts);
        if (packed.empty()) {
            std::fprintf(stderr, "databuild: cannot pack the level template %s\n", name.c_str());
            return false;
        }
        made.push_back({"LevelTemplates\\" + name + ".rcf", std::move(packed)});
    }
    for (GeneratedFile& file : made)
        files.push_back(std::move(file));
    return true;
}
