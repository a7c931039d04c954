#include "app/window/FieldLabel.h"

#include <wx/access.h>
#include <wx/stattext.h>

namespace {

#if wxUSE_ACCESSIBILITY
// The field's accessible object, named with its label's text; everything else is
// the system's standard object of the field. An edit field inside a picker is no
// sibling of the label, so the system's own rule (the static text just before the
// field) does not reach it.
class LabelledField : public wxAccessible {
public:
    LabelledField(wxWindow* field, wxStaticText* fieldLabel)
        : wxAccessible(field), label(fieldLabel)
    {
    }

    wxAccStatus GetName(int childId, wxString* name) override
    {
        if (childId != wxACC_SELF)
            return wxACC_NOT_IMPLEMENTED;
        *name = label->GetLabelText();
        return wxACC_OK;
    }

private:
    wxStaticText* label; // a sibling of the field's picker: destroyed with it
};
#endif

} // namespace

// Windows reads a field after the static text just before it in the tab order of
// their parent: the control holding the field follows its label, and the field's
// accessible object carries the label's text as its name.
void labelField(wxStaticText* label, wxWindow* field)
{
    wxWindow* sibling = field;
    while (sibling->GetParent() && sibling->GetParent() != label->GetParent())
        sibling = sibling->GetParent();
    sibling->MoveAfterInTabOrder(label);
#if wxUSE_ACCESSIBILITY
    field->SetAccessible(new LabelledField(field, label));
#endif
}
