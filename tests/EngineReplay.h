#pragma once

// The tests San Andreas runs on an entry's bounds and face groups before it looks at
// the faces, replayed on models read back from their COL2 bytes: a probe that fails
// them never reaches a face. Written after the engine's reverse-engineered collision code
// (CCollision::TestLineBox, TestSphereBox, CBoundingBox::IsPointWithin), with its
// comparisons: inclusive for a point in a box, strict where a segment crosses a
// side of the box.

#include <cmath>

#include "collision/ColModel.h"

namespace engine {

inline float component(const Vertex& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A point on or inside the box.
inline bool pointInBox(const Vertex& point, const Box& box)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(component(point, axis) >= component(box.min, axis) &&
              component(point, axis) <= component(box.max, axis)))
            return false;
    return true;
}

// A point on or inside the sphere, compared exactly (in double, where the floats'
// squares do not round).
inline bool pointInSphere(const Vertex& point, const Sphere& sphere)
{
    double dx = double(point.x) - sphere.center.x, dy = double(point.y) - sphere.center.y,
           dz = double(point.z) - sphere.center.z;
    return dx * dx + dy * dy + dz * dz <= double(sphere.radius) * sphere.radius;
}

// The segment test of line probes (vertical lines under peds and cars, lines of
// sight, bullets) against the bounding box: an end in the box, or a crossing of one
// of the six planes of its sides strictly inside that side. A box whose minimum lies
// above its maximum on an axis passes no segment.
inline bool lineMeetsBox(const Vertex& start, const Vertex& end, const Box& box)
{
    if (pointInBox(start, box) || pointInBox(end, box))
        return true;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (const Vertex* side : {&box.min, &box.max}) {
            const float plane = component(*side, axis);
            const float s = component(start, axis), e = component(end, axis);
            if (!((s - plane) * (e - plane) < 0))
                continue; // both ends on one side of the plane
            const float t = (plane - s) / (e - s);
            const float atU = component(start, u) + (component(end, u) - component(start, u)) * t;
            const float atV = component(start, v) + (component(end, v) - component(start, v)) * t;
            if (atU > component(box.min, u) && atU < component(box.max, u) &&
                atV > component(box.min, v) && atV < component(box.max, v))
                return true;
        }
    }
    return false;
}

// The test of a moving model's sphere against another's bounding box: it passes
// unless on some axis the sphere lies wholly below the minimum or above the maximum.
inline bool sphereMeetsBox(const Vertex& centre, float radius, const Box& box)
{
    for (int axis = 0; axis < 3; ++axis)
        if (component(centre, axis) + radius < component(box.min, axis) ||
            component(centre, axis) - radius > component(box.max, axis))
            return false;
    return true;
}

// The faces a moving model's sphere is tried against, as CCollision::ProcessColModels
// chooses them: with face groups, the faces of each group whose box the sphere
// meets, from its start to its end face; without, every face. Counts the faces
// tried, and tells whether `face` was among them.
inline uint32_t facesTried(const ColModel& model, const Vertex& centre, float radius,
                           uint32_t face, bool& reached)
{
    reached = false;
    if (model.faceGroups.count == 0) {
        reached = face < model.faces.count;
        return model.faces.count;
    }
    uint32_t tried = 0;
    for (uint32_t g = 0; g < model.faceGroups.count; ++g) {
        const FaceGroup& group = model.faceGroups.data[g];
        if (!sphereMeetsBox(centre, radius, Box{group.min, group.max}))
            continue;
        tried += uint32_t(group.endFace) - group.startFace + 1;
        reached = reached || (face >= group.startFace && face <= group.endFace);
    }
    return tried;
}

} // namespace engine
