#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sourcefile/FileId.h"

// The output folder of a run, opened once as the run starts: its outputs are made,
// named and replaced in the folder opened then, whatever happens to its path while
// the run goes on (renamed away, exchanged for a link into the levels). Where it
// cannot be held open (or on Windows, where an open folder cannot be renamed), the
// outputs go by their paths.
class OutputFolder {
public:
    explicit OutputFolder(const std::string& path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The folder's descriptor, or -1: names are then whole paths.
    int handle() const { return folder; }

private:
    int folder = -1;
};

// The COL2 output of one source file while it is written. Until `commit` it has no
// name in the output folder that anybody could take for a finished file: on Linux it
// is an unnamed file of that folder (which vanishes by itself if the program dies),
// elsewhere, or where the file system has no unnamed files, a hidden temporary
// beside the final name. `commit` gives it the final name, replacing an earlier file
// of that name in one step; destroyed uncommitted, it leaves the folder as it was.
//
// Temporary names are short (".wextil-PID-RANDOM.part") so that they fit wherever
// the final name fits.
class OutputFile {
public:
    enum Kind {
        unnamedWherePossible, // the usual choice
        namedTemporary,       // the fallback, also chosen by tests to exercise it
    };

    // Throws RsString "failed to open file %s for binary writing: REASON" with the
    // final path and the system's reason (no descriptor left, no space, no folder).
    explicit OutputFile(const std::string& finalPath, Kind kind = unnamedWherePossible);
    // The output `name` in `folder`, whose path with it is `finalPath` (for messages).
    // `spare`, where not -1, is an empty unnamed file of the folder to write the
    // output into, which the output owns from then on (see SpareOutputFiles).
    OutputFile(const OutputFolder& folder, const std::string& name, const std::string& finalPath,
               Kind kind = unnamedWherePossible, int spare = -1);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The open handle for binary writing; the stream that adopts it closes it.
    FILE* handle() const { return file; }

    // True when a file (or a link, not followed) has the final name now; `id` is
    // that file, the one `commit` would replace.
    bool finalNameTaken(FileId& id) const;
    // After finalNameTaken found the name taken: true when a link has it.
    bool finalNameIsLink() const { return finalNameLink; }

    // Hands the `bytes` written to the disk, on the thread that wrote them, so that
    // the disk works while later files convert. On Linux the writeback of a file
    // starts now, unless it is small (below 1 MiB) and `evenSmall` is false: then it
    // returns false, and the file is left to the run's OutputSync, which writes such
    // files together. The sync at the end of the run waits for the writeback. On
    // Windows, which has no sync of a folder's files, the data is on the disk when
    // this returns. Call after the stream was flushed. Throws RsString "failed to
    // write %s to the disk: REASON" with the final path.
    bool sendToDisk(uint64_t bytes, bool evenSmall);
    // Starts the writeback of what was written so far, on Linux; nothing elsewhere
    // (a file being written is flushed once, by sendToDisk). Throws as sendToDisk.
    void startWriteback();

    // Names the file when no file has the final name, in one step, and returns true;
    // returns false, changing nothing, when the name is taken (or the step is not
    // possible): then finalNameTaken tells what `commit` would replace. Call where
    // `commit` may be called.
    bool commitToFreeName();

    // Names the file, over an earlier file of the final name if there is one (where
    // the name is usually free, try commitToFreeName first: it takes fewer steps). A
    // regular file it replaces passes on its permission bits. Call
    // after `sendToDisk` and before the stream is closed. Throws RsString "failed to
    // replace %s with the converted file: REASON".
    void commit();

    // Reads `size` bytes from `offset` of what was written and flushed, without
    // moving where the stream writes on Linux (the file is read once its writes are
    // done). Throws RsString "failed to add the converted file to %s: REASON" with the
    // final path.
    void readBack(uint64_t offset, void* buffer, size_t size) const;

    // The file written; valid while the handle is open.
    FileId id() const;

    // Whether a committed output may stay open for a while: a later output of the
    // same name replaces it all the same. Not on Windows, where an open file that is
    // not shared for deletion cannot be replaced.
    static const bool replaceableWhileOpen;
    // Whether the run's last sync writes every output to the disk, also one whose
    // writeback sendToDisk never started (Linux); not on Windows, where sendToDisk
    // is what writes each output.
    static const bool lastSyncWritesAll;
    // The output's writeback is left to the run's last sync. A commit over an earlier
    // file then exchanges the two names and removes the earlier file: renaming over a
    // file would start the writeback on ext4 (auto_da_alloc).
    void leaveWritebackToLastSync() { writebackLeft = true; }

    // Lets the stream that wrote the output go once it was flushed for the last time:
    // the file stays open by a descriptor of its own (Linux), so that an output that
    // waits for its turn holds no buffer. False, changing nothing, where it cannot
    // (elsewhere, or no descriptor left). Call before the stream is destroyed.
    bool keepWithoutStream();

    // Whether the file, never named, may be written again as another output of the
    // folder: an unnamed file (Linux) whose writeback was left to the last sync, so
    // that nothing of it is on the disk.
    bool reusable() const;
    // The file's descriptor for the caller to keep once this output and its stream
    // are closed: the output's own, which it then leaves open, or, where the stream
    // still holds it, a second one; -1 where there is none. For a reusable file.
    int releaseDescriptor();
    // Empties the file open as `descriptor` for another output to be written into,
    // from its start; false, with the descriptor closed, where it cannot be.
    static bool emptyForReuse(int descriptor);

private:
    void open(Kind kind);
    // The stream for binary writing over the unnamed file open as `descriptor`;
    // closes it and throws where there is none.
    void openStream();
    // `name` as the temporary's, with its whole path.
    void nameTemporary(const std::string& name);
    // The folder the entries are in, for the system calls.
    int at() const;
    void openTemporary();
    void removeTemporary();
    // Marks the file as held by this run while it has a temporary name.
    void holdTemporary();
    std::string makeTemporaryName();

    std::string finalPath;
    std::string temporaryPath; // empty for an unnamed file
    // Where the system calls find the files: the output folder's descriptor with the
    // names in it, or -1 with the whole paths.
    int folderHandle = -1;
    std::string finalEntry;
    std::string temporaryEntry;
    FILE* file = nullptr;
    int descriptor = -1;
    int pendingSlot = -1; // where the signal handler finds the temporary's name
    // What finalNameTaken found, so that a commit right after it need not ask again.
    mutable bool finalNameKnown = false;
    mutable unsigned finalNameMode = 0; // 0: no regular file there
    mutable bool finalNameLink = false;
    bool committed = false;
    bool writebackLeft = false;
    bool ownsDescriptor = false; // the stream let go: the output closes it
};
