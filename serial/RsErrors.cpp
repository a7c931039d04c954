/*
 * Turns failures of streams, containers and strings into message texts and throws them by value.
 * What is thrown is an RsString or a class derived from it, so one handler for RsString catches
 * it; the exception is std::bad_alloc, when memory is lacking even for the message. Where a system
 * error number is at hand it passes through shortageOfErrno to throwFailure, which picks the
 * thrown type by whether a resource ran out.
 */
#include "RsErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RsFileStream.h"
#include "RsString.h"

// The buffer hints are sized so that the usual message fits in one formatting
// pass: 64 for a message with numbers, 128 with a path or a model name.

RsShortage shortageOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Guarded because not every platform's errno.h defines a quota error.
    case EDQUOT:
#endif
        return RsShortage::diskSpace;
    case EMFILE:
    case ENFILE:
        return RsShortage::descriptors;
    case ENOMEM:
        return RsShortage::memory;
    default:
        return RsShortage::none;
    }
}

void throwFailure(const RsString& text, RsShortage shortage)
{
    if (shortage != RsShortage::none)
        throw RsShortageFailure(text, shortage);
    // A throw copies by the static type, so even a derived object passed as `text` arrives as a
    // plain RsString.
    throw text;
}

void throwReadFailure(uint32_t bytes)
{
    throw RsReadFailure(RsString("failed reading %u Byte from file", 64, bytes));
}

void throwReadFailure(uint32_t count, uint32_t elementSize)
{
    // The two factors are printed apart because their product may not fit %u: 200000000 elements
    // of 32 Byte would be 6400000000.
    throw RsReadFailure(
        RsString("failed reading %u elements of %u Byte from file", 64, count, elementSize));
}

void throwEndInHeader(const RsString& failure, uint32_t fileSize)
{
    // Thrown as a plain RsString, here and in the next two, so a handler for RsReadFailure does
    // not match the completed message and extend it again.
    throw RsString("%s: the file ends at byte %u, in its header", 128, failure.c_str(), fileSize);
}

void throwEndInName(const RsString& failure, uint32_t fileSize, uint32_t model)
{
    throw RsString("%s: the file ends at byte %u, inside the name of model %u", 128,
                   failure.c_str(), fileSize, model);
}

void throwEndInModel(const RsString& failure, uint32_t fileSize, uint32_t model,
                     const char* name)
{
    throw RsString("%s: the file ends at byte %u, inside model %u \"%.64s\"", 160,
                   failure.c_str(), fileSize, model, name);
}

void throwWriteFailure(uint32_t bytes)
{
    throw RsString("failed writing %u Byte to file", 64, bytes);
}

void throwWriteFailure(uint32_t bytes, int error)
{
    // `error` is a copy taken by the caller, so building the text cannot disturb it even if that
    // changes errno.
    throwFailure(RsString("failed writing %u Byte to file", 64, bytes), shortageOfErrno(error));
}

void throwSeekFailure()
{
    throw RsString("seek failed");
}

void throwOpenFailure(const char* path, bool write, bool binary, int error)
{
    throwOpenFailure(path, write, binary, std::strerror(error), shortageOfErrno(error));
}

void throwOpenFailure(const char* path, bool write, bool binary, const char* reason,
                      RsShortage shortage)
{
    // The flags index the name tables as 0 or 1: binary true and write false give "for binary
    // reading". The tables are static objects of the file streams and must be constructed before
    // this runs.
    throwFailure(RsString("failed to open file %s for %s %s: %s", 128, path,
                          RsFileStream::modeNames.at(binary).c_str(),
                          RsFileStream::directionNames.at(write).c_str(), reason),
                 shortage);
}

void throwFileTooLarge(const char* path, uint64_t bytes)
{
    // The shift drops the fraction of a MiB, so 5000000000 bytes show as 4768; the cast makes the
    // argument match %u.
    throw RsString("file %s is too large: %u MiB, the limit is 4 GiB", 128, path,
                   static_cast<unsigned>(bytes >> 20));
}

void throwNotRegularFile(const char* path)
{
    throw RsString("file %s is not a regular file", 128, path);
}

void throwChangedSinceListed(const char* path)
{
    throw RsString("file %s changed since it was listed", 128, path);
}

void throwFormatMismatch(const char* formatName)
{
    throw RsString("not a valide %s format", 32, formatName);
}

void throwArrayAllocationFailure(uint32_t elements)
{
    // Memory is named outright, since a non-throwing new returns only null and gives no error
    // number to translate.
    throw RsShortageFailure(RsString("failed to alocate Array with %u elements", 64, elements),
                            RsShortage::memory);
}

void throwIndexOutOfBounds(uint32_t index, uint32_t count)
{
    throw RsString("Array index out of bounds: no index %u in Array with %u elements", 64, index,
                   count);
}

// Built without ever asking for the same copy again: if even this short message
// cannot be copied, the failure is std::bad_alloc, which needs no memory of its own
// and which the front ends tell as "out of memory", a text of their own.
void throwStringAllocationFailure(size_t length)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "failed to alocate %u Byte for String",
                  static_cast<unsigned>(length));
    // Only a probe for room for the text and its terminator; it is freed again before RsString
    // makes the real copy.
    char* copy = new (std::nothrow) char[std::strlen(buffer) + 1];
    if (!copy)
        throw std::bad_alloc();
    delete[] copy;
    throw RsShortageFailure(RsString(buffer), RsShortage::memory);
}

void throwStringBuildFailure()
{
    throw RsString("failed to build String");
}

void throwNotSupported()
{
    throw RsString("not suported");
}

void throwBoxesNotSupported(const char* modelName, uint32_t boxes)
{
    throw RsString("not suported: model \"%.64s\" has %u boxes; boxes of Vantrel files are not "
                   "converted",
                   160, modelName, boxes);
}

void throwNoVersionToLoad()
{
    throw RsString("no collision version specified to load");
}

void throwNoVersionToStore()
{
    throw RsString("no collision version specified to store");
}

void throwCol2CountTooLarge(const char* modelName, uint32_t count, const char* what)
{
    throw RsString("model %.64s has %u %s; COL2 holds at most 65535", 128, modelName, count, what);
}

void throwCol2FaceIndexTooLarge(const char* modelName, uint32_t index)
{
    // The limit applies to the index itself, not to a count: indices 0 to 65535 can address 65536
    // vertices.
    throw RsString("model %.64s has face index %u; COL2 holds at most 65535", 128, modelName,
                   index);
}
