#pragma once

#include <wx/bmpbndl.h>

#include "app/run/BatchObserver.h"

// The icon of a kind of finding: small in a row of the result table, large beside the
// box's headline (a failure the error icon, a skip the information icon, a warning
// the warning icon). Where they come from differs by toolkit port: one source file
// per port, selected by CMake.
wxBitmapBundle findingIcon(BatchFinding::Kind kind, bool large);
