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
// usual cause in converted files, where the axis rule turns a sorted source box into
// one whose y minimum lies above its maximum.
std::string boundsText(const ColModelChecks::Finding& finding)
{
    const bool one = finding.count == 1;
    char inverted[96] = "";
    if (finding.invertedBoxes && one)
        std::snprintf(inverted, sizeof inverted,
                      " (its box's minimum lies above its maximum)");
    else if (finding.invertedBoxes)
        std::snprintf(inverted, sizeof inverted,
                      " (%u of them with a box whose minimum lies above its maximum)",
                      unsigned(finding.invertedBoxes));
    char text[256];
    std::snprintf(text, sizeof text,
                  pluralText(finding.count,
                             "%u model has vertices, spheres or boxes outside its bounds, by up "
                             "to %.3f m%s; the game misses them in collision tests",
                             "%u models have vertices, spheres or boxes outside their bounds, by "
                             "up to %.3f m%s; the game misses them in collision tests"),
                  unsigned(finding.count), double(finding.amount), inverted);
    return text;
}

// A name the game reads only in part may also be longer than the entry holds: one
// notice says both.
std::string longNameText(const ColModelChecks::Finding& finding)
{
    char text[320];
    const char* one = finding.cutNames
                          ? "%u model name has more than %zu characters and runs into the "
                            "model id (the game reads at most %zu)"
                          : "%u model name has more than %zu characters and runs into the "
                            "model id; the game reads at most %zu";
    const char* many = finding.cutNames
                           ? "%u model names have more than %zu characters and run into the "
                             "model id (the game reads at most %zu)"
                           : "%u model names have more than %zu characters and run into the "
                             "model id; the game reads at most %zu";
    int length = std::snprintf(text, sizeof text, pluralText(finding.count, one, many),
                               unsigned(finding.count), ColModelChecks::gameNameLength,
                               ColModelChecks::gameNameLength);
    if (finding.cutNames && length > 0 && size_t(length) < sizeof text) {
        const bool all = finding.cutNames == finding.count;
        if (all && finding.count == 1)
            std::snprintf(text + length, sizeof text - length,
                          "; it has more than %zu and was cut to its first %zu when written",
                          ColModelChecks::storedNameLength, ColModelChecks::storedNameLength);
        else
            std::snprintf(text + length, sizeof text - length,
                          pluralText(finding.cutNames,
                                     "; %u of them has more than %zu and was cut to its first "
                                     "%zu when written",
                                     "; %u of them have more than %zu and were cut to their first "
                                     "%zu when written"),
                          unsigned(finding.cutNames), ColModelChecks::storedNameLength,
                          ColModelChecks::storedNameLength);
    }
    return text;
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
    const size_t nameLength = std::strlen(model.name.c_str());
    if (nameLength > gameNameLength) {
        found(longName, model);
        if (nameLength > storedNameLength)
            ++findings[longName].cutNames;
    }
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

std::vector<CheckNotice> ColModelChecks::checkNotices() const
{
    // Each text says what the game does with the finding, the count first; the topic
    // names it in the counts of a run ("3 outputs with long model names").
    static const struct {
        const char* one;
        const char* many;
        const char* topic;
    } says[kindCount] = {
        {"", "", "long model names"}, // longNameText
        {"%u model name repeats an earlier name of this file, ignoring letter case; the game "
         "keeps only the entry loaded last",
         "%u model names repeat an earlier name of this file, ignoring letter case; the game "
         "keeps only the entry loaded last",
         "model names repeated within the file"},
        {"", "", "models outside their bounds"}, // boundsText
        {"%u face refers to a vertex its model does not have; the game reads outside the "
         "vertex array",
         "%u faces refer to a vertex their model does not have; the game reads outside the "
         "vertex array",
         "faces that refer to missing vertices"},
        {"%u face is degenerate (two equal corners or no area) and collides with nothing",
         "%u faces are degenerate (two equal corners or no area) and collide with nothing",
         "degenerate faces"},
        {"%u model has no spheres, boxes or faces and collides with nothing",
         "%u models have no spheres, boxes or faces and collide with nothing",
         "models that collide with nothing"},
    };
    std::vector<CheckNotice> notices;
    for (int kind = 0; kind < kindCount; ++kind) {
        const Finding& finding = findings[kind];
        if (finding.count == 0)
            continue;
        CheckNotice notice;
        if (kind == outsideBounds) {
            notice.text = boundsText(finding);
        } else if (kind == longName) {
            notice.text = longNameText(finding);
        } else {
            char text[256];
            std::snprintf(text, sizeof text,
                          pluralText(finding.count, says[kind].one, says[kind].many),
                          unsigned(finding.count));
            notice.text = text;
        }
        notice.hasModel = true;
        notice.firstModel = shownName(finding.firstModel);
        notice.topic = says[kind].topic;
        notices.push_back(std::move(notice));
    }
    return notices;
}

std::vector<std::string> ColModelChecks::notices() const
{
    std::vector<std::string> lines;
    for (const CheckNotice& notice : checkNotices())
        lines.push_back(notice.line());
    return lines;
}

CheckNotice ColModelChecks::slotNameNotice(const std::string& baseName)
{
    CheckNotice notice;
    if (baseName.size() <= slotNameLength)
        return notice;
    char line[512];
    std::snprintf(line, sizeof line,
                  "the output name \"%s\" has %zu characters; the game's collision file slots "
                  "hold %zu, so the name is cut when the file is registered",
                  shownName(baseName).c_str(), baseName.size(), slotNameLength);
    notice.text = line;
    notice.topic = "names too long for the game's file slots";
    return notice;
}
