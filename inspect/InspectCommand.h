#pragma once

#include <ostream>
#include <string>
#include <vector>

// wextil-inspect: lists (and with --check, checks) the collision files named in
// `arguments` (the program's arguments without its name). Returns the exit status:
// 0; 1 when a file could not be read, a check found something, or the listing or a
// drawing could not be written; 2 on wrong usage.
int runInspectCommand(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err);
