#include "RsString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "RsErrors.h"

RsString::RsString(const char* source)
{
    copyFrom(source);
}

RsString::RsString(const char* format, unsigned hint, ...)
{
    if (hint < 2)
        hint = 2;

    // First pass into a stack buffer of `hint` bytes (every hint in use is far below
    // its capacity). A text that does not fit is formatted a second time straight
    // into its final heap array, so the only heap block is the final text.
    char local[256];
    if (hint > sizeof local)
        hint = sizeof local;
    va_list args;
    va_start(args, hint);
    int needed = std::vsnprintf(local, hint, format, args);
    va_end(args);

    if (needed <= 0)
        throwStringBuildFailure();
    if (static_cast<unsigned>(needed) < hint) {
        copyFrom(local);
        return;
    }

    size_t length = static_cast<size_t>(needed);
    char* whole = new (std::nothrow) char[length + 1];
    if (!whole)
        throwStringAllocationFailure(length);
    va_start(args, hint);
    std::vsnprintf(whole, length + 1, format, args);
    va_end(args);
    text = whole;
}

RsString::RsString(const RsString& other)
{
    copyFrom(other.text);
}

RsString::RsString(RsString&& other) noexcept : text(other.text)
{
    other.text = nullptr;
}

RsString::~RsString()
{
    delete[] text;
}

RsString& RsString::operator=(const RsString& other)
{
    if (this != &other) {
        delete[] text;
        text = nullptr;
        copyFrom(other.text);
    }
    return *this;
}

void RsString::copyFrom(const char* source)
{
    if (!source || !*source)
        return;
    size_t length = std::strlen(source);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy)
        throwStringAllocationFailure(length);
    std::memcpy(copy, source, length + 1);
    text = copy;
}
