#include "FaceGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ElementConversion.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace FaceGrouping {

namespace {

constexpr uint32_t col2Faces = 65535;
// Faces listed without regard to place are sorted by place in models of more faces
// than this; in smaller ones sorting costs more than the groups would save.
constexpr uint32_t sortedFaces = 600;

// Whether every component packs to 1/128 m without being clamped (NaN does not):
// packing is then monotonic, so the packed minimum of a group is the packed value
// of its minimum. One pass of compares, as packFixPoint makes them.
bool allPackExactly(const Vertex* vertices, uint32_t n)
{
    const float* components = n ? &vertices->x : nullptr;
    const float scale = FixPointVector<3, 128>::scale;
    const size_t count = 3 * size_t(n);
    size_t i = 0;
#ifdef __SSE2__
    const __m128 times = _mm_set1_ps(scale), low = _mm_set1_ps(-32769.0f),
                 high = _mm_set1_ps(32768.0f);
    __m128 inRange = _mm_cmpeq_ps(low, low);
    for (; i + 4 <= count; i += 4) {
        const __m128 product = _mm_mul_ps(_mm_loadu_ps(components + i), times);
        inRange = _mm_and_ps(inRange, _mm_and_ps(_mm_cmpgt_ps(product, low),
                                                 _mm_cmplt_ps(product, high)));
    }
    if (_mm_movemask_ps(inRange) != 0xF)
        return false;
#endif
    for (; i < count; ++i) {
        const float product = components[i] * scale;
        if (!(product > -32769.0f && product < 32768.0f))
            return false;
    }
    return true;
}

// The grid that sorts faces by place: cells on the model's
// longer axes first, so that a flat terrain is cut into squares, a tower into
// slices, each cell holding about `facesPerGroup` faces where they are spread evenly.
class FaceGrid {
public:
    // `low` and `high`: the box of the faces' corners.
    FaceGrid(const float low[3], const float high[3], uint32_t faceCount)
    {
        const uint32_t wanted = std::max(1u, faceCount / facesPerGroup);
        for (int axis = 0; axis < 3; ++axis) {
            origin[axis] = low[axis];
            extent[axis] = high[axis] - low[axis];
        }
        // Halve the cells along the axis where they are longest until there are enough.
        while (cells() < wanted) {
            int longest = 0;
            for (int axis = 1; axis < 3; ++axis)
                if (extent[axis] / float(size[axis]) > extent[longest] / float(size[longest]))
                    longest = axis;
            if (!(extent[longest] > 0))
                break; // every face at one point
            size[longest] *= 2;
        }
        for (int axis = 0; axis < 3; ++axis)
            scale[axis] = extent[axis] > 0 ? float(size[axis]) / extent[axis] : 0;
    }

    uint32_t cells() const { return size[0] * size[1] * size[2]; }

    uint32_t cellOf(const float centre[3]) const
    {
        uint32_t index[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float at = (centre[axis] - origin[axis]) * scale[axis];
            // NaN and values below the origin go to the first cell, values past the
            // end to the last.
            index[axis] = at >= 0 ? std::min(uint32_t(at), size[axis] - 1) : 0;
        }
        return (index[2] * size[1] + index[1]) * size[0] + index[0];
    }

private:
    float origin[3], extent[3], scale[3];
    uint32_t size[3] = {1, 1, 1};
};

// A box of float values, grown point by point.
struct RunBox {
    float low[3], high[3];

    float size() const { return (high[0] - low[0]) + (high[1] - low[1]) + (high[2] - low[2]); }
};

// A vertex as the boxes take it: when every vertex packs exactly, its own values
// (packing is monotonic, so a box of them is packed after); otherwise the values
// packed and read back.
Vertex boxedVertex(const Vertex& v, bool exact)
{
    return exact ? v : Vertex{storedFixPoint(v.x), storedFixPoint(v.y), storedFixPoint(v.z)};
}

// The box of faces `start` to `end` - 1, whose indices are known to be vertices'.
RunBox boxOf(const ColFace* faces, uint32_t start, uint32_t end, const Vertex* vertices,
             bool exact)
{
    RunBox box;
#ifdef __SSE2__
    if (exact) {
        // Each vertex as one register of x, y, z and z again: the min and max of the
        // run in two instructions a corner.
        __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity());
        __m128 high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        for (uint32_t i = start; i < end; ++i)
            for (uint32_t index : {faces[i].a, faces[i].b, faces[i].c}) {
                const float* at = &vertices[index].x;
                const __m128 xy =
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(at)));
                const __m128 point = _mm_movelh_ps(xy, _mm_load1_ps(at + 2));
                low = _mm_min_ps(point, low);
                high = _mm_max_ps(point, high);
            }
        float lows[4], highs[4];
        _mm_storeu_ps(lows, low);
        _mm_storeu_ps(highs, high);
        std::copy(lows, lows + 3, box.low);
        std::copy(highs, highs + 3, box.high);
        return box;
    }
#endif
    std::fill(box.low, box.low + 3, std::numeric_limits<float>::infinity());
    std::fill(box.high, box.high + 3, -std::numeric_limits<float>::infinity());
    for (uint32_t i = start; i < end; ++i)
        for (uint32_t index : {faces[i].a, faces[i].b, faces[i].c}) {
            const Vertex v = boxedVertex(vertices[index], exact);
            const float at[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; ++axis) {
                box.low[axis] = std::min(box.low[axis], at[axis]);
                box.high[axis] = std::max(box.high[axis], at[axis]);
            }
        }
    return box;
}

FaceGroup groupOf(const RunBox& box, uint32_t start, uint32_t end)
{
    FaceGroup group;
    group.min = Vertex{storedFixPoint(box.low[0]), storedFixPoint(box.low[1]),
                       storedFixPoint(box.low[2])};
    group.max = Vertex{storedFixPoint(box.high[0]), storedFixPoint(box.high[1]),
                       storedFixPoint(box.high[2])};
    group.startFace = uint16_t(start);
    group.endFace = uint16_t(end - 1); // the game's last face is inclusive
    return group;
}

// Runs of at most `most` faces from `first` to `first + count` - 1, of even sizes,
// one group each; `exact` as for boxedVertex.
void appendRuns(std::vector<FaceGroup>& groups, const ColFace* faces, const Vertex* vertices,
                uint32_t first, uint32_t count, uint32_t most, bool exact)
{
    const uint32_t runs = (count + most - 1) / most;
    for (uint32_t run = 0; run < runs; ++run) {
        const uint32_t start = first + uint32_t(uint64_t(count) * run / runs);
        const uint32_t end = first + uint32_t(uint64_t(count) * (run + 1) / runs);
        groups.push_back(groupOf(boxOf(faces, start, end, vertices, exact), start, end));
    }
}

// Runs of the faces in their order: a run ends at facesPerGroup faces or, once it
// holds minimumRun of them, before a face whose box does not touch the run's box (at
// the end of a terrain's row, between the parts of a mesh). `exact` as for
// boxedVertex; `missing` is set when an index is not a vertex's.
void appendRunsInOrder(std::vector<FaceGroup>& groups, std::vector<RunBox>& boxes,
                       const ColFace* faces, const Vertex* vertices, uint32_t vertexCount,
                       uint32_t faceCount, bool exact, bool& missing)
{
    constexpr uint32_t minimumRun = 8;
    const float infinity = std::numeric_limits<float>::infinity();
    uint32_t start = 0;
#ifdef __SSE2__
    if (exact) {
        // Each corner as one register of x, y, z and a fourth lane that is not
        // looked at: the next vertex's x, in one load, or for the last vertex, which
        // has none after it, z again.
        auto load = [&](uint32_t index) {
            const float* at = &vertices[index].x;
            return _mm_loadu_ps(at);
        };
        auto loadLast = [&](uint32_t index) {
            const float* at = &vertices[index].x;
            const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(at)));
            return _mm_movelh_ps(xy, _mm_load1_ps(at + 2));
        };
        const __m128 none = _mm_set1_ps(infinity);
        __m128 low = none, high = _mm_sub_ps(_mm_setzero_ps(), none);
        auto close = [&](uint32_t end) {
            RunBox box;
            float lows[4], highs[4];
            _mm_storeu_ps(lows, low);
            _mm_storeu_ps(highs, high);
            std::copy(lows, lows + 3, box.low);
            std::copy(highs, highs + 3, box.high);
            boxes.push_back(box);
            groups.push_back(groupOf(box, start, end));
        };
        for (uint32_t i = 0; i < faceCount; ++i) {
            const ColFace& face = faces[i];
            const uint32_t highest = std::max(face.a, std::max(face.b, face.c));
            __m128 a, b, c;
            if (vertexCount > 0 && highest < vertexCount - 1) {
                a = load(face.a), b = load(face.b), c = load(face.c);
            } else if (highest < vertexCount) {
                a = loadLast(face.a), b = loadLast(face.b), c = loadLast(face.c);
            } else {
                missing = true;
                return;
            }
            const __m128 faceLow = _mm_min_ps(_mm_min_ps(a, b), c);
            const __m128 faceHigh = _mm_max_ps(_mm_max_ps(a, b), c);
            const uint32_t held = i - start;
            if (held == facesPerGroup ||
                (held >= minimumRun &&
                 (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(faceLow, high),
                                             _mm_cmpge_ps(faceHigh, low))) & 7) != 7)) {
                close(i);
                low = none;
                high = _mm_sub_ps(_mm_setzero_ps(), none);
                start = i;
            }
            low = _mm_min_ps(faceLow, low);
            high = _mm_max_ps(faceHigh, high);
        }
        close(faceCount);
        return;
    }
#endif
    RunBox box{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}};
    for (uint32_t i = 0; i < faceCount; ++i) {
        float low[3] = {infinity, infinity, infinity}, high[3] = {-infinity, -infinity, -infinity};
        for (uint32_t index : {faces[i].a, faces[i].b, faces[i].c}) {
            if (index >= vertexCount) {
                missing = true;
                return;
            }
            const Vertex v = boxedVertex(vertices[index], exact);
            const float at[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], at[axis]);
                high[axis] = std::max(high[axis], at[axis]);
            }
        }
        const uint32_t held = i - start;
        bool touches = true;
        for (int axis = 0; axis < 3; ++axis)
            touches = touches && low[axis] <= box.high[axis] && high[axis] >= box.low[axis];
        if (held == facesPerGroup || (held >= minimumRun && !touches)) {
            boxes.push_back(box);
            groups.push_back(groupOf(box, start, i));
            box = RunBox{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}};
            start = i;
        }
        for (int axis = 0; axis < 3; ++axis) {
            box.low[axis] = std::min(box.low[axis], low[axis]);
            box.high[axis] = std::max(box.high[axis], high[axis]);
        }
    }
    boxes.push_back(box);
    groups.push_back(groupOf(box, start, faceCount));
}

// The box that holds every box of the runs.
RunBox wholeBox(const std::vector<RunBox>& boxes)
{
    RunBox whole = boxes.front();
    for (const RunBox& box : boxes)
        for (int axis = 0; axis < 3; ++axis) {
            whole.low[axis] = std::min(whole.low[axis], box.low[axis]);
            whole.high[axis] = std::max(whole.high[axis], box.high[axis]);
        }
    return whole;
}

// Whether runs of the faces in their order lie together: most meshes list their
// faces strip by strip or patch by patch, and then a run's box is a part of the
// model (up to about half of it, in a small terrain whose rows are about a run
// long); faces listed in no order of place give runs nearly as large as the model.
bool runsLieTogether(const std::vector<RunBox>& boxes, const RunBox& whole)
{
    double sizes = 0;
    for (const RunBox& box : boxes)
        sizes += box.size();
    return sizes <= 0.75 * double(whole.size()) * double(boxes.size());
}

// The faces sorted by the grid cell of their first corner into `sorted`,
// and their groups: each cell's faces in the order of the source, cut into runs of
// at most mostGroupFaces. Every face's indices are vertices'.
void groupByPlace(ColModel& model, bool exact, const RunBox& whole, std::vector<FaceGroup>& groups,
                  ColObjectContainer<ColFace>& sorted)
{
    const uint32_t faceCount = model.faces.count;
    const ColFace* faces = model.faces.data;
    const Vertex* vertices = model.vertices.data;
    const FaceGrid grid(whole.low, whole.high, faceCount);
    std::vector<uint32_t> cellOf(faceCount);
    std::vector<uint32_t> cellStart(grid.cells() + 1, 0);
    // A face is placed by its first corner: faces are small beside the cells, and
    // its group's box holds all of its corners wherever it is placed.
    for (uint32_t i = 0; i < faceCount; ++i) {
        const Vertex a = boxedVertex(vertices[faces[i].a], exact);
        const float corner[3] = {a.x, a.y, a.z};
        cellOf[i] = grid.cellOf(corner);
        ++cellStart[cellOf[i] + 1];
    }
    for (uint32_t cell = 0; cell < grid.cells(); ++cell)
        cellStart[cell + 1] += cellStart[cell];

    sorted.allocateForOverwrite(faceCount);
    std::vector<uint32_t> next(cellStart.begin(), cellStart.end() - 1);
    for (uint32_t i = 0; i < faceCount; ++i)
        sorted.data[next[cellOf[i]]++] = faces[i];

    groups.clear();
    for (uint32_t cell = 0; cell < grid.cells(); ++cell)
        if (uint32_t count = cellStart[cell + 1] - cellStart[cell])
            appendRuns(groups, sorted.data, vertices, cellStart[cell], count, mostGroupFaces,
                       exact);
}

} // namespace

bool groupFaces(ColModel& model)
{
    const uint32_t faceCount = model.faces.count, vertexCount = model.vertices.count;
    if (faceCount <= largestUngrouped || faceCount > col2Faces)
        return false;
    const ColFace* faces = model.faces.data;
    const Vertex* vertices = model.vertices.data;

    // Runs of the faces in their own order first: the order of most meshes keeps
    // neighbours together, and the faces then stay where they are. The boxes are of
    // the float values, packed after, which is exact when every vertex lies within
    // the packed range; when one does not (it is stored clamped) or is NaN, they are
    // made from the corners as packed.
    const bool exact = allPackExactly(vertices, vertexCount);
    std::vector<FaceGroup> groups;
    std::vector<RunBox> boxes;
    groups.reserve(faceCount / facesPerGroup + 1);
    boxes.reserve(faceCount / facesPerGroup + 1);
    bool missing = false;
    appendRunsInOrder(groups, boxes, faces, vertices, vertexCount, faceCount, exact, missing);
    if (missing)
        return false; // where a face of a missing vertex lies is not known
    const RunBox whole = wholeBox(boxes);
    // Faces listed without regard to place are sorted by place.
    ColObjectContainer<ColFace> sorted;
    if (faceCount > sortedFaces && !runsLieTogether(boxes, whole))
        groupByPlace(model, exact, whole, groups, sorted);

    PrintableColContainer<FaceGroup> faceGroups;
    faceGroups.allocateForOverwrite(uint32_t(groups.size()));
    std::copy(groups.begin(), groups.end(), faceGroups.data);
    if (sorted.count)
        model.faces.swap(sorted);
    model.faceGroups.swap(faceGroups);
    return true;
}

bool groupsInOrder(const Vertex* vertices, uint32_t vertexCount, const ColFace* faces,
                   uint32_t faceCount, std::vector<FaceGroup>& groups, bool& exact)
{
    exact = allPackExactly(vertices, vertexCount);
    std::vector<RunBox> boxes;
    groups.clear();
    groups.reserve(faceCount / facesPerGroup + 1);
    boxes.reserve(faceCount / facesPerGroup + 1);
    bool missing = false;
    appendRunsInOrder(groups, boxes, faces, vertices, vertexCount, faceCount, exact, missing);
    return !missing;
}

} // namespace FaceGrouping
