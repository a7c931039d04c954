// libFuzzer target: arbitrary bytes through the reader of GTA collision files, as
// wextil-inspect drives it: GTAColFileReader over the bytes, readNext until it
// returns false or refuses, every model listed, checked (ColModelChecks) and drawn
// (SvgPrinter), and the listing printed as text and as JSON into memory.
//
// A refusal (an RsString) is the expected end of a damaged file. Everything else is
// a finding: a crash, a sanitizer report, any other exception, an entry whose facts
// or counts do not fit the bytes it was read from, reading that stops before bytes
// other than zeros, a listing that is not plain text or not JSON, an input that
// takes a second, and a heap block or a heap total beyond HeapBudget::perInputByte
// x the input size (+ HeapBudget::allowance).
//
// fuzz/run builds this target and runs it with the libFuzzer options of
// fuzz_convert (see fuzz_convert.cpp).

#include "FuzzBody.h"
#include "HeapBudget.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "JsonValue.h"
#include "col2/GTAColFileReader.h"
#include "collision/ColModel.h"
#include "collision/ColModelChecks.h"
#include "inspect/ColFileInspector.h"
#include "inspect/JsonPrinter.h"
#include "inspect/SvgPrinter.h"
#include "inspect/TextPrinter.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
};

void expectAtMost(const char* what, unsigned long long got, unsigned long long most)
{
    if (got > most)
        finding(what, got, most);
}

// What one entry's facts and model must agree with: the bytes it was read from.
// Sections of COL2 and COL3 may overlap in a damaged file, so each array alone must
// fit the entry; COL1's counted arrays follow one another.
void checkEntry(const Input& input, const ColEntryFacts& facts, const ColModel& model,
                uint32_t entryStart, uint32_t entryEnd)
{
    if (facts.offset != entryStart)
        finding("offset of the entry read", facts.offset, entryStart);
    if (facts.size != entryEnd - entryStart)
        finding("size of the entry read", facts.size, entryEnd - entryStart);
    if (facts.size < 8)
        finding("entry smaller than its FourCC and size", facts.size, 8);
    if (facts.version != GTAColFileReader::versionOf(input.data + entryStart))
        finding("version of the entry", facts.version,
                GTAColFileReader::versionOf(input.data + entryStart));
    uint32_t sizeField;
    std::memcpy(&sizeField, input.data + entryStart + 4, 4);
    if (sizeField != facts.size - 8)
        finding("size field of the entry", sizeField, facts.size - 8);
    expectAtMost("name length", std::strlen(model.name.c_str()), 22);

    unsigned long long body = sizeField;
    if (facts.version == 1) {
        expectAtMost("COL1 entry bytes for the model",
                     84 + 20ull * model.spheres.count + 28ull * model.boxes.count +
                         12ull * model.vertices.count + 16ull * model.faces.count,
                     body);
        expectAtMost("face groups of a COL1 entry", model.faceGroups.count, 0);
        return;
    }
    expectAtMost("COL2 header", facts.version == 3 ? 112 : 100, body);
    expectAtMost("sphere bytes", 20ull * model.spheres.count, body);
    expectAtMost("box bytes", 28ull * model.boxes.count, body);
    expectAtMost("face bytes", 8ull * model.faces.count, body);
    expectAtMost("vertex bytes", 6ull * model.vertices.count, body);
    expectAtMost("face group bytes", 28ull * model.faceGroups.count + 4, body);
    if (model.faces.count == 0) {
        expectAtMost("vertices of an entry without faces", model.vertices.count, 0);
        expectAtMost("face groups of an entry without faces", model.faceGroups.count, 0);
    }
    // Vertices come from 16-bit 1/128 fixed point; faces store material and light only.
    for (uint32_t i = 0; i < model.vertices.count; ++i) {
        const Vertex& v = model.vertices.data[i];
        for (float component : {v.x, v.y, v.z})
            if (!(component >= -256.0f && component <= 32767.0f / 128))
                finding("vertex (by index) beyond 16-bit 1/128 fixed point", i, 0);
    }
    for (uint32_t i = 0; i < model.faces.count; ++i) {
        const ColSurface& surface = model.faces.data[i].surface;
        if (surface.flag != 0 || surface.brightness != 0)
            finding("flag and brightness of a COL2 face", surface.flag * 256u + surface.brightness,
                    0);
    }
}

// The text listing shows control characters from the file as '?': the only one
// left is the line end, and the lines are those of the file, its entries, its
// damage and its notices.
void checkText(const std::string& text, const InspectedFile& file)
{
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            finding("control character in the text listing", static_cast<unsigned char>(c), '\n');
    unsigned long long lines = std::count(text.begin(), text.end(), '\n');
    unsigned long long expected =
        1 + 2ull * file.entries.size() + (file.damaged ? 1 : 0) + file.checkNotices.size();
    if (lines != expected)
        finding("lines of the text listing", lines, expected);
}

void checkJson(const std::string& document, const InspectedFile& file)
{
    try {
        JsonValue json = JsonValue::parse(document);
        const JsonValue& listed = json["files"][0];
        const JsonValue& entries = listed["entries"];
        if (entries.items.size() != file.entries.size())
            finding("entries of the JSON listing", entries.items.size(), file.entries.size());
        for (size_t i = 0; i < file.entries.size(); ++i)
            if (entries[i]["offset"].value != file.entries[i].facts.offset ||
                entries[i]["size"].value != file.entries[i].facts.size)
                finding("offset of a JSON entry", uint64_t(entries[i]["offset"].value),
                        file.entries[i].facts.offset);
        if ((listed["damage"].type == JsonValue::null) == file.damaged)
            finding("damage in the JSON listing", listed["damage"].type, file.damaged);
        if (listed["checks"].items.size() != file.checkNotices.size())
            finding("check notices in the JSON listing", listed["checks"].items.size(),
                    file.checkNotices.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "==wextil fuzz== the JSON listing is not JSON: %s\n", error.what());
        finding("JSON listing read back", 0, 1);
    }
}

// Reads every entry, listing, checking and drawing each; the file ends at a refusal.
InspectedFile readChecked(const Input& input, FuzzOutcome& outcome, std::string& svg)
{
    RsMemoryInStream in(input.data, static_cast<uint32_t>(input.size));
    GTAColFileReader reader(in);
    InspectedFile file;
    file.path = "fuzz input";
    file.opened = true;
    file.gtaFormat = true;
    ColModelChecks checks;
    SvgPrinter drawing;
    ColModel model;
    uint32_t entryStart = 0;
    try {
        for (;;) {
            entryStart = in.tell();
            if (!reader.readNext(model))
                break;
            checkEntry(input, reader.facts(), model, entryStart, in.tell());
            file.entries.push_back(
                ColFileInspector::listed(model, uint32_t(file.entries.size()), reader.facts()));
            checks.check(model, reader.facts().version != 1);
            drawing.add(model);
            ++outcome.entries;
        }
        // Reading ends at the end of the bytes or before zeros up to it.
        const uint8_t* rest = input.data + entryStart;
        const uint8_t* end = input.data + input.size;
        if (std::find_if(rest, end, [](uint8_t b) { return b != 0; }) != end)
            finding("bytes other than zeros after the last entry", input.size - entryStart, 0);
    } catch (const RsString& refusal) {
        outcome.refused = true;
        outcome.message = refusal.c_str();
        file.damaged = true;
        file.failureOffset = entryStart;
        file.failure = outcome.message;
        if (entryStart >= input.size)
            finding("refusal with nothing left to read", entryStart, input.size - 1);
    }
    file.checkNotices = checks.notices();
    std::ostringstream picture;
    drawing.write(picture);
    svg = picture.str();
    return file;
}

} // namespace

FuzzOutcome fuzzBody(const uint8_t* data, size_t size)
{
    FuzzOutcome outcome;
    HeapBudget::start(size);
    std::string svg;
    InspectedFile file = readChecked(Input{data, size}, outcome, svg);
    std::ostringstream text, json;
    TextPrinter(text).print(file);
    JsonPrinter printer(json);
    printer.begin();
    printer.print(file);
    printer.end();
    HeapBudget::Figures heap = HeapBudget::stop();
    outcome.largestAllocation = heap.largestAllocation;
    outcome.peakHeap = heap.peakHeap;

    // Reading the listings back is the check's own work, outside the budget.
    checkText(text.str(), file);
    checkJson(json.str(), file);
    if (svg.compare(0, 5, "<?xml") != 0)
        finding("drawing without its XML declaration", svg.size(), 5);
    return outcome;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzBody(data, size);
    return 0;
}
