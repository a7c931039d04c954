#include "sourcefile/windows/WideName.h"

#include <windows.h>

#include <vector>

std::wstring wideName(const std::string& narrow)
{
    if (narrow.empty())
        return std::wstring();
    int length = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), &wide[0], length);
    return wide;
}

std::string narrowName(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
    std::string narrow(size_t(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), &narrow[0], length, nullptr,
                          nullptr);
    return narrow;
}

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring fullPathName(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), &full[0], nullptr);
    }
    if (length == 0 || length >= full.size())
        return std::wstring();
    full.resize(length);
    return full;
}

namespace {

// Splits the names of `path` from `start` on, onto `names`: "." dropped, ".." taking
// the name before it off (never the root's).
void addNames(const std::wstring& path, size_t start, std::vector<std::wstring>& names)
{
    size_t at = start;
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::wstring name = path.substr(at, end - at);
        if (name == L"..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(std::move(name));
        }
        at = end + 1;
    }
}

} // namespace

std::wstring literalName(const std::string& narrow)
{
    std::wstring path = wideName(narrow);
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
        (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3]))
        return path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    // Where the path starts, as a full path: a share, a drive, or the folder that a
    // relative path (or one without its drive) starts from, which only the system
    // knows. Its names are the system's own, kept as it gives them.
    std::wstring base;
    size_t rest = 0;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        base = path; // \\server\share\...
        rest = path.size();
    } else if (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) {
        base = path.substr(0, 3);
        rest = 3;
    } else {
        size_t start = path.size() >= 2 && path[1] == L':' ? 2 // the drive's current folder
                       : !path.empty() && isSeparator(path[0]) ? 1 // the current drive's root
                                                                 : 0;
        base = fullPathName(start == 0 ? L"." : path.substr(0, start));
        rest = start;
    }
    std::wstring root;
    size_t names = 0;
    if (base.size() >= 4 && isSeparator(base[0]) && isSeparator(base[1]) && base[2] == L'?' &&
        isSeparator(base[3]) && base.size() >= 6 && base[5] == L':') {
        root = base.substr(0, 6); // \\?\C:
        names = 7;
    } else if (base.size() >= 2 && isSeparator(base[0]) && isSeparator(base[1])) {
        size_t server = base.find_first_of(L"\\/", 2);
        size_t share = server == std::wstring::npos ? server : base.find_first_of(L"\\/", server + 1);
        root = L"\\\\?\\UNC\\" + base.substr(2, share == std::wstring::npos ? share : share - 2);
        names = share == std::wstring::npos ? base.size() : share + 1;
    } else if (base.size() >= 2 && base[1] == L':') {
        root = L"\\\\?\\" + base.substr(0, 2);
        names = 3;
    } else {
        return path; // no full path: the system's own rules apply
    }
    std::vector<std::wstring> list;
    addNames(base, names, list);
    addNames(path, rest, list);
    for (const std::wstring& name : list)
        root += L"\\" + name;
    // A drive's (or share's) root keeps its separator.
    return list.empty() ? root + L"\\" : root;
}
