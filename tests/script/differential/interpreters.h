#pragma once
// The two script interpreters that the differential test, the script fuzz
// target and the interpreter benchmark run side by side: the engine's own and
// the reference kept in tests/script/reference. Code written once against
// these names runs on either.
#include <string>

#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/script_var.h"
#include "script/token.h"
#include "tests/script/reference/script_engine.h"
#include "tests/script/reference/script_object.h"
#include "tests/script/reference/script_thread.h"
#include "tests/script/reference/script_var.h"
#include "tests/script/reference/token.h"

struct EngineInterpreter {
    using Engine = ::NX_CScriptEngine;
    using Object = ::NX_CScriptObject;
    using Thread = ::NX_CScriptThread;
    using Var = ::NX_CScriptVar;
    static constexpr const char* kName = "engine";
    static std::string Quote(const std::string& text) { return ::Quote(text); }
    static std::string Unquote(const std::string& text) { return ::Unquote(text); }
    static std::string Number(float value) { return ::FormatScriptNumber(value); }
    static const std::string& CurrentStatement(const Thread& thread) { return thread.GetCurrentStatement(); }
};

struct ReferenceInterpreter {
    using Engine = reference::NX_CScriptEngine;
    using Object = reference::NX_CScriptObject;
    using Thread = reference::NX_CScriptThread;
    using Var = reference::NX_CScriptVar;
    static constexpr const char* kName = "reference";
    static std::string Quote(const std::string& text) { return reference::Quote(text); }
    static std::string Unquote(const std::string& text) { return reference::Unquote(text); }
    static std::string Number(float value) { return reference::FormatScriptNumber(value); }
    static const std::string& CurrentStatement(const Thread& thread) { return thread.currentStatement; }
};
