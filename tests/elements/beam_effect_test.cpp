// A door's light beam: its fade over its life, its turn towards the camera
// and the two triangles it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "elements/beam_effect.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/maths/matrix.h"
#include "engine/maths/trig.h"
#include "engine/render/vertex_colour.h"

namespace {

constexpr float kQuarterTurn = 1.57079632679489661923f;

// Compares each component with a small tolerance, since turned corners carry rounding errors.
bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class BeamEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trig tables are loaded once and kept for later tests, while the random table is
        // filled anew for each.
        if (!g_CosTable)
            LoadTrigTables();
        FillRandomTable();
    }
    // The turn Init will draw next: a quarter turn and 0.1 to 0.3 more.
    static float NextTurn() {
        // Draws the value and then puts the table index back, so that Init draws the same one.
        // Another draw from the table between this call and Init would make the forecast wrong.
        const uint32_t index = g_RandomTableIndex;
        const float turn = kQuarterTurn + 0.1f + TableRandomFloat(0.2f);
        g_RandomTableIndex = index;
        return turn;
    }
    // Reads the colour back from the first of the six vertices that Write fills.
    static uint32_t Colour(const CBeamEffect& beam) {
        ParticleVertex vertices[6];
        beam.Write(vertices);
        return vertices[0].colour;
    }
};

TEST_F(BeamEffectTest, ABeamFadesInAndOutOverItsLife) {
    CBeamEffect beam;
    EXPECT_EQ(beam.life, 60);
    EXPECT_GE(beam.size, 20.0f);
    EXPECT_LE(beam.size, 80.0f);
    const uint32_t full = PackVertexColour(0.16f, 0.3f, 0.36f, 1.0f);
    // Halfway through a fade all four channels are halved, alpha included.
    const uint32_t half = PackVertexColour(0.08f, 0.15f, 0.18f, 0.5f);
    struct Case {
        int32_t maxLife, life;
        uint32_t colour;
    };
    // Brightness rises from 0 at full life to its peak at half life and falls back to 0: with 60
    // frames, life 45 and life 15 both give a half. An odd life of 61 halves to 30 by whole
    // division, so 30 is still the peak.
    const Case cases[] = {
        {60, 60, 0}, {60, 0, 0}, {60, 30, full}, {60, 45, half}, {60, 15, half}, {61, 30, full},
        // Too short to have a half life: it fades over one frame instead of drawing black.
        {1, 1, full}, {1, 0, 0},
    };
    for (const Case& c : cases) {
        beam.SetLife(c.maxLife);
        // Set after SetLife, so that the case's own value is the one drawn.
        beam.life = c.life;
        EXPECT_EQ(Colour(beam), c.colour) << c.maxLife << " " << c.life;
    }
}

TEST_F(BeamEffectTest, ABeamTurnsTheWayThatFacesTheCamera) {
    struct Case {
        const char* what;
        Vec3 axis, camera;
    };
    const Case cases[] = {
        {"camera to the side", {1, 0, 0}, {0, 1000, 0}},
        {"camera to the other side", {1, 0, 0}, {0, -1000, 0}},
        {"camera above, off the door's line", {0, 1, 0}, {300, 0, -500}},
        // Turned about an axis that points at the camera, (0, 0, 10) stays
        // where it is: both ways tie and the second is taken.
        {"axis at the camera", {0, 0, -1}, {0, 0, -500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBeamEffect beam;
        beam.position = {0, 0, 0};
        // Taken once the beam is built and just before Init, so that nothing draws in between.
        const float turn = NextTurn();
        const Matrix4 ways[2] = {MatrixRotationAxis(c.axis, turn), MatrixRotationAxis(c.axis, -turn)};
        const Vec3 toBeam = Vec3Sub(beam.position, c.camera);
        // This is the distance from the camera to a point 10 out from the beam, turned one way;
        // the nearer way wins. For the camera at (0, 1000, 0) the two come to about 990 and 1010.
        const float first = Vec3Length(Vec3Add(Vec3TransformNormal({0, 0, 10}, ways[0]), toBeam));
        const float second = Vec3Length(Vec3Add(Vec3TransformNormal({0, 0, 10}, ways[1]), toBeam));
        const Matrix4& expected = first < second ? ways[0] : ways[1];
        beam.Init(c.axis, c.camera);
        EXPECT_TRUE(Near(beam.corners[0], Vec3TransformNormal({-1, 1, 0}, expected)));
        EXPECT_TRUE(Near(beam.corners[3], Vec3TransformNormal({1, -1, 0}, expected)));
        // Outside the tie the two distances must differ, or the case would not show which way was
        // chosen.
        if (std::string(c.what) != "axis at the camera") {
            EXPECT_NE(first, second);
        }
    }
}

TEST_F(BeamEffectTest, ABeamMovesAndWritesTwoTrianglesAroundItsPosition) {
    CBeamEffect beam;
    beam.position = {10, 20, 30};
    beam.velocity = {1, 0, -2};
    beam.damping = 0.5f;
    beam.Update();
    // The move uses the full velocity and damping comes after it: damped first, x would be 10.5.
    EXPECT_TRUE(Near(beam.position, {11, 20, 28}));
    EXPECT_TRUE(Near(beam.velocity, {0.5f, 0, -1}));
    EXPECT_EQ(beam.life, 59);

    // Corners set by hand keep Init's random turn out of the expected positions.
    beam.corners[0] = {-1, 1, 0};
    beam.corners[1] = {1, 1, 0};
    beam.corners[2] = {-1, -1, 0};
    beam.corners[3] = {1, -1, 0};
    beam.size = 2.0f;
    ParticleVertex out[6];
    // The mark 7 shows whether Write touches the texture coordinates.
    for (ParticleVertex& v : out)
        v.u = v.v = 7.0f;
    beam.Write(out);
    // Each vertex is position plus corner times size, so corner 1 gives (11 + 2, 20 + 2, 28). The
    // order is corners 1, 0, 3 and then 0, 2, 3, with the edge from 0 to 3 shared.
    const Vec3 expected[6] = {{13, 22, 28}, {9, 22, 28}, {13, 18, 28}, {9, 22, 28}, {9, 18, 28}, {13, 18, 28}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(Near({out[i].x, out[i].y, out[i].z}, expected[i])) << i;
        EXPECT_EQ(out[i].u, 7.0f) << "texture coordinates are the owner's";
    }
}

}  // namespace
