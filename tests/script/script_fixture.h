#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/token.h"
#include "tests/support/temp_dir.h"

// An engine whose scripts come from a table.
class TestScriptEngine : public NX_CScriptEngine {
public:
    NX_CScriptObject* CreateObject(const std::string& className, const std::string& objectName,
                                   const NX_CPtrArray& arguments) override {
        createdClasses.push_back(className + ":" + objectName + ":" + std::to_string(arguments.GetCount()));
        return nullptr;
    }
    void DeleteObject(NX_CScriptObject* object) override { deleted.push_back(object->scriptName); }
    std::string GetScriptText(const std::string& name) override {
        auto found = scripts.find(name);
        return found == scripts.end() ? std::string() : found->second;
    }

    std::map<std::string, std::string> scripts;
    std::vector<std::string> createdClasses;
    std::vector<std::string> deleted;
};

// A script object that records its calls and answers through a table of
// callbacks: "echo" answers its first argument, "code" its first argument
// unquoted (so its answer runs as a statement), "run" calls the fixture's hook.
class ProbeObject : public NX_CScriptObject {
public:
    ProbeObject(NX_CScriptEngine* engine, const std::string& name) : NX_CScriptObject(engine, "Probe", name) {}

    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        std::string call = method + "(";
        for (int32_t i = 0; i < arguments.GetCount(); ++i)
            call += (i ? "|" : "") + ScriptArgument(arguments, i);
        call += ")";
        calls.push_back(call);
        if (method == "echo")
            return arguments.GetCount() ? ScriptArgument(arguments, 0) : "ok";
        if (method == "code")
            return arguments.GetCount() ? Unquote(ScriptArgument(arguments, 0)) : "error";
        if (method == "run" && hook)
            return hook();
        auto answer = answers.find(method);
        return answer == answers.end() ? "ok" : answer->second;
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> answers;
    std::function<std::string()> hook;
};

// The log of a fixture goes to a folder of its own.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override { SetEngineFolders(dir.path(), dir / "data"); }
    void TearDown() override { SetEngineFolders("", ""); }

    std::vector<std::string> LogLines() const {
        std::ifstream in(dir / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearLog() { std::remove((dir / "log.txt").c_str()); }

    // Statements of a thread as a list.
    static std::vector<std::string> Statements(const NX_CScriptThread* thread) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < thread->GetStatementCount(); ++i)
            out.push_back(thread->GetStatement(i));
        return out;
    }
    // Compiles a text and answers the new thread's statements.
    std::vector<std::string> Compile(const std::string& text) {
        engine.StartScriptThread("compiled", text);
        return Statements(engine.GetThreadAt(engine.GetThreadCount() - 1));
    }

    TempDir dir;
    TestScriptEngine engine;
};

// Stands in for the essentials module until it exists: only "wait".
class FakeEssentials : public NX_CScriptObject {
public:
    explicit FakeEssentials(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "SMESS", "se") {}
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        NX_CScriptThread* thread = scriptEngine->GetCurrentThread();
        if (method != "wait" || !thread)
            return "error";
        if (arguments.GetCount() == 0) {
            thread->waitCount = 1;
            return "ok";
        }
        const std::string& value = ScriptArgument(arguments, 0);
        if (value == "true") {
            thread->waitCount = 1;
            thread->InsertStatement(0, thread->currentStatement);
            return "ok";
        }
        if (!IsNumber(value))
            return "error";
        const int32_t frames = TruncateToInt(ToNumber(value));
        if (frames > 0)
            thread->waitCount = frames;
        return "ok";
    }
};
