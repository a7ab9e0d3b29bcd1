// The interpreter against the reference kept in tests/script/reference: the
// same scripts, run the same way, must give the same answers, log lines, work
// left after every statement, and threads and objects after every update.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "tests/script/differential/differential_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Script {
    std::string name;
    std::string text;
};

// gtest names a case by it.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const fs::path kSourceRoot = fs::path(KELTO_TEST_DATA_DIR).parent_path().parent_path();
const fs::path kFuzzCorpus = kSourceRoot / "tests/fuzz/corpus/script_fuzz";

// Every file below folder whose extension is given (any, when empty), in name order.
std::vector<Script> FilesUnder(const fs::path& folder, const std::string& prefix, const std::string& extension) {
    std::vector<Script> scripts;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (it->is_regular_file() && (extension.empty() || path.extension() == extension))
            scripts.push_back(Script{prefix + fs::relative(path, folder).string(), ReadFile(path)});
    }
    std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) { return a.name < b.name; });
    return scripts;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The fuzz corpus; every text file under data/: the scripts the built-in
// levels ship (start-up, course and guide scripts under data/levels/) and
// the other texts, which no script should trip over either; and the cases of
// the interpreter's own test tables.
std::vector<Script> Corpus() {
    std::vector<Script> corpus = FilesUnder(kFuzzCorpus, "fuzz corpus ", "");
    for (Script& script : FilesUnder(kSourceRoot / "data", "data set ", ".txt"))
        corpus.push_back(std::move(script));
    const std::vector<Script> tables = {
        {"if table", "if (obj.true()) obj.yes(); else obj.no(); end obj.after();"
                     "if (obj.echo(1)) obj.yes(); else obj.no(); end"},
        {"nested blocks", "if (obj.true()) if (obj.echo(false)) obj.a(); else obj.b(); end obj.c();"
                          " else while (obj.true()) obj.d(); end obj.e(); end obj.f();"},
        {"while without wait", "while (true) obj.tick(); end"},
        {"statement cap", Repeated("obj.t();", 1001)},
        {"long answers", "while (true) obj.big(); end"},
        {"stray block words", "else obj.x(); end obj.y(); while(x.y() obj.z(); if (obj.true()) end"},
        {"identical waits", "wait(0); wait(0); wait(0); obj.x(); obj.x();"},
        {"deep nesting", "obj.echo(" + Repeated("obj.echo(", 80) + "1" + Repeated(")", 81) + ";"},
        {"answers that are code", "create(\"Var\", \"c\", \"\\\"c.asCode()\\\"\"); c.asCode(); obj.code(\"c.asCode()\");"},
        // Numbers handed from command to command beside their texts: whole
        // and not, -0, past a million, trimmed or joined to text after the
        // call, set whole or as a list, and read by wait, math and text joins.
        {"numbers handed on",
         "create(\"Var\", \"n\", 0); create(\"Var\", \"s\", 0);"
         "n.set(*(-1, 0)); s.set(+(n.get(), n.get())); s.asString(); s.*=(-1); s.get();"
         "n.set(/(1, 3)); s.set(*(n.get(), 3)); ==(s.get(), 1); n.+=(n.get()); n.get();"
         "n.set(*(999999, 1)); n.+=(1); n.+=(1); s.set(+(n.get(), -(0, n.get()))); n.-=(n.get());"
         "s.set(n.get(), 2); s.+=(1); s.get(0); n.set(\"7\"); n.+=(1); n.set(+(1, 1)5); n.+=(1);"
         "n.set(<(2, 3)); n.get(); n.set(math.pow(2, 30)); math.sqrt(n.get()); math.floor(/(7, 2));"
         "n.set(+(\"a\", 1, 2.5)); n.+=(-(1, 3)); n.asCode(); s.set( 12 ); s./=(-(3, 1)); s.asTime();"
         "wait(-(2, 1)); wait(==(1, 1)); wait(<(1, 0)); wait(math.floor(1.5)); s.get();"},
        // Whole numbers whose texts wait unwritten in variables and answers:
        // read back by every command that reads a text, joined to a tail,
        // cut again in a list, compared as text, refused and kept.
        {"numbers left unwritten",
         "create(\"Var\", \"u\", 0); create(\"Var\", \"w\", 0);"
         "u.+=(1234567); u.asString(); u.+=(-1); u.asCode(); u.getSize(); u.+=(1); u.setAt(1, 2); u.get(1);"
         "u.set(*(3, -7)); w.set(u.get()); w.insert(0, 5); w.get(); u.*=(2); u.remove(0); u.get();"
         "u.set(+(99999, 1)); obj.echo(u.get(), *(2, 500000)); obj.echo(+(1, 2)x, u.get()); u.get(0);"
         "u.set(-(0, 0)); u.+=(0); u.asScore(); u.set(+(1, 2)); u.asTime(true); w.set(u.get(), u.get()); w.get();"
         "u.set(*(1e18, 10)); u.get(); ==(u.get(), 1e+19); u.set(*(2e18, 3)); ==(u.get(), \"6e+18\");"
         "u.+=(\"a\"); u.get(); u.set(*(2, 3)); u.+=(4); u.clear(); u.get(); u.set(math.floor(2.5)); u.-=(9);"
         "u.set(0); while (<(u.get(), 3)) u.+=(1); w.set(+(w.get(), u.get())); end w.get(); obj.echo(u.+=(1)z);"
         "u.set(math.pow(10, 7)); u.get(); w.set(u.get()1); w.get(); u./=(4); u.get(); setLogging(true); u.+=(5);"},
    };
    corpus.insert(corpus.end(), tables.begin(), tables.end());
    return corpus;
}

// Work limits from the game's down to a few statements, so that the cuts of
// the statement and update budgets fall on many different places. Logging
// writes a file line by line, so the runs that log are the short ones.
const struct {
    const char* name;
    DifferentialOptions options;
} kRuns[] = {
    {"game limits", {3, false, kScriptWorkPerStatement, kScriptWorkPerUpdate}},
    {"game limits, logging", {2, true, kScriptWorkPerStatement, kScriptWorkPerUpdate}},
    {"fuzz limits", {4, false, 1 << 18, 1 << 19}},
    {"small limits, logging", {4, true, 1 << 11, 1 << 14}},
    {"tiny limits", {5, false, 700, 5000}},
};

class DifferentialTest : public ::testing::TestWithParam<Script> {
protected:
    void SetUp() override { SetEngineFolders(dir.path(), dir.path()); }
    void TearDown() override { SetEngineFolders("", ""); }

    TempDir dir;
};

std::string TestName(const ::testing::TestParamInfo<Script>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace

TEST_P(DifferentialTest, SameAnswersLogLinesAndWork) {
    for (const auto& run : kRuns)
        EXPECT_EQ(FirstDifference(GetParam().text, run.options), "") << run.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, DifferentialTest, ::testing::ValuesIn(Corpus()), TestName);

TEST(DifferentialCorpus, HoldsTheFuzzSeedsAndTheBuiltInLevelScripts) {
    EXPECT_GE(FilesUnder(kFuzzCorpus, "", "").size(), 10u) << kFuzzCorpus;
    size_t startups = 0;
    for (const Script& script : FilesUnder(kSourceRoot / "data/levels", "", ".txt"))
        startups += script.name.ends_with("/Startup.txt") && !script.text.empty() ? 1 : 0;
    EXPECT_GE(startups, 10u) << "the start-up scripts of the built-in levels";
}

TEST(DifferentialWork, BusyThreadStopsAtTheSameStatementWithTheSameWorkLeft) {
    // A loop of long answers under a small update budget: the update cuts it
    // off mid-loop, and both interpreters stop it after the same statement
    // with the same work left.
    TempDir dir;
    SetEngineFolders(dir.path(), dir.path());
    const std::string script = "while (true) obj.big(); end";
    const DifferentialOptions options{2, true, kScriptWorkPerStatement, 1 << 18};
    const ScriptRunRecord reference = RunOnReference(script, options);
    const ScriptRunRecord engine = RunOnEngine(script, options);
    SetEngineFolders("", "");
    const auto firstUpdate = [](const ScriptRunRecord& record) {
        std::vector<std::string> statements;
        for (const std::string& entry : record) {
            if (entry.rfind("after update 0", 0) == 0)
                break;
            if (entry.rfind("#1 ", 0) == 0)
                statements.push_back(entry);
        }
        return statements;
    };
    const std::vector<std::string> stopped = firstUpdate(engine);
    ASSERT_FALSE(stopped.empty());
    EXPECT_LT(stopped.size(), size_t(kScriptStatementCap)) << "the budget, not the cap, ended the update";
    EXPECT_EQ(stopped, firstUpdate(reference));
    EXPECT_NE(std::find(engine.begin(), engine.end(),
                        "log: Script #1: work limit of this frame reached, going on next frame"),
              engine.end());
    EXPECT_EQ(engine, reference);
}
