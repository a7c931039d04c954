// Writes the seed corpora of the two fuzz targets, built independently of the
// readers:
//   make_corpus SOURCE_DIRECTORY GTA_DIRECTORY
// SOURCE_DIRECTORY (fuzz_convert): source collision files of every shape, built with
// the source-format builder, and truncations of them at and around every field
// boundary. GTA_DIRECTORY (fuzz_read_col): GTA collision files of COL1, COL2 and COL3
// entries alone and mixed, laid out byte by byte (tests/support/GTAColEntries.h), and
// truncations of the mixed file at and around every entry boundary.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "GTAColEntries.h"
#include "SourceFileBuilder.h"

namespace {

enum Array { Spheres, Lines, Boxes, Vertices, Faces, ArrayCount };

struct Shape {
    std::string name;
    uint32_t counts[ArrayCount] = {};
    // Vertex components are taken from this list in turn; empty means ordinary
    // values well inside the fixed-point range.
    std::vector<float> components;
    // Faces index the vertices in turn, shifted by this much.
    uint32_t faceIndexShift = 0;
    // Garbage after the name's terminating zero, which the reader ignores.
    bool nameTail = false;
    // A damaged count field: written in place of the true count of one array,
    // whose elements still follow.
    int damagedArray = -1;
    uint32_t damagedCount = 0;
};

Shape shape(uint32_t spheres, uint32_t lines, uint32_t vertices, uint32_t faces,
            std::string name = "model")
{
    Shape s;
    s.name = std::move(name);
    s.counts[Spheres] = spheres;
    s.counts[Lines] = lines;
    s.counts[Vertices] = vertices;
    s.counts[Faces] = faces;
    return s;
}

// A source file with the start of every field noted, for the truncations.
class SourceFile {
public:
    explicit SourceFile(uint32_t limit) { builder.limit(limit); }

    Bytes image;
    std::set<size_t> boundaries{0};

    SourceFile& entry(const Shape& s)
    {
        mark();
        builder.name(s.name, s.nameTail ? 0xEE : 0);

        mark();
        builder.bounds({1, 2, 3, 4}, {-1, -2, -3, 1, 2, 3});

        for (int array = 0; array < ArrayCount; ++array) {
            mark();
            uint32_t n = s.counts[array];
            builder.count(array == s.damagedArray ? s.damagedCount : n);
            if (n)
                mark();
            for (uint32_t i = 0; i < n; ++i)
                element(s, Array(array), i);
        }
        return *this;
    }

    SourceFile& trailing(unsigned n)
    {
        mark();
        for (unsigned i = 0; i < n; ++i)
            image.u8(uint8_t(0x5A + i));
        return *this;
    }

    SourceFile& raw(const std::vector<uint8_t>& more)
    {
        mark();
        image.append(Bytes(more));
        return *this;
    }

private:
    void mark() { boundaries.insert(image.size()); }

    float component(const Shape& s, uint32_t i, unsigned axis)
    {
        if (!s.components.empty())
            return s.components[(3 * i + axis) % s.components.size()];
        const float base[3] = {1.5f, 0.25f, -0.75f};
        return base[axis] * float(i) - 10.0f + float(axis);
    }

    void element(const Shape& s, Array array, uint32_t i)
    {
        float x = float(i);
        switch (array) {
        case Spheres:
            builder.sphere(
                {x * 0.5f, x * 0.5f + 1, x * 0.5f + 2, 0.25f * (x + 1), {uint8_t(i), 0, 0, 255}});
            break;
        case Lines:
            builder.line({{x, x + 1, x + 2}, {x + 3, x + 4, x + 5}});
            break;
        case Boxes:
            builder.box({{-x, -x - 1, -x - 2}, {x, x + 1, x + 2}, {uint8_t(i + 1), 1, 2, 3}});
            break;
        case Vertices:
            builder.vertex({component(s, i, 0), component(s, i, 1), component(s, i, 2)});
            break;
        case Faces: {
            uint32_t v = s.counts[Vertices] ? s.counts[Vertices] : i + 3;
            builder.face({s.faceIndexShift + i % v, s.faceIndexShift + (i + 1) % v,
                          s.faceIndexShift + (i + 2) % v});
            break;
        }
        case ArrayCount:
            break;
        }
    }

    SourceFileBuilder builder{image};
};

class Corpus {
public:
    explicit Corpus(std::filesystem::path dir) : directory(std::move(dir)) {}

    void add(const std::string& name, const SourceFile& file, bool truncate = false)
    {
        add(name, file.image.bytes, truncate ? file.boundaries : std::set<size_t>());
    }

    // The file, and when `boundaries` are given, its truncations at every boundary,
    // one byte either side, and its first bytes one by one.
    void add(const std::string& name, const std::vector<uint8_t>& bytes,
             const std::set<size_t>& boundaries)
    {
        write(name, bytes);
        if (boundaries.empty())
            return;
        std::set<size_t> lengths;
        for (size_t b : boundaries)
            for (size_t length : {b - 1, b, b + 1})
                lengths.insert(length);
        for (size_t length = 0; length < 9; ++length)
            lengths.insert(length);
        for (size_t length : lengths)
            if (length < bytes.size())
                write(name + ".cut" + std::to_string(length),
                      std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
    }

    unsigned written = 0;

private:
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(directory / (name + ".col"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
            std::exit(1);
        }
        ++written;
    }

    std::filesystem::path directory;
};

std::string letters(size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text.push_back(char('a' + i % 26));
    return text;
}

void writeSourceSeeds(Corpus& corpus)
{
    // The header: a zero limit yields nothing, even with entries behind it; up to
    // 8 bytes after the header are ignored.
    corpus.add("limit-zero", SourceFile(0));
    corpus.add("limit-zero-entries", SourceFile(0).entry(shape(1, 1, 3, 1)).entry(shape(0, 0, 0, 0)));
    corpus.add("header-only", SourceFile(1));
    for (unsigned n = 1; n <= 9; ++n)
        corpus.add("header-trailing-" + std::to_string(n), SourceFile(1).trailing(n));
    for (uint32_t limit : {7u, 0x80000000u, 0xFFFFFFFFu})
        corpus.add("limit-" + std::to_string(limit), SourceFile(limit).entry(shape(1, 0, 3, 1)));

    // One entry: the empty model, then names of every length up to 30.
    corpus.add("empty-model", SourceFile(1).entry(shape(0, 0, 0, 0, "")), true);
    for (size_t n = 0; n <= 30; ++n) {
        Shape s = shape(1, 0, 3, 1, letters(n));
        s.nameTail = n % 2 == 1;
        corpus.add("name-" + std::to_string(n), SourceFile(1).entry(s), n >= 3 && n <= 5);
    }
    corpus.add("name-200", SourceFile(1).entry(shape(0, 0, 1, 0, letters(200))));
    corpus.add("name-unterminated", SourceFile(1).raw(std::vector<uint8_t>(37, 'n')));

    // Each array alone at several counts; vertices odd and even, with and without faces.
    for (uint32_t n : {1u, 2u, 3u, 5u, 8u}) {
        corpus.add("spheres-" + std::to_string(n), SourceFile(1).entry(shape(n, 0, 0, 0)));
        corpus.add("lines-" + std::to_string(n), SourceFile(1).entry(shape(0, n, 0, 0)));
        corpus.add("faces-" + std::to_string(n), SourceFile(1).entry(shape(0, 0, 3, n)));
    }
    for (uint32_t n = 1; n <= 9; ++n) {
        corpus.add("vertices-" + std::to_string(n), SourceFile(1).entry(shape(0, 0, n, 0)));
        corpus.add("vertices-faces-" + std::to_string(n), SourceFile(1).entry(shape(0, 0, n, n)));
    }
    corpus.add("mixed-a", SourceFile(1).entry(shape(2, 1, 4, 2)), true);
    corpus.add("mixed-b", SourceFile(1).entry(shape(1, 3, 7, 5)), true);
    corpus.add("mixed-c", SourceFile(1).entry(shape(3, 2, 0, 0)));
    corpus.add("faces-without-vertices", SourceFile(1).entry(shape(0, 0, 0, 3)));
    corpus.add("many-elements", SourceFile(1).entry(shape(60, 40, 301, 200)));

    // Boxes are read, then refused.
    for (uint32_t n : {1u, 2u}) {
        Shape s = shape(1, 1, 3, 1);
        s.counts[Boxes] = n;
        corpus.add("boxes-" + std::to_string(n), SourceFile(1).entry(s), n == 1);
    }

    // Vertex components at and beyond the edges of the fixed-point range.
    {
        Shape s = shape(0, 0, 5, 2);
        const float inf = std::numeric_limits<float>::infinity();
        s.components = {256.0f,  -256.0078125f, 255.9921875f, -256.0f, 1e6f,  -1e30f, inf, -inf,
                        std::nanf(""), 0.3f, -0.3f, -0.0f,        1.0f,    -0.5f, 65536.0f};
        corpus.add("vertices-out-of-range", SourceFile(1).entry(s));
    }

    // Face indices at and beyond the 16 bits of COL2.
    for (uint32_t shift : {65533u, 65534u, 0xFFFFFFF0u}) {
        Shape s = shape(0, 0, 3, 2);
        s.faceIndexShift = shift;
        corpus.add("face-index-" + std::to_string(shift + 2), SourceFile(1).entry(s), shift == 65534u);
    }

    // Several entries, with every count of trailing bytes after the last.
    for (unsigned n : {2u, 3u, 5u}) {
        SourceFile file(1);
        for (unsigned i = 0; i < n; ++i)
            file.entry(shape(i % 3, i % 2, i + 1, i, letters(i * 3)));
        corpus.add("entries-" + std::to_string(n), file, n == 3);
    }
    for (unsigned extra = 0; extra <= 9; ++extra)
        corpus.add("entries-2-trailing-" + std::to_string(extra),
                   SourceFile(1).entry(shape(1, 0, 2, 1)).entry(shape(0, 1, 3, 1)).trailing(extra));

    // Damaged counts in each array: all bits set, the top bit, a count whose block
    // size wraps around 32 bits to a few bytes, and one more than the elements present.
    for (int array = 0; array < ArrayCount; ++array) {
        uint32_t wrap = uint32_t((uint64_t(1) << 32) / sourceElementBytes[array] + 1);
        for (uint32_t damaged : {0xFFFFFFFFu, 0x80000000u, wrap, 3u}) {
            Shape s = shape(2, 2, 2, 2);
            s.damagedArray = array;
            s.damagedCount = damaged;
            corpus.add("damaged-" + std::to_string(array) + "-" + std::to_string(damaged),
                       SourceFile(1).entry(s));
        }
    }
}

// A GTA collision file of whole entries, with the start of every entry noted.
struct GtaFile {
    Bytes image;
    std::set<size_t> boundaries{0};

    GtaFile& add(const Bytes& entry)
    {
        image.append(entry);
        boundaries.insert(image.size());
        return *this;
    }
};

GTAColFixture withFaceGroups(const std::string& name, uint32_t groups)
{
    GTAColFixture m = fullFixture(name);
    m.faceGroups = groups;
    return m;
}

void writeGtaSeeds(Corpus& corpus)
{
    const std::set<size_t> whole;
    GTAColFixture empty;
    empty.name = "empty";
    GTAColFixture longName = fullFixture(letters(22), 65535);
    GTAColFixture oddVertices = fullFixture("odd");
    oddVertices.vertices.pop_back();
    oddVertices.faces = {{0, 1, 2}};
    GTAColFixture spheresOnly;
    spheresOnly.name = "spheres";
    spheresOnly.spheres = {{0, 0, 0, 1}, {1, 1, 1, 2}, {2, 2, 2, 3}};
    GTAColFixture shadow = fullFixture("shadow", 3);
    shadow.shadowFaces = 2;

    for (const GTAColFixture& m :
         {empty, fullFixture("full"), longName, oddVertices, spheresOnly}) {
        corpus.add("col1-" + m.name.substr(0, 8), col1Entry(m).bytes, whole);
        corpus.add("col2-" + m.name.substr(0, 8), col23Entry(m, 2).bytes, whole);
        corpus.add("col3-" + m.name.substr(0, 8), col23Entry(m, 3).bytes, whole);
    }
    corpus.add("col2-face-groups", col23Entry(withFaceGroups("groups", 2), 2).bytes, whole);
    corpus.add("col3-face-groups", col23Entry(withFaceGroups("groups", 1), 3).bytes, whole);
    corpus.add("col3-shadow", col23Entry(shadow, 3).bytes, whole);

    GtaFile mixed;
    mixed.add(col1Entry(fullFixture("one"))).add(col23Entry(withFaceGroups("two", 1), 2))
        .add(col23Entry(shadow, 3)).add(col23Entry(empty, 2));
    corpus.add("mixed", mixed.image.bytes, mixed.boundaries);
    // Archives pad collision files with zeros.
    for (size_t zeros : {1u, 8u, 300u})
        corpus.add("mixed-padded-" + std::to_string(zeros), Bytes(mixed.image).zeros(zeros).bytes,
                   whole);
    GtaFile many;
    for (uint16_t i = 0; i < 40; ++i)
        many.add(i % 3 == 0 ? col1Entry(fullFixture(letters(i % 23), i))
                            : col23Entry(fullFixture(letters(i % 23), i), 2 + i % 2));
    corpus.add("many-entries", many.image.bytes, whole);
}

// A corpus in `directory`, without the seed files an earlier generator left there.
Corpus clearedCorpus(const char* directory)
{
    std::filesystem::create_directories(directory);
    for (const auto& item : std::filesystem::directory_iterator(directory))
        if (item.is_regular_file() && item.path().extension() == ".col")
            std::filesystem::remove(item.path());
    return Corpus(directory);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIRECTORY GTA_DIRECTORY\n", argv[0]);
        return 2;
    }
    Corpus sources = clearedCorpus(argv[1]);
    writeSourceSeeds(sources);
    std::printf("wrote %u seed files to %s\n", sources.written, argv[1]);
    Corpus gta = clearedCorpus(argv[2]);
    writeGtaSeeds(gta);
    std::printf("wrote %u seed files to %s\n", gta.written, argv[2]);
    return 0;
}
