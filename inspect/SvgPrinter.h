#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "collision/ColModel.h"

// A picture of collision models as plain SVG, to see at a glance that the axes, the
// scale and the placement came through: a top view (X to the right, Y up) above a
// side view (X to the right, Z up) at the same scale, every face a triangle shaded
// by its height, spheres as circles, each model's bounding box as an outline
// (dashed red when its minimum lies above its maximum), a scale bar in metres, and
// each model's name as the <title> of its group. Faces whose indices are not below
// the vertex count are left out. Triangles share a few shade classes and carry one
// decimal, so that 100,000 faces stay near 12 MB.
class SvgPrinter {
public:
    // Keeps a copy of the model for the drawing.
    void add(const ColModel& model);

    void write(std::ostream& out) const;
    // Writes the drawing to `path`; "" on success, else what went wrong.
    std::string write(const std::string& path) const;

private:
    std::vector<std::unique_ptr<ColModel>> models;
};
