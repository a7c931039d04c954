#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "MessageChecks.h"
#include "SourceFileBuilder.h"
#include "collision/ColModelChecks.h"
#include "collision/ModelRenames.h"
#include "collision/SurfaceNames.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"

namespace {

SourceModel faceModel(const std::string& name)
{
    SourceModel model;
    model.name = name;
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    model.faces = {{0, 1, 2}, {2, 1, 0}};
    return model;
}

struct ReadModel {
    std::string name;
    std::vector<uint8_t> faceMaterials;
};

// The models of a source of `names`, read for the output `output` under `options`.
std::vector<ReadModel> readAs(const std::vector<std::string>& names, const std::string& output,
                              const ConversionOptions& options, ConversionCounts* counts = nullptr)
{
    std::vector<SourceModel> models;
    for (const std::string& name : names)
        models.push_back(faceModel(name));
    const Bytes file = sourceFile(models);
    RsMemoryInStream in(file.bytes);
    VXColFileReader reader(in, options);
    reader.renameFor(output);
    std::vector<ReadModel> read;
    ColModel model;
    while (reader.readNext(model)) {
        ReadModel one{model.name.c_str(), {}};
        for (uint32_t i = 0; i < model.faces.count; ++i)
            one.faceMaterials.push_back(model.faces.data[i].surface.material);
        read.push_back(one);
    }
    if (counts)
        *counts = reader.counts;
    return read;
}

std::shared_ptr<const ModelRenames> renamesOf(const std::string& text)
{
    return std::make_shared<const ModelRenames>(text, "names.txt");
}

TEST(SurfaceNamesTest, MaterialsAreNumbersOrNamesOfTheGamesTable)
{
    const struct {
        const char* text;
        bool known;
        uint8_t material;
    } cases[] = {
        {"0", true, 0},          {"178", true, 178},       {"007", true, 7},
        {"DEFAULT", true, 0},    {"tarmac", true, 1},      {"Grass_Short_Lush", true, 9},
        {"P_711SHELF1", true, 91}, {"RAILTRACK", true, 178}, {"179", false, 0},
        {"255", false, 0},       {"1000", false, 0},       {"-1", false, 0},
        {"", false, 0},          {"TARMAC ", false, 0},    {"SURFACE_TARMAC", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t material = 200;
        EXPECT_EQ(parseMaterial(c.text, material), c.known);
        if (c.known) {
            EXPECT_EQ(material, c.material);
            EXPECT_TRUE(parseMaterial(surfaceName(material), material));
            EXPECT_EQ(material, c.material);
        }
    }
}

// Every line that cannot be used ends the reading with the file and its line.
TEST(ModelRenamesTest, LinesThatCannotBeUsedNameTheirLine)
{
    // Two lines that read well, a comment and a blank line before the line tried.
    const std::string before = "# names\nkeep\tkept\n\nother\tOther\tTARMAC\r\n";
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"no_tab_here", "no tab between the old name and the new one"},
        {"a\tb\tc\td", "more than three fields (OLD, NEW and MATERIAL, apart by tabs)"},
        {"\tnew", "the old name is empty"},
        {"old\t", "the new name is empty"},
        {"old\t\t9", "the new name is empty"},
        {"old\tabcdefghijklmnopqrstuv", "\"abcdefghijklmnopqrstuv\" is 22 characters long; the "
                                        "game reads at most 21"},
        {"old\t\xC3\xA9" "bcdefghijklmnopqrstu", "\"\xC3\xA9" "bcdefghijklmnopqrstu\" is 22 bytes "
                                                 "long; the game reads at most 21"},
        {"old\tn\xE9w", "not UTF-8 text"},
        {"ol\xC0\x80" "d\tnew", "not UTF-8 text"},
        {std::string("old\tn\0w", 7), "a zero byte, which no name holds"},
        {"KEEP\tx", "\"KEEP\" is given on line 2 already (letter case aside)"},
        {"old\tnew\t179", "\"179\" is no surface of the game: give a number from 0 to 178 or a "
                          "surface's name, such as DEFAULT, TARMAC or GRASS_SHORT_LUSH"},
        {"old\tnew\tASPHALT", "\"ASPHALT\" is no surface of the game: give a number from 0 to "
                              "178 or a surface's name, such as DEFAULT, TARMAC or "
                              "GRASS_SHORT_LUSH"},
        {"a.col/old#0\tnew", "the place after '#' in \"a.col/old#0\" counts the models of that "
                             "name from 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THROWS_MESSAGE(ModelRenames(before + c.line + "\nlast\tline\n", "names.txt"),
                              "names.txt: line 5: " + c.message);
    }
}

// What the forms of OLD name: each may stand beside the others once.
TEST(ModelRenamesTest, EachFormOfAnOldNameIsItsOwnLine)
{
    const ModelRenames renames("\xEF\xBB\xBFwall\tw\n  \t \nA.col/wall\twa\nA.col/wall#2\twa2\n"
                               "B.COL/Wall\twb\nlong.col.col/x\ty\n",
                               "names.txt");
    ASSERT_EQ(renames.renames().size(), 5u);
    EXPECT_EQ(renames.renames()[0].oldName, "wall"); // no byte-order mark
    EXPECT_EQ(renames.renames()[4].line, 6u);
    EXPECT_THROWS_MESSAGE(ModelRenames("a.col/x#1\tb\nA.COL/X#01\tc\n", "n"),
                          "n: line 2: \"A.COL/X#01\" is given on line 1 already (letter case "
                          "aside)");
}

// Each model is renamed by the most particular line that names it, ignoring letter
// case; its faces take the line's material, else the run's.
TEST(ModelRenamesTest, ModelsTakeTheirLinesNameAndMaterial)
{
    ConversionOptions options;
    options.faceMaterial = 4;
    options.renames = renamesOf("wall\tw_all\tGRAVEL\n"
                                "a.col/wall\tw_a\n"
                                "A.col/WALL#3\tw_a3\t0\n"
                                "b.col/roof\tr_b\n"
                                "Door\tdoor\n"
                                "gate\tgate_1\t12\n"
                                "missing\tnever\n");
    const struct {
        const char* output;
        std::vector<std::string> names;
        std::vector<std::string> written;
        std::vector<uint8_t> materials; // of each model's faces
        uint64_t renamed;
    } cases[] = {
        {"A.col",
         {"Wall", "wall", "WALL", "wall", "roof", "door", "Gate"},
         {"w_a", "w_a", "w_a3", "w_a", "roof", "door", "gate_1"},
         {4, 4, 0, 4, 4, 4, 12},
         5},
        {"b.col",
         {"wall", "roof", "ROOF"},
         {"w_all", "r_b", "r_b"},
         {6, 4, 4},
         3},
    };
    std::vector<bool> used(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ConversionCounts counts;
        std::vector<ReadModel> read = readAs(c.names, c.output, options, &counts);
        ASSERT_EQ(read.size(), c.written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, c.written[i]) << i;
            EXPECT_EQ(read[i].faceMaterials, std::vector<uint8_t>(2, c.materials[i])) << i;
        }
        // "door" as "door" keeps its name: written under the line, not renamed.
        EXPECT_EQ(counts.renamedModels, c.renamed);
        ASSERT_EQ(counts.renamesUsed.size(), 7u);
        for (size_t i = 0; i < used.size(); ++i)
            used[i] = used[i] || counts.renamesUsed[i];
    }
    EXPECT_EQ(used, std::vector<bool>({true, true, true, true, true, true, false}));
}

// Without a names file the names stay; --face-material reaches every face.
TEST(ModelRenamesTest, FaceMaterialWithoutNamesFile)
{
    for (uint8_t material : {0, 9, 178}) {
        ConversionOptions options;
        options.faceMaterial = material;
        ConversionCounts counts;
        std::vector<ReadModel> read = readAs({"a", "b"}, "A.col", options, &counts);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].name, "b");
        EXPECT_EQ(read[1].faceMaterials, std::vector<uint8_t>(2, material));
        EXPECT_EQ(counts.renamedModels, 0u);
        EXPECT_TRUE(counts.renamesUsed.empty());
    }
}

// A model name that is not UTF-8 is matched, and drafted, as its Latin-1 text.
TEST(ModelRenamesTest, NamesThatAreNotUtf8MatchTheirLatin1Text)
{
    ConversionOptions options;
    options.renames = renamesOf("caf\xC3\xA9\tcafe\n");
    std::vector<ReadModel> read = readAs({"CAF\xE9", "caf\xC3\xA9"}, "A.col", options);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "cafe");
    EXPECT_EQ(read[1].name, "cafe");
}

// The draft's lines, read back as a names file and applied to the same outputs,
// leave no name longer than the game reads and none that repeats, in an output or
// across them; each new name is made of the old one's first characters.
TEST(ModelRenamesTest, DraftMendsEveryLongAndRepeatedName)
{
    const std::string longName = "lv69_bridge_60064_lod3"; // 22
    const std::vector<std::pair<std::string, std::vector<std::string>>> outputs = {
        {"A.col", {"wall", longName, "Wall", "gate", "wall_2", "#hash", "a.col/x", "n#1"}},
        {"B.col", {"WALL", "lv11_dock_52723", "lv11_dock_52723_lod2_x", "n#1", "#hash"}},
        {"C.col",
         {"gate", longName, "a.col/x", "#hash", "n#1", "caf\xE9_very_long_name_with_latin1"}},
        {"B.col", {"wall", "lv11_dock_52723_lod2_x", "lv11_dock_52723_lod2_x"}}, // replaces B
    };
    NamesFileDraft draft;
    for (const auto& output : outputs)
        draft.addOutput(output.first, output.second);
    const NamesFileDraft::Made made = draft.make();
    EXPECT_NE(made.text.find("The same renames belong in the model definitions"),
              std::string::npos);
    SCOPED_TRACE(made.text);
    // Long: lv69 twice, lv11_dock_52723_lod2_x twice, caf\xE9...; repeated (all but
    // the first of each): wall twice, gate, a.col/x, #hash, n#1.
    EXPECT_EQ(made.tooLong, 5u);
    EXPECT_EQ(made.repeated, 6u);
    EXPECT_EQ(made.unwritable, 0u);
    for (const char* line : {"\nA.col/lv69_bridge_60064_lod3\tlv69_bridge_60064_l_1\n",
                             "\nC.col/lv69_bridge_60064_lod3\tlv69_bridge_60064_l_2\n",
                             "\nA.col/Wall#2\tWall_3\n", // wall_2 is a name of the run
                             "\nB.col/wall\twall_4\n",
                             "\nB.col/lv11_dock_52723_lod2_x#2\tlv11_dock_52723_lod_2\n",
                             "\nC.col/n#1#1\tn#1_2\n", "\nC.col/#hash\t#hash_2\n"})
        EXPECT_NE(made.text.find(line), std::string::npos) << line;

    ConversionOptions options;
    options.renames = renamesOf(made.text);
    std::unordered_set<std::string> seen;
    for (size_t o = 0; o < outputs.size(); ++o) {
        if (o == 1)
            continue; // replaced by the later B.col
        for (const ReadModel& model : readAs(outputs[o].second, outputs[o].first, options)) {
            EXPECT_LE(model.name.size(), ColModelChecks::gameNameLength) << model.name;
            EXPECT_TRUE(seen.insert(ColModelChecks::lowerCase(model.name)).second) << model.name;
        }
    }
    EXPECT_TRUE(seen.count("wall")); // the first of a repeated name keeps it
    EXPECT_TRUE(seen.count("caf\xC3\xA9_very_long_nam_1"));
}

// A run without long or repeated names drafts only the comment; a name that no line
// can give is said in a comment.
TEST(ModelRenamesTest, DraftOfCleanNamesAndNamesNoLineCanGive)
{
    NamesFileDraft clean;
    clean.addOutput("A.col", {"a", "b"});
    clean.addOutput("B.col", {"c"});
    NamesFileDraft::Made made = clean.make();
    EXPECT_EQ(made.tooLong + made.repeated + made.unwritable, 0u);
    EXPECT_EQ(ModelRenames(made.text, "n").renames().size(), 0u);

    NamesFileDraft tabbed;
    tabbed.addOutput("A.col", {"tab\there", "tab\there"});
    made = tabbed.make();
    EXPECT_EQ(made.unwritable, 1u);
    EXPECT_NE(made.text.find("\n#   \"tab?here\"\n"), std::string::npos) << made.text;
    EXPECT_EQ(ModelRenames(made.text, "n").renames().size(), 0u);
}

} // namespace
