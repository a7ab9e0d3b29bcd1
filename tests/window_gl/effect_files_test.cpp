// Every effect file of the data set compiles on the GL device, has the
// technique "PostProcess" with one pass, and takes the parameters its callers
// send.
#include <fstream>
#include <sstream>

#include "tests/window_gl/gl_fixture.h"

namespace {

// One row of the table the test walks. The three lists decide which setter each name goes through;
// an empty list skips that setter, while the file is still compiled and its technique begun.
struct EffectFile {
    const char* name;
    std::vector<const char*> floats;  // parameters sent with SetFloat
    std::vector<const char*> arrays;  // with SetFloatArray (4 floats)
    std::vector<const char*> matrices;
};

// "vertexcolor.fx" has no parameters listed, so only its compilation, technique and pass count are
// checked.
const EffectFile kFiles[] = {
    {"vertexcolor.fx", {}, {}, {}},
    {"alpha.fx", {"ColR", "ColG", "ColB", "alpha", "brightness", "desaturate"}, {}, {}},
    {"botsphere.fx", {"ColR", "ColG", "ColB"}, {}, {"WorldViewProjection"}},
    {"lightning.fx", {"lightx", "lighty", "lightz", "dirlight", "ambient", "diffuse"}, {}, {"WorldViewProjection"}},
    {"colorize.fx", {}, {"a"}, {}},
    {"pupil.fx", {"dia_out", "dia_in", "lid_upper", "lid_lower", "speaker", "cRed", "cGreen", "cBlue"}, {}, {}},
    {"blur.fx", {"blurx", "blury"}, {}, {}},
    {"pupilglow.fx", {"dia_out", "dia_in", "lid_upper", "lid_lower", "speaker", "cRed", "cGreen", "cBlue"}, {}, {}},
};

}  // namespace

TEST_F(GlDeviceTest, TheGamesEffectFilesCompileAndTakeTheirParameters) {
    // An ASSERT that fails ends the whole test, leaving later rows untried; a failed EXPECT lets
    // the loop go on.
    for (const EffectFile& file : kFiles) {
        // Binary mode hands the compiler the file's bytes without newline translation.
        std::ifstream in(std::string(KELTO_DATA_SOURCE_DIR) + "/shader/" + file.name, std::ios::binary);
        ASSERT_TRUE(in) << file.name;
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        GfxEffect* effect = nullptr;
        std::string errors;
        ASSERT_EQ(device->CreateEffect(bytes.data(), bytes.size(), &effect, &errors), GfxResult::Ok)
            << file.name << "\n" << errors;
        const int32_t technique = effect->GetTechniqueByName("PostProcess");
        ASSERT_GE(technique, 0) << file.name;
        EXPECT_EQ(effect->SetTechnique(technique), GfxResult::Ok);
        // Starting from 0 makes the check for one pass fail if Begin leaves the count unwritten.
        uint32_t passes = 0;
        EXPECT_EQ(effect->Begin(&passes, kGfxEffectDontSaveState), GfxResult::Ok);
        EXPECT_EQ(passes, 1u) << file.name;
        effect->End();
        // Nothing is drawn with these values: the calls come after End and check only that each
        // name is accepted.
        for (const char* name : file.floats)
            EXPECT_EQ(effect->SetFloat(name, 0.5f), GfxResult::Ok) << file.name << " " << name;
        const float four[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        for (const char* name : file.arrays)
            EXPECT_EQ(effect->SetFloatArray(name, four, 4), GfxResult::Ok) << file.name << " " << name;
        float identity[16] = {};
        // The diagonal of a 4x4 matrix lies at every fifth float, the same in row or column order.
        identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
        for (const char* name : file.matrices)
            EXPECT_EQ(effect->SetMatrix(name, identity), GfxResult::Ok) << file.name << " " << name;
        delete effect;
    }
}
