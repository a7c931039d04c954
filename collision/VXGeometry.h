#pragma once

#include "VXElements.h"
#include "serial/Serializable.h"

// The 40 bytes in front of each source model: bounding sphere, then the two
// corners of the bounding box.
struct VXBounds {
    VXSphere sphere;
    VXBox box;
};
static_assert(sizeof(VXBounds) == 40, "VXBounds is 40 bytes");

// The five counted arrays of one source model, in file order.
class VXGeometry {
public:
    // Loads the arrays one after another. The array at position n + 1 must be
    // empty: with n = 1 that is `boxes`, which the COL2 conversion does not take,
    // refused naming `modelName`; an n of 4 or more refuses nothing.
    VXGeometry(RsInStream& in, uint8_t n, const char* modelName = "");

    DataContainer<ColGeometry<VXSphere>> spheres;
    DataContainer<Line> lines;
    DataContainer<ColGeometry<VXBox>> boxes;
    DataContainer<VXVertex> vertices;
    DataContainer<Face<unsigned int>> faces;
};
