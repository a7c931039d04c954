#include "app/window/FieldLabel.h"

#include <dlfcn.h>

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

// The few calls of ATK, GTK's accessibility layer, that name a field: looked up in
// the process (the toolkit's libraries bring them), so that the build needs no
// headers of GTK itself.
struct Atk {
    template <typename F>
    static F lookUp(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    }
    using Object = void*;
    Object (*accessible)(GtkWidget*) = lookUp<Object (*)(GtkWidget*)>("gtk_widget_get_accessible");
    void (*setName)(Object, const char*) =
        lookUp<void (*)(Object, const char*)>("atk_object_set_name");
    int (*relationType)(const char*) = lookUp<int (*)(const char*)>("atk_relation_type_for_name");
    int (*addRelation)(Object, int, Object) =
        lookUp<int (*)(Object, int, Object)>("atk_object_add_relationship");
    int (*removeRelation)(Object, int, Object) =
        lookUp<int (*)(Object, int, Object)>("atk_object_remove_relationship");

    bool found() const
    {
        return accessible && setName && relationType && addRelation && removeRelation;
    }
};

// A screen reader reads what the accessibility bus says of the field: its name and
// the label it is labelled by. GTK gives both only to the label's mnemonic widget,
// and only as it stood when the label's relations were first asked for; and the
// toolkit points each label at the control after it (the picker's box around the
// field) whenever it lays out the tab order, at idle time. So the field's
// accessible object is named and related to the label here, the box's relation
// goes, and the label is pointed at the field again after each such layout.
void tie(wxStaticText* label, wxWindow* field)
{
    GtkWidget* entry = static_cast<GtkWidget*>(field->GetHandle());
    MnemonicLabel::point(label, entry);
    static const Atk atk;
    if (!atk.found())
        return;
    Atk::Object labelObject = atk.accessible(static_cast<GtkWidget*>(label->GetHandle()));
    Atk::Object fieldObject = atk.accessible(entry);
    if (!labelObject || !fieldObject)
        return;
    const int labelFor = atk.relationType("label-for");
    const int labelledBy = atk.relationType("labelled-by");
    for (wxWindow* box = field->GetParent(); box && box != label->GetParent();
         box = box->GetParent())
        if (Atk::Object boxObject = atk.accessible(static_cast<GtkWidget*>(box->GetHandle()))) {
            atk.removeRelation(labelObject, labelFor, boxObject);
            atk.removeRelation(boxObject, labelledBy, labelObject);
        }
    atk.setName(fieldObject, label->GetLabelText().utf8_str());
    atk.addRelation(labelObject, labelFor, fieldObject);
    atk.addRelation(fieldObject, labelledBy, labelObject);
}

} // namespace

void labelField(wxStaticText* label, wxWindow* field)
{
    tie(label, field);
    // The tab order is laid out in the parent's own idle processing, before its idle
    // event: the label is tied to the field again when the layout moved it.
    label->GetParent()->Bind(wxEVT_IDLE, [label, field](wxIdleEvent& event) {
        event.Skip();
        static const auto mnemonicWidget = Atk::lookUp<GtkWidget* (*)(GtkWidget*)>(
            "gtk_label_get_mnemonic_widget");
        if (mnemonicWidget &&
            mnemonicWidget(static_cast<GtkWidget*>(label->GetHandle())) != field->GetHandle())
            tie(label, field);
    });
}
