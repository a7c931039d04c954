#include "ColNameTable.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ColModelChecks.h"

ColNameTable::Repeat ColNameTable::enter(const std::string& file,
                                         const std::vector<std::string>& names)
{
    auto known = fileIndex.emplace(file, uint32_t(files.size()));
    uint32_t index = known.first->second;
    if (known.second)
        files.push_back(&known.first->first);
    else
        forget(index);

    Repeat repeat;
    for (const std::string& name : names) {
        auto entered = owners.emplace(nameHash(name), index);
        if (entered.second || entered.first->second == index)
            continue;
        if (repeat.count++ == 0) {
            repeat.firstModel = name;
            repeat.otherFile = *files[entered.first->second];
        }
        entered.first->second = index;
    }
    return repeat;
}

uint64_t ColNameTable::nameHash(const std::string& name)
{
    // FNV-1a over the lower-cased bytes: the same on every system.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : ColModelChecks::lowerCase(name)) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void ColNameTable::forget(uint32_t file)
{
    // Only when an output is written a second time in one run: rare, so a pass over
    // the table is cheap enough.
    for (auto name = owners.begin(); name != owners.end();)
        name = name->second == file ? owners.erase(name) : std::next(name);
}

std::string ColNameTable::notice(const Repeat& repeat)
{
    if (repeat.count == 0)
        return "";
    std::string first = repeat.firstModel.substr(0, 64);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%u model names are also in %s, ignoring letter case; the game keeps only "
                  "the entry loaded last (first: %s)",
                  unsigned(repeat.count), repeat.otherFile.c_str(), first.c_str());
    return line;
}
