#pragma once

#include <wx/string.h>

#include "serial/RsErrors.h"

// The text of the exception being handled, for the user: the core's message as it
// was thrown, "out of memory" for a failed allocation, the text of any other
// standard exception, "unknown error" for anything else. Call it only from inside
// a catch block; every front end and the batch run use this one function.
wxString describeCurrentException();

// What the exception being handled ran short of: the shortage an RsShortageFailure
// names, memory for a failed allocation, none for anything else. Call it only from
// inside a catch block.
RsShortage shortageOfCurrentException();

