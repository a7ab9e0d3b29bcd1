// A stand-in seam is answered by the running game: only the game's own
// services install seams, and tests (with benchmarks) put fakes in. Any other
// caller of a Set...Seams function would answer the game's questions with
// something that is not the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The source files below root, relative paths with '/', that call a seam
// installer without being allowed to: "path:line".
std::vector<std::string> ForeignSeamInstallers(const fs::path& root) {
    static const std::regex call(R"(\bSet[A-Z][A-Za-z]*Seams\s*\()");
    std::vector<std::string> found;
    std::vector<fs::path> files;
    // Build folders and hidden ones hold no sources of the game.
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.rfind("build", 0) == 0 || name.rfind(".", 0) == 0)
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::directory_entry entry(file);
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        const std::string path = fs::relative(entry.path(), root).generic_string();
        const std::string stem = entry.path().stem().string();
        const bool seamFile = stem.size() > 6 && stem.compare(stem.size() - 6, 6, "_seams") == 0;
        if (path.rfind("tests/", 0) == 0 || path.rfind("bench/", 0) == 0 ||
            path == "game/game_services.cpp" || seamFile)
            continue;
        std::ifstream in(entry.path());
        int32_t number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (line.find("Seams") != std::string::npos && std::regex_search(line, call))
                found.push_back(path + ":" + std::to_string(number));
        }
    }
    return found;
}

TEST(SeamInstallers, OnlyTheGamesServicesAndTestsInstallSeams) {
    // The rule on a small tree first, so that a scan that sees nothing cannot pass.
    TempDir tree;
    const struct {
        const char* path;
        const char* text;
    } files[] = {
        {"game/game_services.cpp", "    SetLevelSeams(this);\n"},
        {"game/level_seams.cpp", "void SetLevelSeams(LevelSeams* seams) {}\n"},
        {"tests/game/x_test.cpp", "SetGameSeams(&fake);\n"},
        {"bench/x.cpp", "SetGameSeams(&seams);\n"},
        {"elements/door.cpp", "// nothing\nint a;\n    SetElementSeams (&mine);\n"},
        {"game/playstate.cpp", "GetLevelSeams().IsFrameReady();\n"},
    };
    for (const auto& file : files) {
        const fs::path path = fs::path(tree.path()) / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << file.text;
    }
    EXPECT_EQ(ForeignSeamInstallers(tree.path()), std::vector<std::string>{"elements/door.cpp:3"});

    const fs::path source = fs::path(KELTO_TEST_DATA_DIR).parent_path().parent_path();
    ASSERT_TRUE(fs::exists(source / "game/game_services.cpp"));
    EXPECT_EQ(ForeignSeamInstallers(source), std::vector<std::string>{});
}

}  // namespace
