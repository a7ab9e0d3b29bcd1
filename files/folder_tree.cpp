/*
 * Builds the game's file and folder paths as text from the roots the engine supplies. Small
 * helpers join the parts and pass "" on, so a step that fails early makes the whole answer "". The
 * disk is touched only where a folder is created, tested for, or cleaned up after a process that
 * has ended. One process-wide override redirects the editor's folder; paths are formed anew on
 * each call, so it affects only those asked for after it is set.
 */
#include "files/folder_tree.h"

#include "engine/core/folders.h"
#include "engine/core/text.h"
#include "files/folder_operations.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

namespace {

constexpr const char* kModdingFolderName = "Modding/";
constexpr const char* kWseFolderName = "WSE/";
constexpr const char* kWslFolderName = "WSL/";
constexpr const char* kEditorRuntimeFolderName = "EditorRuntime/";
constexpr const char* kPatternsFolderName = "Patterns/";

constexpr int32_t kPatternGroupCount = 10;
constexpr int32_t kPatternSlotCount = 9;

// root + "/" + rest, or "" while the root is unset.
std::string InRoot(const std::string& root, const std::string& rest) {
    // Without the empty test an unset root would turn "Modding/" into "/Modding/", a folder at the
    // top of the file system.
    return root.empty() ? std::string() : root + "/" + rest;
}

// The folder, made first when create is set; "" when it cannot be made (a
// file in its place, a missing parent, no permission), so that the failure
// shows at once instead of at some later file operation.
std::string Made(const std::string& folder, uint32_t create) {
    // Only Failed refuses the path; any other answer of the create call lets it through. With
    // create 0 the disk is not asked, so the path may name a folder that is not there.
    if (folder.empty() || (create && OsCreateDirectory(folder) == OsCreateResult::Failed))
        return std::string();
    return folder;
}

// base + tail, or "" when base is "".
std::string Then(const std::string& base, const std::string& tail) {
    return base.empty() ? std::string() : base + tail;
}

}  // namespace

bool IsSafePathName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

std::string ChildPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string ModdingFolder() { return InRoot(UserFolder(), kModdingFolderName); }

std::string ModItemFolder(const std::string& item) {
    return IsSafePathName(item) ? Then(ModdingFolder(), item + "/") : std::string();
}

std::string SequenceFilePath(const std::string& item) { return Then(ModItemFolder(item), "Sequence.seq"); }

std::string WorkshopIdFilePath(const std::string& item) { return Then(ModItemFolder(item), "WorkshopItem.txt"); }

std::string PreviewImagePath(const std::string& item) { return Then(ModItemFolder(item), "preview.png"); }

std::string ModItemFilePath(const std::string& item, const std::string& sub) {
    return IsSafePathName(sub) ? Then(ModItemFolder(item), sub + "/") : std::string();
}

// ModItemFilePath checks both names, and its "" passes through Then, so the level name is never
// joined to nothing. Item "Foo" with level "One" gives "Modding/Foo/One/One.lvl" below the user
// folder.
std::string ModLevelFilePath(const std::string& item, const std::string& level) {
    return Then(ModItemFilePath(item, level), level + ".lvl");
}

std::string PresetLibraryPath() { return Then(ModdingFolder(), "PresetLibrary.bin"); }

std::string FavoritesFilePath() { return InRoot(UserFolder(), "favorites.bin"); }
std::string HelpTextsFilePath() { return InRoot(UserFolder(), "helptexts.bin"); }

std::string GameRuntimeFolder(uint32_t create) { return ProcessRuntimeFolder(create != 0); }

void RemoveStaleRuntimeFolders() {
    if (DataFolder().empty())
        return;
    const std::string shared = DataFolder() + "/" + kRuntimeFolderName + "/";
    std::vector<OsFolderEntry> entries;
    if (!OsListFolder(shared, entries))
        return;
    for (const OsFolderEntry& entry : entries) {
        // Only folders named by a process id; whatever else lies there is not ours.
        if (entry.kind != OsPathKind::Directory || entry.name.empty() || entry.name.size() > 9 ||
            entry.name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // At most nine digits get this far, so the largest value is 999999999 and stoi cannot
        // overflow a 32-bit int and throw.
        const int id = std::stoi(entry.name);
        if (id == OsProcessId() || OsProcessRunning(id))
            continue;
        const std::string folder = shared + entry.name + "/";
        // DeleteFolderTree leaves the folder itself, so that is removed separately, and only once
        // its content is gone; otherwise it stays for a later call.
        if (DeleteFolderTree(folder, 1))
            OsRemoveDirectory(folder);
    }
}

// The parent is asked for with 1 whatever create says, because Made fails below a missing parent.
std::string WseFolder(uint32_t create) { return Made(Then(GameRuntimeFolder(1), kWseFolderName), create); }

std::string WslFolder(uint32_t create) { return Made(Then(GameRuntimeFolder(1), kWslFolderName), create); }

namespace {

std::string g_editorRuntimeElsewhere;  // set while this process's editor keeps its steps apart

}  // namespace

void SetEditorRuntimeFolder(const std::string& folder) { g_editorRuntimeElsewhere = folder; }

std::string SharedEditorRuntimeFolder(uint32_t create) {
    return Made(InRoot(DataFolder(), kEditorRuntimeFolderName), create);
}

std::string EditorRuntimeFolder(uint32_t create) {
    return g_editorRuntimeElsewhere.empty() ? SharedEditorRuntimeFolder(create)
                                            : Made(g_editorRuntimeElsewhere, create);
}

std::string EditorSettingsPath(uint32_t create) { return Then(EditorRuntimeFolder(create), "EditorSettings.bin"); }

std::string EditorStateFilePath(int32_t n, uint32_t transform, uint32_t create) {
    const char* stem = transform ? "EditorTransformState" : "EditorState";
    return Then(EditorRuntimeFolder(create), stem + std::to_string(n) + ".lvl");
}

std::string ClipboardFilePath() { return InRoot(DataFolder(), "ppc.bin"); }

std::string PatternFilePath(int32_t group, int32_t slot, uint32_t create) {
    if (group < 0 || group >= kPatternGroupCount || slot < 0 || slot >= kPatternSlotCount)
        return std::string();
    // Group 2 with slot 0 gives "Pattern21.bin". Slot 8 is the last that still yields a digit,
    // '9', and the range test comes before Made so that a refused number creates no folder.
    const std::string name = std::string("Pattern") + char('0' + group) + char('1' + slot) + ".bin";
    return Then(Made(InRoot(DataFolder(), kPatternsFolderName), create), name);
}

uint32_t ModItemExists(const std::string& item) {
    // The path builders take UTF-8, so the stored name is converted first. A refused name comes
    // back as "" and is answered without asking the disk.
    const std::string folder = ModItemFolder(ToWide(item));
    return !folder.empty() && OsDirectoryExists(folder) ? 1u : 0u;
}
