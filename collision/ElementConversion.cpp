#include "ElementConversion.h"

#include <cmath>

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

int16_t packFixPoint(float component, bool& clamped)
{
    // The range test runs on the truncated product in floating point, where every
    // value (infinities included) is defined; NaN fails both comparisons.
    float product = std::trunc(component * FixPointVector<3, 128>::scale);
    if (product >= -32768.0f && product <= 32767.0f) {
        clamped = false;
        return static_cast<int16_t>(product);
    }
    clamped = true;
    return -32768;
}

unsigned packFixPoint(FixPointVector<3, 128>& target, const Vertex& source)
{
    bool clampedX, clampedY, clampedZ;
    target.x = packFixPoint(source.x, clampedX);
    target.y = packFixPoint(source.y, clampedY);
    target.z = packFixPoint(source.z, clampedZ);
    return unsigned(clampedX) + unsigned(clampedY) + unsigned(clampedZ);
}
