#pragma once

#include <cstdint>
#include <vector>

#include "collision/ColFileReader.h"

// What an entry says about itself beside its model.
struct ColEntryFacts {
    int version = 0;      // 1, 2 or 3 ("COLL", "COL2", "COL3"); 0 for a source entry
    uint16_t modelId = 0; // the 16 bits after the 22-byte name
    uint32_t offset = 0;  // of the entry's first byte in the file
    uint32_t size = 0;    // bytes of the whole entry, FourCC and size field included
};

// Reader of GTA collision files: entries of COL1 ("COLL"), COL2 and COL3 in any mix,
// each a FourCC, a size (the bytes after the size field), a 22-byte name, a 16-bit
// model id, the bounds and the sections. The models come out as stored: COL2 and COL3
// vertices from 1/128 fixed point, faces with material and light as their surface.
// Zero bytes after the last entry (archives pad files) end the file. Every count and
// offset is checked against the entry before anything is read: a damaged entry is an
// RsString naming what does not fit.
class GTAColFileReader : public ColFileReader {
public:
    explicit GTAColFileReader(const char* path);
    explicit GTAColFileReader(RsInStream& in);

    bool readNext(ColModel& model) override;
    // The facts of the entry read last.
    const ColEntryFacts& facts() const { return last; }

    // 1, 2 or 3 for the FourCC of a GTA collision entry, else 0.
    static int versionOf(const uint8_t fourCC[4]);

private:
    ColEntryFacts last;
    std::vector<uint8_t> entry; // the entry after its size field
};
