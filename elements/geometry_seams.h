#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

// Stand-in: what the hulls ask of objects that are being built by their own
// changes: the world shape batch (outlines and the editor's marks) and the
// renderer script module's print list (the editor's "!" mark). Each answer of this
// base is the one for "there is no such object". Tests install seams of their
// own; once those objects exist, the callers here reach them directly and
// this class goes away.
class GeometrySeams {
public:
    virtual ~GeometrySeams() = default;

    // The world shape batch: a band from p1 to p2 of the width; the same as
    // an ordered band; a filled circle; four bands framing the rectangle
    // whose top edge is corner1's y. Colours are RGBA.
    virtual void AddLine(const Vec3& p1, const Vec3& p2, float width, const float colour[4]) {
        (void)p1, (void)p2, (void)width, (void)colour;
    }
    virtual void AddBox(const Vec3& p1, const Vec3& p2, float width, const float colour[4]) {
        (void)p1, (void)p2, (void)width, (void)colour;
    }
    virtual void AddCircle(const Vec3& centre, float radius, const float colour[4], int32_t segments) {
        (void)centre, (void)radius, (void)colour, (void)segments;
    }
    virtual void AddRectOutline(const Vec3& corner1, const Vec3& corner2, float thickness, const float colour[4]) {
        (void)corner1, (void)corner2, (void)thickness, (void)colour;
    }
    // A text drawn in this frame at a world point.
    virtual void PrintText(const char* text, const Vec3& position, float size, const float colour[4]) {
        (void)text, (void)position, (void)size, (void)colour;
    }
};

// The seams in force: the installed ones, else the base answers.
GeometrySeams& GetGeometrySeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetGeometrySeams(GeometrySeams* seams);
