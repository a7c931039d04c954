/*
 * Runs the inspect command on collision files built in a temporary folder and compares its exit
 * status, stdout and stderr with exact expected text. The helpers at the top build the byte
 * images, and the expected offsets and sizes follow from the order in which they append entries,
 * so changing a fixture shifts numbers in several tests. The status has three values here: 0 for a
 * run with nothing to report, 1 for a damaged or unopenable file, a warning or a drawing that
 * cannot be written, and 2 for wrong usage. The later tests cover the JSON form, the checks of
 * --check, and which paths --svg may and may not replace.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "GTAColFixtures.h"
#include "JsonValue.h"
#include "InspectRun.h"

#ifdef _WIN32
#include "sourcefile/windows/FileInformation.h"
#else
#include <sys/stat.h>
#endif

namespace {

// The system's reason why a file that is not there cannot be opened.
std::string missingFileReason()
{
#ifdef _WIN32
    return systemMessage(ERROR_FILE_NOT_FOUND);
#else
    // Asked of the C library at run time, because the wording depends on the library and the
    // locale; the tests paste it into the expected message.
    return std::strerror(ENOENT);
#endif
}

// One entry of each version: sizes 240, 216 and 272 bytes.
Bytes mixedFile()
{
    // Ids 8 and 9 differ so that a listing that mixed up two entries would show.
    GTAColFixture withShadow = fullFixture("three", 9);
    // The shadow faces make this entry larger, but the listing still has to say 2 faces: they are
    // not part of the face count.
    withShadow.shadowFaces = 3;
    // The order fixes the offsets the tests expect: 0, then 240, then 240 + 216 = 456, and 456 +
    // 272 = 728 for anything appended after it.
    return Bytes()
        .append(col1Entry(fullFixture("one")))
        .append(col23Entry(fullFixture("two", 8), 2))
        .append(col23Entry(withShadow, 3));
}

// Two models of the source format, the second with three vertices and one face.
Bytes twoSourceModels()
{
    // The first model has no shapes, so its 68 bytes are the fixed part of a model. The second
    // adds another 68 for one sphere, three vertices and one face, which gives its 136.
    SourceModel first, second;
    first.name = "first";
    // Elements 3 to 5 are the maximum corner. Three different values make a swapped or negated
    // axis visible in the listing.
    first.boundingBox[3] = 1, first.boundingBox[4] = 2, first.boundingBox[5] = 3;
    second.name = "second";
    second.spheres = {{0, 0, 0, 1, {0, 0, 0, 0}}};
    second.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    second.faces = {{0, 1, 2}};
    return sourceFile({first, second});
}

// Checks the header line and one entry of each version. An id is shown for COL2 and COL3 but not
// for COL1, and each offset is the sum of the sizes before it.
TEST(InspectCommandTest, ListsEveryEntryOfAMixedFile)
{
    TempDir dir;
    std::string path = dir.writeFile("mixed.col", mixedFile().bytes);
    InspectResult result = inspect({path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(has(result.out, path + ": GTA collision file, 3 entries\n")) << result.out;
    EXPECT_TRUE(has(result.out, "  0  COL1  \"one\"  at 0, 240 bytes: 2 spheres, 1 boxes, "
                                "4 vertices, 2 faces, 0 face groups\n"
                                "     box (-10, -10, -10) to (10, 10, 10), sphere (0, 0, 0) "
                                "radius 20\n"))
        << result.out;
    EXPECT_TRUE(has(result.out, "  1  COL2  \"two\"  id 8  at 240, 216 bytes: 2 spheres"))
        << result.out;
    EXPECT_TRUE(has(result.out, "  2  COL3  \"three\"  id 9  at 456, 272 bytes: 2 spheres, "
                                "1 boxes, 4 vertices, 2 faces, 0 face groups\n"))
        << result.out;
}

// Source models are listed as the batch run converts them, in target axes.
TEST(InspectCommandTest, ListsASourceFile)
{
    TempDir dir;
    std::string path = dir.writeFile("level.col", twoSourceModels().bytes);
    InspectResult result = inspect({path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, path + ": Vantrel source file, 2 entries\n")) << result.out;
    // The axes turn (x, y, z) into (x, -z, y). The source box from (0, 0, 0) to (1, 2, 3) has z
    // from 0 to 3, which becomes y from -3 to -0, so the two ends trade places; the negated zero
    // is printed with its sign. The first model starts at 4, after the file's leading four bytes.
    EXPECT_TRUE(has(result.out, "  0  source  \"first\"  at 4, 68 bytes: 0 spheres, 0 boxes, "
                                "0 vertices, 0 faces, 0 face groups\n"
                                "     box (0, -3, 0) to (1, -0, 2)"))
        << result.out;
    // The second model starts where the first ends: 4 + 68 = 72.
    EXPECT_TRUE(has(result.out, "  1  source  \"second\"  at 72, 136 bytes: 1 spheres, 0 boxes, "
                                "3 vertices, 1 faces"))
        << result.out;
}

// A source model with boxes is listed like any other, and the listing warns that the
// batch run refuses the file; with or without --check, the status is 1.
TEST(InspectCommandTest, ListsSourceModelsWithBoxesAndWarnsThatTheRunRefusesThem)
{
    SourceModel plain, boxed;
    plain.name = "plain";
    boxed.name = "boxed";
    // Two boxes in each of two models, so that the warning's count shows what it counts: 2 models,
    // not 4 boxes.
    boxed.boxes = {{{0, 0, 0}, {1, 1, 1}, {}}, {{0, 0, 0}, {2, 2, 2}, {}}};
    TempDir dir;
    std::string path = dir.writeFile("level.col", sourceFile({plain, boxed, boxed}));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{path}, std::vector<std::string>{"--check", path}}) {
        // The trace prints 1 for the run without --check and 2 for the run with it.
        SCOPED_TRACE(arguments.size());
        InspectResult result = inspect(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(has(result.out, path + ": Vantrel source file, 3 entries\n")) << result.out;
        // The two boxes add 56 bytes to the 68 of a model without shapes, which gives 124.
        EXPECT_TRUE(has(result.out, "  1  source  \"boxed\"  at 72, 124 bytes: 0 spheres, 2 boxes"))
            << result.out;
        EXPECT_TRUE(has(result.out, path + ": warning: 2 models have boxes, which the batch run "
                                           "refuses (\"not suported\"): boxes of Vantrel files "
                                           "are not converted (first: \"boxed\")\n"))
            << result.out;
    }
}

// A file damaged in the middle: the entries before the damage are listed, the
// damage is named with the entry and its offset, and the status is 1.
TEST(InspectCommandTest, DamagedFileShowsTheEntriesBeforeTheDamage)
{
    Bytes damagedEntry = col23Entry(fullFixture("far"), 2);
    // Only the low byte of the little-endian offset is changed. 0xF0 is 240, and the stored offset
    // counts from byte 4 of the entry, so the faces would start at entry byte 244, beyond the
    // entry's end at 216.
    damagedEntry.bytes[8 + 92] = 0xF0; // the face offset beyond the entry
    Bytes gta = Bytes()
                    .append(col23Entry(fullFixture("good"), 2))
                    .append(damagedEntry)
                    .append(col23Entry(fullFixture("after"), 2));
    Bytes source = twoSourceModels();
    // The whole file is 4 + 68 + 136 = 208 bytes, so 188 remain. The cut falls inside the second
    // model, after its name, which the message can therefore still quote.
    source.bytes.resize(source.size() - 20);
    // Both formats go through the same checks; the damage text is what follows the path and a
    // colon on stderr.
    const struct {
        const char* name;
        Bytes bytes;
        const char* damage;
    } cases[] = {
        {"GTA", gta,
         "damaged at entry 1, offset 216: the faces (2 of them at entry byte 244) run past the "
         "entry's end at 216\n"},
        {"source", source,
         "damaged at entry 1, offset 72: failed reading 36 Byte from file: the file ends at byte "
         "188, inside model 1 \"second\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.writeFile("damaged.col", c.bytes.bytes);
        // The listing on stdout, the damage on stderr alone.
        InspectResult result = inspect({path});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(has(result.out, "  0  ")) << result.out;
        // The damaged entry must not appear even in part, and the intact third entry of the GTA
        // file is not listed either, as reading stops at the damage.
        EXPECT_FALSE(has(result.out, "  1  ")) << result.out;
        EXPECT_FALSE(has(result.out, "damaged at")) << result.out;
        EXPECT_EQ(result.err, path + ": " + c.damage);
        // The JSON document keeps its damage, and stderr tells it too.
        InspectResult json = inspect({"--json", path});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(JsonValue::parse(json.out)["files"][0]["damage"]["entry"].value, 1);
        EXPECT_EQ(json.err, path + ": " + c.damage);
    }
}

// The run prints nothing on stdout for such a file, not even the header line, and the status is 1
// as for a damaged file, not the 2 of wrong usage.
TEST(InspectCommandTest, FileThatCannotBeOpenedIsOneLineOnStderr)
{
    TempDir dir;
    InspectResult result = inspect({dir / "missing.col"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The slash binds tighter than the plus, so each path is joined first and the message is built
    // around it.
    EXPECT_EQ(result.err, dir / "missing.col" + ": failed to open file " + dir / "missing.col" +
                              " for binary reading: " + missingFileReason() + "\n");
}

// What the batch run writes for a source without models is an empty file: a
// collision file with no entries, not a damaged one.
TEST(InspectCommandTest, EmptyFileIsACollisionFileWithNoEntries)
{
    TempDir dir;
    std::string path = dir.writeFile("empty.col", {});
    InspectResult result = inspect({"--check", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, path + ": GTA collision file, 0 entries\n");
    EXPECT_EQ(result.err, "");
    InspectResult json = inspect({"--json", path});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    // Copied rather than bound to a reference, because the parsed document is a temporary that
    // ends with this statement.
    JsonValue file = JsonValue::parse(json.out)["files"][0];
    EXPECT_EQ(file["format"].text, "GTA");
    EXPECT_EQ(file["entries"].items.size(), 0u);
    EXPECT_EQ(file["damage"].type, JsonValue::null);
}

// Gives three files in one run, an intact, a truncated and a missing one, and reads the document
// back. A file that fails does not end the run: each has its element in the order of the
// arguments, and the status is 1 because two of them failed.
TEST(InspectCommandTest, JsonParsesBackToTheListing)
{
    TempDir dir;
    // 0xE9 would begin a three-byte UTF-8 sequence, but 0x01 cannot continue it, so this one name
    // tests both an invalid byte and a control character.
    GTAColFixture named = fullFixture("caf\xe9\x01", 3);
    std::string mixed = dir.writeFile("mixed.col", mixedFile().append(col23Entry(named, 2)).bytes);
    Bytes cut = col23Entry(fullFixture("cut"), 2);
    // One byte short is the smallest possible cut. The entry is 216 bytes, of which its size field
    // counts 208, leaving out the first 8; the cut leaves 215 - 8 = 207 of them.
    cut.bytes.resize(cut.size() - 1);
    std::string damaged = dir.writeFile("cut.col", cut.bytes);
    std::string missing = dir / "missing.col";

    InspectResult result = inspect({"--json", mixed, damaged, missing});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, damaged + ": damaged at entry 0, offset 0: the entry's size 208 runs "
                                    "past the end of the file (207 bytes left)\n" +
                              missing + ": failed to open file " + missing +
                              " for binary reading: " + missingFileReason() + "\n");
    JsonValue json = JsonValue::parse(result.out);
    // An assertion that ends the test, since the lines below index into this array.
    ASSERT_EQ(json["files"].items.size(), 3u);

    const JsonValue& file = json["files"][0];
    EXPECT_EQ(file["path"].text, mixed);
    EXPECT_EQ(file["format"].text, "GTA");
    EXPECT_EQ(file["damage"].type, JsonValue::null);
    ASSERT_EQ(file["entries"].items.size(), 4u);
    const JsonValue& col3 = file["entries"][2];
    EXPECT_EQ(col3["index"].value, 2);
    EXPECT_EQ(col3["version"].text, "COL3");
    EXPECT_EQ(col3["name"].text, "three");
    EXPECT_EQ(col3["modelId"].value, 9);
    EXPECT_EQ(col3["offset"].value, 456);
    EXPECT_EQ(col3["size"].value, 272);
    EXPECT_EQ(col3["spheres"].value, 2);
    EXPECT_EQ(col3["boxes"].value, 1);
    EXPECT_EQ(col3["vertices"].value, 4);
    EXPECT_EQ(col3["faces"].value, 2);
    EXPECT_EQ(col3["faceGroups"].value, 0);
    EXPECT_EQ(col3["bounds"]["min"][0].value, -10);
    EXPECT_EQ(col3["bounds"]["max"][2].value, 10);
    EXPECT_EQ(col3["bounds"]["radius"].value, 20);
    EXPECT_EQ(file["entries"][0]["modelId"].type, JsonValue::null); // COL1 has none shown
    // A byte that is not part of valid UTF-8 becomes U+FFFD; control characters are
    // escaped.
    EXPECT_EQ(file["entries"][3]["name"].text, "caf\xef\xbf\xbd\x01");

    EXPECT_EQ(json["files"][1]["damage"]["entry"].value, 0);
    EXPECT_EQ(json["files"][1]["damage"]["offset"].value, 0);
    EXPECT_EQ(json["files"][1]["damage"]["message"].text,
              "the entry's size 208 runs past the end of the file (207 bytes left)");
    // A file that cannot be opened still has an element, with a null format, no entries and the
    // reason as its damage. Only the start is compared here; the full text is compared on stderr
    // above.
    EXPECT_TRUE(has(json["files"][2]["damage"]["message"].text, "failed to open file"));
    EXPECT_EQ(json["files"][2]["format"].type, JsonValue::null);
    EXPECT_EQ(json["files"][2]["entries"].items.size(), 0u);
}

// --check runs the checks of the batch run over any file: names repeated across
// the files given, names too long for the game or its collision slots.
TEST(InspectCommandTest, CheckReportsWhatTheGameDoesBadly)
{
    TempDir dir;
    std::string clean = dir.writeFile("clean.col", col23Entry(fullFixture("Rock"), 2).bytes);
    GTAColFixture empty;
    // 22 characters, one more than the game reads. The fixture is given no shapes, so the same
    // entry also causes the warning about colliding with nothing.
    empty.name = "nothing_here_but_a_nam";
    // The file name without its extension has 18 characters, one more than a slot holds, and ROCK
    // repeats the Rock of the other file in different case.
    std::string bad = dir.writeFile(
        "abcdefghijklmnopqr.col",
        Bytes().append(col23Entry(fullFixture("ROCK"), 2)).append(col1Entry(empty)).bytes);

    InspectResult alone = inspect({"--check", clean});
    EXPECT_EQ(alone.status, 0) << alone.out;
    EXPECT_FALSE(has(alone.out, "warning:")) << alone.out;
    EXPECT_EQ(inspect({clean, bad}).status, 0); // without --check nothing is checked

    InspectResult result = inspect({"--check", clean, bad});
    EXPECT_EQ(result.status, 1);
    for (const std::string& line : {
             bad + ": warning: 1 model name has more than 21 characters and runs into the "
                   "model id; the game reads at most 21 (first: \"nothing_here_but_a_nam\")\n",
             bad + ": warning: 1 model has no spheres, boxes or faces and collides with nothing "
                   "(first: \"nothing_here_but_a_nam\")\n",
             bad + ": warning: 1 model name is also in " + clean +
                 ", ignoring letter case; the game keeps only the entry loaded last (first: "
                 "\"ROCK\")\n",
             bad + ": warning: the output name \"abcdefghijklmnopqr\" has 18 characters; the "
                   "game's collision file slots hold 17, so the name is cut when the file is "
                   "registered\n"})
        EXPECT_TRUE(has(result.out, line)) << result.out;
    // A repeated name is reported for the later file only, so the file given first stays without a
    // warning.
    EXPECT_FALSE(has(result.out, clean + ": warning:")) << result.out;
}

// A drawing never replaces a collision file or a file to inspect, whatever name
// leads to it (the drawing's name forgotten after --svg takes the first file's):
// wrong usage, refused before anything is read or written.
TEST(InspectCommandTest, DrawingOverAFileToInspectIsRefused)
{
    // The first argument follows --svg and the rest are files to inspect. With several files, each
    // drawing takes its file's name into its own: out.svg and a.bin give out-a.svg, which is why a
    // later argument can collide with a drawing nobody named. In the new-a.svg case no such file
    // exists yet, so the paths themselves have to be compared, with the leading dot folder seen
    // through.
    const struct {
        const char* what;
        std::vector<std::string> arguments; // the files inside the test's folder
        std::string drawing, replaced;      // replaced "": a collision file's name
    } cases[] = {
        {"the drawing's name forgotten", {"harbour.col", "dock.col"}, "harbour.col", ""},
        {"a collision file's name in capitals", {"NEW.COL", "a.bin"}, "NEW.COL", ""},
#ifdef _WIN32
        {"a collision file's name with the dots Windows drops", {"harbour.col. .", "dock.col"},
         "harbour.col. .", ""},
#endif
        {"the file itself", {"a.bin", "a.bin"}, "a.bin", "a.bin"},
        {"one drawing of several", {"out.svg", "a.bin", "out-a.svg"}, "out-a.svg", "out-a.svg"},
        {"a drawing made before a file of its name is read",
         {"new.svg", "a.bin", "./new-a.svg"}, "new-a.svg", "./new-a.svg"},
#ifndef _WIN32
        {"a link to the file", {"link.svg", "a.bin"}, "link.svg", "a.bin"},
        {"a second name of the file", {"hard.svg", "a.bin"}, "hard.svg", "a.bin"},
#endif
    };
    TempDir dir;
    // Every file holds a valid entry, so a refusal cannot come from damaged input.
    const std::vector<uint8_t> entry = col23Entry(fullFixture("one"), 2).bytes;
    for (const char* name : {"harbour.col", "dock.col", "a.bin", "out-a.svg"})
        dir.writeFile(name, entry);
#ifndef _WIN32
    // A relative link target is resolved from the link's own folder, so the bare name is enough
    // here; the hard link below needs the full path.
    std::filesystem::create_symlink("a.bin", dir / "link.svg");
    std::filesystem::create_hard_link(dir / "a.bin", dir / "hard.svg");
#endif
    // Taken after the links are made and before the first run. All cases share the folder, as none
    // of them may change it.
    const std::vector<std::string> entries = folderEntries(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"--svg"};
        for (const std::string& file : c.arguments)
            arguments.push_back(dir / file);
        InspectResult result = inspect(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        const std::string refusal =
            c.replaced.empty()
                ? "--svg needs the path of the drawing, not of a collision file: " + dir / c.drawing
                : "the drawing " + dir / c.drawing + " would take the place of " +
                      dir / c.replaced + ", one of the files to inspect";
        // With a start position of 0, rfind can match only at the beginning, so this tests that
        // stderr starts with the refusal, followed by the usage text.
        EXPECT_EQ(result.err.rfind("wextil-inspect: " + refusal + "\nusage: ", 0), 0u)
            << result.err;
        EXPECT_EQ(folderEntries(dir.path()), entries);
        // The list of names would not show a file overwritten in place, so the contents are
        // compared too.
        for (const char* name : {"harbour.col", "dock.col", "a.bin", "out-a.svg"})
            EXPECT_EQ(readFile(dir / name), entry) << name;
    }
}

// The drawing replaces the file of its name in one step: a link there is replaced,
// not written through; an earlier drawing passes on its permission bits. A folder,
// a device or a pipe (or a link to one) is not replaced, and nothing is left behind.
TEST(InspectCommandTest, DrawingReplacesTheFileOfItsName)
{
#ifdef _WIN32
    GTEST_SKIP() << "the links, pipes and permission bits are those of Linux";
#else
    namespace fs = std::filesystem;
    TempDir dir;
    std::string path = dir.writeFile("x.col", col23Entry(fullFixture("one"), 2).bytes);
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    std::string elsewhere = dir.writeFile("elsewhere.txt", kept);
    fs::create_symlink(elsewhere, dir / "link.svg");
    fs::create_symlink(dir / "nothing", dir / "dangling.svg");
    dir.writeFile("earlier.svg", std::vector<uint8_t>{'o', 'l', 'd'});
    // Mode 0640 differs from the 0644 of an ordinary new file under the common umask 022, so it
    // shows that the bits were carried over from the earlier drawing.
    const fs::perms earlierMode =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "earlier.svg", earlierMode);
    fs::create_directory(dir / "folder.svg");
    // Opening a pipe for writing normally blocks until something reads it, so a command that tried
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.svg").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "device.svg");
    const std::vector<std::string> entries = folderEntries(dir.path());

    for (const char* drawing : {"link.svg", "dangling.svg", "earlier.svg"}) {
        SCOPED_TRACE(drawing);
        InspectResult result = inspect({"--svg", dir / drawing, path});
        EXPECT_EQ(result.status, 0) << result.err;
        // symlink_status does not follow links, so this holds only if the link itself has given
        // way to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / drawing)));
        std::vector<uint8_t> bytes = readFile(dir / drawing);
        EXPECT_TRUE(has(std::string(bytes.begin(), bytes.end()), "</svg>"));
    }
    // Writing through the links would have changed the first one's target or created the missing
    // target of the second.
    EXPECT_EQ(readFile(elsewhere), kept);
    EXPECT_FALSE(fileExists(dir / "nothing"));
    EXPECT_EQ(fs::status(dir / "earlier.svg").permissions(), earlierMode);

    for (const char* drawing : {"folder.svg", "pipe.svg", "device.svg"}) {
        SCOPED_TRACE(drawing);
        // Taken without following links, so device.svg counts as a link and must still be one
        // afterwards, not a regular file.
        const fs::file_type type = fs::symlink_status(dir / drawing).type();
        InspectResult result = inspect({"--svg", dir / drawing, path});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(has(result.err, dir / drawing + ": cannot be written: not a regular file\n"))
            << result.err;
        EXPECT_EQ(fs::symlink_status(dir / drawing).type(), type);
    }
    // The same names as before the runs: no temporary file is left, neither by the drawings that
    // were made nor by those refused.
    EXPECT_EQ(folderEntries(dir.path()), entries);
#endif
}

// Errors of usage go to stderr with status 2, while help that was asked for goes to stdout with
// status 0.
TEST(InspectCommandTest, WrongUsageEndsWithStatus2)
{
    InspectResult none = inspect({});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(has(none.err, "usage: wextil-inspect")) << none.err;
    InspectResult unknown = inspect({"--frobnicate", "x.col"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(has(unknown.err, "unknown option --frobnicate")) << unknown.err;
    InspectResult help = inspect({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(has(help.out, "--check")) << help.out;
}

} // namespace
