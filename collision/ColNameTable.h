#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CheckNotice.h"

// The model names of every file of a batch run (or of one inspection), ignoring
// letter case, each with the file that holds it last: the game keeps only the entry
// loaded last of each name, whichever file it came from. A few bytes per name: a
// name is kept as a 64-bit hash of its lower-cased text (two different names of one
// run share a hash with a chance of about 1 in 10^9 at 200,000 names), each file's
// name once, in one block of text, both found by hash tables of open addressing.
class ColNameTable {
public:
    // What `enter` found: names of the file that an earlier file holds too.
    struct Repeat {
        uint32_t count = 0;
        std::string firstModel; // as the entering file spells it
        std::string otherFile;  // the earlier file that holds the first one
    };

    // Enters the names of `file`, which take the place of an earlier file of the
    // same name (an output written again) in the table.
    Repeat enter(const std::string& file, const std::vector<std::string>& names);

    // Room for `names` names of `files` files whose names take `fileNameBytes` in
    // all, taken at once: a table filled to that size never grows, and holds no more
    // slots than a quarter more than it needs.
    void reserve(size_t names, size_t files, size_t fileNameBytes);

    // The notice for `repeat`; empty when nothing repeats.
    static CheckNotice notice(const Repeat& repeat);

private:
    // One name in the table of owners, 12 bytes: its hash and the file that holds it
    // last (noFile: the slot is free).
    struct Owner {
        uint32_t hashLow = 0;
        uint32_t hashHigh = 0;
        uint32_t file = noFile;
    };
    static constexpr uint32_t noFile = UINT32_MAX;

    static uint64_t nameHash(const std::string& name);
    // The file that holds the name of `hash` last: the slot's `file`, which is noFile
    // when the name is new (the caller sets it).
    uint32_t& ownerOf(uint64_t hash);
    void resize(size_t slots);
    // The slot of `fileSlots` for the file named `file` (noFile in it: a new file).
    uint32_t& slotOfFile(const char* file, size_t length, uint64_t hash);
    void resizeFiles(size_t slots);
    static uint64_t fileHash(const char* file, size_t length);
    bool live(uint32_t file) const { return fileStart[file] != noFile; }
    const char* fileName(uint32_t file) const { return fileNames.data() + fileStart[file]; }

    // Every file entered takes a new index, also a file entered again: its earlier
    // index is then no file (noFile in fileStart), and the names still owned by it
    // count as owned by none, so that the table need not be built again without them.
    std::string fileNames;            // each file's name once, ended by a zero byte
    std::vector<uint32_t> fileStart;  // by index: where its name starts, or noFile
    std::vector<uint32_t> fileSlots;  // the index of each file name entered, by its hash
    // The first slot of `hash` in a table of `slots` slots, and the one after `slot`.
    static size_t firstSlot(uint64_t hash, size_t slots)
    {
        return size_t((uint64_t(uint32_t(hash ^ hash >> 32)) * slots) >> 32);
    }
    static size_t nextSlot(size_t slot, size_t slots) { return slot + 1 == slots ? 0 : slot + 1; }
    size_t fileCount = 0;
    // Open addressing with linear probing, at most three quarters full, of any size
    // (a hash picks its first slot by multiplying): a node per name would take 40
    // bytes.
    std::vector<Owner> owners;
    size_t ownerCount = 0;
};
