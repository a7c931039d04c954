/*
 * Builds synthetic source level files in memory from a seed. makeFile writes a placeholder for the
 * entry count, calls appendModel until the size is reached, then patches the count. appendModel
 * picks a mix, sizes it to a byte target, generates the geometry while growing a box around it,
 * and hands the finished model to SourceFileBuilder. All draws come from one random stream shared
 * across calls, so adding, removing or reordering a draw changes the output after it for the same
 * seed.
 */
#include "LevelGenerator.h"

#include <algorithm>
#include <cmath>

#include "SourceFileBuilder.h"

// The state only advances by an odd constant, with unsigned wraparound, so it passes through all
// 2^64 values before repeating; the multiplications and shifts scramble a copy and never feed back
// into it.
uint64_t BenchRandom::next()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t BenchRandom::between(uint32_t low, uint32_t high)
{
    // Computed in 64 bits so that the full range 0..4294967295 gives a span of 2^32 instead of
    // wrapping to 0. Needs low <= high.
    uint64_t span = uint64_t(high) - low + 1;
    // Scales the upper 32 bits by the span and keeps the whole part, which is always below the
    // span. With between(0, 99) the span is 100, and an upper half of 0x80000000 gives 50.
    return low + static_cast<uint32_t>((next() >> 32) * span >> 32);
}

float BenchRandom::real(float low, float high)
{
    // 24 random bits: every value is exact in a float, so the result does not
    // depend on the machine's rounding.
    float unit = float(next() >> 40) * (1.0f / 16777216.0f);
    return low + (high - low) * unit;
}

bool BenchRandom::chance(double probability)
{
    // The 53 bits left by the shift fit a double exactly and scale to [0, 1), so probability 0 is
    // never true and 1 always is.
    return double(next() >> 11) * (1.0 / 9007199254740992.0) < probability;
}

// A counter added to LevelStats must be added here too, or sums will leave it out.
LevelStats& LevelStats::operator+=(const LevelStats& other)
{
    bytes += other.bytes;
    models += other.models;
    spheres += other.spheres;
    lines += other.lines;
    vertices += other.vertices;
    faces += other.faces;
    return *this;
}

namespace {

// Every coordinate stays here, so that after the axis rule ((x, y, z) becomes
// (x, -z, y)) each component packs into COL2 fixed point without clamping.
constexpr float coordinateLimit = 250.0f;
// A grid of at most this many vertices has fewer than 65535 faces (two per cell).
constexpr uint32_t maxGridVertices = 32700;
// Three own vertices per face: fewer than 65536 vertices.
constexpr uint32_t maxSoupFaces = 21800;

using Point = SourceVertex;

float clampCoordinate(float value)
{
    return std::min(coordinateLimit, std::max(-coordinateLimit, value));
}

// With the ranges appendModel draws, x and z stay within 197 and y within 89, so this acts only if
// those ranges are widened.
Point clampPoint(Point p)
{
    return {clampCoordinate(p.x), clampCoordinate(p.y), clampCoordinate(p.z)};
}

struct Bounds {
    Point low{0, 0, 0};
    Point high{0, 0, 0};
    bool empty = true;

    void add(const Point& p, float margin = 0)
    {
        Point a{p.x - margin, p.y - margin, p.z - margin};
        Point b{p.x + margin, p.y + margin, p.z + margin};
        // The first point replaces the zeros; merging with them would pull the origin into the box
        // of a model far away from it.
        if (empty) {
            low = a;
            high = b;
            empty = false;
            return;
        }
        low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
    }
};

enum class MeshKind { none, grid, soup };

} // namespace

std::string LevelGenerator::makeName()
{
    static const char* const stems[] = {"rock",  "wall",   "floor", "pillar", "crate",
                                        "stair", "bridge", "ramp",  "tree",   "fence",
                                        "pipe",  "roof",   "cliff", "tunnel", "dock"};
    std::string name = "lv";
    name += std::to_string(random.between(0, 99));
    name += '_';
    name += stems[random.between(0, sizeof stems / sizeof stems[0] - 1)];
    name += '_';
    name += std::to_string(random.between(0, 99999));
    if (random.chance(0.2))
        name += "_lod" + std::to_string(random.between(0, 3));
    return name; // at most 2 + 2 + 1 + 6 + 1 + 5 + 5 = 22 characters
}

void LevelGenerator::appendModel(Bytes& out, uint32_t targetBytes)
{
    const std::string name = makeName();
    // Whole groups of 4 with at least one byte beyond the name: 7 characters take 8 bytes, 8 take
    // 12.
    const uint32_t nameBytes = static_cast<uint32_t>(name.size() / 4 + 1) * 4;

    // The mix: most models are meshes with a few spheres and now and then a line;
    // some are sphere sets (props) or line sets (ladders, ropes).
    uint32_t roll = random.between(0, 99);
    MeshKind kind = MeshKind::grid;
    uint32_t sphereCount = 0, lineCount = 0;
    // Out of 100 rolls, 6 give sphere sets, 3 line sets, 25 soups and 66 grids.
    if (roll < 6) {
        kind = MeshKind::none;
        sphereCount = random.between(1, 24);
    } else if (roll < 9) {
        kind = MeshKind::none;
        lineCount = random.between(1, 32);
        sphereCount = random.between(0, 2);
    } else {
        kind = roll < 34 ? MeshKind::soup : MeshKind::grid;
        if (random.chance(0.3))
            sphereCount = random.between(1, 6);
        if (random.chance(0.1))
            lineCount = random.between(1, 4);
    }

    const uint32_t fixedBytes = nameBytes + 60 + 20 * sphereCount + 24 * lineCount;
    // Stays at 0 when the fixed part already exceeds the target, where a plain subtraction would
    // wrap to a huge mesh. Only meshes use the budget; sphere and line sets keep their drawn
    // counts whatever the target.
    const uint32_t budget = targetBytes > fixedBytes ? targetBytes - fixedBytes : 0;
    uint32_t gridWidth = 0, gridHeight = 0, vertexCount = 0, faceCount = 0;
    if (kind == MeshKind::grid) {
        // 12 bytes per vertex and about two 12-byte faces per vertex.
        uint32_t wanted = std::min(maxGridVertices, std::max(4u, budget / 36));
        float aspect = random.real(0.5f, 2.0f);
        // A budget of 36000 wants 1000 vertices; with aspect 1 that is 31 by 32, so 992 vertices
        // and 1860 faces. The minimum of 2 each way guarantees at least one cell.
        gridWidth = std::max(2u, static_cast<uint32_t>(std::sqrt(float(wanted) * aspect)));
        gridHeight = std::max(2u, wanted / gridWidth);
        vertexCount = gridWidth * gridHeight;
        faceCount = 2 * (gridWidth - 1) * (gridHeight - 1);
    } else if (kind == MeshKind::soup) {
        // Triangles with vertices of their own: 48 bytes per face.
        faceCount = std::min(maxSoupFaces, std::max(1u, budget / 48));
        vertexCount = 3 * faceCount;
    }

    // Braced initialisers evaluate left to right, so the draws for x, y and z have a fixed order.
    // Function arguments would not guarantee that, and the same seed could then give different
    // files.
    const Point centre{random.real(-150, 150), random.real(-60, 60), random.real(-150, 150)};
    const float extent = random.real(8, 90);
    SourceModel model;
    model.name = name;
    // Every mix yields at least one sphere, line or mesh vertex, so the box is never empty when
    // the bounds are computed.
    Bounds bounds;

    model.spheres.reserve(sphereCount);
    for (uint32_t i = 0; i < sphereCount; ++i) {
        Point c = clampPoint({centre.x + random.real(-extent / 2, extent / 2),
                              centre.y + random.real(0, 10),
                              centre.z + random.real(-extent / 2, extent / 2)});
        float radius = random.real(0.3f, 6.0f);
        SourceSphere sphere{c.x, c.y, c.z, radius, {}};
        sphere.surface[0] = static_cast<uint8_t>(random.between(0, 60));
        sphere.surface[2] = static_cast<uint8_t>(random.between(0, 255));
        sphere.surface[3] = static_cast<uint8_t>(random.between(0, 255));
        model.spheres.push_back(sphere);
        // The radius as margin makes the box hold the whole sphere: centre 10 with radius 2 covers
        // 8 to 12.
        bounds.add(c, radius);
    }

    model.lines.reserve(lineCount);
    for (uint32_t i = 0; i < lineCount; ++i) {
        Point a = clampPoint({centre.x + random.real(-extent / 2, extent / 2), centre.y,
                              centre.z + random.real(-extent / 2, extent / 2)});
        // Rises by at least 1 from the first end, so a line never has zero length.
        Point b = clampPoint({a.x + random.real(-1, 1), a.y + random.real(1, 20),
                              a.z + random.real(-1, 1)});
        model.lines.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}});
        bounds.add(a);
        bounds.add(b);
    }

    // No boxes: the reader refuses any.

    model.vertices.reserve(vertexCount);
    if (kind == MeshKind::grid) {
        // A height field over the x-z plane of the source axes (y is up there).
        float spacing = extent / float(std::max(gridWidth, gridHeight) - 1);
        float slopeX = random.real(-0.3f, 0.3f), slopeZ = random.real(-0.3f, 0.3f);
        float roughness = random.real(0, 2);
        for (uint32_t row = 0; row < gridHeight; ++row)
            for (uint32_t column = 0; column < gridWidth; ++column) {
                // The longer side spans the full extent; the shorter starts at the same edge and
                // ends earlier. With extent 60 and 31 columns by 16 rows the spacing is 2: dx runs
                // from -30 to 30, dz from -30 to 0.
                float dx = float(column) * spacing - extent / 2;
                float dz = float(row) * spacing - extent / 2;
                Point p = clampPoint({centre.x + dx,
                                      centre.y + slopeX * dx + slopeZ * dz +
                                          random.real(0, roughness),
                                      centre.z + dz});
                // Pushed row by row, so a vertex has index row * gridWidth + column; the face loop
                // relies on this.
                model.vertices.push_back(p);
                bounds.add(p);
            }
    } else if (kind == MeshKind::soup) {
        for (uint32_t i = 0; i < faceCount; ++i) {
            Point corner = {centre.x + random.real(-extent / 2, extent / 2),
                            centre.y + random.real(-extent / 4, extent / 4),
                            centre.z + random.real(-extent / 2, extent / 2)};
            for (int k = 0; k < 3; ++k) {
                Point p = clampPoint({corner.x + random.real(-2, 2), corner.y + random.real(-2, 2),
                                      corner.z + random.real(-2, 2)});
                model.vertices.push_back(p);
                bounds.add(p);
            }
        }
    }

    model.faces.reserve(faceCount);
    if (kind == MeshKind::grid) {
        for (uint32_t row = 0; row + 1 < gridHeight; ++row)
            for (uint32_t column = 0; column + 1 < gridWidth; ++column) {
                uint32_t i = row * gridWidth + column;
                // Both triangles share the diagonal from i + 1 to i + gridWidth and wind the same
                // way. At width 4, row 1, column 2, i is 6 and the faces are (6, 10, 7) and (7,
                // 10, 11).
                model.faces.push_back({i, i + gridWidth, i + 1});
                model.faces.push_back({i + 1, i + gridWidth, i + gridWidth + 1});
            }
    } else if (kind == MeshKind::soup) {
        for (uint32_t i = 0; i < faceCount; ++i)
            model.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }

    // Bounding sphere around the box: its centre and half its diagonal.
    Point mid{(bounds.low.x + bounds.high.x) / 2, (bounds.low.y + bounds.high.y) / 2,
              (bounds.low.z + bounds.high.z) / 2};
    float hx = (bounds.high.x - bounds.low.x) / 2, hy = (bounds.high.y - bounds.low.y) / 2,
          hz = (bounds.high.z - bounds.low.z) / 2;
    const float sphereBounds[4] = {mid.x, mid.y, mid.z, std::sqrt(hx * hx + hy * hy + hz * hz)};
    const float boxBounds[6] = {bounds.low.x,  bounds.low.y,  bounds.low.z,
                                bounds.high.x, bounds.high.y, bounds.high.z};
    std::copy(sphereBounds, sphereBounds + 4, model.boundingSphere);
    std::copy(boxBounds, boxBounds + 6, model.boundingBox);

    const size_t start = out.size();
    SourceFileBuilder(out).entry(model);

    // Measured from the output, as the sizes used for the budget are only estimates and `out` may
    // already hold earlier entries.
    totals.bytes += out.size() - start;
    totals.models += 1;
    totals.spheres += sphereCount;
    totals.lines += lineCount;
    totals.vertices += vertexCount;
    totals.faces += faceCount;
}

std::vector<uint8_t> LevelGenerator::makeFile(uint64_t fileBytes, uint32_t minModelBytes,
                                              uint32_t maxModelBytes)
{
    // The smallest remainder still worth an entry; a file always has one.
    constexpr uint64_t smallestModel = 160;
    Bytes out;
    out.bytes.reserve(fileBytes + maxModelBytes / 8 + 4096);
    // Holds the first four bytes for the entry count, which is known only after the loop.
    SourceFileBuilder(out).limit(0);
    uint32_t entries = 0;
    // The first pass runs even for a tiny fileBytes. Entries can overshoot their target, so the
    // result may be larger than asked; adding on the left avoids an unsigned wrap then.
    while (entries == 0 || out.size() + smallestModel <= fileBytes) {
        uint64_t left = fileBytes > out.size() ? fileBytes - out.size() : 0;
        uint32_t target = random.between(minModelBytes, maxModelBytes);
        if (target > left)
            target = static_cast<uint32_t>(left);
        appendModel(out, target);
        ++entries;
    }
    out.setU32(0, entries); // `limit`: only its being non-zero counts
    // appendModel counts only its own entries, so the four bytes of `limit` are added here.
    totals.bytes += 4;
    // A member of a local is not moved implicitly on return; without std::move the whole file
    // would be copied.
    return std::move(out.bytes);
}
