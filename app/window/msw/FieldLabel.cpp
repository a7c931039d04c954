#include "app/window/FieldLabel.h"

#include <wx/stattext.h>

// Windows names an edit field after the static text just before it in the tab
// order of their parent: the field (or the control holding it) follows its label.
void labelField(wxStaticText* label, wxWindow* field)
{
    wxWindow* sibling = field;
    while (sibling->GetParent() && sibling->GetParent() != label->GetParent())
        sibling = sibling->GetParent();
    sibling->MoveAfterInTabOrder(label);
}
