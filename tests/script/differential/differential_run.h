#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_engine.h"

// Runs a script text on the engine's interpreter and on the reference one
// (tests/script/reference) in the same way, and tells where they part. Both
// write the log file of the engine folders, which the caller sets.
struct DifferentialOptions {
    int frames = 4;        // updates; a checkpoint is saved after the first and loaded after the second
    bool logging = true;   // the thread logs every statement, answer and note
    int64_t workPerStatement = kScriptWorkPerStatement;
    int64_t workPerUpdate = kScriptWorkPerUpdate;
};

// What one run showed, in order: every statement a thread step ran with its
// answer and the work left to the statement and the update; after each update
// the log lines written and the threads and objects; last, the whole text run
// once outside any thread.
using ScriptRunRecord = std::vector<std::string>;

ScriptRunRecord RunOnEngine(const std::string& script, const DifferentialOptions& options);
ScriptRunRecord RunOnReference(const std::string& script, const DifferentialOptions& options);
// Empty when both runs agree; otherwise where they part, from both.
std::string FirstDifference(const std::string& script, const DifferentialOptions& options);
