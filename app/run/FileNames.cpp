#include "FileNames.h"

#include "RunMessages.h"

#include <wx/filename.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include "serial/RsString.h"
#include "serial/Utf8Text.h"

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
        RunMessages::throwUnconvertiblePath(utf8.data());
    }
    return std::string(narrow.data(), narrow.length());
}

wxString displayPath(const std::string& path)
{
    // File names are UTF-8 here (useUtf8FileNames); the toolkit's own file-name
    // conversion would show invalid bytes as Latin-1 letters, as if they were valid.
    return wxString::FromUTF8(validUtf8(path).c_str());
}

wxString shownText(const wxString& text)
{
    wxString shown = text;
    for (wxString::iterator c = shown.begin(); c != shown.end(); ++c)
        if (isControlCharacter(static_cast<uint32_t>((*c).GetValue())))
            *c = '?';
    return shown;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && wxFileName::IsPathSeparator(folder.back()))
        return folder + name;
    return folder + static_cast<char>(wxFILE_SEP_PATH) + name;
}

wxString expandHome(const wxString& path)
{
    if (path == "~" || path.StartsWith("~/"))
        return wxGetHomeDir() + path.Mid(1);
    return path;
}
