#include "FileNames.h"

#include <wx/filename.h>
#include <wx/strconv.h>

#include "serial/RsString.h"

wxString messageText(const char* message)
{
    // Messages carry paths and model names as the files had them: not always UTF-8.
    wxString text = wxString::FromUTF8(message);
    if (text.empty() && message && *message)
        text = wxString(message, wxConvISO8859_1);
    return text;
}

std::string narrowPath(const wxString& path)
{
    // The file-name conversion itself: fn_str() gives wide names on Windows.
    wxCharBuffer narrow = path.mb_str(*wxConvFileName);
    if (path.empty() || !narrow.data() || !*narrow.data()) {
        wxScopedCharBuffer utf8 = path.utf8_str();
        throw RsString("the path %s cannot be converted to a file name of this system", 128,
                       utf8.data());
    }
    return std::string(narrow.data(), narrow.length());
}

wxString outputNameKey(const wxString& path)
{
    return wxFileName::IsCaseSensitive() ? path : path.Upper();
}
