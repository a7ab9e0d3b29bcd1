// Scripts come with downloaded levels: any text must compile and run without
// crash, leak or hang, and the engine's interpreter must answer, log and
// charge work exactly as the reference kept in tests/script/reference does.
// The input is compiled into a thread and stepped for a few frames on both,
// with a checkpoint saved and loaded on the way; it is also the text of every
// short script name, so imports and started threads reach it again. A first
// byte 'L' turns the script log on. Any difference ends the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/folders.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/script/differential/differential_run.h"

namespace {

void UseOwnLogFolder() {
    static const FuzzFolder folder("kelto-script-fuzz");
    static const bool done = (SetEngineFolders(folder.path, folder.path), true);
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseOwnLogFolder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool logging = !text.empty() && text[0] == 'L';
    // Much smaller frames than the game's keep each input quick (the log is
    // written line by line, so a logging run takes fewer); the tiny ones put
    // the cuts of both budgets anywhere.
    const DifferentialOptions runs[] = {
        {logging ? 2 : 4, logging, 1 << 12, 1 << 13},
        {5, logging, 700, 5000},
    };
    for (const DifferentialOptions& options : runs) {
        const std::string difference = FirstDifference(text, options);
        if (!difference.empty()) {
            std::fprintf(stderr, "script interpreters differ: %s\n", difference.c_str());
            std::abort();
        }
    }
    return 0;
}
