#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sourcefile/FileId.h"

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
    // Where each source goes as it is found, in listing order, when set: a run that
    // converts while it lists takes them one by one instead of from `sources`.
    std::function<void(Source&&)> sink;
    // Set from another thread: the listing ends before the next folder.
    std::atomic<bool> abandoned{false};
    // When set, called where a folder cannot be opened for lack of descriptors or
    // memory, before it is tried once more: a run that converts beside the listing
    // waits there until the files listed so far are done and closed, so that the
    // listing has what it had on its own.
    std::function<void()> whenShort;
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
        size_t taken = 0; // of the files, by the sink
        FileId id;
        std::vector<FileId> links; // that its path was resolved through
        // The first source listed below it (its sub-folders' come before its own
        // files), once there is one.
        bool hasSource = false;
        FileId firstSource;
    };

    // Lists the tree below the folder on the stack (the system-independent part).
    void walk(std::vector<Folder>& stack);
    // Puts a folder just read on the stack, its entries in the byte order of their
    // names.
    void push(Folder&& folder, std::vector<Folder>& stack);
    // Hands on a source found, in listing order.
    void take(Source&& source);
    // Notes the links of the folder on top of the stack as the road to its first
    // source, if it has any, and takes it off the stack.
    void pop(std::vector<Folder>& stack);
    // Reads one folder onto the stack; the system's error number when it cannot be
    // opened, else 0. The system's file: it reads the entries, examines each one
    // whose name is a source's or that may be a folder, and lets sortOut decide.
    // Memory that runs out while it reads gives the error of memory running short,
    // with the folder closed and not entered.
    int enter(const std::string& path, const std::string& name, const FileId& id,
              std::vector<Folder>& stack);
#ifndef _WIN32
    // The entries of the opened folder `directory` (a DIR) into a new top of `stack`.
    int readFolder(void* directory, const std::string& path, const std::string& name,
                   const FileId& id, std::vector<Folder>& stack);
#endif

    // "*.col" in any letter case, as level files unpacked from game archives often
    // have upper-case names.
    static bool isSourceName(const char* name, size_t length);
    // What the system told of one entry of a folder being read.
    struct Examined {
        bool found = false; // it could be examined: `folder` and `regular` say what it is
        bool gone = false;  // not found: a broken link, or an entry removed meanwhile
        int error = 0;      // not found: the system's error number
        bool folder = false;
        bool regular = false;
    };
    enum class Entry { leftOut, folder, source };
    // What the entry at `path` is for the listing, its name a source's or not, in a
    // folder whose files have a folder name to name their output after or not; what
    // it leaves out that matters is told.
    Entry sortOut(const std::string& path, bool sourceName, const Examined& entry,
                  bool folderNamed);
    // The rest of the folder at `path` cannot be read.
    void unreadableRest(const std::string& path, int error);
    // The system's text for `error` (the system's file).
    static std::string reasonText(int error);
    // The error of enter() says that the system ran short of descriptors or memory.
    static bool isShortage(int error);
    // Enters the folder, once more after whenShort() where it ran short.
    int enterOrRetry(const Source& folder, std::vector<Folder>& stack);
    void skip(const std::string& path, const std::string& text, bool lost);

    BatchObserver& observer;
    FileId outputFolder;
    bool hasOutputFolder = false;
    bool outputFolderTold = false;
    size_t folders = 0;
    size_t sourceCount = 0;
    std::unordered_map<FileId, unsigned, FileIdHash> entries; // how often each was entered
    std::unordered_set<FileId, FileIdHash> above;             // the folders on the current path
    // The links each folder entry that is one resolves through, by the entry's path,
    // until the folder is entered: few trees have any.
    std::unordered_map<std::string, std::vector<FileId>> folderLinks;
};
