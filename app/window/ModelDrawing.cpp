/*
 * Draws the collision models read back from a written output as a top and a side view, marks what
 * is wrong with them in colour, and lets the user zoom, pan and open the drawing as SVG. Choose
 * queues a request; one background thread runs prepare, which gathers models, marks and status
 * text into a Shown; CallAfter hands that to shown on the GUI thread, and draw paints it. Only the
 * pending task and the stop flag are shared under the lock. A generation number drops results that
 * a later choice has overtaken.
 */
#include "ModelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "ScreenReaderName.h"
#include "app/run/FileNames.h"
#include "sourcefile/SourceFile.h"
#include "col2/GTAColFileReader.h"
#include "collision/ConversionOptions.h"
#include "collision/VXGeometry.h"
#include "inspect/DrawingFile.h"
#include "inspect/DrawingGeometry.h"
#include "inspect/SvgPrinter.h"
#include "serial/FourCCString.h"
#include "serial/RsFileStream.h"
#include "serial/RsString.h"

using namespace DrawingGeometry;

// The models of one output as written, read back.
struct OutputModels {
    // Shown::models points straight at these objects, so they must live as long as any Shown or
    // background task holds this struct.
    std::vector<std::unique_ptr<ColModel>> models;
    wxString failure; // why the output could not be read to its end
};

namespace {

// These four are canvas pixels shared by layOut and draw. The 24 of the scale bar's room is the
// strip that draw whitens at the bottom: the margin of 8, 6 more up to the bar's top edge and 10
// above that. Change them together.
constexpr int margin = 8;
constexpr int captionHeight = 16; // a view's caption above it
constexpr int gap = 22;           // between the two views
constexpr int scaleBarRoom = 24;  // below the side view
// The game gathers the faces a car's sphere touches up to this many; the checks tell
// the place where more touch a sphere of this radius.
constexpr double denseSphereRadius = 3.5;

// A model is added only once it has been read whole. When the reader throws, the models before
// that point are kept and `failure` says why the rest is missing, so a caller can get both models
// and a failure.
std::shared_ptr<const OutputModels> readOutput(const wxString& path)
{
    auto read = std::make_shared<OutputModels>();
    const std::string file = path.utf8_string();
    try {
        RsFileInStream stream(openSourceFile(file), file.c_str());
        GTAColFileReader reader(stream);
        for (;;) {
            auto model = std::make_unique<ColModel>();
            if (!reader.readNext(*model))
                break;
            read->models.push_back(std::move(model));
        }
    } catch (const RsString& error) {
        read->failure = wxString::FromUTF8(error.c_str());
    } catch (const std::bad_alloc&) {
        read->failure = _("out of memory");
    }
    return read;
}

// For each model of a Vantrel source, in order, which of its spheres carry a
// material the game does not know: the output stores them as 0, the source keeps
// the material.
std::vector<std::vector<uint32_t>> unknownSphereMaterials(const wxString& path)
{
    std::vector<std::vector<uint32_t>> found;
    const std::string file = path.utf8_string();
    try {
        RsFileInStream stream(openSourceFile(file), file.c_str());
        const uint32_t limit = stream.readUInt32();
        while (limit != 0 && stream.size() - stream.tell() > 8) {
            FourCCString name;
            name.readChunked(stream);
            VXBounds bounds{};
            stream.read(&bounds, sizeof bounds);
            VXGeometry geometry(stream, 1);
            // Every model read adds a list, even an empty one, so that a position here is the
            // model's position in the output: with a bad sphere 2 in the second of three models
            // the result is {}, {2}, {}. The list comes after the geometry, so a model that fails
            // to read adds none, and the caller must expect fewer lists than models.
            found.emplace_back();
            for (uint32_t i = 0; i < geometry.spheres.count; ++i)
                if (geometry.spheres.data[i].surface.material >= firstUnknownMaterial)
                    found.back().push_back(i);
        }
    } catch (...) {
        // What could be read is marked; the run told the rest.
    }
    return found;
}

// The point a row names, as the checks write one: "at (X, Y, Z)" in metres.
bool pointOf(const wxString& text, Vertex& point)
{
    // Takes the first triple in the text: "at (12.5, -3, 4)" gives x 12.5, y -3 and z 4. Numbers
    // with an exponent do not match, and without a match `point` is left as it was.
    static const std::regex pattern(R"(\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))");
    const std::string utf8 = text.utf8_string();
    std::smatch match;
    if (!std::regex_search(utf8, match, pattern))
        return false;
    point = Vertex{std::stof(match[1]), std::stof(match[2]), std::stof(match[3])};
    return true;
}

// Whether the model read back as `stored` is the one a row names `wanted`: a COL
// entry's name field is read as its first 22 bytes, so a name longer than the game
// reads comes back cut.
bool sameName(const std::string& stored, const std::string& wanted, bool ignoreCase)
{
    // Folds A to Z only, so the bytes of other UTF-8 characters stay whole and the length does not
    // change.
    auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    const std::string a = ignoreCase ? lower(stored) : stored;
    const std::string b = ignoreCase ? lower(wanted) : wanted;
    // A stored name counts as cut only from 21 bytes on. One of 21 bytes matches a wanted name of
    // 25 that begins with it, while a stored "car" does not match "cargo".
    return a == b || (a.size() >= 21 && b.size() > a.size() && b.compare(0, a.size(), a) == 0);
}

wxColour colour(const Rgb& rgb, unsigned char alpha = wxALPHA_OPAQUE)
{
    return wxColour(rgb.red, rgb.green, rgb.blue, alpha);
}

// The status text in prepare names the marks by colour, so a change here needs the same change in
// its wording.
const wxColour boundsGrey(90, 90, 90);
const wxColour missedRed(224, 0, 0);
const wxColour sphereRed(204, 0, 51);
const wxColour boxGreen(0, 128, 0);
const wxColour degenerateMagenta(200, 0, 200);
const wxColour farOrange(255, 120, 0);
const wxColour unknownPurple(110, 0, 220);

} // namespace

// All that draw needs for one choice. prepare fills it on the reading thread, and from then on it
// is shared as const, so the GUI thread reads it without a lock. `models`, `marks` and
// `unknownSpheres` run in step: entry m of each belongs to the same model. `models` holds bare
// pointers into `output`, which keeps them alive even after the reading thread has moved on to
// another file.
struct ModelDrawing::Shown {
    wxString failure; // the output cannot be read, or the model is not in it
    std::shared_ptr<const OutputModels> output;
    std::vector<const ColModel*> models; // those drawn
    std::vector<ModelMarks> marks;       // of each model drawn
    std::vector<std::vector<uint32_t>> unknownSpheres; // of each model drawn
    Extent extent;
    bool byMaterial = false;
    // From a material number to its place in the order of first use; it has a meaning only for
    // materials that the drawn faces carry.
    int materialIndex[256] = {};
    bool hasDenseSpot = false;
    Vertex denseSpot;
    bool small = false; // every model of the output, drawn small
    wxString status;
};

namespace {

// The faces of a model as the toolkit's paths, one a shade.
class GraphicsFaces final : public FaceSink {
public:
    GraphicsFaces(wxGraphicsContext& context, const ModelDrawing::Shown& what)
        : gc(context), shown(what), path(context.CreatePath())
    {
    }
    // The calls must come as beginShade, then triangles and pixel rectangles in any mix, then
    // endShade. Everything between goes into one path that is filled in a single step with the
    // colour chosen here.
    void beginShade(int shade) override
    {
        path = gc.CreatePath();
        // `shade` is a material number when the drawing is coloured by material, and a step of
        // height otherwise.
        fill = shown.byMaterial ? colour(materialColour(shown.materialIndex[shade]))
                                : colour(heightShade(shade));
    }
    void triangle(const ProjectedFace& face) override
    {
        path.MoveToPoint(face.x[0], face.y[0]);
        path.AddLineToPoint(face.x[1], face.y[1]);
        path.AddLineToPoint(face.x[2], face.y[2]);
        path.CloseSubpath();
    }
    void pixels(const PixelMask::Rectangle& r) override
    {
        path.AddRectangle(r.x, r.y, r.width, r.height);
    }
    void endShade() override
    {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(fill));
        gc.FillPath(path);
    }

private:
    wxGraphicsContext& gc;
    const ModelDrawing::Shown& shown;
    wxGraphicsPath path;
    wxColour fill;
};

} // namespace

ModelDrawing::ModelDrawing(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), alive(std::make_shared<bool>(true))
{
    canvas = new wxWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(640, 320)),
                          wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
    // wxAutoBufferedPaintDC in OnPaint needs this style; the canvas is painted whole there, so no
    // background has to be erased first.
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas->SetMinSize(FromDIP(wxSize(320, 240)));
    status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxST_ELLIPSIZE_END);
    openWhole = new wxButton(this, wxID_ANY, _("Open the output's drawing"));
    openWhole->SetToolTip(_("The drawing of every model of the output, in the system's viewer"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas, 1, wxEXPAND);
    auto* below = new wxBoxSizer(wxHORIZONTAL);
    below->Add(status, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    below->Add(openWhole, 0);
    sizer->Add(below, 0, wxEXPAND | wxTOP, 4);
    SetSizer(sizer);

    canvas->Bind(wxEVT_PAINT, &ModelDrawing::OnPaint, this);
    canvas->Bind(wxEVT_MOUSEWHEEL, &ModelDrawing::OnWheel, this);
    canvas->Bind(wxEVT_LEFT_DOWN, &ModelDrawing::OnLeftDown, this);
    canvas->Bind(wxEVT_MOTION, &ModelDrawing::OnMotion, this);
    canvas->Bind(wxEVT_LEFT_UP, &ModelDrawing::OnLeftUp, this);
    canvas->Bind(wxEVT_LEFT_DCLICK, &ModelDrawing::OnDoubleClick, this);
    canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, &ModelDrawing::OnCaptureLost, this);
    canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        refresh();
        // Lets the toolkit do its own handling of the new size as well.
        event.Skip();
    });
    openWhole->Bind(wxEVT_BUTTON, &ModelDrawing::OnOpenWhole, this);
    openWhole->Disable();

    // Started last, when all that the tasks and their callbacks use has been set up.
    reader = std::thread([this] { readingLoop(); });
}

// Callbacks already queued with CallAfter hold their own reference to the `alive` flag, so they
// can still read it when the panel is gone and then do nothing. A task that has not started is
// dropped, but a running one is waited for in join, because it uses `this`.
ModelDrawing::~ModelDrawing()
{
    *alive = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        pending = nullptr;
    }
    wake.notify_one();
    reader.join();
}

void ModelDrawing::readingLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> hold(lock);
            // The condition is tested before the first wait too, so a task queued before the
            // thread got here is not missed. Stopping goes before any pending task.
            wake.wait(hold, [this] { return stopping || pending; });
            if (stopping)
                return;
            // Moved out under the lock but run without it, so that runInBackground does not wait
            // for a long read. The slot is cleared by hand, since a moved-from std::function need
            // not be empty and the wait above would then let it through again.
            task = std::move(pending);
            pending = nullptr;
        }
        task();
    }
}

// There is one slot and no queue: a newer task replaces one that has not started. Choosing rows A,
// B and C while A is being read runs A and then C. A task's callback may therefore never come, and
// the callers must not depend on it.
void ModelDrawing::runInBackground(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        pending = std::move(task);
    }
    wake.notify_one();
}

void ModelDrawing::Choose(const DrawingRequest& chosen)
{
    request = chosen;
    // Every choice takes a new number, also one without an output, so that a read still under way
    // for an earlier row ends in shown without effect.
    const unsigned number = ++generation;
    zoom = 1;
    pan = wxPoint(0, 0);
    if (chosen.output.empty()) {
        drawingName = _("No drawing: the row names no output");
        // Goes to shown at once, without the thread. This Shown has no output, which keeps the
        // button for the whole drawing disabled.
        auto none = std::make_shared<Shown>();
        none->failure = _("This row names no output to draw.");
        shown(number, none);
        return;
    }
    drawingName = chosen.hasModel ? wxString::Format(_("Drawing of \"%s\" in %s"), shownText(chosen.model),
                                                     chosen.outputName)
                                  : wxString::Format(_("Drawing of every model in %s"),
                                                     chosen.outputName);
    nameForScreenReaders(canvas, drawingName);
    // From here until the result arrives IsReady is false, and draw shows the status label's text
    // instead of the previous row's models.
    current.reset();
    status->SetLabel(
        wxString::Format(_("Reading %s%s"), chosen.outputName, wxString::FromUTF8("\xE2\x80\xA6")));
    openWhole->Disable();
    // The callback carries its own reference to the flag, because it may run after the panel is
    // destroyed. The task itself can use `this` freely, since the destructor waits for it.
    std::shared_ptr<bool> stillThere = alive;
    runInBackground([this, chosen, number, stillThere] {
        std::shared_ptr<const Shown> result = prepare(chosen);
        wxTheApp->CallAfter([this, stillThere, number, result] {
            if (*stillThere)
                shown(number, result);
        });
    });
    refresh();
}

// Runs on the reading thread, so it must not touch windows or the members the GUI thread changes,
// such as `request`, `zoom` or `current`; what it needs comes in `chosen`. `readModels` and
// `readPath` are used by this thread alone and need no lock.
std::shared_ptr<const ModelDrawing::Shown> ModelDrawing::prepare(const DrawingRequest& chosen)
{
    // The reading thread keeps the output it read last: the rows of one output are
    // drawn without reading it again.
    if (!readModels || readPath != chosen.output) {
        // Let go before the new read, so that two large outputs are not held at once unless
        // something else still shares the old one.
        readModels.reset();
        readModels = readOutput(chosen.output);
        readPath = chosen.output;
    }
    auto result = std::make_shared<Shown>();
    result->output = readModels;
    const std::vector<std::unique_ptr<ColModel>>& all = readModels->models;
    std::vector<size_t> indices; // in the output, of the models drawn
    if (chosen.hasModel) {
        const std::string wanted = chosen.model.utf8_string();
        // An exact match wins; case is ignored only when the first pass finds nothing. Each pass
        // takes all its matches, so several models of one name are drawn together.
        for (bool ignoreCase : {false, true}) {
            for (size_t i = 0; i < all.size(); ++i)
                if (sameName(all[i]->name.c_str(), wanted, ignoreCase))
                    indices.push_back(i);
            if (!indices.empty())
                break;
        }
    } else {
        result->small = true;
        for (size_t i = 0; i < all.size(); ++i)
            indices.push_back(i);
    }
    if (indices.empty()) {
        // A read failure is reported ahead of a missing model, since the model may lie in the part
        // that was not read.
        result->failure = !readModels->failure.empty()
                              ? wxString::Format(_("%s cannot be read: %s"), chosen.outputName,
                                                 readModels->failure)
                          : chosen.hasModel
                              ? wxString::Format(_("%s holds no model \"%s\"."), chosen.outputName,
                                                 shownText(chosen.model))
                              : wxString::Format(_("%s holds no models."), chosen.outputName);
        return result;
    }
    // Spheres whose material the game does not know: the source tells which.
    std::vector<std::vector<uint32_t>> unknown;
    // Only a finding with these words makes the source be read as well; all other rows are spared
    // the second file. The words must agree with the text of the finding.
    if (!chosen.source.empty() && chosen.finding.Contains("sphere material"))
        unknown = unknownSphereMaterials(chosen.source);
    uint64_t materialFaces[256] = {};
    int materials = 0;
    size_t outside = 0, degenerate = 0, farFaces = 0, unknownCount = 0, missing = 0;
    for (size_t index : indices) {
        const ColModel* model = all[index].get();
        result->models.push_back(model);
        result->extent.add(*model);
        result->marks.push_back(ModelMarks::of(*model, true));
        const ModelMarks& marks = result->marks.back();
        outside += marks.verticesOutside.size() + marks.spheresOutside.size() + marks.boxesOutside.size();
        degenerate += marks.degenerateFaces.size();
        farFaces += marks.farPlaneFaces.size();
        // A model adds at most one, however many ways its bounds fail, because the status text
        // counts models here.
        missing += marks.boundsMiss() || marks.invertedBox ? 1 : 0;
        // `unknown` goes by the model's place in the output, not among those drawn. It is empty
        // when the source was not read and short when reading broke off; a model beyond its end
        // gets an empty list, which keeps the three vectors in step.
        result->unknownSpheres.push_back(index < unknown.size() ? unknown[index]
                                                                : std::vector<uint32_t>());
        unknownCount += result->unknownSpheres.back().size();
        // The first face of a material gives it the next free index, counted over all models
        // drawn. Faces of materials 7, 3 and 7 give 7 the index 0 and 3 the index 1. Two materials
        // are enough to colour by material; with one alone the faces are shaded by height.
        for (uint32_t i = 0; i < model->faces.count; ++i)
            if (materialFaces[model->faces.data[i].surface.material]++ == 0)
                result->materialIndex[model->faces.data[i].surface.material] = materials++;
    }
    result->extent.settle();
    result->byMaterial = materials > 1;
    result->hasDenseSpot = pointOf(chosen.finding, result->denseSpot);
    // Makes room for the whole ring and not just its centre, so that a spot at the model's edge
    // can be seen in full.
    if (result->hasDenseSpot)
        result->extent.add(result->denseSpot, denseSphereRadius);

    // What the line below says: what is drawn and what is marked, in the colours used.
    wxString text = result->small ? wxString::Format(wxPLURAL("%zu model of %s", "all %zu models of %s",
                                                              indices.size()),
                                                     indices.size(), chosen.outputName)
                                  : wxString::Format(_("\"%s\" in %s"), shownText(chosen.model),
                                                     chosen.outputName);
    std::vector<wxString> marked;
    if (missing)
        marked.push_back(wxString::Format(wxPLURAL("%zu model's bounds miss geometry (dashed red)",
                                                   "%zu models' bounds miss geometry (dashed red)",
                                                   missing),
                                          missing));
    if (outside)
        marked.push_back(wxString::Format(_("%zu vertices, spheres or boxes beyond the bounds (red)"),
                                          outside));
    if (degenerate)
        marked.push_back(wxString::Format(_("%zu degenerate faces (magenta rings)"), degenerate));
    if (farFaces)
        marked.push_back(
            wxString::Format(_("%zu faces on planes 256 m or more away (orange)"), farFaces));
    if (result->hasDenseSpot)
        marked.push_back(_("the dense spot (orange ring, 3.5 m)"));
    if (unknownCount)
        marked.push_back(wxString::Format(_("%zu spheres of a material the game does not know (purple)"),
                                          unknownCount));
    if (!readModels->failure.empty())
        marked.push_back(wxString::Format(_("the output stops early: %s"), readModels->failure));
    // Two marks come out as "; marked: first, second"; without any the text stays as it is.
    for (size_t i = 0; i < marked.size(); ++i)
        text += (i == 0 ? _("; marked: ") : wxString(", ")) + marked[i];
    result->status = text;
    return result;
}

void ModelDrawing::shown(unsigned number, std::shared_ptr<const Shown> result)
{
    if (number != generation)
        return; // another row was chosen meanwhile
    // Must come before the calls below: GetStatus and refresh's repaint take their text and models
    // from it.
    current = std::move(result);
    nameForScreenReaders(canvas, drawingName);
    status->SetLabel(GetStatus());
    status->SetToolTip(GetStatus());
    // An output that holds other models can still be opened whole when the model of this row was
    // not found in it.
    openWhole->Enable(current->output && !current->output->models.empty());
    refresh();
}

bool ModelDrawing::IsReady() const
{
    return current != nullptr;
}

// While a read is under way this is the label Choose has set; after it, the failure goes before
// the status, which prepare leaves empty when it fails.
wxString ModelDrawing::GetStatus() const
{
    if (!current)
        return status->GetLabel();
    if (!current->failure.empty())
        return current->failure;
    return current->status;
}

// Every change to the zoom, the pan or the result has to end here. A repaint alone would put the
// cached bitmap on the screen again.
void ModelDrawing::refresh()
{
    paintedValid = false;
    canvas->Refresh();
}

// Draws with the present zoom and pan, but lays the views out for the size asked for and not for
// the canvas. Without a result the picture holds the status or failure text.
wxBitmap ModelDrawing::Render(const wxSize& size) const
{
    wxBitmap bitmap(size, 24);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc)
        draw(*gc, size);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void ModelDrawing::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(canvas);
    const wxSize size = canvas->GetClientSize();
    // Drawing many faces is slow, so the picture is kept and only copied when the window is merely
    // uncovered. The size is compared as well, because a bitmap made for another size has another
    // layout.
    if (!paintedValid || painted.GetSize() != size) {
        painted = Render(size);
        paintedValid = true;
    }
    dc.DrawBitmap(painted, 0, 0);
}

void ModelDrawing::OnWheel(wxMouseEvent& event)
{
    // A fine wheel reports parts of a step: a rotation of 60 with a delta of 120 is half a step, a
    // factor of about 1.12. The lower limit of 1 prevents a division by zero.
    const double steps = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
    const double factor = std::pow(1.25, steps);
    const double next = std::clamp(zoom * factor, 0.2, 2000.0);
    // The point under the pointer stays where it is, within the view it is over.
    wxPoint at = event.GetPosition();
    if (current && current->failure.empty() && !current->models.empty()) {
        // The pan counts from the corner of a view's area, so the pointer has to be measured from
        // there too. Anywhere outside the second area the first one is used.
        const Layout layout = layOut(canvas->GetClientSize());
        const wxRect2DDouble& area = layout.areas[layout.areas[1].Contains(wxPoint2DDouble(at)) ? 1 : 0];
        at -= wxPoint(int(area.m_x), int(area.m_y));
    }
    // The factor left after clamping: at either limit it is 1 and the pan stays put. With the
    // pointer at 100, a pan of 20 and the zoom going from 1 to 1.25, the new pan is 100 - 80 *
    // 1.25 = 0, and the point that was 80 pixels into the drawing is now 100 pixels in, still
    // under the pointer.
    const double applied = next / zoom;
    pan.x = int(std::lround(at.x - (at.x - pan.x) * applied));
    pan.y = int(std::lround(at.y - (at.y - pan.y) * applied));
    zoom = next;
    refresh();
}

void ModelDrawing::OnLeftDown(wxMouseEvent& event)
{
    dragFrom = event.GetPosition();
    dragging = true;
    // With the mouse captured the drag goes on beyond the canvas, and the release of the button is
    // seen there too.
    if (!canvas->HasCapture())
        canvas->CaptureMouse();
    canvas->SetFocus();
}

void ModelDrawing::OnMotion(wxMouseEvent& event)
{
    if (!dragging || !event.LeftIsDown())
        return;
    // Adds only the way since the last event, which is why the starting point moves along.
    pan += event.GetPosition() - dragFrom;
    dragFrom = event.GetPosition();
    refresh();
}

void ModelDrawing::OnLeftUp(wxMouseEvent&)
{
    dragging = false;
    if (canvas->HasCapture())
        canvas->ReleaseMouse();
}

// Back to the fitted view: at zoom 1 the scale is just what layOut finds.
void ModelDrawing::OnDoubleClick(wxMouseEvent&)
{
    zoom = 1;
    pan = wxPoint(0, 0);
    refresh();
}

// The capture is already gone, so there is nothing to release. wxWidgets requires a window that
// captures the mouse to handle this event.
void ModelDrawing::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    dragging = false;
}

void ModelDrawing::OnOpenWhole(wxCommandEvent&)
{
    if (!current || !current->output)
        return;
    // The drawing wextil-inspect makes of the output, into a file of the system's
    // temporary folder that the viewer opens (and that stays for it).
    wxString base = wxFileName::CreateTempFileName("wextil-drawing-");
    if (base.empty())
        return;
    wxRemoveFile(base);
    const wxString path = base + ".svg";
    // A reference of its own keeps the models alive while the thread prints them, even if another
    // row is chosen meanwhile.
    std::shared_ptr<const OutputModels> output = current->output;
    std::shared_ptr<bool> stillThere = alive;
    // Stays disabled until the callback below, so that a second click cannot queue the same work
    // again.
    openWhole->Disable();
    runInBackground([this, output, path, stillThere] {
        SvgPrinter printer;
        for (const auto& model : output->models)
            printer.add(*model);
        std::ostringstream svg;
        printer.write(svg);
        const std::string failure = replaceFileWith(path.utf8_string(), svg.str());
        wxTheApp->CallAfter([this, stillThere, path, failure] {
            if (!*stillThere)
                return;
            openWhole->Enable();
            if (!failure.empty())
                wxMessageBox(wxString::Format(_("The drawing cannot be written to %s: %s"), path,
                                              wxString::FromUTF8(failure.c_str())),
                             _("Message"), wxOK | wxICON_ERROR, this);
            else if (!wxLaunchDefaultApplication(path))
                wxMessageBox(wxString::Format(_("No program opens %s."), path), _("Message"),
                             wxOK | wxICON_ERROR, this);
        });
    });
}

// Needs a result in `current`, which both callers check first. The scale is the one for zoom 1,
// the same for both views, so that lengths can be compared between them.
ModelDrawing::Layout ModelDrawing::layOut(const wxSize& size) const
{
    // The views side by side in a wide canvas, one above the other in a tall one,
    // each in an area of its own with its caption above it.
    Layout layout;
    const Extent& e = current->extent;
    const bool besides = size.x > size.y;
    const double width = size.x - 2 * margin;
    // Side by side the two captions share one row; one above the other they take two.
    const double height = size.y - 2 * margin - (besides ? 1 : 2) * captionHeight - scaleBarRoom;
    // For a canvas of 640 by 320 the width is 624 and the height 264. A model of 10 by 5 by 2 m
    // allows (624 - 22) / 20 = 30.1 pixels a metre across and 264 / 5 = 52.8 upwards, and the
    // smaller one is used. The lower limit keeps the scale above zero when the canvas is too small
    // for its margins, since draw divides by it.
    layout.scale = std::max(1e-9, besides ? std::min((width - gap) / (2 * e.range(0)),
                                                     height / std::max(e.range(1), e.range(2)))
                                          : fittingScale(e, width, height, gap));
    const double topHeight = e.range(1) * layout.scale, sideHeight = e.range(2) * layout.scale;
    if (besides) {
        const double half = (width - gap) / 2;
        layout.areas[0] = wxRect2DDouble(margin, margin + captionHeight, half, height);
        layout.areas[1] = wxRect2DDouble(margin + half + gap, margin + captionHeight, half, height);
    } else {
        layout.areas[0] = wxRect2DDouble(margin, margin + captionHeight, width, topHeight);
        // The lower view also gets whatever height is left over, so that zooming in can use it.
        layout.areas[1] = wxRect2DDouble(margin, margin + 2 * captionHeight + topHeight + gap, width,
                                         std::max(sideHeight, height - topHeight - gap));
    }
    return layout;
}

void ModelDrawing::draw(wxGraphicsContext& gc, const wxSize& size) const
{
    gc.SetBrush(*wxWHITE_BRUSH);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.DrawRectangle(0, 0, size.x, size.y);
    const wxFont font = GetFont();
    gc.SetFont(font, *wxBLACK);
    if (!current || !current->failure.empty() || current->models.empty()) {
        // No result yet means that a read is under way, and GetStatus then gives the text of the
        // label.
        const wxString text = !current ? GetStatus() : current->failure;
        gc.SetFont(font, wxColour(80, 80, 80));
        gc.DrawText(text, margin, margin);
        return;
    }
    const Shown& s = *current;
    const Layout layout = layOut(size);
    const double scale = layout.scale * zoom;
    // Each view in its own area, zoomed and panned alike, and clipped to its area.
    View top{&s.extent, 1, scale, layout.areas[0].m_x + double(pan.x), layout.areas[0].m_y + double(pan.y)};
    View side{&s.extent, 2, scale, layout.areas[1].m_x + double(pan.x),
              layout.areas[1].m_y + double(pan.y)};
    const Clip clip{0, 0, double(size.x), double(size.y)};

    gc.SetFont(font, wxColour(60, 60, 60));
    // One record of taken places serves both views and all models. The captions enter it first.
    LabelSpace names;
    const wxString captions[2] = {_("top view (X right, Y up)"), _("side view (X right, Z up)")};
    for (int v = 0; v < 2; ++v) {
        double captionWidth, captionHigh;
        gc.GetTextExtent(captions[v], &captionWidth, &captionHigh);
        const double x = layout.areas[v].m_x, y = layout.areas[v].m_y - captionHeight;
        gc.DrawText(captions[v], x, y);
        names.take(x, y, captionWidth, captionHigh); // no name covers the captions
    }

    wxGraphicsPen originPen = gc.CreatePen(
        wxGraphicsPenInfo(wxColour(120, 135, 150)).Width(0.8).Style(wxPENSTYLE_SHORT_DASH));
    PixelMask raster(0, 0, size.x, size.y);
    GraphicsFaces faces(gc, s);
    for (const View* view : {&top, &side}) {
        const wxRect2DDouble& area = layout.areas[view == &top ? 0 : 1];
        // Clip only narrows the clipping region already set, so without the reset the second view
        // would be cut to where it overlaps the first.
        gc.ResetClip();
        gc.Clip(area.m_x, area.m_y, area.m_width, area.m_height);
        gc.SetPen(wxPen(wxColour(190, 190, 190)));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.DrawRectangle(view->left, view->top, view->width(), view->height());
        gc.SetPen(originPen);
        if (view->holdsOriginX())
            gc.StrokeLine(view->x(0), view->top, view->x(0), view->top + view->height());
        if (view->holdsOriginUp())
            gc.StrokeLine(view->left, view->y(0), view->left + view->width(), view->y(0));

        for (size_t m = 0; m < s.models.size(); ++m) {
            const ColModel& model = *s.models[m];
            const ModelMarks& marks = s.marks[m];
            drawFaces(model, *view, s.byMaterial, s.extent, clip, raster, faces);
            // What is wrong with the faces, over them.
            const Vertex* v = model.vertices.data;
            // Projects a face's corners into this view: x runs across, and the view's own axis, Y
            // or Z, runs up.
            auto faceAt = [&](uint32_t index, double x[3], double y[3]) {
                const ColFace& face = model.faces.data[index];
                const Vertex* corners[3] = {&v[face.a], &v[face.b], &v[face.c]};
                for (int k = 0; k < 3; ++k) {
                    x[k] = view->x(corners[k]->x);
                    y[k] = view->y(view->along(*corners[k]));
                }
            };
            gc.SetBrush(wxBrush(wxColour(farOrange.Red(), farOrange.Green(), farOrange.Blue(), 170)));
            gc.SetPen(wxPen(farOrange));
            for (uint32_t index : marks.farPlaneFaces) {
                double x[3], y[3];
                faceAt(index, x, y);
                // The first corner is repeated to close the outline.
                wxPoint2DDouble corners[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[0], y[0]}};
                gc.DrawLines(4, corners);
            }
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.SetPen(wxPen(degenerateMagenta, 2));
            for (uint32_t index : marks.degenerateFaces) {
                double x[3], y[3];
                faceAt(index, x, y);
                // Such a face has hardly any area to see, so a ring of fixed size marks its centre
                // at any zoom, and a line shows how far it reaches across.
                const double cx = (x[0] + x[1] + x[2]) / 3, cy = (y[0] + y[1] + y[2]) / 3;
                gc.DrawEllipse(cx - 5, cy - 5, 10, 10);
                gc.StrokeLine(std::min({x[0], x[1], x[2]}), cy, std::max({x[0], x[1], x[2]}), cy);
            }
            gc.SetPen(wxPen(missedRed, 1));
            for (uint32_t index : marks.verticesOutside) {
                const double x = view->x(v[index].x), y = view->y(view->along(v[index]));
                // The arms of the cross are 3 pixels long, so nothing of one more than 4 pixels
                // off the canvas could be seen.
                if (x < -4 || y < -4 || x > size.x + 4 || y > size.y + 4)
                    continue;
                gc.StrokeLine(x - 3, y - 3, x + 3, y + 3);
                gc.StrokeLine(x - 3, y + 3, x + 3, y - 3);
            }
            // Spheres and boxes, red where they reach beyond the bounds or carry a
            // material the game does not know.
            for (uint32_t i = 0; i < model.spheres.count; ++i) {
                const ColObject<Sphere>& sphere = model.spheres.data[i];
                if (!drawable(sphere))
                    continue;
                const bool unknown = std::find(s.unknownSpheres[m].begin(), s.unknownSpheres[m].end(),
                                               i) != s.unknownSpheres[m].end();
                const bool beyond = std::find(marks.spheresOutside.begin(), marks.spheresOutside.end(),
                                              i) != marks.spheresOutside.end();
                // The two marks can be combined: purple stands for the unknown material and dashes
                // for reaching beyond the bounds, so a sphere with both is dashed purple. Either
                // one makes the line thick.
                gc.SetPen(wxPen(unknown ? unknownPurple : sphereRed, unknown || beyond ? 3 : 1,
                                beyond ? wxPENSTYLE_SHORT_DASH : wxPENSTYLE_SOLID));
                // A negative radius counts as zero, and every sphere is at least 1 pixel in
                // radius, so that it leaves a mark at any zoom.
                const double r = std::max(1.0, std::max(0.0f, sphere.radius) * scale);
                gc.DrawEllipse(view->x(sphere.center.x) - r, view->y(view->along(sphere.center)) - r,
                               2 * r, 2 * r);
            }
            // The corners are put in order first, as an inverted box would otherwise give a
            // negative width or height. The rectangle starts at the larger height, because y grows
            // downwards on the canvas.
            auto boxAt = [&](const Box& box) {
                const double x0 = std::min(box.min.x, box.max.x), x1 = std::max(box.min.x, box.max.x);
                const double u0 = std::min(view->along(box.min), view->along(box.max));
                const double u1 = std::max(view->along(box.min), view->along(box.max));
                gc.DrawRectangle(view->x(x0), view->y(u1), (x1 - x0) * scale, (u1 - u0) * scale);
            };
            for (uint32_t i = 0; i < model.boxes.count; ++i) {
                if (!drawable(model.boxes.data[i]))
                    continue;
                const bool beyond = std::find(marks.boxesOutside.begin(), marks.boxesOutside.end(),
                                              i) != marks.boxesOutside.end();
                gc.SetPen(wxPen(beyond ? missedRed : boxGreen, beyond ? 2 : 1));
                boxAt(model.boxes.data[i]);
            }
            // The bounds: grey, dashed red where they miss the geometry.
            if (drawable(model.boundingBox)) {
                const bool wrong = marks.invertedBox || marks.boxMisses;
                gc.SetPen(wxPen(wrong ? missedRed : boundsGrey, wrong ? 2 : 1,
                                wrong ? wxPENSTYLE_LONG_DASH : wxPENSTYLE_SOLID));
                boxAt(model.boundingBox);
            }
            const Sphere& bounds = model.boundingSphere;
            if (finite(bounds.center) && std::isfinite(bounds.radius) && bounds.radius > 0) {
                gc.SetPen(wxPen(marks.sphereMisses ? missedRed : boundsGrey, marks.sphereMisses ? 2 : 1,
                                marks.sphereMisses ? wxPENSTYLE_LONG_DASH : wxPENSTYLE_DOT));
                // The cap, in pixels, keeps a huge stored radius or a high zoom from asking the
                // toolkit for an ellipse without limit.
                const double r = std::min(1e6, bounds.radius * scale);
                gc.DrawEllipse(view->x(bounds.center.x) - r, view->y(view->along(bounds.center)) - r,
                               2 * r, 2 * r);
            }
            // The name above the bounds, where it covers no other.
            if (drawable(model.boundingBox)) {
                const char* stored = model.name.c_str();
                const wxString name = shownText(displayPath(stored ? stored : ""));
                double textWidthPx, textHeightPx;
                gc.GetTextExtent(name, &textWidthPx, &textHeightPx);
                const double x = view->x(std::min(model.boundingBox.min.x, model.boundingBox.max.x));
                const double y = view->y(std::max(view->along(model.boundingBox.min),
                                                  view->along(model.boundingBox.max))) -
                                 textHeightPx - 1;
                // The first name to claim a place keeps it, and a later one that would overlap is
                // left out, so the order of the models decides which names are seen.
                if (names.take(x, y, textWidthPx, textHeightPx)) {
                    gc.SetFont(font, wxColour(0, 34, 68));
                    gc.DrawText(name, x, y);
                }
            }
        }
        if (s.hasDenseSpot) {
            // The ring is drawn to scale, about 105 pixels at 30 pixels a metre, but never below
            // 4, so that it can be found when zoomed out.
            const double r = std::max(4.0, denseSphereRadius * scale);
            const double x = view->x(s.denseSpot.x), y = view->y(view->along(s.denseSpot));
            gc.SetPen(wxPen(farOrange, 3));
            gc.SetBrush(wxBrush(wxColour(255, 120, 0, 60)));
            gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
            gc.StrokeLine(x - r - 6, y, x - r + 2, y);
            gc.StrokeLine(x + r - 2, y, x + r + 6, y);
        }
    }
    // The bar lies below the areas of the views, where the last view's clip would cut it away.
    gc.ResetClip();

    // A scale bar in metres under the side view.
    // About a fifth of the width the canvas shows.
    const double length = roundStep(std::max(1e-3, (size.x - 2.0 * margin) / scale));
    const double barY = size.y - margin - 6;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE_BRUSH);
    // Clears the strip under the views before the bar goes on it. At a height of 320 the bar's top
    // is at 306 and the strip runs from 296 to 320, the 24 pixels that layOut sets aside.
    gc.DrawRectangle(0, barY - 10, size.x, size.y - barY + 10);
    gc.SetBrush(*wxBLACK_BRUSH);
    // The scale includes the zoom, so the bar keeps the true length of the metres written beside
    // it.
    gc.DrawRectangle(margin, barY, length * scale, 3);
    char metres[32];
    std::snprintf(metres, sizeof metres, "%g m", length);
    gc.SetFont(font, *wxBLACK);
    double textWidthPx, textHeightPx;
    gc.GetTextExtent(metres, &textWidthPx, &textHeightPx);
    gc.DrawText(metres, margin + length * scale + 6, barY + 2 - textHeightPx / 2);
}
