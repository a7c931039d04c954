#include "ErrorText.h"

#include <exception>
#include <new>

#include "FileNames.h"
#include "serial/RsString.h"

wxString describeCurrentException()
{
    try {
        throw;
    } catch (const RsString& error) {
        return messageText(error.c_str());
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return messageText(error.what());
    } catch (...) {
        return "unknown error";
    }
}
