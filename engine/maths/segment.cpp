#include "engine/maths/segment.h"

int Orientation(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y;
    const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y;
    const double cross = ax * by - ay * bx;
    if (cross > 0.0) {
        return 1;
    }
    if (cross < 0.0) {
        return -1;
    }
    if (ax * bx < 0.0 || ay * by < 0.0) {
        return -1;
    }
    if (ax * ax + ay * ay < bx * bx + by * by) {
        return 1;
    }
    return 0;
}

bool SegmentsCross(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    if (Orientation(a, b, c) * Orientation(a, b, d) > 0) {
        return false;
    }
    return Orientation(c, d, a) * Orientation(c, d, b) <= 0;
}

namespace {

// Where a-b meets the line through c-d, as a fraction u along a-b, and where
// c-d meets the line through a-b, as t along c-d; false for parallel lines.
bool Fractions(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double& t, double& u) {
    const double d1x = double(b.x) - a.x, d1y = double(b.y) - a.y;
    const double d2x = double(d.x) - c.x, d2y = double(d.y) - c.y;
    const double den = d2y * d1x - d2x * d1y;
    if (den == 0.0) {
        return false;
    }
    const double acx = double(a.x) - c.x, acy = double(a.y) - c.y;
    t = (d1x * acy - d1y * acx) / den;
    u = (d2x * acy - d2y * acx) / den;
    return true;
}

void WritePoint(const Vec3& a, const Vec3& b, double u, Vec3& out) {
    out.x = float(a.x + (double(b.x) - a.x) * u);
    out.y = float(a.y + (double(b.y) - a.y) * u);
}

}  // namespace

bool SegmentIntersection(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Vec3* out) {
    double t, u;
    if (!Fractions(a, b, c, d, t, u)) {
        return false;
    }
    // Written so that NaN fractions (from NaN input) never count as a meeting.
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)) {
        return false;
    }
    if (out != nullptr) {
        WritePoint(a, b, u, *out);
    }
    return true;
}

bool LineIntersection(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Vec3* out) {
    double t, u;
    if (!Fractions(a, b, c, d, t, u)) {
        return false;
    }
    if (out != nullptr) {
        WritePoint(a, b, u, *out);
    }
    return true;
}
