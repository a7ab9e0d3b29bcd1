/*
 * Deletes, copies and renames small trees of real files below a temporary folder, and checks both
 * the answer of each operation and what is left on disk. A test builds its input with Write or
 * MakeTree, runs an operation, then compares the sorted listing from Tree and the bytes from Read
 * with what should remain. Failures are provoked with links, permission bits and two fault hooks,
 * one for saving and one for listing folders. A hook stays set after the call that installs it, so
 * the test has to clear it again.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/folder_operations.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/files/folder_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder below root, as relative paths ("a/", "a/b.lvl"), links included.
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep a bad root from throwing here: a missing folder gives an empty
    // list, just as an empty folder does. The iterator does not descend into links to folders, so
    // nothing behind a link is listed.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).string();
        // is_directory looks through a link, so without the is_symlink test a link to a folder
        // would get the slash of a real folder.
        names.push_back(it->is_directory() && !it->is_symlink() ? relative + "/" : relative);
    }
    // Folders are read in no fixed order. The sort goes by byte value, and expected lists must be
    // written that way: "A.lvl.bak" comes before "A/" because '.' is 0x2E and '/' is 0x2F, and
    // capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class FolderOperationsTest : public FolderTest {
protected:
    std::string Path(const std::string& relative) const { return temp / relative; }

    // tree/: a, b, sub/c, sub/deeper/d
    std::string MakeTree(const std::string& name = "tree") {
        // Each file holds its own letter, so a mixed-up copy shows. A second call with the same
        // name puts back missing files but removes no extra ones.
        Write(Path(name + "/a"), "A");
        Write(Path(name + "/b"), "B");
        Write(Path(name + "/sub/c"), "C");
        Write(Path(name + "/sub/deeper/d"), "D");
        return Path(name);
    }
};

TEST_F(FolderOperationsTest, DeleteFolderTreeWithAndWithoutRecursion) {
    const std::string tree = MakeTree();
    EXPECT_EQ(DeleteFolderTree(tree, 0), 1u);
    EXPECT_EQ(Tree(tree), (std::vector<std::string>{"sub/", "sub/c", "sub/deeper/", "sub/deeper/d"}))
        << "without recursion the sub-folders stay whole";
    MakeTree();
    EXPECT_EQ(DeleteFolderTree(tree + "/", 1), 1u);
    EXPECT_TRUE(Tree(tree).empty());
    // Tree also gives an empty list for a missing folder, so the check above does not yet show
    // that the root was kept.
    EXPECT_TRUE(OsDirectoryExists(tree)) << "the folder itself stays";
    EXPECT_EQ(DeleteFolderTree(Path("missing"), 1), 1u) << "nothing to delete";
    EXPECT_EQ(DeleteFolderTree("", 1), 0u) << "an unset root is never scanned";
}

TEST_F(FolderOperationsTest, DeletingATreeNeverFollowsALinkOutOfIt) {
    const std::string outside = MakeTree("outside");
    const std::string tree = MakeTree();
    // Two links at the top and one a level down, so the recursive step is tested too. Following a
    // folder link would delete files of the outside tree.
    fs::create_directory_symlink(outside, tree + "/linked folder");
    fs::create_symlink(outside + "/a", tree + "/linked file");
    fs::create_directory_symlink(outside, tree + "/sub/deep link");
    const std::vector<std::string> before = Tree(outside);

    EXPECT_EQ(DeleteFolderTree(tree, 1), 1u);
    EXPECT_TRUE(Tree(tree).empty()) << "the links themselves are gone";
    EXPECT_EQ(Tree(outside), before);
    EXPECT_EQ(Read(outside + "/a"), "A");

    fs::create_directory_symlink(outside, Path("link to outside"));
    EXPECT_EQ(DeleteFolderTree(Path("link to outside"), 1), 0u) << "a tree that is a link is refused";
    // With a slash at the end the system resolves the link and reports the folder behind it, so a
    // link check on the path as given would miss it. The refusal has to hold for this spelling as
    // well.
    EXPECT_EQ(DeleteFolderTree(Path("link to outside/"), 1), 0u);
    EXPECT_EQ(Tree(outside), before);
}

TEST_F(FolderOperationsTest, DeleteFolderTreeGoesOnPastAFailure) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    const std::string tree = MakeTree();
    Write(tree + "/locked/kept");
    // Mode 0500 lets the folder be listed and entered but not changed, so kept cannot be removed,
    // nor can locked, which is not empty. Write permission is given back below for the cleanup.
    chmod((tree + "/locked").c_str(), 0500);
    EXPECT_EQ(DeleteFolderTree(tree, 1), 0u);
    chmod((tree + "/locked").c_str(), 0700);
    EXPECT_EQ(Tree(tree), (std::vector<std::string>{"locked/", "locked/kept"})) << "everything else went";
}

TEST_F(FolderOperationsTest, DeleteFilesTreeDeletesExactNamesOnly) {
    const std::string tree = Path("item");
    // The exact name at three depths, mixed with near misses. Scripts.inf and scripts.inf are two
    // files only on a case-sensitive file system, which this test needs.
    for (const char* file : {"scripts.inf", "Scripts.inf", "scripts.inf.bak", "L1/scripts.inf", "L1/level.lvl",
                             "L2/deep/scripts.inf", "extractable.bin"})
        Write(tree + "/" + file);
    fs::create_directories(tree + "/scripts.inf.d");
    DeleteFilesTree(tree, "scripts.inf", 0);
    EXPECT_FALSE(Exists(tree + "/scripts.inf"));
    EXPECT_TRUE(Exists(tree + "/L1/scripts.inf")) << "no recursion asked";
    DeleteFilesTree(tree, "scripts.inf", 1);
    DeleteFilesTree(tree, "extractable.bin", 1);
    EXPECT_EQ(Tree(tree), (std::vector<std::string>{"L1/", "L1/level.lvl", "L2/", "L2/deep/", "Scripts.inf",
                                                    "scripts.inf.bak", "scripts.inf.d/"}));
    DeleteFilesTree(Path("missing"), "x", 1);
    DeleteFilesTree("", "x", 1);
}

TEST_F(FolderOperationsTest, CopyFolderTreeCopiesAndReplaces) {
    const std::string tree = MakeTree();
    Write(Path("copy/a"), "old A");
    Write(Path("copy/kept"), "K");
    // The target exists, so create 0 is enough although copy/sub is not there yet. The copy
    // merges: kept has no counterpart in the source and survives.
    EXPECT_EQ(CopyFolderTree(tree, Path("copy"), 1, 0), 1u) << "create is for the target, not its sub-folders";
    EXPECT_EQ(Tree(Path("copy")),
              (std::vector<std::string>{"a", "b", "kept", "sub/", "sub/c", "sub/deeper/", "sub/deeper/d"}));
    EXPECT_EQ(Read(Path("copy/a")), "A") << "replaced";
    EXPECT_EQ(Read(Path("copy/sub/deeper/d")), "D");

    EXPECT_EQ(CopyFolderTree(tree, Path("flat"), 0, 1), 1u);
    EXPECT_EQ(Tree(Path("flat")), (std::vector<std::string>{"a", "b"})) << "files only without recursion";
}

TEST_F(FolderOperationsTest, CopyFolderTreeRefusals) {
    const std::string tree = MakeTree();
    fs::create_directories(Path("empty"));
    Write(Path("file"));
    struct Case {
        const char* what;
        std::string source;
        std::string target;
        uint32_t create;
        uint32_t answer;
        bool targetMade;
    };
    // An empty source still answers 1 and makes its target, so success does not mean that a file
    // was copied. A missing source makes no target. Only the last part of a target path may be
    // created: no/parent fails because no does not exist.
    const Case cases[] = {
        {"a missing target without create", tree, Path("new1"), 0, 0, false},
        {"a missing target with create", tree, Path("new2"), 1, 1, true},
        {"an empty source", Path("empty"), Path("new3"), 1, 1, true},
        {"a missing source", Path("missing"), Path("new4"), 1, 0, false},
        {"a file as source", Path("file"), Path("new5"), 1, 0, false},
        {"a file as target", tree, Path("file"), 1, 0, false},
        {"a target whose parent is missing", tree, Path("no/parent"), 1, 0, false},
        {"no source", "", Path("new6"), 1, 0, false},
        {"no target", tree, "", 1, 0, false},
        // A copy onto itself would read each file as it replaces it.
        {"the source itself", tree, tree, 1, 0, true},
        {"the source by another spelling", tree, tree + "/.", 1, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyFolderTree(c.source, c.target, 1, c.create), c.answer) << c.what;
        if (!c.target.empty() && c.target != Path("file")) {
            EXPECT_EQ(OsDirectoryExists(c.target), c.targetMade) << c.what;
        }
    }
}

TEST_F(FolderOperationsTest, ASubFolderThatFailsFailsTheCopy) {
    const std::string tree = MakeTree();
    fs::create_directories(Path("copy"));
    Write(Path("copy/sub"), "a file where the sub-folder goes");
    EXPECT_EQ(CopyFolderTree(tree, Path("copy"), 1, 1), 0u);
    EXPECT_EQ(Read(Path("copy/sub")), "a file where the sub-folder goes");

    if (geteuid() != 0) {
        // Mode 0 stops the file from being opened for reading, except by root. It lies two folders
        // down, so the failure has to travel from sub/deeper through sub up to the answer.
        chmod((tree + "/sub/deeper/d").c_str(), 0);
        EXPECT_EQ(CopyFolderTree(tree, Path("copy2"), 1, 1), 0u) << "an unreadable file deep down";
        chmod((tree + "/sub/deeper/d").c_str(), 0600);
    }
}

TEST_F(FolderOperationsTest, CopyingNeverFollowsALinkOutOfTheTrees) {
    const std::string outside = MakeTree("outside");
    const std::string tree = MakeTree();
    fs::create_directory_symlink(outside, tree + "/linked folder");
    fs::create_symlink(outside + "/a", tree + "/linked file");
    EXPECT_EQ(CopyFolderTree(tree, Path("copy"), 1, 1), 1u);
    EXPECT_EQ(Tree(Path("copy")), (std::vector<std::string>{"a", "b", "sub/", "sub/c", "sub/deeper/", "sub/deeper/d"}))
        << "links in the source are passed over";

    // A link in the target is replaced as itself, never written through.
    Write(tree + "/b", "new B");
    fs::remove(Path("copy/b"));
    // copy/b now points at outside/b. Opening it for writing would turn the outside "B" into "new
    // B"; the copy must put a plain file in the link's place instead.
    fs::create_symlink(outside + "/b", Path("copy/b"));
    fs::create_directory_symlink(outside, Path("copy2"));
    EXPECT_EQ(CopyFolderTree(tree, Path("copy"), 0, 0), 1u);
    EXPECT_EQ(OsGetPathKind(Path("copy/b")), OsPathKind::File);
    EXPECT_EQ(Read(Path("copy/b")), "new B");
    EXPECT_EQ(CopyFolderTree(tree, Path("copy2"), 1, 1), 0u) << "a target that is a link is refused";
    // fs::remove takes only files and empty folders, so d goes first; then a link takes the place
    // of deeper. The target root is a real folder here, so the link is met only inside the
    // recursion.
    fs::remove(Path("copy/sub/deeper/d"));
    fs::remove(Path("copy/sub/deeper"));
    fs::create_directory_symlink(outside, Path("copy/sub/deeper"));
    EXPECT_EQ(CopyFolderTree(tree, Path("copy"), 1, 0), 0u) << "a sub-folder of the target that is a link";
    EXPECT_EQ(Tree(outside), (std::vector<std::string>{"a", "b", "sub/", "sub/c", "sub/deeper/", "sub/deeper/d"}));
    EXPECT_EQ(Read(outside + "/b"), "B");
    EXPECT_EQ(Read(outside + "/a"), "A");
}

TEST_F(FolderOperationsTest, ACopyIsWholeOrAbsent) {
    const std::string tree = MakeTree();
    Write(Path("copy/a"), "old A");
    struct FailWrites {
        static int Fault(OsSaveStep step, void*) { return step == OsSaveStep::Write ? 28 : 0; }
    };
    // The hook returns nonzero for the writing step, which makes that step fail, and 0 for the
    // others. It is cleared right after the copy, with the answer kept in a variable, so that no
    // check runs while it is set.
    OsSetSaveFault(&FailWrites::Fault);
    const uint32_t answer = CopyFolderTree(tree, Path("copy"), 1, 1);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Read(Path("copy/a")), "old A") << "the old file is kept whole";
    EXPECT_EQ(Tree(Path("copy")), std::vector<std::string>{"a"}) << "no temporary file is left";
}

TEST_F(FolderOperationsTest, MoveLevelFilesTreeRenamesALevelThroughout) {
    const std::string tree = Path("item");
    for (const char* file : {"A.lvl", "a.lvl", "A.lvl.bak", "A/A.lvl", "A/script.txt", "Backup/x/A.lvl",
                             "\xC3\xA4/A.lvl", "B/B.lvl"})
        Write(tree + "/" + file, file);
    EXPECT_EQ(MoveLevelFilesTree(tree, "A", "C"), 1u);
    EXPECT_EQ(Tree(tree), (std::vector<std::string>{"A.lvl.bak", "A/", "A/C.lvl", "A/script.txt", "B/", "B/B.lvl",
                                                    "Backup/", "Backup/x/", "Backup/x/C.lvl", "C.lvl", "a.lvl",
                                                    "\xC3\xA4/", "\xC3\xA4/A.lvl"}))
        << "a.lvl, A.lvl.bak and the folder with a non-ASCII name are left alone";
    EXPECT_EQ(Read(tree + "/A/C.lvl"), "A/A.lvl");
    EXPECT_EQ(MoveLevelFilesTree(tree, "C.lvl", "D"), 1u) << "the old name may carry the extension";
    EXPECT_TRUE(Exists(tree + "/D.lvl"));
}

TEST_F(FolderOperationsTest, MoveLevelFilesTreeNeverReplacesAFile) {
    const std::string tree = Path("item");
    Write(tree + "/A.lvl", "level A");
    Write(tree + "/B.lvl", "level B");
    Write(tree + "/z/A.lvl", "deeper A");
    // The rename collides with B.lvl at the top. In name order 0 comes before A.lvl and z after
    // it, so there is a file to rename on either side of the collision.
    Write(tree + "/0/A.lvl", "renamed before the failure");
    EXPECT_EQ(MoveLevelFilesTree(tree, "A", "B"), 0u);
    EXPECT_EQ(Read(tree + "/A.lvl"), "level A");
    EXPECT_EQ(Read(tree + "/B.lvl"), "level B");
    EXPECT_EQ(Read(tree + "/z/A.lvl"), "deeper A") << "the scan stops at the first failure";
    EXPECT_EQ(Tree(tree + "/0"), std::vector<std::string>{"A.lvl"}) << "what was renamed is renamed back";
    EXPECT_EQ(Read(tree + "/0/A.lvl"), "renamed before the failure");
}

TEST_F(FolderOperationsTest, MoveLevelFilesTreeRefusals) {
    const std::string tree = Path("item");
    Write(tree + "/A.lvl", "level A");
    const char* refused[] = {"", "../A", "x/y", "a\\b"};
    for (const char* name : refused) {
        EXPECT_EQ(MoveLevelFilesTree(tree, "A", name), 0u) << name;
        EXPECT_EQ(Read(tree + "/A.lvl"), "level A") << name;
    }
    EXPECT_EQ(MoveLevelFilesTree("", "A", "B"), 0u);
    fs::create_directory_symlink(tree, Path("link"));
    EXPECT_EQ(MoveLevelFilesTree(Path("link"), "A", "B"), 0u);
    EXPECT_EQ(MoveLevelFilesTree(Path("missing"), "A", "B"), 1u) << "an empty scan";
}

// Makes the one folder unreadable, as a folder without permission is, for
// as long as it lives (root reads every folder, so permissions cannot show it).
class UnreadableFolder {
public:
    // The hook keeps the address of this object, so the object must stay where it is until the
    // destructor runs. The destructor clears the hook rather than restoring an earlier one, so two
    // of these must not overlap.
    explicit UnreadableFolder(std::string path) : path(std::move(path)) { OsSetListFault(&Fault, this); }
    ~UnreadableFolder() { OsSetListFault(nullptr); }

private:
    static int Fault(const std::string& folder, void* context) {
        std::string asked = folder;
        // The folder may be asked for with slashes at the end, so "tree/sub/" is cut to "tree/sub"
        // before the comparison; the size check keeps "/" itself. The stored path is not cut and
        // must come without them.
        while (asked.size() > 1 && asked.back() == '/')
            asked.pop_back();
        return asked == static_cast<UnreadableFolder*>(context)->path ? EACCES : 0;
    }
    std::string path;
};

TEST_F(FolderOperationsTest, AFolderThatCannotBeReadFailsTheOperation) {
    struct Case {
        const char* what;
        const char* unreadable;  // relative to the tree
        uint32_t (*operation)(const std::string& tree, const std::string& scratch);
        std::vector<std::string> treeAfter;
    };
    const std::vector<std::string> whole = {"a", "b", "sub/", "sub/c", "sub/deeper/", "sub/deeper/d"};
    // The second row shows that deleting goes on past the unreadable folder: a, b and sub/c go,
    // deeper and its parent stay. In the last row the tree has no a.lvl, so the 0 comes from the
    // folder that could not be listed.
    const Case cases[] = {
        {"deleting a tree that cannot be read", "",
         [](const std::string& tree, const std::string&) { return DeleteFolderTree(tree, 1); }, whole},
        {"deleting a tree with a sub-folder that cannot be read", "sub/deeper",
         [](const std::string& tree, const std::string&) { return DeleteFolderTree(tree, 1); },
         {"sub/", "sub/deeper/", "sub/deeper/d"}},
        {"copying from a sub-folder that cannot be read", "sub/deeper",
         [](const std::string& tree, const std::string& scratch) { return CopyFolderTree(tree, scratch, 1, 1); },
         whole},
        {"copying from a source that cannot be read", "",
         [](const std::string& tree, const std::string& scratch) { return CopyFolderTree(tree, scratch, 1, 1); },
         whole},
        {"renaming a level in a tree with a sub-folder that cannot be read", "sub",
         [](const std::string& tree, const std::string&) { return MoveLevelFilesTree(tree, "a", "z"); }, whole},
    };
    for (const Case& c : cases) {
        fs::remove_all(Path("tree"));
        fs::remove_all(Path("scratch"));
        const std::string tree = MakeTree();
        std::string unreadable = tree;
        if (*c.unreadable)
            unreadable += std::string("/") + c.unreadable;
        uint32_t answer;
        {
            UnreadableFolder closed(unreadable);
            answer = c.operation(tree, Path("scratch"));
        }
        EXPECT_EQ(answer, 0u) << c.what;
        EXPECT_EQ(Tree(tree), c.treeAfter) << c.what;
    }
    // Readable again, the same rename goes through.
    Write(Path("tree/sub/a.lvl"));
    EXPECT_EQ(MoveLevelFilesTree(Path("tree"), "a", "z"), 1u);
    EXPECT_TRUE(Exists(Path("tree/sub/z.lvl")));
}

TEST_F(FolderOperationsTest, CopyUserFileIsBounded) {
    Write(Path("src"), "bytes");
    EXPECT_TRUE(CopyUserFile(Path("src"), Path("dst")));
    EXPECT_EQ(Read(Path("dst")), "bytes");
    EXPECT_FALSE(CopyUserFile(Path("missing"), Path("dst2")));
    fs::create_directories(Path("folder"));
    EXPECT_FALSE(CopyUserFile(Path("folder"), Path("dst3")));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // here, so a copy that opened it that way would hang the test.
    mkfifo(Path("pipe").c_str(), 0600);
    EXPECT_FALSE(CopyUserFile(Path("pipe"), Path("dst4"))) << "no wait for a writer";
    EXPECT_FALSE(Exists(Path("dst2")) || Exists(Path("dst3")) || Exists(Path("dst4")));
}
