/*
 * Renders one inspected file as lines of text. Paths, names, failure reasons and warnings go
 * through printable first, so a line break inside one cannot split a line. print sends the listing
 * to one stream and the text of damageLine to the other, and damageLine also serves a file that
 * could not be opened.
 */
#include "TextPrinter.h"

#include <cstdio>

#include "serial/Utf8Text.h"

namespace {

std::string point(const Vertex& v)
{
    char text[96];
    // %g keeps at most six significant digits, so 1234567 shows as 1.23457e+06; three such numbers
    // stay well within 96 characters.
    std::snprintf(text, sizeof text, "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
    return text;
}

} // namespace

std::string TextPrinter::versionName(int version)
{
    return version == 0 ? "source" : version == 1 ? "COL1" : "COL" + std::to_string(version);
}

std::string TextPrinter::printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // A byte that is not UTF-8 is its own code point here: 0x80 to 0x9F alone
        // are the 8-bit forms of the C1 controls.
        Utf8Step step = utf8Step(text, at);
        // Tested before validity, so that a lone byte 0x85 ends as '?', while a lone 0xFF becomes
        // U+FFFD.
        if (isControlCharacter(step.codePoint))
            shown += '?';
        else if (!step.valid)
            shown += utf8Replacement;
        else
            shown.append(text, at, step.length);
        at += step.length;
    }
    return shown;
}

std::string TextPrinter::damageLine(const InspectedFile& file)
{
    if (!file.opened)
        return printable(file.path) + ": " + printable(file.failure) + "\n";
    if (!file.damaged)
        return "";
    // The count of entries held serves as the zero-based number of the one that failed: with three
    // entries held it says entry 3.
    return printable(file.path) + ": damaged at entry " + std::to_string(file.entries.size()) +
           ", offset " + std::to_string(file.failureOffset) + ": " + printable(file.failure) +
           "\n";
}

void TextPrinter::print(const InspectedFile& file)
{
    if (!file.opened) {
        err << damageLine(file);
        return;
    }
    out << printable(file.path) << ": " << (file.gtaFormat ? "GTA collision file" : "Vantrel source file")
        << ", " << file.entries.size() << " entries\n";
    for (const InspectedEntry& entry : file.entries) {
        out << "  " << entry.index << "  " << versionName(entry.facts.version) << "  \""
            << printable(entry.name) << "\"";
        if (entry.facts.version >= 2)
            out << "  id " << entry.facts.modelId;
        out << "  at " << entry.facts.offset << ", " << entry.facts.size << " bytes: "
            << entry.spheres << " spheres, " << entry.boxes << " boxes, " << entry.vertices
            << " vertices, " << entry.faces << " faces, " << entry.faceGroups
            << " face groups\n";
        out << "     box " << point(entry.boundingBox.min) << " to " << point(entry.boundingBox.max)
            << ", sphere " << point(entry.boundingSphere.center) << " radius "
            << entry.boundingSphere.radius << "\n";
    }
    // Empty for an undamaged file; otherwise it follows the entries that were still read.
    err << damageLine(file);
    for (const std::string& warning : file.checkNotices)
        out << printable(file.path) << ": warning: " << printable(warning) << "\n";
}
