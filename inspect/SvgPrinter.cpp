#include "SvgPrinter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "DrawingGeometry.h"
#include "serial/Utf8Text.h"

namespace {

using namespace DrawingGeometry;

constexpr double drawingWidth = 1200; // pixels for the X range
constexpr double maxDrawingHeight = 1600;
constexpr double minimumWidth = 760;  // room for the legend
constexpr double left = 80;           // room for the ticks' labels
constexpr double margin = 40;
constexpr double rightMargin = 70;   // room for the X axis's name
constexpr double gap = 80;            // between the two views
constexpr double captionRise = 22;    // a view's caption above it, clear of the names
constexpr double legendLine = 22;
constexpr double legendFont = 14;
constexpr double materialEntryWidth = 110;
constexpr double nameFont = 11;

// Every number written into the drawing goes through here: coordinates of what is
// drawn lie inside the drawing, and the bound keeps any number short (at most 11
// characters with one decimal, "-10000000.0") even if one did not.
double bounded(double value)
{
    // NaN has no order, so std::clamp cannot bound it; it and the infinities become 0 instead.
    return std::isfinite(value) ? std::clamp(value, -1e7, 1e7) : 0.0;
}

std::string pixels(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bounded(value));
    return text;
}

// A length or coordinate in metres for a label: a tick's round value as it is,
// a measured one (`tenths`) to a tenth of a metre.
std::string metres(double value, bool tenths = false)
{
    char text[32];
    // From 1e9 on the short form is used: %.1f writes out all digits, over 300 for the largest
    // doubles, and would not fit the buffer.
    if (tenths && std::abs(value) < 1e9)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

std::string counted(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Without the lower bound a negative radius would shrink the sphere's share of the extent past its
// own centre.
double reach(const ColObject<Sphere>& sphere)
{
    return std::max(0.0, double(sphere.radius));
}

// What the files give the drawing, and what it has to leave out.
struct Survey {
    Extent extent;
    uint64_t badIndexFaces = 0; // refer to a vertex the model does not have
    uint64_t notFiniteFaces = 0, notFiniteSpheres = 0, notFiniteBoxes = 0;
    // Counts only faces that can be drawn, indexed directly by face.surface.material, so that
    // value must stay within 0 to 255.
    uint64_t materialFaces[256] = {};
    // How many entries of materialFaces are not zero.
    int materialCount = 0;

    explicit Survey(const std::vector<std::unique_ptr<ColModel>>& models)
    {
        for (const auto& model : models) {
            extent.add(*model);
            for (uint32_t i = 0; i < model->faces.count; ++i) {
                const ColFace& face = model->faces.data[i];
                if (!indicesGood(*model, face))
                    ++badIndexFaces;
                else if (!drawable(*model, face))
                    ++notFiniteFaces;
                else if (materialFaces[face.surface.material]++ == 0)
                    ++materialCount;
            }
            for (uint32_t i = 0; i < model->spheres.count; ++i)
                if (!drawable(model->spheres.data[i]))
                    ++notFiniteSpheres;
            if (!drawable(model->boundingBox))
                ++notFiniteBoxes;
        }
        extent.settle();
    }

    bool byMaterial() const { return materialCount > 1; }
    bool anyFaceDrawn() const { return materialCount > 0; }
};

// Text from the files for XML: valid UTF-8 (each invalid byte as U+FFFD), the four
// special characters of attributes and text escaped, control characters and the
// two code points XML cannot hold (U+FFFE, U+FFFF) as '?'.
std::string xmlText(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        uint32_t c = step.codePoint;
        // XML 1.0 forbids most control characters even as references, so they are replaced rather
        // than escaped as in the JSON listing.
        if (isControlCharacter(c) || (step.valid && (c == 0xFFFE || c == 0xFFFF)))
            out += '?';
        else if (!step.valid)
            out += utf8Replacement;
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out.append(text, at, step.length);
        at += step.length;
    }
    return out;
}

class Drawing {
public:
    Drawing(const Survey& facts) : survey(facts), extent(facts.extent)
    {
        scale = std::min(drawingWidth / extent.range(0),
                         maxDrawingHeight / (extent.range(1) + extent.range(2)));
    }

    void write(std::ostream& out, const std::vector<std::unique_ptr<ColModel>>& models)
    {
        View top{&extent, 1, scale, left, margin + captionRise};
        View side{&extent, 2, scale, left, top.top + top.height() + gap};
        width = std::max(minimumWidth, left + top.width() + rightMargin);
        std::vector<ModelMarks> marks;
        for (const auto& model : models)
            marks.push_back(ModelMarks::of(*model, false));
        // What the views leave out (faces too small, names that would cover others)
        // is told in the legend, whose height the header of the drawing gives: a
        // first pass places the names and counts the faces, the second draws.
        for (const View* view : {&top, &side}) {
            LabelSpace names;
            for (const auto& model : models)
                layOut(*view, *model, names);
        }
        double scaleBarY = side.top + side.height() + 45;
        double legendTop = scaleBarY + 40;
        double height = legendTop + legendHeight() + margin;
        drawingHeight = height;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << pixels(width) << "\" height=\""
            << pixels(height) << "\" viewBox=\"0 0 " << pixels(width) << " " << pixels(height)
            << "\" font-family=\"sans-serif\" font-size=\"" << legendFont << "\">\n";
        writeStyle(out);
        out << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
        // The pixels of faces too small to draw, for both views: a raster of the
        // views' size, allocated once a face needs it.
        PixelMask raster(int32_t(left) - 1, int32_t(top.top) - 1, int32_t(top.width()) + 3,
                         int32_t(side.top + side.height() - top.top) + 3);
        drawView(out, top, models, marks, raster, "top", "top view (X to the right, Y up)", "Y");
        drawView(out, side, models, marks, raster, "side", "side view (X to the right, Z up)", "Z");
        drawScaleBar(out, scaleBarY);
        drawLegend(out, legendTop);
        out << "</svg>\n";
    }

private:
    void writeStyle(std::ostream& out) const
    {
        out << "<style>path{stroke:none}circle{fill:none;stroke:#c03;stroke-width:1}"
            << ".bounds{fill:none;stroke:#333;stroke-width:0.7}"
            << "circle.bounds{stroke-dasharray:1 2}"
            << ".inverted,.missed{stroke:#e00;stroke-dasharray:4 3}"
            << ".box{fill:none;stroke:#080;stroke-width:1}"
            << ".frame{fill:none;stroke:#bbb;stroke-width:0.5}"
            << ".tick{stroke:#666;stroke-width:1}.ticks{font-size:11px;fill:#444}"
            << ".origin{stroke:#789;stroke-width:0.8;stroke-dasharray:6 2 1 2}"
            << ".name{font-size:" << nameFont << "px;fill:#024}";
        for (int s = 0; s < heightShades; ++s)
            out << ".s" << s << "{fill:" << heightShade(s).hex() << "}";
        if (survey.byMaterial())
            for (int material = 0, index = 0; material < 256; ++material)
                if (survey.materialFaces[material])
                    out << ".m" << material << "{fill:" << materialColour(index++).hex() << "}";
        out << "</style>\n";
    }

    void drawView(std::ostream& out, const View& view,
                  const std::vector<std::unique_ptr<ColModel>>& models,
                  const std::vector<ModelMarks>& marks, PixelMask& raster, const char* id,
                  const char* caption, const char* upName)
    {
        out << "<text x=\"" << pixels(left) << "\" y=\"" << pixels(view.top - captionRise) << "\">" << caption
            << "</text>\n<g id=\"" << id << "\">\n";
        drawAxes(out, view, upName);
        for (size_t i = 0; i < models.size(); ++i)
            drawModel(out, view, *models[i], marks[i], raster);
        out << "</g>\n";
    }

    // The view's frame with ticks in metres along its left and lower edges, and the
    // axes through the origin where the view holds it.
    void drawAxes(std::ostream& out, const View& view, const char* upName)
    {
        double right = left + view.width(), bottom = view.top + view.height();
        out << "<rect class=\"frame\" x=\"" << pixels(left) << "\" y=\"" << pixels(view.top)
            << "\" width=\"" << pixels(view.width()) << "\" height=\"" << pixels(view.height())
            << "\"/>\n<g class=\"ticks\">\n";
        for (double at : ticks(extent, 0)) {
            std::string x = pixels(view.x(at));
            out << "<line class=\"tick\" x1=\"" << x << "\" y1=\"" << pixels(bottom) << "\" x2=\""
                << x << "\" y2=\"" << pixels(bottom + 5) << "\"/><text x=\"" << x << "\" y=\""
                << pixels(bottom + 17) << "\" text-anchor=\"middle\">" << metres(at) << "</text>\n";
        }
        for (double at : ticks(extent, view.up)) {
            std::string y = pixels(view.y(at));
            out << "<line class=\"tick\" x1=\"" << pixels(left - 5) << "\" y1=\"" << y << "\" x2=\""
                << pixels(left) << "\" y2=\"" << y << "\"/><text x=\"" << pixels(left - 8)
                << "\" y=\"" << y << "\" dy=\"4\" text-anchor=\"end\">" << metres(at)
                << "</text>\n";
        }
        out << "<text x=\"" << pixels(right + 20) << "\" y=\"" << pixels(bottom + 17)
            << "\">X (m)</text><text x=\"" << pixels(left - 8) << "\" y=\"" << pixels(view.top - captionRise)
            << "\" text-anchor=\"end\">" << upName << " (m)</text>\n</g>\n";
        if (view.holdsOriginX())
            out << "<line class=\"origin\" x1=\"" << pixels(view.x(0)) << "\" y1=\""
                << pixels(view.top) << "\" x2=\"" << pixels(view.x(0)) << "\" y2=\""
                << pixels(bottom) << "\"/>\n";
        if (view.holdsOriginUp())
            out << "<line class=\"origin\" x1=\"" << pixels(left) << "\" y1=\"" << pixels(view.y(0))
                << "\" x2=\"" << pixels(right) << "\" y2=\"" << pixels(view.y(0)) << "\"/>\n";
    }

    // An outline of the box in the view, with `cls`.
    static void drawBox(std::ostream& out, const View& view, const Box& box, const std::string& cls)
    {
        double x0 = std::min(box.min.x, box.max.x), x1 = std::max(box.min.x, box.max.x);
        double u0 = std::min(view.along(box.min), view.along(box.max));
        double u1 = std::max(view.along(box.min), view.along(box.max));
        out << "<rect class=\"" << cls << "\" x=\"" << pixels(view.x(x0)) << "\" y=\""
            << pixels(view.y(u1)) << "\" width=\"" << pixels((x1 - x0) * view.scale)
            << "\" height=\"" << pixels((u1 - u0) * view.scale) << "\"/>\n";
    }

    // Where a model's name goes in a view: above the left end of what it draws, if
    // that covers no name placed before.
    struct Placement {
        bool shown = false;
        double x = 0, y = 0;
    };

    const Clip everything{-1e7, -1e7, 1e7, 1e7};

    // Places the model's name in the view and counts its faces too small to draw.
    void layOut(const View& view, const ColModel& model, LabelSpace& names)
    {
        double nameX = std::numeric_limits<double>::max(), nameY = nameX;
        auto place = [&](double x, double y) {
            nameX = std::min(nameX, x);
            nameY = std::min(nameY, y);
        };
        for (const ProjectedFace& face :
             projectFaces(model, view, survey.byMaterial(), extent, everything)) {
            for (int k = 0; k < 3; ++k)
                place(face.x[k], face.y[k]);
            if (smallFace(face.x, face.y))
                ++smallFaces[view.up == 1 ? 0 : 1];
        }
        for (uint32_t i = 0; i < model.spheres.count; ++i) {
            const ColObject<Sphere>& sphere = model.spheres.data[i];
            if (!drawable(sphere))
                continue;
            double radius = std::max(0.5, reach(sphere) * view.scale);
            place(view.x(sphere.center.x) - radius, view.y(view.along(sphere.center)) - radius);
        }
        const Box& box = model.boundingBox;
        if (drawable(box))
            place(view.x(std::min(box.min.x, box.max.x)),
                  view.y(std::max(view.along(box.min), view.along(box.max))));
        Placement placement;
        if (nameX != std::numeric_limits<double>::max()) {
            // The text stands on its baseline 3 pixels above the model; its box
            // reaches a font's height above that, and a little below for descenders.
            placement = Placement{names.take(nameX, nameY - 3 - nameFont,
                                             textWidth(model.name.c_str(), nameFont), nameFont + 3),
                                  nameX, nameY - 3};
            if (!placement.shown)
                hiddenNames[view.up == 1 ? 0 : 1].push_back(xmlText(model.name.c_str()));
        }
        placements.push_back(placement);
    }

    // The faces of a model in a view, one path per material (or height shade): each
    // face a triangle from its first corner ("M x y" and the two others relative to
    // it, "l dx dy dx dy"), and the faces too small to draw as the pixels they
    // cover, a rectangle of whole pixels each ("M x y h w v h h -w z").
    class FacePath final : public FaceSink {
    public:
        FacePath(std::ostream& output, char shadePrefix) : out(output), prefix(shadePrefix) {}
        void beginShade(int shade) override
        {
            out << "<path class=\"" << prefix << shade << "\" d=\"";
        }
        void triangle(const ProjectedFace& face) override
        {
            // The corners are rounded first and the differences taken of the rounded
            // values, so that the relative corners land where the absolute ones would.
            double at[6];
            for (int k = 0; k < 3; ++k) {
                at[2 * k] = std::round(bounded(face.x[k]) * 10) / 10;
                at[2 * k + 1] = std::round(bounded(face.y[k]) * 10) / 10;
            }
            // The most a triangle takes: "M", two numbers of at most 11 characters
            // and a space, "l" and four differences of at most 11 with their
            // separators. The faces are most of a large drawing, so each is formatted
            // in one call.
            char text[80];
            std::snprintf(text, sizeof text, "M%.1f %.1fl%.1f %.1f %.1f %.1f", at[0], at[1],
                          at[2] - at[0], at[3] - at[1], at[4] - at[0], at[5] - at[1]);
            out << text;
        }
        void pixels(const PixelMask::Rectangle& r) override
        {
            out << 'M' << r.x << ' ' << r.y << 'h' << r.width << 'v' << r.height << "h-" << r.width
                << 'z';
        }
        void endShade() override { out << "\"/>\n"; }

    private:
        std::ostream& out;
        char prefix;
    };

    void drawModel(std::ostream& out, const View& view, const ColModel& model,
                   const ModelMarks& marks, PixelMask& raster)
    {
        out << "<g><title>" << xmlText(model.name.c_str()) << "</title>\n";
        FacePath faces(out, survey.byMaterial() ? 'm' : 's');
        drawFaces(model, view, survey.byMaterial(), extent, everything, raster, faces);
        for (uint32_t i = 0; i < model.spheres.count; ++i) {
            const ColObject<Sphere>& sphere = model.spheres.data[i];
            if (!drawable(sphere))
                continue;
            double x = view.x(sphere.center.x), y = view.y(view.along(sphere.center));
            double radius = std::max(0.5, reach(sphere) * view.scale);
            out << "<circle cx=\"" << pixels(x) << "\" cy=\"" << pixels(y) << "\" r=\""
                << pixels(radius) << "\"/>\n";
        }
        for (uint32_t i = 0; i < model.boxes.count; ++i)
            if (drawable(model.boxes.data[i]))
                drawBox(out, view, model.boxes.data[i], "box");
        const Box& box = model.boundingBox;
        if (drawable(box))
            drawBox(out, view, box,
                    std::string("bounds") + (marks.invertedBox ? " inverted"
                                             : marks.boxMisses ? " missed"
                                                               : ""));
        // A bounding sphere that reaches beyond the whole drawing is not drawn: it
        // would be no outline in the picture.
        const Sphere& bounds = model.boundingSphere;
        if (finite(bounds.center) && std::isfinite(bounds.radius) && bounds.radius > 0 &&
            bounds.radius * view.scale <= std::max(width, drawingHeight))
            out << "<circle class=\"bounds" << (marks.sphereMisses ? " missed" : "") << "\" cx=\""
                << pixels(view.x(bounds.center.x)) << "\" cy=\""
                << pixels(view.y(view.along(bounds.center))) << "\" r=\""
                << pixels(bounds.radius * view.scale) << "\"/>\n";
        const Placement& placement = placements[drawn++];
        if (placement.shown)
            out << "<text class=\"name\" x=\"" << pixels(placement.x) << "\" y=\""
                << pixels(placement.y) << "\">" << xmlText(model.name.c_str()) << "</text>\n";
        out << "</g>\n";
    }

    void drawScaleBar(std::ostream& out, double y)
    {
        double length = roundStep(extent.range(0));
        out << "<g id=\"scale\"><rect x=\"" << pixels(left) << "\" y=\"" << pixels(y - 1.5)
            << "\" width=\"" << pixels(length * scale) << "\" height=\"3\" fill=\"#000\"/><text x=\""
            << pixels(left + length * scale + 8) << "\" y=\"" << pixels(y + 5) << "\">"
            << metres(length) << " m</text></g>\n";
    }

    // The legend's lines of counts: what could not be drawn, or not as it is.
    std::vector<std::string> countLines() const
    {
        std::vector<std::string> lines;
        if (survey.badIndexFaces)
            lines.push_back(counted(survey.badIndexFaces, "face", "faces") +
                            " not drawn: they refer to a vertex the model does not have (the game "
                            "cannot draw them)");
        if (survey.notFiniteFaces)
            lines.push_back(counted(survey.notFiniteFaces, "face", "faces") +
                            " not drawn: a corner has a coordinate that is not a finite number");
        if (survey.notFiniteSpheres)
            lines.push_back(counted(survey.notFiniteSpheres, "sphere", "spheres") +
                            " not drawn: the centre or the radius is not a finite number");
        if (survey.notFiniteBoxes)
            lines.push_back(counted(survey.notFiniteBoxes, "bounding box", "bounding boxes") +
                            " not drawn: a corner has a coordinate that is not a finite number");
        if (smallFaces[0] || smallFaces[1])
            lines.push_back("faces smaller than " + metres(smallFaceArea) +
                            " pixels at this scale, drawn as the pixels they cover: " +
                            std::to_string(smallFaces[0]) + " in the top view, " +
                            std::to_string(smallFaces[1]) + " in the side view");
        return lines;
    }

    // The names left out of the views, in lines that fit the drawing's width.
    std::vector<std::string> hiddenNameLines() const
    {
        std::vector<std::string> lines;
        const bool same = hiddenNames[0] == hiddenNames[1];
        const char* views[2] = {"the top view", "the side view"};
        for (int v = 0; v < (same ? 1 : 2); ++v) {
            if (hiddenNames[v].empty())
                continue;
            std::string line = counted(hiddenNames[v].size(), "name", "names") +
                               " left out of " + (same ? "both views" : views[v]) +
                               ", where they would cover others:";
            bool first = true;
            for (const std::string& name : hiddenNames[v]) {
                std::string piece = (first ? " " : ", ") + name;
                if (!first && textWidth(line + piece, legendFont) > width - left - margin / 2) {
                    lines.push_back(line + ",");
                    line = "   ";
                    piece = " " + name;
                }
                line += piece;
                first = false;
            }
            lines.push_back(line);
        }
        return lines;
    }

    int materialsPerRow() const
    {
        // At the minimum width of 760 this is 640 / 110, so 5. The lower bound of 1 keeps the
        // divisions by this number valid.
        return std::max(1, int((width - left - margin) / materialEntryWidth));
    }

    // The heading, the shades (or the materials' heading), six lines of symbols, the
    // counts and the names left out.
    double legendHeight() const
    {
        double lines = 8 + double(countLines().size() + hiddenNameLines().size());
        if (survey.byMaterial())
            lines += (survey.materialCount + materialsPerRow() - 1) / materialsPerRow();
        return lines * legendLine;
    }

    void drawLegend(std::ostream& out, double y)
    {
        auto text = [&](double x, const std::string& what) {
            out << "<text x=\"" << pixels(x) << "\" y=\"" << pixels(y + 4) << "\">" << what
                << "</text>\n";
        };
        out << "<g id=\"legend\">\n";
        text(left, "Legend");
        y += legendLine;
        if (survey.byMaterial()) {
            text(left, "faces shaded by their material (the surface the game gives them):");
            y += legendLine;
            for (int material = 0, index = 0; material < 256; ++material) {
                if (!survey.materialFaces[material])
                    continue;
                double x = left + (index % materialsPerRow()) * materialEntryWidth;
                out << "<rect class=\"m" << material << "\" x=\"" << pixels(x) << "\" y=\""
                    << pixels(y - 7) << "\" width=\"14\" height=\"14\"/>\n";
                text(x + 20, "material " + std::to_string(material));
                if (++index % materialsPerRow() == 0 || index == survey.materialCount)
                    y += legendLine;
            }
        } else {
            for (int s = 0; s < heightShades; ++s)
                out << "<rect class=\"s" << s << "\" x=\"" << pixels(left + 10 * s) << "\" y=\""
                    << pixels(y - 7) << "\" width=\"10\" height=\"14\"/>\n";
            text(left + 10 * heightShades + 10,
                 survey.anyFaceDrawn()
                     ? "faces shaded by height: dark blue at Z " + metres(extent.low[2], true) +
                           " m, pale yellow at Z " +
                           metres(extent.low[2] + extent.range(2), true) + " m"
                     : "faces shaded by height (no faces drawn)");
            y += legendLine;
        }
        out << "<circle cx=\"" << pixels(left + 7) << "\" cy=\"" << pixels(y) << "\" r=\"6\"/>\n";
        text(left + 30, "a collision sphere, to scale");
        y += legendLine;
        out << "<rect class=\"box\" x=\"" << pixels(left) << "\" y=\"" << pixels(y - 6)
            << "\" width=\"20\" height=\"12\"/>\n";
        text(left + 30, "a collision box");
        y += legendLine;
        out << "<rect class=\"bounds\" x=\"" << pixels(left) << "\" y=\"" << pixels(y - 6)
            << "\" width=\"20\" height=\"12\"/><circle class=\"bounds\" cx=\""
            << pixels(left + 10) << "\" cy=\"" << pixels(y) << "\" r=\"9\"/>\n";
        text(left + 30, "a model's bounding box and sphere, the model's name above them (also "
                        "shown on hover)");
        y += legendLine;
        out << "<rect class=\"bounds inverted\" x=\"" << pixels(left) << "\" y=\"" << pixels(y - 6)
            << "\" width=\"20\" height=\"12\"/>\n";
        text(left + 30, "a bounding box whose minimum lies above its maximum, or bounds that");
        y += legendLine;
        text(left + 30, "miss some of their model's geometry (the game misses what lies beyond)");
        y += legendLine;
        out << "<line class=\"origin\" x1=\"" << pixels(left) << "\" y1=\"" << pixels(y) << "\" x2=\""
            << pixels(left + 20) << "\" y2=\"" << pixels(y) << "\"/>\n";
        text(left + 30, "the axes through the origin (0, 0, 0), where a view holds it");
        y += legendLine;
        for (const std::vector<std::string>& lines : {countLines(), hiddenNameLines()})
            for (const std::string& line : lines) {
                text(left, line);
                y += legendLine;
            }
        out << "</g>\n";
    }

    const Survey& survey;
    const Extent& extent;
    double scale;
    double width = 0, drawingHeight = 0;
    uint64_t smallFaces[2] = {0, 0}; // top view, side view
    std::vector<std::string> hiddenNames[2]; // of each view, escaped
    std::vector<Placement> placements;       // of each model in the top view, then the side view
    size_t drawn = 0;
};

} // namespace

// The views are at most drawingWidth wide and, with the gap between them,
// maxDrawingHeight + gap high; the raster has a pixel and a half to spare around,
// and holds a bit a pixel in rows of whole 8-byte words.
const size_t SvgPrinter::largestRaster =
    (size_t(drawingWidth + 3) + 63) / 64 * 8 * size_t(maxDrawingHeight + gap + 3);

void SvgPrinter::add(const ColModel& model)
{
    // The list holds pointers, so growing it moves no model.
    auto copy = std::make_unique<ColModel>();
    *copy = model;
    models.push_back(std::move(copy));
}

void SvgPrinter::write(std::ostream& out) const
{
    Survey survey(models);
    Drawing(survey).write(out, models);
}
