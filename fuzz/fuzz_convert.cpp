// libFuzzer target: arbitrary bytes through the whole conversion, as the batch run
// drives it: VXColFileReader over the bytes, readNext until it returns false, each
// model written as a COL2 entry by GTACol2FileWriter into memory.
//
// A refusal (an RsString) is the expected end of a damaged file. Everything else is
// a finding: a crash, a sanitizer report, any other exception, an entry whose bytes
// disagree with its model, an input that takes a second, and a heap block or a heap
// total beyond heapPerInputByte x the input size (+ heapAllowance).
//
// fuzz/run builds this target and runs it; its libFuzzer options are
//   -max_len=16384         inputs up to 16 KiB (room for hundreds of elements)
//   -timeout=1             one input taking a second or more is a finding
//   -rss_limit_mb=512      the process as a whole
//   -malloc_limit_mb=1     one block of 64 x max_len; the per-input budget below is
//                          the finer check, relative to each input's own size
//   -max_total_time=N      the session length in seconds (argument of fuzz/run)
// Any other libFuzzer option can be added after the seconds: fuzz/run 60 -jobs=4.

#include "FuzzConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "col2/GTACol2FileWriter.h"
#include "collision/ColModel.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"

#if !defined(__has_feature) || !__has_feature(address_sanitizer)
#error "the fuzz targets are built with -fsanitize=address: the heap budget needs its hooks"
#endif
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace {

[[noreturn]] void finding(const char* what, unsigned long long got, unsigned long long expected)
{
    std::fprintf(stderr, "==wextil fuzz== %s: got %llu, expected %llu\n", what, got, expected);
    std::abort();
}

// Heap watched while one input is converted. The hooks run inside every malloc and
// free of the process; they only count while `active` is set.
struct HeapBudget {
    bool active = false;
    size_t limit = 0;
    size_t live = 0;
    size_t largest = 0;
    size_t peak = 0;
};

HeapBudget budget;

void onMalloc(const volatile void*, size_t size)
{
    if (!budget.active)
        return;
    budget.live += size;
    if (size > budget.largest)
        budget.largest = size;
    if (budget.live > budget.peak)
        budget.peak = budget.live;
    if (size > budget.limit || budget.live > budget.limit) {
        budget.active = false;
        std::fprintf(stderr,
                     "==wextil fuzz== heap beyond the budget of %zu Byte: block of %zu Byte, "
                     "%zu Byte held\n",
                     budget.limit, size, budget.live);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

void onFree(const volatile void* block)
{
    if (!budget.active || !block)
        return;
    size_t size = __sanitizer_get_allocated_size(block);
    // A block from before the conversion started is not counted.
    budget.live = size < budget.live ? budget.live - size : 0;
}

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

// What the run relies on: each readNext moves past exactly one entry, each
// writeModel appends exactly one well-formed entry of the model's size.
void convertChecked(RsMemoryInStream& in, ConvertOutcome& outcome)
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
        if (model.faceGroups.count != 0)
            finding("face groups of a converted model", model.faceGroups.count, 0);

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

ConvertOutcome convertSource(const uint8_t* data, size_t size)
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!hooked)
        finding("malloc hooks installed", 0, 1);

    ConvertOutcome outcome;
    RsMemoryInStream in(data, static_cast<uint32_t>(size));
    budget = HeapBudget{};
    budget.limit = heapPerInputByte * size + heapAllowance;
    budget.active = true;
    try {
        convertChecked(in, outcome);
    } catch (const RsString& refusal) {
        budget.active = false;
        outcome.refused = true;
        outcome.message = refusal.c_str();
    }
    budget.active = false;
    outcome.largestAllocation = budget.largest;
    outcome.peakHeap = budget.peak;
    return outcome;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    convertSource(data, size);
    return 0;
}
