#include "app/window/FindingIcon.h"

#include <wx/artprov.h>

// The desktop theme's icons, as GTK's own message boxes show them.
wxBitmapBundle findingIcon(BatchFinding::Kind kind, bool large)
{
    const wxArtID art = kind == BatchFinding::failure   ? wxART_ERROR
                        : kind == BatchFinding::skipped ? wxART_INFORMATION
                                                        : wxART_WARNING;
    return wxArtProvider::GetBitmapBundle(art, large ? wxART_MESSAGE_BOX : wxART_LIST);
}
