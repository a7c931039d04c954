#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileId.h"

class BatchObserver;

// Finds the source files below the levels folder, in the order the toolkit's
// recursive listing gives (in each folder its sub-folders first, then its files),
// each kind in the byte order of the names, whatever order the system returns them
// in: the same tree gives the same run on every system. Each source comes with the
// name of the folder that directly holds it. Names are the file system's own bytes;
// nothing here needs the toolkit. Every entry left out is told to the observer.
class SourceListing {
public:
    struct Source {
        std::string path;       // the bytes to open the file by
        std::string folderName; // names its output
        FileId id;              // the file the name led to when listed
    };

    explicit SourceListing(BatchObserver& observer);

    // The output folder: wherever the listing meets it below the levels folder, it
    // leaves it out (its files are outputs, not sources). A folder that does not
    // exist is ignored.
    void leaveOut(const std::string& outputFolder);

    // Lists `levels`; false when the levels folder itself cannot be opened. Files
    // lying directly in it are named after its real name (".." and "." resolved on
    // the file system, not as text); a levels folder without one (the root) has its
    // own files skipped.
    bool list(const std::string& levels);

    std::vector<Source> sources;
    // Every link that a source was reached through (in the levels path, a folder's
    // path or a file's, each link of a chain), with the first source reached through
    // it: a link that the run must not replace by an output.
    std::unordered_map<FileId, FileId, FileIdHash> linksOnTheWay;

    // A folder reached through links is listed again, but at most this often, so
    // that a fan of links cannot make the listing run away.
    static constexpr unsigned maximumEntries = 16;

private:
    // A folder being listed: its sub-folders, entered one after the other, and then
    // its files, which follow the sources of its sub-folders.
    struct Folder {
        std::string prefix; // the path with a trailing separator
        std::vector<Source> folders;
        size_t next = 0;
        std::vector<Source> files;
        FileId id;
        std::vector<FileId> links; // that its path was resolved through
        size_t firstSource = 0;    // where its sources start
    };

    // Lists the tree below the folder on the stack (the system-independent part).
    void walk(std::vector<Folder>& stack);
    // Puts a folder just read on the stack, its entries in the byte order of their
    // names.
    void push(Folder&& folder, std::vector<Folder>& stack);
    // Notes `links` as the road to the sources from `firstSource` on, if there are any.
    void noteLinks(const std::vector<FileId>& links, size_t firstSource);
    // Reads one folder onto the stack; the system's error number when it cannot be
    // opened, else 0.
    int enter(const std::string& path, const std::string& name, const FileId& id,
              std::vector<Folder>& stack);
    // "TEXT: the system's reason for `error`".
    static std::string withReason(const char* text, int error);
    void skip(const std::string& path, const std::string& text, bool lost);

    BatchObserver& observer;
    FileId outputFolder;
    bool hasOutputFolder = false;
    bool outputFolderTold = false;
    size_t folders = 0;
    std::unordered_map<FileId, unsigned, FileIdHash> entries; // how often each was entered
    std::unordered_set<FileId, FileIdHash> above;             // the folders on the current path
    // The links each folder entry that is one resolves through, by the entry's path,
    // until the folder is entered: few trees have any.
    std::unordered_map<std::string, std::vector<FileId>> folderLinks;
};
