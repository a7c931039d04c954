#pragma once

#include <cstdio>
#include <string>

// The COL2 output of one source file while it is written. Until `commit` it has no
// name in the output folder that anybody could take for a finished file: on Linux it
// is an unnamed file of that folder (which vanishes by itself if the program dies),
// elsewhere, or where the file system has no unnamed files, a hidden temporary
// beside the final name. `commit` gives it the final name, replacing an earlier file
// of that name in one step; destroyed uncommitted, it leaves the folder as it was.
class OutputFile {
public:
    enum Kind {
        unnamedWherePossible, // the usual choice
        namedTemporary,       // the fallback, also chosen by tests to exercise it
    };

    // Throws RsString "failed to open file %s for binary writing" with the final path.
    explicit OutputFile(const std::string& finalPath, Kind kind = unnamedWherePossible);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The open handle for binary writing; the stream that adopts it closes it.
    FILE* handle() const { return file; }

    // Names the written file; call after its stream was flushed and before it is
    // closed. Throws RsString.
    void commit();

private:
    void openTemporary();

    std::string finalPath;
    std::string temporaryPath; // empty for an unnamed file
    FILE* file = nullptr;
    int descriptor = -1;
    bool committed = false;
};
