#include "app/window/FindingIcon.h"

#include <wx/bitmap.h>
#include <wx/vector.h>

// The kinds' pictures at 16 and 32 pixels, drawn for wextil (icons/*.svg, made into
// XPM images with ImageMagick: convert -density 600 -resize, alpha thresholded).
#include "icons/failure-16.xpm"
#include "icons/failure-32.xpm"
#include "icons/skipped-16.xpm"
#include "icons/skipped-32.xpm"
#include "icons/warning-16.xpm"
#include "icons/warning-32.xpm"

// The system's stock icons come through the shell, which Wine shows as blank pages:
// the program brings its own.
wxBitmapBundle findingIcon(BatchFinding::Kind kind, bool large)
{
    static const char* const* const small[3] = {failure_16, skipped_16, warning_16};
    static const char* const* const big[3] = {failure_32, skipped_32, warning_32};
    const wxBitmap largeBitmap(big[kind]);
    if (large)
        return wxBitmapBundle::FromBitmap(largeBitmap);
    wxVector<wxBitmap> sizes;
    sizes.push_back(wxBitmap(small[kind]));
    sizes.push_back(largeBitmap);
    return wxBitmapBundle::FromBitmaps(sizes);
}
