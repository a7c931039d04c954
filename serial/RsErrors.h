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

// "failed reading %u Byte from file": a read of `bytes` bytes found too few.
[[noreturn]] void throwReadFailure(uint32_t bytes);
// "failed reading %u elements of %u Byte from file": a counted block whose byte
// size does not even fit 32 bits.
[[noreturn]] void throwReadFailure(uint32_t count, uint32_t elementSize);
// "failed writing %u Byte to file"
[[noreturn]] void throwWriteFailure(uint32_t bytes);
// "seek failed"
[[noreturn]] void throwSeekFailure();
// "failed to open file %s for %s %s", with "text" or "binary" and "reading" or
// "writing" from the file streams' name tables.
[[noreturn]] void throwOpenFailure(const char* path, bool write, bool binary);
// "file %s is too large: %u MiB, the limit is 4 GiB"
[[noreturn]] void throwFileTooLarge(const char* path, uint64_t bytes);
// "not a valide %s format"
[[noreturn]] void throwFormatMismatch(const char* formatName);

// "failed to alocate Array with %u elements"
[[noreturn]] void throwArrayAllocationFailure(uint32_t elements);
// "Array index out of bounds: no index %u in Array with %u elements"
[[noreturn]] void throwIndexOutOfBounds(uint32_t index, uint32_t count);
// "failed to alocate %u Byte for String", `length` without the terminator.
[[noreturn]] void throwStringAllocationFailure(size_t length);
// "failed to build String"
[[noreturn]] void throwStringBuildFailure();

// "not suported": a source model with boxes.
[[noreturn]] void throwNotSupported();
// "no collision version specified to load" / "... to store"
[[noreturn]] void throwNoVersionToLoad();
[[noreturn]] void throwNoVersionToStore();
// "model %.64s has %u %s; COL2 holds at most 65535", `what` being "spheres",
// "boxes" or "faces". The name is cut to 64 characters: it comes from the source
// file and may be of any length.
[[noreturn]] void throwCol2CountTooLarge(const char* modelName, uint32_t count, const char* what);
// "model %.64s has face index %u; COL2 holds at most 65535"
[[noreturn]] void throwCol2FaceIndexTooLarge(const char* modelName, uint32_t index);
