// The effect file format: techniques, passes and stages with the lines their
// code starts on, and clear refusals of broken files. The game's own effect
// files all read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gfx/gl/gl_effect_file.h"

namespace {

// Passes the length along, so text containing NUL bytes reaches the parser whole. The error text
// is handed back for the caller to print or compare.
bool Parse(const std::string& text, GlEffectSource& out, std::string& error) {
    return ParseGlEffectFile(text.data(), text.size(), out, error);
}

}  // namespace

TEST(GlEffectFile, ReadsTechniquesPassesAndStagesWithTheirLines) {
    const std::string text =
        "@effect 1\r\n"                     // 1
        "// a comment\n"                    // 2
        "\n"                                // 3
        "@common\n"                         // 4
        "uniform float gain;\n"             // 5
        "@technique First\n"                // 6
        "@pass glow\n"                      // 7
        "@vertex\n"                         // 8
        "void main() {}\n"                  // 9
        "@fragment\n"                       // 10
        "void main() { fragColor = vec4(gain); }\n"  // 11
        "@pass\n"                           // 12
        "@fragment\n"                       // 13
        "void main() {}\r\n"                // 14
        "@technique PostProcess\n"          // 15
        "@pass\n"                           // 16
        "@fragment\n"                       // 17
        "void main() {}";                   // 18, no final newline
    GlEffectSource source;
    std::string error;
    ASSERT_TRUE(Parse(text, source, error)) << error;
    EXPECT_EQ(source.common, "uniform float gain;\n");
    EXPECT_EQ(source.commonLine, 5u);
    ASSERT_EQ(source.techniques.size(), 2u);
    EXPECT_EQ(source.techniques[0].name, "First");
    ASSERT_EQ(source.techniques[0].passes.size(), 2u);
    const GlEffectPassSource& glow = source.techniques[0].passes[0];
    EXPECT_EQ(glow.name, "glow");
    EXPECT_EQ(glow.vertex, "void main() {}\n");
    EXPECT_EQ(glow.vertexLine, 9u);
    EXPECT_EQ(glow.fragmentLine, 11u);
    const GlEffectPassSource& second = source.techniques[0].passes[1];
    // Lines count from 1, so 0 cannot be a real one and marks an absent stage.
    EXPECT_EQ(second.vertexLine, 0u) << "no vertex stage: the fixed-function one";
    EXPECT_EQ(second.fragment, "void main() {}\n") << "carriage returns are dropped";
    EXPECT_EQ(second.fragmentLine, 14u);
    EXPECT_EQ(source.techniques[1].name, "PostProcess");
    // The last line had no newline in the input; the parser adds one, so this stage's code ends
    // like the others.
    EXPECT_EQ(source.techniques[1].passes[0].fragment, "void main() {}\n");
}

// Faults tied to a place name their line. A technique without a pass is noticed either at the next
// @technique, with that line's number, or at the end of the file, without one. Order matters too:
// a single @common after a technique is refused, so it has to come before the first one.
TEST(GlEffectFile, RefusesBrokenFilesNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;  // expected at the start of the message
    } cases[] = {
        {"", "empty effect file"},
        {"effect 1\n", "line 1"},
        {"@effect 2\n@technique T\n@pass\n@fragment\n", "line 1"},
        {"@effect 1\nvoid main() {}\n", "line 2: text outside a block"},
        {"@effect 1\n", "the file has no technique"},
        {"@effect 1\n@technique\n", "line 2: a technique needs a name"},
        {"@effect 1\n@technique bad-name\n", "line 2"},
        {"@effect 1\n@technique T\n", "technique \"T\" has no pass"},
        {"@effect 1\n@technique T\n@technique U\n", "line 3: the technique before has no pass"},
        {"@effect 1\n@pass\n", "line 2: \"@pass\" outside a technique"},
        {"@effect 1\n@technique T\n@pass\n@vertex\nvoid main() {}\n", "a pass of technique \"T\" has no"},
        {"@effect 1\n@technique T\n@pass\n@pass\n", "line 4: the pass before has no"},
        {"@effect 1\n@technique T\n@pass\n@fragment\n@fragment\n", "line 5: a second fragment stage"},
        {"@effect 1\n@technique T\n@fragment\n", "line 3: a stage stands inside a pass"},
        {"@effect 1\n@technique T\n@pass\n@fragment x\n", "line 4: a stage line takes no argument"},
        {"@effect 1\n@technique T\n@pass\n@geometry\n", "line 4: unknown directive"},
        {"@effect 1\n@technique T\n@common\n", "line 3: \"@common\" stands once"},
        {"@effect 1\n@effect 1\n", "line 2: a second"},
    };
    for (const Case& c : cases) {
        GlEffectSource source;
        std::string error;
        EXPECT_FALSE(Parse(c.text, source, error)) << c.text;
        // rfind with position 0 can match only at the start, so this is a prefix test and the rest
        // of the message is free to change.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "text: " << c.text << "\nmessage: " << error;
    }
}

TEST(GlEffectFile, RefusesOversizedAndBinaryFilesAndTooManyParts) {
    GlEffectSource source;
    std::string error;
    // The padding alone is as long as the limit, so the valid header in front pushes the file over
    // it.
    const std::string big = "@effect 1\n@technique T\n@pass\n@fragment\n" + std::string(kGlEffectMaxFileSize, ' ');
    EXPECT_FALSE(Parse(big, source, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;

    // The length is given because a plain string literal would end at the NUL: 10 bytes of header,
    // the NUL and a newline make 12.
    const std::string binary("@effect 1\n\0\n", 12);
    EXPECT_FALSE(Parse(binary, source, error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;

    std::string manyTechniques = "@effect 1\n";
    // Runs to the limit inclusive, so one more than allowed; the techniques are otherwise
    // complete, so no other fault gets reported first.
    for (size_t i = 0; i <= kGlEffectMaxTechniques; i++)
        manyTechniques += "@technique T" + std::to_string(i) + "\n@pass\n@fragment\n";
    EXPECT_FALSE(Parse(manyTechniques, source, error));
    EXPECT_NE(error.find("too many techniques"), std::string::npos) << error;

    std::string manyPasses = "@effect 1\n@technique T\n";
    for (size_t i = 0; i <= kGlEffectMaxPasses; i++)
        manyPasses += "@pass\n@fragment\n";
    EXPECT_FALSE(Parse(manyPasses, source, error));
    EXPECT_NE(error.find("too many passes"), std::string::npos) << error;

    // A null pointer with a non-zero length is refused rather than read.
    EXPECT_FALSE(ParseGlEffectFile(nullptr, 10, source, error));
}

TEST(GlEffectFile, TheGamesEffectFilesReadWithTechniquePostProcess) {
    // Goes up two levels from the test data folder and down into data/shader; the normal form
    // folds the parent steps away.
    const std::filesystem::path folder =
        (std::filesystem::path(KELTO_TEST_DATA_DIR) / ".." / ".." / "data" / "shader").lexically_normal();
    const char* const files[] = {"vertexcolor.fx", "alpha.fx",  "botsphere.fx", "lightning.fx",
                                 "colorize.fx",    "pupil.fx", "blur.fx",      "pupilglow.fx"};
    for (const char* name : files) {
        // Binary mode hands the parser the bytes as stored, with carriage returns intact on
        // platforms that would translate them.
        std::ifstream in(folder / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        GlEffectSource source;
        std::string error;
        ASSERT_TRUE(Parse(text.str(), source, error)) << name << ": " << error;
        bool found = false;
        for (const GlEffectTechniqueSource& technique : source.techniques)
            found = found || technique.name == "PostProcess";
        EXPECT_TRUE(found) << name;
    }
}
