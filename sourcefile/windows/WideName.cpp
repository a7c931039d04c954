#include "sourcefile/windows/WideName.h"

#include <windows.h>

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
