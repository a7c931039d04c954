#pragma once

// wextil-inspect run in the test's own process, its streams caught as text.

#include <sstream>
#include <string>
#include <vector>

#include "inspect/InspectCommand.h"

struct InspectResult {
    int status = -1;
    std::string out, err;
};

inline InspectResult inspect(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    InspectResult result;
    result.status = runInspectCommand(arguments, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

inline bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
