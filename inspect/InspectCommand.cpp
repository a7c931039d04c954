#include "InspectCommand.h"

#include "ColFileInspector.h"
#include "JsonPrinter.h"
#include "SvgPrinter.h"
#include "TextPrinter.h"
#include "collision/ColModelChecks.h"
#include "collision/ColNameTable.h"

namespace {

const char usage[] =
    "usage: wextil-inspect [--json] [--check] [--svg OUT.svg] FILE...\n"
    "\n"
    "Lists the entries of collision files: GTA collision files (COL1, COL2 and COL3\n"
    "entries in any mix) and Vantrel source level files. For each entry: index,\n"
    "version, name, model id, numbers of spheres, boxes, vertices, faces and face\n"
    "groups, the bounds, and where it lies in the file. A damaged file is listed up\n"
    "to the entry where it stops.\n"
    "\n"
    "  --json   print one JSON document instead of text\n"
    "  --check  also report what the game does badly with the entries: long or\n"
    "           repeated names, contents outside the bounds, bad or degenerate faces,\n"
    "           entries without collision, file names longer than a collision slot\n"
    "  --svg OUT.svg  also draw the collision of the files into OUT.svg: a top view\n"
    "           and a side view, faces shaded by height, spheres, bounding boxes\n"
    "  --help   show this text\n"
    "\n"
    "Exit status: 0, 1 when a file could not be read or --check found something,\n"
    "2 wrong usage.\n";

struct Options {
    bool json = false;
    bool check = false;
    std::string svg; // the drawing's path, "" for none
    std::vector<std::string> files;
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

// Lists one file; with `names`, checks it too (names repeat across the files given);
// with `drawing`, keeps its models for the picture.
InspectedFile inspectFile(const std::string& path, ColNameTable* names, SvgPrinter* drawing)
{
    ColModelChecks checks;
    InspectedFile file = ColFileInspector::inspect(
        path, [&](const ColModel& model, const InspectedEntry& entry) {
            if (names)
                checks.check(model, entry.facts.version != 1);
            if (drawing)
                drawing->add(model);
        });
    if (!names)
        return file;
    file.checkNotices = checks.notices();
    for (const CheckNotice& notice :
         {ColNameTable::notice(names->enter(path, checks.names())),
          file.gtaFormat ? ColModelChecks::slotNameNotice(baseName(path)) : CheckNotice()})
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

    ColNameTable names;
    TextPrinter text(out);
    JsonPrinter json(out);
    if (options.json)
        json.begin();
    SvgPrinter drawing;
    bool found = false;
    for (const std::string& path : options.files) {
        InspectedFile file = inspectFile(path, options.check ? &names : nullptr,
                                         options.svg.empty() ? nullptr : &drawing);
        found = found || file.damaged || !file.checkNotices.empty();
        if (options.json)
            json.print(file);
        else
            text.print(file);
    }
    if (options.json)
        json.end();
    if (!options.svg.empty()) {
        std::string failure = drawing.write(options.svg);
        if (!failure.empty()) {
            err << TextPrinter::printable(options.svg) << ": " << failure << "\n";
            return 1;
        }
    }
    return found ? 1 : 0;
}
