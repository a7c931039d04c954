#include "ColModelChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ElementConversion.h"

namespace {

// How far a ball of `radius` around `point` reaches beyond the box, along the axis
// where it reaches furthest; 0 when it lies inside. A box whose minimum lies above
// its maximum on an axis holds nothing there.
float beyondBox(const Box& box, const Vertex& point, float radius)
{
    float reach = 0;
    const float at[3] = {point.x, point.y, point.z};
    const float low[3] = {box.min.x, box.min.y, box.min.z};
    const float high[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis)
        reach = std::max({reach, low[axis] - (at[axis] - radius), at[axis] + radius - high[axis]});
    return reach;
}

float beyondSphere(const Sphere& sphere, const Vertex& point, float radius)
{
    float dx = point.x - sphere.center.x, dy = point.y - sphere.center.y,
          dz = point.z - sphere.center.z;
    return std::max(0.0f, std::sqrt(dx * dx + dy * dy + dz * dz) + radius - sphere.radius);
}

// The n vertices as the game sees them once packed to fixed point, component by
// component (a loop that compiles to vector code).
void storeAsPacked(Vertex* target, const Vertex* source, uint32_t n)
{
    if (n == 0)
        return; // an empty array has no block at all
    const float* in = &source->x;
    float* out = &target->x;
    const float scale = FixPointVector<3, 128>::scale;
    for (uint32_t i = 0; i < 3 * n; ++i) {
        bool clamped;
        out[i] = packFixPoint(in[i], clamped) / scale;
    }
}

// The bounds text says by how much, and how many boxes are the wrong way round: the
// usual cause in files that turned a sorted source box into target axes without
// ordering its corners (the axis rule puts its y minimum above its maximum), and
// then the remedy the caller names.
std::string boundsText(const ColModelChecks::Finding& finding, const std::string& remedy)
{
    char inverted[96] = "";
    if (finding.invertedBoxes)
        std::snprintf(inverted, sizeof inverted,
                      " (%u of them with a box whose minimum lies above its maximum)",
                      unsigned(finding.invertedBoxes));
    char text[256];
    std::snprintf(text, sizeof text,
                  "models have vertices, spheres or boxes outside their bounds, by up to "
                  "%.3f m%s; the game misses them in collision tests",
                  double(finding.amount), inverted);
    return remedy.empty() ? text : text + ("; " + remedy);
}

std::string shownName(const std::string& name)
{
    // Names come from the files and may be of any length: the notices show 64
    // characters at most, as the refusals do.
    return name.size() > 64 ? name.substr(0, 64) : name;
}

} // namespace

std::string ColModelChecks::lowerCase(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

void ColModelChecks::found(Kind kind, const ColModel& model, uint32_t n)
{
    Finding& finding = findings[kind];
    if (finding.count == 0)
        finding.firstModel = model.name.c_str();
    finding.count += n;
}

void ColModelChecks::check(const ColModel& model, bool packed)
{
    if (std::strlen(model.name.c_str()) > gameNameLength)
        found(longName, model);
    modelNames.push_back(model.name.c_str());
    if (!seenNames.insert(lowerCase(modelNames.back())).second)
        found(repeatedName, model);

    // Each vertex as the game sees it, made once: the faces share their corners.
    std::vector<Vertex> storedVertices;
    const Vertex* vertices = model.vertices.data;
    if (packed) {
        storedVertices.resize(model.vertices.count);
        storeAsPacked(storedVertices.data(), model.vertices.data, model.vertices.count);
        vertices = storedVertices.data();
    }
    float outside = distanceOutsideBounds(model, vertices);
    if (outside > boundsTolerance) {
        found(outsideBounds, model);
        Finding& finding = findings[outsideBounds];
        finding.amount = std::max(finding.amount, outside);
        const Box& box = model.boundingBox;
        if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
            ++finding.invertedBoxes;
    }
    checkFaces(model, vertices);
    checkFacePlanes(model, vertices);
    if (model.spheres.count == 0 && model.boxes.count == 0 && model.faces.count == 0)
        found(nothingToCollide, model);
}

float ColModelChecks::distanceOutsideBounds(const ColModel& model, const Vertex* vertices) const
{
    float outside = 0;
    auto reach = [&](const Vertex& point, float radius) {
        outside = std::max({outside, beyondBox(model.boundingBox, point, radius),
                            beyondSphere(model.boundingSphere, point, radius)});
    };
    // The vertices, the bulk of a model, in one plain pass: they are points, so the
    // one furthest from the sphere's centre is found by its squared distance and
    // needs a single root; the result is the same as point by point.
    const Box& box = model.boundingBox;
    const Vertex& centre = model.boundingSphere.center;
    float boxReach = 0, furthestSquared = 0;
    for (uint32_t i = 0; i < model.vertices.count; ++i) {
        const Vertex& p = vertices[i];
        boxReach = std::max({boxReach, box.min.x - p.x, p.x - box.max.x, box.min.y - p.y,
                             p.y - box.max.y, box.min.z - p.z, p.z - box.max.z});
        float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        furthestSquared = std::max(furthestSquared, dx * dx + dy * dy + dz * dz);
    }
    if (model.vertices.count)
        outside = std::max({outside, boxReach,
                            std::sqrt(furthestSquared) - model.boundingSphere.radius});
    for (uint32_t i = 0; i < model.spheres.count; ++i)
        reach(model.spheres.data[i].center, model.spheres.data[i].radius);
    for (uint32_t i = 0; i < model.boxes.count; ++i) {
        reach(model.boxes.data[i].min, 0);
        reach(model.boxes.data[i].max, 0);
    }
    return outside;
}

void ColModelChecks::checkFaces(const ColModel& model, const Vertex* vertices)
{
    uint32_t badIndices = 0, degenerate = 0;
    const uint32_t vertexCount = model.vertices.count;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
            ++badIndices;
            continue;
        }
        if (face.a == face.b || face.b == face.c || face.a == face.c) {
            ++degenerate;
            continue;
        }
        const Vertex &a = vertices[face.a], &b = vertices[face.b], &c = vertices[face.c];
        float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nx == 0 && ny == 0 && nz == 0)
            ++degenerate;
    }
    if (badIndices)
        found(badFaceIndex, model, badIndices);
    if (degenerate)
        found(degenerateFace, model, degenerate);
}

// The game caches each face's plane with its distance from the model's origin in a
// signed 16-bit field of 1/128 m: a plane 256 m or more away is stored wrapped, and
// the line tests (bullets, the ground probes of peds and cars) miss the face. The
// plane is made as the game makes it: the normal of (c - a) x (b - a), normalised,
// and its dot product with corner a.
void ColModelChecks::checkFacePlanes(const ColModel& model, const Vertex* vertices)
{
    uint32_t far = 0;
    const uint32_t vertexCount = model.vertices.count;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount)
            continue; // told as a bad index
        const Vertex &a = vertices[face.a], &b = vertices[face.b], &c = vertices[face.c];
        float ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
        float vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 0))
            continue; // degenerate: told as such
        float distance = (a.x * nx + a.y * ny + a.z * nz) / length;
        bool clamped;
        packFixPoint(distance, clamped);
        if (clamped)
            ++far;
    }
    if (far)
        found(farPlane, model, far);
}

std::vector<std::string> ColModelChecks::notices() const
{
    // Each text says what the game does with the finding; the count comes first, the
    // first model last.
    static const char* const says[kindCount] = {
        "model names have more than 21 characters and run into the model id; "
        "the game reads at most 21",
        "model names repeat an earlier name of this file, ignoring letter case; "
        "the game keeps only the entry loaded last",
        "", // boundsText
        "faces have a vertex index not below the number of vertices; "
        "the game reads outside the vertex array",
        "faces are degenerate (two equal corners or no area) and collide with nothing",
        "models have no spheres, boxes or faces and collide with nothing",
        "faces lie in planes 256 m or more from the model's origin; "
        "the game's line tests miss them",
    };
    std::vector<std::string> lines;
    for (int kind = 0; kind < kindCount; ++kind) {
        const Finding& finding = findings[kind];
        if (finding.count == 0)
            continue;
        std::string what = says[kind];
        if (kind == outsideBounds)
            what = boundsText(finding, boundsRemedy);
        bool faces = kind == badFaceIndex || kind == degenerateFace || kind == farPlane;
        char line[512];
        std::snprintf(line, sizeof line, "%u %s (%s%s)", unsigned(finding.count), what.c_str(),
                      faces ? "first in: " : "first: ", shownName(finding.firstModel).c_str());
        lines.push_back(line);
    }
    return lines;
}

std::string ColModelChecks::slotNameNotice(const std::string& baseName)
{
    if (baseName.size() <= slotNameLength)
        return "";
    char line[512];
    std::snprintf(line, sizeof line,
                  "the output name %s has %zu characters; the game's collision file slots "
                  "hold %zu, so the name is cut when the file is registered",
                  shownName(baseName).c_str(), baseName.size(), slotNameLength);
    return line;
}
