#include "BatchRun.h"

#include <chrono>
#include <map>

#include <wx/filename.h>

#include "ErrorText.h"
#include "FileNames.h"
#include "OutputFile.h"
#include "SourceListing.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/ColModelChecks.h"
#include "collision/VXColFileReader.h"
#include "serial/RsString.h"

BatchRun::BatchRun(const wxString& levelsPath, const wxString& outputPath,
                   BatchObserver& runObserver)
    : levels(levelsPath), output(outputPath), observer(runObserver)
{
}

std::vector<BatchJob> BatchRun::list()
{
    std::vector<BatchJob> jobs;
    // An absolute, normalised levels path gives "." or "levels/" their real folder
    // name for the files lying directly in the levels folder.
    wxFileName levelsName = wxFileName::DirName(levels);
    levelsName.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    std::string root;
    try {
        root = narrowPath(levelsName.GetPath());
    } catch (const RsString&) {
        listed = false;
        return jobs;
    }
    std::string rootName;
    if (levelsName.GetDirCount() > 0)
        rootName = narrowPath(levelsName.GetDirs().Last());

    SourceListing listing(observer);
    listed = listing.list(root, rootName);
    for (const SourceListing::Source& source : listing.sources) {
        wxString path(source.path.c_str(), *wxConvFileName);
        wxString folder(source.folderName.c_str(), *wxConvFileName);
        if (path.empty() || folder.empty()) {
            observer.notice(wxString::From8BitData(source.path.c_str()),
                            "skipped: the name cannot be converted to text");
            continue;
        }
        jobs.push_back({path, wxFileName(output, folder, "col").GetFullPath()});
    }
    return jobs;
}

BatchSummary BatchRun::convert(const std::vector<BatchJob>& jobs, bool keepGoing)
{
    auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    size_t checkNoticesBefore = checkNotices;
    // The output names written so far in this run, with the source each came from:
    // a later source of the same name replaces the earlier output.
    std::map<wxString, wxString> written;

    for (size_t i = 0; i < jobs.size(); ++i) {
        if (observer.stopRequested()) {
            summary.stopped = true;
            break;
        }
        const BatchJob& job = jobs[i];
        observer.fileStarted(job, i, jobs.size());
        bool failed = true;
        wxString failure;
        try {
            summary.models += convertFile(job, summary.bytesWritten);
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
        auto earlier = written.find(job.output);
        if (earlier != written.end())
            observer.notice(job.source, wxString::Format("replaced %s, converted before from %s",
                                                         job.output, earlier->second));
        written[job.output] = job.source;
    }

    summary.checkNotices = checkNotices - checkNoticesBefore;
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary;
}

uint64_t BatchRun::convertFile(const BatchJob& job, uint64_t& bytesWritten)
{
    // The reader opens the source and reads its `limit` field before any output exists.
    std::string sourcePath = narrowPath(job.source);
    std::string outputPath = narrowPath(job.output);
    VXColFileReader reader(sourcePath.c_str());

    // Declared before its stream and writer, so destroyed after them: an output that
    // did not convert completely is removed once closed, and an earlier file of its
    // name stays as it was.
    OutputFile outputFile(outputPath);
    RsFileOutStream stream(outputFile.handle());
    GTACol2FileWriter writer(stream);

    uint64_t models = 0;
    ColModel model;
    ColModelChecks checks;
    while (reader.readNext(model)) {
        writer.writeModel(model);
        checks.check(model);
        ++models;
    }
    stream.flush();
    outputFile.commit();
    reportChecks(job, checks);

    bytesWritten += writer.bytesWritten();
    uint64_t clamped = writer.clampedComponents();
    uint32_t truncated = writer.truncatedNames();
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
    return models;
}

void BatchRun::reportChecks(const BatchJob& job, const ColModelChecks& checks)
{
    std::vector<std::string> lines = checks.notices();
    lines.push_back(ColNameTable::notice(names.enter(narrowPath(job.output), checks.names())));
    lines.push_back(ColModelChecks::slotNameNotice(narrowPath(wxFileName(job.output).GetName())));
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        ++checkNotices;
        observer.checkNotice(job.source, messageText(line.c_str()));
    }
}
