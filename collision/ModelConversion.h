#pragma once

#include "ColModel.h"
#include "VXGeometry.h"

// Turns one source model into a collision model in target axes and replaces the
// whole content of `model` with it. On failure `model` keeps its old content.
// The vertex and line blocks of `geometry` pass to the model (the vertices turned
// into target axes where they lie); `geometry` is left without them.
void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  VXGeometry& geometry);
