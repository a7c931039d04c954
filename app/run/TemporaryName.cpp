#include "TemporaryName.h"

#include <cstdio>
#include <random>

const char temporaryPrefix[] = ".wextil-";

namespace {

const char temporarySuffix[] = ".part";

} // namespace

std::string temporaryName(unsigned long processId)
{
    // One generator a thread, seeded once from the system: asking the system for
    // every name (a std::random_device each time) costs the calling thread dearly
    // where a run replaces many earlier outputs. The names need not
    // be unpredictable, only unlikely to meet: one that is taken is drawn again.
    thread_local std::mt19937 draw(std::random_device{}());
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu-%08x%s", temporaryPrefix, processId,
                  static_cast<unsigned>(draw()), temporarySuffix);
    return name;
}

unsigned long temporaryOwner(const std::string& name)
{
    // "PREFIX", the process id in digits, "-", 8 hex digits, "SUFFIX".
    size_t prefix = sizeof temporaryPrefix - 1, suffix = sizeof temporarySuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, temporaryPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, temporarySuffix) != 0)
        return 0;
    std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || middle.size() != dash + 9 ||
        middle.find_first_not_of("0123456789") != dash ||
        middle.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
        return 0;
    return std::stoul(middle.substr(0, dash));
}
