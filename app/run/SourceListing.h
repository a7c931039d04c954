#pragma once

#include <string>
#include <vector>

class BatchObserver;

// Finds the source files below the levels folder, in the order the toolkit's
// recursive listing gives (in each folder its sub-folders first, then its files,
// each in directory order), with the name of the folder that directly holds each.
// Names are the file system's own bytes; nothing here needs the toolkit.
class SourceListing {
public:
    struct Source {
        std::string path;
        std::string folderName;
    };

    explicit SourceListing(BatchObserver& observer);

    // Lists `levels`; false when the levels folder itself cannot be opened.
    // `levelsName` names the files lying directly in it (empty: they are skipped).
    bool list(const std::string& levels, const std::string& levelsName);

    std::vector<Source> sources;

private:
    struct FolderId {
        unsigned long long device, inode;
        bool operator<(const FolderId& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };

    bool walk(const std::string& folder, const std::string& folderName);
    void skip(const std::string& path, const char* text);

    BatchObserver& observer;
    std::vector<FolderId> visited; // kept sorted
};
