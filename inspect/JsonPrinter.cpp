#include "JsonPrinter.h"

#include <cmath>
#include <cstdio>

#include "TextPrinter.h"

namespace {

bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += length;
    }
    return true;
}

std::string number(float value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string point(const Vertex& v)
{
    return "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]";
}

} // namespace

std::string JsonPrinter::quoted(const std::string& text)
{
    bool utf8 = isUtf8(text);
    std::string json = "\"";
    for (char character : text) {
        unsigned char c = static_cast<unsigned char>(character);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += character;
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            json += escape;
        } else {
            json += character;
        }
    }
    return json + "\"";
}

void JsonPrinter::begin()
{
    out << "{\"files\": [";
}

void JsonPrinter::print(const InspectedFile& file)
{
    out << (first ? "\n" : ",\n") << "{\"path\": " << quoted(file.path) << ", \"format\": "
        << (!file.opened ? "null" : file.gtaFormat ? "\"GTA\"" : "\"source\"")
        << ",\n \"entries\": [";
    first = false;
    for (const InspectedEntry& entry : file.entries) {
        out << (entry.index ? ",\n  " : "\n  ") << "{\"index\": " << entry.index
            << ", \"version\": " << quoted(TextPrinter::versionName(entry.facts.version))
            << ", \"name\": " << quoted(entry.name) << ", \"modelId\": ";
        if (entry.facts.version >= 2)
            out << entry.facts.modelId;
        else
            out << "null";
        out << ", \"offset\": " << entry.facts.offset << ", \"size\": " << entry.facts.size
            << ", \"spheres\": " << entry.spheres << ", \"boxes\": " << entry.boxes
            << ", \"vertices\": " << entry.vertices << ", \"faces\": " << entry.faces
            << ", \"faceGroups\": " << entry.faceGroups << ", \"bounds\": {\"min\": "
            << point(entry.boundingBox.min) << ", \"max\": " << point(entry.boundingBox.max)
            << ", \"center\": " << point(entry.boundingSphere.center)
            << ", \"radius\": " << number(entry.boundingSphere.radius) << "}}";
    }
    out << "],\n \"damage\": ";
    if (file.damaged)
        out << "{\"entry\": " << file.entries.size() << ", \"offset\": " << file.failureOffset
            << ", \"message\": " << quoted(file.failure) << "}";
    else
        out << "null";
    out << ",\n \"checks\": [";
    for (size_t i = 0; i < file.checkNotices.size(); ++i)
        out << (i ? ", " : "") << quoted(file.checkNotices[i]);
    out << "]}";
}

void JsonPrinter::end()
{
    out << "\n]}\n";
}
