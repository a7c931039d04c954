#pragma once

#include <ostream>
#include <string>

#include "ColFileInspector.h"

// The listing for people: per file a head line, per entry one line of facts and
// counts and one of bounds, then where the file is damaged and what the checks found.
class TextPrinter {
public:
    explicit TextPrinter(std::ostream& output) : out(output) {}

    void print(const InspectedFile& file);

    // "COL1", "COL2", "COL3", or "source" for an entry of a Vantrel source file.
    static std::string versionName(int version);
    // Text from the files with its control characters shown as '?', so that it
    // cannot drive the terminal.
    static std::string printable(const std::string& text);

private:
    std::ostream& out;
};
