// wextil-inspect under hostile input: texts that are not valid UTF-8 or carry
// control characters, files that are not regular files, padding as large as a
// file can be, and output streams that cannot be written. The outputs are read
// back (JSON with JsonValue, the drawing with expat).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounters.h"
#include "GTAColFixtures.h"
#include "JsonValue.h"
#include "SvgReader.h"
#include "InspectRun.h"

namespace {

const std::string fffd = "\xEF\xBF\xBD";

// A model name (and the same bytes in the file's name) through the three printers:
// the text listing shows controls as '?' (a lone byte 0x80 to 0x9F is a C1 control
// too), JSON escapes controls and the drawing shows them as '?'; each byte that is
// not part of valid UTF-8 becomes U+FFFD, and valid text stays as it is.
TEST(InspectOutputTest, TextsFromTheFilesAreValidUtf8InEveryPrinter)
{
    const struct {
        const char* what;
        std::string bytes, text, json, svg;
    } cases[] = {
        {"two bytes", "a\xC3\xA9z", "a\xC3\xA9z", "a\xC3\xA9z", "a\xC3\xA9z"},
        {"four bytes", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z",
         "a\xF0\x9F\x98\x80z"},
        {"overlong NUL", "a\xC0\x80z", "a" + fffd + "?z", "a" + fffd + fffd + "z",
         "a" + fffd + "?z"},
        {"overlong slash", "a\xC1\xAF", "a" + fffd + fffd, "a" + fffd + fffd, "a" + fffd + fffd},
        {"overlong three bytes", "a\xE0\xA0", "a" + fffd + fffd, "a" + fffd + fffd,
         "a" + fffd + fffd},
        {"surrogate", "a\xED\xA0\x80z", "a" + fffd + fffd + "?z", "a" + fffd + fffd + fffd + "z",
         "a" + fffd + fffd + "?z"},
        {"low surrogate", "\xED\xBF\xBF", fffd + fffd + fffd, fffd + fffd + fffd,
         fffd + fffd + fffd},
        {"lead F5", "a\xF5\xBF\xBF\xBFz", "a" + fffd + fffd + fffd + fffd + "z",
         "a" + fffd + fffd + fffd + fffd + "z", "a" + fffd + fffd + fffd + fffd + "z"},
        {"lead FF", "a\xFFz", "a" + fffd + "z", "a" + fffd + "z", "a" + fffd + "z"},
        {"beyond U+10FFFF", "\xF4\xA0\xA0\xA0", fffd + fffd + fffd + fffd,
         fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
        {"cut short", "a\xE2\xA8z", "a" + fffd + fffd + "z", "a" + fffd + fffd + "z",
         "a" + fffd + fffd + "z"},
        {"cut at the end", "a\xF0\x9F\x98", "a" + fffd + "??", "a" + fffd + fffd + fffd,
         "a" + fffd + "??"},
        {"latin-1", "caf\xE9", "caf" + fffd, "caf" + fffd, "caf" + fffd},
        {"not a character in XML", "a\xEF\xBF\xBEz", "a\xEF\xBF\xBEz", "a\xEF\xBF\xBEz", "a?z"},
        {"C0 and DEL", "a\x01\x1B\x7Fz", "a???z", "a\x01\x1B\x7Fz", "a???z"},
        {"C1 as a character", "a\xC2\x9B" "1m", "a?1m", "a\xC2\x9B" "1m", "a?1m"},
        {"C1 as a byte", "a\x9B" "1m\x85", "a?1m?", "a" + fffd + "1m" + fffd, "a?1m?"},
        {"bidirectional embeddings and overrides",
         "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAEz", "a?????z",
         "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAEz", "a?????z"},
        {"bidirectional isolates and marks",
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9Cz", "???????z",
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9Cz", "???????z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.writeFile("n" + c.bytes + ".col",
                                         col23Entry(fullFixture(c.bytes), 2).bytes);
        std::string shownPath = dir.path() + "/n" + c.text + ".col";
        InspectResult text = inspect({path});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(has(text.out, shownPath + ": GTA collision file, 1 entries\n")) << text.out;
        EXPECT_TRUE(has(text.out, "  COL2  \"" + c.text + "\"")) << text.out;

        InspectResult json = inspect({"--json", path});
        try {
            JsonValue file = JsonValue::parse(json.out)["files"][0];
            EXPECT_EQ(file["entries"][0]["name"].text, c.json);
            EXPECT_EQ(file["path"].text, dir.path() + "/n" + c.json + ".col");
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << json.out;
        }

        std::string drawing = dir / "x.svg";
        ASSERT_EQ(runInspectCommand({"--svg", drawing, path}, std::cout, std::cerr), 0);
        std::vector<uint8_t> bytes = readFile(drawing);
        SvgReader svg = SvgReader::parse(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(svg.wellFormed) << svg.error;
        EXPECT_EQ(svg.titles, (std::vector<std::string>{c.svg, c.svg}));
        EXPECT_EQ(svg.names["top"], (std::vector<std::string>{c.svg}));
    }
}

// A named pipe is refused at once (opening it does not wait for a writer) and a
// device is not listed as a file with no entries.
TEST(InspectOutputTest, OnlyRegularFilesAreRead)
{
    TempDir dir;
    std::string fifo = dir / "pipe.col";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        for (bool json : {false, true}) {
            InspectResult result = json ? inspect({"--json", path}) : inspect({path});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, path + ": file " + path + " is not a regular file\n");
            if (json)
                EXPECT_EQ(JsonValue::parse(result.out)["files"][0]["format"].type, JsonValue::null);
            else
                EXPECT_EQ(result.out, "");
        }
    }
}

// Zero padding is scanned in pieces: one entry followed by 1 GiB of zeros (a sparse
// file, which takes no room on the disk) is read without a block near that size.
TEST(InspectOutputTest, PaddingIsReadInBoundedPieces)
{
    TempDir dir;
    Bytes entry = col23Entry(fullFixture("padded"), 2);
    std::string path = dir.writeFile("padded.col", entry.bytes);
    const uint64_t padding = uint64_t(1) << 30;
    std::filesystem::resize_file(path, entry.size() + padding);

    AllocationWatch watch;
    InspectResult result = inspect({path});
    EXPECT_LT(watch.largest(), size_t(1) << 20);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, ": GTA collision file, 1 entries\n")) << result.out;

    // A byte other than zero at the very end makes the padding a damaged entry.
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fseek(file, long(entry.size() + padding - 1), SEEK_SET), 0);
        std::fputc(1, file);
        std::fclose(file);
    }
    InspectResult damaged = inspect({path});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(has(damaged.err, "damaged at entry 1, offset " + std::to_string(entry.size()) +
                                     ": unknown entry type 00 00 00 00"))
        << damaged.err;
}

// The program's exit status when stdout cannot be written (the disk full), for the
// text listing and for JSON; stderr says why.
TEST(InspectOutputTest, FailedWriteOfTheListingIsStatus1)
{
    TempDir dir;
    std::string path = dir.writeFile("x.col", col23Entry(fullFixture("one"), 2).bytes);
    for (const char* option : {"", "--json "}) {
        SCOPED_TRACE(option);
        std::string err = dir / "err.txt";
        std::string command = std::string("'") + WEXTIL_INSPECT_PATH + "' " + option + "'" + path +
                              "' >/dev/full 2>'" + err + "'";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::vector<uint8_t> message = readFile(err);
        EXPECT_EQ(std::string(message.begin(), message.end()),
                  "wextil-inspect: failed writing to standard output\n");
        // The same listing to a writable stdout succeeds.
        command = std::string("'") + WEXTIL_INSPECT_PATH + "' " + option + "'" + path +
                  "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

} // namespace
