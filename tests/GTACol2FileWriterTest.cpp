/*
 * Checks COL2 writing byte for byte. Expected entries are assembled field by field from literal
 * sizes and offsets, apart from the writer's own arithmetic, and compared with what the writer
 * puts out. One table of models serves the single-entry, back-to-back and file tests; separate
 * tests cover name length, 16-bit limits, clamped vertices, failed allocations and refused disk
 * writes. A second table starts from source bytes and runs the whole conversion, both in memory
 * and on disk. For a writer that owns a file, finish has to run before the contents are complete
 * or a buffered write error shows up.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ByteChecks.h"
#include "Conversions.h"
#include "MessageChecks.h"
#include "ModelFixtures.h"
#include "RecordingStreams.h"
#include "SourceFileBuilder.h"
#include "TempDir.h"
#include "col2/ColDataHeader.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsFileStream.h"
#include "serial/RsMemoryStream.h"

namespace {

// The fields of a COL2 entry in front of its sections, with the values expected.
struct Col2Header {
    // Leaves out the 4-byte tag and this field itself, so it is the entry's length minus 8: an
    // entry without elements is 108 bytes long and has 100 here.
    uint32_t size;
    std::string name; // as stored: at most 23 characters
    std::array<float, 10> bounds; // min x, y, z, max x, y, z, sphere centre x, y, z, radius
    // The tables initialise this struct by position, so reordering its fields would silently move
    // numbers into the wrong place.
    uint16_t sphereCount, boxCount, faceCount;
    // In the expected values, 2 is present when the model has a sphere, a box or a face, and 8 is
    // added when it has both faces and face groups, which gives 10. Vertices alone leave 0.
    uint32_t flags;
    // Counted from byte 4 of the entry, just behind the tag, so a section that starts at byte 108
    // has offset 104. A section without elements has offset 0.
    uint32_t sphereOffset, boxOffset, vertexOffset, faceOffset;
};

// Puts 108 bytes in front of the sections: tag 4, size 4, name 24, bounds 40, counts 8, flags and
// offsets 28. Nothing is computed from `sections`, so each case must state its own size and
// offsets; deriving them here would only repeat the arithmetic under test.
Bytes col2Entry(const Col2Header& h, const Bytes& sections)
{
    Bytes entry;
    entry.text("COL2").u32(h.size).textField(h.name, 24);
    for (float value : h.bounds)
        entry.f32(value);
    // The 16-bit zero after the three counts brings the flags to byte 80 of the entry, a multiple
    // of four.
    entry.u16(h.sphereCount).u16(h.boxCount).u16(h.faceCount).u16(0);
    // The zero behind the box offset is expected even for a model that has lines.
    entry.u32(h.flags).u32(h.sphereOffset).u32(h.boxOffset).u32(0);
    entry.u32(h.vertexOffset).u32(h.faceOffset).u32(0);
    return entry.append(sections);
}

// Section elements, field by field.
Bytes sphereBytes(float x, float y, float z, float radius, Bytes surface)
{
    // 20 bytes: 12 for the centre, 4 for the radius, 4 for the surface.
    return Bytes().vec(x, y, z).f32(radius).append(surface);
}
Bytes boxBytes(Vertex min, Vertex max, Bytes surface)
{
    // 28 bytes: two corners of 12 and a surface of 4.
    return Bytes().vec(min.x, min.y, min.z).vec(max.x, max.y, max.z).append(surface);
}
// Takes the stored values, in units of 1/128: 1.0 is 128 and -0.5 is -64. A vertex is 6 bytes, so
// an odd number of them needs 2 bytes of padding before the next section can start on a multiple
// of four.
Bytes vertexBytes(int16_t x, int16_t y, int16_t z)
{
    return Bytes().i16(x).i16(y).i16(z);
}
// A face keeps only the first and last of its four surface bytes: {9, 1, 200, 7} is expected as
// material 9 and light 7.
Bytes faceBytes(uint16_t a, uint16_t b, uint16_t c, uint8_t material, uint8_t light)
{
    return Bytes().u16(a).u16(b).u16(c).u8(material).u8(light);
}
// 28 bytes: two corners of 12, then the first and last face index as 16-bit values.
Bytes groupBytes(Vertex min, Vertex max, uint16_t start, uint16_t end)
{
    return Bytes().vec(min.x, min.y, min.z).vec(max.x, max.y, max.z).u16(start).u16(end);
}

std::vector<uint8_t> writeOne(const ColModel& model)
{
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    writer.writeModel(model);
    writer.finish();
    return out.bytes;
}

struct WriterCase {
    const char* what;
    // The lambdas capture nothing, so they convert to a plain function pointer. Each test passes
    // in a fresh model, and whatever a lambda leaves alone keeps its default, such as an empty
    // name or zero bounds.
    void (*fill)(ColModel&);
    Bytes expected;
    // Every entry starts with 8 (tag and size), 24 (name) and 76 (the rest of the header). After
    // that each section is one call and padding is a call of its own, so three vertices give 18
    // and then 2. An empty section makes no call at all.
    std::vector<uint32_t> writes; // the length of every write call
};

// The expected size is 100 plus the section bytes, padding included. For the case with every
// section that is 100 + 20 + 28 + 6 + 2 + 28 + 4 + 8 = 196.
std::vector<WriterCase> writerCases()
{
    return {
        {"no elements: a 108-byte entry",
         [](ColModel& m) {
             m.name = RsString("empty");
             m.boundingBox = Box{{1, 2, 3}, {4, 5, 6}};
             m.boundingSphere = Sphere{{7, 8, 9}, 10};
         },
         col2Entry({100, "empty", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0, 0, 0, 0, 0, 0, 0}, {}),
         {8, 24, 76}},
        {"one sphere",
         [](ColModel& m) {
             m.name = RsString("s");
             setElements(m.spheres, {colSphere({1, 2, 3}, 0.5f, {1, 2, 3, 4})});
         },
         col2Entry({120, "s", {}, 1, 0, 0, 2, 104, 0, 0, 0},
                   sphereBytes(1, 2, 3, 0.5f, {1, 2, 3, 4})),
         {8, 24, 76, 20}},
        {"two spheres and a box",
         [](ColModel& m) {
             // The boxes follow both 20-byte spheres, so their offset is 104 + 40 = 144.
             setElements(m.spheres,
                         {colSphere({1, 2, 3}, 1), colSphere({4, 5, 6}, 2, {9, 9, 9, 9})});
             setElements(m.boxes, {colBox({0, 0, 0}, {1, 1, 1}, {5, 6, 7, 8})});
         },
         col2Entry({168, "", {}, 2, 1, 0, 2, 104, 144, 0, 0},
                   sphereBytes(1, 2, 3, 1, {0, 0, 0, 0})
                       .append(sphereBytes(4, 5, 6, 2, {9, 9, 9, 9}))
                       .append(boxBytes({0, 0, 0}, {1, 1, 1}, {5, 6, 7, 8}))),
         {8, 24, 76, 40, 28}},
        {"three vertices and a face: padding after the vertices",
         [](ColModel& m) {
             m.name = RsString("tri");
             // Components are multiplied by 128 and cut towards zero: 0.3 gives 38.4 and is stored
             // as 38, 255.995 gives about 32767.4 and is stored as 32767. 300 does not fit into 16
             // bits and is expected as -32768, the same value that -256 reaches exactly.
             setElements(m.vertices, {Vertex{1, -0.5f, 0.3f}, Vertex{-0.3f, 2, -2},
                                      Vertex{255.995f, -256, 300}});
             setElements(m.faces, {colFace(0, 1, 2, {9, 1, 200, 7})});
         },
         col2Entry({128, "tri", {}, 0, 0, 1, 2, 0, 0, 104, 124},
                   vertexBytes(128, -64, 38)
                       .append(vertexBytes(-38, 256, -256))
                       .append(vertexBytes(32767, -32768, -32768))
                       .zeros(2)
                       .append(faceBytes(0, 1, 2, 9, 7))),
         {8, 24, 76, 18, 2, 8}},
        {"four vertices and two faces: no padding",
         [](ColModel& m) {
             m.name = RsString("quad");
             // Four vertices take 24 bytes, already a multiple of four, so the faces follow
             // directly at offset 104 + 24 = 128.
             setElements(m.vertices,
                         {Vertex{0, 0, 0}, Vertex{1, 0, 0}, Vertex{0, 1, 0}, Vertex{0, 0, 1}});
             setElements(m.faces, {colFace(0, 1, 2), colFace(1, 2, 3, {4, 0, 0, 5})});
         },
         col2Entry({140, "quad", {}, 0, 0, 2, 2, 0, 0, 104, 128},
                   vertexBytes(0, 0, 0)
                       .append(vertexBytes(128, 0, 0))
                       .append(vertexBytes(0, 128, 0))
                       .append(vertexBytes(0, 0, 128))
                       .append(faceBytes(0, 1, 2, 0, 0))
                       .append(faceBytes(1, 2, 3, 4, 5))),
         {8, 24, 76, 24, 16}},
        {"three vertices, a face and two face groups",
         [](ColModel& m) {
             m.name = RsString("grouped");
             setElements(m.vertices, {Vertex{1, 1, 1}, Vertex{2, 2, 2}, Vertex{3, 3, 3}});
             setElements(m.faces, {colFace(0, 1, 2)});
             // Groups lie between the padded vertices and the faces, with their count behind them
             // rather than in front. The face offset points past that count: 104 + 20 + 56 + 4 =
             // 184.
             setElements(m.faceGroups, {faceGroup({0, 0, 0}, {1, 1, 1}, 0, 0),
                                        faceGroup({-1, -2, -3}, {4, 5, 6}, 1, 1)});
         },
         col2Entry({188, "grouped", {}, 0, 0, 1, 10, 0, 0, 104, 184},
                   vertexBytes(128, 128, 128)
                       .append(vertexBytes(256, 256, 256))
                       .append(vertexBytes(384, 384, 384))
                       .zeros(2)
                       .append(groupBytes({0, 0, 0}, {1, 1, 1}, 0, 0))
                       .append(groupBytes({-1, -2, -3}, {4, 5, 6}, 1, 1))
                       .u32(2)
                       .append(faceBytes(0, 1, 2, 0, 0))),
         {8, 24, 76, 18, 2, 56, 4, 8}},
        {"vertices without faces: written and counted, but no offset points to them",
         [](ColModel& m) {
             m.name = RsString("loose");
             // The 18 bytes and their padding enter the size, 100 + 20 = 120, while the flags and
             // the vertex offset stay 0 because there are no faces.
             setElements(m.vertices, {Vertex{1, 0, 0}, Vertex{0, 1, 0}, Vertex{0, 0, 1}});
         },
         col2Entry({120, "loose", {}, 0, 0, 0, 0, 0, 0, 0, 0},
                   vertexBytes(128, 0, 0)
                       .append(vertexBytes(0, 128, 0))
                       .append(vertexBytes(0, 0, 128))
                       .zeros(2)),
         {8, 24, 76, 18, 2}},
        {"a box and face groups without faces",
         [](ColModel& m) {
             setElements(m.boxes, {colBox({-1, -1, -1}, {1, 1, 1})});
             // The group and its count are written although there are no faces, giving 100 + 28 +
             // 28 + 4 = 160. The flags are 2 because of the box; the 8 for groups is not expected
             // without faces.
             setElements(m.faceGroups, {faceGroup({0, 0, 0}, {2, 2, 2}, 3, 4)});
         },
         col2Entry({160, "", {}, 0, 1, 0, 2, 0, 104, 0, 0},
                   boxBytes({-1, -1, -1}, {1, 1, 1}, {0, 0, 0, 0})
                       .append(groupBytes({0, 0, 0}, {2, 2, 2}, 3, 4))
                       .u32(1)),
         {8, 24, 76, 28, 28, 4}},
        {"every section",
         [](ColModel& m) {
             m.name = RsString("all");
             m.boundingBox = Box{{-1, -1, -1}, {1, 1, 1}};
             m.boundingSphere = Sphere{{0, 0, 0}, 2};
             setElements(m.spheres, {colSphere({1, 2, 3}, 4, {1, 2, 3, 4})});
             setElements(m.boxes, {colBox({0, 0, 0}, {1, 1, 1}, {5, 6, 7, 8})});
             // A single vertex is padded from 6 to 8 bytes. With the group and its count behind
             // it, the faces land at 152 + 8 + 28 + 4 = 192.
             setElements(m.vertices, {Vertex{0.5f, 0.5f, 0.5f}});
             setElements(m.faces, {colFace(0, 0, 0, {1, 2, 3, 4})});
             setElements(m.faceGroups, {faceGroup({0, 0, 0}, {1, 1, 1}, 0, 0)});
             setElements(m.lines, {Line{{1, 2, 3}, {4, 5, 6}}}); // COL2 stores no lines
         },
         col2Entry({196, "all", {-1, -1, -1, 1, 1, 1, 0, 0, 0, 2}, 1, 1, 1, 10, 104, 124, 152, 192},
                   sphereBytes(1, 2, 3, 4, {1, 2, 3, 4})
                       .append(boxBytes({0, 0, 0}, {1, 1, 1}, {5, 6, 7, 8}))
                       .append(vertexBytes(64, 64, 64))
                       .zeros(2)
                       .append(groupBytes({0, 0, 0}, {1, 1, 1}, 0, 0))
                       .u32(1)
                       .append(faceBytes(0, 0, 0, 1, 4))),
         {8, 24, 76, 20, 28, 6, 2, 28, 4, 8}},
    };
}

// Compares the bytes without calling finish, so all of an entry must have reached the stream by
// the time writeModel returns.
TEST(GTACol2FileWriterTest, WritesEachModelShapeAsOneCompleteEntry)
{
    for (const WriterCase& c : writerCases()) {
        SCOPED_TRACE(c.what);
        ColModel model;
        c.fill(model);
        RecordingOutStream out;
        GTACol2FileWriter writer(out);
        writer.writeModel(model);
        EXPECT_TRUE(sameBytes(out.memory.bytes, c.expected));
        EXPECT_EQ(out.writes, c.writes);
        // Bytes 4 to 7 hold the size field. This ties it to the real output length, independently
        // of the literals in the table.
        EXPECT_EQ(u32At(out.memory.bytes, 4) + 8, out.memory.bytes.size());
    }
}

// One writer takes all the shapes in turn, so nothing from one model may leak into the next: sizes
// and offsets start afresh for each entry, while bytesWritten keeps adding up.
TEST(GTACol2FileWriterTest, WritesEntriesBackToBack)
{
    const std::vector<WriterCase> cases = writerCases();
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    Bytes expected;
    for (const WriterCase& c : cases) {
        ColModel model;
        c.fill(model);
        writer.writeModel(model);
        expected.append(c.expected);
        EXPECT_EQ(writer.bytesWritten(), expected.size()) << c.what;
    }
    EXPECT_TRUE(sameBytes(out.bytes, expected));
}

TEST(GTACol2FileWriterTest, NameFieldHoldsAtMost23Characters)
{
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"", ""},
        {"A", "A"},
        {"ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRSTUVW"},
        {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVW"},
        {"a name far longer than the COL2 name field", "a name far longer than "},
    };
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColModel model;
        model.name = RsString(c.name);
        const size_t start = out.bytes.size();
        writer.writeModel(model);
        // Stops the test before the slice below could reach past the end of a short entry.
        ASSERT_EQ(out.bytes.size(), start + 108);
        // The name field is bytes 8 to 31 of the entry, behind the tag and the size.
        const std::vector<uint8_t> field(out.bytes.begin() + long(start) + 8,
                                         out.bytes.begin() + long(start) + 32);
        EXPECT_TRUE(sameBytes(field, Bytes().textField(c.stored, 24)));
    }
}

TEST(GTACol2FileWriterTest, CountsClampedComponentsOverAllEntries)
{
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    ColModel model;
    // 300 and the NaN are the two counted components, and both are expected as -32768. 255.99
    // scales to 32766.72 and -256 to exactly -32768; both fit, so neither is counted.
    setElements(model.vertices, {Vertex{300, 1, std::nanf("")}, Vertex{255.99f, -256, 0}});
    setElements(model.faces, {colFace(0, 1, 0)});
    writer.writeModel(model);
    EXPECT_EQ(writer.clampedComponents(), 2u);
    // Without spheres or boxes the vertices start right behind the header, and two of them fill
    // bytes 108 to 119.
    const std::vector<uint8_t> vertices(out.bytes.begin() + 108, out.bytes.begin() + 120);
    EXPECT_TRUE(sameBytes(vertices,
                          vertexBytes(-32768, 128, -32768).append(vertexBytes(32766, -32768, 0))));

    // -257 is one step too low and raises the count from 2 to 3, which shows that it runs on
    // across entries.
    setElements(model.vertices, {Vertex{-257, 0, 0}});
    writer.writeModel(model);
    EXPECT_EQ(writer.clampedComponents(), 3u);
}

// COL2 counts and face indices are 16 bits wide; a model that does not fit is
// refused before any byte of it is written.
TEST(GTACol2FileWriterTest, RefusesModelsBeyondTheSixteenBitFields)
{
    struct Case {
        void (*fill)(ColModel&);
        const char* message;
    };
    const Case cases[] = {
        {[](ColModel& m) { m.spheres.resize(65536); },
         "model big has 65536 spheres; COL2 holds at most 65535"},
        {[](ColModel& m) { m.boxes.resize(70000); },
         "model big has 70000 boxes; COL2 holds at most 65535"},
        {[](ColModel& m) {
             // Every face gets valid indices, so the face count is the only thing left to refuse.
             m.faces.resize(65536);
             for (uint32_t i = 0; i < m.faces.count; ++i)
                 m.faces.data[i] = colFace(0, 0, 0);
         },
         "model big has 65536 faces; COL2 holds at most 65535"},
        {[](ColModel& m) {
             // The bad index sits in the second face, so checking only the first one would miss
             // it. The next case has two bad indices, 70000 and 65536, and expects the first to be
             // named.
             setElements(m.faces, {colFace(0, 1, 2), colFace(3, 65536, 4)});
         },
         "model big has face index 65536; COL2 holds at most 65535"},
        {[](ColModel& m) { setElements(m.faces, {colFace(70000, 5, 65536)}); },
         "model big has face index 70000; COL2 holds at most 65535"},
        {[](ColModel& m) { setElements(m.faces, {colFace(1, 2, 0xFFFFFFFF)}); },
         "model big has face index 4294967295; COL2 holds at most 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ColModel model;
        model.name = RsString("big");
        // This vertex would add 3 to the clamped count if it were converted. The count must still
        // be 0 afterwards, so a refused model may not touch the writer's totals.
        setElements(model.vertices, {Vertex{300, 300, 300}});
        c.fill(model);
        RsMemoryOutStream out;
        GTACol2FileWriter writer(out);
        EXPECT_THROWS_MESSAGE(writer.writeModel(model), c.message);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(writer.clampedComponents(), 0u);
        EXPECT_EQ(writer.bytesWritten(), 0u);
    }
}

TEST(GTACol2FileWriterTest, AcceptsTheLargestCountAndIndex)
{
    ColModel model;
    model.spheres.resize(65535);
    setElements(model.vertices, {Vertex{0, 0, 0}, Vertex{1, 1, 1}});
    // Index 65535 is accepted with only two vertices present: the limit under test is the width of
    // the field, not the number of vertices.
    setElements(model.faces, {colFace(65535, 0, 1)});
    const std::vector<uint8_t> bytes = writeOne(model);
    // The header, 65535 spheres of 20 bytes, two vertices of 6 without padding, and one face of 8.
    ASSERT_EQ(bytes.size(), 108u + 20u * 65535u + 12u + 8u);
    // The sphere count is at byte 72, behind tag, size, name and bounds (4 + 4 + 24 + 40). The
    // last 8 bytes are the face, which starts with its first index.
    EXPECT_EQ(u16At(bytes, 72), 65535);
    EXPECT_EQ(u16At(bytes, bytes.size() - 8), 65535);
}

TEST(GTACol2FileWriterTest, FailedAllocationWritesNothing)
{
    struct Case {
        // Requests of exactly this many bytes fail. The element count in the message then tells
        // which of the writer's arrays was hit, so changing the model's three spheres or five
        // vertices means changing this table too.
        size_t failingBytes;
        const char* message;
    };
    const Case cases[] = {
        {3 * sizeof(ColObject<Sphere>), "failed to alocate Array with 3 elements"},
        // The five vertices and one of padding for the checks.
        {6 * sizeof(FixPointVector<3, 128>), "failed to alocate Array with 6 elements"},
        {8 * sizeof(void*), "failed to alocate Array with 8 elements"}, // the part list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ColModel model;
        model.name = RsString("mem");
        setElements(model.spheres,
                    {colSphere({0, 0, 0}, 1), colSphere({1, 1, 1}, 1), colSphere({2, 2, 2}, 1)});
        setElements(model.vertices, {Vertex{}, Vertex{}, Vertex{}, Vertex{}, Vertex{}});
        setElements(model.faces, {colFace(0, 1, 2)});
        RsMemoryOutStream out;
        GTACol2FileWriter writer(out);
        // Only this call runs with failing allocations; the model is built before it, so its own
        // arrays are not affected. Output must not begin until all three arrays exist, otherwise
        // part of an entry would be left in the stream.
        EXPECT_THROWS_MESSAGE_WHEN_FAILING(c.failingBytes, writer.writeModel(model),
                              c.message);
        EXPECT_TRUE(out.bytes.empty());
    }
}

TEST(GTACol2FileWriterTest, FaceGroupCountIsStoredOnlyWhenThereAreGroups)
{
    // Gives load four readable bytes, so an empty list of reads means that it asked for nothing,
    // not that the data had run out.
    const Bytes stream{1, 2, 3, 4};
    for (uint32_t count : {0u, 3u}) {
        SCOPED_TRACE(count);
        GTACol2FileWriter::FaceGroupCount part(count);
        // With a count of 0 the part has no size and stores nothing, so a model without groups
        // gets no stray zero in front of its faces.
        EXPECT_EQ(part.byteSize(), count ? 4u : 0u);
        RecordingOutStream out;
        part.store(out);
        EXPECT_TRUE(sameBytes(out.memory.bytes, count ? Bytes{3, 0, 0, 0} : Bytes{}));
        RecordingInStream in(stream.bytes);
        part.load(in);
        EXPECT_TRUE(in.reads.empty());
    }
}

TEST(ColDataHeaderTest, NeedsAVersionToLoadOrStore)
{
    // The 76 bytes of the header behind the name: 40 of bounds, the sphere count at 40, the flags
    // at 48. The two distinctive values show that load puts them into the right fields.
    const Bytes block = Bytes().zeros(40).u16(0x1234).zeros(6).u32(10).zeros(24);
    ASSERT_EQ(block.size(), 76u);
    {
        ColDataHeader header;
        EXPECT_EQ(header.byteSize(), 76u);
        RecordingOutStream out;
        // The version is checked before the stream is touched, so neither a write nor a read may
        // be recorded.
        EXPECT_THROWS_MESSAGE(header.store(out), "no collision version specified to store");
        EXPECT_TRUE(out.writes.empty());
        RecordingInStream in(block.bytes);
        EXPECT_THROWS_MESSAGE(header.load(in), "no collision version specified to load");
        EXPECT_TRUE(in.reads.empty());
    }
    {
        ColDataHeader header;
        // The version is the character '2', not the number 2. With it set, the block is read and
        // written in a single call of 76 bytes.
        header.version = '2';
        RecordingInStream in(block.bytes);
        header.load(in);
        EXPECT_EQ(in.reads, std::vector<uint32_t>{76});
        EXPECT_EQ(header.block.sphereCount, 0x1234);
        EXPECT_EQ(header.block.flags, 10u);
        RecordingOutStream out;
        header.store(out);
        EXPECT_EQ(out.writes, std::vector<uint32_t>{76});
        EXPECT_TRUE(sameBytes(out.memory.bytes, block));
    }
}

TEST(GTACol2FileWriterTest, FileIsCompleteAfterFinish)
{
    TempDir dir;
    const std::string path = dir.path("out.col");
    const std::vector<WriterCase> cases = writerCases();
    {
        GTACol2FileWriter writer(path.c_str());
        ColModel model;
        cases[0].fill(model);
        writer.writeModel(model);
        writer.finish();
        // Read while the writer is still alive, so it is finish, not the destructor, that has to
        // bring the bytes to disk.
        EXPECT_TRUE(sameBytes(dir.readFile("out.col"), cases[0].expected));
    }
    // The missing folder makes opening fail with ENOENT, and the constructor itself must throw,
    // with the system's text in the message.
    const std::string unwritable = dir.path("no such folder/out.col");
    EXPECT_THROWS_MESSAGE(GTACol2FileWriter writer(unwritable.c_str()),
                          "failed to open file " + unwritable + " for binary writing: " +
                              std::strerror(ENOENT));
}

TEST(GTACol2FileWriterTest, FinishReportsWhatTheDiskRefused)
{
    // /dev/full can be opened but refuses data with a "no space" error, which makes it a
    // repeatable full disk. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    {
        // One small entry stays in the stream's buffer until finish.
        GTACol2FileWriter writer("/dev/full");
        ColModel model;
        writer.writeModel(model);
        EXPECT_THROWS_MESSAGE(writer.finish(), "failed writing 108 Byte to file");
    }
    {
        GTACol2FileWriter writer("/dev/full");
        ColModel model;
        writer.writeModel(model);
        // 300 spheres make one section of 300 * 20 = 6000 bytes, and this time the error has to
        // come from writeModel itself rather than wait for finish.
        model.spheres.resize(300);
        EXPECT_THROWS_MESSAGE(writer.writeModel(model), "failed writing 6000 Byte to file");
        EXPECT_EQ(writer.bytesWritten(), 108u); // the entry that failed is not counted
    }
}

// ---------------------------------------------------------------------------
// From source bytes to COL2 bytes

SourceModel namedModel(const std::string& name)
{
    SourceModel model;
    model.name = name;
    return model;
}

struct EndToEndCase {
    const char* what;
    Bytes source;
    Bytes expected;
};

// The source has different axes: (x, y, z) becomes (x, -z, y), so a sphere at (0, 1, 2) is
// expected at (0, -2, 1). Negating can swap the lower and upper y of a box, and it turns a zero
// into -0.0, which differs from +0.0 in a byte comparison.
std::vector<EndToEndCase> endToEndCases()
{
    SourceModel empty = namedModel("empty");
    const float sphere[4] = {1, 2, 3, 4};
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    std::copy(sphere, sphere + 4, empty.boundingSphere);
    std::copy(box, box + 6, empty.boundingBox);
    // The axis rule gives the corners (-1, 3, -2) and (1, -3, 2); ordered, y runs
    // from -3 to 3.
    const Bytes emptyEntry =
        col2Entry({100, "empty", {-1, -3, -2, 1, 3, 2, 1, -3, 2, 4}, 0, 0, 0, 0, 0, 0, 0, 0}, {});

    // Zero source bounds: the axis rule turns each +0.0 z into a y of -0.0.
    const std::array<float, 10> zeroSourceBounds = {0, -0.0f, 0, 0, -0.0f, 0, 0, -0.0f, 0, 0};

    SourceModel spheres = namedModel("spheres");
    spheres.spheres = {{0, 1, 2, 0.5f, {3, 0, 0, 255}}, {4, 5, 6, 1, {1, 2, 3, 4}}};
    spheres.lines = {{{1, 2, 3}, {4, 5, 6}}};
    const Bytes spheresEntry = col2Entry(
        {140, "spheres", zeroSourceBounds, 2, 0, 0, 2, 104, 0, 0, 0},
        sphereBytes(0, -2, 1, 0.5f, {3, 0, 0, 255}).append(sphereBytes(4, -6, 5, 1, {1, 2, 3, 4})));

    // Faces take the default surface and the game's own default light, 0xFF.
    SourceModel mesh = namedModel("mesh");
    // The axis change comes first, then the scaling: (1, 2, 0.5) becomes (1, -0.5, 2) and is
    // stored as 128, -64, 256. In fixed point a -0.0 is plain 0, so the last vertex has no sign to
    // show.
    mesh.vertices = {{1, 2, 0.5f}, {-0.5f, 0.25f, 3}, {0, 0, 0}};
    mesh.faces = {{0, 1, 2}, {2, 1, 0}};
    const Bytes meshEntry = col2Entry({136, "mesh", zeroSourceBounds, 0, 0, 2, 2, 0, 0, 104, 124},
                                      vertexBytes(128, -64, 256)
                                          .append(vertexBytes(-64, -384, 32))
                                          .append(vertexBytes(0, 0, 0))
                                          .zeros(2)
                                          .append(faceBytes(0, 1, 2, 0, 0xFF))
                                          .append(faceBytes(2, 1, 0, 0, 0xFF)));

    // 23 characters just fit the name field. The 30-character name must be cut to its first 23,
    // "a" to "w".
    const std::string name23 = "ABCDEFGHIJKLMNOPQRSTUVW";
    const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
    const Col2Header emptyHeader = {100, "", zeroSourceBounds, 0, 0, 0, 0, 0, 0, 0, 0};
    Col2Header header23 = emptyHeader, header30 = emptyHeader;
    header23.name = name23;
    header30.name = name30.substr(0, 23);

    // The 0xFF bytes behind the three named models must add nothing to the output. With a limit of
    // 0 the result is empty although the source holds two models.
    return {
        {"an empty model", sourceFile({empty}), emptyEntry},
        {"spheres only: the line is not stored", sourceFile({spheres}), spheresEntry},
        {"an odd vertex count with faces", sourceFile({mesh}), meshEntry},
        {"names of 23 and of 30 characters and an empty name, then 8 ignored bytes",
         Bytes(sourceFile({namedModel(name23), namedModel(name30), namedModel("")})).fill(8, 0xFF),
         col2Entry(header23, {})
             .append(col2Entry(header30, {}))
             .append(col2Entry(emptyHeader, {}))},
        {"entries of different shapes back to back", sourceFile({spheres, mesh, empty}),
         Bytes().append(spheresEntry).append(meshEntry).append(emptyEntry)},
        {"a zero limit", sourceFile({spheres, mesh}, 0), {}},
    };
}

TEST(GTACol2FileWriterTest, SourceBytesBecomeTheExpectedCol2Bytes)
{
    for (const EndToEndCase& c : endToEndCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(sameBytes(convertInMemory(c.source.bytes), c.expected));
    }
}

TEST(GTACol2FileWriterTest, FilesOnDiskGiveTheSameBytes)
{
    // All cases share one folder and the same two file names, so each output replaces the one
    // before. The last case expects an empty file after a long one, which would expose leftover
    // contents.
    TempDir dir;
    for (const EndToEndCase& c : endToEndCases()) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.writeFile("level.col", c.source.bytes);
        convertFile(source, dir.path("level2.col"));
        EXPECT_TRUE(sameBytes(dir.readFile("level2.col"), c.expected));
    }
}

} // namespace
