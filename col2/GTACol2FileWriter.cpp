#include "GTACol2FileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ColDataHeader.h"
#include "collision/ElementConversion.h"
#include "serial/FourCCString.h"
#include "serial/RsErrors.h"
#include "serial/RsString.h"

namespace {

constexpr uint32_t col2Limit = 65535;
constexpr uint32_t nameFieldSize = 24;
// Offsets count from the size field; the first section starts at entry byte 108.
constexpr uint32_t firstSectionOffset = 104;

// The messages name the model by at most 64 characters of its name, which comes
// from the source file and may be of any length.
void requireCol2Count(const ColModel& model, uint32_t n, const char* what)
{
    if (n > col2Limit)
        throwCol2CountTooLarge(model.name.c_str(), n, what);
}

// The 16-bit fields of COL2 would silently keep only the low bits of larger values.
void requireCol2Counts(const ColModel& model)
{
    requireCol2Count(model, model.spheres.count, "spheres");
    requireCol2Count(model, model.boxes.count, "boxes");
    requireCol2Count(model, model.faces.count, "faces");
}

// Finds the highest face index for the message; packing has already seen that one
// index is too large.
[[noreturn]] void refuseFaceIndex(const ColModel& model)
{
    uint32_t highest = 0;
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColFace& face = model.faces.data[i];
        highest = std::max(highest, std::max(face.a, std::max(face.b, face.c)));
    }
    throwCol2FaceIndexTooLarge(model.name.c_str(), highest);
}

// A section stored from a block the writer keeps.
class BlockPart final : public SerializableObject {
public:
    BlockPart(const void* start, uint32_t size) : bytes(start), byteCount(size) {}
    void load(RsInStream&) override {}
    void store(RsOutStream& out) const override
    {
        if (byteCount)
            out.write(bytes, byteCount);
    }
    uint32_t byteSize() const override { return byteCount; }

private:
    const void* bytes;
    uint32_t byteCount;
};

// The sections of one entry in file order, each a part that knows the bytes it
// stores: the header's offsets are taken from those sizes as the parts are laid
// down, so that the header and the bytes written follow one layout.
struct EntrySections {
    const SerializableObject& spheres;
    const SerializableObject& boxes;
    const SerializableObject& vertices;
    const SerializableObject& padding;
    const SerializableObject& faceGroups;
    const SerializableObject& faceGroupCount;
    const SerializableObject& faces;
};

ColDataHeader buildHeader(const ColModel& model, const EntrySections& sections)
{
    const uint32_t S = model.spheres.count, B = model.boxes.count, F = model.faces.count,
                   G = model.faceGroups.count;
    ColDataHeader header;
    header.version = '2';
    header.block.boundingBox = model.boundingBox;
    header.block.boundingSphere = model.boundingSphere;

    uint32_t p = firstSectionOffset;
    header.block.sphereCount = static_cast<uint16_t>(S);
    if (S > 0)
        header.block.sphereOffset = p;
    p += sections.spheres.byteSize();
    header.block.boxCount = static_cast<uint16_t>(B);
    if (B > 0)
        header.block.boxOffset = p;
    p += sections.boxes.byteSize();
    if (F > 0) {
        header.block.faceCount = static_cast<uint16_t>(F);
        header.block.vertexOffset = p;
        header.block.flags = ColDataHeader::notEmpty;
        if (G > 0)
            header.block.flags |= ColDataHeader::hasFaceGroups;
    } else if (S > 0 || B > 0) {
        header.block.flags = ColDataHeader::notEmpty;
    }
    p += sections.vertices.byteSize() + sections.padding.byteSize() +
         sections.faceGroups.byteSize() + sections.faceGroupCount.byteSize();
    if (F > 0)
        header.block.faceOffset = p;
    return header;
}

} // namespace

void GTACol2FileWriter::FaceGroupCount::store(RsOutStream& out) const
{
    if (count)
        out.write(&count, 4);
}

void GTACol2FileWriter::writeModel(const ColModel& model)
{
    requireCol2Counts(model);

    // Every part is built, and the model checked, before the first byte of the
    // entry is written.
    const uint32_t F = model.faces.count, V = model.vertices.count;
    storedVertices = storedFaces = 0;
    if (F > faceBlock.count) {
        faceBlock.release();
        faceBlock.allocateForOverwrite(F);
    }
    if (packFaces(faceBlock.data, model.faces.data, F) > col2Limit)
        refuseFaceIndex(model);
    DataContainer<ColObject<Sphere>> spheres(model.spheres);
    DataContainer<ColObject<Box>> boxes(model.boxes);
    // One vertex more than the entry has, of zeros: the padding the face pass of the
    // checks reads past the last vertex.
    if (V >= vertexBlock.count) {
        vertexBlock.release();
        vertexBlock.allocateForOverwrite(V + 1);
    }
    clampedComponentCount += packFixPoints(vertexBlock.data, model.vertices.data, V);
    vertexBlock.data[V] = FixPointVector<3, 128>{0, 0, 0};
    BlockPart vertices(vertexBlock.data, V * uint32_t(sizeof(FixPointVector<3, 128>)));
    BlockPart faces(faceBlock.data, F * uint32_t(sizeof(ColFaceData)));
    DataContainer<FaceGroup> faceGroups(model.faceGroups);
    OptionalPadding padding(model.vertices.count % 2 != 0);
    FaceGroupCount faceGroupCount(model.faceGroups.count);

    ColDataHeader header = buildHeader(
        model, {spheres, boxes, vertices, padding, faceGroups, faceGroupCount, faces});
    PtrArray<SerializableObject> parts{&header,     &spheres,        &boxes, &vertices,
                                       &padding,    &faceGroups,     &faceGroupCount,
                                       &faces};
    writeEntry(model.name.c_str(), parts);
    storedVertices = V;
    storedFaces = F;
}

ColModelScan::StoredGeometry GTACol2FileWriter::stored() const
{
    ColModelScan::StoredGeometry geometry;
    geometry.vertices = vertexBlock.data;
    geometry.vertexCount = storedVertices;
    geometry.faces = faceBlock.data;
    geometry.faceCount = storedFaces;
    return geometry;
}

void GTACol2FileWriter::writeEntry(const char* name, const PtrArray<SerializableObject>& parts)
{
    uint32_t size = nameFieldSize;
    for (uint32_t i = 0; i < parts.count; ++i)
        size += parts.data[i]->byteSize();

    struct {
        char fourCC[4];
        uint32_t size;
    } start = {{'C', 'O', 'L', '2'}, size};
    static_assert(sizeof start == 8, "FourCC and size are 8 bytes");
    stream.write(&start, sizeof start);

    // At most 23 characters and the terminating zero; the rest of a longer name is
    // dropped (the game checks tell the user of it).
    char nameField[nameFieldSize] = {};
    std::snprintf(nameField, sizeof nameField, "%s", name);
    stream.write(nameField, sizeof nameField);

    for (uint32_t i = 0; i < parts.count; ++i)
        parts.data[i]->store(stream);
    writtenBytes += sizeof start + size;
}
