/*
 * Reads collision files held in memory with GTAColFileReader and checks the models, the facts
 * about an entry and the exact error texts. The input is either entry bytes laid out by the
 * fixtures, some damaged at a chosen byte, or the output of GTACol2FileWriter. A test calls
 * readNext once per entry, and facts() describes the entry read last. A false return means the end
 * of the file, while an entry that does not fit is reported by a thrown message.
 */
#include <string>
#include <vector>

#include "GTAColFixtures.h"
#include "col2/GTACol2FileWriter.h"
#include "col2/GTAColFileReader.h"
#include "serial/RsMemoryStream.h"

namespace {

// Holds for entries of all three versions, because fullFixture gives them the same geometry. The
// ASSERT on a count comes before the array is indexed, since a shorter array would be read past
// its end. A failed ASSERT leaves only this function, and the calling test goes on with its next
// check.
void expectFullModel(const ColModel& model, const std::string& name)
{
    EXPECT_STREQ(model.name.c_str(), name.c_str());
    ASSERT_EQ(model.spheres.count, 2u);
    EXPECT_EQ(model.spheres.data[1].center.z, -3.0f);
    EXPECT_EQ(model.spheres.data[0].radius, 0.5f);
    EXPECT_EQ(model.spheres.data[0].surface.material, 1);
    EXPECT_EQ(model.spheres.data[0].surface.light, 2);
    ASSERT_EQ(model.boxes.count, 1u);
    EXPECT_EQ(model.boxes.data[0].max.y, 1.0f);
    ASSERT_EQ(model.vertices.count, 4u);
    EXPECT_EQ(model.vertices.data[3].x, 0.5f);
    EXPECT_EQ(model.vertices.data[3].y, -2.25f);
    EXPECT_EQ(model.vertices.data[3].z, 3.0f);
    ASSERT_EQ(model.faces.count, 2u);
    EXPECT_EQ(model.faces.data[1].a, 1u);
    EXPECT_EQ(model.faces.data[1].c, 3u);
    EXPECT_EQ(model.faces.data[1].surface.material, 1);
    EXPECT_EQ(model.faces.data[1].surface.light, 2);
    EXPECT_EQ(model.boundingBox.min.x, -10.0f);
    EXPECT_EQ(model.boundingSphere.radius, 20.0f);
}

// Any mix of versions in one file; COL3's shadow mesh after the faces does not count
// as vertices.
TEST(GTAColFileReaderTest, ReadsCol1Col2AndCol3EntriesOfOneFile)
{
    GTAColFixture withShadow = fullFixture("three", 9);
    withShadow.shadowFaces = 3;
    Bytes col1 = col1Entry(fullFixture("one")), col2 = col23Entry(fullFixture("two", 8), 2),
          col3 = col23Entry(withShadow, 3);
    Bytes file = Bytes().append(col1).append(col2).append(col3);
    RsMemoryInStream in(file.bytes);
    GTAColFileReader reader(in);
    ColModel model;
    // An entry's size includes its FourCC and size field, and its offset is the sum of the sizes
    // before it, so the third entry starts at col1.size() + col2.size(). Id 7 is what fullFixture
    // gives when no id is passed.
    const struct {
        const char* name;
        int version;
        uint16_t modelId;
        size_t offset, size;
    } expected[] = {
        {"one", 1, 7, 0, col1.size()},
        {"two", 2, 8, col1.size(), col2.size()},
        {"three", 3, 9, col1.size() + col2.size(), col3.size()},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(reader.readNext(model));
        expectFullModel(model, e.name);
        EXPECT_EQ(reader.facts().version, e.version);
        EXPECT_EQ(reader.facts().modelId, e.modelId);
        EXPECT_EQ(reader.facts().offset, e.offset);
        EXPECT_EQ(reader.facts().size, e.size);
    }
    EXPECT_FALSE(reader.readNext(model));
}

// The reader takes back what the COL2 writer stores: face groups, an odd number of
// vertices with its padding, and a model without faces whose vertices no offset
// describes.
TEST(GTAColFileReaderTest, ReadsBackWhatTheCol2WriterWrote)
{
    ColModel written;
    written.name = RsString("Written_Model");
    written.boundingBox = Box{{-1, -2, -3}, {4, 5, 6}};
    written.boundingSphere = Sphere{{1, 1, 1}, 9};
    setElements<ColObject<Sphere>>(written.spheres, {colSphere({1, 2, 3}, 4, {5, 0, 0, 6})});
    setElements<ColObject<Box>>(written.boxes, {colBox({0, 0, 0}, {1, 2, 3}, {7, 0, 0, 8})});
    // The entry stores three vertices in 18 bytes, two per coordinate. The values must survive
    // that storage exactly, because sameModel compares bits and allows no rounding.
    setElements<Vertex>(written.vertices, {{0.5f, -1, 2}, {3, 4.25f, -5}, {-0.125f, 0, 1}});
    setElements<ColFace>(written.faces, {colFace(0, 1, 2, {3, 0, 0, 4}), colFace(2, 1, 0)});
    setElements<FaceGroup>(written.faceGroups, {faceGroup({0, 0, 0}, {1, 1, 1}, 0, 1)});
    ColModel withoutFaces;
    withoutFaces.name = RsString("no faces");
    setElements<Vertex>(withoutFaces.vertices, {{1, 1, 1}});

    RsMemoryOutStream out;
    {
        GTACol2FileWriter writer(out);
        writer.writeModel(written);
        writer.writeModel(withoutFaces);
    }
    RsMemoryInStream in(out.bytes);
    GTAColFileReader reader(in);
    ColModel read;
    ASSERT_TRUE(reader.readNext(read));
    EXPECT_TRUE(sameModel(read, written));
    // In order: the header, one sphere, one box, three vertices of 6 bytes, 2 bytes of padding up
    // to a multiple of four, one face group, the group count and two faces of 8 bytes, 224 in all.
    EXPECT_EQ(reader.facts().size, 108u + 20 + 28 + 18 + 2 + 28 + 4 + 16);
    ASSERT_TRUE(reader.readNext(read));
    EXPECT_STREQ(read.name.c_str(), "no faces");
    // The same ColModel held three vertices after the first read, so a count of 0 also shows that
    // readNext leaves nothing of the previous entry behind.
    EXPECT_EQ(read.vertices.count, 0u);
    EXPECT_FALSE(reader.readNext(read));
}

// Archives pad collision files with zeros: zeros up to the end end the file like its
// end does.
TEST(GTAColFileReaderTest, ZeroBytesAfterTheLastEntryEndTheFile)
{
    // Three zeros are too few for a FourCC and size, eight are exactly one such pair, and 2048 are
    // many. None of them may be taken for a cut or unknown entry.
    for (size_t zeros : {3u, 8u, 2048u}) {
        SCOPED_TRACE(zeros);
        Bytes file = col23Entry(fullFixture("padded"), 2).zeros(zeros);
        RsMemoryInStream in(file.bytes);
        GTAColFileReader reader(in);
        ColModel model;
        EXPECT_TRUE(reader.readNext(model));
        EXPECT_FALSE(reader.readNext(model));
    }
}

TEST(GTAColFileReaderTest, DamagedEntriesSayWhatDoesNotFit)
{
    GTAColFixture unused = fullFixture("unused");
    Bytes withUnused = col1Entry(unused);
    // This is byte 116: 8 for the FourCC and size, 64 up to the sphere count, 4 for that count and
    // two spheres of 20 bytes.
    withUnused.bytes[8 + 64 + 4 + 2 * 20] = 1; // the count of COL1's unused section
    Bytes faceOffsetBeyond = col23Entry(fullFixture("far"), 2);
    // Header offsets count from entry byte 4, so 0xF0 moves the faces to 240 + 4 = 244. Undamaged
    // they start at byte 200, and two faces of 8 bytes end exactly at 216.
    faceOffsetBeyond.bytes[8 + 92] = 0xF0;     // the face offset's low byte
    Bytes sphereCountBeyond = col23Entry(fullFixture("many"), 2);
    // At 20 bytes each, 200 spheres from byte 108 need 4000 bytes, far beyond the entry's 216.
    sphereCountBeyond.bytes[8 + 64] = 200;     // spheres in the header
    Bytes cut = col23Entry(fullFixture("cut"), 2);
    // The size field leaves out the 8 bytes before the data, so it says 208 for an entry of 216.
    // With one byte gone, 215 - 8 = 207 are left.
    cut.bytes.resize(cut.size() - 1);
    // Zeros end a file only if nothing else follows them, so eight zeros before an entry count as
    // an unknown FourCC.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"UnknownFourCC", Bytes().text("COLX").u32(0), "unknown entry type 43 4f 4c 58"},
        {"ZerosBeforeAnEntry", Bytes().zeros(8).append(col23Entry(fullFixture("late"), 2)),
         "unknown entry type 00 00 00 00"},
        {"EndsInsideTheSize", Bytes().text("COL2").u8(1), "the file ends inside an entry's FourCC and size"},
        {"SizeBeyondTheFile", cut, "the entry's size 208 runs past the end of the file (207 bytes left)"},
        {"Col1UnusedSection", withUnused, "the unused section of a COL1 entry holds 1 elements"},
        {"FaceOffsetBeyondTheEntry", faceOffsetBeyond,
         "the faces (2 of them at entry byte 244) run past the entry's end at 216"},
        {"SphereCountBeyondTheEntry", sphereCountBeyond,
         "the spheres (200 of them at entry byte 108) run past the entry's end at 216"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RsMemoryInStream in(c.bytes.bytes);
        GTAColFileReader reader(in);
        ColModel model;
        EXPECT_THROWS_MESSAGE(reader.readNext(model), c.message);
    }
}

} // namespace
