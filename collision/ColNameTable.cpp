/*
 * Detects model names that more than one file of a run holds, by mapping each name's hash to the
 * index of the file that entered it last. The enter method gives the file a fresh index through
 * slotOfFile, then looks up each name with ownerOf, notes an owner that is another live file, and
 * takes the name over. Both lookups may grow their table first, so a reference they return holds
 * only until the next lookup in that table. The result goes to notice, which words it for the
 * user.
 */
#include "ColNameTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ColModelChecks.h"

ColNameTable::Repeat ColNameTable::enter(const std::string& file,
                                         const std::vector<std::string>& names)
{
    const uint32_t index = uint32_t(fileStart.size());
    uint32_t& slot = slotOfFile(file.c_str(), file.size(), fileHash(file.c_str(), file.size()));
    if (slot == noFile) {
        fileStart.push_back(uint32_t(fileNames.size()));
        fileNames.append(file.c_str(), file.size() + 1);
        ++fileCount;
    } else {
        // A file entered again hands its name's offset to the new index, and the old index goes
        // dead. With two files entered, entering the first again gives fileStart {noFile, second's
        // offset, 0} and index 2.
        const uint32_t name = fileStart[slot];
        fileStart[slot] = noFile;
        fileStart.push_back(name);
    }
    // Slots must point at live indices only, since fileName reads fileStart without a check.
    slot = index;

    Repeat repeat;
    for (const std::string& name : names) {
        uint32_t& owner = ownerOf(nameHash(name));
        // The noFile test comes first because live would index fileStart with it. A name listed
        // twice in this file already has this index as owner, so it counts once.
        if (owner != noFile && owner != index && live(owner) && repeat.count++ == 0) {
            repeat.firstModel = name;
            repeat.otherFile = fileName(owner);
        }
        owner = index;
    }
    return repeat;
}

uint64_t ColNameTable::fileHash(const char* file, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(file[i]);
        hash *= 0x100000001b3ull;
    }
    return hash ^ hash >> 29;
}

uint32_t& ColNameTable::slotOfFile(const char* file, size_t length, uint64_t hash)
{
    // Growing before the probe keeps a slot free, which is what ends the loop below. With 256
    // slots, the lookup made when 192 names are held grows the table, as 193 * 4 exceeds 768.
    if ((fileCount + 1) * 4 > fileSlots.size() * 3)
        resizeFiles(fileSlots.empty() ? 256 : fileSlots.size() * 2);
    const size_t slots = fileSlots.size();
    for (size_t slot = firstSlot(hash, slots);; slot = nextSlot(slot, slots)) {
        uint32_t& index = fileSlots[slot];
        if (index == noFile)
            return index;
        const char* name = fileName(index);
        if (std::strlen(name) == length && std::memcmp(name, file, length) == 0)
            return index;
    }
}

void ColNameTable::resizeFiles(size_t slots)
{
    std::vector<uint32_t> earlier(slots, noFile);
    earlier.swap(fileSlots);
    for (uint32_t index : earlier) {
        if (index == noFile)
            continue;
        const char* name = fileName(index);
        size_t slot = firstSlot(fileHash(name, std::strlen(name)), slots);
        // Entries are distinct, so the first free slot will do without comparing text.
        while (fileSlots[slot] != noFile)
            slot = nextSlot(slot, slots);
        fileSlots[slot] = index;
    }
}

void ColNameTable::reserve(size_t names, size_t files, size_t fileNameBytes)
{
    // Three quarters full at most, as the tables grow.
    const size_t ownerSlots = names + names / 3 + 1, fileSlotCount = files + files / 3 + 1;
    // The extra slot covers the rounding of the division: 4 names get 6 slots, while 5 would grow
    // at the fourth.
    if (ownerSlots > owners.size())
        resize(ownerSlots);
    if (fileSlotCount > fileSlots.size())
        resizeFiles(fileSlotCount);
    fileStart.reserve(files);
    // Each name with its zero byte.
    fileNames.reserve(fileNameBytes + files);
}

uint32_t& ColNameTable::ownerOf(uint64_t hash)
{
    if ((ownerCount + 1) * 4 > owners.size() * 3)
        resize(owners.empty() ? 1024 : owners.size() * 2);
    const size_t slots = owners.size();
    const uint32_t low = uint32_t(hash), high = uint32_t(hash >> 32);
    for (size_t slot = firstSlot(hash, slots);; slot = nextSlot(slot, slots)) {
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
    // Reset because ownerOf counts each entry again as it is put back.
    ownerCount = 0;
    // Names of no file any more are left out.
    for (const Owner& owner : earlier)
        if (owner.file != noFile && live(owner.file))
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
    // A text longer than the buffer is cut at 1023 characters.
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
