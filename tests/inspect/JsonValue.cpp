/*
 * Turns JSON text into a tree of JsonValue by recursive descent. JsonValue::parse() makes a Parser
 * for one call; document() asks value() for the outermost value, and value() calls itself for
 * nested items and members and stringText() for names and texts. They share one position, `at`,
 * and each leaves it just past what it consumed. A mismatch goes through fail(), which throws, so
 * a caller gets a whole tree or none.
 */
#include "JsonValue.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

class Parser {
public:
    explicit Parser(const std::string& document) : text(document) {}

    JsonValue document()
    {
        JsonValue result = value();
        space();
        if (at != text.size())
            fail("text after the document");
        return result;
    }

private:
    [[noreturn]] void fail(const char* what)
    {
        // The position counts bytes from 0 and may lie one past the offending byte, since
        // stringText() steps over a byte before testing it.
        throw std::runtime_error(std::string(what) + " at character " + std::to_string(at));
    }
    void space()
    {
        while (at < text.size() && std::strchr(" \t\r\n", text[at]))
            ++at;
    }
    // White space is skipped even when `c` does not follow, so after a false result `at` stands at
    // the next token.
    bool take(char c)
    {
        space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c))
            fail((std::string("expected ") + c).c_str());
    }
    // Moves `at` on a match only, so value() can try one word after another at the same place.
    bool word(const char* w)
    {
        size_t n = std::strlen(w);
        if (text.compare(at, n, w) != 0)
            return false;
        at += n;
        return true;
    }

    JsonValue value()
    {
        space();
        // The type starts as null, which is why the branch for the word null sets nothing.
        JsonValue v;
        if (at >= text.size())
            fail("unexpected end");
        char c = text[at];
        if (c == '{') {
            ++at;
            v.type = JsonValue::object;
            if (take('}'))
                return v;
            // A comma must be followed by another member, so a trailing comma fails in
            // stringText().
            do {
                space();
                std::string name = stringText();
                expect(':');
                // When a name occurs twice, the later value replaces the earlier one.
                v.members[name] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at;
            v.type = JsonValue::array;
            if (take(']'))
                return v;
            do
                v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = JsonValue::string;
            v.text = stringText();
        } else if (word("null")) {
        } else if (word("true") || word("false")) {
            v.type = JsonValue::boolean;
            // Both words end in 'e'; the letter before it tells them apart, 'u' in true and 's' in
            // false.
            v.truth = text[at - 1] == 'e' && text[at - 2] == 'u';
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const char* begin = text.c_str() + at;
            char* end = nullptr;
            v.type = JsonValue::number;
            v.value = std::strtod(begin, &end);
            at += size_t(end - begin);
        } else {
            fail("not a value");
        }
        return v;
    }

    // Skips no white space itself: the caller must have brought `at` to the opening quote.
    std::string stringText()
    {
        if (at >= text.size() || text[at] != '"')
            fail("expected a string");
        ++at;
        std::string out;
        while (at < text.size() && text[at] != '"') {
            // Unsigned, because a byte from 0x80 up could be negative as a plain char and pass for
            // a control.
            unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c < 0x20)
                fail("control character in a string");
            if (c >= 0x80) {
                size_t length = wellFormedLength(at - 1);
                if (length == 0)
                    fail("not UTF-8");
                out.append(text, at - 1, length);
                at += length - 1;
                continue;
            }
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at >= text.size())
                fail("unexpected end");
            char e = text[at++];
            static const char escapes[] = "\"\\/bfnrt";
            static const char meanings[] = "\"\\/\b\f\n\r\t";
            if (e != 'u') {
                // strchr() would also find the terminator for a zero byte, hence the test of `e`.
                // The two tables run in parallel: 'n' is at index 5 in one, the line feed at index
                // 5 in the other.
                const char* known = e ? std::strchr(escapes, e) : nullptr;
                if (!known)
                    fail("bad escape");
                out += meanings[known - escapes];
                continue;
            }
            if (at + 4 > text.size())
                fail("bad \\u escape");
            unsigned code = unsigned(std::strtoul(text.substr(at, 4).c_str(), nullptr, 16));
            at += 4;
            // The printer escapes controls only, none of them a surrogate: one
            // escape is one code point of the Basic Multilingual Plane.
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                // For example 0x9B gives 0xC2 0x9B.
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        }
        if (at >= text.size())
            fail("unterminated string");
        ++at;
        return out;
    }

    // The bytes of the well-formed UTF-8 sequence at `i` (RFC 3629: the second
    // byte's range depends on the first), 0 when there is none.
    size_t wellFormedLength(size_t i) const
    {
        // Leads in no row (0x80 to 0xC1, 0xF5 and up) give 0. The narrowed second bytes shut out
        // overlong forms after 0xE0 and 0xF0, surrogates after 0xED and code points beyond
        // U+10FFFF after 0xF4: ED A0 80 fails because A0 is above 9F.
        static const struct {
            unsigned char lead, lastLead, secondLow, secondHigh;
            size_t length;
        } forms[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
                     {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
                     {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                     {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
        auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
        for (const auto& form : forms) {
            if (byte(0) < form.lead || byte(0) > form.lastLead)
                continue;
            // The length is tested first, so no later byte is read beyond the text.
            if (i + form.length > text.size() || byte(1) < form.secondLow ||
                byte(1) > form.secondHigh)
                return 0;
            for (size_t k = 2; k < form.length; ++k)
                if (byte(k) < 0x80 || byte(k) > 0xBF)
                    return 0;
            return form.length;
        }
        return 0;
    }

    // A reference, so the document must outlive the Parser; the values returned hold copies.
    const std::string& text;
    size_t at = 0;
};

} // namespace

JsonValue JsonValue::parse(const std::string& document)
{
    return Parser(document).document();
}

// The reference points into this value: copy what is needed before a temporary returned by parse()
// is gone.
const JsonValue& JsonValue::operator[](const std::string& name) const
{
    auto member = members.find(name);
    if (type != object || member == members.end())
        throw std::runtime_error("no member " + name);
    return member->second;
}
