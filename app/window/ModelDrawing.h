#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/bitmap.h>
#include <wx/geometry.h>
#include <wx/panel.h>
#include <wx/string.h>

class wxButton;
class wxGraphicsContext;
class wxStaticText;

// What the drawing of a row of the result table shows: the output the row is about,
// the model it names (every model of the output when it names none), and what
// happened, so that the drawing can mark it.
struct DrawingRequest {
    wxString output;     // the output file's path; "" when the row has no output
    wxString outputName; // the output's name as the table shows it
    bool hasModel = false;
    wxString model;      // the model's name, unquoted
    wxString finding;    // the row's sentence
    wxString source;     // the source file's path, "" when unknown
};

struct OutputModels;

// The drawing in the result box: the models of a row read back from the output as
// written, a top view above a side view as wextil-inspect draws them (faces shaded
// by material or by height, spheres, collision boxes, bounding box and sphere, the
// axes through the origin, a scale in metres), with what is wrong marked: geometry
// beyond the bounds, degenerate faces, faces on planes 256 m or more from the
// origin, a spot denser than the game gathers faces, spheres whose material the
// game does not know. Reading happens on a thread of its own, so that a large output
// never holds up the box; the line below the drawing says what is marked, or that
// the output is being read. The mouse wheel zooms about the pointer, dragging pans,
// a double click shows everything again; a button opens the drawing of the whole
// output, written as wextil-inspect writes it, in the system's viewer of SVG files.
class ModelDrawing : public wxPanel {
public:
    explicit ModelDrawing(wxWindow* parent);
    ~ModelDrawing() override;

    // Draws what `request` names, once its output is read.
    void Choose(const DrawingRequest& request);

    // Whether the drawing of the request chosen last is shown (its reading is over).
    bool IsReady() const;
    // The name screen readers give the drawing: `Drawing of "NAME" in OUTPUT`.
    wxString GetDrawingName() const { return drawingName; }
    // The line below the drawing: what is marked, or what went wrong.
    wxString GetStatus() const;
    // The picture as it is painted, at `size`.
    wxBitmap Render(const wxSize& size) const;
    wxWindow* GetCanvas() const { return canvas; }
    double GetZoom() const { return zoom; }

    struct Shown; // what was read for a request, and what is marked on it

private:
    void OnPaint(wxPaintEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnOpenWhole(wxCommandEvent& event);

    void draw(wxGraphicsContext& gc, const wxSize& size) const;
    // Where the two views go in a canvas of `size` at zoom 1, and at what scale.
    struct Layout {
        double scale = 1;
        wxRect2DDouble areas[2]; // top view, side view
    };
    Layout layOut(const wxSize& size) const;
    // Hands `task` to the reading thread, in place of any not yet begun.
    void runInBackground(std::function<void()> task);
    void readingLoop();
    void shown(unsigned generation, std::shared_ptr<const Shown> result);
    // On the reading thread: what the drawing of `chosen` shows.
    std::shared_ptr<const Shown> prepare(const DrawingRequest& chosen);
    void refresh();

    wxWindow* canvas = nullptr;
    wxStaticText* status = nullptr;
    wxButton* openWhole = nullptr;
    wxString drawingName;
    DrawingRequest request;
    unsigned generation = 0; // of the request chosen last
    std::shared_ptr<const Shown> current;
    double zoom = 1;
    wxPoint pan{0, 0};
    wxPoint dragFrom;
    bool dragging = false;
    // The picture as last painted: repaints without a change reuse it.
    mutable wxBitmap painted;
    mutable bool paintedValid = false;

    // The reading thread: one task at a time, the newest waiting.
    std::thread reader;
    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stopping = false;
    // The output read last, kept by the reading thread for the next row.
    wxString readPath;
    std::shared_ptr<const OutputModels> readModels;
    // Whether the drawing still exists, for results that arrive after it is gone;
    // set and read on the window's thread only.
    std::shared_ptr<bool> alive;
};
