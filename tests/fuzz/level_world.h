#pragma once
// What a level load reaches, for the fuzz targets that load levels: the
// headless host's engine and game objects, and a folder of its own that the
// level file is written to.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "game/game.h"
#include "game/playstate.h"
#include "platform/os/files.h"
#include "tools/headless/headless_host.h"

namespace fuzz_level {

class FuzzPlaystate final : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

struct World {
    std::string root;
    HeadlessHost host;
    CParticleManager& particles = host.particles;
    std::string levelPath;

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()) || !host.Start(pattern))
            std::abort();
        root = pattern;
        levelPath = root + "/level.lvl";
        // A mod level is read by path, with the player's own rules.
        host.game->userSequence = 1;
    }
    ~World() {
        host.Stop();
        OsDeleteTree(root);
    }
};

}  // namespace fuzz_level
