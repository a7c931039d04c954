#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "collision/ColModel.h"

// A picture of collision models as plain SVG, to see at a glance that the axes, the
// scale and the placement came through: a top view (X to the right, Y up) above a
// side view (X to the right, Z up) at the same scale, each framed with ticks in
// metres and the axes through the origin drawn where they cross it (the geometry of
// both views is DrawingGeometry's, which the window's drawing shares). The faces of
// a model are one path per material when the faces carry several materials, else
// per shade of height, each face a triangle; a face smaller than a pixel at the
// drawing's scale fills the pixel it lies in instead, and the legend counts those.
// Spheres are circles, collision boxes green outlines, each model's bounding box and
// sphere grey outlines, dashed red when the box's minimum lies above its maximum or
// when the bounds miss some of the model's geometry; the model's name stands beside
// them (and is the <title> of its group, shown on hover) unless it would cover a
// name placed before, and then the legend lists it. A scale bar and the legend say
// what the shades, circles and outlines mean. What cannot be drawn is counted in
// the legend: faces that refer to a vertex the model does not have (the game cannot
// draw them either), and faces, spheres and boxes with a coordinate that is not a
// finite number. Any value gives well-formed XML. The drawing's size follows the
// pixels it covers rather than the faces: a level of 2.5 million faces stays a few
// megabytes.
class SvgPrinter {
public:
    // Keeps a copy of the model for the drawing.
    void add(const ColModel& model);
    bool empty() const { return models.empty(); }

    void write(std::ostream& out) const;
    // The most heap a drawing takes beside its models: the raster of the pixels that
    // faces too small to draw cover (a bit a pixel of both views).
    static const size_t largestRaster;

private:
    std::vector<std::unique_ptr<ColModel>> models;
};
