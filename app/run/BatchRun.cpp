#include "BatchRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <wx/translation.h>

#include "CommittedOutputs.h"
#include "Descriptors.h"
#include "ErrorText.h"
#include "FileNames.h"
#include "ListedJobs.h"
#include "ModelMemory.h"
#include "OutputFile.h"
#include "OutputFindings.h"
#include "OutputMerge.h"
#include "OutputSync.h"
#include "ReplacementRules.h"
#include "RunMessages.h"
#include "RunSettings.h"
#include "SourceConversion.h"
#include "SourceListing.h"
#include "SpareOutputFiles.h"
#include "TemporaryName.h"
#include "collision/ModelRenames.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

wxString BatchJob::source() const
{
    return displayPath(sourcePath);
}

wxString BatchJob::output() const
{
    return displayPath(outputPath);
}

BatchRun::BatchRun(const wxString& levelsPath, const wxString& outputPath,
                   BatchObserver& runObserver)
    : levels(narrowPath(levelsPath)), output(narrowPath(outputPath)), observer(runObserver)
{
}

BatchRun::BatchRun(const std::string& levelsPath, const std::string& outputPath,
                   BatchObserver& runObserver)
    : levels(levelsPath), output(outputPath), observer(runObserver)
{
}

BatchRun::~BatchRun() = default;

std::vector<BatchJob> BatchRun::list()
{
    SourceListing listing(observer);
    listing.leaveOut(output);
    listed = listing.list(levels);

    std::vector<BatchJob> jobs;
    jobs.reserve(listing.sources.size());
    for (SourceListing::Source& source : listing.sources) {
        std::string outputPath = joinPath(output, source.folderName + ".col");
        jobs.push_back({std::move(source.path), std::move(outputPath), source.id});
        source.folderName = std::string();
    }
    return jobs;
}

bool BatchRun::outputFolderExists() const
{
    return isFolder(output);
}

struct BatchRun::Run {
    Run(BatchObserver& observer, const std::string& levels, const std::string& output,
        bool goOnPastFailures, bool merge)
        : outputFolder(output), jobs(joinPath(levels, ""), joinPath(output, "")),
          findings(observer, output, merge), keepGoing(goOnPastFailures), merging(merge)
    {
    }
    // Opened once: every output goes into the folder the run started with.
    OutputFolder outputFolder;
    ListedJobs jobs;
    ReplacementRules rules;
    OutputFindings findings;
    // By line of the names file: whether a model of the files converted took it.
    std::vector<bool> renamesUsed;
    CommittedOutputs committed;
    SpareOutputFiles spares;
    std::unique_ptr<OutputSync> outputSync;
    const bool keepGoing;
    const bool merging;
    BatchSummary summary;
    // The job whose output name the output named last holds too, as the listing
    // showed when it was converted (none: no such job).
    size_t nameTakenFor = ReplacementRules::none;
    // The output of a file whose next listed file has the same output name, at a
    // name that was free: converted, counted and told at its turn, but named only if
    // the next file does not take its place. Most do, and for them the output goes
    // unnamed: naming a file only to remove it is most of what a replaced output
    // costs (the links in a big folder, and on ext4 the writeback that renaming over
    // a file starts).
    struct HeldOutput {
        size_t index = ReplacementRules::none;
        std::unique_ptr<OutputFile> file;
        std::unique_ptr<RsFileOutStream> stream; // destroyed first: closes the output
        FileId id;
        // What the file added to the summary, taken back if it is not named after all.
        uint64_t models = 0;
        uint64_t bytesWritten = 0;
        uint64_t renamedModels = 0;
        uint64_t grownBounds = 0;
    } held;
    // Whether the output held back is that of job `index`.
    bool holdsOutputOf(size_t index) const { return held.file && held.index == index; }
};

// What the listing of listAndConvert() skips waits in the jobs for its place; its
// progress goes straight to the run's observer.
class BatchRun::ListingRecorder final : public BatchObserver {
public:
    ListingRecorder(ListedJobs& listed, BatchObserver& runObserver)
        : jobs(listed), observer(runObserver)
    {
    }
    void found(const BatchFinding& finding) override { jobs.addSkip(finding); }
    void listing(size_t folders, size_t sources) override { observer.listing(folders, sources); }

private:
    ListedJobs& jobs;
    BatchObserver& observer;
};

BatchSummary BatchRun::listAndConvert(bool keepGoing, unsigned workers)
{
    auto start = std::chrono::steady_clock::now();
    // Fewer descriptors than one file at a time needs would fail the files, or not,
    // by the order in which the run's threads happen to open theirs: the run fails
    // at once instead, the same every time.
    if (!descriptorsToSpare(RunSettings::descriptorsNeeded)) {
        BatchSummary refused;
        refused.runFailures = 1;
        BatchFinding failure;
        failure.kind = BatchFinding::failure;
        failure.output = displayPath(output);
        failure.text = RunMessages::tooFewDescriptors(RunSettings::descriptorsNeeded);
        observer.found(failure);
        listed = true;
        listedJobs = 0;
        refused.seconds = secondsSince(start);
        return refused;
    }
    Run run(observer, levels, output, keepGoing, merging);
    ListedJobs& jobs = run.jobs;
    ListingRecorder recorder(jobs, observer);
    SourceListing listing(recorder);
    listing.leaveOut(output);
    // Where the listing runs short, the files listed so far are done and closed
    // before it tries again.
    listing.whenShort = [&] {
        jobs.waitUntilHandedBack();
        run.committed.close();
        run.spares.close();
    };
    listing.sink = [&](SourceListing::Source&& source) {
        // Where memory runs short the source stays the listing's, to be given again.
        jobs.add(source.path, joinPath(output, source.folderName + ".col"), source.id);
    };
    std::exception_ptr listingFailure;
    auto listAll = [&] {
        try {
            listed = listing.list(levels);
            // Read once the jobs have ended, which orders it before every reader.
            run.rules.setLinksOnTheWay(std::move(listing.linksOnTheWay));
        } catch (...) {
            listingFailure = std::current_exception();
        }
        jobs.end();
    };
    // A system that cannot start another thread gets the listing first, as list()
    // gives it.
    std::thread lister;
    try {
        lister = std::thread(listAll);
    } catch (const std::system_error&) {
        listAll();
    }
    auto joinLister = [&] {
        jobs.stopWaiting();
        if (lister.joinable())
            lister.join();
    };
    try {
        convertListed(run, workers);
    } catch (...) {
        listing.abandoned = true;
        joinLister();
        throw;
    }
    // A run that stopped early still counts every source: the listing goes to its
    // end, converting and telling nothing more.
    joinLister();
    if (listingFailure)
        std::rethrow_exception(listingFailure);
    bool allListed = false;
    listedJobs = jobs.listedSoFar(allListed);
    // The listing went on while the files converted: the run took the time since its
    // start, not the two added.
    run.summary.seconds = secondsSince(start);
    return run.summary;
}

void BatchRun::convertListed(Run& run, unsigned workers)
{
    ListedJobs& jobs = run.jobs;
    BatchSummary& summary = run.summary;
    run.renamesUsed.assign(conversion.renames ? conversion.renames->renames().size() : 0, false);
    const bool anyJob = jobs.waitFor(0);
    if (anyJob)
        removeAbandonedTemporaries(output);
    run.outputSync = std::make_unique<OutputSync>(output);

    if (anyJob && observer.stopRequested()) {
        summary.stopped = true;
    } else {
        startedTold = noRedo;
        // A file that fails for lack of disk space, descriptors or memory may have
        // failed only because the files converted ahead of it held them: their work
        // is dropped (the pool destroys their outputs unseen), and the run goes on
        // from that file one file at a time, on this thread, so that what it writes
        // and tells is the same at any number of workers.
        const RunSettings asked = RunSettings::forPass(workers, OrderedPool::Single::onWorker);
        Interruption stop;
        size_t from = 0;
        do {
            stop = convertFrom(run, from, asked);
            // With nothing in flight the listing has what it would have on its own.
            if (stop.why == Interruption::listing)
                jobs.waitForEnd();
            from = stop.at;
        } while (stop.why == Interruption::listing);
        if (stop.why == Interruption::shortage) {
            // With one job the run went one file at a time already.
            if (workers > 1) {
                const BatchJob& job = jobs.at(from);
                BatchFinding shortNote;
                shortNote.source = job.source();
                shortNote.output = job.output();
                shortNote.text = RunMessages::ranShort(RunMessages::shortageText(shortage));
                shortNote.aboutRun = true;
                observer.found(shortNote);
            }
            // With nothing in flight the listing ends first: the files from here on
            // have what a run of one job has, whatever the order in which threads
            // took descriptors or memory before.
            jobs.waitForEnd();
            const RunSettings alone =
                RunSettings::forPass(1, OrderedPool::Single::onCallingThread);
            convertFrom(run, from, alone);
        }
    }
    // Every output is named: they go to the disk while the findings over all of them
    // are made and told.
    if (summary.files > 0)
        run.outputSync->startLastSync();
    // Which files the outputs may replace is settled: that memory goes before the
    // findings over all the outputs take theirs.
    run.rules = ReplacementRules();
    giveBackFreedMemory();
    run.findings.tellAtEnd(run.jobs);
    // Only a run that converted every file knows that no model has a name.
    if (!summary.stopped && summary.failed == 0)
        reportUnusedRenames(run.renamesUsed);

    // Before the run reports its outputs as written, they are on the disk.
    if (summary.files > 0) {
        try {
            run.outputSync->finish();
        } catch (...) {
            // The output folder's failure, not a file's: told, and counted apart.
            ++summary.runFailures;
            BatchFinding failure;
            failure.kind = BatchFinding::failure;
            failure.output = displayPath(output);
            failure.text = describeCurrentException();
            observer.found(failure);
        }
    }
    run.outputSync.reset();
    summary.checkNotices = run.findings.checkNotices();
}

BatchRun::Interruption BatchRun::convertFrom(Run& run, size_t first, const RunSettings& settings)
{
    ListedJobs& jobs = run.jobs;
    Interruption stop;
    OrderedPool pool(settings.workers, settings.single);
    const SourceConversion convertingOne(settings, conversion, run.outputFolder, *run.outputSync,
                                         run.committed, run.spares);
    // A file's conversion reads its source alone, and every output is committed at
    // its turn on this thread: no job needs to wait for another, not even one of the
    // same output name. The jobs go on until the listing ends.
    const size_t unbounded = SIZE_MAX / 2;
    const unsigned round = jobs.currentRound();
    // An output held back for a file that got no turn in this pass is named as the
    // pass ends, however it ends.
    struct NameHeldAtEnd {
        BatchRun& batch;
        Run& run;
        ~NameHeldAtEnd()
        {
            if (!run.held.file)
                return;
            try {
                batch.nameHeld(run);
            } catch (...) {
                // Ending with a failure already: the output goes unnamed.
            }
        }
    } nameHeldAtEnd{*this, run};
    pool.run(
        unbounded,
        [&](size_t i) {
            if (!jobs.waitFor(first + i, round)) {
                ConvertedFile past;
                past.pastTheLast = true;
                return past;
            }
            // The last file listed, once the listing has ended, may have the cores to
            // itself (a lone huge source).
            bool allListed = false;
            const size_t listedNow = jobs.listedSoFar(allListed);
            const bool last = listedNow == first + i + 1 && allListed;
            // Sources of one folder follow one another in the listing.
            const bool replacedSoon =
                listedNow > first + i + 1 && jobs.sameOutput(first + i, first + i + 1);
            try {
                return convertingOne.convert(jobs.at(first + i), last, replacedSoon);
            } catch (const std::bad_alloc&) {
                // No memory for the job's paths: the file fails as one that ran out
                // of memory while converting.
                ConvertedFile failed;
                failed.failure = std::current_exception();
                return failed;
            }
        },
        [&](size_t i, ConvertedFile& file) {
            if (file.pastTheLast) {
                tellSkips(jobs, first + i);
                return false;
            }
            Turn turn = Turn::stop;
            try {
                turn = deliver(run, first + i, file, convertingOne);
            } catch (...) {
                jobs.stopWaiting();
                throw;
            }
            if (turn == Turn::stop)
                jobs.stopWaiting();
            if (turn == Turn::redoOneAtATime || turn == Turn::awaitListing) {
                stop.at = first + i;
                stop.why = turn == Turn::awaitListing ? Interruption::listing
                                                      : Interruption::shortage;
            }
            // Workers that wait for files not listed yet are let go before the pool
            // waits for them.
            if (turn != Turn::goOn)
                jobs.releaseWaiting();
            return turn == Turn::goOn;
        });
    // A failure to name it stops the run as the failure of a file does.
    if (!nameHeld(run) && !run.keepGoing)
        stop = Interruption();
    // What no worker closed any more, and the files no later output takes.
    run.committed.close();
    run.spares.close();
    return stop;
}

void BatchRun::tellSkips(ListedJobs& jobs, size_t index)
{
    for (const BatchFinding& skip : jobs.skipsBefore(index))
        observer.found(skip);
}

BatchRun::Turn BatchRun::deliver(Run& run, size_t index, ConvertedFile& file,
                                 const SourceConversion& convertingOne)
{
    ListedJobs& jobs = run.jobs;
    BatchSummary& summary = run.summary;
    const BatchJob& job = jobs.at(index);
    // A file done again one at a time was told as started already.
    if (startedTold != index) {
        tellSkips(jobs, index);
        bool allListed = false;
        const size_t listedSoFar = jobs.listedSoFar(allListed);
        observer.fileStarted(job, index, listedSoFar, allListed);
    }
    startedTold = index;
    bool failed = true;
    wxString failure;
    FileId replacedId;
    bool replaced = false, merged = false;
    try {
        if (file.failure)
            std::rethrow_exception(file.failure);
        replaced = commitFile(run, index, job, file, convertingOne, replacedId, merged);
        run.nameTakenFor = file.replacedSoon && !run.holdsOutputOf(index) ? index + 1
                                                                           : ReplacementRules::none;
        failed = false;
    } catch (const ListingUnfinished&) {
        return Turn::awaitListing;
    } catch (...) {
        RsShortage lacking = shortageOfCurrentException();
        if (convertingOne.settings.mayRedo && lacking != RsShortage::none) {
            shortage = lacking;
            return Turn::redoOneAtATime;
        }
        failure = describeCurrentException();
    }
    if (failed) {
        // The output of the file before, which this one was to replace, is named
        // (where it was held back), and waits for no run's end to reach the disk: the
        // syncs beside the run write it soon.
        if (index > 0 && run.holdsOutputOf(index - 1))
            nameHeld(run);
        if (index > 0 && jobs.sameOutput(index - 1, index))
            run.outputSync->leftToSync();
        ++summary.failed;
        tellFailure(job, failure);
        if (!run.keepGoing)
            return Turn::stop;
    } else {
        ++summary.files;
        summary.models += file.models;
        summary.bytesWritten += file.bytesWritten;
        summary.renamedModels += file.changed.renamedModels;
        summary.grownBounds += file.changed.grownBounds;
        for (size_t i = 0; i < file.changed.renamesUsed.size(); ++i)
            if (file.changed.renamesUsed[i])
                run.renamesUsed[i] = true;
        run.findings.tell(job, index, file);
        const ReplacementRules::Output earlier =
            replaced ? run.rules.earlierOutput(replacedId) : ReplacementRules::Output();
        uint64_t outputModels = file.models;
        if (merged) {
            run.findings.merged(earlier.job, index);
            outputModels += earlier.models;
        } else if (earlier.job != ReplacementRules::none) {
            run.findings.tellReplaced(job, jobs.at(earlier.job), earlier.job);
            ++summary.replacedFiles;
            summary.replacedModels += earlier.models;
        }
        run.rules.written(file.writtenId, index, outputModels);
    }
    // A listing that ran short waits for this, and may list the next file then.
    jobs.handedBack(index + 1);
    if (jobs.waitFor(index + 1) && observer.stopRequested()) {
        summary.stopped = true;
        return Turn::stop;
    }
    return Turn::goOn;
}

bool BatchRun::commitFile(Run& run, size_t index, const BatchJob& job, ConvertedFile& file,
                          const SourceConversion& convertingOne, FileId& replacedId,
                          bool& merged)
{
    convertingOne.finishWrites(file);
    // The output held back for the file before is this one's to replace; it stays
    // held until this file's output is named or held in its place.
    Run::HeldOutput earlier;
    if (index > 0 && run.holdsOutputOf(index - 1))
        earlier = std::move(run.held);
    bool replaced = false;
    merged = false;
    try {
        // Usually the name is free: the file takes it in one step and replaces
        // nothing. Where the output named just before has it, the file replaces that
        // one at once.
        bool nameTaken = run.nameTakenFor == index;
        bool holding = false;
        if (!nameTaken && mayHold(run, file, convertingOne)) {
            // Nothing of the run has named a file at this name since the file held
            // before found it free.
            FileId there;
            holding = earlier.file || !file.outputFile->finalNameTaken(there);
            nameTaken = !holding;
        }
        if (holding) {
            run.held.index = index;
            run.held.id = file.writtenId;
            run.held.models = file.models;
            run.held.bytesWritten = file.bytesWritten;
            run.held.renamedModels = file.changed.renamedModels;
            run.held.grownBounds = file.changed.grownBounds;
            run.held.file = std::move(file.outputFile);
            run.held.stream = std::move(file.stream);
        } else if (nameTaken || !file.outputFile->commitToFreeName()) {
            // Merging, an earlier output of the run at the name holds the entries of
            // the sources before; the file's own follow them.
            if (run.merging && file.outputFile->finalNameTaken(replacedId) &&
                run.rules.isOutput(replacedId)) {
                commitMerged(run, job, file, convertingOne, replacedId);
                merged = replaced = true;
            } else {
                if (!run.rules.sourcesKnown() && convertingOne.settings.mayRedo &&
                    !run.jobs.allListed())
                    throw ListingUnfinished();
                replaced = run.rules.commitOverTaken(run.jobs, job, *file.outputFile, replacedId);
            }
        }
    } catch (...) {
        // Not named: the output held before stays, for the turn that names it.
        if (earlier.file)
            run.held = std::move(earlier);
        throw;
    }
    if (earlier.file) {
        // Its place is taken: it goes unnamed, its file written again by a later
        // output or closed as a committed output is.
        replaced = true;
        replacedId = earlier.id;
        if (!run.spares.add(earlier.file, earlier.stream))
            run.committed.add(std::move(earlier.file), std::move(earlier.stream));
    }
    if (!file.outputFile)
        return replaced;
    // Closed once named: the file stays, and holds no descriptor while later
    // files wait for their turn.
    if (convertingOne.settings.closeOnWorkers) {
        run.committed.add(std::move(file.outputFile), std::move(file.stream));
    } else {
        file.stream.reset();
        file.outputFile.reset();
    }
    return replaced;
}

bool BatchRun::mayHold(const Run& run, const ConvertedFile& file,
                       const SourceConversion& convertingOne) const
{
    // Only where the output was left to the run's last sync to write (nothing of it
    // is on the disk yet). Merging, the file after reads the output back by its
    // name. A pass one file at a time holds no output more than it needs; the outputs
    // that go unnamed are closed by the workers, as committed ones are.
    return file.replacedSoon && OutputFile::lastSyncWritesAll && !run.merging &&
           convertingOne.settings.mayRedo && convertingOne.settings.closeOnWorkers;
}

bool BatchRun::nameHeld(Run& run)
{
    if (!run.held.file)
        return true;
    Run::HeldOutput held = std::exchange(run.held, Run::HeldOutput());
    const BatchJob job = run.jobs.at(held.index);
    wxString failure;
    try {
        // The name was free when the file was held, and nothing of the run has
        // named a file there since; something else may have.
        if (!held.file->commitToFreeName())
            RunMessages::throwReplaceFailure(job.outputPath.c_str(), std::strerror(EEXIST),
                                             RsShortage::none);
        run.nameTakenFor = held.index + 1;
    } catch (...) {
        failure = describeCurrentException();
    }
    run.committed.add(std::move(held.file), std::move(held.stream));
    if (failure.empty())
        return true;
    // The file was counted and told as converted at its turn: its output is not
    // there after all.
    BatchSummary& summary = run.summary;
    --summary.files;
    ++summary.failed;
    summary.models -= held.models;
    summary.bytesWritten -= held.bytesWritten;
    summary.renamedModels -= held.renamedModels;
    summary.grownBounds -= held.grownBounds;
    run.rules.earlierOutput(held.id);
    run.findings.forget(held.index);
    tellFailure(job, failure);
    return false;
}

void BatchRun::tellFailure(const BatchJob& job, const wxString& text)
{
    BatchFinding finding;
    finding.kind = BatchFinding::failure;
    finding.output = job.output();
    finding.source = job.source();
    finding.text = text;
    observer.found(finding);
}

void BatchRun::commitMerged(Run& run, const BatchJob& job, ConvertedFile& file,
                            const SourceConversion& convertingOne, const FileId& earlier)
{
    const std::string name = job.outputPath.substr(job.outputPath.find_last_of("/\\") + 1);
    MergedOutput merged = mergeOutputs(run.outputFolder, name, job.outputPath, earlier,
                                       *file.outputFile, file.bytesWritten);
    // The file's own output has served: it goes unnamed.
    file.stream.reset();
    file.outputFile.reset();
    if (!merged.file->sendToDisk(merged.bytes, convertingOne.settings.writebackAsWritten))
        run.outputSync->leftToSync();
    merged.file->commit();
    file.writtenId = merged.file->id();
    file.outputFile = std::move(merged.file);
    file.stream = std::move(merged.stream);
}

void BatchRun::reportUnusedRenames(const std::vector<bool>& renamesUsed)
{
    const ModelRenames::Rename* first = nullptr;
    size_t unused = 0;
    for (size_t i = 0; i < renamesUsed.size(); ++i)
        if (!renamesUsed[i]) {
            if (!first)
                first = &conversion.renames->renames()[i];
            ++unused;
        }
    if (!first)
        return;
    BatchFinding finding;
    finding.source = messageText(conversion.renames->shownPath().c_str());
    finding.text = RunMessages::unusedRenames(unused, first->line);
    // No topic: the counts by topic count outputs, and this is about no output.
    finding.hasModel = true;
    finding.firstModel = wxString::FromUTF8(first->oldName);
    observer.found(finding);
}
