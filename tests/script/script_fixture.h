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
    // With formats on, score and time texts show what reached them.
    std::string FormatScore(float value) override {
        return formats ? Quote("score " + FormatScriptNumber(value)) : NX_CScriptEngine::FormatScore(value);
    }
    std::string FormatTime(float frames, uint32_t flag) override {
        return formats ? Quote("time " + FormatScriptNumber(frames) + "/" + std::to_string(flag))
                       : NX_CScriptEngine::FormatTime(frames, flag);
    }

    bool formats = false;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> createdClasses;
    std::vector<std::string> deleted;
};

// A script object that records its calls and answers through a table of
// callbacks: "echo" answers its first argument, "code" its first argument
// unquoted (so its answer runs as a statement), "run" calls the fixture's hook,
// "count" answers the number of its arguments.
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
        if (method == "count")
            return std::to_string(arguments.GetCount());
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
    // Runs body inside a script step, with a thread of its own as the current one.
    void InThread(const std::function<void()>& body) {
        ProbeObject runner(&engine, "runner");
        runner.hook = [&] {
            body();
            return std::string("ok");
        };
        engine.StartScriptThread("in-thread", "runner.run();");
        engine.UpdateScripts();
    }
    // Compiles a text and answers the new thread's statements.
    std::vector<std::string> Compile(const std::string& text) {
        engine.StartScriptThread("compiled", text);
        return Statements(engine.GetThreadAt(engine.GetThreadCount() - 1));
    }

    TempDir dir;
    TestScriptEngine engine;
};
