#pragma once
// The real program's editor, headless, on a level of the modding folder named
// by KELTO_EDIT_LEVEL: each run in a home of the test's own, bounded in time,
// played through a recorded session when one is given; the menu trace, log
// and standard error it leaves tell the test what it did.
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/piped_process.h"
#include "tests/support/temp_dir.h"

// A base beside the test's own fixture class (a plain test or one with an
// editor of its own process).
class EditorSessionFixture {
protected:
    static constexpr double kRunSeconds = 180.0;  // a run that takes longer is killed and fails

    std::string Data() const { return home / "data/Halvorigen/Kelto Pardovel"; }
    std::string Log() const { return ReadText(FindUserFolder(home) + "/log.txt"); }
    std::string Trace() const { return ReadText(home / "trace.txt"); }
    std::string Errors() const { return ReadText(home / "errors.txt"); }
    std::string Everything() const { return "log:\n" + Log() + "\nerrors:\n" + Errors() + "\ntrace:\n" + Trace(); }

    // The program started on `level` for `frames` frames, played through
    // `session` when it is not null; null when the session could not be written.
    std::unique_ptr<PipedProcess> StartEditor(const std::string& level, int32_t frames, const std::string* session,
                                              const std::map<std::string, std::string>& extra = {}) {
        std::map<std::string, std::string> variables = {
            {"KELTO_HEADLESS", "1"},
            {"KELTO_EDIT_LEVEL", level},
            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
            {"KELTO_MENU_TRACE", home / "trace.txt"},
            {"KELTO_STORE_PROFILE", "editor"},
            {"KELTO_LOBBY_START", "0"},
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
        };
        if (session) {
            const std::string path = home / "session.txt";
            if (!OsWriteFile(path, session->data(), session->size()))
                return nullptr;
            variables["KELTO_INPUT_SCRIPT"] = path;
        }
        for (const auto& [name, value] : extra)
            variables[name] = value;
        // No level to edit: a run that plays one.
        if (level.empty())
            variables.erase("KELTO_EDIT_LEVEL");
        return std::make_unique<PipedProcess>(std::vector<std::string>{KELTO_SIM_BINARY}, variables,
                                              home / "errors.txt");
    }
    // A run to its end: its exit code, -1 when it could not start or was
    // killed for taking too long.
    int RunEditor(const std::string& level, int32_t frames, const std::string* session,
                  const std::map<std::string, std::string>& extra = {}) {
        auto process = StartEditor(level, frames, session, extra);
        if (!process || !process->Started())
            return -1;
        const int code = process->Wait(kRunSeconds);
        if (code == PipedProcess::kStillRunning) {
            process->Signal(SIGKILL);
            process->Wait(10);
            return -1;
        }
        return code;
    }

    TempDir home;
};
