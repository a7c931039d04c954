#include "ElementConversion.h"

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

Sphere convertSphere(const VXSphere& source)
{
    Sphere target;
    target.center = convertVertex(source.center);
    target.radius = source.radius;
    return target;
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
