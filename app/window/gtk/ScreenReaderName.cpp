#include "app/window/ScreenReaderName.h"

#include <dlfcn.h>

#include <wx/string.h>
#include <wx/window.h>

// GTK names a widget's accessible object (ATK), which is what screen readers read.
// The two calls are looked up in the toolkit's libraries, which the program has
// loaded: the build has the toolkit's headers only through wxWidgets.
void nameForScreenReaders(wxWindow* window, const wxString& name)
{
    using Accessible = void* (*)(void*);
    using SetName = void (*)(void*, const char*);
    static const auto accessible =
        reinterpret_cast<Accessible>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetName>(::dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!accessible || !setName || !window->GetHandle())
        return;
    if (void* object = accessible(window->GetHandle()))
        setName(object, name.utf8_str());
}
