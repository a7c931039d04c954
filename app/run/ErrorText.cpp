/*
 * Sorts the exception being handled by rethrowing it and letting the catch clauses pick by type,
 * once for a message and once for the resource that ran out.
 */
#include "ErrorText.h"

#include <exception>
#include <new>

#include "FileNames.h"
#include "serial/RsString.h"

wxString describeCurrentException()
{
    try {
        // With no exception being handled, this bare throw ends the program through
        // std::terminate.
        throw;
    } catch (const RsString& error) {
        return messageText(error.c_str());
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it.
        return "out of memory";
    } catch (const std::exception& error) {
        return messageText(error.what());
    } catch (...) {
        return "unknown error";
    }
}

RsShortage shortageOfCurrentException()
{
    try {
        throw;
    } catch (const RsShortageFailure& error) {
        return error.shortage;
    } catch (const std::bad_alloc&) {
        return RsShortage::memory;
    } catch (...) {
        return RsShortage::none;
    }
}

const char* shortageText(RsShortage shortage)
{
    switch (shortage) {
    case RsShortage::diskSpace:
        return "disk space";
    case RsShortage::descriptors:
        return "file descriptors";
    case RsShortage::memory:
        return "memory";
    case RsShortage::none:
        break;
    }
    return "nothing";
}
