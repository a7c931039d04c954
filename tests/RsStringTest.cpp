#include <new>
#include <string>

#include <gtest/gtest.h>

#include "AllocationCounters.h"
#include "MessageChecks.h"
#include "serial/RsString.h"

namespace {

TEST(RsStringTest, NullAndEmptyTextHoldNothing)
{
    const char* const sources[] = {nullptr, ""};
    for (const char* source : sources) {
        SCOPED_TRACE(source ? "empty text" : "null pointer");
        AllocationWatch watch;
        RsString text(source);
        EXPECT_EQ(watch.requests(), 0u);
        EXPECT_TRUE(text.empty());
        ASSERT_NE(text.c_str(), nullptr);
        EXPECT_STREQ(text.c_str(), "");
    }
}

TEST(RsStringTest, OwnsItsOwnCopy)
{
    char source[] = "level01";
    RsString text(source);
    source[0] = 'X';
    EXPECT_STREQ(text.c_str(), "level01");
    EXPECT_NE(text.c_str(), source);

    RsString copy(text);
    EXPECT_STREQ(copy.c_str(), "level01");
    EXPECT_NE(copy.c_str(), text.c_str());

    RsString moved(std::move(copy));
    EXPECT_STREQ(moved.c_str(), "level01");
    // Moving takes the text away, so the source is read here on purpose and has to report empty.
    EXPECT_TRUE(copy.empty());
}

// The text is formatted into a first buffer of `hint` bytes; a longer text is
// formatted again straight into its final array. Either way the heap sees exactly
// one block, the final text, and the text is never cut.
TEST(RsStringTest, FormatsOnceWhenTextFitsAndNeverCuts)
{
    const unsigned hints[] = {0, 1, 2, 3, 32, 64, 255, 256, 257, 1000};
    // The lengths sit on both sides of the hints: with hint 64, 63 characters and the terminator
    // fill the buffer exactly, while 64 characters are one too many.
    const size_t lengths[] = {1, 2, 3, 31, 32, 63, 64, 65, 255, 256, 257, 1000};
    for (unsigned hint : hints) {
        for (size_t length : lengths) {
            SCOPED_TRACE("hint " + std::to_string(hint) + ", length " + std::to_string(length));
            std::string expected;
            for (size_t i = 0; i < length; ++i)
                expected += char('a' + i % 26);
            // Started only now because building the trace and the expected text may allocate too,
            // which would spoil the count of one.
            AllocationWatch watch;
            RsString text("%s", hint, expected.c_str());
            EXPECT_EQ(watch.requests(), 1u);
            EXPECT_EQ(watch.largest(), length + 1);
            EXPECT_EQ(std::string(text.c_str()), expected);
        }
    }
}

TEST(RsStringTest, ReplacesPlaceholdersAndNothingElse)
{
    struct Case {
        RsString text;
        const char* expected;
    };
    const Case cases[] = {
        {RsString("failed reading %u Byte from file", 64, 4u), "failed reading 4 Byte from file"},
        {RsString("failed reading %u Byte from file", 64, 4294967295u),
         "failed reading 4294967295 Byte from file"},
        {RsString("failed to open file %s for %s %s", 128, "/a b/c.col", "binary", "reading"),
         "failed to open file /a b/c.col for binary reading"},
        {RsString("Array index out of bounds: no index %u in Array with %u elements", 64, 2u, 2u),
         "Array index out of bounds: no index 2 in Array with 2 elements"},
        {RsString("%c%c", 3, 'w', 'b'), "wb"},
        // A zero character ends the text: the mode text of a text-mode open.
        {RsString("%c%c", 3, 'r', '\0'), "r"},
        {RsString("not a valide %s format", 32, "COL2"), "not a valide COL2 format"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text.c_str(), c.expected);
}

TEST(RsStringTest, EmptyFormatResultThrows)
{
    // Plain empty text is accepted by the other constructor, but a format that yields no
    // characters is an error.
    EXPECT_THROWS_MESSAGE(RsString("%s", 64, ""), "failed to build String");
    EXPECT_THROWS_MESSAGE(RsString("%s%s", 2, "", ""), "failed to build String");
}

TEST(RsStringTest, AssignmentCopiesAndSelfAssignmentKeepsText)
{
    RsString target("old name");
    RsString source("new name");
    target = source;
    EXPECT_STREQ(target.c_str(), "new name");
    EXPECT_NE(target.c_str(), source.c_str());

    // The unchanged pointer shows that self-assignment keeps the same block; freeing it first
    // would leave nothing to copy from.
    const char* before = target.c_str();
    RsString& alias = target;
    target = alias;
    EXPECT_EQ(target.c_str(), before);
    EXPECT_STREQ(target.c_str(), "new name");

    target = RsString();
    EXPECT_TRUE(target.empty());
}

TEST(RsStringTest, FailedCopyNamesTheTextLength)
{
    RsString source("hello world"); // 11 characters, 12 bytes with the terminator
    // The message takes 37 bytes with its terminator, so its own allocation escapes the 12-byte
    // failure.
    EXPECT_THROWS_MESSAGE_WHEN_FAILING(12, RsString copy(source),
                          "failed to alocate 11 Byte for String");

    // Assignment: the target is left without text.
    RsString target("previous");
    EXPECT_THROWS_MESSAGE_WHEN_FAILING(12, target = source,
                          "failed to alocate 11 Byte for String");
    EXPECT_TRUE(target.empty());

    // Formatted text that fits the first buffer, and one that needs the second pass.
    EXPECT_THROWS_MESSAGE_WHEN_FAILING(6, RsString("%s%u", 64, "abcd", 7u),
                          "failed to alocate 5 Byte for String");
    // Built outside the failing statement, because a std::string of 300 characters may itself
    // request 301 bytes.
    std::string longText(300, 'x');
    EXPECT_THROWS_MESSAGE_WHEN_FAILING(301, RsString("%s", 64, longText.c_str()),
                          "failed to alocate 300 Byte for String");
}

// A text of 36 characters and its failure message, "failed to alocate 36 Byte for
// String", take 37 bytes each: where neither can be had, the failure is still one
// the caller can catch and tell, never the end of the program.
TEST(RsStringTest, FailureWhoseMessageCannotBeCopiedIsBadAlloc)
{
    RsString source(std::string(36, 'x').c_str());
    FailingAllocations none(37);
    EXPECT_THROW(RsString copy(source), std::bad_alloc);
}

} // namespace
