#include "TextPrinter.h"

#include <cstdio>

namespace {

std::string point(const Vertex& v)
{
    char text[96];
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
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

void TextPrinter::print(const InspectedFile& file)
{
    if (!file.opened) {
        out << printable(file.path) << ": " << printable(file.failure) << "\n";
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
    if (file.damaged)
        out << printable(file.path) << ": damaged at entry " << file.entries.size() << ", offset "
            << file.failureOffset << ": " << printable(file.failure) << "\n";
    for (const std::string& notice : file.checkNotices)
        out << printable(file.path) << ": warning: " << printable(notice) << "\n";
}
