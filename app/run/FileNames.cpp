#include "FileNames.h"

#include <wx/filename.h>
#include <wx/strconv.h>
#include <wx/utils.h>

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

namespace {

// The length of the valid UTF-8 sequence at `text`, or 0 when its first byte does
// not start one (a stray, overlong or surrogate sequence, or one cut short).
size_t utf8SequenceLength(const unsigned char* text, size_t left)
{
    unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    unsigned char second = text[1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

} // namespace

wxString displayPath(const std::string& path)
{
    // File names are UTF-8 here (useUtf8FileNames); the toolkit's own file-name
    // conversion would show invalid bytes as Latin-1 letters, as if they were valid.
    std::string utf8;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(path.data());
    for (size_t i = 0; i < path.size();) {
        size_t length = utf8SequenceLength(bytes + i, path.size() - i);
        if (length == 0) {
            utf8 += "\xEF\xBF\xBD";
            ++i;
        } else {
            utf8.append(path, i, length);
            i += length;
        }
    }
    return wxString::FromUTF8(utf8.c_str());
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
