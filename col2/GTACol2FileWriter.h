#pragma once

#include <cstdint>

#include "GTAColFileWriter.h"
#include "collision/ColModelScan.h"
#include "serial/RsContainer.h"
#include "serial/Serializable.h"

// COL2: each entry is "COL2", a size, a 24-byte name, the 76-byte header and the
// sections (spheres, boxes, vertices, padding, face groups and their count, faces).
class GTACol2FileWriter : public GTAColFileWriter {
public:
    using GTAColFileWriter::GTAColFileWriter;

    // The face-group count of an entry; present only when there are face groups.
    class FaceGroupCount final : public SerializableObject {
    public:
        explicit FaceGroupCount(uint32_t n) : count(n) {}
        uint32_t count;
        void load(RsInStream&) override {}
        void store(RsOutStream& out) const override;
        uint32_t byteSize() const override { return count ? 4 : 0; }
    };

    // Appends one entry. A model that COL2 cannot hold (more than 65535 spheres,
    // boxes or faces, or a face index above 65535) is refused before any byte of it
    // is written.
    void writeModel(const ColModel& model) override;
    void writeEntry(const char* name, const PtrArray<SerializableObject>& parts);

    // Bytes of the entries written so far.
    uint64_t bytesWritten() const { return writtenBytes; }
    // What was stored with loss so far, for the batch run to report.
    uint64_t clampedComponents() const { return clampedComponentCount; }

    // The vertices and faces of the entry written last as they were stored, for the
    // game checks; valid until the next writeModel.
    ColModelScan::StoredGeometry stored() const;

private:
    // Blocks that hold the packed vertices and faces of the entry being written,
    // grown to the largest entry of the file and reused for the next.
    DataContainer<FixPointVector<3, 128>> vertexBlock;
    DataContainer<ColFaceData> faceBlock;
    uint32_t storedVertices = 0, storedFaces = 0;

    uint64_t writtenBytes = 0;
    uint64_t clampedComponentCount = 0;
};
