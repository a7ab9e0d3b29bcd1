/*
 * Makes the strand files for the hair styles: points of a cubic grid are pushed onto the unit
 * sphere, jittered, cut down to the crown and written as a direction and a length. Saving and
 * deleting walk the same style numbers and build the same paths. The roots differ with the state
 * of the random generator.
 */
#include "elements/bot_hair.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/random.h"
#include "engine/core/user_files.h"
#include "platform/os/files.h"

namespace {

struct Direction {
    float x, y, z;
};

// The vector must not be zero, or the division yields no usable direction.
Direction Normalised(Direction d) {
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x / length, d.y / length, d.z / length};
}

// Turned about the z axis.
Direction Turned(Direction d, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {d.x * c - d.y * s, d.x * s + d.y * c, d.z};
}

// Shifting out the lowest byte first fixes the file's byte order on any machine: 12.0 becomes 00
// 00 40 41.
void AppendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

// The order must match the fields of HairRecord, 16 bytes a strand.
void AppendStrand(std::vector<uint8_t>& out, Direction root, float length) {
    AppendFloat(out, root.x);
    AppendFloat(out, root.y);
    AppendFloat(out, root.z);
    AppendFloat(out, length);
}

// Roots on a grid over the unit sphere, jittered, on the crown of the head
// (turned so that the parting lies off-centre).
std::vector<uint8_t> MakeHairFile(int32_t style) {
    const int32_t n = style == 2 ? 16 : 14;
    const float step = 2.0f / float(n);
    std::vector<uint8_t> out;
    for (int32_t i = 0; i <= n; i++) {
        for (int32_t j = 0; j <= n; j++) {
            for (int32_t k = 0; k <= n; k++) {
                Direction p = {float(i) * step - 1.0f, float(j) * step - 1.0f, float(k) * step - 1.0f};
                const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                // The slight excess over 1 keeps surface points that rounding pushed outward; the
                // centre has no direction and is left out.
                if (length > 1.000001f || length == 0.0f)
                    continue;
                p = Normalised(p);
                // Grid points on one ray share a direction once normalised, and the jitter parts
                // them.
                p.x += RandomFloatCentered(0.75f * step);
                p.y += RandomFloatCentered(0.75f * step);
                p.z += RandomFloatCentered(0.75f * step);
                p = Normalised(p);
                // The turned copy serves the crown test and the long style's lengths; the unturned
                // root is stored.
                const Direction r = Turned(p, -0.6283185f);
                if (r.y <= 0.05f)
                    continue;
                if (style == 0) {
                    AppendStrand(out, p, 12.0f);
                    if (Turned(p, 2.3876104f).y > 0.975f)
                        AppendStrand(out, p, 8.0f + float(RandomInt(10)));
                } else if (style == 1) {
                    // Length falls across the head: r.x of -1 gives 36, 0 gives 21 and 1 gives 6.
                    const float t = (r.x + 1.0f) / 2.0f;
                    AppendStrand(out, p, (1.0f - t) * 30.0f + 6.0f);
                } else {
                    AppendStrand(out, p, 6.0f);
                }
            }
        }
    }
    return out;
}

}  // namespace

std::string HairFilePath(int32_t style) {
    char name[16];
    std::snprintf(name, sizeof name, "hs%d.bin", int(style));
    return ProcessRuntimeFilePath(name);
}

void GenerateHairFiles() {
    for (int32_t style = 0; style < kHairStyleCount; style++) {
        const std::vector<uint8_t> bytes = MakeHairFile(style);
        SaveUserFile(HairFilePath(style), bytes.data(), bytes.size());
    }
}

void DeleteHairFiles() {
    for (int32_t style = 0; style < kHairStyleCount; style++)
        OsDeleteFile(HairFilePath(style));
}
