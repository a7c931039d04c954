/*
 * Switches wxWidgets to UTF-8 file names under other locale encodings, and tests paths for
 * folders.
 */
#include "app/run/FileNames.h"

#include <langinfo.h>
#include <sys/stat.h>

#include <wx/strconv.h>

void useUtf8FileNames()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || wxString(codeset).IsSameAs("UTF-8", false))
        return;
    wxConvFileName = &wxConvUTF8;
}

bool isFolder(const std::string& path)
{
    struct stat status;
    // stat follows links: a link to a folder counts as one.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
