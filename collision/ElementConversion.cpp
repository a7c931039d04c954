#include "ElementConversion.h"

#include <utility>

Vertex convertVertex(const VXVertex& source)
{
    Vertex target;
    target.x = source.x;
    target.y = -source.z;
    target.z = source.y;
    return target;
}

void convertVertices(Vertex* target, const VXVertex* source, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        target[i] = convertVertex(source[i]);
}

void convertVerticesInPlace(VXVertex* points, uint32_t n)
{
    static_assert(sizeof(Vertex) == 3 * sizeof(float) && sizeof(VXVertex) == 3 * sizeof(float),
                  "both are three floats");
    // Both records are three floats: x stays, y and z trade places with z negated.
    float* component = n ? &points->x : nullptr;
    for (uint32_t i = 0; i < n; ++i, component += 3) {
        const float y = component[1];
        component[1] = -component[2];
        component[2] = y;
    }
}

Sphere convertSphere(const VXSphere& source)
{
    Sphere target;
    target.center = convertVertex(source.center);
    target.radius = source.radius;
    return target;
}

void orderCorners(Box& box)
{
    float* low[3] = {&box.min.x, &box.min.y, &box.min.z};
    float* high[3] = {&box.max.x, &box.max.y, &box.max.z};
    for (int axis = 0; axis < 3; ++axis)
        if (*low[axis] > *high[axis])
            std::swap(*low[axis], *high[axis]);
}

uint32_t packFaces(ColFaceData* target, const ColFace* source, uint32_t n)
{
    uint32_t allIndices = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ColFace& face = source[i];
        allIndices |= face.a | face.b | face.c;
        target[i] = ColFaceData{static_cast<uint16_t>(face.a), static_cast<uint16_t>(face.b),
                                static_cast<uint16_t>(face.c), face.surface.material,
                                face.surface.light};
    }
    return allIndices;
}
