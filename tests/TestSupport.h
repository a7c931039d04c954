#pragma once

// Helpers shared by the core tests: an exact-message check for thrown RsStrings,
// builders for little-endian byte fixtures (source collision files and expected
// COL2 entries), streams that record every transfer, a temporary folder, and the
// allocation counters and failure switch of the test program's operator new.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "collision/ColModel.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsStream.h"
#include "serial/RsString.h"

// ---------------------------------------------------------------------------
// Thrown messages

// Runs `call` and succeeds only when it throws an RsString whose text is exactly
// `message`.
template <typename Call>
::testing::AssertionResult throwsRsString(Call&& call, const std::string& message)
{
    try {
        call();
    } catch (const RsString& error) {
        if (message == error.c_str())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "threw \"" << error.c_str() << "\"\n  expected \"" << message << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure()
               << "threw a std::exception (" << error.what() << ") instead of \"" << message
               << "\"";
    } catch (...) {
        return ::testing::AssertionFailure()
               << "threw something other than an RsString instead of \"" << message << "\"";
    }
    return ::testing::AssertionFailure() << "threw nothing; expected \"" << message << "\"";
}

#define EXPECT_THROWS_MESSAGE(statement, message) \
    EXPECT_TRUE(throwsRsString([&] { statement; }, message))

// The same, with every allocation request of exactly `bytes` bytes failing while
// `statement` runs (see FailingAllocations below).
#define EXPECT_THROWS_MESSAGE_WHEN_FAILING(bytes, statement, message) \
    EXPECT_TRUE(throwsRsString([&] { FailingAllocations failing(bytes); statement; }, message))

// ---------------------------------------------------------------------------
// Byte fixtures

inline uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A growing little-endian byte image, written field by field so that fixtures do
// not depend on the memory layout of the records under test.
class Bytes {
public:
    std::vector<uint8_t> bytes;

    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> raw) : bytes(raw) {}

    Bytes& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Bytes& u16(uint16_t value) { return u8(uint8_t(value)).u8(uint8_t(value >> 8)); }
    Bytes& i16(int16_t value) { return u16(static_cast<uint16_t>(value)); }
    Bytes& u32(uint32_t value) { return u16(uint16_t(value)).u16(uint16_t(value >> 16)); }
    Bytes& f32(float value) { return u32(bitsOf(value)); }
    Bytes& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // material, flag, brightness, light
    Bytes& surface(const uint8_t (&values)[4])
    {
        bytes.insert(bytes.end(), values, values + 4);
        return *this;
    }
    Bytes& text(const std::string& characters)
    {
        bytes.insert(bytes.end(), characters.begin(), characters.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    Bytes& fill(size_t n, uint8_t value)
    {
        bytes.insert(bytes.end(), n, value);
        return *this;
    }
    // Pads with `value` until the image is `total` bytes long.
    Bytes& padTo(size_t total, uint8_t value = 0)
    {
        if (bytes.size() < total)
            bytes.insert(bytes.end(), total - bytes.size(), value);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    // A name of the source format: the characters, a zero, and zeros up to the end
    // of the 4-byte group that holds it.
    Bytes& sourceName(const std::string& characters)
    {
        text(characters).u8(0);
        while (bytes.size() % 4 != 0)
            u8(0);
        return *this;
    }
    // The 24-byte name field of a COL2 entry holding `characters` (at most 23).
    Bytes& col2Name(const std::string& characters)
    {
        return text(characters).zeros(24 - characters.size());
    }

    size_t size() const { return bytes.size(); }
};

// One model of the source format, described field by field.
struct SourceSphere {
    float x, y, z, radius;
    uint8_t surface[4];
};
struct SourceLine {
    float start[3];
    float end[3];
};
struct SourceBox {
    float corner0[3];
    float corner1[3];
    uint8_t surface[4];
};
struct SourceVertex {
    float x, y, z;
};
struct SourceFace {
    uint32_t a, b, c;
};

struct SourceModel {
    std::string name;
    float boundingSphere[4] = {}; // centre x, y, z, radius
    float boundingBox[6] = {};    // corner 0 x, y, z, corner 1 x, y, z
    std::vector<SourceSphere> spheres;
    std::vector<SourceLine> lines;
    std::vector<SourceBox> boxes;
    std::vector<SourceVertex> vertices;
    std::vector<SourceFace> faces;
};

// The bounds block and the five counted arrays of a source model.
inline Bytes sourceModelBody(const SourceModel& model)
{
    Bytes out;
    for (float value : model.boundingSphere)
        out.f32(value);
    for (float value : model.boundingBox)
        out.f32(value);
    out.u32(uint32_t(model.spheres.size()));
    for (const SourceSphere& s : model.spheres)
        out.vec(s.x, s.y, s.z).f32(s.radius).surface(s.surface);
    out.u32(uint32_t(model.lines.size()));
    for (const SourceLine& l : model.lines)
        out.vec(l.start[0], l.start[1], l.start[2]).vec(l.end[0], l.end[1], l.end[2]);
    out.u32(uint32_t(model.boxes.size()));
    for (const SourceBox& b : model.boxes)
        out.vec(b.corner0[0], b.corner0[1], b.corner0[2])
            .vec(b.corner1[0], b.corner1[1], b.corner1[2])
            .surface(b.surface);
    out.u32(uint32_t(model.vertices.size()));
    for (const SourceVertex& v : model.vertices)
        out.vec(v.x, v.y, v.z);
    out.u32(uint32_t(model.faces.size()));
    for (const SourceFace& f : model.faces)
        out.u32(f.a).u32(f.b).u32(f.c);
    return out;
}

// A whole entry: the name in 4-byte groups, then the model.
inline Bytes sourceEntry(const SourceModel& model)
{
    return Bytes().sourceName(model.name).append(sourceModelBody(model));
}

// A whole source file: the 4-byte limit field, then the entries.
inline Bytes sourceFile(const std::vector<SourceModel>& models, uint32_t limit = 1)
{
    Bytes out;
    out.u32(limit);
    for (const SourceModel& model : models)
        out.append(sourceEntry(model));
    return out;
}

inline uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes.at(offset)) | uint32_t(bytes.at(offset + 1)) << 8 |
           uint32_t(bytes.at(offset + 2)) << 16 | uint32_t(bytes.at(offset + 3)) << 24;
}

inline uint16_t u16At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint16_t(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

// Equal byte images, or the first difference with the bytes around it.
inline ::testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                            const std::vector<uint8_t>& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
        ++first;
    auto dump = [first](const std::vector<uint8_t>& bytes) {
        std::ostringstream text;
        size_t from = first < 8 ? 0 : first - 8;
        for (size_t i = from; i < bytes.size() && i < first + 8; ++i)
            text << (i == first ? "[" : "") << std::hex << std::setw(2) << std::setfill('0')
                 << unsigned(bytes[i]) << (i == first ? "]" : "") << ' ';
        return text.str();
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " (actual) and " << expected.size()
           << " (expected), first difference at byte " << first << "\n  actual:   "
           << dump(actual) << "\n  expected: " << dump(expected);
}

inline ::testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                            const Bytes& expected)
{
    return sameBytes(actual, expected.bytes);
}

// ---------------------------------------------------------------------------
// Collision models built in the tests

inline ColObject<Sphere> colSphere(Vertex center, float radius, ColSurface surface = {})
{
    ColObject<Sphere> sphere;
    sphere.center = center;
    sphere.radius = radius;
    sphere.surface = surface;
    return sphere;
}

inline ColObject<Box> colBox(Vertex min, Vertex max, ColSurface surface = {})
{
    ColObject<Box> box;
    box.min = min;
    box.max = max;
    box.surface = surface;
    return box;
}

inline ColFace colFace(uint32_t a, uint32_t b, uint32_t c, ColSurface surface = {})
{
    return ColFace{a, b, c, surface};
}

inline FaceGroup faceGroup(Vertex min, Vertex max, uint16_t startFace, uint16_t endFace)
{
    FaceGroup group;
    group.min = min;
    group.max = max;
    group.startFace = startFace;
    group.endFace = endFace;
    return group;
}

// Replaces the elements of a model array.
template <typename Element, typename Container>
void setElements(Container& container, std::initializer_list<Element> elements)
{
    container.release();
    container.allocate(static_cast<uint32_t>(elements.size()), elements.begin());
}

template <typename Container>
::testing::AssertionResult sameArray(const char* what, const Container& actual,
                                     const Container& expected)
{
    if (actual.count != expected.count)
        return ::testing::AssertionFailure()
               << what << ": " << actual.count << " elements instead of " << expected.count;
    if (actual.count != 0 &&
        std::memcmp(actual.data, expected.data, actual.byteSize()) != 0)
        return ::testing::AssertionFailure() << what << ": the elements differ";
    if ((actual.data == nullptr) != (actual.count == 0))
        return ::testing::AssertionFailure() << what << ": the array does not match its count";
    return ::testing::AssertionSuccess();
}

// Equal models: the same name text, bounds bits and elements.
inline ::testing::AssertionResult sameModel(const ColModel& actual, const ColModel& expected)
{
    if (std::string(actual.name.c_str()) != expected.name.c_str())
        return ::testing::AssertionFailure() << "name \"" << actual.name.c_str()
                                             << "\" instead of \"" << expected.name.c_str() << "\"";
    if (std::memcmp(&actual.boundingBox, &expected.boundingBox, sizeof(Box)) != 0 ||
        std::memcmp(&actual.boundingSphere, &expected.boundingSphere, sizeof(Sphere)) != 0)
        return ::testing::AssertionFailure() << "the bounds differ";
    for (auto result : {sameArray("spheres", actual.spheres, expected.spheres),
                        sameArray("boxes", actual.boxes, expected.boxes),
                        sameArray("faces", actual.faces, expected.faces)})
        if (!result)
            return result;
    for (auto result : {sameArray("vertices", actual.vertices, expected.vertices),
                        sameArray("face groups", actual.faceGroups, expected.faceGroups),
                        sameArray("lines", actual.lines, expected.lines)})
        if (!result)
            return result;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Streams that record each transfer

// Keeps everything written, and the length of every write call, in order.
class RecordingOutStream final : public RsOutStream {
public:
    void write(const void* data, uint32_t length) override
    {
        writes.push_back(length);
        memory.write(data, length);
    }

    std::vector<uint32_t> writes;
    RsMemoryOutStream memory;
};

// Reads from bytes in memory and keeps the length of every read call, in order.
class RecordingInStream final : public RsInStream {
public:
    explicit RecordingInStream(const std::vector<uint8_t>& bytes) : memory(bytes) {}

    void seek(int32_t offset) override { memory.seek(offset); }
    void skip(int32_t offset) override { memory.skip(offset); }
    uint32_t size() override { return memory.size(); }
    void read(void* buffer, uint32_t length) override
    {
        reads.push_back(length);
        memory.read(buffer, length);
    }
    uint32_t tell() override { return memory.tell(); }

    std::vector<uint32_t> reads;
    RsMemoryInStream memory;
};

// ---------------------------------------------------------------------------
// From source bytes to COL2 bytes, through the reader and the writer

// Converts every entry of a source image in memory; returns the COL2 bytes.
std::vector<uint8_t> convertInMemory(const std::vector<uint8_t>& source);
// Converts the source file at `source` into the file at `output`.
void convertFile(const std::string& source, const std::string& output);

// ---------------------------------------------------------------------------
// Allocations
//
// The test program replaces the global operator new and delete (TestSupport.cpp):
// every request is counted, the start of every new block is filled with 0xA5 so
// that a default state the code relies on must really be set, and requests of one
// chosen size can be made to fail.

// Counts the requests made while it lives (one watch at a time).
class AllocationWatch {
public:
    AllocationWatch();
    size_t requests() const;
    // The largest single request, in bytes.
    size_t largest() const;

private:
    size_t startRequests;
};

// While it lives, every request of exactly `bytes` bytes fails as if memory were
// exhausted (throwing new throws std::bad_alloc, nothrow new returns null).
class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
