// Pages and folders open through the desktop's handler ("xdg-open" on the
// PATH, here a script of the test's own) without the game waiting for it: a
// handler that keeps its browser in the foreground still runs when the call
// has returned, and its outcome is read later by polling.
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Polls until the opener has ended, for at most 30 seconds.
OsExternalState Outcome(int id) {
    OsExternalState state = OsPollExternal(id);
    for (int i = 0; i < 3000 && state == OsExternalState::Running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = OsPollExternal(id);
    }
    return state;
}

}  // namespace

TEST(ExternalOpen, TheHandlerRunsOnWhileTheGameGoesOnAndItsOutcomeIsPolled) {
    struct Case {
        const char* what;
        int exitCode;
        OsExternalState outcome;
    };
    for (const Case& c : {Case{"a browser that opened the page", 0, OsExternalState::Opened},
                          Case{"a handler that found no browser", 3, OsExternalState::Failed}}) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const std::string opened = home / "opened.txt", release = home / "release";
        // The browser stays in the foreground until the test lets it go (at most 30 s).
        std::ofstream(home / "xdg-open") << "#!/bin/sh\n"
                                         << "echo \"$1\" > '" << opened << "'\n"
                                         << "i=0; while [ ! -e '" << release << "' ] && [ $i -lt 3000 ]; do "
                                         << "sleep 0.01; i=$((i+1)); done\n"
                                         << "exit " << c.exitCode << "\n";
        ASSERT_EQ(chmod((home / "xdg-open").c_str(), 0755), 0);
        ScopedEnv path("PATH", home.path() + ":/usr/bin:/bin");

        const int id = OsOpenExternal("http://127.0.0.1:1/workshop?a=1");
        ASSERT_NE(id, 0);
        EXPECT_EQ(OsPollExternal(id), OsExternalState::Running) << "the call did not wait for the browser";
        for (int i = 0; i < 3000 && ReadText(opened).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadText(opened), "http://127.0.0.1:1/workshop?a=1\n");
        EXPECT_EQ(OsPollExternal(id), OsExternalState::Running);

        std::ofstream(release) << "go";
        EXPECT_EQ(Outcome(id), c.outcome);
        EXPECT_EQ(OsPollExternal(id), OsExternalState::Failed) << "an answered id is forgotten";
    }
}

TEST(ExternalOpen, WithoutAHandlerNothingIsStarted) {
    TempDir home;
    ScopedEnv path("PATH", home.path());
    EXPECT_EQ(OsOpenExternal("/tmp"), 0);
    EXPECT_EQ(OsPollExternal(0), OsExternalState::Failed);
}
