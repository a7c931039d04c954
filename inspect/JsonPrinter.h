#pragma once

#include <ostream>
#include <string>

#include "ColFileInspector.h"

// The listing for scripts: one JSON document {"files": [...]}, each file with its
// path, format ("GTA", "source", or null when the file could not be opened),
// entries, the damage (null when none) and the warnings of the checks. Texts
// from the files are valid UTF-8 in it (each byte that is not part of valid UTF-8
// becomes U+FFFD), control characters escaped; numbers that are not finite are
// null.
class JsonPrinter {
public:
    explicit JsonPrinter(std::ostream& output) : out(output) {}

    void begin();
    void print(const InspectedFile& file);
    void end();

    // `text` as a JSON string, quotes included.
    static std::string quoted(const std::string& text);

private:
    std::ostream& out;
    bool first = true;
};
