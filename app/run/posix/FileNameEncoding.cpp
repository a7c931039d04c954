/*
 * Makes wxWidgets convert file names as UTF-8 where the locale's codeset differs.
 */
#include "app/run/FileNames.h"

#include <langinfo.h>

#include <wx/strconv.h>

void useUtf8FileNames()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || wxString(codeset).IsSameAs("UTF-8", false))
        return;
    wxConvFileName = &wxConvUTF8;
}
