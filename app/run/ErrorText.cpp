/*
 * Sorts the exception being handled by rethrowing it into typed handlers, giving either its text
 * or the resource that ran short.
 */
#include "ErrorText.h"

#include <exception>
#include <new>

#include "FileNames.h"
#include "RunMessages.h"
#include "serial/RsString.h"

wxString describeCurrentException()
{
    try {
        // With no exception being handled, this bare throw would end the program through
        // std::terminate.
        throw;
    } catch (const RsString& error) {
        return messageText(error.c_str());
    } catch (const std::bad_alloc&) {
        // Caught ahead of its base std::exception, which would otherwise show what() instead.
        return RunMessages::outOfMemory();
    } catch (const std::exception& error) {
        return messageText(error.what());
    } catch (...) {
        return RunMessages::unknownError();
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
