#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "BatchObserver.h"
#include "FileId.h"
#include "OrderedPool.h"
#include "collision/ColModelChecks.h"
#include "collision/ColNameTable.h"
#include "collision/ConversionOptions.h"
#include "serial/RsErrors.h"

class ListedJobs;
class OutputFile;
class OutputSync;
class RsFileOutStream;
class WriteBehindStream;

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
    uint64_t models = 0;     // entries written
    uint64_t bytesWritten = 0;
    double seconds = 0;      // the listing and the conversion
    bool stopped = false;    // the observer asked the run to stop before a file
    size_t checkNotices = 0; // what the game checks found in the outputs
    uint64_t renamedModels = 0; // models written under a new name from the names file
};

// The conversion of a levels folder into an output folder, shared by the window and
// the command-line program. Needs wxBase only.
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
    // What one file's conversion gave, up to but not including its commit: the
    // output written and flushed under no name of its own yet, or the failure.
    struct FileResult {
        bool pastTheLast = false; // the listing ended before this job
        // What the stream holds still goes to the file system at the commit, on the
        // calling thread.
        bool flushAtCommit = false;
        std::unique_ptr<OutputFile> outputFile;
        std::unique_ptr<RsFileOutStream> stream; // destroyed after `behind`: closes the output
        // A large output's writes still being made beside the worker, waited for at
        // the commit.
        std::unique_ptr<WriteBehindStream> behind;
        std::exception_ptr failure;
        uint64_t models = 0;
        uint64_t bytesWritten = 0;
        uint64_t clamped = 0;
        std::string firstClamped; // the first model with a vertex component clamped
        ConversionCounts changed; // what the conversion mended in the models
        FileId writtenId; // the output's file, the same once committed
        ColModelChecks checks; // what the game would do badly with the output
    };

    // Converts one file on any thread; touches nothing shared but the sources.
    FileResult convertFile(const BatchJob& job) const;
    // Flushes the output and hands its bytes to the disk: the writeback started, or
    // the output left to `outputSync`. Any thread.
    void sendToDisk(FileResult& result) const;
    // Names the output of a file converted completely, on the calling thread; the
    // file an earlier output had the name, when one had. Throws RsString.
    bool commitFile(ListedJobs& jobs, const BatchJob& job, FileResult& result,
                    FileId& replacedId);
    // Converts the jobs as they are listed.
    BatchSummary convertListed(ListedJobs& jobs, bool keepGoing, unsigned workers);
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
    // Converts jobs `first` to the last with `workers` threads (a single one beside
    // the calling thread unless `single` says otherwise).
    Interruption convertFrom(ListedJobs& jobs, size_t first, unsigned workers,
                             OrderedPool::Single single, bool keepGoing, BatchSummary& summary);
    enum class Turn { goOn, stop, redoOneAtATime, awaitListing };
    // Hands job `index`'s result to the observer and commits its output. With
    // `mayRedo`, a failure for lack of a resource is not told: the job is to be done
    // again one file at a time.
    Turn deliver(ListedJobs& jobs, size_t index, FileResult& result, bool keepGoing,
                 bool mayRedo, BatchSummary& summary);
    // Thrown by commitFile where it must not wait for the listing's end itself.
    struct ListingUnfinished {};
    // Other files are in flight: an output whose name is taken before the listing
    // ended does not wait for it here (the listing may need what they hold).
    bool restartForListing = false;
    // Tells the skips of the listing due before job `index`.
    void tellSkips(ListedJobs& jobs, size_t index);
    // Fills `sources` once the listing has ended, the first time a file at an
    // output's name must be compared with them.
    void knowSources(ListedJobs& jobs);
    // Tells the observer a warning about job's output.
    void warn(const BatchJob& job, const wxString& text, const wxString& topic,
              const std::string* firstModel = nullptr, bool gameCheck = false) const;
    // Tells what was stored with loss, and a source that holds no models.
    void tellLosses(const BatchJob& job, const FileResult& result) const;
    // Tells what the game checks found in an output just committed.
    void reportChecks(const BatchJob& job, const ColModelChecks& checks);
    // Tells the lines of the names file that no model of the run took.
    void reportUnusedRenames();

    // Outputs committed and not yet closed. Closing a file (and freeing its stream)
    // took a twentieth of the calling thread's time with small files, time the
    // workers have to spare: at more than one job, where a file open may be replaced,
    // the next file a worker starts first closes those committed before, so that
    // each stays open only a moment after it is named.
    struct Committed {
        std::unique_ptr<OutputFile> outputFile;
        std::unique_ptr<RsFileOutStream> stream; // destroyed first: closes the output
    };
    void closeCommitted() const;
    bool closeOnWorkers = false;
    // Several workers convert: each starts the writeback of every output it writes,
    // small ones once written, large ones every `writebackStep` bytes as they are
    // written (the disk then works on a file's start while its end converts).
    bool writebackAsWritten = false;
    // A lone worker hands the writing of its large outputs to a thread beside it,
    // and the last write of the others to the calling thread, which names them.
    bool writeBehind = false;
    static constexpr uint64_t writebackStep = 4 * 1024 * 1024;
    // Writes the outputs to the disk: those left without writeback while the run goes
    // on, everything before the run reports them. Lives for one run.
    std::unique_ptr<OutputSync> outputSync;
    mutable std::mutex committedLock;
    mutable std::vector<Committed> committed;

    std::string levels;
    std::string output;
    BatchObserver& observer;
    ConversionOptions conversion;
    // By line of the names file: whether a model of the files converted took it.
    std::vector<bool> renamesUsed;
    bool listed = false;
    size_t listedJobs = 0;
    size_t startedTold = 0;                // the last job told to the observer as started
    RsShortage shortage = RsShortage::none; // what made the run go on one file at a time
    // The job whose source is `id`, or jobs.size() when none is.
    size_t jobWithSource(const FileId& id, size_t jobCount) const;
    // The job whose source a link at `outputPath` leads to or was reached through
    // (the link itself, or a link of the chain it starts), or jobCount when none.
    size_t jobReachedThroughLink(const std::string& outputPath, size_t jobCount) const;
    // The observer the listing of listAndConvert() tells: it keeps what is skipped
    // for its place among the files.
    class ListingRecorder;
    // Throws the refusal of an output that would take the place of `source`.
    [[noreturn]] static void refuseOwnSource(const BatchJob& job, const BatchJob& source);

    // The sources of the jobs being converted, by the file they are, with their job,
    // sorted by file: no output may take the place of one of them. 24 bytes a file,
    // made only when a file is found at an output's name (which a new output
    // folder never has).
    std::vector<std::pair<FileId, size_t>> sources;
    bool sourcesKnown = false;
    // The links the last listing reached sources through, with the first source
    // reached through each (a source's file, as in `sources`).
    std::unordered_map<FileId, FileId, FileIdHash> linksOnTheWay;
    // The files written so far in this run, by the file each is, with the job it
    // came from: a later output that lands on one of them (the same name, or a name
    // that the file system folds to it) replaces it, and the user is told.
    std::unordered_map<FileId, size_t, FileIdHash> written;
    // The model names of the outputs written so far, for names repeated across them.
    ColNameTable names;
    size_t checkNotices = 0;
};
