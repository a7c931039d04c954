#include "SvgPrinter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "serial/Utf8Text.h"

namespace {

constexpr int shades = 16;
constexpr double drawingWidth = 1200; // pixels for the X range
constexpr double maxDrawingHeight = 1600;
constexpr double minimumWidth = 760;  // room for the legend
constexpr double left = 80;           // room for the ticks' labels
constexpr double margin = 40;
constexpr double rightMargin = 70;   // room for the X axis's name
constexpr double gap = 80;            // between the two views
constexpr double captionRise = 22;    // a view's caption above it, clear of the names
constexpr double legendLine = 22;
constexpr double materialEntryWidth = 110;

bool finite(const Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every number written into the drawing goes through here: coordinates of what is
// drawn lie inside the drawing, and the bound keeps any number short (at most 11
// characters with one decimal, "-10000000.0") even if one did not.
double bounded(double value)
{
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

// The extent of everything drawn: points whose coordinates are all finite.
struct Extent {
    double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    double high[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::lowest()};

    void add(const Vertex& v, double reach = 0)
    {
        const double at[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis] - reach);
            high[axis] = std::max(high[axis], at[axis] + reach);
        }
    }
    bool empty() const { return low[0] > high[0]; }
    // At least a metre in every direction, so that a flat model still has a height.
    double range(int axis) const { return std::max(1.0, high[axis] - low[axis]); }
};

bool drawable(const ColObject<Sphere>& sphere)
{
    return finite(sphere.center) && std::isfinite(sphere.radius);
}

double reach(const ColObject<Sphere>& sphere)
{
    return std::max(0.0, double(sphere.radius));
}

// What the files give the drawing, and what it has to leave out.
struct Survey {
    Extent extent;
    uint64_t facesFound = 0;
    uint64_t badIndexFaces = 0; // refer to a vertex the model does not have
    uint64_t notFiniteFaces = 0, notFiniteSpheres = 0, notFiniteBoxes = 0;
    uint64_t materialFaces[256] = {};
    int materialCount = 0;

    explicit Survey(const std::vector<std::unique_ptr<ColModel>>& models)
    {
        for (const auto& model : models) {
            for (uint32_t i = 0; i < model->vertices.count; ++i)
                if (finite(model->vertices.data[i]))
                    extent.add(model->vertices.data[i]);
            for (uint32_t i = 0; i < model->faces.count; ++i) {
                const ColFace& face = model->faces.data[i];
                if (!indicesGood(*model, face))
                    ++badIndexFaces;
                else if (!cornersFinite(*model, face))
                    ++notFiniteFaces;
                else if (materialFaces[face.surface.material]++ == 0)
                    ++materialCount;
            }
            for (uint32_t i = 0; i < model->spheres.count; ++i) {
                const ColObject<Sphere>& sphere = model->spheres.data[i];
                if (drawable(sphere))
                    extent.add(sphere.center, reach(sphere));
                else
                    ++notFiniteSpheres;
            }
            if (finite(model->boundingBox.min) && finite(model->boundingBox.max)) {
                extent.add(model->boundingBox.min);
                extent.add(model->boundingBox.max);
            } else {
                ++notFiniteBoxes;
            }
        }
        if (extent.empty())
            extent.add(Vertex{});
    }

    static bool indicesGood(const ColModel& model, const ColFace& face)
    {
        uint32_t count = model.vertices.count;
        return face.a < count && face.b < count && face.c < count;
    }
    static bool cornersFinite(const ColModel& model, const ColFace& face)
    {
        return finite(model.vertices.data[face.a]) && finite(model.vertices.data[face.b]) &&
               finite(model.vertices.data[face.c]);
    }
    bool byMaterial() const { return materialCount > 1; }
    bool anyFaceDrawn() const { return materialCount > 0; }
};

// One view: X to the right and axis `up` upwards, placed at `top` pixels.
struct View {
    const Extent& extent;
    int up;
    double scale;
    double top;

    double x(double at) const { return left + (at - extent.low[0]) * scale; }
    double y(double at) const { return top + (extent.low[up] + extent.range(up) - at) * scale; }
    double width() const { return extent.range(0) * scale; }
    double height() const { return extent.range(up) * scale; }
    double along(const Vertex& v) const { return up == 1 ? v.y : v.z; }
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

// A round length: 1, 2 or 5 times a power of ten, about a fifth of `range`.
double roundStep(double range)
{
    double step = std::pow(10.0, std::floor(std::log10(range / 5)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * step <= range / 5)
            return factor * step;
    return step;
}

// The fill of the `index`th material present: hues a golden angle apart, so that
// neighbours in the list differ clearly, in two alternating lightnesses.
std::string materialColour(int index)
{
    double hue = std::fmod(index * 137.508, 360.0) / 60;
    double lightness = index % 2 ? 0.42 : 0.62, saturation = 0.6;
    double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    double second = chroma * (1 - std::abs(std::fmod(hue, 2.0) - 1));
    double rgb[3] = {};
    int sector = int(hue) % 6;
    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    rgb[order[sector][0]] = chroma;
    rgb[order[sector][1]] = second;
    double base = lightness - chroma / 2;
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", unsigned((rgb[0] + base) * 255),
                  unsigned((rgb[1] + base) * 255), unsigned((rgb[2] + base) * 255));
    return colour;
}

class Drawing {
public:
    Drawing(std::ostream& output, const Survey& facts) : out(output), survey(facts), extent(facts.extent)
    {
        double height = extent.range(1) + extent.range(2);
        scale = std::min(drawingWidth / extent.range(0), maxDrawingHeight / height);
    }

    void write(const std::vector<std::unique_ptr<ColModel>>& models)
    {
        View top{extent, 1, scale, margin + captionRise};
        View side{extent, 2, scale, top.top + top.height() + gap};
        width = std::max(minimumWidth, left + top.width() + rightMargin);
        double scaleBarY = side.top + side.height() + 45;
        legendTop = scaleBarY + 40;
        double height = legendTop + legendHeight() + margin;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << pixels(width) << "\" height=\""
            << pixels(height) << "\" viewBox=\"0 0 " << pixels(width) << " " << pixels(height)
            << "\" font-family=\"sans-serif\" font-size=\"14\">\n";
        writeStyle();
        out << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
        drawView(top, models, "top", "top view (X to the right, Y up)", "Y");
        drawView(side, models, "side", "side view (X to the right, Z up)", "Z");
        drawScaleBar(scaleBarY);
        drawLegend();
        out << "</svg>\n";
    }

private:
    void writeStyle()
    {
        out << "<style>path{stroke:none}circle{fill:none;stroke:#c03;stroke-width:1}"
            << ".bounds{fill:none;stroke:#333;stroke-width:0.7}"
            << ".inverted{stroke:#e00;stroke-dasharray:4 3}"
            << ".frame{fill:none;stroke:#bbb;stroke-width:0.5}"
            << ".tick{stroke:#666;stroke-width:1}.ticks{font-size:11px;fill:#444}"
            << ".origin{stroke:#789;stroke-width:0.8;stroke-dasharray:6 2 1 2}"
            << ".name{font-size:11px;fill:#024}";
        for (int s = 0; s < shades; ++s) {
            // Low faces dark blue, high faces pale yellow.
            double t = s / double(shades - 1);
            char shade[64];
            std::snprintf(shade, sizeof shade, ".s%d{fill:#%02x%02x%02x}", s,
                          unsigned(40 + t * 200), unsigned(70 + t * 160), unsigned(130 - t * 10));
            out << shade;
        }
        if (survey.byMaterial())
            for (int material = 0, index = 0; material < 256; ++material)
                if (survey.materialFaces[material])
                    out << ".m" << material << "{fill:" << materialColour(index++) << "}";
        out << "</style>\n";
    }

    void drawView(const View& view, const std::vector<std::unique_ptr<ColModel>>& models,
                  const char* id, const char* caption, const char* upName)
    {
        out << "<text x=\"" << pixels(left) << "\" y=\"" << pixels(view.top - captionRise) << "\">" << caption
            << "</text>\n<g id=\"" << id << "\">\n";
        drawAxes(view, upName);
        for (const auto& model : models)
            drawModel(view, *model);
        out << "</g>\n";
    }

    // The view's frame with ticks in metres along its left and lower edges, and the
    // axes through the origin where the view holds it.
    void drawAxes(const View& view, const char* upName)
    {
        double right = left + view.width(), bottom = view.top + view.height();
        out << "<rect class=\"frame\" x=\"" << pixels(left) << "\" y=\"" << pixels(view.top)
            << "\" width=\"" << pixels(view.width()) << "\" height=\"" << pixels(view.height())
            << "\"/>\n<g class=\"ticks\">\n";
        for (double at : ticks(0)) {
            std::string x = pixels(view.x(at));
            out << "<line class=\"tick\" x1=\"" << x << "\" y1=\"" << pixels(bottom) << "\" x2=\""
                << x << "\" y2=\"" << pixels(bottom + 5) << "\"/><text x=\"" << x << "\" y=\""
                << pixels(bottom + 17) << "\" text-anchor=\"middle\">" << metres(at) << "</text>\n";
        }
        for (double at : ticks(view.up)) {
            std::string y = pixels(view.y(at));
            out << "<line class=\"tick\" x1=\"" << pixels(left - 5) << "\" y1=\"" << y << "\" x2=\""
                << pixels(left) << "\" y2=\"" << y << "\"/><text x=\"" << pixels(left - 8)
                << "\" y=\"" << y << "\" dy=\"4\" text-anchor=\"end\">" << metres(at)
                << "</text>\n";
        }
        out << "<text x=\"" << pixels(right + 20) << "\" y=\"" << pixels(bottom + 17)
            << "\">X (m)</text><text x=\"" << pixels(left - 8) << "\" y=\"" << pixels(view.top - captionRise)
            << "\" text-anchor=\"end\">" << upName << " (m)</text>\n</g>\n";
        bool originX = extent.low[0] <= 0 && 0 <= extent.low[0] + extent.range(0);
        bool originUp = extent.low[view.up] <= 0 && 0 <= extent.low[view.up] + extent.range(view.up);
        if (originX)
            out << "<line class=\"origin\" x1=\"" << pixels(view.x(0)) << "\" y1=\""
                << pixels(view.top) << "\" x2=\"" << pixels(view.x(0)) << "\" y2=\""
                << pixels(bottom) << "\"/>\n";
        if (originUp)
            out << "<line class=\"origin\" x1=\"" << pixels(left) << "\" y1=\"" << pixels(view.y(0))
                << "\" x2=\"" << pixels(right) << "\" y2=\"" << pixels(view.y(0)) << "\"/>\n";
    }

    // Round positions along `axis` inside the extent: a few, never more than 12
    // (at coordinates so large that a step is lost in their precision, the same
    // position repeats instead of the loop running for ever).
    std::vector<double> ticks(int axis) const
    {
        double low = extent.low[axis], range = extent.range(axis);
        double step = roundStep(range);
        double first = std::ceil(low / step) * step;
        std::vector<double> at;
        for (int i = 0; i < 12; ++i) {
            double value = first + i * step;
            if (value > low + range)
                break;
            if (at.empty() || value != at.back())
                at.push_back(value);
        }
        return at;
    }

    void drawModel(const View& view, const ColModel& model)
    {
        out << "<g><title>" << xmlText(model.name.c_str()) << "</title>\n";
        const Vertex* vertices = model.vertices.data;
        double low = extent.low[2], range = extent.range(2);
        // Where the name goes: above the left end of what the model draws.
        double nameX = std::numeric_limits<double>::max(), nameY = nameX;
        auto place = [&](double x, double y) {
            nameX = std::min(nameX, x);
            nameY = std::min(nameY, y);
        };
        for (uint32_t i = 0; i < model.faces.count; ++i) {
            const ColFace& face = model.faces.data[i];
            if (!Survey::indicesGood(model, face) || !Survey::cornersFinite(model, face))
                continue;
            const Vertex* corners[3] = {&vertices[face.a], &vertices[face.b], &vertices[face.c]};
            double at[6];
            for (int k = 0; k < 3; ++k) {
                at[2 * k] = bounded(view.x(corners[k]->x));
                at[2 * k + 1] = bounded(view.y(view.along(*corners[k])));
                place(at[2 * k], at[2 * k + 1]);
            }
            int shade = face.surface.material;
            if (!survey.byMaterial()) {
                double level = ((double(corners[0]->z) + corners[1]->z + corners[2]->z) / 3.0 - low) /
                               range * shades;
                shade = int(std::clamp(level, 0.0, shades - 1.0));
            }
            // The most a line takes: 24 bytes of markup, a class of 4, six numbers
            // of at most 11 and their 5 spaces: 99 bytes. The face lines are most of
            // a large drawing, so they are formatted in one call each.
            char line[128];
            std::snprintf(line, sizeof line, "<path class=\"%c%d\" d=\"M%.1f %.1f %.1f %.1f %.1f %.1fz\"/>\n",
                          survey.byMaterial() ? 'm' : 's', shade, at[0], at[1], at[2], at[3], at[4],
                          at[5]);
            out << line;
        }
        for (uint32_t i = 0; i < model.spheres.count; ++i) {
            const ColObject<Sphere>& sphere = model.spheres.data[i];
            if (!drawable(sphere))
                continue;
            double x = view.x(sphere.center.x), y = view.y(view.along(sphere.center));
            double radius = std::max(0.5, reach(sphere) * view.scale);
            place(x - radius, y - radius);
            out << "<circle cx=\"" << pixels(x) << "\" cy=\"" << pixels(y) << "\" r=\""
                << pixels(radius) << "\"/>\n";
        }
        const Box& box = model.boundingBox;
        if (finite(box.min) && finite(box.max)) {
            double x0 = std::min(box.min.x, box.max.x), x1 = std::max(box.min.x, box.max.x);
            double u0 = std::min(view.along(box.min), view.along(box.max));
            double u1 = std::max(view.along(box.min), view.along(box.max));
            bool inverted = box.min.x > box.max.x || view.along(box.min) > view.along(box.max);
            place(view.x(x0), view.y(u1));
            out << "<rect class=\"bounds" << (inverted ? " inverted" : "") << "\" x=\""
                << pixels(view.x(x0)) << "\" y=\"" << pixels(view.y(u1)) << "\" width=\""
                << pixels((x1 - x0) * view.scale) << "\" height=\"" << pixels((u1 - u0) * view.scale)
                << "\"/>\n";
        }
        if (nameX != std::numeric_limits<double>::max())
            out << "<text class=\"name\" x=\"" << pixels(nameX) << "\" y=\"" << pixels(nameY - 3)
                << "\">" << xmlText(model.name.c_str()) << "</text>\n";
        out << "</g>\n";
    }

    void drawScaleBar(double y)
    {
        double length = roundStep(extent.range(0));
        out << "<g id=\"scale\"><rect x=\"" << pixels(left) << "\" y=\"" << pixels(y - 1.5)
            << "\" width=\"" << pixels(length * scale) << "\" height=\"3\" fill=\"#000\"/><text x=\""
            << pixels(left + length * scale + 8) << "\" y=\"" << pixels(y + 5) << "\">"
            << metres(length) << " m</text></g>\n";
    }

    // The legend's lines of text, each with what it explains.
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
        return lines;
    }

    int materialsPerRow() const
    {
        return std::max(1, int((width - left - margin) / materialEntryWidth));
    }

    double legendHeight() const
    {
        // The heading, the shades (or the materials' heading), four symbols, the counts.
        double lines = 6 + double(countLines().size());
        if (survey.byMaterial())
            lines += (survey.materialCount + materialsPerRow() - 1) / materialsPerRow();
        return lines * legendLine;
    }

    void drawLegend()
    {
        double y = legendTop;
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
            for (int s = 0; s < shades; ++s)
                out << "<rect class=\"s" << s << "\" x=\"" << pixels(left + 10 * s) << "\" y=\""
                    << pixels(y - 7) << "\" width=\"10\" height=\"14\"/>\n";
            text(left + 10 * shades + 10,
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
        out << "<rect class=\"bounds\" x=\"" << pixels(left) << "\" y=\"" << pixels(y - 6)
            << "\" width=\"20\" height=\"12\"/>\n";
        text(left + 30, "a model's bounding box, the model's name above it (also shown on hover)");
        y += legendLine;
        out << "<rect class=\"bounds inverted\" x=\"" << pixels(left) << "\" y=\"" << pixels(y - 6)
            << "\" width=\"20\" height=\"12\"/>\n";
        text(left + 30, "a bounding box whose minimum lies above its maximum");
        y += legendLine;
        out << "<line class=\"origin\" x1=\"" << pixels(left) << "\" y1=\"" << pixels(y) << "\" x2=\""
            << pixels(left + 20) << "\" y2=\"" << pixels(y) << "\"/>\n";
        text(left + 30, "the axes through the origin (0, 0, 0), where a view holds it");
        y += legendLine;
        for (const std::string& line : countLines()) {
            text(left, line);
            y += legendLine;
        }
        out << "</g>\n";
    }

    std::ostream& out;
    const Survey& survey;
    const Extent& extent;
    double scale;
    double width = 0, legendTop = 0;
};

} // namespace

void SvgPrinter::add(const ColModel& model)
{
    auto copy = std::make_unique<ColModel>();
    *copy = model;
    models.push_back(std::move(copy));
}

void SvgPrinter::write(std::ostream& out) const
{
    Survey survey(models);
    Drawing(out, survey).write(models);
}
