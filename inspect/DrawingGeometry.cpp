/*
 * Turns a collision model into what a drawing needs: its extent, scale, axis ticks, colours,
 * projected faces and marks for suspicious elements. Extent gathers the usable coordinates, and
 * the scale, ticks and height shades are derived from it. drawFaces projects the faces through a
 * View, groups them by shade and passes large ones to a FaceSink as triangles, while small ones
 * are gathered in a PixelMask and passed on as merged rectangles. LabelSpace and ModelMarks work
 * apart from that path: one keeps labels from overlapping, the other compares elements with the
 * model's bounds. The finite and drawable tests come first throughout, because damaged models may
 * hold NaN, infinities or bad indices.
 */
#include "DrawingGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "collision/ColModelChecks.h"
#include "collision/ElementConversion.h"
#include "serial/Utf8Text.h"

namespace DrawingGeometry {

bool finite(const Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A negative radius still counts as drawable; Extent::add and ModelMarks::of both treat it as 0.
bool drawable(const ColObject<Sphere>& sphere)
{
    return finite(sphere.center) && std::isfinite(sphere.radius);
}

bool drawable(const Box& box)
{
    return finite(box.min) && finite(box.max);
}

// The indices are unsigned, so one upper bound is enough. In a model without vertices the count is
// 0 and no face passes.
bool indicesGood(const ColModel& model, const ColFace& face)
{
    const uint32_t count = model.vertices.count;
    return face.a < count && face.b < count && face.c < count;
}

bool drawable(const ColModel& model, const ColFace& face)
{
    const Vertex* v = model.vertices.data;
    // The index test must stand first: && stops there on a bad index, before the vertex array is
    // read out of bounds.
    return indicesGood(model, face) && finite(v[face.a]) && finite(v[face.b]) && finite(v[face.c]);
}

// The limits start reversed, so the first point added replaces both of them on all three axes.
Extent::Extent()
{
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::numeric_limits<double>::max();
        high[axis] = std::numeric_limits<double>::lowest();
    }
}

void Extent::add(const Vertex& v, double reach)
{
    const double at[3] = {v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], at[axis] - reach);
        high[axis] = std::max(high[axis], at[axis] + reach);
    }
}

void Extent::add(const ColModel& model)
{
    for (uint32_t i = 0; i < model.vertices.count; ++i)
        if (finite(model.vertices.data[i]))
            add(model.vertices.data[i]);
    // A negative radius used as it stands would pull the limits inwards past the centre, so it is
    // raised to 0 and the centre itself still counts.
    for (uint32_t i = 0; i < model.spheres.count; ++i)
        if (drawable(model.spheres.data[i]))
            add(model.spheres.data[i].center, std::max(0.0f, model.spheres.data[i].radius));
    for (uint32_t i = 0; i < model.boxes.count; ++i)
        if (drawable(model.boxes.data[i])) {
            // The corners are added separately, so a box with minimum and maximum swapped still
            // widens the extent correctly.
            add(model.boxes.data[i].min);
            add(model.boxes.data[i].max);
        }
    if (drawable(model.boundingBox)) {
        add(model.boundingBox.min);
        add(model.boundingBox.max);
    }
    // The bounding sphere's centre, where the drawings show it; its reach may be far
    // larger than the model (it is drawn only where it fits).
    const Sphere& bounds = model.boundingSphere;
    if (finite(bounds.center) && std::isfinite(bounds.radius) && bounds.radius > 0)
        add(bounds.center);
}

// At least 1, so a flat model causes no division by zero in the scale or the shades. A floor lying
// wholly at z = 3 is treated as reaching from 3 to 4, which is why other methods use low + range()
// instead of high.
double Extent::range(int axis) const
{
    return std::max(1.0, high[axis] - low[axis]);
}

// To be called after the last add: an extent that received nothing still holds its reversed start
// limits, and one default vertex replaces them.
void Extent::settle()
{
    if (empty())
        add(Vertex{});
}

// Tests the widened span: with x from -0.5 to -0.2 the range is 1, the span reaches 0.5, and the
// origin counts as held.
bool View::holdsOriginX() const
{
    return extent->low[0] <= 0 && 0 <= extent->low[0] + extent->range(0);
}

bool View::holdsOriginUp() const
{
    return extent->low[up] <= 0 && 0 <= extent->low[up] + extent->range(up);
}

// The width has to hold the x range, while the height less the gap is shared by the y and z ranges
// together. Ranges of 10, 20 and 5 in 400 by 300 with a gap of 50 give min(400 / 10, 250 / 25) =
// 10. The lower limit keeps the scale positive even when the gap exceeds the height.
double fittingScale(const Extent& extent, double width, double height, double gap)
{
    const double both = extent.range(1) + extent.range(2);
    return std::max(1e-9, std::min(width / extent.range(0), (height - gap) / both));
}

// Picks the largest of 1, 2 or 5 times a power of ten that is at most a fifth of the range: 37
// gives 7.4 and so 5, 100 gives 20 and so 20. The range must be positive for the logarithm, which
// Extent::range ensures.
double roundStep(double range)
{
    double step = std::pow(10.0, std::floor(std::log10(range / 5)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * step <= range / 5)
            return factor * step;
    // Reached when rounding in the logarithm or the power leaves even factor 1 just above a fifth
    // of the range.
    return step;
}

std::vector<double> ticks(const Extent& extent, int axis)
{
    // At coordinates so large that a step is lost in their precision, the same
    // position repeats instead of the loop running for ever.
    double low = extent.low[axis], range = extent.range(axis);
    double step = roundStep(range);
    // The first multiple of the step at or above the lower limit. With low = -3 and a range of 37
    // the step is 5, and the ticks run from 0 to 30.
    double first = std::ceil(low / step) * step;
    std::vector<double> at;
    for (int i = 0; i < 12; ++i) {
        // Multiplied out from the first tick instead of summed up, so rounding errors do not build
        // up along the axis.
        double value = first + i * step;
        if (value > low + range)
            break;
        if (at.empty() || value != at.back())
            at.push_back(value);
    }
    return at;
}

std::string Rgb::hex() const
{
    // Exactly the hash sign, six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(red), unsigned(green),
                  unsigned(blue));
    return text;
}

// Blends from (40, 70, 130) at shade 0 to (240, 230, 120) at the top shade. The shade must lie
// between 0 and heightShades - 1, or the channels may leave the range of a byte.
Rgb heightShade(int shade)
{
    double t = shade / double(heightShades - 1);
    return Rgb{uint8_t(40 + t * 200), uint8_t(70 + t * 160), uint8_t(130 - t * 10)};
}

int heightShadeOf(const Extent& extent, const Vertex* const corners[3])
{
    double level = ((double(corners[0]->z) + corners[1]->z + corners[2]->z) / 3.0 - extent.low[2]) /
                   extent.range(2) * heightShades;
    // A face at the very top reaches level heightShades, one past the last shade, so the level is
    // clamped before the conversion. The corners must be finite.
    return int(std::clamp(level, 0.0, heightShades - 1.0));
}

Rgb materialColour(int index)
{
    // Turning the hue by about the golden angle for each index keeps neighbouring materials far
    // apart without a table, and the alternating lightness separates them further.
    double hue = std::fmod(index * 137.508, 360.0) / 60;
    double lightness = index % 2 ? 0.42 : 0.62, saturation = 0.6;
    double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    double second = chroma * (1 - std::abs(std::fmod(hue, 2.0) - 1));
    double rgb[3] = {};
    int sector = int(hue) % 6;
    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    rgb[order[sector][0]] = chroma;
    rgb[order[sector][1]] = second;
    // The channel left at 0 and the one holding the chroma end up equally far below and above the
    // lightness. Index 0 has lightness 0.62 and chroma 0.456, so the base is 0.392 and the colour
    // (216, 99, 99).
    double base = lightness - chroma / 2;
    return Rgb{uint8_t((rgb[0] + base) * 255), uint8_t((rgb[1] + base) * 255),
               uint8_t((rgb[2] + base) * 255)};
}

// The cross product is twice the signed area, hence the doubled limit, and the absolute value
// makes the winding irrelevant. A face seen edge-on has area 0 and counts as small, so it still
// leaves pixels.
bool smallFace(const double x[3], const double y[3])
{
    return std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) <
           2 * smallFaceArea;
}

std::vector<ProjectedFace> projectFaces(const ColModel& model, const View& view, bool byMaterial,
                                        const Extent& extent, const Clip& clip)
{
    // Faces lie inside the drawing; the bound keeps any coordinate a number a
    // viewer draws.
    auto bounded = [](double value) { return std::isfinite(value) ? std::clamp(value, -4e6, 4e6) : 0.0; };
    std::vector<ProjectedFace> faces;
    const Vertex* vertices = model.vertices.data;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        if (!drawable(model, face))
            continue;
        const Vertex* corners[3] = {&vertices[face.a], &vertices[face.b], &vertices[face.c]};
        ProjectedFace p;
        for (int k = 0; k < 3; ++k) {
            p.x[k] = bounded(view.x(corners[k]->x));
            p.y[k] = bounded(view.y(view.along(*corners[k])));
        }
        // Compares the face's bounding rectangle with the clip, so a face passing just outside a
        // corner may be kept, but none that reaches into the clip is dropped.
        if (std::max({p.x[0], p.x[1], p.x[2]}) < clip.x0 || std::min({p.x[0], p.x[1], p.x[2]}) > clip.x1 ||
            std::max({p.y[0], p.y[1], p.y[2]}) < clip.y0 || std::min({p.y[0], p.y[1], p.y[2]}) > clip.y1)
            continue;
        // Holds a material number or a height shade depending on byMaterial; the sink has to
        // interpret the value in the same mode.
        p.shade = byMaterial ? face.surface.material : heightShadeOf(extent, corners);
        faces.push_back(p);
    }
    return faces;
}

// The reversed row and column limits mean that nothing is set. They are initialised from the
// members height and width, which must therefore be declared before them in the class. The bits
// themselves are allocated by the first fill.
PixelMask::PixelMask(int32_t rasterLeft, int32_t rasterTop, int32_t rasterWidth,
                     int32_t rasterHeight)
    : left(rasterLeft), top(rasterTop), width(std::max(0, rasterWidth)),
      height(std::max(0, rasterHeight)), rowLow(height), rowHigh(-1), columnLow(width),
      columnHigh(-1)
{
}

void PixelMask::set(double x, double y)
{
    // Written as a negated condition so that NaN is turned away too, and placed before the
    // conversions, which are undefined for values outside int32_t.
    if (!(x >= left && y >= top && x < double(left) + width && y < double(top) + height))
        return;
    const int32_t row = int32_t(std::floor(y)) - top, column = int32_t(std::floor(x)) - left;
    // With left = 10, x = 75.3 falls in column 65, which is bit 1 of word 1 in its row.
    bits[size_t(row) * rowWords() + size_t(column) / 64] |= uint64_t(1) << (column % 64);
    rowLow = std::min(rowLow, row), rowHigh = std::max(rowHigh, row);
    columnLow = std::min(columnLow, column), columnHigh = std::max(columnHigh, column);
}

// Works in two passes: the first sets pixels whose centres lie inside, the second those the edges
// cross. Without the second, a triangle thinner than a pixel could slip between the centres and
// vanish.
void PixelMask::fill(const double x[3], const double y[3])
{
    if (bits.empty())
        bits.assign(rowWords() * size_t(height), 0);
    // The rows whose centre the triangle spans, each from where its left edge
    // crosses the centre line to where its right edge does.
    const double low = std::max(double(top), std::min({y[0], y[1], y[2]}));
    const double high = std::min(double(top) + height, std::max({y[0], y[1], y[2]}));
    // May start one row early: low = 3.2 gives 2.5. No edge crosses that row, so from stays above
    // to and nothing is set.
    for (double row = std::floor(low - 0.5) + 0.5; row < high; ++row) {
        double from = std::numeric_limits<double>::max(), to = std::numeric_limits<double>::lowest();
        for (int k = 0; k < 3; ++k) {
            const double x0 = x[k], y0 = y[k], x1 = x[(k + 1) % 3], y1 = y[(k + 1) % 3];
            // Half-open, so a corner lying exactly on the centre line is not counted twice where
            // an edge ends and the next goes on. A horizontal edge fails both tests, which also
            // keeps the division below from having a zero divisor.
            if ((y0 <= row && row < y1) || (y1 <= row && row < y0)) {
                const double at = x0 + (x1 - x0) * (row - y0) / (y1 - y0);
                from = std::min(from, at);
                to = std::max(to, at);
            }
        }
        for (double column = std::max(double(left), std::floor(from - 0.5) + 0.5);
             column <= to && column < double(left) + width; ++column)
            if (column >= from)
                set(column, row);
    }
    for (int k = 0; k < 3; ++k) {
        const double x0 = x[k], y0 = y[k], x1 = x[(k + 1) % 3], y1 = y[(k + 1) % 3];
        // Points half a pixel apart along the edge meet every pixel it crosses; the
        // number is bounded for edges of any length.
        const double length = std::min(1e5, std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
        // An edge 3 pixels long gets 6 points. At least one step is made, so a triangle shrunk to
        // a point still sets its pixel. The end point is left out because the next edge starts
        // there.
        const int steps = std::max(1, int(std::ceil(length * 2)));
        for (int step = 0; step < steps; ++step)
            set(x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps);
    }
}

// Empties the mask into rectangles by joining equal runs of consecutive rows. Columns 2 to 6
// filled in rows 4 and 5 give one rectangle 5 wide and 2 high, offset by left and top.
void PixelMask::takeRectangles(const std::function<void(const Rectangle&)>& each)
{
    // The rectangles still growing downwards, by where their run starts.
    std::map<int32_t, Rectangle> open;
    // Runs one row past the last filled one; there line is null, no run continues, and the
    // rectangles still open are handed out.
    for (int32_t row = rowLow; row <= rowHigh + 1; ++row) {
        std::map<int32_t, Rectangle> next;
        uint64_t* line = row <= rowHigh ? &bits[size_t(row) * rowWords()] : nullptr;
        auto filled = [&](int32_t column) { return (line[column / 64] >> (column % 64)) & 1; };
        for (int32_t column = columnLow; line && column <= columnHigh;) {
            if (!filled(column)) {
                ++column;
                continue;
            }
            int32_t end = column;
            // Clears the bits while measuring the run, so the mask can be used for the next shade
            // without wiping all its memory.
            for (; end <= columnHigh && filled(end); ++end)
                line[end / 64] &= ~(uint64_t(1) << (end % 64));
            auto grown = open.find(column);
            // Both start and width must match, otherwise the shape would no longer be a rectangle.
            // The old one then stays in open and is finished below.
            if (grown != open.end() && grown->second.width == end - column) {
                ++grown->second.height;
                next.insert(*grown);
                open.erase(grown);
            } else {
                next[column] = Rectangle{left + column, top + row, end - column, 1};
            }
            column = end;
        }
        for (const auto& finished : open)
            each(finished.second);
        open.swap(next);
    }
    // The scan covered all set bits and cleared them, so resetting the limits is enough to make
    // the mask empty again.
    rowLow = height, rowHigh = -1, columnLow = width, columnHigh = -1;
}

// The raster should be empty on entry, since pixels left in it would be handed out with the first
// shade. Small faces outside its area are dropped by PixelMask::set.
void drawFaces(const ColModel& model, const View& view, bool byMaterial, const Extent& extent,
               const Clip& clip, PixelMask& raster, FaceSink& sink)
{
    std::vector<ProjectedFace> faces = projectFaces(model, view, byMaterial, extent, clip);
    // Brings equal shades together so that each is begun and ended once; the stable sort keeps the
    // model's face order within a shade.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const ProjectedFace& a, const ProjectedFace& b) { return a.shade < b.shade; });
    for (size_t first = 0; first < faces.size();) {
        const int shade = faces[first].shade;
        sink.beginShade(shade);
        size_t end = first;
        for (; end < faces.size() && faces[end].shade == shade; ++end) {
            if (smallFace(faces[end].x, faces[end].y))
                raster.fill(faces[end].x, faces[end].y);
            else
                sink.triangle(faces[end]);
        }
        // Must come before the next shade, because the mask does not record which shade a pixel
        // belongs to.
        raster.takeRectangles([&](const PixelMask::Rectangle& r) { sink.pixels(r); });
        sink.endShade();
        first = end;
    }
}

// An estimate without font data, on the generous side: ten Latin letters at size 10 count as 68.
// Invalid bytes count like Latin letters.
double textWidth(const std::string& utf8, double fontSize)
{
    double width = 0;
    for (size_t at = 0; at < utf8.size();) {
        Utf8Step step = utf8Step(utf8, at);
        // Wide scripts (CJK and the like) take a whole em; Latin letters at most
        // about two thirds of one in a sans-serif font.
        width += step.valid && step.codePoint >= 0x1100 ? fontSize : fontSize * 0.68;
        at += step.length;
    }
    return width;
}

// Reserves the rectangle and returns true, or returns false and changes nothing if it overlaps one
// already taken. Labels are entered in all grid cells they touch, so a new one is compared just
// with those sharing a cell.
bool LabelSpace::take(double x, double y, double width, double height)
{
    // Labels lie inside the drawing; the bound keeps the cells few for any value.
    const double x0 = std::clamp(x, -1e6, 1e6), y0 = std::clamp(y, -1e6, 1e6);
    const double x1 = x0 + std::clamp(width, 0.0, 1e4), y1 = y0 + std::clamp(height, 0.0, 1e4);
    std::vector<uint64_t> keys;
    for (int64_t row = int64_t(std::floor(y0 / cell)); row <= int64_t(std::floor(y1 / cell)); ++row)
        for (int64_t column = int64_t(std::floor(x0 / cell));
             column <= int64_t(std::floor(x1 / cell)); ++column)
            keys.push_back(uint64_t(uint32_t(int32_t(row))) << 32 | uint32_t(int32_t(column)));
    for (uint64_t key : keys) {
        auto bucket = buckets.find(key);
        if (bucket == buckets.end())
            continue;
        for (size_t index : bucket->second) {
            const Taken& other = taken[index];
            // Strict comparisons, so labels that merely touch along an edge may stand side by
            // side.
            if (x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1)
                return false;
        }
    }
    taken.push_back({x0, y0, x1, y1});
    for (uint64_t key : keys)
        buckets[key].push_back(taken.size() - 1);
    return true;
}

namespace {

// How far a ball of `radius` around `point` reaches beyond the box, along the axis
// where it reaches furthest; 0 inside. A box whose minimum lies above its maximum
// on an axis holds nothing there.
double beyondBox(const Box& box, const Vertex& point, double radius)
{
    const double at[3] = {point.x, point.y, point.z};
    const double low[3] = {box.min.x, box.min.y, box.min.z};
    const double high[3] = {box.max.x, box.max.y, box.max.z};
    // With a maximum x of 10, a ball of radius 1 at x = 9.5 reaches 0.5 beyond.
    double reach = 0;
    for (int axis = 0; axis < 3; ++axis)
        reach = std::max({reach, low[axis] - (at[axis] - radius), at[axis] + radius - high[axis]});
    return reach;
}

// Negative when the ball lies wholly inside, unlike beyondBox. A ball of radius 1 at distance 5
// from the centre of a sphere of radius 5 gives 1.
double beyondSphere(const Sphere& sphere, const Vertex& point, double radius)
{
    double dx = double(point.x) - sphere.center.x, dy = double(point.y) - sphere.center.y,
           dz = double(point.z) - sphere.center.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) + radius - sphere.radius;
}

// The face's plane as the game caches it: the normal of (c - a) x (b - a),
// normalised, and its distance from the origin through corner a, stored in 16 bits
// of 1/128 m. Faces of no area have no plane (they are degenerate).
bool farPlane(const Vertex& a, const Vertex& b, const Vertex& c)
{
    float ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
    float vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Also catches a NaN length, which a test for equality with 0 would let through.
    if (!(length > 0))
        return false;
    // Set when the distance does not fit. A level face at z = 300 needs 300 * 128 = 38400, more
    // than the 32767 that 16 signed bits hold.
    bool clamped;
    packFixPoint((a.x * nx + a.y * ny + a.z * nz) / length, clamped);
    return clamped;
}

// True when the cross product is exactly zero, as for coinciding corners or corners in a line; a
// very thin face with some area left does not count.
bool degenerate(const Vertex& a, const Vertex& b, const Vertex& c)
{
    float ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
    float vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    return uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0 && ux * vy - uy * vx == 0;
}

} // namespace

// With listElements false, just the flags about the box and the sphere are worked out and the
// index lists stay empty.
ModelMarks ModelMarks::of(const ColModel& model, bool listElements)
{
    ModelMarks marks;
    const Box& box = model.boundingBox;
    marks.invertedBox = box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
    const double tolerance = ColModelChecks::boundsTolerance;
    // Measures against both bounds before combining the results, so a point outside the box still
    // gets its chance to set sphereMisses.
    auto outside = [&](const Vertex& point, double radius) {
        bool beyondTheBox = beyondBox(box, point, radius) > tolerance;
        bool beyondTheSphere = beyondSphere(model.boundingSphere, point, radius) > tolerance;
        marks.boxMisses = marks.boxMisses || beyondTheBox;
        marks.sphereMisses = marks.sphereMisses || beyondTheSphere;
        return beyondTheBox || beyondTheSphere;
    };
    // The order of the conditions matters: outside has to run even when no lists are wanted,
    // because it sets the flags.
    for (uint32_t i = 0; i < model.vertices.count; ++i)
        if (finite(model.vertices.data[i]) && outside(model.vertices.data[i], 0) && listElements)
            marks.verticesOutside.push_back(i);
    for (uint32_t i = 0; i < model.spheres.count; ++i) {
        const ColObject<Sphere>& sphere = model.spheres.data[i];
        if (drawable(sphere) && outside(sphere.center, std::max(0.0f, sphere.radius)) &&
            listElements)
            marks.spheresOutside.push_back(i);
    }
    for (uint32_t i = 0; i < model.boxes.count; ++i) {
        const ColObject<Box>& element = model.boxes.data[i];
        if (!drawable(element))
            continue;
        bool beyond = outside(element.min, 0);
        // Calls outside first, so the second corner updates the flags even when the first was
        // already beyond.
        beyond = outside(element.max, 0) || beyond;
        if (beyond && listElements)
            marks.boxesOutside.push_back(i);
    }
    if (!listElements)
        return marks;
    const Vertex* v = model.vertices.data;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        // Faces with bad indices go into neither list, as their corners cannot be read.
        if (!indicesGood(model, face))
            continue;
        // A repeated index settles the matter without arithmetic. Degenerate faces are sorted out
        // first, so a face lands in at most one of the two lists.
        if (face.a == face.b || face.b == face.c || face.a == face.c ||
            degenerate(v[face.a], v[face.b], v[face.c]))
            marks.degenerateFaces.push_back(i);
        else if (farPlane(v[face.a], v[face.b], v[face.c]))
            marks.farPlaneFaces.push_back(i);
    }
    return marks;
}

} // namespace DrawingGeometry
