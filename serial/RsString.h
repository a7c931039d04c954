#pragma once

// Owned 8-bit text; also the one exception type of the converter. Every failure
// detected by the core is thrown as an RsString by value whose text is the message.
class RsString {
public:
    // Copies a zero-terminated text; null and "" both give the empty text (no array).
    RsString(const char* source = nullptr);

    // printf-style construction. `hint` is the size of the first formatting buffer,
    // a tuning value only: a longer text is formatted a second time, never cut.
    RsString(const char* format, unsigned hint, ...) __attribute__((format(printf, 2, 4)));

    RsString(const RsString& other);
    RsString(RsString&& other) noexcept;
    ~RsString();

    RsString& operator=(const RsString& other);

    // The text, or "" when empty; the form every caller hands to the C runtime.
    const char* c_str() const { return text ? text : ""; }
    bool empty() const { return text == nullptr; }
    void swap(RsString& other) noexcept
    {
        char* mine = text;
        text = other.text;
        other.text = mine;
    }

private:
    void copyFrom(const char* source);

    char* text = nullptr;
};
