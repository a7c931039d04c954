#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "collision/ColModel.h"

// A picture of collision models as plain SVG, to see at a glance that the axes, the
// scale and the placement came through: a top view (X to the right, Y up) above a
// side view (X to the right, Z up) at the same scale, each framed with ticks in
// metres and the axes through the origin drawn where they cross it; every face a
// triangle, shaded by its material when the faces carry several materials and by
// its height otherwise; spheres as circles; each model's bounding box as an outline
// (dashed red when its minimum lies above its maximum) with the model's name beside
// it (and as the <title> of its group, shown on hover); a scale bar and a legend
// that says what the shades, circles and outlines mean. What cannot be drawn is
// counted in the legend: faces that refer to a vertex the model does not have (the
// game cannot draw them either), and faces, spheres and boxes with a coordinate
// that is not a finite number. Any value gives well-formed XML. Triangles share a
// few shade classes and carry one decimal, so that 100,000 faces stay near 12 MB.
class SvgPrinter {
public:
    // Keeps a copy of the model for the drawing.
    void add(const ColModel& model);

    void write(std::ostream& out) const;

private:
    std::vector<std::unique_ptr<ColModel>> models;
};
