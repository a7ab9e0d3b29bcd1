// Scripts come with downloaded levels: any text must compile and run without
// crash, leak or hang. The input is compiled into a thread and stepped for a
// few frames, with a checkpoint saved and loaded on the way; it is also the text
// of every short script name, so imports and started threads reach it again.
// A first byte 'L' turns the script log on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/token.h"

namespace {

constexpr int kSteps = 4;
constexpr size_t kMaxCreated = 64;

class FuzzObject : public NX_CScriptObject {
public:
    FuzzObject(NX_CScriptEngine* engine, const std::string& name) : NX_CScriptObject(engine, "Enemy", name) {}
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        const int32_t n = arguments.GetCount();
        if (method == "echo")
            return n ? ScriptArgument(arguments, 0) : "ok";
        if (method == "code")
            return n ? Unquote(ScriptArgument(arguments, 0)) : "error";
        if (method == "count")
            return std::to_string(n);
        if (method == "true")
            return "true";
        return "ok";
    }
};

class FuzzEngine : public NX_CScriptEngine {
public:
    explicit FuzzEngine(std::string input) : text(std::move(input)) {}
    ~FuzzEngine() override {
        for (NX_CScriptObject* object : created)
            delete object;
    }
    NX_CScriptObject* CreateObject(const std::string&, const std::string& objectName,
                                   const NX_CPtrArray&) override {
        if (created.size() >= kMaxCreated)
            return nullptr;
        created.push_back(new FuzzObject(this, objectName));
        return created.back();
    }
    void DeleteObject(NX_CScriptObject* object) override {
        for (size_t i = 0; i < created.size(); ++i) {
            if (created[i] == object) {
                created.erase(created.begin() + std::ptrdiff_t(i));
                delete object;
                return;
            }
        }
    }
    std::string GetScriptText(const std::string& name) override {
        return name.size() <= 2 ? text : std::string();
    }
    std::string FormatScore(float value) override { return Quote(FormatScriptNumber(value)); }
    std::string FormatTime(float frames, uint32_t flag) override {
        return Quote(FormatScriptNumber(frames) + (flag ? ".000" : ""));
    }

private:
    std::string text;
    std::vector<NX_CScriptObject*> created;
};

void UseOwnLogFolder() {
    static const bool done = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-script-fuzz-XXXXXX").string();
        const char* folder = mkdtemp(pattern.data());
        SetEngineFolders(folder ? folder : "", folder ? folder : "");
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseOwnLogFolder();
    std::string text(reinterpret_cast<const char*>(data), size);
    const bool logging = !text.empty() && text[0] == 'L';
    if (logging)
        ClearLogFile();

    FuzzEngine engine(text);
    // Smaller frames than the game's keep each input quick; the limits work
    // the same at any size.
    engine.SetWorkLimits(1 << 18, 1 << 19);
    FuzzObject probe(&engine, "obj");
    engine.StartScriptThread("main", text);
    if (logging)
        engine.GetThreadAt(0)->logging = 1;
    for (int step = 0; step < kSteps; ++step) {
        engine.UpdateScripts();
        // A checkpoint after the first frame, taken back after the second.
        if (step == 0)
            engine.SaveScriptState();
        else if (step == 1)
            engine.LoadScriptState();
    }
    // Outside any thread: nothing can be queued, the statement still answers.
    engine.SetLogging(logging ? 1 : 0);
    engine.ExecuteStatement(text);
    return 0;
}
