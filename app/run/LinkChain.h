#pragma once

#include <string>
#include <vector>

#include "sourcefile/FileId.h"

// What opening a path goes through: every symbolic link (or junction) met while the
// system resolves it, in the order met, each as the link itself (not what it leads
// to), and the file it ends at. A link at an output name may be one that a source of
// the run was reached through: replacing it would cut that road, or send a later
// read into the run's own output.
struct LinkChain {
    std::vector<FileId> links;
    size_t linksToFolder = 0; // how many of them lead to the folder of the last name
    bool found = false; // the path leads to a file (else `target` is unset)
    FileId target;
};

LinkChain linkChain(const std::string& path);
