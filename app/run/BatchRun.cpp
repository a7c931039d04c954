#include "BatchRun.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <wx/translation.h>

#include "ErrorText.h"
#include "FileNames.h"
#include "LinkChain.h"
#include "ListedJobs.h"
#include "ModelReadAhead.h"
#include "OutputFile.h"
#include "OutputSync.h"
#include "SourceFile.h"
#include "SourceListing.h"
#include "WriteBehindStream.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/ColModelChecks.h"
#include "collision/ModelRenames.h"
#include "collision/VXColFileReader.h"
#include "serial/RsFileStream.h"
#include "serial/RsString.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool byFile(const std::pair<FileId, size_t>& a, const std::pair<FileId, size_t>& b)
{
    return a.first.device != b.first.device ? a.first.device < b.first.device
                                            : a.first.index < b.first.index;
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
    ListedJobs jobs;
    ListingRecorder recorder(jobs, observer);
    SourceListing listing(recorder);
    listing.leaveOut(output);
    // Where the listing runs short, the files listed so far are done and closed
    // before it tries again.
    listing.whenShort = [&] {
        jobs.waitUntilHandedBack();
        closeCommitted();
    };
    listing.sink = [&](SourceListing::Source&& source) {
        std::string outputPath = joinPath(output, source.folderName + ".col");
        jobs.add({std::move(source.path), std::move(outputPath), source.id});
    };
    std::exception_ptr listingFailure;
    auto listAll = [&] {
        try {
            listed = listing.list(levels);
            // Read once the jobs have ended, which orders it before every reader.
            linksOnTheWay = std::move(listing.linksOnTheWay);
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
    BatchSummary summary;
    try {
        summary = convertListed(jobs, keepGoing, workers);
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
    summary.seconds = secondsSince(start);
    return summary;
}

BatchSummary BatchRun::convertListed(ListedJobs& jobs, bool keepGoing, unsigned workers)
{
    BatchSummary summary;
    size_t checkNoticesBefore = checkNotices;
    renamesUsed.assign(conversion.renames ? conversion.renames->renames().size() : 0, false);
    written.clear();
    sources.clear();
    sourcesKnown = false;
    const bool anyJob = jobs.waitFor(0) != nullptr;
    if (anyJob)
        removeAbandonedTemporaries(output);
    outputSync = std::make_unique<OutputSync>(output);

    if (anyJob && observer.stopRequested()) {
        summary.stopped = true;
    } else {
        startedTold = noRedo;
        // A file that fails for lack of disk space, descriptors or memory may have
        // failed only because the files converted ahead of it held them: their work
        // is dropped (the pool destroys their outputs unseen), and the run goes on
        // from that file one file at a time, on this thread, so that what it writes
        // and tells is the same at any number of workers.
        Interruption stop;
        size_t from = 0;
        do {
            stop = convertFrom(jobs, from, workers, OrderedPool::Single::onWorker, keepGoing,
                               summary);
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
                shortNote.text = wxString::Format(_("ran short of %s; the rest of the run "
                                                    "converts one file at a time"),
                                                  shortageText(shortage));
                shortNote.aboutRun = true;
                observer.found(shortNote);
            }
            convertFrom(jobs, from, 1, OrderedPool::Single::onCallingThread, keepGoing, summary);
        }
    }
    written.clear();
    sources = {};
    // Only a run that converted every file knows that no model has a name.
    if (!summary.stopped && summary.failed == 0)
        reportUnusedRenames();

    // Before the run reports its outputs as written, they are on the disk.
    if (summary.files > 0) {
        try {
            outputSync->finish();
        } catch (...) {
            ++summary.failed;
            BatchFinding failure;
            failure.kind = BatchFinding::failure;
            failure.output = displayPath(output);
            failure.text = describeCurrentException();
            observer.found(failure);
        }
    }
    outputSync.reset();
    summary.checkNotices = checkNotices - checkNoticesBefore;
    return summary;
}

BatchRun::Interruption BatchRun::convertFrom(ListedJobs& jobs, size_t first, unsigned workers,
                                             OrderedPool::Single single, bool keepGoing,
                                             BatchSummary& summary)
{
    Interruption stop;
    OrderedPool pool(workers, single);
    // Every job but the one on the calling thread may fail only because others held
    // what it lacked.
    const bool mayRedo = single == OrderedPool::Single::onWorker || workers > 1;
    restartForListing = mayRedo;
    closeOnWorkers = mayRedo && OutputFile::replaceableWhileOpen;
    writebackAsWritten = workers > 1;
    // One worker has the cores to itself: its large outputs are written beside it.
    writeBehind = workers == 1 && single == OrderedPool::Single::onWorker;
    // A file's conversion reads its source alone, and every output is committed at
    // its turn on this thread: no job needs to wait for another, not even one of the
    // same output name. The jobs go on until the listing ends.
    const size_t unbounded = SIZE_MAX / 2;
    const unsigned round = jobs.currentRound();
    pool.run(
        unbounded,
        [&](size_t i) {
            const BatchJob* job = jobs.waitFor(first + i, round);
            if (!job) {
                FileResult past;
                past.pastTheLast = true;
                return past;
            }
            return convertFile(*job);
        },
        [&](size_t i, FileResult& result) {
            if (result.pastTheLast) {
                tellSkips(jobs, first + i);
                return false;
            }
            Turn turn = Turn::stop;
            try {
                turn = deliver(jobs, first + i, result, keepGoing, mayRedo, summary);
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
    // What no worker closed any more.
    closeCommitted();
    closeOnWorkers = false;
    restartForListing = false;
    return stop;
}

void BatchRun::tellSkips(ListedJobs& jobs, size_t index)
{
    for (const BatchFinding& skip : jobs.skipsBefore(index))
        observer.found(skip);
}

BatchRun::Turn BatchRun::deliver(ListedJobs& jobs, size_t index, FileResult& result,
                                 bool keepGoing, bool mayRedo, BatchSummary& summary)
{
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
    bool replaced = false;
    try {
        if (result.failure)
            std::rethrow_exception(result.failure);
        replaced = commitFile(jobs, job, result, replacedId);
        failed = false;
    } catch (const ListingUnfinished&) {
        return Turn::awaitListing;
    } catch (...) {
        RsShortage lacking = shortageOfCurrentException();
        if (mayRedo && lacking != RsShortage::none) {
            shortage = lacking;
            return Turn::redoOneAtATime;
        }
        failure = describeCurrentException();
    }
    if (failed) {
        ++summary.failed;
        BatchFinding finding;
        finding.kind = BatchFinding::failure;
        finding.output = job.output();
        finding.source = job.source();
        finding.text = failure;
        observer.found(finding);
        if (!keepGoing)
            return Turn::stop;
    } else {
        ++summary.files;
        summary.models += result.models;
        summary.bytesWritten += result.bytesWritten;
        summary.renamedModels += result.changed.renamedModels;
        for (size_t i = 0; i < result.changed.renamesUsed.size(); ++i)
            if (result.changed.renamesUsed[i])
                renamesUsed[i] = true;
        tellLosses(job, result);
        reportChecks(job, result.checks);
        auto earlier = replaced ? written.find(replacedId) : written.end();
        if (earlier != written.end()) {
            warn(job, wxString::Format(_("replaced %s, converted before from %s"), job.output(),
                                       jobs.at(earlier->second).source()),
                 _("the name of an earlier output"));
            written.erase(earlier);
        }
        written[result.writtenId] = index;
    }
    // A listing that ran short waits for this, and may list the next file then.
    jobs.handedBack(index + 1);
    if (jobs.waitFor(index + 1) && observer.stopRequested()) {
        summary.stopped = true;
        return Turn::stop;
    }
    return Turn::goOn;
}

void BatchRun::closeCommitted() const
{
    std::vector<Committed> closing;
    {
        std::lock_guard<std::mutex> hold(committedLock);
        closing.swap(committed);
    }
}

BatchRun::FileResult BatchRun::convertFile(const BatchJob& job) const
{
    closeCommitted();
    FileResult result;
    // Lives into the handler below: a write it made first may be the failure.
    std::unique_ptr<WriteBehindStream> behind;
    try {
        // The source is opened and its `limit` field read before any output exists.
        uint64_t size = 0;
        FILE* opened = openSourceFile(job.sourcePath, job.sourceId, size);
        RsFileInStream source(opened, job.sourcePath.c_str(), size);
        VXColFileReader reader(source, conversion);
        reader.renameFor(job.outputPath.substr(job.outputPath.find_last_of("/\\") + 1));

        result.outputFile = std::make_unique<OutputFile>(job.outputPath);
        // The buffer depends on the source alone, so that the same writes reach the
        // file system, and fail alike, at any number of jobs.
        const bool large = size >= WriteBehindStream::pieceSize;
        result.stream = std::make_unique<RsFileOutStream>(
            result.outputFile->handle(),
            large ? RsFileStream::largeOutBufferSize : RsFileStream::adoptedOutBufferSize);
        std::unique_ptr<ModelReadAhead> ahead;
        if (writeBehind && large) {
            try {
                behind = std::make_unique<WriteBehindStream>(*result.stream, *result.outputFile);
                ahead = std::make_unique<ModelReadAhead>(reader);
            } catch (const std::system_error&) {
                // No thread to spare: the file is read or written from here.
            }
        }
        auto readNext = [&](ColModel& model) {
            return ahead ? ahead->next(model) : reader.readNext(model);
        };
        GTACol2FileWriter writer(behind ? static_cast<RsOutStream&>(*behind) : *result.stream);
        ColModel model;
        if (!conversion.fitBounds)
            result.checks.boundsRemedy =
                "--fit-bounds (or the check box \"Fit bounds to the geometry\") grows them";
        uint64_t writebackStarted = 0;
        while (readNext(model)) {
            const uint64_t clampedBefore = writer.clampedComponents();
            writer.writeModel(model);
            if (!behind && writebackAsWritten &&
                writer.bytesWritten() - writebackStarted >= writebackStep) {
                result.outputFile->startWriteback();
                writebackStarted = writer.bytesWritten();
            }
            if (clampedBefore == 0 && writer.clampedComponents() > 0)
                result.firstClamped = model.name.c_str();
            result.checks.check(model, writer.stored());
            ++result.models;
        }
        if (writeBehind) {
            // The calling thread waits for the lone worker: it makes the last write
            // of the output (all of a small one, which the stream's buffer holds)
            // before naming it. A large output's writes end there too, so that the
            // worker starts the next file while they are made.
            if (behind)
                behind->endWrites();
            result.flushAtCommit = true;
        }
        result.bytesWritten = writer.bytesWritten();
        if (!result.flushAtCommit)
            sendToDisk(result);
        result.writtenId = result.outputFile->id();
        result.clamped = writer.clampedComponents();
        result.changed = reader.counts;
        result.behind = std::move(behind);
    } catch (...) {
        result.failure = std::current_exception();
        if (behind) {
            behind->finishAfter(result.failure);
            behind.reset();
        }
        // An output that did not convert completely is removed at once (the stream
        // closes it first), and an earlier file of its name stays as it was.
        result.stream.reset();
        result.outputFile.reset();
    }
    return result;
}

void BatchRun::sendToDisk(FileResult& result) const
{
    result.stream->flush();
    if (!result.outputFile->sendToDisk(result.bytesWritten, writebackAsWritten))
        outputSync->leftToSync();
}

bool BatchRun::commitFile(ListedJobs& jobs, const BatchJob& job, FileResult& result,
                          FileId& replacedId)
{
    if (result.flushAtCommit) {
        if (result.behind) {
            result.behind->finish();
            result.behind.reset();
        }
        sendToDisk(result);
        result.flushAtCommit = false;
    }
    // Usually the name is free: the file takes it in one step and replaces nothing.
    bool replaced = false;
    if (!result.outputFile->commitToFreeName()) {
        // The output folder may hold sources of this run (it is the levels folder, or
        // a folder of it): an output never takes the place of one.
        if (!sourcesKnown && restartForListing && !jobs.allListed())
            throw ListingUnfinished();
        knowSources(jobs);
        const size_t jobCount = sources.size();
        replaced = result.outputFile->finalNameTaken(replacedId);
        size_t overwritten = replaced ? jobWithSource(replacedId, jobCount) : jobCount;
        // A link there is replaced, never written through; but where a source was
        // reached through it, or it leads to one, the link stays as the user made it.
        if (replaced && overwritten == jobCount && result.outputFile->finalNameIsLink())
            overwritten = jobReachedThroughLink(job.outputPath, jobCount);
        if (overwritten < jobCount)
            refuseOwnSource(job, jobs.at(overwritten));
        result.outputFile->commit();
    }
    // Closed once named: the file stays, and holds no descriptor while later
    // files wait for their turn.
    if (closeOnWorkers) {
        std::lock_guard<std::mutex> hold(committedLock);
        committed.push_back({std::move(result.outputFile), std::move(result.stream)});
    } else {
        result.stream.reset();
        result.outputFile.reset();
    }
    return replaced;
}

void BatchRun::knowSources(ListedJobs& jobs)
{
    if (sourcesKnown)
        return;
    // Every source of the run counts, also those listed after this file.
    const size_t count = jobs.waitForEnd();
    sources.reserve(count);
    for (size_t i = 0; i < count; ++i)
        sources.emplace_back(jobs.at(i).sourceId, i);
    std::sort(sources.begin(), sources.end(), byFile);
    sourcesKnown = true;
}

size_t BatchRun::jobWithSource(const FileId& id, size_t jobCount) const
{
    auto found = std::lower_bound(sources.begin(), sources.end(), std::make_pair(id, size_t(0)),
                                  byFile);
    return found != sources.end() && found->first == id ? found->second : jobCount;
}

void BatchRun::warn(const BatchJob& job, const wxString& text, const wxString& topic,
                    const std::string* firstModel, bool gameCheck) const
{
    BatchFinding finding;
    finding.output = job.output();
    finding.source = job.source();
    finding.text = text;
    finding.topic = topic;
    if (firstModel) {
        finding.hasModel = true;
        finding.firstModel = messageText(firstModel->c_str());
    }
    finding.gameCheck = gameCheck;
    observer.found(finding);
}

size_t BatchRun::jobReachedThroughLink(const std::string& outputPath, size_t jobCount) const
{
    LinkChain chain = linkChain(outputPath);
    // The links to the output folder lie on the way to the levels' files when the
    // levels are the output folder: only those from the output name on count.
    for (size_t i = chain.linksToFolder; i < chain.links.size(); ++i) {
        auto link = linksOnTheWay.find(chain.links[i]);
        size_t job = link != linksOnTheWay.end() ? jobWithSource(link->second, jobCount) : jobCount;
        if (job < jobCount)
            return job;
    }
    return chain.found ? jobWithSource(chain.target, jobCount) : jobCount;
}

void BatchRun::refuseOwnSource(const BatchJob& job, const BatchJob& source)
{
    std::string outputText = job.output().utf8_string();
    std::string sourceText = source.source().utf8_string();
    throw RsString("the output %s would replace the source %s of this run; it was not "
                   "written and the source is left as it was",
                   128, outputText.c_str(), sourceText.c_str());
}

void BatchRun::tellLosses(const BatchJob& job, const FileResult& result) const
{
    // Names longer than an entry holds are cut: the game checks tell that together
    // with their being too long for the game.
    if (result.models == 0)
        warn(job, wxString::Format(_("holds no models: %s is empty"), job.output()),
             _("no models"));
    if (result.clamped) {
        const unsigned long long clamped = result.clamped;
        warn(job,
             wxString::Format(wxPLURAL("%llu vertex component outside the COL2 range -256 to "
                                       "255.9921875 m was stored as -32768: the game moves "
                                       "the point to -256 m on that axis",
                                       "%llu vertex components outside the COL2 range -256 to "
                                       "255.9921875 m were stored as -32768: the game moves "
                                       "those points to -256 m on those axes",
                                       clamped),
                              clamped),
             _("vertices beyond the COL2 range"), &result.firstClamped);
    }
    if (result.changed.unknownSphereMaterials) {
        const unsigned long long materials = result.changed.unknownSphereMaterials;
        warn(job,
             wxString::Format(wxPLURAL("%llu sphere material the game does not know (179 or "
                                       "more) was stored as 0, the default surface",
                                       "%llu sphere materials the game does not know (179 or "
                                       "more) were stored as 0, the default surface",
                                       materials),
                              materials),
             _("sphere materials the game does not know"));
    }
    if (result.changed.grownBounds) {
        const unsigned long long grown = result.changed.grownBounds;
        warn(job,
             wxString::Format(wxPLURAL("%llu model had its bounds grown to hold its vertices, "
                                       "spheres and boxes",
                                       "%llu models had their bounds grown to hold their "
                                       "vertices, spheres and boxes",
                                       grown),
                              grown),
             _("bounds grown to hold the geometry"));
    }
}

void BatchRun::reportChecks(const BatchJob& job, const ColModelChecks& checks)
{
    std::vector<CheckNotice> notices = checks.checkNotices();
    size_t slash = job.outputPath.find_last_of("/\\");
    std::string baseName = job.outputPath.substr(slash == std::string::npos ? 0 : slash + 1);
    // Every output lies directly in the output folder: its base name tells it apart
    // (short names cost the table no memory of their own).
    ColNameTable::Repeat repeat = names.enter(baseName, checks.names());
    if (repeat.count)
        repeat.otherFile = joinPath(output, repeat.otherFile);
    notices.push_back(ColNameTable::notice(repeat));
    // The game registers the file by its base name: the folder name it was named after.
    baseName.resize(baseName.size() >= 4 ? baseName.size() - 4 : 0); // ".col"
    notices.push_back(ColModelChecks::slotNameNotice(baseName));
    for (const CheckNotice& notice : notices) {
        if (notice.empty())
            continue;
        ++checkNotices;
        warn(job, messageText(notice.text.c_str()), wxGetTranslation(notice.topic),
             notice.hasModel ? &notice.firstModel : nullptr, true);
    }
}

void BatchRun::reportUnusedRenames()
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
    finding.text =
        unused == 1
            ? wxString::Format(_("the name on line %zu of the names file matches no model of "
                                 "the run"),
                               first->line)
            : wxString::Format(_("%zu names of the names file match no model of the run, the "
                                 "first on line %zu"),
                               unused, first->line);
    // No topic: the counts by topic count outputs, and this is about no output.
    finding.hasModel = true;
    finding.firstModel = wxString::FromUTF8(first->oldName);
    observer.found(finding);
}
