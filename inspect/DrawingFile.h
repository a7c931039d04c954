#pragma once

#include <string>

#include "sourcefile/FileId.h"

// Where wextil-inspect's drawings go. A drawing replaces the file of its name in one
// step, as the batch run's outputs do: it is written into a new hidden temporary in
// the same folder, handed to the disk and then renamed over the final name. A failed
// write leaves an earlier file as it was, and a link with the drawing's name is
// replaced by the drawing, never written through. One file per system.

// The file `path` leads to now, links followed; false when nothing is there (or it
// cannot be examined).
bool pathFileId(const std::string& path, FileId& id);

// Gives `path` the content `bytes` as described above. A regular file it replaces
// passes on its permission bits (on Linux). Returns "" on success, else what went
// wrong: "cannot be written: not a regular file" when `path` (or what a link there
// leads to) is a folder, a device or a pipe, "cannot be written: REASON" when the
// temporary cannot be made, "failed writing the drawing: REASON" when it cannot be
// written or named.
std::string replaceFileWith(const std::string& path, const std::string& bytes);
