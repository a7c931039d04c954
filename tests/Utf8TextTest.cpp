#include <gtest/gtest.h>

#include <string>

#include "serial/Utf8Text.h"

namespace {

const std::string fffd = "\xEF\xBF\xBD";

// The edges of each sequence length and of the surrogates: the last and first code
// points of a range pass, the forms just outside them do not, one U+FFFD for each
// byte of those.
TEST(Utf8TextTest, ValidAtTheEdgesOfEveryForm)
{
    const struct {
        const char* what;
        std::string bytes, valid;
        uint32_t firstCodePoint;
    } cases[] = {
        {"U+007F", "\x7F", "\x7F", 0x7F},
        {"U+0080", "\xC2\x80", "\xC2\x80", 0x80},
        {"U+07FF", "\xDF\xBF", "\xDF\xBF", 0x7FF},
        {"U+07FF overlong in three bytes", "\xE0\x9F\xBF", fffd + fffd + fffd, 0xE0},
        {"U+0800", "\xE0\xA0\x80", "\xE0\xA0\x80", 0x800},
        {"U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF", 0xD7FF},
        {"U+D800", "\xED\xA0\x80", fffd + fffd + fffd, 0xED},
        {"U+DFFF", "\xED\xBF\xBF", fffd + fffd + fffd, 0xED},
        {"U+E000", "\xEE\x80\x80", "\xEE\x80\x80", 0xE000},
        {"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", 0xFFFF},
        {"U+FFFF overlong in four bytes", "\xF0\x8F\xBF\xBF", fffd + fffd + fffd + fffd, 0xF0},
        {"U+10000", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", 0x10000},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"U+110000", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 0xF4},
        {"a lead byte followed by a lead byte", "\xC3\xC3\xA9", fffd + "\xC3\xA9", 0xC3},
        {"a sequence cut by the end", "\xE2\x82", fffd + fffd, 0xE2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validUtf8(c.bytes), c.valid);
        Utf8Step step = utf8Step(c.bytes, 0);
        EXPECT_EQ(step.valid, c.valid == c.bytes);
        EXPECT_EQ(step.length, step.valid ? c.bytes.size() : 1u);
        EXPECT_EQ(step.codePoint, c.firstCodePoint);
    }
}

} // namespace
