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

void packFaces(ColFaceData* target, const ColFace* source, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        target[i].a = static_cast<uint16_t>(source[i].a);
        target[i].b = static_cast<uint16_t>(source[i].b);
        target[i].c = static_cast<uint16_t>(source[i].c);
        target[i].material = source[i].surface.material;
        target[i].light = source[i].surface.light;
    }
}
