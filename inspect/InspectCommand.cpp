#include "InspectCommand.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <limits>

#include "ColFileInspector.h"
#include "DrawingFile.h"
#include "JsonPrinter.h"
#include "SvgPrinter.h"
#include "TextPrinter.h"
#include "collision/ColModelChecks.h"
#include "collision/ColNameTable.h"

namespace {

const char usage[] =
    "usage: wextil-inspect [--json] [--check] [--svg OUT.svg [--model NAME]] FILE...\n"
    "\n"
    "Lists the entries of collision files: GTA collision files (COL1, COL2 and COL3\n"
    "entries in any mix; an empty file holds no entries) and Vantrel source level\n"
    "files. For each entry: index, version, name, model id, numbers of spheres,\n"
    "boxes, vertices, faces and face groups, the bounds, and where it lies in the\n"
    "file. A damaged file is listed up to the entry where it stops; the damage is\n"
    "told on stderr. Source models with boxes are listed, with a warning: the\n"
    "batch run refuses them.\n"
    "\n"
    "  --json   print one JSON document instead of text\n"
    "  --check  also warn about what the game does badly with the entries: long or\n"
    "           repeated names, contents outside the bounds, bad or degenerate faces,\n"
    "           entries without collision, file names longer than a collision slot\n"
    "  --svg OUT.svg  also draw the collision of each file: a top view and a side\n"
    "           view with a legend; OUT.svg for one file, OUT-NAME.svg for each of\n"
    "           several (NAME the file's name without its extension)\n"
    "  --model NAME  draw only the model NAME (every model of that name; letter\n"
    "           case is ignored when no name matches exactly), or, when no model\n"
    "           has that name, the entry of that index (from 0)\n"
    "  --help   show this text\n"
    "\n"
    "Exit status: 0, 1 when a file could not be read or holds models the batch run\n"
    "refuses, --check found something, or the listing or a drawing could not be\n"
    "written, 2 wrong usage (also a model --model names that a file does not have).\n";

struct Options {
    bool json = false;
    bool check = false;
    std::string svg; // the drawing's path, "" for none
    bool oneModel = false;
    std::string model; // the model --model names
    std::vector<std::string> files;
};

// The models of a file that its drawing shows: every one, or those --model names:
// the models of that name if there are any, else those of that name in other
// letter case (the game matches names so), else the entry of that index.
class ModelChoice {
public:
    explicit ModelChoice(const std::string* wanted) : name(wanted)
    {
        if (wanted && !wanted->empty() && wanted->size() < 10 &&
            std::all_of(wanted->begin(), wanted->end(), [](char c) { return c >= '0' && c <= '9'; }))
            index = std::stoul(*wanted);
    }

    void offer(const ColModel& model, uint32_t entry)
    {
        if (!name) {
            exact.add(model);
        } else if (*name == model.name.c_str()) {
            exact.add(model);
        } else if (exact.empty() && ColModelChecks::lowerCase(*name) ==
                                        ColModelChecks::lowerCase(model.name.c_str())) {
            caseless.add(model);
        } else if (entry == index) {
            indexed.add(model);
        }
    }
    bool found() const { return !chosen().empty() || !name; }
    const SvgPrinter& chosen() const
    {
        return !exact.empty() ? exact : !caseless.empty() ? caseless : indexed;
    }

private:
    const std::string* name;
    unsigned long index = std::numeric_limits<unsigned long>::max();
    SvgPrinter exact, caseless, indexed;
};

// What ends a folder's name in a path: Windows takes the backslash too, while on
// Linux a backslash is an ordinary character of a name.
#ifdef _WIN32
const char pathSeparators[] = "\\/";
#else
const char pathSeparators[] = "/";
#endif

// The file's name without its folders and extension: what the game registers.
std::string baseName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of(pathSeparators) + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Where the drawing of `file` goes: `out` itself when it is the only file, else
// OUT-NAME.svg beside it (OUT being `out` without ".svg"), with a number added
// when two files of one base name were given.
std::string drawingPath(const std::string& out, const std::string& file, size_t files,
                        std::vector<std::string>& taken)
{
    if (files == 1)
        return out;
    std::string stem = out;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".svg") == 0)
        stem.resize(stem.size() - 4);
    std::string path = stem + "-" + baseName(file) + ".svg";
    for (int number = 2; std::find(taken.begin(), taken.end(), path) != taken.end(); ++number)
        path = stem + "-" + baseName(file) + "-" + std::to_string(number) + ".svg";
    taken.push_back(path);
    return path;
}

// True when `path` ends in ".col" in any letter case: a collision file's name.
// Windows drops the dots and spaces that end a name ("x.col." opens x.col).
bool collisionFileName(std::string path)
{
#ifdef _WIN32
    path.erase(path.find_last_not_of(". ") + 1);
#endif
    return path.size() >= 4 && path[path.size() - 4] == '.' &&
           (path[path.size() - 3] | 0x20) == 'c' && (path[path.size() - 2] | 0x20) == 'o' &&
           (path[path.size() - 1] | 0x20) == 'l';
}

// Where a path leads: the file there, or for a path that leads to no file, the
// folder it would be made in and its name there.
struct Place {
    FileId id;
    bool file = false;
    std::string name; // "" for a file

    bool operator==(const Place& other) const
    {
        return id == other.id && file == other.file && name == other.name;
    }
};

bool placeOf(const std::string& path, Place& place)
{
    place.file = pathFileId(path, place.id);
    if (place.file)
        return true;
    size_t cut = path.find_last_of(pathSeparators);
    place.name = path.substr(cut + 1); // npos + 1 is 0
    return pathFileId(cut == std::string::npos ? "." : path.substr(0, cut + 1), place.id);
}

// Why the drawings at `drawings` (one per file of `files`) may not be written: a
// drawing whose path leads to one of the files to inspect (by its name, a link or a
// second name of the same file) would replace it, or, where no file has that name
// yet, be read as that file after it is drawn. "" when none does.
std::string drawingOverInput(const std::vector<std::string>& drawings,
                             const std::vector<std::string>& files)
{
    std::vector<std::pair<Place, const std::string*>> inputs;
    for (const std::string& file : files) {
        Place place;
        if (placeOf(file, place))
            inputs.emplace_back(place, &file);
    }
    for (const std::string& drawing : drawings) {
        Place place;
        if (!placeOf(drawing, place))
            continue;
        for (const auto& input : inputs)
            if (input.first == place)
                return "the drawing " + TextPrinter::printable(drawing) +
                       " would take the place of " + TextPrinter::printable(*input.second) +
                       ", one of the files to inspect";
    }
    return "";
}

// The batch run refuses a source model with boxes; the listing shows them, and says
// so once for the file.
CheckNotice refusedBoxesNotice(const InspectedFile& file)
{
    CheckNotice notice;
    if (file.gtaFormat)
        return notice;
    size_t boxed = 0;
    for (const InspectedEntry& entry : file.entries) {
        if (entry.boxes == 0)
            continue;
        if (boxed++ == 0)
            notice.firstModel = shownName(entry.name);
    }
    if (boxed == 0)
        return notice;
    notice.hasModel = true;
    notice.text = std::to_string(boxed) +
                  (boxed == 1 ? " model has boxes, which the batch run refuses"
                              : " models have boxes, which the batch run refuses") +
                  " (\"not suported\"): boxes of Vantrel files are not converted";
    return notice;
}

// Lists one file; with `names`, checks it too (names repeat across the files given);
// with `drawing`, keeps the models it chooses for the picture.
InspectedFile inspectFile(const std::string& path, ColNameTable* names, ModelChoice* drawing)
{
    ColModelChecks checks;
    InspectedFile file = ColFileInspector::inspect(
        path, [&](const ColModel& model, const InspectedEntry& entry) {
            if (names)
                checks.check(model, entry.facts.version != 1);
            if (drawing)
                drawing->offer(model, entry.index);
        });
    const CheckNotice refused = refusedBoxesNotice(file);
    if (!names) {
        if (!refused.empty())
            file.checkNotices.push_back(refused.line());
        return file;
    }
    file.checkNotices = checks.notices();
    if (!refused.empty())
        file.checkNotices.push_back(refused.line());
    for (const CheckNotice& notice :
         {ColNameTable::notice(names->enter(path, checks.names())),
          file.gtaFormat ? ColModelChecks::slotNameNotice(baseName(path)) : CheckNotice(),
          file.gtaFormat ? ColModelChecks::interiorSlotNotice(baseName(path)) : CheckNotice()})
        if (!notice.empty())
            file.checkNotices.push_back(notice.line());
    return file;
}

} // namespace

int runInspectCommand(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err)
{
    Options options;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            out << usage;
            return 0;
        } else if (!optionsEnded && argument == "--json") {
            options.json = true;
        } else if (!optionsEnded && argument == "--check") {
            options.check = true;
        } else if (!optionsEnded && argument == "--svg") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                err << "wextil-inspect: --svg needs the path of the drawing\n" << usage;
                return 2;
            }
            options.svg = arguments[++i];
        } else if (!optionsEnded && argument == "--model") {
            if (i + 1 == arguments.size()) {
                err << "wextil-inspect: --model needs a model's name or index\n" << usage;
                return 2;
            }
            options.oneModel = true;
            options.model = arguments[++i];
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            err << "wextil-inspect: unknown option " << TextPrinter::printable(argument) << "\n"
                << usage;
            return 2;
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.files.empty()) {
        err << usage;
        return 2;
    }
    // A drawing never replaces a collision file or one of the files given (the
    // drawing's name forgotten after --svg takes the first file's): refused before
    // anything is read or written.
    std::vector<std::string> drawings;
    if (!options.svg.empty()) {
        if (collisionFileName(options.svg)) {
            err << "wextil-inspect: --svg needs the path of the drawing, not of a collision file: "
                << TextPrinter::printable(options.svg) << "\n"
                << usage;
            return 2;
        }
        std::vector<std::string> taken;
        for (const std::string& path : options.files)
            drawings.push_back(drawingPath(options.svg, path, options.files.size(), taken));
        std::string refusal = drawingOverInput(drawings, options.files);
        if (!refusal.empty()) {
            err << "wextil-inspect: " << refusal << "\n" << usage;
            return 2;
        }
    }
    if (options.oneModel && options.svg.empty()) {
        err << "wextil-inspect: --model chooses what --svg draws; give --svg too\n" << usage;
        return 2;
    }

    ColNameTable names;
    TextPrinter text(out, err);
    JsonPrinter json(out);
    if (options.json)
        json.begin();
    bool found = false, unknownModel = false;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string& path = options.files[i];
        ModelChoice drawing(options.oneModel ? &options.model : nullptr);
        InspectedFile file = inspectFile(path, options.check ? &names : nullptr,
                                         options.svg.empty() ? nullptr : &drawing);
        found = found || file.damaged || !file.checkNotices.empty();
        if (options.json) {
            json.print(file);
            err << TextPrinter::damageLine(file);
        } else {
            text.print(file);
        }
        if (options.svg.empty() || !file.opened)
            continue;
        if (!drawing.found()) {
            err << "wextil-inspect: " << TextPrinter::printable(path) << " has no model \""
                << TextPrinter::printable(options.model) << "\" and no entry of that index\n";
            unknownModel = true;
            continue;
        }
        // Each file's drawing is written once the file is read: one file's models
        // at a time are kept.
        std::ostringstream svg;
        drawing.chosen().write(svg);
        std::string failure = replaceFileWith(drawings[i], svg.str());
        if (!failure.empty()) {
            err << TextPrinter::printable(drawings[i]) << ": " << failure << "\n";
            found = true;
        }
    }
    if (options.json)
        json.end();
    // The listing is what the user asked for: when it could not be written (a full
    // disk, a closed pipe), the command failed.
    if (!out.flush()) {
        err << "wextil-inspect: failed writing to standard output\n";
        found = true;
    }
    if (!err.flush())
        found = true;
    return unknownModel ? 2 : found ? 1 : 0;
}
