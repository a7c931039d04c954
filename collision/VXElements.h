#pragma once

#include <cstddef>
#include <cstdint>

#include "ColElements.h"

// Source-side records, as stored in Vantrel's level collision files (source axes).

// x, y, z: float32 at 0, 4, 8.
struct VXVertex {
    float x = 0, y = 0, z = 0;
};

// center at 0, radius at 12.
struct VXSphere {
    VXVertex center;
    float radius = 0;
};

// N elements in a fixed array; a source box is two corners, element 0 at 0 and
// element 1 at 12.
template <typename T, unsigned N>
struct StaticVector {
    T elements[N];
};

// The fields of T followed by the surface: the source form of a ColObject.
template <typename T>
struct ColGeometry : T {
    ColSurface surface;
};

// A source triangle: vertex indices a, b, c at 0, 4, 8.
template <typename Index>
struct Face {
    Index a, b, c;
};

using VXBox = StaticVector<VXVertex, 2>;

static_assert(sizeof(VXVertex) == 12, "VXVertex is 12 bytes");
static_assert(sizeof(VXSphere) == 16 && offsetof(VXSphere, radius) == 12, "VXSphere layout");
static_assert(sizeof(VXBox) == 24, "StaticVector<VXVertex, 2> is 24 bytes");
static_assert(sizeof(ColGeometry<VXSphere>) == 20, "ColGeometry<VXSphere> is 20 bytes");
static_assert(sizeof(ColGeometry<VXBox>) == 28, "ColGeometry<StaticVector<VXVertex, 2> > is 28 bytes");
static_assert(sizeof(Face<unsigned int>) == 12, "Face<unsigned int> is 12 bytes");
