/*
 * Builds a textured sphere by starting from an octahedron and splitting each triangle into four,
 * pushing the new corners out to the radius at every level. The result is flattened into a vertex
 * list without indices, three vertices per triangle, so that a corner shared by several triangles
 * can carry a different texture coordinate in each, which the seam and the poles need. The list is
 * then uploaded into a new mesh with solid blending, lighting and a white material.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/maths/angle.h"
#include "engine/maths/vector.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

// Each level multiplies the triangles by four: 8 at level 0 become 131072 at level 7, which is
// 393216 vertices or about 14 MB at 36 bytes each.
constexpr int32_t kMaxSphereSubdivisions = 7;

struct Triangle {
    Vec3 a, b, c;
};

Vec3 OnSphere(const Vec3& p, float radius) {
    Vec3 n = p;
    Vec3Normalize(n);
    return Vec3Scale(n, radius);
}

// Longitude in 0..2 pi.
float Longitude(float x, float z) {
    float lon = std::atan2(z, x);
    if (lon < 0.0f)
        lon += kTwoPi;
    return lon;
}

struct SphereVertex {
    float position[3];
    float normal[3];
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SphereVertex) == 36, "format 338 is 36 bytes");

}  // namespace

CRenderMesh* CRenderMesh::BuildSphere(float radius, int32_t subdivisions, const char* textureName, MeshKind kind) {
    subdivisions = std::clamp(subdivisions, 0, kMaxSphereSubdivisions);
    const float r = radius;
    const Vec3 px = {r, 0, 0}, nx = {-r, 0, 0}, py = {0, r, 0}, ny = {0, -r, 0}, pz = {0, 0, r}, nz = {0, 0, -r};
    std::vector<Triangle> triangles = {{py, px, pz}, {py, pz, nx}, {py, nx, nz}, {py, nz, px},
                                       {ny, pz, px}, {ny, nx, pz}, {ny, nz, nx}, {ny, px, nz}};
    // Front faces are clockwise as seen from outside: the cross product of the
    // edges points out of the sphere.
    for (Triangle& t : triangles) {
        const Vec3 n = Vec3Cross(Vec3Sub(t.b, t.a), Vec3Sub(t.c, t.a));
        // Three times the centroid; only its direction from the origin matters for the sign of the
        // dot product.
        const Vec3 centre = Vec3Add(Vec3Add(t.a, t.b), t.c);
        if (Vec3Dot(n, centre) < 0.0f)
            std::swap(t.b, t.c);
    }
    for (int32_t level = 0; level < subdivisions; level++) {
        std::vector<Triangle> finer;
        finer.reserve(triangles.size() * 4);
        for (const Triangle& t : triangles) {
            // The sum of two corners points the same way as their midpoint, and OnSphere sets the
            // length anyway, so nothing is halved here.
            const Vec3 ab = OnSphere(Vec3Add(t.a, t.b), r);
            const Vec3 bc = OnSphere(Vec3Add(t.b, t.c), r);
            const Vec3 ca = OnSphere(Vec3Add(t.c, t.a), r);
            // All four pieces list their corners in the parent's turning order, so the winding
            // settled above holds at every level.
            finer.push_back({t.a, ab, ca});
            finer.push_back({ab, t.b, bc});
            finer.push_back({ca, bc, t.c});
            finer.push_back({ab, bc, ca});
        }
        triangles.swap(finer);
    }

    std::vector<SphereVertex> vertices(triangles.size() * 3);
    for (size_t i = 0; i < triangles.size(); i++) {
        const Vec3 corners[3] = {triangles[i].a, triangles[i].b, triangles[i].c};
        float lon[3];
        for (int k = 0; k < 3; k++) {
            const Vec3& p = corners[k];
            // The exact comparison works because the poles are corners of the octahedron, and
            // splitting passes existing corners on unchanged.
            if (p.x == 0.0f && p.z == 0.0f) {
                // A pole has no longitude of its own: it takes the mean of the other two corners'.
                const Vec3& p1 = corners[(k + 1) % 3];
                const Vec3& p2 = corners[(k + 2) % 3];
                lon[k] = Longitude((p1.x + p2.x) * 0.5f, (p1.z + p2.z) * 0.5f);
            } else {
                lon[k] = Longitude(p.x, p.z);
            }
        }
        // A triangle that crosses the seam gets its small longitudes moved past 2 pi.
        const float lowest = std::min({lon[0], lon[1], lon[2]});
        const float highest = std::max({lon[0], lon[1], lon[2]});
        // At level 0 the triangle of nz, px and a pole has longitudes 270, 0 and 315 degrees; the
        // 0 becomes 360, so u runs from 0.75 to 1 instead of back across the whole texture.
        if (highest - lowest > kPi)
            for (float& l : lon)
                if (l < kPi)
                    l += kTwoPi;
        for (int k = 0; k < 3; k++) {
            const Vec3& p = corners[k];
            Vec3 n = p;
            Vec3Normalize(n);
            SphereVertex& v = vertices[i * 3 + size_t(k)];
            v.position[0] = p.x;
            v.position[1] = p.y;
            v.position[2] = p.z;
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            v.diffuse = 0xFFFFFFFF;
            v.u = lon[k] / kTwoPi;
            // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp; a
            // zero radius skips the division. v is 0 at the top pole, 0.5 at the equator and 1 at
            // the bottom.
            const float cosine = r != 0.0f ? std::clamp(p.y / r, -1.0f, 1.0f) : 1.0f;
            v.v = std::acos(cosine) / kPi;
        }
    }

    CRenderMesh* mesh = new CRenderMesh(kind);
    mesh->lighting = 1;
    mesh->depthWrite = 1;
    mesh->culling = 1;
    mesh->blendMode = kBlendSolid;
    mesh->triangleCount = uint32_t(triangles.size());
    mesh->stride = sizeof(SphereVertex);
    mesh->vertexFormat = kGfxFvfPosNormalDiffuseTex;
    if (textureName)
        mesh->texture = mesh->renderer.GetTexture(textureName);
    mesh->material = new GfxMaterial();
    mesh->material->diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    mesh->material->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(SphereVertex));
    if (mesh->EnsureCapacity(bytes, kGfxFvfPosNormalDiffuseTex))
        mesh->Upload(vertices.data(), bytes, 1);
    return mesh;
}
