#include "ColNameTable.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "ColModelChecks.h"

ColNameTable::Repeat ColNameTable::enter(const std::string& file,
                                         const std::vector<std::string>& names)
{
    const uint32_t index = uint32_t(files.size());
    auto known = fileIndex.emplace(file, index);
    if (!known.second) {
        files[known.first->second] = nullptr;
        known.first->second = index;
    }
    files.push_back(&known.first->first);

    Repeat repeat;
    for (const std::string& name : names) {
        uint32_t& owner = ownerOf(nameHash(name));
        if (owner != noFile && owner != index && files[owner] && repeat.count++ == 0) {
            repeat.firstModel = name;
            repeat.otherFile = *files[owner];
        }
        owner = index;
    }
    return repeat;
}

uint32_t& ColNameTable::ownerOf(uint64_t hash)
{
    if ((ownerCount + 1) * 4 > owners.size() * 3)
        resize(owners.empty() ? 1024 : owners.size() * 2);
    const size_t mask = owners.size() - 1;
    const uint32_t low = uint32_t(hash), high = uint32_t(hash >> 32);
    for (size_t slot = (low ^ high) & mask;; slot = (slot + 1) & mask) {
        Owner& owner = owners[slot];
        if (owner.file == noFile) {
            owner.hashLow = low;
            owner.hashHigh = high;
            ++ownerCount;
            return owner.file;
        }
        if (owner.hashLow == low && owner.hashHigh == high)
            return owner.file;
    }
}

void ColNameTable::resize(size_t slots)
{
    std::vector<Owner> earlier(slots);
    earlier.swap(owners);
    ownerCount = 0;
    // Names of no file any more are left out.
    for (const Owner& owner : earlier)
        if (owner.file != noFile && files[owner.file])
            ownerOf(uint64_t(owner.hashHigh) << 32 | owner.hashLow) = owner.file;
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

CheckNotice ColNameTable::notice(const Repeat& repeat)
{
    CheckNotice notice;
    if (repeat.count == 0)
        return notice;
    char line[1024];
    std::snprintf(line, sizeof line,
                  pluralText(repeat.count,
                             "%u model name is also in %s, ignoring letter case; the game keeps "
                             "only the entry loaded last",
                             "%u model names are also in %s, ignoring letter case; the game keeps "
                             "only the entry loaded last"),
                  unsigned(repeat.count), repeat.otherFile.c_str());
    notice.text = line;
    notice.hasModel = true;
    notice.firstModel = shownName(repeat.firstModel);
    notice.topic = "model names also in another output";
    return notice;
}
