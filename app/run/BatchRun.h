#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "BatchObserver.h"
#include "sourcefile/FileId.h"
#include "OrderedPool.h"
#include "collision/ConversionOptions.h"
#include "serial/RsErrors.h"

class ListedJobs;
class SourceConversion;
struct ConvertedFile;
struct RunSettings;

// One source file and the COL2 file it becomes. A run holds one per listed file, so
// only the file system's own bytes are kept; the text for messages is made when a
// message needs it.
struct BatchJob {
    std::string sourcePath; // the bytes by which the files are opened
    std::string outputPath;
    FileId sourceId; // the file the listing found

    // The paths as text, for messages.
    wxString source() const;
    wxString output() const;
};

struct BatchSummary {
    size_t files = 0;        // source files converted completely
    size_t failed = 0;       // source files that failed
    size_t runFailures = 0;  // failures of the run as a whole (its outputs' sync), no file's
    uint64_t models = 0;     // entries written
    uint64_t bytesWritten = 0;
    double seconds = 0;      // the listing and the conversion
    bool stopped = false;    // the observer asked the run to stop before a file
    size_t checkNotices = 0; // what the game checks found in the outputs
    uint64_t renamedModels = 0; // models written under a new name from the names file
    uint64_t grownBounds = 0; // models whose bounds were grown to hold their geometry
    // Sources whose output a later source of the same output name replaced in this
    // run, and the models they had written: in no output at the end.
    size_t replacedFiles = 0;
    uint64_t replacedModels = 0;
};

// The conversion of a levels folder into an output folder, shared by the window and
// the command-line program: the order of the files and their turns. Converting one
// file is SourceConversion's, what an output may replace ReplacementRules', what is
// told about a committed output OutputFindings'. Needs wxBase only.
class BatchRun {
public:
    // Paths as text (the window). Throws RsString when one cannot be converted to a
    // file name of this system.
    BatchRun(const wxString& levelsPath, const wxString& outputPath, BatchObserver& observer);
    // Paths as the file system's bytes (the command line).
    BatchRun(const std::string& levelsPath, const std::string& outputPath,
             BatchObserver& observer);
    ~BatchRun();

    // Every "*.col" below the levels folder (any letter case, hidden entries
    // included), in listing order, with its output path: the output folder, the name
    // of the folder that directly holds the source, extension "col". Links to folders
    // are followed; a folder that holds itself through a link is not entered again,
    // and the output folder is left out where it lies inside the levels tree. Only
    // regular files are listed. What is skipped is told to the observer. For a
    // dry run: a conversion lists as it goes (listAndConvert).
    std::vector<BatchJob> list();

    // False when the last list() could not open the levels folder.
    bool levelsListed() const { return listed; }

    // False when the output folder does not exist (or is no folder).
    bool outputFolderExists() const;

    // How every model of the next run is converted (the face light, fitting the
    // bounds); the defaults until set.
    void setConversionOptions(const ConversionOptions& options) { conversion = options; }
    // Whether every source that maps to one output is written into it, entry after
    // entry in listing order, instead of the later replacing the earlier (the
    // default). The game checks then go over the whole output, told at the end.
    void setMergeOutputs(bool merge) { merging = merge; }

    // Lists the levels folder as list() does and converts each file as soon as it is
    // listed: the listing goes on in a thread of its own. The window and the
    // command-line program both run this.
    //
    // Each output is written to a temporary file in the output folder and takes its
    // final name only when the source converted completely; an output never replaces
    // a source of the run, nor a link that leads to one or that one was reached
    // through, and a source is read only if it is still the file the listing found.
    // Stops at the first failure unless `keepGoing`, and before a file when the
    // observer asks it to stop. First removes temporaries that an earlier, killed
    // run left behind.
    //
    // `workers` threads convert files side by side; whatever their number, the
    // outputs are committed and everything is told to the observer on the calling
    // thread, in job order, as one thread would: a file's output appears only once
    // every earlier file is done, and after a failure that stops the run no later
    // output appears. What the listing skips is told at its place among the files'
    // messages (after those of the files listed before it). The observer's `listing`
    // is called on the listing's thread. When the run stops early, the listing still
    // goes to its end, so that jobsListed() counts every source below the levels
    // folder, but what it skipped after the last file told is not told.
    BatchSummary listAndConvert(bool keepGoing = false,
                                unsigned workers = OrderedPool::defaultJobs());
    // The files the last listAndConvert() listed.
    size_t jobsListed() const { return listedJobs; }

private:
    // What one run holds while it goes: the jobs as listed, what its outputs may
    // replace, what it tells about them, the syncs of its outputs and those
    // committed and not yet closed.
    struct Run;
    // Converts the jobs as they are listed.
    void convertListed(Run& run, unsigned workers);
    // No job is to be done again.
    static constexpr size_t noRedo = SIZE_MAX;
    // Where and why convertFrom stopped before the last job: a file failed for lack
    // of a resource and is to be done again one file at a time, or an output found
    // its name taken before the listing ended and waits for it with nothing in
    // flight. The jobs from there on were dropped unseen.
    struct Interruption {
        enum Why { none, shortage, listing };
        Why why = none;
        size_t at = noRedo;
    };
    // Converts jobs `first` to the last as `settings` say.
    Interruption convertFrom(Run& run, size_t first, const RunSettings& settings);
    enum class Turn { goOn, stop, redoOneAtATime, awaitListing };
    // Hands job `index`'s result to the observer and commits its output. Where the
    // pass's settings allow a redo, a failure for lack of a resource is not told: the job is
    // to be done again one file at a time.
    Turn deliver(Run& run, size_t index, ConvertedFile& file,
                 const SourceConversion& convertingOne);
    // Names the output of a file converted completely, on the calling thread; the
    // file an earlier output had the name, when one had. Throws RsString.
    // Merging, `merged` says that the file took the place of an earlier output of the
    // run that it holds now, before its own entries.
    bool commitFile(Run& run, size_t index, const BatchJob& job, ConvertedFile& file,
                    const SourceConversion& convertingOne, FileId& replacedId, bool& merged);
    // Whether the output of `file`, converted completely, may be held back unnamed for
    // the next file, which has the same output name (see Run::HeldOutput).
    bool mayHold(const Run& run, const ConvertedFile& file,
                 const SourceConversion& convertingOne) const;
    // Names the output held back, where the file after it did not take its place; a
    // failure to name it is told as the file's own, and its counts are taken back.
    // False after such a failure.
    bool nameHeld(Run& run);
    // Puts the earlier output of the run at the file's name and the file's own
    // entries into one output, named over the earlier. Throws RsString.
    void commitMerged(Run& run, const BatchJob& job, ConvertedFile& file,
                      const SourceConversion& convertingOne, const FileId& earlier);
    // Thrown by commitFile where it must not wait for the listing's end itself:
    // other files are in flight, and the listing may need what they hold.
    struct ListingUnfinished {};
    // Tells the failure of a file.
    void tellFailure(const BatchJob& job, const wxString& text);
    // Tells the skips of the listing due before job `index`.
    void tellSkips(ListedJobs& jobs, size_t index);
    // Tells the lines of the names file that no model of the run took.
    void reportUnusedRenames(const std::vector<bool>& renamesUsed);
    // The observer the listing of listAndConvert() tells: it keeps what is skipped
    // for its place among the files.
    class ListingRecorder;

    std::string levels;
    std::string output;
    BatchObserver& observer;
    ConversionOptions conversion;
    bool merging = false;
    bool listed = false;
    size_t listedJobs = 0;
    size_t startedTold = 0;                 // the last job told to the observer as started
    RsShortage shortage = RsShortage::none; // what made the run go on one file at a time
};
