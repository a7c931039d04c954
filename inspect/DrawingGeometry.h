#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/ColModel.h"

// The geometry of a drawing of collision models, shared by wextil-inspect's SVG and
// the window's drawing so that both show the same picture: the extent of what is
// drawn, the two views (top: X to the right, Y up; side: X to the right, Z up) and
// their scale, round steps for ticks and the scale bar, the shades of the faces,
// which faces are too small to draw at a scale, where names go without covering
// each other, and what is marked on a model (bounds that miss their geometry, the
// geometry beyond them, degenerate faces, faces on far planes).
namespace DrawingGeometry {

bool finite(const Vertex& v);
bool drawable(const ColObject<Sphere>& sphere);
bool drawable(const Box& box);
// Every index below the model's vertex count (else the game cannot draw the face
// either).
bool indicesGood(const ColModel& model, const ColFace& face);
// Indices good and every corner finite.
bool drawable(const ColModel& model, const ColFace& face);

// The extent of everything drawn: points whose coordinates are all finite.
struct Extent {
    double low[3];
    double high[3];

    Extent();
    void add(const Vertex& v, double reach = 0);
    // The model's finite vertices, spheres, boxes, bounding box and the centre of its
    // bounding sphere.
    void add(const ColModel& model);
    bool empty() const { return low[0] > high[0]; }
    // At least a metre in every direction, so that a flat model still has a height.
    double range(int axis) const;
    // The origin when nothing was added.
    void settle();
};

// One view of the extent: X to the right and axis `up` (1 for Y, 2 for Z) upwards,
// its upper left corner at (`left`, `top`) pixels, `scale` pixels a metre.
struct View {
    const Extent* extent;
    int up;
    double scale;
    double left, top;

    double x(double at) const { return left + (at - extent->low[0]) * scale; }
    double y(double at) const
    {
        return top + (extent->low[up] + extent->range(up) - at) * scale;
    }
    double width() const { return extent->range(0) * scale; }
    double height() const { return extent->range(up) * scale; }
    double along(const Vertex& v) const { return up == 1 ? v.y : v.z; }
    // Whether the view holds the origin on X, on its upward axis.
    bool holdsOriginX() const;
    bool holdsOriginUp() const;
};

// The scale at which both views, one above the other with `gap` pixels between,
// fit `width` by `height` pixels.
double fittingScale(const Extent& extent, double width, double height, double gap = 0);

// A round length: 1, 2 or 5 times a power of ten, about a fifth of `range`.
double roundStep(double range);
// Round positions along `axis` inside the extent: a few, never more than 12.
std::vector<double> ticks(const Extent& extent, int axis);

struct Rgb {
    uint8_t red, green, blue;
    std::string hex() const; // "#rrggbb"
};

// Faces are shaded by material when they carry several, else by height in this
// many shades, from dark blue (low) to pale yellow (high).
constexpr int heightShades = 16;
Rgb heightShade(int shade);
// The shade of a face whose corners are `corners`, by its mean Z within the extent.
int heightShadeOf(const Extent& extent, const Vertex* const corners[3]);
// The fill of the `index`th material present: hues a golden angle apart, so that
// neighbours in the list differ clearly, in two alternating lightnesses.
Rgb materialColour(int index);

// Faces whose area, with their corners in pixels, is below this many pixels (an
// 8 by 8 square's) are too small to draw one by one: a dense level is mostly such
// faces, and seen from the side mostly slivers. Drawings fill the pixels they cover
// instead, which looks the same at the drawing's scale and costs what the pixels
// cost rather than what the faces do, and viewers draw such a picture in a fraction
// of the time.
constexpr double smallFaceArea = 64;
bool smallFace(const double x[3], const double y[3]);

// One face of a model in a view, its corners in pixels, with its shade (its
// material when the faces are shaded by material, else its height shade).
struct ProjectedFace {
    double x[3], y[3];
    int shade;
};

// The drawable faces of `model` in `view`, in order, each shaded by material or by
// height within `extent`; faces wholly outside `clip` (x0, y0, x1, y1 in pixels)
// are left out. Every coordinate is bounded, so that any value draws.
struct Clip {
    double x0, y0, x1, y1;
};
std::vector<ProjectedFace> projectFaces(const ColModel& model, const View& view, bool byMaterial,
                                        const Extent& extent, const Clip& clip);

// The pixels that faces too small to draw cover, in a raster of fixed size that is
// filled for one model and shade at a time and cleared after: it costs the
// drawing's pixels, however many faces there are. Handed back as rectangles: runs
// along rows, each joined with the equal runs of the rows below.
class PixelMask {
public:
    // The raster: `width` by `height` pixels from (`left`, `top`).
    PixelMask(int32_t left, int32_t top, int32_t width, int32_t height);
    // The pixels whose centre the triangle holds, and those its edges cross (so that
    // a sliver keeps its length); parts outside the raster are left out.
    void fill(const double x[3], const double y[3]);
    struct Rectangle {
        int32_t x, y, width, height;
    };
    // Hands each rectangle of what was filled since the last call to `each`, and
    // clears it.
    void takeRectangles(const std::function<void(const Rectangle&)>& each);

private:
    void set(double x, double y);
    size_t rowWords() const { return (size_t(width) + 63) / 64; }
    int32_t left, top, width, height;
    // A bit a pixel, row by row, each row in whole words; allocated at the first fill.
    std::vector<uint64_t> bits;
    int32_t rowLow, rowHigh, columnLow, columnHigh; // what was filled, in raster cells
};

// What a drawing does with the faces of a model in a view, shade by shade: each
// face big enough as a triangle, the smaller ones as the rectangles of pixels they
// cover.
class FaceSink {
public:
    virtual void beginShade(int shade) = 0;
    virtual void triangle(const ProjectedFace& face) = 0;
    virtual void pixels(const PixelMask::Rectangle& rectangle) = 0;
    virtual void endShade() = 0;

protected:
    ~FaceSink() = default;
};

// Hands the faces of `model` in `view` (those that reach into `clip`) to `sink`,
// shade by shade in increasing order, faces of a shade in model order; `raster`
// gathers the pixels of the small ones.
void drawFaces(const ColModel& model, const View& view, bool byMaterial, const Extent& extent,
               const Clip& clip, PixelMask& raster, FaceSink& sink);

// The width of a name in pixels at `fontSize`, from its code points: generous, so
// that names judged apart do not touch however the viewer's font sets them.
double textWidth(const std::string& utf8, double fontSize);

// Where names go without covering one another: each name asks for its box, and
// gets it when no box given out before overlaps it.
class LabelSpace {
public:
    bool take(double x, double y, double width, double height);

private:
    struct Taken {
        double x0, y0, x1, y1;
    };
    static constexpr double cell = 64; // pixels of a bucket's side
    std::vector<Taken> taken;
    // The boxes given out, by the cells of `cell` pixels they cover: a name is
    // compared with its neighbours only.
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
};

// What a drawing marks on one model, from the model as read (COL2 and COL3 vertices
// as the game sees them): bounds the width of a check's tolerance short of the
// vertices, spheres or boxes (the game misses what lies beyond), a box whose
// minimum lies above its maximum, and, when asked for, which elements lie beyond
// the bounds, which faces are degenerate (two equal corners or no area) and which
// lie in a plane 256 m or more from the origin (the game's line tests miss them).
struct ModelMarks {
    bool invertedBox = false;
    bool boxMisses = false;    // something lies beyond the box
    bool sphereMisses = false; // something lies beyond the bounding sphere
    std::vector<uint32_t> verticesOutside, spheresOutside, boxesOutside;
    std::vector<uint32_t> degenerateFaces, farPlaneFaces;

    static ModelMarks of(const ColModel& model, bool listElements);
    bool boundsMiss() const { return boxMisses || sphereMisses; }
};

} // namespace DrawingGeometry
