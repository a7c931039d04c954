#pragma once

#include <cstdint>

#include "ColElements.h"
#include "VXElements.h"

// Axis rule from the source game's axes to the target axes: (x, y, z) becomes
// (x, -z, y). The negation flips only the sign bit, so a z of +0.0 gives -0.0.
Vertex convertVertex(const VXVertex& source);

// Converts n source points, element i into element i.
void convertVertices(Vertex* target, const VXVertex* source, uint32_t n);

// Converts n source points where they lie: the block then holds the memory image of
// n target points, element i in place of element i (both records are three floats).
void convertVerticesInPlace(VXVertex* points, uint32_t n);

Sphere convertSphere(const VXSphere& source);

// Orders the two corners of a box on each axis: where the first corner's value is
// greater than the second's (as floats compare), the two values trade places, so
// that the first corner is the minimum the game tests against. Equal values, -0.0
// against +0.0, and NaN keep their place and their bits.
void orderCorners(Box& box);

// The n faces of the source with the surface every face takes (the source has none).
void convertFaces(ColFace* target, const Face<uint32_t>* source, uint32_t n,
                  const ColSurface& surface);

// Packs n faces into COL2 records: the low 16 bits of each index, the surface's
// material and light; flag and brightness are dropped.
// Returns the bitwise OR of every index, above 65535 exactly when one index is.
uint32_t packFaces(ColFaceData* target, const ColFace* source, uint32_t n);

// One component in 1/128 units, truncated toward zero. A value whose truncated
// product falls outside the int16 range, or NaN, is stored as -32768; `clamped` is
// set so that the loss can be reported. Inline so that the vertex loops of the
// writer compile to straight-line code.
inline int16_t packFixPoint(float component, bool& clamped)
{
    // Truncation toward zero keeps a product in range exactly when it lies strictly
    // between -32769 and 32768; NaN fails both comparisons.
    float product = component * FixPointVector<3, 128>::scale;
    bool inRange = product > -32769.0f && product < 32768.0f;
    clamped = !inRange;
    // Choosing among floats before the one conversion keeps every conversion
    // defined, and lets the vertex loop compile to vector instructions.
    float stored = inRange ? product : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>(stored));
}

// A component as the game reads it: packed to 1/128 units and read back.
inline float storedFixPoint(float component)
{
    bool clamped;
    return packFixPoint(component, clamped) / FixPointVector<3, 128>::scale;
}

// Packs n vertices component by component; returns how many components were clamped.
// Both records are three packed components, so the loop runs over 3 n values and
// compiles to vector code.
inline uint32_t packFixPoints(FixPointVector<3, 128>* target, const Vertex* source, uint32_t n)
{
    static_assert(sizeof(Vertex) == 3 * sizeof(float) &&
                      sizeof(FixPointVector<3, 128>) == 3 * sizeof(int16_t),
                  "three packed components each");
    if (n == 0)
        return 0; // an empty array has no block at all
    const float* in = &source->x;
    int16_t* out = &target->x;
    uint32_t clampedCount = 0;
    for (uint32_t i = 0; i < 3 * n; ++i) {
        bool clamped;
        out[i] = packFixPoint(in[i], clamped);
        clampedCount += uint32_t(clamped);
    }
    return clampedCount;
}

// Packs one vertex; returns how many of its components were clamped.
inline unsigned packFixPoint(FixPointVector<3, 128>& target, const Vertex& source)
{
    return packFixPoints(&target, &source, 1);
}
