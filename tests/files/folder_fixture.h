#pragma once
// A temporary user folder and data folder as the engine sets them, and small
// helpers to make and read files in them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/folders.h"
#include "tests/support/temp_dir.h"

class FolderTest : public ::testing::Test {
public:
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

protected:
    void SetUp() override {
        std::filesystem::create_directories(userFolder());
        std::filesystem::create_directories(dataFolder());
        SetEngineFolders(userFolder(), dataFolder());
    }
    void TearDown() override { SetEngineFolders("", ""); }

    std::string userFolder() const { return temp / "user"; }
    std::string dataFolder() const { return temp / "data"; }

    // Writes the file, making its folders first.
    static void Write(const std::string& path, const std::string& content = "x") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static bool Exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    }

    TempDir temp;
};
