#pragma once

#include <memory>
#include <string>

#include "collision/ModelRenames.h"

// The names file of a run, on the disk: `path` is the file system's bytes.

// Reads and checks the names file. Throws RsString: the file cannot be opened or
// read ("failed to open file ..."), or "PATH: line N: WHAT" for a line that cannot
// be used (ModelRenames).
std::shared_ptr<const ModelRenames> readNamesFile(const std::string& path);

// Writes `text` as the file `path`: under a temporary name first, named only once
// it is whole, so that an earlier file of that name stays as it was when writing
// fails. Throws RsString naming the file.
void writeNamesFile(const std::string& path, const std::string& text);
