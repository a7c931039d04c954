#pragma once

#include "ColModel.h"
#include "ConversionOptions.h"
#include "VXGeometry.h"

// Turns one source model into a collision model in target axes and replaces the
// whole content of `model` with it. On failure `model` keeps its old content.
// The vertex and line blocks of `geometry` pass to the model (the vertices turned
// into target axes where they lie); `geometry` is left without them.
// Box corners are ordered after the axis rule, faces take the material and light of
// `options`, sphere materials the game does not know become 0, bounds that are not
// finite are made from the geometry, with `options.fitBounds` the bounds grow to hold
// it, and with `options.faceGroups` the faces of large models are sorted into face
// groups; what was changed is added to `counts`.
void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  VXGeometry& geometry, const ConversionOptions& options = {},
                  ConversionCounts* counts = nullptr);
