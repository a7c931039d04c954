#include "ColModelChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ColModelScan.h"
#include "ElementConversion.h"
#include "FaceDensity.h"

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

// The bounds text says by how much, and how many boxes are the wrong way round: the
// usual cause in files that turned a sorted source box into target axes without
// ordering its corners (the axis rule puts its y minimum above its maximum), and
// then the remedy the caller names.
std::string boundsText(const ColModelChecks::Finding& finding, const std::string& remedy)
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
    return remedy.empty() ? std::string(text) : text + ("; " + remedy);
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

// The dense notice says where the first spot is, in metres in the model's axes.
std::string denseText(const ColModelChecks::Finding& finding)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  pluralText(finding.count,
                             "%u model has a place where a car's sphere (%.1f m) touches more "
                             "than %u of its faces, at (%.2f, %.2f, %.2f) m; the game gathers at "
                             "most %u, so vehicles there may fall through",
                             "%u models have places where a car's sphere (%.1f m) touches more "
                             "than %u of their faces, the first at (%.2f, %.2f, %.2f) m; the game "
                             "gathers at most %u, so vehicles there may fall through"),
                  unsigned(finding.count), double(FaceDensity::carRadius),
                  unsigned(FaceDensity::gatheredFaces), double(finding.where.x),
                  double(finding.where.y), double(finding.where.z),
                  unsigned(FaceDensity::gatheredFaces));
    return text;
}

// The names of the slots that San Andreas marks as interiors when it registers a
// collision file (its name without ".col"): it loads their collision only while
// the player is inside an interior. The game compares the names as they are.
bool isInteriorSlotName(const std::string& name)
{
    static const char* const prefixes[] = {"int_la",   "int_sf",   "int_veg",  "int_cont",
                                           "gen_int1", "gen_int2", "gen_int3", "gen_int4",
                                           "gen_int5", "gen_intb", "savehous", "levelmap",
                                           "stadint"};
    for (const char* prefix : prefixes)
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return name == "props" || name == "props2";
}

} // namespace

bool ColModelChecks::withinOrigin(const ColModelScan::Reach& reach, float radius)
{
    float squared = 0;
    for (int axis = 0; axis < 3; ++axis)
        squared += std::max(reach.low[axis] * reach.low[axis], reach.high[axis] * reach.high[axis]);
    return squared < radius * radius;
}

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

void ColModelChecks::append(const ColModelChecks& later)
{
    for (int kind = 0; kind < kindCount; ++kind) {
        if (kind == repeatedName)
            continue;
        Finding& finding = findings[kind];
        const Finding& more = later.findings[kind];
        if (more.count == 0)
            continue;
        if (finding.count == 0) {
            finding.firstModel = more.firstModel;
            finding.where = more.where;
        }
        finding.count += more.count;
        finding.amount = std::max(finding.amount, more.amount);
        finding.invertedBoxes += more.invertedBoxes;
        finding.cutNames += more.cutNames;
    }
    // A name repeats when any earlier model of the whole file has it.
    for (const std::string& name : later.names()) {
        if (seenBefore(name)) {
            Finding& repeated = findings[repeatedName];
            if (repeated.count++ == 0)
                repeated.firstModel = name;
        }
    }
}

std::vector<std::string> ColModelChecks::names() const
{
    std::vector<std::string> list;
    list.reserve(modelCount);
    for (const char* name = modelNames.c_str(); list.size() < modelCount;
         name += list.back().size() + 1)
        list.emplace_back(name);
    return list;
}

void ColModelChecks::forgetSeenNames()
{
    std::unordered_set<std::string>().swap(seenNames);
    seenNamesForgotten = true;
}

void ColModelChecks::recallSeenNames()
{
    seenNamesForgotten = false;
    for (const std::string& name : names())
        seenNames.insert(lowerCase(name));
}

bool ColModelChecks::seenBefore(const std::string& name)
{
    if (seenNamesForgotten)
        recallSeenNames();
    modelNames.append(name.c_str(), name.size() + 1);
    ++modelCount;
    return !seenNames.insert(lowerCase(name)).second;
}

void ColModelChecks::checkName(const ColModel& model)
{
    const size_t nameLength = std::strlen(model.name.c_str());
    if (nameLength > gameNameLength) {
        found(longName, model);
        if (nameLength > storedNameLength)
            ++findings[longName].cutNames;
    }
    if (seenBefore(model.name.c_str()))
        found(repeatedName, model);
}

void ColModelChecks::checkBounds(const ColModel& model, const ColModelScan::Reach& vertexReach)
{
    float outside = distanceOutsideBounds(model, vertexReach);
    if (outside > boundsTolerance) {
        found(outsideBounds, model);
        Finding& finding = findings[outsideBounds];
        finding.amount = std::max(finding.amount, outside);
        const Box& box = model.boundingBox;
        if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
            ++finding.invertedBoxes;
    }
}

void ColModelChecks::check(const ColModel& model, bool packed)
{
    checkName(model);

    // Each vertex as the game sees it, made once in one pass that also measures how
    // far the vertices reach: the faces share their corners. Small models, most of
    // those of a level set, are packed into a block on the stack, larger ones into
    // a block of their own.
    const uint32_t vertexCount = model.vertices.count;
    constexpr size_t stackFloats = 4096; // 16 KiB: 1,364 vertices
    float stackBlock[stackFloats];
    std::unique_ptr<float[]> ownBlock;
    const float* vertices = vertexCount ? &model.vertices.data->x : nullptr;
    ColModelScan::Reach reach = ColModelScan::noReach();
    if (packed && vertexCount) {
        const size_t floats = 3 * size_t(vertexCount) + ColModelScan::storedPadding;
        float* stored = stackBlock;
        if (floats > stackFloats) {
            ownBlock.reset(new float[floats]);
            stored = ownBlock.get();
        }
        reach = ColModelScan::packVertices(stored, model.vertices.data, vertexCount,
                                           model.boundingSphere.center);
        vertices = stored;
    } else if (vertexCount) {
        reach = ColModelScan::measureVertices(model.vertices.data, vertexCount,
                                              model.boundingSphere.center);
    }
    checkBounds(model, reach);
    checkFaces(model, vertices, packed);
    // A face's plane lies no farther from the origin than any of its corners, so
    // where every packed vertex lies within 255 m of the origin no plane reaches
    // 256 m, float rounding included, and the pass over the planes finds nothing.
    if (!(packed && vertexCount && withinOrigin(reach, 255.0f)))
        checkFacePlanes(model, vertices);
    // The groups of a file from elsewhere are checked, not trusted.
    checkFaceCount(model, false);
    if (model.faceGroups.count)
        checkFaceGroups(model);
    if (model.spheres.count == 0 && model.boxes.count == 0 && model.faces.count == 0)
        found(nothingToCollide, model);
}

void ColModelChecks::check(const ColModel& model, const ColModelScan::StoredGeometry& stored)
{
    checkName(model);
    const uint32_t vertexCount = stored.vertexCount;
    const ColModelScan::Reach reach =
        vertexCount ? ColModelScan::measureStored(stored.vertices, vertexCount,
                                                  model.boundingSphere.center)
                    : ColModelScan::noReach();
    checkBounds(model, reach);
    tellFaceCounts(model, ColModelScan::countStoredFaces(stored.faces, stored.faceCount,
                                                         stored.vertices, vertexCount));
    // As in the other check: only a model reaching 255 m from its origin can have a
    // far plane. Its vertices are then read back to metres, as the game sees them.
    if (vertexCount && !withinOrigin(reach, 255.0f)) {
        std::unique_ptr<float[]> metres(new float[3 * size_t(vertexCount)]);
        const int16_t* components = &stored.vertices->x;
        for (size_t i = 0; i < 3 * size_t(vertexCount); ++i)
            metres[i] = components[i] / FixPointVector<3, 128>::scale;
        checkFacePlanes(model, metres.get());
    }
    // The face groups of a converted model are sound by construction; only the
    // model's size is checked. The density is measured on the model's own vertices,
    // within 1/128 m of the packed ones.
    checkFaceCount(model, true);
    if (model.spheres.count == 0 && model.boxes.count == 0 && model.faces.count == 0)
        found(nothingToCollide, model);
}

void ColModelChecks::checkFaceCount(const ColModel& model, bool soundGroups)
{
    if (model.faces.count > cameraFaces)
        found(cameraFaceLimit, model);
    FaceDensity::Spot spot;
    if (FaceDensity::findDenseSpot(model.vertices.data, model.vertices.count, model.faces.data,
                                   model.faces.count, soundGroups ? model.faceGroups.data : nullptr,
                                   soundGroups ? model.faceGroups.count : 0, spot)) {
        if (findings[denseFaces].count == 0)
            findings[denseFaces].where = spot.at;
        found(denseFaces, model);
    }
}

// The game tries the faces of each group whose box a sphere meets, from its start
// to its end face; a face outside every group is never tried, one outside its
// group's box is tried only where the box happens to reach, and a group past the
// last face reads memory that holds no face.
void ColModelChecks::checkFaceGroups(const ColModel& model)
{
    const uint32_t faceCount = model.faces.count, vertexCount = model.vertices.count;
    std::vector<bool> grouped(faceCount, false);
    uint32_t past = 0, missing = 0;
    for (uint32_t g = 0; g < model.faceGroups.count; ++g) {
        const FaceGroup& group = model.faceGroups.data[g];
        if (group.endFace >= faceCount || group.startFace > group.endFace) {
            ++past;
            continue;
        }
        bool holds = true;
        for (uint32_t i = group.startFace; i <= group.endFace; ++i) {
            grouped[i] = true;
            const ColFace& face = model.faces.data[i];
            for (uint32_t index : {face.a, face.b, face.c}) {
                if (index >= vertexCount)
                    continue; // told as a bad index
                const Vertex& v = model.vertices.data[index];
                holds = holds && v.x >= group.min.x && v.x <= group.max.x && v.y >= group.min.y &&
                        v.y <= group.max.y && v.z >= group.min.z && v.z <= group.max.z;
            }
        }
        if (!holds)
            ++missing;
    }
    const uint32_t ungrouped = uint32_t(std::count(grouped.begin(), grouped.end(), false));
    if (ungrouped)
        found(ungroupedFace, model, ungrouped);
    if (missing)
        found(groupBoxMisses, model, missing);
    if (past)
        found(groupPastFaces, model, past);
}

float ColModelChecks::distanceOutsideBounds(const ColModel& model,
                                            const ColModelScan::Reach& vertexReach) const
{
    float outside = 0;
    auto reach = [&](const Vertex& point, float radius) {
        outside = std::max({outside, beyondBox(model.boundingBox, point, radius),
                            beyondSphere(model.boundingSphere, point, radius)});
    };
    // The vertices, the bulk of a model, by what the vertex pass found: they are
    // points, so the one furthest from the sphere's centre is found by its squared
    // distance and needs a single root, and since a float difference only grows as
    // its operands move apart, the vertex that reaches furthest beyond a side of the
    // box is the lowest or the highest on that axis. The result is the same as
    // point by point.
    if (model.vertices.count) {
        const Box& box = model.boundingBox;
        const float* low = vertexReach.low;
        const float* high = vertexReach.high;
        float boxReach = std::max({0.0f, box.min.x - low[0], high[0] - box.max.x,
                                   box.min.y - low[1], high[1] - box.max.y,
                                   box.min.z - low[2], high[2] - box.max.z});
        outside = std::max({outside, boxReach,
                            std::sqrt(vertexReach.furthestSquared) - model.boundingSphere.radius});
    }
    for (uint32_t i = 0; i < model.spheres.count; ++i)
        reach(model.spheres.data[i].center, model.spheres.data[i].radius);
    for (uint32_t i = 0; i < model.boxes.count; ++i) {
        reach(model.boxes.data[i].min, 0);
        reach(model.boxes.data[i].max, 0);
    }
    return outside;
}

void ColModelChecks::checkFaces(const ColModel& model, const float* vertices, bool packed)
{
    const uint32_t faceCount = model.faces.count, vertexCount = model.vertices.count;
    ColModelScan::FaceCounts counts;
    if (vertexCount == 0)
        counts.badIndices = faceCount; // no index is below 0
    else if (packed)
        counts = ColModelScan::countPackedFaces(model.faces.data, faceCount, vertices, vertexCount);
    else
        counts = ColModelScan::countFacesScalar(model.faces.data, faceCount, vertices, vertexCount);
    tellFaceCounts(model, counts);
}

void ColModelChecks::tellFaceCounts(const ColModel& model, const ColModelScan::FaceCounts& counts)
{
    if (counts.badIndices)
        found(badFaceIndex, model, counts.badIndices);
    if (counts.degenerate)
        found(degenerateFace, model, counts.degenerate);
}

// The game caches each face's plane with its distance from the model's origin in a
// signed 16-bit field of 1/128 m: a plane 256 m or more away is stored wrapped, and
// the line tests (bullets, the ground probes of peds and cars) miss the face. The
// plane is made as the game makes it: the normal of (c - a) x (b - a), normalised,
// and its dot product with corner a.
void ColModelChecks::checkFacePlanes(const ColModel& model, const float* vertices)
{
    uint32_t far = 0;
    const uint32_t vertexCount = model.vertices.count;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount)
            continue; // told as a bad index
        const float *a = vertices + 3 * size_t(face.a), *b = vertices + 3 * size_t(face.b),
                    *c = vertices + 3 * size_t(face.c);
        float ux = c[0] - a[0], uy = c[1] - a[1], uz = c[2] - a[2];
        float vx = b[0] - a[0], vy = b[1] - a[1], vz = b[2] - a[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 0))
            continue; // degenerate: told as such
        float distance = (a[0] * nx + a[1] * ny + a[2] * nz) / length;
        bool clamped;
        packFixPoint(distance, clamped);
        if (clamped)
            ++far;
    }
    if (far)
        found(farPlane, model, far);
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
        {"%u face lies in a plane 256 m or more from its model's origin; the game's line "
         "tests miss it",
         "%u faces lie in planes 256 m or more from their model's origin; the game's line "
         "tests miss them",
         "faces 256 m or more from the origin"},
        {"", "", "faces too dense for vehicles"}, // denseText
        {"%u model has more than 32767 faces; the game's camera reads the faces from 32767 on "
         "as back faces and tests the wrong ones",
         "%u models have more than 32767 faces; the game's camera reads the faces from 32767 "
         "on as back faces and tests the wrong ones",
         "models too large for the camera's tests"},
        {"%u face lies in no face group; the game's sphere tests never try it",
         "%u faces lie in no face group; the game's sphere tests never try them",
         "faces in no face group"},
        {"%u face group has a box that does not hold all its faces; the game's sphere tests "
         "miss the faces outside it",
         "%u face groups have boxes that do not hold all their faces; the game's sphere tests "
         "miss the faces outside them",
         "face groups whose boxes miss their faces"},
        {"%u face group reaches past the last face; the game reads faces that do not exist",
         "%u face groups reach past the last face; the game reads faces that do not exist",
         "face groups past the last face"},
    };
    std::vector<CheckNotice> notices;
    for (int kind = 0; kind < kindCount; ++kind) {
        const Finding& finding = findings[kind];
        if (finding.count == 0)
            continue;
        CheckNotice notice;
        if (kind == outsideBounds) {
            notice.text = boundsText(finding, boundsRemedy);
        } else if (kind == longName) {
            notice.text = longNameText(finding);
        } else if (kind == denseFaces) {
            notice.text = denseText(finding);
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

CheckNotice ColModelChecks::interiorSlotNotice(const std::string& baseName)
{
    CheckNotice notice;
    if (!isInteriorSlotName(baseName))
        return notice;
    char line[512];
    std::snprintf(line, sizeof line,
                  "the output name \"%s\" is one the game registers as an interior's collision "
                  "file slot: it loads its collision only inside interiors, never outdoors",
                  shownName(baseName).c_str());
    notice.text = line;
    notice.topic = "names the game loads only inside interiors";
    return notice;
}
