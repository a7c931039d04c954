#include "SvgPrinter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

constexpr int shades = 16;
constexpr double drawingWidth = 1200; // pixels for the X range
constexpr double maxDrawingHeight = 1600;
constexpr double margin = 40;
constexpr double gap = 60; // between the two views

// The extent of everything drawn, over finite coordinates only.
struct Extent {
    double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    double high[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::lowest()};

    void add(const Vertex& v, double reach = 0)
    {
        const double at[3] = {v.x, v.y, v.z};
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]) ||
            !std::isfinite(reach))
            return;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis] - reach);
            high[axis] = std::max(high[axis], at[axis] + reach);
        }
    }
    bool empty() const { return low[0] > high[0]; }
    // At least a metre in every direction, so that a flat model still has a height.
    double range(int axis) const { return std::max(1.0, high[axis] - low[axis]); }
};

// One view: X to the right and axis `up` upwards, placed at `top` pixels.
struct View {
    const Extent& extent;
    int up;
    double scale;
    double top;

    double x(double at) const { return margin + (at - extent.low[0]) * scale; }
    double y(double at) const { return top + (extent.low[up] + extent.range(up) - at) * scale; }
    double height() const { return extent.range(up) * scale; }
    double along(const Vertex& v) const { return up == 1 ? v.y : v.z; }
};

// Text from the files for XML: the five special characters escaped, control
// characters (which XML cannot hold) as '?', bytes of a name that is not UTF-8
// taken as Latin-1.
std::string xmlText(const std::string& text)
{
    bool utf8 = true;
    for (size_t i = 0; i < text.size() && utf8;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        utf8 = n && i + n <= text.size();
        for (size_t k = 1; utf8 && k < n; ++k)
            utf8 = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        i += n ? n : 1;
    }
    std::string out;
    for (char character : text) {
        unsigned char c = static_cast<unsigned char>(character);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 0x20 || c == 0x7F)
            out += '?';
        else if (c >= 0x80 && !utf8)
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        else
            out += character;
    }
    return out;
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, about a fifth
// of the X range.
double scaleBarMetres(double range)
{
    double step = std::pow(10.0, std::floor(std::log10(range / 5)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * step <= range / 5)
            return factor * step;
    return step;
}

class Drawing {
public:
    Drawing(std::ostream& output, const Extent& modelExtent) : out(output), extent(modelExtent)
    {
        double height = extent.range(1) + extent.range(2);
        scale = std::min(drawingWidth / extent.range(0), maxDrawingHeight / height);
    }

    void write(const std::vector<std::unique_ptr<ColModel>>& models)
    {
        View top{extent, 1, scale, margin + 20};
        View side{extent, 2, scale, top.top + top.height() + gap};
        double width = 2 * margin + extent.range(0) * scale;
        double height = side.top + side.height() + margin + 30;
        char head[512];
        std::snprintf(head, sizeof head,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                      "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"14\">\n",
                      width, height, width, height);
        out << head << "<style>path{stroke:none}circle{fill:none;stroke:#c03;stroke-width:1}"
            << ".bounds{fill:none;stroke:#333;stroke-width:0.7}"
            << ".inverted{stroke:#e00;stroke-dasharray:4 3}";
        for (int s = 0; s < shades; ++s) {
            // Low faces dark blue, high faces pale yellow.
            double t = s / double(shades - 1);
            char shade[64];
            std::snprintf(shade, sizeof shade, ".s%d{fill:#%02x%02x%02x}", s,
                          unsigned(40 + t * 200), unsigned(70 + t * 160), unsigned(130 - t * 10));
            out << shade;
        }
        out << "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
        drawView(top, models, "top", "top view (X to the right, Y up)");
        drawView(side, models, "side", "side view (X to the right, Z up)");
        drawScaleBar(side.top + side.height() + 25);
        out << "</svg>\n";
    }

private:
    void drawView(const View& view, const std::vector<std::unique_ptr<ColModel>>& models,
                  const char* id, const char* caption)
    {
        char line[256];
        std::snprintf(line, sizeof line, "<text x=\"%.0f\" y=\"%.1f\">%s</text>\n<g id=\"%s\">\n",
                      margin, view.top - 8, caption, id);
        out << line;
        for (const auto& model : models)
            drawModel(view, *model);
        out << "</g>\n";
    }

    void drawModel(const View& view, const ColModel& model)
    {
        out << "<g><title>" << xmlText(model.name.c_str()) << "</title>\n";
        const Vertex* vertices = model.vertices.data;
        double low = extent.low[2], range = extent.range(2);
        char line[192];
        for (uint32_t i = 0; i < model.faces.count; ++i) {
            const ColFace& face = model.faces.data[i];
            if (face.a >= model.vertices.count || face.b >= model.vertices.count ||
                face.c >= model.vertices.count)
                continue;
            const Vertex &a = vertices[face.a], &b = vertices[face.b], &c = vertices[face.c];
            // A face with a corner that has a coordinate outside the extent (not a
            // number, or infinite) can lie below or above it: clamped before the
            // conversion to a shade.
            double level = ((a.z + b.z + c.z) / 3.0 - low) / range * shades;
            int shade = std::isfinite(level) ? int(std::clamp(level, 0.0, shades - 1.0)) : 0;
            std::snprintf(line, sizeof line, "<path class=\"s%d\" d=\"M%.1f %.1f %.1f %.1f %.1f %.1fz\"/>\n",
                          shade, view.x(a.x), view.y(view.along(a)), view.x(b.x),
                          view.y(view.along(b)), view.x(c.x), view.y(view.along(c)));
            out << line;
        }
        for (uint32_t i = 0; i < model.spheres.count; ++i) {
            const ColObject<Sphere>& sphere = model.spheres.data[i];
            std::snprintf(line, sizeof line, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>\n",
                          view.x(sphere.center.x), view.y(view.along(sphere.center)),
                          std::max(0.5, sphere.radius * view.scale));
            out << line;
        }
        const Box& box = model.boundingBox;
        double x0 = std::min(box.min.x, box.max.x), x1 = std::max(box.min.x, box.max.x);
        double u0 = std::min(view.along(box.min), view.along(box.max));
        double u1 = std::max(view.along(box.min), view.along(box.max));
        bool inverted = box.min.x > box.max.x || view.along(box.min) > view.along(box.max);
        std::snprintf(line, sizeof line,
                      "<rect class=\"bounds%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
                      "height=\"%.1f\"/>\n</g>\n",
                      inverted ? " inverted" : "", view.x(x0), view.y(u1),
                      (x1 - x0) * view.scale, (u1 - u0) * view.scale);
        out << line;
    }

    void drawScaleBar(double y)
    {
        double metres = scaleBarMetres(extent.range(0));
        char line[384];
        std::snprintf(line, sizeof line,
                      "<g id=\"scale\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
                      "height=\"3\" fill=\"#000\"/><text x=\"%.1f\" y=\"%.1f\">%g m</text></g>\n",
                      margin, y - 1.5, metres * scale, margin + metres * scale + 8, y + 5, metres);
        out << line;
    }

    std::ostream& out;
    const Extent& extent;
    double scale;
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
    Extent extent;
    for (const auto& model : models) {
        for (uint32_t i = 0; i < model->vertices.count; ++i)
            extent.add(model->vertices.data[i]);
        for (uint32_t i = 0; i < model->spheres.count; ++i)
            extent.add(model->spheres.data[i].center, model->spheres.data[i].radius);
        extent.add(model->boundingBox.min);
        extent.add(model->boundingBox.max);
    }
    if (extent.empty())
        extent.add(Vertex{});
    Drawing(out, extent).write(models);
}

std::string SvgPrinter::write(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return "cannot be written: " + std::string(std::strerror(errno));
    write(file);
    file.flush();
    if (!file)
        return "failed writing the drawing";
    return "";
}
