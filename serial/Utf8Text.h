#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Texts from the files (model names, file names) are bytes: mostly UTF-8, but old
// tools wrote Latin-1 or anything at all. Everything that shows them as text (the
// JSON listing, the drawing, the terminal, the batch run's messages) walks them
// with these, so that what is shown is always valid UTF-8.

// One step through a text as UTF-8: the code point of the valid sequence at `at`
// and the bytes it takes (1 to 4), or `valid` false and `length` 1 for a byte that
// does not start one (a stray continuation byte, an overlong form such as C0 80,
// an encoded surrogate such as ED A0 80, a lead byte F5 to FF, a sequence cut short
// or beyond U+10FFFF).
struct Utf8Step {
    bool valid;
    size_t length;
    uint32_t codePoint; // the byte itself when not valid
};
Utf8Step utf8Step(const std::string& text, size_t at);

// The replacement character U+FFFD as UTF-8.
extern const char utf8Replacement[4];

// `text` with each byte that is not part of a valid UTF-8 sequence replaced by
// U+FFFD; valid text comes back unchanged.
std::string validUtf8(const std::string& text);

// The bidirectional controls: the embeddings and overrides U+202A to U+202E, the
// isolates U+2066 to U+2069 and the marks U+200E, U+200F and U+061C. They reorder
// the text around them on screen: a folder named "x\u202Eloc.gpj" shows as
// "xjpg.col".
inline bool isBidiControl(uint32_t codePoint)
{
    return (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x200E ||
           codePoint == 0x200F || codePoint == 0x061C;
}

// C0 controls, DEL and C1 controls (U+0080 to U+009F; as a byte on its own, 0x9B
// is the 8-bit CSI that starts an escape sequence on a terminal), and the
// bidirectional controls: what shown text must not carry as it is.
inline bool isControlCharacter(uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           isBidiControl(codePoint);
}
