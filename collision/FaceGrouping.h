#pragma once

#include <cstdint>
#include <vector>

#include "ColModel.h"

// Face groups of a COL2 entry. The game's sphere tests (every moving model against
// the static models it touches, each frame, and the camera's sphere cast) try a
// model's faces group by group, each group first by its box: a model without groups
// has every one of its faces tried. Line tests ignore the groups.
namespace FaceGrouping {

// Models of more faces than this get groups; collision editors group from about 80.
constexpr uint32_t largestUngrouped = 80;
// The faces a group aims at, and the most one holds: enough that the game tests few
// boxes, few enough that a box that meets a sphere lets few faces through.
constexpr uint32_t facesPerGroup = 32;
constexpr uint32_t mostGroupFaces = 64;

// Splits the faces of a model of more than `largestUngrouped` faces by position into
// groups: the faces are reordered so that the faces of each group are contiguous,
// every face lies in exactly one group, and each group's box is the smallest that
// holds its faces' vertices as the game reads them (packed to 1/128 m). Vertices,
// spheres, boxes and bounds are left as they are. A model with too few faces, more
// than a COL2 entry holds, or a face that refers to a vertex it does not have is
// left without groups. Returns whether groups were made.
bool groupFaces(ColModel& model);

// The groups of faces in their own order that groupFaces starts from (runs of up to
// facesPerGroup faces that touch one another), without changing anything. False
// when a face refers to a vertex that `vertices` does not have. `exact` tells
// whether every vertex packs without being clamped (no NaN either): the boxes are
// then those of the vertices' own values, within 1/128 m.
bool groupsInOrder(const Vertex* vertices, uint32_t vertexCount, const ColFace* faces,
                   uint32_t faceCount, std::vector<FaceGroup>& groups, bool& exact);

} // namespace FaceGrouping
