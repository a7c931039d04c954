#pragma once

#include "ColModel.h"

// Grows the bounds of a model until they hold its geometry: the vertices as the game
// reads them (packed to 1/128 m), the spheres and the corners of the boxes. The box
// grows on each side that something reaches beyond, to exactly that point; the
// sphere keeps its centre and grows its radius. A box or sphere that misses nothing
// by more than ColModelChecks::boundsTolerance keeps its bytes, as does one that
// cannot be fitted (a sphere centre that is no finite number). Returns whether
// anything grew.
bool fitBounds(ColModel& model);
