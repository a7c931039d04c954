#pragma once

#include "ColModel.h"
#include "VXGeometry.h"

// Turns one source model into a collision model in target axes and replaces the
// whole content of `model` with it. On failure `model` keeps its old content.
void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  const VXGeometry& geometry);
