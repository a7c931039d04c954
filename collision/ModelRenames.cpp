/*
 * Reads a list of renames, finds the one that applies to each model, and drafts such a list from
 * the names of a run. The constructor parses the lines into `all` and enters each index in `byKey`
 * under output, name and place; ForOutput::next looks up the same keys, from the most particular
 * form to the plain one. NamesFileDraft goes the other way: addOutput collects names and make
 * writes lines in the syntax the constructor reads, so a change to that syntax has to be made in
 * both.
 */
#include "ModelRenames.h"

#include <cstring>
#include <unordered_set>

#include "CheckNotice.h"
#include "ColModelChecks.h"
#include "SurfaceNames.h"
#include "serial/RsString.h"
#include "serial/Utf8Text.h"

namespace {

const size_t gameNameLength = ColModelChecks::gameNameLength;

bool endsWithNoCase(const std::string& text, const char* end)
{
    const size_t length = std::strlen(end);
    return text.size() >= length &&
           ColModelChecks::lowerCase(text.substr(text.size() - length)) == end;
}

// OUTPUT/NAME: the text before the first '/' is the file name of an output.
bool looksQualified(const std::string& name, size_t& slash)
{
    slash = name.find('/');
    // Position 4 would be a bare ".col" with no file name before it. "a.col/shed" has its slash at
    // 5 and is qualified; "roads/shed" is an ordinary model name that holds a slash.
    return slash != std::string::npos && slash > 4 &&
           endsWithNoCase(name.substr(0, slash), ".col");
}

// The digits of a "#N" that ends `name`, or npos.
size_t placeSuffix(const std::string& name)
{
    // The result is the position of the '#', where callers cut the name: "shed#12" gives 4,
    // "shed#" and "shed#1b" give npos. The last '#' counts, so "shed#2#1" is place 1 of "shed#2".
    const size_t hash = name.rfind('#');
    if (hash == std::string::npos || hash + 1 == name.size() ||
        name.find_first_not_of("0123456789", hash + 1) != std::string::npos)
        return std::string::npos;
    return hash;
}

bool isUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = utf8Step(text, at);
        if (!step.valid)
            return false;
        at += step.length;
    }
    return true;
}

bool isAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::vector<std::string> splitAtTabs(const std::string& line)
{
    // There is always one field more than there are tabs, empty ones included, so the caller can
    // tell a missing tab from an empty name.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string trimmedSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                       : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string ModelRenames::nameText(const char* name)
{
    std::string text(name ? name : "");
    if (isUtf8(text))
        return text;
    std::string latin1;
    for (unsigned char c : text) {
        if (c < 0x80) {
            latin1 += char(c);
        } else {
            // Codes from 0x80 up take two bytes in UTF-8, the top two bits going into the first:
            // 0xE9 becomes 0xC3 0xA9.
            latin1 += char(0xC0 | c >> 6);
            latin1 += char(0x80 | (c & 0x3F));
        }
    }
    return latin1;
}

std::string ModelRenames::matchedText(const char* name)
{
    return ColModelChecks::lowerCase(nameText(name));
}

std::string ModelRenames::key(const std::string& output, const std::string& name,
                              uint32_t place)
{
    // Without the separators, place 12 of "shed" and place 2 of "shed1" would share a key.
    std::string text = output;
    text += '\0';
    text += name;
    text += '\0';
    text += std::to_string(place);
    return text;
}

ModelRenames::ModelRenames(const std::string& text, const std::string& shownPath)
    : path(shownPath)
{
    size_t lineNumber = 0;
    // A byte-order mark, as editors on Windows write one, is no part of the first line.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so that messages give the line an
        // editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // This throws, so the checks below need no return, and a text with one bad line yields no
        // object at all.
        const auto refuse = [&](const std::string& what) {
            throw RsString("%s: line %u: %s", 256, path.c_str(), unsigned(lineNumber),
                           what.c_str());
        };
        const auto quoted = [](const std::string& name) { return "\"" + shownName(name) + "\""; };
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        if (!isUtf8(line))
            refuse("not UTF-8 text");
        if (line.find('\0') != std::string::npos)
            refuse("a zero byte, which no name holds");
        const std::vector<std::string> fields = splitAtTabs(line);
        if (fields.size() == 1)
            refuse("no tab between the old name and the new one");
        if (fields.size() > 3)
            refuse("more than three fields (OLD, NEW and MATERIAL, apart by tabs)");
        Rename rename;
        rename.oldName = fields[0];
        rename.newName = fields[1];
        rename.line = lineNumber;
        if (rename.oldName.empty())
            refuse("the old name is empty");
        if (rename.newName.empty())
            refuse("the new name is empty");
        if (rename.newName.size() > gameNameLength)
            refuse(quoted(rename.newName) + " is " +
                   std::to_string(rename.newName.size()) +
                   (isAscii(rename.newName) ? " characters" : " bytes") +
                   " long; the game reads at most " + std::to_string(gameNameLength));
        if (fields.size() == 3) {
            const std::string material = trimmedSpaces(fields[2]);
            // A blank third field counts as no material, so a trailing tab after NEW is accepted.
            rename.hasMaterial = !material.empty();
            if (rename.hasMaterial && !parseMaterial(material, rename.material))
                refuse(quoted(material) + " is no surface of the game: give a number from 0 to " +
                       std::to_string(firstUnknownMaterial - 1) +
                       " or a surface's name, such as DEFAULT, TARMAC or GRASS_SHORT_LUSH");
        }

        std::string output, name = rename.oldName;
        uint32_t place = 0;
        size_t slash = 0;
        if (looksQualified(rename.oldName, slash)) {
            output = ColModelChecks::lowerCase(rename.oldName.substr(0, slash));
            name = rename.oldName.substr(slash + 1);
            const size_t hash = placeSuffix(name);
            if (hash != std::string::npos) {
                const std::string digits = name.substr(hash + 1);
                // Ten digits or more could make stoul throw where unsigned long has 32 bits, so
                // they become 0 and are refused like a given "#0". Nine digits, at most 999999999,
                // fit uint32_t.
                const unsigned long number =
                    digits.size() > 9 ? 0 : std::stoul(digits); // more than a file holds
                if (number == 0)
                    refuse("the place after '#' in " + quoted(rename.oldName) +
                           " counts the models of that name from 1");
                place = uint32_t(number);
                name.resize(hash);
                placedNames[ColModelChecks::lowerCase(name)] = true;
            }
            outputs[output] = true;
        }
        name = ColModelChecks::lowerCase(name);
        // Stores the index that the push_back below will fill, since pointers into `all` would
        // dangle when it grows. Only the same form clashes: "shed" and "farm.col/shed" have
        // different keys and may both be given.
        auto entered = byKey.emplace(key(output, name, place), all.size());
        if (!entered.second)
            refuse(quoted(rename.oldName) + " is given on line " +
                   std::to_string(all[entered.first->second].line) +
                   " already (letter case aside)");
        all.push_back(std::move(rename));
    }
}

// Expects `output` and `name` lower-cased, as the constructor entered them. The pointer leads into
// `all`, so it must not outlive this object.
const ModelRenames::Rename* ModelRenames::find(const std::string& output, const std::string& name,
                                               uint32_t place) const
{
    auto found = byKey.find(key(output, name, place));
    return found == byKey.end() ? nullptr : &all[found->second];
}

// `named` is worked out from the lower-cased member `output`, which is ready because the class
// declares it earlier. The renames are held by reference and have to outlive this object.
ModelRenames::ForOutput::ForOutput(const ModelRenames& fileRenames, const std::string& outputName)
    : renames(fileRenames), output(ColModelChecks::lowerCase(outputName)),
      named(renames.outputs.count(output) != 0)
{
}

// Has to be called once for each model of the output, in file order, because the calls count the
// places. With "farm.col/shed#2" and "shed" given, the first shed of farm.col falls through to the
// plain rename and the second gets the placed one.
const ModelRenames::Rename* ModelRenames::ForOutput::next(const char* name)
{
    const std::string text = matchedText(name);
    if (named) {
        if (renames.placedNames.count(text)) {
            // The count goes up even when no rename has this place; otherwise later models of the
            // name would be numbered too low.
            const Rename* placed = renames.find(output, text, ++seen[text]);
            if (placed)
                return placed;
        }
        if (const Rename* inOutput = renames.find(output, text, 0))
            return inOutput;
    }
    return renames.find(std::string(), text, 0);
}

size_t ModelRenames::indexOf(const Rename& rename) const
{
    // `rename` has to be an element of `all`, as next() returns it; for a copy the pointer
    // difference would mean nothing.
    return size_t(&rename - all.data());
}

void NamesFileDraft::addOutput(const std::string& outputName,
                               const std::vector<std::string>& modelNames)
{
    for (auto& output : outputs)
        if (output.first == outputName) {
            // The output keeps its position, which decides in make() whose model counts as the
            // first of a repeated name.
            output.second = modelNames;
            return;
        }
    outputs.emplace_back(outputName, modelNames);
}

namespace {

// One model of the run, by its name's text.
struct Occurrence {
    size_t output;
    uint32_t place; // among the models of its name in its output, from 1
    std::string text;
    // Measured on the source's bytes, before nameText can turn one byte into two.
    bool tooLong;
};

// A new name made of the first characters of `text` and a number, from `first` up,
// that fits the game and that `taken` does not hold yet (it takes it).
std::string newNameFor(const std::string& text, unsigned first,
                       std::unordered_set<std::string>& taken)
{
    for (unsigned number = first;; ++number) {
        const std::string suffix = "_" + std::to_string(number);
        // Cut whole UTF-8 characters only; no "__" where the cut leaves a '_'.
        size_t room = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t length = utf8Step(text, at).length;
            // The suffix comes out of the 21 bytes: "_1" leaves 19 for the old name, "_10" leaves
            // 18.
            if (at + length + suffix.size() > gameNameLength)
                break;
            at += length;
            room = at;
        }
        std::string name = text.substr(0, room);
        while (!name.empty() && (name.back() == '_' || name.back() == ' '))
            name.pop_back();
        name += suffix;
        // A failed insert means that another model has the name, letter case aside, and the next
        // number is tried. The search ends because `taken` is finite.
        if (taken.insert(ColModelChecks::lowerCase(name)).second)
            return name;
    }
}

} // namespace

NamesFileDraft::Made NamesFileDraft::make() const
{
    // Every name of the run, by its lower-cased text, in the order first met.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<Occurrence>> byName;
    std::unordered_set<std::string> taken;
    // Per output and name: how many models have it there.
    std::vector<std::unordered_map<std::string, uint32_t>> inOutput(outputs.size());
    for (size_t o = 0; o < outputs.size(); ++o)
        for (const std::string& bytes : outputs[o].second) {
            std::string text = ModelRenames::nameText(bytes.c_str());
            const std::string lower = ColModelChecks::lowerCase(text);
            auto& occurrences = byName[lower];
            if (occurrences.empty())
                order.push_back(lower);
            // All names of the run go in before the first new one is made, so no new name clashes
            // with a model met later.
            taken.insert(lower);
            const uint32_t place = ++inOutput[o][lower];
            occurrences.push_back({o, place, std::move(text), bytes.size() > gameNameLength});
        }

    Made made;
    std::string tooLong, repeated, unwritable;
    for (const std::string& lower : order) {
        const std::vector<Occurrence>& occurrences = byName[lower];
        const bool isLong = occurrences[0].tooLong;
        if (!isLong && occurrences.size() == 1)
            continue;
        if (occurrences[0].text.find_first_of("\t\r\n") != std::string::npos) {
            ++made.unwritable;
            std::string shown = shownName(occurrences[0].text);
            // A line break left in the shown name would end the comment, and the rest would be
            // read as a rename line.
            for (char& c : shown)
                if (c == '\t' || c == '\r' || c == '\n')
                    c = '?';
            unwritable += "#   \"" + shown + "\"\n";
            continue;
        }
        std::string& section = isLong ? tooLong : repeated;
        size_t& count = isLong ? made.tooLong : made.repeated;
        size_t slash = 0;
        const std::string& text = occurrences[0].text;
        // A lone name that gets here is too long. It takes the plain form unless the constructor
        // would misread it: a leading '#' makes the line a comment, and a start such as "a.col/"
        // would be taken for an output.
        if (occurrences.size() == 1 && text[0] != '#' && !looksQualified(text, slash)) {
            section += text + "\t" + newNameFor(text, 1, taken) + "\n";
            ++count;
            continue;
        }
        // Each model apart, by its output; the first keeps a name that fits.
        for (size_t i = isLong ? 0 : 1; i < occurrences.size(); ++i) {
            const Occurrence& occurrence = occurrences[i];
            std::string oldName = outputs[occurrence.output].first + "/" + occurrence.text;
            // The place is also needed when the name itself ends in "#N": a lone "shed#2" is
            // written "farm.col/shed#2#1", or the constructor would look for the second "shed".
            if (inOutput[occurrence.output][lower] > 1 ||
                placeSuffix(occurrence.text) != std::string::npos)
                oldName += "#" + std::to_string(occurrence.place);
            // Repeats are numbered from 2 because the first model keeps the bare name: with two
            // sheds in farm.col, "farm.col/shed#2" becomes "shed_2".
            section += oldName + "\t" + newNameFor(occurrence.text, isLong ? 1 : 2, taken) + "\n";
            ++count;
        }
    }

    made.text =
        "# Names for wextil-convert --names: each line OLD<TAB>NEW[<TAB>MATERIAL] writes the\n"
        "# models named OLD as NEW (21 characters at most), and with MATERIAL (0 to 178 or a\n"
        "# surface's name, such as TARMAC) gives every face of them that surface.\n"
        "# OLD is a model name (every model of that name, letter case aside), OUTPUT/NAME\n"
        "# (those of that name in the output OUTPUT) or OUTPUT/NAME#N (the Nth of them).\n"
        "# The same renames belong in the model definitions (the IDE and IPL files): the\n"
        "# game gives a collision model to the model definition of the same name.\n"
        "# Edit the new names as you like, then convert again with --names FILE.\n";
    if (!tooLong.empty())
        made.text += "\n# Too long for the game, which reads 21 characters of a name:\n" + tooLong;
    if (!repeated.empty())
        made.text += "\n# Repeated: the game keeps one model of each name, the one loaded last. "
                     "The first\n# of each name keeps it:\n" +
                     repeated;
    if (!unwritable.empty())
        made.text += "\n# These hold a tab or a line break, which no line can give; rename them "
                     "in the sources:\n" +
                     unwritable;
    return made;
}
