// libFuzzer target: arbitrary bytes through the whole conversion, as the batch run
// drives it: VXColFileReader over the bytes, readNext until it returns false, each
// model written as a COL2 entry by GTACol2FileWriter into memory.
//
// A refusal (an RsString) is the expected end of a damaged file. Everything else is
// a finding: a crash, a sanitizer report, any other exception, an entry whose bytes
// disagree with its model, an input that takes a second, and a heap block or a heap
// total beyond HeapBudget::perInputByte x the input size (+ HeapBudget::allowance).
//
// fuzz/run builds this target and runs it; its libFuzzer options are
//   -max_len=16384         inputs up to 16 KiB (room for hundreds of elements)
//   -timeout=1             one input taking a second or more is a finding
//   -rss_limit_mb=512      the process as a whole
//   -malloc_limit_mb=1     one block of 64 x max_len; the per-input budget
//                          (HeapBudget.h) is the finer check, relative to each
//                          input's own size
//   -max_total_time=N      the session length in seconds (argument of fuzz/run)
// Any other libFuzzer option can be added after the seconds: fuzz/run 60 -jobs=4.

#include "FuzzBody.h"
#include "HeapBudget.h"

#include <cstring>

#include "col2/GTACol2FileWriter.h"
#include "collision/ColModel.h"
#include "collision/ElementConversion.h"
#include "collision/FaceGrouping.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"

namespace {

// Bytes that one source entry takes: the name in 4-byte groups (the text, its zero
// and the rest of that group), the 40-byte bounds, five counts and the elements.
unsigned long long sourceEntryBytes(const ColModel& model)
{
    unsigned long long nameBytes = (std::strlen(model.name.c_str()) / 4 + 1) * 4;
    return nameBytes + 40 + 5 * 4 + 20ull * model.spheres.count + 24ull * model.lines.count +
           28ull * model.boxes.count + 12ull * model.vertices.count + 12ull * model.faces.count;
}

// The size field of a COL2 entry: name field, rest of the header and every section.
unsigned long long col2SizeField(const ColModel& model)
{
    unsigned long long vertices = 6ull * model.vertices.count + (model.vertices.count % 2 ? 2 : 0);
    unsigned long long groups = model.faceGroups.count ? 28ull * model.faceGroups.count + 4 : 0;
    return 24 + 76 + 20ull * model.spheres.count + 28ull * model.boxes.count + vertices + groups +
           8ull * model.faces.count;
}

// The face groups the game's sphere tests go by: none up to largestUngrouped faces;
// above, every face in exactly one group, the groups in face order, each box
// holding its faces' corners as they are stored.
void checkFaceGroups(const ColModel& model)
{
    const uint32_t faceCount = model.faces.count;
    if (model.faceGroups.count == 0)
        return;
    if (faceCount <= FaceGrouping::largestUngrouped)
        finding("face groups of a model of few faces", model.faceGroups.count, 0);
    uint32_t next = 0;
    for (uint32_t g = 0; g < model.faceGroups.count; ++g) {
        const FaceGroup& group = model.faceGroups.data[g];
        if (group.startFace != next)
            finding("first face of a face group", group.startFace, next);
        if (group.endFace < group.startFace || group.endFace >= faceCount)
            finding("last face of a face group", group.endFace, faceCount);
        for (uint32_t i = group.startFace; i <= group.endFace && i < faceCount; ++i) {
            const ColFace& face = model.faces.data[i];
            for (uint32_t index : {face.a, face.b, face.c}) {
                if (index >= model.vertices.count)
                    finding("face index in a grouped model", index, model.vertices.count);
                const Vertex& v = model.vertices.data[index];
                const float at[3] = {storedFixPoint(v.x), storedFixPoint(v.y), storedFixPoint(v.z)};
                const float low[3] = {group.min.x, group.min.y, group.min.z};
                const float high[3] = {group.max.x, group.max.y, group.max.z};
                for (int axis = 0; axis < 3; ++axis)
                    if (!(at[axis] >= low[axis] && at[axis] <= high[axis]))
                        finding("a corner outside its face group's box", i, g);
            }
        }
        next = group.endFace + 1u;
    }
    if (next != faceCount)
        finding("faces in no face group", faceCount - next, 0);
}

// What the run relies on: each readNext moves past exactly one entry, each
// writeModel appends exactly one well-formed entry of the model's size.
void convertChecked(RsMemoryInStream& in, FuzzOutcome& outcome)
{
    VXColFileReader reader(in);
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    ColModel model;
    for (;;) {
        uint32_t entryStart = in.tell();
        if (!reader.readNext(model))
            break;
        unsigned long long consumed = in.tell() - entryStart;
        if (consumed != sourceEntryBytes(model))
            finding("source bytes read for one entry", consumed, sourceEntryBytes(model));
        checkFaceGroups(model);

        size_t outStart = out.bytes.size();
        writer.writeModel(model);
        const uint8_t* entry = out.bytes.data() + outStart;
        size_t written = out.bytes.size() - outStart;
        if (written < 108 || std::memcmp(entry, "COL2", 4) != 0)
            finding("COL2 entry start", written, 108);
        uint32_t sizeField;
        std::memcpy(&sizeField, entry + 4, 4);
        if (sizeField != col2SizeField(model))
            finding("COL2 size field", sizeField, col2SizeField(model));
        if (written != 8ull + sizeField)
            finding("COL2 entry bytes written", written, 8ull + sizeField);
        if (entry[31] != 0)
            finding("last byte of the COL2 name field", entry[31], 0);
        ++outcome.entries;
    }
    // Reading ends only at a zero limit or with at most 8 bytes left.
    if (reader.limit != 0 && in.remaining() > 8)
        finding("bytes left when reading stopped", in.remaining(), 8);
}

} // namespace

FuzzOutcome fuzzBody(const uint8_t* data, size_t size)
{
    FuzzOutcome outcome;
    RsMemoryInStream in(data, static_cast<uint32_t>(size));
    HeapBudget::start(size);
    try {
        convertChecked(in, outcome);
    } catch (const RsString& refusal) {
        HeapBudget::stop();
        outcome.refused = true;
        outcome.message = refusal.c_str();
    }
    HeapBudget::Figures heap = HeapBudget::stop();
    outcome.largestAllocation = heap.largestAllocation;
    outcome.peakHeap = heap.peakHeap;
    return outcome;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzBody(data, size);
    return 0;
}
