#include "GTAColFileReader.h"

#include <algorithm>
#include <cstring>

#include "serial/RsString.h"

namespace {

// The bytes of one entry after its size field, read only where they are.
// Section offsets of COL2 and COL3 count from the size field, 4 bytes earlier.
class EntryBytes {
public:
    explicit EntryBytes(const std::vector<uint8_t>& entryBytes) : bytes(entryBytes) {}

    void copy(void* target, uint32_t at, uint32_t length, const char* what) const
    {
        if (uint64_t(at) + length > bytes.size())
            throw RsString("the %s (%u bytes at entry byte %u) run past the entry's end at %u", 128,
                           what, length, at + 8, uint32_t(bytes.size()) + 8);
        if (length)
            std::memcpy(target, bytes.data() + at, length);
    }
    template <typename T>
    T value(uint32_t at, const char* what) const
    {
        T result;
        copy(&result, at, sizeof result, what);
        return result;
    }
    // Index of a section offset in the bytes.
    uint32_t atOffset(uint32_t offset, const char* what) const
    {
        if (offset < 4)
            throw RsString("the %s offset %u lies before the entry's header", 64, what, offset);
        return offset - 4;
    }
    uint32_t size() const { return uint32_t(bytes.size()); }

private:
    const std::vector<uint8_t>& bytes;
};

// Reads `count` records at `at` into a model array.
template <typename Container>
void readArray(const EntryBytes& in, Container& array, uint32_t at, uint32_t count,
               const char* what)
{
    using Element = typename std::remove_pointer<decltype(array.data)>::type;
    uint64_t length = uint64_t(count) * sizeof(Element);
    if (at + length > in.size())
        throw RsString("the %s (%u of them at entry byte %u) run past the entry's end at %u", 128,
                       what, count, at + 8, in.size() + 8);
    array.release();
    array.allocateForOverwrite(count);
    in.copy(array.data, at, uint32_t(length), what);
}

struct Bounds {
    Box box;
    Sphere sphere;
};

// COL1: bounds (radius, centre, min, max), then counted arrays of spheres (radius,
// centre, surface), an unused section, boxes, float vertices and faces (three 32-bit
// indices and a surface).
void readCol1(const EntryBytes& in, ColModel& model)
{
    struct {
        float radius;
        Vertex center, min, max;
    } bounds = in.value<decltype(bounds)>(24, "bounds");
    model.boundingSphere = Sphere{bounds.center, bounds.radius};
    model.boundingBox = Box{bounds.min, bounds.max};

    uint32_t at = 64;
    uint32_t count = in.value<uint32_t>(at, "sphere count");
    struct Col1Sphere {
        float radius;
        Vertex center;
        ColSurface surface;
    };
    DataContainer<Col1Sphere> spheres;
    readArray(in, spheres, at + 4, count, "spheres");
    model.spheres.allocateForOverwrite(count);
    for (uint32_t i = 0; i < count; ++i) {
        ColObject<Sphere>& sphere = model.spheres.data[i];
        sphere.center = spheres.data[i].center;
        sphere.radius = spheres.data[i].radius;
        sphere.surface = spheres.data[i].surface;
    }
    at += 4 + 20 * count;
    if (uint32_t unused = in.value<uint32_t>(at, "count of the unused section"))
        throw RsString("the unused section of a COL1 entry holds %u elements", 64, unused);
    at += 4;
    count = in.value<uint32_t>(at, "box count");
    readArray(in, model.boxes, at + 4, count, "boxes");
    at += 4 + 28 * count;
    count = in.value<uint32_t>(at, "vertex count");
    readArray(in, model.vertices, at + 4, count, "vertices");
    at += 4 + 12 * count;
    count = in.value<uint32_t>(at, "face count");
    readArray(in, model.faces, at + 4, count, "faces");
}

// COL2 and COL3: bounds (min, max, centre, radius), 16-bit counts, flags and section
// offsets; COL3 adds the shadow mesh. The vertex count is not stored: the vertices
// reach up to the next section (or the entry's end).
void readCol23(const EntryBytes& in, ColModel& model, int version)
{
    Bounds bounds = in.value<Bounds>(24, "bounds");
    model.boundingBox = bounds.box;
    model.boundingSphere = bounds.sphere;
    struct {
        uint16_t spheres, boxes, faces;
        uint8_t lines, unused;
        uint32_t flags;
        uint32_t sphereOffset, boxOffset, lineOffset, vertexOffset, faceOffset, planeOffset;
    } header = in.value<decltype(header)>(64, "header");
    static_assert(sizeof header == 36, "COL2 counts, flags and offsets are 36 bytes");
    struct {
        uint32_t faces, vertexOffset, faceOffset;
    } shadow = {0, 0, 0};
    if (version == 3)
        shadow = in.value<decltype(shadow)>(100, "shadow mesh header");

    if (header.spheres)
        readArray(in, model.spheres, in.atOffset(header.sphereOffset, "sphere"), header.spheres,
                  "spheres");
    if (header.boxes)
        readArray(in, model.boxes, in.atOffset(header.boxOffset, "box"), header.boxes, "boxes");
    if (header.faces == 0)
        return;

    uint32_t faceAt = in.atOffset(header.faceOffset, "face");
    DataContainer<ColFaceData> faces;
    readArray(in, faces, faceAt, header.faces, "faces");
    model.faces.allocateForOverwrite(header.faces);
    for (uint32_t i = 0; i < header.faces; ++i) {
        const ColFaceData& face = faces.data[i];
        model.faces.data[i] = ColFace{face.a, face.b, face.c, ColSurface{face.material, 0, 0, face.light}};
    }

    // Face groups lie before the faces, their count in the 4 bytes just before them.
    uint32_t sectionEnd = in.size();
    std::vector<uint32_t> starts = {faceAt};
    if (header.flags & 8) {
        uint32_t groups = in.value<uint32_t>(faceAt - std::min(faceAt, 4u), "face group count");
        if (uint64_t(groups) * 28 + 4 > faceAt)
            throw RsString("the face groups (%u of them) lie before the entry's start", 64, groups);
        uint32_t groupAt = faceAt - 4 - groups * 28;
        readArray(in, model.faceGroups, groupAt, groups, "face groups");
        starts.push_back(groupAt);
    }
    for (uint32_t offset : {header.sphereOffset, header.boxOffset, header.lineOffset,
                            header.planeOffset, shadow.vertexOffset, shadow.faceOffset})
        if (offset >= 4)
            starts.push_back(offset - 4);
    uint32_t vertexAt = in.atOffset(header.vertexOffset, "vertex");
    for (uint32_t start : starts)
        if (start > vertexAt)
            sectionEnd = std::min(sectionEnd, start);
    if (vertexAt > sectionEnd)
        throw RsString("the vertex offset %u lies past the entry's end", 64, header.vertexOffset);
    uint32_t vertexCount = (sectionEnd - vertexAt) / 6;
    DataContainer<FixPointVector<3, 128>> vertices;
    readArray(in, vertices, vertexAt, vertexCount, "vertices");
    model.vertices.allocateForOverwrite(vertexCount);
    const float scale = FixPointVector<3, 128>::scale;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const FixPointVector<3, 128>& v = vertices.data[i];
        model.vertices.data[i] = Vertex{v.x / scale, v.y / scale, v.z / scale};
    }
}

// Each byte equals the one after it and the first is zero: one pass of the C
// runtime's memcmp, fast even in a build without optimisation.
bool isZero(const uint8_t* bytes, size_t length)
{
    return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

// Whether the rest of the stream holds zeros only. Padding may be as large as the
// file itself: it is read in pieces of a fixed size, never whole, and the scan
// stops at the first piece that holds anything else.
bool onlyZerosLeft(RsInStream& stream)
{
    constexpr uint32_t pieceSize = 64 * 1024;
    std::vector<uint8_t> piece(std::min(stream.remaining(), pieceSize));
    while (uint32_t left = stream.remaining()) {
        uint32_t length = std::min(left, pieceSize);
        stream.read(piece.data(), length);
        if (!isZero(piece.data(), length))
            return false;
    }
    return true;
}

} // namespace

GTAColFileReader::GTAColFileReader(const char* path) : ColFileReader(path) {}

GTAColFileReader::GTAColFileReader(RsInStream& in) : ColFileReader(in) {}

int GTAColFileReader::versionOf(const uint8_t fourCC[4])
{
    if (std::memcmp(fourCC, "COLL", 4) == 0)
        return 1;
    if (std::memcmp(fourCC, "COL2", 4) == 0)
        return 2;
    if (std::memcmp(fourCC, "COL3", 4) == 0)
        return 3;
    return 0;
}

bool GTAColFileReader::readNext(ColModel& model)
{
    uint32_t offset = stream.tell();
    uint32_t left = stream.remaining();
    if (left == 0)
        return false;
    // Archives pad files with zeros: zeros up to the end end the file, while zeros
    // followed by anything else are a damaged entry.
    std::vector<uint8_t> head(std::min<uint32_t>(left, 8));
    stream.read(head.data(), uint32_t(head.size()));
    if (isZero(head.data(), head.size()) && onlyZerosLeft(stream))
        return false;
    if (head.size() < 8)
        throw RsString("the file ends inside an entry's FourCC and size", 64);
    struct {
        uint8_t fourCC[4];
        uint32_t size;
    } start;
    static_assert(sizeof start == 8, "FourCC and size are 8 bytes");
    std::memcpy(&start, head.data(), 8);
    int version = versionOf(start.fourCC);
    if (version == 0)
        throw RsString("unknown entry type %02x %02x %02x %02x", 64, start.fourCC[0],
                       start.fourCC[1], start.fourCC[2], start.fourCC[3]);
    if (start.size > stream.remaining())
        throw RsString("the entry's size %u runs past the end of the file (%u bytes left)", 96,
                       start.size, stream.remaining());
    entry.resize(start.size);
    if (start.size)
        stream.read(entry.data(), start.size);

    EntryBytes in(entry);
    char name[23] = {};
    in.copy(name, 0, 22, "name and model id");
    ColModel read;
    read.name = RsString(name);
    uint16_t modelId = in.value<uint16_t>(22, "name and model id");
    if (version == 1)
        readCol1(in, read);
    else
        readCol23(in, read, version);
    model.swap(read);
    last = ColEntryFacts{version, modelId, offset, start.size + 8};
    return true;
}
