#pragma once

#include <cstdint>

#include "ColElements.h"
#include "VXElements.h"

// Axis rule from the source game's axes to the target axes: (x, y, z) becomes
// (x, -z, y). The negation flips only the sign bit, so a z of +0.0 gives -0.0.
Vertex convertVertex(const VXVertex& source);

// Converts n source points, element i into element i.
void convertVertices(Vertex* target, const VXVertex* source, uint32_t n);

Sphere convertSphere(const VXSphere& source);

// Packs n faces into COL2 records: the low 16 bits of each index, the surface's
// material and light; flag and brightness are dropped.
void packFaces(ColFaceData* target, const ColFace* source, uint32_t n);

// One component in 1/128 units, truncated toward zero. A value outside the int16
// range, or NaN, is stored as -32768; `clamped` is set so the loss can be reported.
int16_t packFixPoint(float component, bool& clamped);

// Packs a vertex component by component; returns how many components were clamped.
unsigned packFixPoint(FixPointVector<3, 128>& target, const Vertex& source);
