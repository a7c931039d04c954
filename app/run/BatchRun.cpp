#include "BatchRun.h"

#include <chrono>

#include "ErrorText.h"
#include "FileNames.h"
#include "OutputFile.h"
#include "SourceFile.h"
#include "SourceListing.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/ColModelChecks.h"
#include "collision/VXColFileReader.h"
#include "serial/RsString.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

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

std::vector<BatchJob> BatchRun::list()
{
    auto start = std::chrono::steady_clock::now();
    SourceListing listing(observer);
    listing.leaveOut(output);
    listed = listing.list(levels);

    std::vector<BatchJob> jobs;
    jobs.reserve(listing.sources.size());
    for (const SourceListing::Source& source : listing.sources) {
        std::string outputPath = joinPath(output, source.folderName + ".col");
        jobs.push_back({displayPath(source.path), displayPath(outputPath), source.path,
                        outputPath, source.id});
    }
    listingSeconds = secondsSince(start);
    return jobs;
}

bool BatchRun::outputFolderExists() const
{
    return isFolder(output);
}

BatchSummary BatchRun::convert(const std::vector<BatchJob>& jobs, bool keepGoing)
{
    auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    size_t checkNoticesBefore = checkNotices;
    removeAbandonedTemporaries(output);
    sources.clear();
    for (const BatchJob& job : jobs)
        sources.emplace(job.sourceId, job.source);
    // The files written so far in this run, by the file each is, with the source it
    // came from: a later output that lands on one of them (the same name, or a name
    // that the file system folds to it) replaces it, and the user is told.
    std::unordered_map<FileId, wxString, FileIdHash> written;

    for (size_t i = 0; i < jobs.size(); ++i) {
        if (observer.stopRequested()) {
            summary.stopped = true;
            break;
        }
        const BatchJob& job = jobs[i];
        observer.fileStarted(job, i, jobs.size());
        bool failed = true;
        wxString failure;
        FileResult result;
        try {
            result = convertFile(job);
            failed = false;
        } catch (...) {
            failure = describeCurrentException();
        }
        if (failed) {
            ++summary.failed;
            observer.fileFailed(job.source, failure);
            if (!keepGoing)
                break;
            continue;
        }
        ++summary.files;
        summary.models += result.models;
        summary.bytesWritten += result.bytesWritten;
        reportChecks(job, result.checks);
        auto earlier = result.replaced ? written.find(result.replacedId) : written.end();
        if (earlier != written.end()) {
            observer.notice(job.source, wxString::Format("replaced %s, converted before from %s",
                                                         job.output, earlier->second));
            written.erase(earlier);
        }
        written[result.writtenId] = job.source;
    }

    // Before the run reports its outputs as written, they are on the disk.
    if (summary.files > 0) {
        try {
            syncOutputs(output);
        } catch (...) {
            ++summary.failed;
            observer.fileFailed(displayPath(output), describeCurrentException());
        }
    }
    summary.checkNotices = checkNotices - checkNoticesBefore;
    summary.seconds = listingSeconds + secondsSince(start);
    return summary;
}

BatchRun::FileResult BatchRun::convertFile(const BatchJob& job) const
{
    // The source is opened and its `limit` field read before any output exists.
    RsFileInStream source(openSourceFile(job.sourcePath), job.sourcePath.c_str());
    VXColFileReader reader(source);

    // Declared before its stream and writer, so destroyed after them: an output that
    // did not convert completely is removed once closed, and an earlier file of its
    // name stays as it was.
    OutputFile outputFile(job.outputPath);
    RsFileOutStream stream(outputFile.handle());
    GTACol2FileWriter writer(stream);

    FileResult result;
    ColModel model;
    while (reader.readNext(model)) {
        writer.writeModel(model);
        result.checks.check(model);
        ++result.models;
    }
    stream.flush();

    // The output folder may hold sources of this run (it is the levels folder, or
    // a folder of it): an output never takes the place of one.
    result.replaced = outputFile.finalNameTaken(result.replacedId);
    auto overwritten = result.replaced ? sources.find(result.replacedId) : sources.end();
    if (overwritten != sources.end()) {
        wxScopedCharBuffer outputText = job.output.utf8_str();
        wxScopedCharBuffer sourceText = overwritten->second.utf8_str();
        throw RsString("the output %s would replace the source %s of this run; it was not "
                       "written and the source is left as it was",
                       128, outputText.data(), sourceText.data());
    }
    outputFile.commit();
    result.writtenId = outputFile.id();

    result.bytesWritten = writer.bytesWritten();
    tellLosses(job, writer.clampedComponents(), writer.truncatedNames());
    return result;
}

void BatchRun::tellLosses(const BatchJob& job, uint64_t clamped, uint32_t truncated) const
{
    if (clamped)
        observer.notice(job.source,
                        wxString::Format("%llu vertex components outside the COL2 range "
                                         "-256 to 255.9921875 were stored as -32768",
                                         static_cast<unsigned long long>(clamped)));
    if (truncated)
        observer.notice(job.source,
                        wxString::Format("%u model names longer than 23 characters were cut "
                                         "to their first 23",
                                         truncated));
}

void BatchRun::reportChecks(const BatchJob& job, const ColModelChecks& checks)
{
    std::vector<std::string> lines = checks.notices();
    lines.push_back(ColNameTable::notice(names.enter(job.outputPath, checks.names())));
    // The game registers the file by its base name: the folder name it was named after.
    size_t slash = job.outputPath.find_last_of("/\\");
    std::string baseName = job.outputPath.substr(slash == std::string::npos ? 0 : slash + 1);
    baseName.resize(baseName.size() >= 4 ? baseName.size() - 4 : 0); // ".col"
    lines.push_back(ColModelChecks::slotNameNotice(baseName));
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        ++checkNotices;
        observer.checkNotice(job.source, messageText(line.c_str()));
    }
}
