// libFuzzer target: arbitrary bytes through the reader of GTA collision files, as
// wextil-inspect drives it: GTAColFileReader over the bytes, readNext until it
// returns false or refuses, every model listed, checked (ColModelChecks) and drawn
// (SvgPrinter), and the listing printed as text and as JSON into memory.
//
// A refusal (an RsString) is the expected end of a damaged file. Everything else is
// a finding: a crash, a sanitizer report, any other exception, an entry whose facts
// or counts do not fit the bytes it was read from, reading that stops before bytes
// other than zeros, a listing that is not plain text or not JSON, a listing or a
// drawing that is not valid UTF-8, a drawing that is not well-formed XML (read
// back with expat) or has a coordinate outside it, an input that takes a second,
// and a heap block or a heap total beyond HeapBudget::perInputByte x the input
// size (+ HeapBudget::allowance).
//
// fuzz/run builds this target and runs it with the libFuzzer options of
// fuzz_convert (see fuzz_convert.cpp).

#include "FuzzBody.h"
#include "HeapBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <stdexcept>
#include <string>

#include "JsonValue.h"
#include "SvgReader.h"
#include "col2/GTAColFileReader.h"
#include "collision/ColModel.h"
#include "collision/ColModelChecks.h"
#include "inspect/ColFileInspector.h"
#include "inspect/JsonPrinter.h"
#include "inspect/SvgPrinter.h"
#include "inspect/TextPrinter.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"
#include "serial/Utf8Text.h"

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

// Counts what is written to it and keeps nothing.
class ByteCounter : public std::streambuf {
public:
    unsigned long long bytes = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++bytes;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        bytes += static_cast<unsigned long long>(count);
        return count;
    }
};

void checkUtf8(const char* what, const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        if (!step.valid) {
            std::fprintf(stderr, "==wextil fuzz== %s is not valid UTF-8 at byte %zu\n", what, at);
            finding("valid UTF-8", at, text.size());
        }
        at += step.length;
    }
}

// The text listing shows control characters from the file as '?': the only one
// left is the line end (no bidirectional control either), and the lines are those
// of the file, its entries and its warnings on stdout, and of its damage on stderr.
void checkText(const std::string& text, const std::string& errors, const InspectedFile& file)
{
    checkUtf8("the text listing", text + errors);
    for (char c : text + errors)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            finding("control character in the text listing", static_cast<unsigned char>(c), '\n');
    const std::string listing = text + errors;
    for (size_t at = 0; at < listing.size();) {
        Utf8Step step = utf8Step(listing, at);
        if (step.valid && isBidiControl(step.codePoint))
            finding("bidirectional control in the text listing", step.codePoint, 0);
        at += step.length;
    }
    unsigned long long lines = std::count(text.begin(), text.end(), '\n');
    unsigned long long expected = 1 + 2ull * file.entries.size() + file.checkNotices.size();
    if (lines != expected)
        finding("lines of the text listing", lines, expected);
    lines = std::count(errors.begin(), errors.end(), '\n');
    if (lines != (file.damaged ? 1u : 0u))
        finding("lines of the damage on stderr", lines, file.damaged ? 1 : 0);
}

// The drawing is well-formed XML (expat also refuses what is not UTF-8), and every
// coordinate and length in it is a finite number inside it.
void checkSvg(const std::string& svg)
{
    if (svg.compare(0, 5, "<?xml") != 0)
        finding("drawing without its XML declaration", svg.size(), 5);
    checkUtf8("the drawing", svg);
    SvgReader drawing = SvgReader::parse(svg);
    if (!drawing.wellFormed) {
        std::fprintf(stderr, "==wextil fuzz== the drawing is not XML: %s\n", drawing.error.c_str());
        finding("drawing read back", 0, 1);
    }
    double extent = std::max(drawing.width, drawing.height);
    for (double number : drawing.numbers)
        if (!(std::abs(number) <= extent)) {
            std::fprintf(stderr, "==wextil fuzz== the drawing holds %g\n", number);
            finding("coordinate of the drawing beyond its size", 0, uint64_t(extent));
        }
}

void checkJson(const std::string& document, const InspectedFile& file)
{
    checkUtf8("the JSON listing", document);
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
InspectedFile readChecked(const Input& input, FuzzOutcome& outcome, SvgPrinter& drawing)
{
    RsMemoryInStream in(input.data, static_cast<uint32_t>(input.size));
    GTAColFileReader reader(in);
    InspectedFile file;
    file.path = "fuzz input";
    file.opened = true;
    file.gtaFormat = true;
    ColModelChecks checks;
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
    return file;
}

} // namespace

FuzzOutcome fuzzBody(const uint8_t* data, size_t size)
{
    FuzzOutcome outcome;
    // The drawing's raster of small faces costs the drawing's pixels, not the input's.
    HeapBudget::start(size, SvgPrinter::largestRaster);
    SvgPrinter drawing;
    InspectedFile file = readChecked(Input{data, size}, outcome, drawing);
    // The drawing is written as wextil-inspect writes it, to a file: what writing
    // it takes beside the copies of the models is in the budget, the bytes written
    // are not (the legend, the frames and the ticks alone are several KB).
    ByteCounter counter;
    std::ostream counted(&counter);
    drawing.write(counted);
    std::ostringstream text, errors, json;
    TextPrinter(text, errors).print(file);
    JsonPrinter printer(json);
    printer.begin();
    printer.print(file);
    printer.end();
    HeapBudget::Figures heap = HeapBudget::stop();
    outcome.largestAllocation = heap.largestAllocation;
    outcome.peakHeap = heap.peakHeap;

    // Reading the listings back is the check's own work, outside the budget.
    std::ostringstream picture;
    drawing.write(picture);
    std::string svg = picture.str();
    if (svg.size() != counter.bytes)
        finding("bytes of the drawing written twice", svg.size(), counter.bytes);
    checkText(text.str(), errors.str(), file);
    checkJson(json.str(), file);
    checkSvg(svg);
    return outcome;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzBody(data, size);
    return 0;
}
