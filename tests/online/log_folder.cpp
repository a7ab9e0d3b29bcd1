// Every test of the online layer logs into a folder of its own, never beside
// the process.
#include <gtest/gtest.h>

#include "engine/core/folders.h"
#include "tests/support/temp_dir.h"

namespace {

class LogFolder : public ::testing::Environment {
public:
    void SetUp() override { SetEngineFolders(folder.path(), folder.path()); }

private:
    TempDir folder;
};

[[maybe_unused]] ::testing::Environment* const kLogFolder = ::testing::AddGlobalTestEnvironment(new LogFolder);

}  // namespace
