#pragma once

#include <ostream>
#include <string>

#include "ColFileInspector.h"

// The listing for people: per file a head line, per entry one line of facts and
// counts and one of bounds, then the warnings of the checks. Where the file is
// damaged (or why it could not be opened) goes to the error stream, so that the
// listing itself stays what the file holds.
class TextPrinter {
public:
    TextPrinter(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    void print(const InspectedFile& file);

    // The line that tells the file's damage, "" when it has none.
    static std::string damageLine(const InspectedFile& file);
    // "COL1", "COL2", "COL3", or "source" for an entry of a Vantrel source file.
    static std::string versionName(int version);
    // Text from the files as valid UTF-8 (each invalid byte as U+FFFD) with its
    // control characters shown as '?' (C0, DEL and C1, a lone byte 0x80 to 0x9F
    // included), so that it cannot drive the terminal.
    static std::string printable(const std::string& text);

private:
    std::ostream& out;
    std::ostream& err;
};
