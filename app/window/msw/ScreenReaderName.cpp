/*
 * Screen readers ask the window's accessible object for its name and role; naming the window again
 * only replaces the text stored there.
 */
#include "app/window/ScreenReaderName.h"

#include <wx/access.h>
#include <wx/string.h>
#include <wx/window.h>

namespace {

#if wxUSE_ACCESSIBILITY
// The window's accessible object: a picture with the name given.
class NamedPicture : public wxAccessible {
public:
    explicit NamedPicture(wxWindow* window) : wxAccessible(window) {}

    wxAccStatus GetName(int childId, wxString* text) override
    {
        // Not implemented leaves the answer for child elements to the system's standard object.
        if (childId != wxACC_SELF)
            return wxACC_NOT_IMPLEMENTED;
        *text = name;
        return wxACC_OK;
    }
    wxAccStatus GetRole(int childId, wxAccRole* role) override
    {
        if (childId != wxACC_SELF)
            return wxACC_NOT_IMPLEMENTED;
        *role = wxROLE_SYSTEM_GRAPHIC;
        return wxACC_OK;
    }

    wxString name;
};
#endif

} // namespace

void nameForScreenReaders(wxWindow* window, const wxString& name)
{
#if wxUSE_ACCESSIBILITY
    // Null when the window has no accessible object or one of another class; SetAccessible then
    // deletes that one and owns the new.
    auto* named = dynamic_cast<NamedPicture*>(window->GetAccessible());
    if (!named) {
        named = new NamedPicture(window);
        window->SetAccessible(named);
    }
    named->name = name;
#else
    window->SetName(name);
#endif
}
