/*
 * Streams the listing out as one JSON document while the files are being read. begin opens the
 * outer object and its array, print appends one object per file, and end closes both, so the
 * result parses only when they are called in that order, once each for begin and end. The member
 * first carries over from one print to the next and decides whether a comma is due. Texts pass
 * through quoted and floats through number, which keep the document valid whatever a file holds.
 */
#include "JsonPrinter.h"

#include <cmath>
#include <cstdio>

#include "TextPrinter.h"
#include "serial/Utf8Text.h"

namespace {

std::string number(float value)
{
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // Nine significant digits are enough to read the same float back.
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
    std::string json = "\"";
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        if (!step.valid) {
            json += utf8Replacement;
        } else if (step.codePoint == '"' || step.codePoint == '\\') {
            json += '\\';
            json += text[at];
        } else if (isControlCharacter(step.codePoint)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(step.codePoint));
            json += escape;
        } else {
            json.append(text, at, step.length);
        }
        // An invalid step moves on by its length too, so the loop ends only if lengths are at
        // least 1.
        at += step.length;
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
        // The comma hangs on entry.index, so a file's first entry must have index 0.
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
    // With three entries listed before the damage, "entry" is 3.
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
