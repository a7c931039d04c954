#include "app/window/FieldLabel.h"

#include <wx/stattext.h>

namespace {

// GTK names a widget after the label whose mnemonic widget it is (the accessible
// "labelled by" relation). wxStaticText sets that widget through a protected call
// that the toolkit itself makes only for the control created right after the label.
class MnemonicLabel : public wxStaticText {
public:
    static void point(wxStaticText* label, GtkWidget* widget)
    {
        (label->*(&MnemonicLabel::GTKWidgetDoSetMnemonic))(widget);
    }
};

} // namespace

void labelField(wxStaticText* label, wxWindow* field)
{
    MnemonicLabel::point(label, static_cast<GtkWidget*>(field->GetHandle()));
}
