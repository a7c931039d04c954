#pragma once

#include "ColModel.h"

// Grows the bounds of a model until they hold its geometry: the vertices as the game
// reads them (packed to 1/128 m), the spheres and the corners of the boxes. The box
// grows on each side that something reaches beyond, to exactly that point; the
// sphere keeps its centre and grows its radius to the furthest reach. The game's
// tests are exact, so any miss counts, however small (a vertex truncated toward zero
// in 1/128 m may leave a box that holds it as a float). A box or sphere that misses
// nothing keeps its bytes, as does one that cannot be fitted (a sphere centre that
// is no finite number). Returns whether anything grew.
bool fitBounds(ColModel& model);

// Bounds of which any value is NaN or infinite reject every probe of the game's
// tests, so the model never collides: such bounds are made anew from the geometry,
// the box exactly as fitBounds grows it and the sphere centred in that box, reaching
// as far as the geometry does (bounds of zero for a model without geometry).
// Returns whether the bounds were not finite (and so were made anew).
bool fitNonFiniteBounds(ColModel& model);
