/*
 * Plays one script through two interpreters and writes each run down as lines of text, so that
 * comparing the runs means comparing two lists of strings. The templates take an interpreter type
 * that names its Engine, Object, Thread and Var, and Run puts either one through the same steps.
 * ObserveStatement adds lines while statements run; TakeLog and Describe add theirs after each
 * update. The runs share the log file and the random generator, so they go one after the other,
 * each resetting both at its start.
 */
#include "tests/script/differential/differential_run.h"

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "tests/script/differential/interpreters.h"

namespace {

// Limits the objects alive at one time, not the number of creations, since DeleteObject frees a
// place. Beyond it CreateObject answers null.
constexpr size_t kMaxCreated = 64;

// Answers that reach every path of argument solving: lists and open
// parentheses or quotes that must be cut again, blanks, nothing, calls, and
// long texts that use up work.
template <class Interpreter>
class DifferentialProbe : public Interpreter::Object {
public:
    DifferentialProbe(typename Interpreter::Engine* engine, const std::string& name)
        : Interpreter::Object(engine, "Enemy", name) {}

    // The answers depend on the method name and the arguments alone, so both interpreters are fed
    // the same ones.
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        const int32_t n = arguments.GetCount();
        if (method == "echo")
            return n ? ScriptArgument(arguments, 0) : "ok";
        // Gives the argument back without its quotes, so quoted text returns to the interpreter as
        // bare script text.
        if (method == "code")
            return n ? Interpreter::Unquote(ScriptArgument(arguments, 0)) : "error";
        if (method == "count")
            return std::to_string(n);
        if (method == "true")
            return "true";
        if (method == "list")
            return "1, 2";
        if (method == "open")
            return "5(";
        if (method == "quote")
            return "\"a";
        if (method == "spaced")
            return "  7  ";
        if (method == "empty")
            return "";
        if (method == "call")
            return "obj.echo(9)";
        if (method == "big")
            return Interpreter::Quote(std::string(1024, 'x'));
        return "ok";
    }
};

// Owns the objects a script creates and supplies script text and number formatting. None of it
// draws on game data, so a difference between two runs comes from the interpreters.
template <class Interpreter>
class DifferentialEngine : public Interpreter::Engine {
public:
    explicit DifferentialEngine(std::string input) : text(std::move(input)) {}
    // This body runs before the base engine's destructor, so the objects go while the engine they
    // were given still exists.
    ~DifferentialEngine() override {
        for (typename Interpreter::Object* object : created)
            delete object;
    }
    typename Interpreter::Object* CreateObject(const std::string&, const std::string& objectName,
                                                const NX_CPtrArray&) override {
        if (created.size() >= kMaxCreated)
            return nullptr;
        created.push_back(new DifferentialProbe<Interpreter>(this, objectName));
        return created.back();
    }
    // An object that is not in the list is left alone. The probe "obj" is such a one: it lives on
    // the stack of Run, and deleting it here would destroy it twice.
    void DeleteObject(typename Interpreter::Object* object) override {
        for (size_t i = 0; i < created.size(); ++i) {
            if (created[i] == object) {
                created.erase(created.begin() + std::ptrdiff_t(i));
                delete object;
                return;
            }
        }
    }
    // Every short name is the text itself, so imports and started threads reach it again.
    std::string GetScriptText(const std::string& name) override { return name.size() <= 2 ? text : std::string(); }
    std::string FormatScore(float value) override { return Interpreter::Quote(Interpreter::Number(value)); }
    // A nonzero flag shows as a ".000" ending, which makes the flag visible in the record.
    std::string FormatTime(float frames, uint32_t flag) override {
        return Interpreter::Quote(Interpreter::Number(frames) + (flag ? ".000" : ""));
    }

private:
    std::string text;
    std::vector<typename Interpreter::Object*> created;
};

template <class Interpreter>
struct Observation {
    ScriptRunRecord* record;
    const typename Interpreter::Engine* engine;
};

template <class Interpreter>
void ObserveStatement(void* context, const typename Interpreter::Thread& thread, const std::string& statement,
                      const std::string& result) {
    auto* observation = static_cast<Observation<Interpreter>*>(context);
    // The work left is written with each statement, so the interpreters must agree on cost as well
    // as on answers.
    observation->record->push_back("#" + std::to_string(thread.number) + " [" + statement + "] => [" + result +
                                   "] work " + std::to_string(observation->engine->GetStatementWorkLeft()) + "/" +
                                   std::to_string(observation->engine->GetUpdateWorkLeft()));
}

// Clearing the log after reading it means that a line is recorded once, under the update that
// wrote it.
void TakeLog(ScriptRunRecord& record) {
    std::ifstream in(UserFilePath("log.txt"));
    for (std::string line; std::getline(in, line);)
        record.push_back("log: " + line);
    in.close();
    ClearLogFile();
}

// Inner state such as wait counts and the last logged line is listed too, so a difference shows at
// the update where it arises, even if no answer has changed yet.
template <class Interpreter>
void Describe(const typename Interpreter::Engine& engine, int frame, ScriptRunRecord& record) {
    record.push_back("after update " + std::to_string(frame) + ": " + std::to_string(engine.GetThreadCount()) +
                     " threads, snapshot " + std::to_string(engine.HasScriptState()));
    for (int32_t i = 0; i < engine.GetThreadCount(); ++i) {
        const typename Interpreter::Thread& thread = *engine.GetThreadAt(i);
        std::string line = "thread #" + std::to_string(thread.number) + " " + thread.name + " wait " +
                           std::to_string(thread.waitCount) + " finished " + std::to_string(thread.finished) +
                           " logging " + std::to_string(thread.logging) + " filtered " +
                           std::to_string(thread.repeatFiltered) + " last [" + thread.lastLogged + "] current [" +
                           Interpreter::CurrentStatement(thread) + "]:";
        for (int32_t k = 0; k < thread.GetStatementCount(); ++k)
            line += " [" + thread.GetStatement(k) + "]";
        record.push_back(line);
    }
    for (int32_t i = 0; i < engine.GetObjectCount(); ++i) {
        const typename Interpreter::Object& object = *engine.GetObjectAt(i);
        std::string line = "object " + object.scriptTag + " " + object.scriptName + " scope " +
                           std::to_string(object.scriptScope) + " persistent " +
                           std::to_string(object.scriptPersistent);
        // Only variables have a value to show; for other objects the cast gives null.
        if (const auto* variable = dynamic_cast<const typename Interpreter::Var*>(&object))
            line += " = [" + variable->GetValue() + "]";
        record.push_back(line);
    }
}

template <class Interpreter>
ScriptRunRecord Run(const std::string& script, const DifferentialOptions& options) {
    ScriptRunRecord record;
    SeedRand(1);  // "math.rnd" draws from the game's generator
    ClearLogFile();
    {
        // The enclosing block ends the engine's life before the last TakeLog, which therefore also
        // picks up anything logged by its destruction. The probe is declared after the engine and
        // so is destroyed before it.
        DifferentialEngine<Interpreter> engine(script);
        engine.SetWorkLimits(options.workPerStatement, options.workPerUpdate);
        DifferentialProbe<Interpreter> probe(&engine, "obj");
        Observation<Interpreter> observation{&record, &engine};
        engine.SetStatementObserver(&ObserveStatement<Interpreter>, &observation);
        engine.StartScriptThread("main", script);
        // Guards the index in case the script left no thread.
        if (options.logging && engine.GetThreadCount() > 0)
            engine.GetThreadAt(0)->logging = 1;
        for (int frame = 0; frame < options.frames; ++frame) {
            engine.UpdateScripts();
            // The state saved after frame 0 comes back after frame 1, before that frame is
            // recorded, so its entry describes the restored threads and objects and frame 2 runs
            // on from them. With fewer than two frames nothing is loaded.
            if (frame == 0)
                engine.SaveScriptState();
            else if (frame == 1)
                engine.LoadScriptState();
            TakeLog(record);
            Describe<Interpreter>(engine, frame, record);
        }
        // Outside any thread: nothing can be queued, the statement still answers.
        engine.SetLogging(options.logging ? 1 : 0);
        record.push_back("outside => [" + engine.ExecuteStatement(script) + "] work " +
                         std::to_string(engine.GetStatementWorkLeft()));
    }
    TakeLog(record);
    return record;
}

}  // namespace

ScriptRunRecord RunOnEngine(const std::string& script, const DifferentialOptions& options) {
    return Run<EngineInterpreter>(script, options);
}

ScriptRunRecord RunOnReference(const std::string& script, const DifferentialOptions& options) {
    return Run<ReferenceInterpreter>(script, options);
}

std::string FirstDifference(const std::string& script, const DifferentialOptions& options) {
    const ScriptRunRecord expected = RunOnReference(script, options);
    const ScriptRunRecord actual = RunOnEngine(script, options);
    // If one list is the beginning of the other, the loop finds nothing and the lengths decide:
    // with 12 reference entries and 10 from the engine, common is 10 and the reference entry at
    // index 10 is shown as the first extra.
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] != actual[i])
            return "entry " + std::to_string(i) + "\n  reference: " + expected[i] + "\n  engine:    " + actual[i];
    }
    if (expected.size() != actual.size())
        return "reference has " + std::to_string(expected.size()) + " entries, engine " +
               std::to_string(actual.size()) + "; first extra: " +
               (expected.size() > common ? expected[common] : actual[common]);
    return std::string();
}
