#pragma once

// What the level trees of the batch-run, command-line and window tests are made of:
// source files from the one source-format builder (SourceModel, sourceFile) written
// into temporary folders (TempDir, writeFile).

#include "SourceFileBuilder.h"
#include "TempDir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Folders `name`/`name`/... `depth` deep below `root` (made with its folders);
// returns the path of the deepest.
std::string deepFolders(const std::string& root, const std::string& name, size_t depth);

// Writes `file` into the folder `depth` levels of `name` below `root`, making the
// folders on the way; the path may be longer than the system takes, as each step
// is made relative to the one above.
void writeFileAtDepth(const std::string& root, const std::string& name, size_t depth,
                      const std::string& file, const std::vector<uint8_t>& bytes);

// Removes `root` with everything below it, however long the paths inside. Both are
// for Linux only (see LevelTree.cpp).
void removeDeepTree(const std::string& root);

// The system's reason, as the run gives it, why a file cannot be created in a folder
// that does not exist.
std::string missingFolderReason();

// A symbolic link at `path` (its folders made) to `target`, taken as it is written.
// Linux only: Windows asks a privilege for symbolic links.
void makeLink(const std::string& path, const std::string& target);

// A model in which the game checks of a run find nothing: one sphere of radius 1
// at the origin, inside a bounding sphere of radius 2 and a box from -1 to 1 whose
// corners lie the right way round after the axis rule. 128 bytes of COL2.
SourceModel cleanModel(const std::string& name);

// The system's reason, as the run gives it, why a file that is not there cannot be
// opened (Windows tells it apart from a missing folder).
std::string missingFileReason();
