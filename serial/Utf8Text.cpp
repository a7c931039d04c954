/*
 * Decodes one sequence per step and rebuilds text from the steps. An invalid step has length 1, so
 * validUtf8 moves on to the very next byte, and a sequence cut short gives one replacement for
 * each of its bytes.
 */
#include "Utf8Text.h"

const char utf8Replacement[4] = "\xEF\xBF\xBD";

// `at` must lie below text.size(): at the end, text[at] is the terminating zero and would pass as
// a valid character.
Utf8Step utf8Step(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const Utf8Step invalid{false, 1, lead};
    if (lead < 0x80)
        return Utf8Step{true, 1, lead};
    // C0 and C1 could only start overlong forms of ASCII; F5 and up only code
    // points beyond U+10FFFF.
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > text.size() - at)
        return invalid;
    // The mask keeps the lead's payload bits: E2 82 AC starts with 2, then becomes 0x82 and
    // 0x20AC.
    uint32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return invalid;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    static const uint32_t lowest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < lowest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF)
        return invalid;
    return Utf8Step{true, length, codePoint};
}

std::string validUtf8(const std::string& text)
{
    std::string valid;
    valid.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        if (step.valid)
            valid.append(text, at, step.length);
        else
            valid += utf8Replacement;
        at += step.length;
    }
    return valid;
}
