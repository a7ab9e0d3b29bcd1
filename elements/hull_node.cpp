/*
 * Keeps a hull corner's position, derives the edge vectors around it and answers height queries on
 * the profile swept there. ComputeVectors has to run before CHullEdge::BuildMesh, which reads the
 * neighbour normals and fills profilePoints for ProfileZRange and ProfileAt. Moving a node just
 * marks the hull dirty, so vectors and points stay old until the rebuild.
 */
#include "elements/hull_node.h"

#include <cmath>

#include "elements/hull.h"

namespace {

// (y, -x) of a direction: the right-hand side, which is a hull's outside.
Vec3 RightNormal(const Vec3& direction) {
    if (direction.x == 0.0f && direction.y == 0.0f)
        return {1.0f, 0.0f, 0.0f};
    return {direction.y, -direction.x, 0.0f};
}

Vec3 Direction(const Vec3& from, const Vec3& to) {
    Vec3 d = Vec3Sub(to, from);
    d.z = 0.0f;
    Vec3Normalize(d);
    return d;
}

}  // namespace

CHullNode::CHullNode(CHull* owner, float x, float y) : hull(owner), marker(new CGraphicObject()) {
    marker->position = {x, y, 0.0f};
    marker->scale = {10.0f, 10.0f, 1.0f};
    marker->typeId = 501;
    marker->userData = reinterpret_cast<uintptr_t>(this);
}

CHullNode::~CHullNode() { delete marker; }

void CHullNode::SetPosition(float x, float y) {
    marker->position.x = x;
    marker->position.y = y;
    if (hull)
        hull->dirty = 1;
}

CHullNode* CHullNode::NextNode() const {
    if (!hull)
        return nullptr;
    const NX_CPtrArray& nodes = hull->nodes;
    // The index wraps: in a hull of four nodes, node 3 gives (3 + 1) % 4 = 0. A lone node is its
    // own next.
    for (int32_t i = 0; i < nodes.GetCount(); ++i)
        if (nodes.GetAt(i) == this)
            return nodes.Get<CHullNode>((i + 1) % nodes.GetCount());
    return nullptr;
}

void CHullNode::ComputeVectors(const CHullNode& previous, const CHullNode& next, const CHullNode& afterNext) {
    edgeVector = Vec3Sub(next.GetPosition(), GetPosition());
    edgeVector.z = 0.0f;
    if (edgeVector.x == 0.0f && edgeVector.y == 0.0f) {
        edgeNormal = {1.0f, 0.0f, 0.0f};
    } else {
        // This is the left side of the edge, opposite to the side RightNormal gives for the
        // neighbours.
        edgeNormal = {-edgeVector.y, edgeVector.x, 0.0f};
        Vec3Normalize(edgeNormal);
    }
    previousDirection = Direction(previous.GetPosition(), GetPosition());
    nextDirection = Direction(next.GetPosition(), afterNext.GetPosition());
    previousNormal = RightNormal(previousDirection);
    nextNormal = RightNormal(nextDirection);
}

void CHullNode::ProfileZRange(float& minZ, float& maxZ) const {
    minZ = 100000.0f;
    maxZ = -100000.0f;
    if (!hull)
        return;
    const int32_t first = int32_t(hull->groupEnds[0]);
    const int32_t last = int32_t(hull->groupEnds[1]);
    // With no points in range the minimum stays above the maximum, which tells a caller nothing
    // was found.
    for (int32_t i = first; i <= last && i < int32_t(profilePoints.size()); ++i) {
        const float z = profilePoints[size_t(i)].z;
        minZ = z < minZ ? z : minZ;
        maxZ = z > maxZ ? z : maxZ;
    }
}

Vec3 CHullNode::ProfileAt(float z) const {
    if (profilePoints.empty())
        return {};
    for (const Vec3& p : profilePoints)
        if (std::fabs(p.z - z) <= 0.5f)
            return p;
    for (size_t i = 0; i + 1 < profilePoints.size(); ++i) {
        const Vec3& a = profilePoints[i];
        const Vec3& b = profilePoints[i + 1];
        // Strict comparisons keep b.z - a.z from being zero. Between z 0 and -100, a height of -25
        // gives t = 0.25.
        if ((a.z < z && b.z > z) || (a.z > z && b.z < z)) {
            const float t = (z - a.z) / (b.z - a.z);
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z};
        }
    }
    return profilePoints.back();
}
