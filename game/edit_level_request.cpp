/*
 * Turns the text of an environment variable into a checked pair of sequence and level names, then
 * makes sure both exist on disk. ReadEditLevelRequest fetches the text and passes it to
 * ParseEditLevel, which narrows what ParsePlayLevel accepts. PrepareEditLevel works from the
 * outside in: the sequence folder, then its list of levels, then the level itself. It does not
 * repeat the name checks, so it must be given a request that has passed them.
 */
#include "game/edit_level_request.h"

#include "engine/core/log.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/sequence_folders.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

bool ParseEditLevel(const std::string& text, PlayLevelRequest& out, std::string& error) {
    if (!ParsePlayLevel(text, out, error))
        return false;
    if (!IsLevelFolderName(out.collectionName) || !IsLevelFolderName(out.levelName)) {
        error = "a name that cannot be a folder of the modding folder";
    } else if (IsBuiltInCollectionName(out.collectionName, 0) || std::string(out.collectionName) == kMainMenuCollectionName) {
        error = std::string(out.collectionName) + " is a sequence of the game's own";
    } else {
        return true;
    }
    // Cleared only now, because the error text above is built from the rejected name.
    out = PlayLevelRequest{};
    return false;
}

int32_t ReadEditLevelRequest(PlayLevelRequest& out, std::string& error) {
    out = PlayLevelRequest{};
    const std::string text = OsGetEnv("KELTO_EDIT_LEVEL");
    // An empty value counts as unset, and the other variables are then not looked at.
    if (text.empty())
        return 0;
    for (const char* other : {"KELTO_PLAY_LEVEL", "KELTO_HOST", "KELTO_JOIN"}) {
        if (!OsGetEnv(other).empty()) {
            error = std::string("set beside ") + other;
            return -1;
        }
    }
    return ParseEditLevel(text, out, error) ? 1 : -1;
}

bool PrepareEditLevel(const PlayLevelRequest& wanted, std::string& error) {
    const std::string name = wanted.collectionName;
    CLevelCollection sequence(name);
    const std::string folder = ModItemFolder(name);
    if (folder.empty()) {
        error = "no modding folder";
        return false;
    }
    if (OsGetPathKind(folder) == OsPathKind::Missing) {
        if (!MakeSequenceFolder(sequence)) {
            error = "the sequence " + name + " could not be made";
            return false;
        }
        LogMessagef("KELTO_EDIT_LEVEL made the sequence %s", name.c_str());
    } else if (!sequence.ReadSequenceFile(SequenceFilePath(name), name)) {
        // A folder of the user's that is no sequence is not turned into one.
        error = folder + " holds no readable Sequence.seq";
        return false;
    }
    // The level folders the user added outside the game count, as in the browser.
    SyncLevelsWithFolders(sequence, 1);
    // Looked up after the sync, so a level folder the user copied in is found and not filled from
    // the template.
    if (sequence.FindLevel(wanted.levelName) >= 0)
        return true;
    const std::string levelFolder = ModItemFilePath(name, wanted.levelName);
    // A path that exists although the sync did not list it stops here, before AddLevel or the
    // template can touch it.
    if (OsGetPathKind(levelFolder) != OsPathKind::Missing) {
        error = levelFolder + " is in the way: it holds no level file";
        return false;
    }
    // The template is filled in only once AddLevel has succeeded.
    if (!sequence.AddLevel(wanted.levelName, -1, 1) ||
        !FillLevelFromTemplate(sequence, kNoTemplateName, wanted.levelName)) {
        error = "the level " + name + "/" + wanted.levelName + " could not be made";
        return false;
    }
    LogMessagef("KELTO_EDIT_LEVEL made the level %s/%s from %s", name.c_str(), wanted.levelName, kNoTemplateName);
    return true;
}
