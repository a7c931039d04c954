#pragma once

// Every failure message of the conversion core, each thrown as an RsString from one
// helper here.
//
// These texts are the tool's established messages: users and scripts match on them
// word for word, and the tests check them so. Their misspellings ("alocate",
// "suported", "valide") and odd wordings ("1 Byte") are part of them: keep every
// text exactly as it stands, and never "correct" one.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "RsString.h"

// What the system ran short of when something failed for want of it rather than
// for what a file holds: the same file may well succeed once other work has given
// back its disk space, descriptors or memory.
enum class RsShortage : unsigned char { none, diskSpace, descriptors, memory };

// A failure thrown for lack of a resource: an RsString with the same text as any
// other, which also tells what ran short.
class RsShortageFailure : public RsString {
public:
    RsShortageFailure(RsString message, RsShortage what)
        : RsString(std::move(message)), shortage(what)
    {
    }
    RsShortage shortage;
};

// The shortage an error number of the C runtime stands for: ENOSPC and EDQUOT no
// disk space, EMFILE and ENFILE no descriptors, ENOMEM no memory; none otherwise.
RsShortage shortageOfErrno(int error);
// Throws `text` as an RsShortageFailure when `shortage` names one, else as itself.
[[noreturn]] void throwFailure(const RsString& text, RsShortage shortage);

// A read that found too few bytes in its stream: an RsString with the same text as
// any other, which the source reader completes with where the file ends.
class RsReadFailure : public RsString {
public:
    explicit RsReadFailure(RsString message) : RsString(std::move(message)) {}
};

// "failed reading %u Byte from file": a read of `bytes` bytes found too few.
[[noreturn]] void throwReadFailure(uint32_t bytes);
// "failed reading %u elements of %u Byte from file": a counted block whose byte
// size does not even fit 32 bits.
[[noreturn]] void throwReadFailure(uint32_t count, uint32_t elementSize);
// A read failure of a source file, completed with where the file ends: `failure`'s
// text first, then ": the file ends at byte %u, in its header" (its 4-byte limit
// field), ", inside the name of model %u" or ", inside model %u "%.64s"". Models
// count from 0, as wextil-inspect lists them; the name is cut to 64 characters.
[[noreturn]] void throwEndInHeader(const RsString& failure, uint32_t fileSize);
[[noreturn]] void throwEndInName(const RsString& failure, uint32_t fileSize, uint32_t model);
[[noreturn]] void throwEndInModel(const RsString& failure, uint32_t fileSize, uint32_t model,
                                  const char* name);
// "failed writing %u Byte to file"
[[noreturn]] void throwWriteFailure(uint32_t bytes);
// The same, for a write the system refused with `error` (errno): a shortage when it
// stands for one.
[[noreturn]] void throwWriteFailure(uint32_t bytes, int error);
// "seek failed"
[[noreturn]] void throwSeekFailure();
// "failed to open file %s for %s %s: REASON", with "text" or "binary" and "reading"
// or "writing" from the file streams' name tables and the system's text for `error`
// (errno); a shortage when `error` stands for one.
[[noreturn]] void throwOpenFailure(const char* path, bool write, bool binary, int error);
// The same with the system's reason and shortage given (where the system's errors
// are no errno values).
[[noreturn]] void throwOpenFailure(const char* path, bool write, bool binary, const char* reason,
                                   RsShortage shortage);
// "file %s is too large: %u MiB, the limit is 4 GiB"
[[noreturn]] void throwFileTooLarge(const char* path, uint64_t bytes);
// "file %s is not a regular file": a source that is a named pipe or a device.
[[noreturn]] void throwNotRegularFile(const char* path);
// "file %s changed since it was listed": a source name that leads to another file.
[[noreturn]] void throwChangedSinceListed(const char* path);
// "not a valide %s format"
[[noreturn]] void throwFormatMismatch(const char* formatName);

// "failed to alocate Array with %u elements", a shortage of memory.
[[noreturn]] void throwArrayAllocationFailure(uint32_t elements);
// "Array index out of bounds: no index %u in Array with %u elements"
[[noreturn]] void throwIndexOutOfBounds(uint32_t index, uint32_t count);
// "failed to alocate %u Byte for String", `length` without the terminator; a
// shortage of memory. Where not even that message can be copied: std::bad_alloc.
[[noreturn]] void throwStringAllocationFailure(size_t length);
// "failed to build String"
[[noreturn]] void throwStringBuildFailure();

// "not suported": a source array that must be empty is not.
[[noreturn]] void throwNotSupported();
// "not suported: model "%.64s" has %u boxes; boxes of Vantrel files are not
// converted": the established text first, then which model and why.
[[noreturn]] void throwBoxesNotSupported(const char* modelName, uint32_t boxes);
// "no collision version specified to load" / "... to store"
[[noreturn]] void throwNoVersionToLoad();
[[noreturn]] void throwNoVersionToStore();
// "model %.64s has %u %s; COL2 holds at most 65535", `what` being "spheres",
// "boxes" or "faces". The name is cut to 64 characters: it comes from the source
// file and may be of any length.
[[noreturn]] void throwCol2CountTooLarge(const char* modelName, uint32_t count, const char* what);
// "model %.64s has face index %u; COL2 holds at most 65535"
[[noreturn]] void throwCol2FaceIndexTooLarge(const char* modelName, uint32_t index);
