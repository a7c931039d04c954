#pragma once

#include <cstdint>

#include "ColElements.h"

// Where a model's faces lie too close together for the game's sphere tests: when a
// moving model meets a static one, the game gathers the static model's faces that
// the mover's bounding sphere touches, at most 600 of them (in group order, then
// index order), and tests wheels and spheres against those alone. Where a car's
// sphere touches more, the face under the car may be among those dropped, and the
// car falls through.
namespace FaceDensity {

// The bounding sphere of a car, and the most faces the game gathers.
constexpr float carRadius = 3.5f;
constexpr uint32_t gatheredFaces = 600;

struct Spot {
    Vertex at;            // the centre of the sphere: the centre of a face
    uint32_t touched = 0; // faces the sphere there touches (more than gatheredFaces)
};

// Looks for a spot where a sphere of carRadius, centred on one of the model's faces,
// touches more than gatheredFaces of them. The faces are taken in runs: the model's
// face groups, whose boxes must hold their faces (as those of a converted model
// do), or without groups runs of the faces in their order. Spheres are tried where
// the faces lie densest first, a bounded number of them: a spot found is always
// real, while a model whose densest places hold just under the limit everywhere may
// keep a spot that is not found. Faces that refer to a vertex the model does not
// have, or whose corners are not finite, take no part.
bool findDenseSpot(const Vertex* vertices, uint32_t vertexCount, const ColFace* faces,
                   uint32_t faceCount, const FaceGroup* groups, uint32_t groupCount, Spot& spot);

} // namespace FaceDensity
