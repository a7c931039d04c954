/*
 * Exchanges two models member by member; a member added to the struct must be swapped here too, or
 * models mix.
 */
#include "ColModel.h"

#include <utility>

void ColModel::swap(ColModel& other) noexcept
{
    name.swap(other.name);
    std::swap(boundingBox, other.boundingBox);
    std::swap(boundingSphere, other.boundingSphere);
    spheres.swap(other.spheres);
    boxes.swap(other.boxes);
    faces.swap(other.faces);
    vertices.swap(other.vertices);
    faceGroups.swap(other.faceGroups);
    lines.swap(other.lines);
}
