#include "FaceDensity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "FaceGrouping.h"

namespace FaceDensity {

namespace {

constexpr float radius = carRadius;
// Runs of faces are placed by the centre of their box in cells as large as two runs
// and the radius: a run whose faces a sphere anywhere in another run's box can
// touch has its centre in the block of cells one cell around the other's.
constexpr uint64_t mostCells = 1u << 18;
// Cells tried with a sphere on a face of their first run: the densest by the grid.
constexpr size_t triedRuns = 1;
// Faces a run holds, where the model has no groups.
constexpr uint32_t runFaces = 32;

float distanceSquared(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The squared distance from `p` to the box of the triangle's corners: never more
// than to the triangle itself.
float boxDistanceSquared(const float p[3], const float (&t)[3][3])
{
    float squared = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = t[0][axis], b = t[1][axis], c = t[2][axis];
        const float low = a < b ? (a < c ? a : c) : (b < c ? b : c);
        const float high = a > b ? (a > c ? a : c) : (b > c ? b : c);
        const float below = low - p[axis], above = p[axis] - high;
        const float d = below > 0 ? below : above > 0 ? above : 0;
        squared += d * d;
    }
    return squared;
}

// Whether a corner of the triangle lies within the radius of `p`: then the
// triangle touches a sphere there.
bool cornerWithin(const float p[3], const float (&t)[3][3])
{
    return distanceSquared(p, t[0]) <= radius * radius ||
           distanceSquared(p, t[1]) <= radius * radius || distanceSquared(p, t[2]) <= radius * radius;
}

// The squared distance from `p` to the nearest point of the triangle, by the regions
// of the triangle's plane (the corners, the edges, the inside).
float triangleDistanceSquared(const float p[3], const float (&t)[3][3])
{
    float ab[3], ac[3], ap[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = t[1][i] - t[0][i];
        ac[i] = t[2][i] - t[0][i];
        ap[i] = p[i] - t[0][i];
    }
    auto at = [&](float v, float w) {
        const float q[3] = {t[0][0] + ab[0] * v + ac[0] * w, t[0][1] + ab[1] * v + ac[1] * w,
                            t[0][2] + ab[2] * v + ac[2] * w};
        return distanceSquared(p, q);
    };
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return distanceSquared(p, t[0]);
    float bp[3], cp[3];
    for (int i = 0; i < 3; ++i) {
        bp[i] = p[i] - t[1][i];
        cp[i] = p[i] - t[2][i];
    }
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return distanceSquared(p, t[1]);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(d1 / (d1 - d3), 0);
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return distanceSquared(p, t[2]);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(0, d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    const float sum = va + vb + vc;
    if (!(sum > 0))
        return std::min({distanceSquared(p, t[0]), distanceSquared(p, t[1]),
                         distanceSquared(p, t[2])}); // no area: its corners decide
    return at(vb / sum, vc / sum);
}

// A grid of cells over the faces' centres, with the number of centres per cell
// summed over blocks, so that the faces of any block of cells count in eight reads.
class CentreGrid {
public:
    CentreGrid(const float low[3], const float high[3], float cellSize)
    {
        float size = cellSize;
        for (;;) {
            uint64_t cells = 1;
            for (int axis = 0; axis < 3; ++axis) {
                origin[axis] = low[axis];
                counts[axis] = uint32_t(std::min((high[axis] - low[axis]) / size, 1e6f)) + 1;
                cells *= counts[axis] + 1;
            }
            if (cells <= mostCells)
                break;
            size *= 2; // a model far too large for fine cells: coarser ones
        }
        cell = size;
        sums.assign(size_t(counts[0] + 1) * (counts[1] + 1) * (counts[2] + 1), 0);
    }

    float size() const { return cell; }

    void cellOf(const float point[3], uint32_t index[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            const float at = (point[axis] - origin[axis]) / cell;
            index[axis] = at >= 0 ? std::min(uint32_t(at), counts[axis] - 1) : 0;
        }
    }
    uint32_t key(const uint32_t index[3]) const
    {
        return (index[2] * counts[1] + index[1]) * counts[0] + index[0];
    }
    uint32_t cells() const { return counts[0] * counts[1] * counts[2]; }
    void indexOf(uint32_t key, uint32_t index[3]) const
    {
        index[0] = key % counts[0];
        index[1] = key / counts[0] % counts[1];
        index[2] = key / counts[0] / counts[1];
    }

    // Takes the count of each cell, then sums them: sums(i, j, k) holds the centres
    // of the cells below i, j and k on each axis.
    void sum(const std::vector<uint32_t>& perCell)
    {
        for (uint32_t z = 0; z < counts[2]; ++z)
            for (uint32_t y = 0; y < counts[1]; ++y)
                for (uint32_t x = 0; x < counts[0]; ++x)
                    at(x + 1, y + 1, z + 1) = perCell[key3(x, y, z)] + at(x, y + 1, z + 1) +
                                              at(x + 1, y, z + 1) + at(x + 1, y + 1, z) -
                                              at(x, y, z + 1) - at(x, y + 1, z) -
                                              at(x + 1, y, z) + at(x, y, z);
    }

    // The centres in the cells from `index` - reach to `index` + reach on each axis.
    uint32_t around(const uint32_t index[3], uint32_t reach) const
    {
        uint32_t from[3], to[3];
        for (int axis = 0; axis < 3; ++axis) {
            from[axis] = index[axis] > reach ? index[axis] - reach : 0;
            to[axis] = std::min(index[axis] + reach + 1, counts[axis]);
        }
        return at(to[0], to[1], to[2]) - at(from[0], to[1], to[2]) - at(to[0], from[1], to[2]) -
               at(to[0], to[1], from[2]) + at(from[0], from[1], to[2]) +
               at(from[0], to[1], from[2]) + at(to[0], from[1], from[2]) -
               at(from[0], from[1], from[2]);
    }

    uint32_t extent(int axis) const { return counts[axis]; }

private:
    uint32_t key3(uint32_t x, uint32_t y, uint32_t z) const
    {
        return (z * counts[1] + y) * counts[0] + x;
    }
    uint32_t& at(uint32_t x, uint32_t y, uint32_t z)
    {
        return sums[(size_t(z) * (counts[1] + 1) + y) * (counts[0] + 1) + x];
    }
    uint32_t at(uint32_t x, uint32_t y, uint32_t z) const
    {
        return sums[(size_t(z) * (counts[1] + 1) + y) * (counts[0] + 1) + x];
    }

    float origin[3];
    uint32_t counts[3];
    float cell;
    std::vector<uint32_t> sums;
};

// A face's corners, when it has them all and they are finite.
bool cornersOf(const Vertex* vertices, uint32_t vertexCount, const ColFace& face, float (&t)[3][3])
{
    const uint32_t index[3] = {face.a, face.b, face.c};
    for (int corner = 0; corner < 3; ++corner) {
        if (index[corner] >= vertexCount)
            return false;
        const Vertex& v = vertices[index[corner]];
        t[corner][0] = v.x;
        t[corner][1] = v.y;
        t[corner][2] = v.z;
        for (float c : t[corner])
            if (!std::isfinite(c))
                return false;
    }
    return true;
}

// A run of faces with the box of their corners.
struct Run {
    float low[3], high[3];
    uint32_t first, end; // faces first to end - 1
    bool complete;       // every face has finite corners of the model's vertices

    float halfDiagonal() const
    {
        float squared = 0;
        for (int axis = 0; axis < 3; ++axis)
            squared += (high[axis] - low[axis]) * (high[axis] - low[axis]);
        return std::sqrt(squared) / 2;
    }
    void centre(float at[3]) const
    {
        for (int axis = 0; axis < 3; ++axis)
            at[axis] = (low[axis] + high[axis]) / 2;
    }
    // The squared distance from `p` to the box.
    float distanceSquared(const float p[3]) const
    {
        float squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float d = std::max({0.0f, low[axis] - p[axis], p[axis] - high[axis]});
            squared += d * d;
        }
        return squared;
    }
    // The squared distance from `p` to the box's farthest corner.
    float farthestSquared(const float p[3]) const
    {
        float squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float d = std::max(p[axis] - low[axis], high[axis] - p[axis]);
            squared += d * d;
        }
        return squared;
    }
};

// The runs of a model: its groups, or runs of its faces in their order. A run
// without a face of finite corners is left out.
std::vector<Run> runsOf(const Vertex* vertices, uint32_t vertexCount, const ColFace* faces,
                        uint32_t faceCount, const FaceGroup* groups, uint32_t groupCount)
{
    std::vector<Run> runs;
    auto add = [&](uint32_t first, uint32_t end) {
        Run run{{0, 0, 0}, {0, 0, 0}, first, end, true};
        std::fill(run.low, run.low + 3, std::numeric_limits<float>::infinity());
        std::fill(run.high, run.high + 3, -std::numeric_limits<float>::infinity());
        for (uint32_t i = first; i < end; ++i) {
            float t[3][3];
            if (!cornersOf(vertices, vertexCount, faces[i], t)) {
                run.complete = false;
                continue;
            }
            for (const float* corner : t)
                for (int axis = 0; axis < 3; ++axis) {
                    run.low[axis] = std::min(run.low[axis], corner[axis]);
                    run.high[axis] = std::max(run.high[axis], corner[axis]);
                }
        }
        if (run.low[0] <= run.high[0])
            runs.push_back(run);
    };
    if (groupCount) {
        runs.reserve(groupCount);
        for (uint32_t g = 0; g < groupCount; ++g) {
            const FaceGroup& group = groups[g];
            Run run{{group.min.x, group.min.y, group.min.z},
                    {group.max.x, group.max.y, group.max.z},
                    group.startFace,
                    uint32_t(group.endFace) + 1,
                    true};
            runs.push_back(run);
        }
        return runs;
    }
    // Without groups: the runs the conversion would group the faces in, where every
    // face has its vertices; else runs of the faces in order, measured face by face.
    std::vector<FaceGroup> inOrder;
    bool exact;
    if (FaceGrouping::groupsInOrder(vertices, vertexCount, faces, faceCount, inOrder, exact)) {
        runs.reserve(inOrder.size());
        for (const FaceGroup& group : inOrder)
            runs.push_back(Run{{group.min.x, group.min.y, group.min.z},
                               {group.max.x, group.max.y, group.max.z},
                               group.startFace,
                               uint32_t(group.endFace) + 1,
                               exact});
        return runs;
    }
    runs.reserve(faceCount / runFaces + 1);
    for (uint32_t first = 0; first < faceCount; first += runFaces)
        add(first, std::min(faceCount, first + runFaces));
    return runs;
}

} // namespace

bool findDenseSpot(const Vertex* vertices, uint32_t vertexCount, const ColFace* faces,
                   uint32_t faceCount, const FaceGroup* groups, uint32_t groupCount, Spot& spot)
{
    if (faceCount <= gatheredFaces)
        return false;
    const std::vector<Run> runs = runsOf(vertices, vertexCount, faces, faceCount, groups, groupCount);

    // A run of more than four times the runs' mean reach (a face across the model,
    // faces listed without regard to place) is large and taken near every spot; the
    // others by the cell of their centre, with their faces counted per cell.
    std::vector<float> halves(runs.size());
    double halfSum = 0;
    for (uint32_t r = 0; r < runs.size(); ++r) {
        halves[r] = runs[r].halfDiagonal();
        if (std::isfinite(halves[r]))
            halfSum += halves[r];
    }
    const float smallHalf =
        std::max(radius, runs.empty() ? 0.0f : float(4 * halfSum / double(runs.size())));
    std::vector<uint32_t> large;
    uint32_t largeFaces = 0;
    float low[3], high[3];
    std::fill(low, low + 3, std::numeric_limits<float>::infinity());
    std::fill(high, high + 3, -std::numeric_limits<float>::infinity());
    for (uint32_t r = 0; r < runs.size(); ++r) {
        if (!(halves[r] <= smallHalf)) {
            large.push_back(r);
            largeFaces += runs[r].end - runs[r].first;
            continue;
        }
        float at[3];
        runs[r].centre(at);
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis]);
            high[axis] = std::max(high[axis], at[axis]);
        }
    }
    if (low[0] > high[0])
        return false; // no runs of finite faces
    CentreGrid grid(low, high, 2 * smallHalf + radius);
    std::vector<uint32_t> cellOf(runs.size(), std::numeric_limits<uint32_t>::max());
    std::vector<uint32_t> perCell(grid.cells(), 0);
    std::vector<uint32_t> cellStart(grid.cells() + 1, 0);
    for (uint32_t r = 0; r < runs.size(); ++r) {
        if (!(halves[r] <= smallHalf))
            continue;
        float at[3];
        runs[r].centre(at);
        uint32_t index[3];
        grid.cellOf(at, index);
        cellOf[r] = grid.key(index);
        perCell[cellOf[r]] += runs[r].end - runs[r].first;
        ++cellStart[cellOf[r] + 1];
    }
    for (uint32_t cell = 0; cell < grid.cells(); ++cell)
        cellStart[cell + 1] += cellStart[cell];
    std::vector<uint32_t> sorted(cellStart.back());
    {
        std::vector<uint32_t> next(cellStart.begin(), cellStart.end() - 1);
        for (uint32_t r = 0; r < runs.size(); ++r)
            if (cellOf[r] != std::numeric_limits<uint32_t>::max())
                sorted[next[cellOf[r]]++] = r;
    }
    grid.sum(perCell);
    const uint32_t reach = 1;

    // The cells around which the most faces lie, densest first.
    struct Candidate {
        uint32_t around, cell;
    };
    std::vector<Candidate> dense;
    for (uint32_t cell = 0; cell < grid.cells(); ++cell) {
        if (!perCell[cell])
            continue;
        uint32_t index[3];
        grid.indexOf(cell, index);
        const uint32_t around = grid.around(index, reach) + largeFaces;
        if (around > gatheredFaces)
            dense.push_back({around, cell});
    }
    const size_t tried = std::min(dense.size(), triedRuns);
    std::partial_sort(dense.begin(), dense.begin() + tried, dense.end(),
                      [](const Candidate& a, const Candidate& b) {
                          return a.around != b.around ? a.around > b.around : a.cell < b.cell;
                      });
    dense.resize(tried);

    // The runs of the block of cells around a cell, and the large ones.
    std::vector<uint32_t> near, uncertain;
    auto gatherNear = [&](uint32_t cell) {
        uint32_t index[3], from[3], to[3];
        grid.indexOf(cell, index);
        for (int axis = 0; axis < 3; ++axis) {
            from[axis] = index[axis] > reach ? index[axis] - reach : 0;
            to[axis] = std::min(index[axis] + reach + 1, grid.extent(axis));
        }
        near.assign(large.begin(), large.end());
        for (uint32_t z = from[2]; z < to[2]; ++z)
            for (uint32_t y = from[1]; y < to[1]; ++y) {
                const uint32_t rowFrom[3] = {from[0], y, z}, rowTo[3] = {to[0] - 1, y, z};
                near.insert(near.end(), sorted.begin() + cellStart[grid.key(rowFrom)],
                            sorted.begin() + cellStart[grid.key(rowTo) + 1]);
            }
    };
    for (size_t c = 0; c < dense.size(); ++c) {
        const Run& run = runs[sorted[cellStart[dense[c].cell]]];
        float t[3][3] = {}, centre[3];
        uint32_t i = run.first;
        while (i < run.end && !cornersOf(vertices, vertexCount, faces[i], t))
            ++i;
        if (i == run.end)
            continue;
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] = (t[0][axis] + t[1][axis] + t[2][axis]) / 3;

        // The runs whose box comes within the radius, then those of their faces
        // whose own box does: a face with a corner within the radius touches the
        // sphere; the others are measured one by one, when they could still decide.
        gatherNear(dense[c].cell);
        uint32_t touched = 0;
        uncertain.clear();
        for (uint32_t r : near) {
            if (runs[r].distanceSquared(centre) > radius * radius)
                continue;
            // A run whose box lies within the sphere touches it with every face.
            if (runs[r].complete && runs[r].farthestSquared(centre) <= radius * radius) {
                touched += runs[r].end - runs[r].first;
                if (touched > gatheredFaces)
                    break;
                continue;
            }
            for (uint32_t f = runs[r].first; f < runs[r].end && touched <= gatheredFaces; ++f) {
                float corners[3][3];
                if (!cornersOf(vertices, vertexCount, faces[f], corners) ||
                    boxDistanceSquared(centre, corners) > radius * radius)
                    continue;
                if (cornerWithin(centre, corners))
                    ++touched;
                else
                    uncertain.push_back(f);
            }
            if (touched > gatheredFaces)
                break;
        }
        if (touched <= gatheredFaces && touched + uncertain.size() > gatheredFaces)
            for (uint32_t f : uncertain) {
                float corners[3][3] = {};
                cornersOf(vertices, vertexCount, faces[f], corners);
                if (triangleDistanceSquared(centre, corners) <= radius * radius &&
                    ++touched > gatheredFaces)
                    break;
            }
        if (touched > gatheredFaces) {
            spot.at = Vertex{centre[0], centre[1], centre[2]};
            spot.touched = touched;
            return true;
        }
    }
    return false;
}

} // namespace FaceDensity
