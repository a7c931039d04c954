#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The file a name leads to, whatever the name: device and inode on Linux (volume
// serial number and file index on Windows). Two names are one file exactly when
// their ids are equal, also where the file system folds letter case or a link
// leads elsewhere.
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;

    bool operator==(const FileId& other) const
    {
        return device == other.device && index == other.index;
    }
};

struct FileIdHash {
    size_t operator()(const FileId& id) const
    {
        return std::hash<uint64_t>()(id.index * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};
