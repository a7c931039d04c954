#include "ConvertCommand.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/string.h>
#include <wx/translation.h>

#include "app/run/BatchRun.h"
#include "app/run/RunMessages.h"
#include "app/run/ErrorText.h"
#include "app/run/FileNames.h"
#include "app/run/NamesFile.h"
#include "sourcefile/SourceFile.h"
#include "collision/SurfaceNames.h"
#include "collision/VXColFileReader.h"
#include "serial/RsFileStream.h"

namespace {

const char usage[] =
    "usage: wextil-convert [--keep-going] [--dry-run] [--strict] [--jobs N] [--merge]\n"
    "                      [--face-light DAY,NIGHT] [--fit-bounds] [--face-material M]\n"
    "                      [--no-face-groups] [--names FILE | --write-names FILE]\n"
    "                      LEVELS OUTPUT\n"
    "\n"
    "Converts every *.col level collision file below the folder LEVELS into one\n"
    "COL2 file in the folder OUTPUT, named after the folder that holds the source.\n"
    "\n"
    "  --keep-going  convert every file it can and report every failure\n"
    "  --dry-run     print each source and the output it would become; write nothing\n"
    "  --merge       put every source that maps to one output into it, entry after\n"
    "                entry in listing order (by default the one listed last replaces\n"
    "                the others)\n"
    "  --strict      end with status 1 when a check finds what the game will do badly\n"
    "                with an output (the outputs are written all the same)\n"
    "  --jobs N      convert N files at a time (1 to 64; default: the number of\n"
    "                cores, at most 8); what is reported is the same for any N\n"
    "  --face-light DAY,NIGHT\n"
    "                the light of every face, day and night each from 0 (dark) to 15\n"
    "                (default: 15,15); the game lights what stands on a face by it\n"
    "  --fit-bounds  grow each model's bounding box and sphere until they hold its\n"
    "                vertices, spheres and boxes (bounds that hold them stay as they are)\n"
    "  --face-material M\n"
    "                the material of every face: 0 to 178 or a surface's name from the\n"
    "                game's table, such as DEFAULT, TARMAC or GRASS_SHORT_LUSH (default: 0)\n"
    "  --names FILE  rename models and choose their surfaces: each line of FILE is\n"
    "                OLD<TAB>NEW[<TAB>MATERIAL] (UTF-8; blank lines and lines starting\n"
    "                with # are left out); the models named OLD are written as NEW, their\n"
    "                faces with MATERIAL; the model definitions must use the new names\n"
    "  --write-names FILE\n"
    "                read every source and write FILE, a names file with a line for each\n"
    "                model name that is too long for the game or repeats another, and a\n"
    "                new name for it; no output is written\n"
    "  --no-face-groups\n"
    "                write models without face groups (by default a model of more than\n"
    "                80 faces gets them, which the game's sphere tests go by)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 success, 1 a file failed or could not be listed (or, with --strict,\n"
    "a check found something), 2 wrong usage (a names file that cannot be used too).\n";

// Text for the terminal in the file-name encoding. Paths and model names come from
// the files: control characters in them are shown as '?' so that they cannot drive
// the terminal (an 8-bit CSI starts an escape sequence too) nor reorder the line
// (the bidirectional controls).
std::string printable(const wxString& text)
{
    const wxString shown = shownText(text);
    wxScopedCharBuffer bytes = shown.mb_str(*wxConvFileName);
    if (!bytes.data() || (!*bytes.data() && !shown.empty()))
        bytes = shown.utf8_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

// Hands what stderr holds to the system, unless writing it has failed already.
void flushReport()
{
    if (!std::ferror(stderr))
        std::fflush(stderr);
}

// A stream that failed once (a closed pipe, a full disk) is written no more; the
// failure ends the run with status 1 (withOutputChecked).
void printLine(FILE* stream, const wxString& text)
{
    // What went to stderr so far comes first, as it would unbuffered.
    if (stream == stdout)
        flushReport();
    if (!std::ferror(stream))
        std::fprintf(stream, "%s\n", printable(text).c_str());
}

// A report that goes to a file or a pipe is written in large pieces instead of a
// system call per line (a run of small files tells a few lines per file): stderr
// is fully buffered there, and flushed whenever a file fails and before anything
// goes to stdout. On a terminal every line shows at once, as the progress does.
void bufferReportWhenNotATerminal()
{
    static char buffer[64 * 1024];
    if (::isatty(STDERR_FILENO) != 1)
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
}

// Errors and notices go to stderr, one line each; progress only on a terminal. The
// listing's progress comes from the listing's own thread while files convert: every
// line on stderr is written holding `printing`.
class ConsoleObserver final : public BatchObserver {
public:
    ConsoleObserver()
        : progress(::isatty(STDERR_FILENO) == 1), listingStart(std::chrono::steady_clock::now())
    {
    }

    // Shown once the listing has taken more than a moment, until the first file
    // starts: from then on the files' progress counts the files listed so far.
    void listing(size_t folders, size_t sources) override
    {
        if (!progress || std::chrono::steady_clock::now() - listingStart < std::chrono::seconds(1))
            return;
        std::lock_guard<std::mutex> hold(printing);
        if (filesStarted)
            return;
        clearProgressLine();
        std::fprintf(stderr, "listing: %zu folders, %zu sources", folders, sources);
        std::fflush(stderr);
        progressShown = true;
    }

    void fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed) override
    {
        std::lock_guard<std::mutex> hold(printing);
        filesStarted = true;
        if (!progress)
            return;
        clearProgressLine();
        wxString line = allListed ? wxString::Format("[%zu/%zu] %s", index + 1, total, job.source())
                                  : wxString::Format("[%zu of %zu listed so far] %s", index + 1,
                                                     total, job.source());
        std::fprintf(stderr, "%s", printable(line).c_str());
        std::fflush(stderr);
        progressShown = true;
    }

    // A failure is the path and the message; everything else is a warning.
    void found(const BatchFinding& finding) override
    {
        std::lock_guard<std::mutex> hold(printing);
        clearProgressLine();
        if (finding.kind == BatchFinding::failure) {
            printLine(stderr, finding.path() + ": " + finding.text);
            flushReport();
            return;
        }
        if (!finding.aboutRun)
            ++warningCount;
        if (finding.lost)
            workLost = true;
        printLine(stderr, finding.path() + ": warning: " + finding.sentence());
    }

    size_t warnings() const { return warningCount; }

    // Something the user asked for could not be listed: the run has failed.
    bool lostWork() const { return workLost; }

    void clearProgress()
    {
        std::lock_guard<std::mutex> hold(printing);
        clearProgressLine();
    }

private:
    void clearProgressLine()
    {
        if (progressShown)
            std::fputs("\r\033[K", stderr);
        progressShown = false;
    }

    std::mutex printing;
    bool filesStarted = false;
    bool progress;
    bool progressShown = false;
    bool workLost = false;
    size_t warningCount = 0;
    std::chrono::steady_clock::time_point listingStart;
};

// A write to stdout or stderr that failed (a full disk, a closed descriptor) is a
// failure of the run: the user did not get its report.
int withOutputChecked(int status)
{
    bool outFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
    if (outFailed)
        std::fputs("wextil-convert: failed writing to standard output\n", stderr);
    return (outFailed || errFailed) && status == 0 ? 1 : status;
}

// The settings of one conversion, from the options.
struct Options {
    bool keepGoing = false;
    bool dryRun = false;
    bool strict = false;
    bool merge = false; // --merge
    unsigned jobs = OrderedPool::defaultJobs();
    ConversionOptions conversion;
    std::string namesPath;      // --names
    std::string writeNamesPath; // --write-names
};

// The most files at a time: beyond the cores nothing is gained, and every file in
// flight holds an output open.
const unsigned maximumJobs = 64;

// N of "--jobs N": a whole number from 1 to maximumJobs, else 0.
unsigned parseJobs(const char* text)
{
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 3)
        return 0;
    unsigned jobs = static_cast<unsigned>(std::atoi(text));
    return jobs <= maximumJobs ? jobs : 0;
}

// "40 files converted, 0 failed, 86 models, 112 warnings, 377424 bytes written, 0.06 s";
// with a names file, how many models it renamed follows the models, then how many
// files later files of their output name replaced. `notTried`: the files listed that
// a run stopped at its first failure never came to.
wxString summaryLine(const BatchSummary& summary, size_t warnings, bool withNames,
                     size_t notTried)
{
    const unsigned long long models = summary.models, bytes = summary.bytesWritten;
    const unsigned long long renamed = summary.renamedModels;
    return wxString::Format(wxPLURAL("%zu file converted", "%zu files converted", summary.files),
                            summary.files) +
           wxString::Format(_(", %zu failed"), summary.failed) +
           RunMessages::notTried(notTried) +
           wxString::Format(wxPLURAL(", %llu model", ", %llu models", models), models) +
           (withNames ? wxString::Format(wxPLURAL(", %llu model renamed", ", %llu models renamed",
                                                  renamed),
                                         renamed)
                      : wxString()) +
           RunMessages::replacedSources(summary.replacedFiles, summary.replacedModels) +
           wxString::Format(wxPLURAL(", %zu warning", ", %zu warnings", warnings), warnings) +
           RunMessages::boundsGrown(summary.grownBounds) +
           wxString::Format(wxPLURAL(", %llu byte written", ", %llu bytes written", bytes),
                            bytes) +
           wxString::Format(", %.2f s", summary.seconds);
}

// DAY,NIGHT of "--face-light DAY,NIGHT", each a whole number from 0 to 15: the light
// byte day | night << 4; false for anything else.
bool parseFaceLight(const char* text, uint8_t& light)
{
    if (!text)
        return false;
    unsigned values[2];
    const char* at = text;
    for (int i = 0; i < 2; ++i) {
        size_t digits = std::strspn(at, "0123456789");
        if (digits == 0 || digits > 2)
            return false;
        values[i] = static_cast<unsigned>(std::atoi(std::string(at, digits).c_str()));
        if (values[i] > 15)
            return false;
        at += digits;
        if (*at != (i == 0 ? ',' : '\0'))
            return false;
        ++at;
    }
    light = static_cast<uint8_t>(values[0] | values[1] << 4);
    return true;
}

// An output of a dry run: how many of the listed sources map to it, and the last.
struct SharedOutput {
    size_t sources = 0;
    size_t last = 0; // index of the job listed last
};

// The outputs of `jobs`, in the order of their first source.
std::vector<SharedOutput> outputsOf(const std::vector<BatchJob>& jobs)
{
    std::vector<SharedOutput> outputs;
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto known = byPath.emplace(jobs[i].outputPath, outputs.size());
        if (known.second)
            outputs.emplace_back();
        SharedOutput& output = outputs[known.first->second];
        ++output.sources;
        output.last = i;
    }
    return outputs;
}

int levelsUnlisted(const std::string& levels)
{
    printLine(stderr, displayPath(levels) + ": the levels folder cannot be listed");
    return 2;
}

// A folder without sources is no failure, but a bare summary of zeros would leave the
// user guessing whether the right folder was given.
int noSources(const std::string& levels, const ConsoleObserver& observer)
{
    printLine(stdout, "no *.col files found below " + displayPath(levels));
    return observer.lostWork() ? 1 : 0;
}

// --write-names: reads every model of every source as the conversion would, writes
// no output, and writes the names file drafted from their names. A source that fails
// stops the run with nothing written, unless --keep-going: its output would not be
// written either, so its names do not count.
int writeNames(const std::vector<std::string>& paths, const Options& options)
{
    bufferReportWhenNotATerminal();
    ConsoleObserver observer;
    BatchRun run(paths[0], paths[1], observer);
    const std::vector<BatchJob> jobs = run.list();
    if (!run.levelsListed())
        return levelsUnlisted(paths[0]);
    if (jobs.empty())
        return noSources(paths[0], observer);
    NamesFileDraft draft;
    size_t failed = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const BatchJob& job = jobs[i];
        observer.fileStarted(job, i, jobs.size(), true);
        try {
            uint64_t size = 0;
            FILE* opened = openSourceFile(job.sourcePath, job.sourceId, size);
            RsFileInStream source(opened, job.sourcePath.c_str(), size);
            VXColFileReader reader(source, options.conversion);
            std::vector<std::string> names;
            ColModel model;
            while (reader.readNext(model))
                names.push_back(model.name.c_str());
            draft.addOutput(job.outputPath.substr(job.outputPath.find_last_of("/\\") + 1), names);
        } catch (...) {
            ++failed;
            BatchFinding failure;
            failure.kind = BatchFinding::failure;
            failure.source = job.source();
            failure.output = job.output();
            failure.text = describeCurrentException();
            observer.found(failure);
            if (!options.keepGoing)
                return 1;
        }
    }
    observer.clearProgress();
    const NamesFileDraft::Made made = draft.make();
    const wxString shownPath = displayPath(options.writeNamesPath);
    try {
        writeNamesFile(options.writeNamesPath, made.text);
    } catch (const RsString& error) {
        printLine(stderr, messageText(error.c_str()));
        return 1;
    }
    if (made.unwritable)
        printLine(stderr,
                  shownPath + ": warning: " +
                      wxString::Format(wxPLURAL("%zu name holds a tab or a line break, which no "
                                                "line can give; it is listed in a comment",
                                                "%zu names hold a tab or a line break, which no "
                                                "line can give; they are listed in a comment",
                                                made.unwritable),
                                       made.unwritable));
    flushReport();
    const size_t lines = made.tooLong + made.repeated;
    if (lines == 0)
        printLine(stdout, shownPath + _(": no model name of the run is too long or repeated; "
                                        "the file holds only its comment; no output was written"));
    else
        printLine(stdout,
                  shownPath +
                      wxString::Format(wxPLURAL(": %zu name to mend (%zu too long for the game, "
                                                "%zu repeated); edit the new name, then convert "
                                                "with --names; no output was written",
                                                ": %zu names to mend (%zu too long for the game, "
                                                "%zu repeated); edit the new names, then convert "
                                                "with --names; no output was written",
                                                lines),
                                       lines, made.tooLong, made.repeated));
    return failed || observer.lostWork() ? 1 : 0;
}

int convert(const std::vector<std::string>& paths, const Options& options)
{
    bufferReportWhenNotATerminal();
    ConsoleObserver observer;
    BatchRun run(paths[0], paths[1], observer);

    // Files convert while the listing goes on.
    if (!options.dryRun && run.outputFolderExists()) {
        run.setConversionOptions(options.conversion);
        run.setMergeOutputs(options.merge);
        BatchSummary summary = run.listAndConvert(options.keepGoing, options.jobs);
        observer.clearProgress();
        if (!run.levelsListed())
            return levelsUnlisted(paths[0]);
        if (run.jobsListed() == 0 && summary.runFailures == 0)
            return noSources(paths[0], observer);
        flushReport();
        // The listing goes to its end also when the run stops at a failure.
        const size_t tried = summary.files + summary.failed;
        const size_t notTried =
            !options.keepGoing && run.jobsListed() > tried ? run.jobsListed() - tried : 0;
        printLine(stdout, summaryLine(summary, observer.warnings(),
                                      options.conversion.renames != nullptr, notTried));
        int lost = observer.lostWork() ? 1 : 0;
        return summary.failed || summary.runFailures || (options.strict && summary.checkNotices)
                   ? 1
                   : lost;
    }

    std::vector<BatchJob> jobs = run.list();
    observer.clearProgress();
    if (!run.levelsListed())
        return levelsUnlisted(paths[0]);
    int lost = observer.lostWork() ? 1 : 0;
    // Said once, before anything is converted: every output would fail the same way.
    if (!run.outputFolderExists()) {
        printLine(stderr, displayPath(paths[1]) + ": the output folder does not exist");
        return 1;
    }
    if (jobs.empty())
        return noSources(paths[0], observer);

    // What is left is a dry run.
    for (const BatchJob& job : jobs)
        printLine(stdout, job.source() + " -> " + job.output());
    const std::vector<SharedOutput> shared = outputsOf(jobs);
    for (const SharedOutput& output : shared)
        if (output.sources > 1)
            printLine(stdout, options.merge
                                  ? wxString::Format(_("%s: %zu sources map to it; all are put "
                                                       "into it, in listing order"),
                                                     jobs[output.last].output(), output.sources)
                                  : wxString::Format(_("%s: %zu sources map to it; the last "
                                                       "listed wins: %s"),
                                                     jobs[output.last].output(), output.sources,
                                                     jobs[output.last].source()));
    printLine(stdout,
              wxString::Format(wxPLURAL("%zu file would be converted", "%zu files would be "
                                                                       "converted",
                                        jobs.size()),
                               jobs.size()) +
                  wxString::Format(wxPLURAL(" into %zu output; nothing was written",
                                            " into %zu outputs; nothing was written",
                                            shared.size()),
                                   shared.size()));
    return lost;
}

} // namespace

int runConvertCommand(int argc, char** argv)
{
    Options options;
    std::vector<std::string> paths; // the file system's own bytes
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && std::strcmp(argument, "--help") == 0) {
            std::fputs(usage, stdout);
            return withOutputChecked(0);
        } else if (!optionsEnded && std::strcmp(argument, "--version") == 0) {
            std::printf("wextil-convert %s\n", WEXTIL_VERSION);
            return withOutputChecked(0);
        } else if (!optionsEnded && std::strcmp(argument, "--keep-going") == 0) {
            options.keepGoing = true;
        } else if (!optionsEnded && std::strcmp(argument, "--dry-run") == 0) {
            options.dryRun = true;
        } else if (!optionsEnded && std::strcmp(argument, "--merge") == 0) {
            options.merge = true;
        } else if (!optionsEnded && std::strcmp(argument, "--strict") == 0) {
            options.strict = true;
        } else if (!optionsEnded && std::strcmp(argument, "--jobs") == 0) {
            options.jobs = parseJobs(i + 1 < argc ? argv[++i] : nullptr);
            if (options.jobs == 0) {
                std::fprintf(stderr, "wextil-convert: --jobs takes a number from 1 to %u\n%s",
                             maximumJobs, usage);
                return 2;
            }
        } else if (!optionsEnded && std::strcmp(argument, "--face-light") == 0) {
            if (!parseFaceLight(i + 1 < argc ? argv[++i] : nullptr, options.conversion.faceLight)) {
                std::fprintf(stderr,
                             "wextil-convert: --face-light takes DAY,NIGHT, each a number from "
                             "0 to 15\n%s",
                             usage);
                return 2;
            }
        } else if (!optionsEnded && std::strcmp(argument, "--fit-bounds") == 0) {
            options.conversion.fitBounds = true;
        } else if (!optionsEnded && std::strcmp(argument, "--face-material") == 0) {
            if (i + 1 >= argc || !parseMaterial(argv[++i], options.conversion.faceMaterial)) {
                std::fprintf(stderr,
                             "wextil-convert: --face-material takes a number from 0 to 178 or a "
                             "surface's name, such as DEFAULT, TARMAC or GRASS_SHORT_LUSH\n%s",
                             usage);
                return 2;
            }
        } else if (!optionsEnded && (std::strcmp(argument, "--names") == 0 ||
                                     std::strcmp(argument, "--write-names") == 0)) {
            const bool write = argument[2] == 'w';
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "wextil-convert: %s takes a file\n%s", argument, usage);
                return 2;
            }
            (write ? options.writeNamesPath : options.namesPath) = argv[++i];
        } else if (!optionsEnded && std::strcmp(argument, "--no-face-groups") == 0) {
            options.conversion.faceGroups = false;
        } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            std::fprintf(stderr, "wextil-convert: unknown option %s\n%s",
                         printable(displayPath(argument)).c_str(), usage);
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (paths[0].empty() || paths[1].empty()) {
        std::fputs("path missing\n", stderr);
        return 2;
    }
    // The draft comes from the sources' own names: what another names file renamed
    // would have to be told apart from them.
    if (!options.namesPath.empty() && !options.writeNamesPath.empty()) {
        std::fprintf(stderr, "wextil-convert: --write-names drafts the names from the sources; "
                             "give it without --names\n%s",
                     usage);
        return 2;
    }
    if (!options.writeNamesPath.empty())
        return withOutputChecked(writeNames(paths, options));
    // Checked whole before anything is listed or converted.
    if (!options.namesPath.empty()) {
        try {
            options.conversion.renames = readNamesFile(options.namesPath);
        } catch (const RsString& error) {
            printLine(stderr, messageText(error.c_str()));
            return 2;
        }
    }

    return withOutputChecked(convert(paths, options));
}
