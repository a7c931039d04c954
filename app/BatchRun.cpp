#include "BatchRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <langinfo.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include "col2/GTAColFileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsString.h"

namespace {

// The folder identity that survives links: never enter the same one twice.
using FolderId = std::pair<dev_t, ino_t>;

bool statPath(const wxString& path, struct stat& status)
{
    wxCharBuffer narrow = path.fn_str();
    return narrow.data() && *narrow.data() && ::stat(narrow.data(), &status) == 0;
}

bool hasColExtension(const wxString& path)
{
    wxString name = wxFileName(path).GetFullName();
    return name.length() >= 4 && name.Right(4).IsSameAs(".col", false);
}

// Collects the source files below the levels folder in the order wxDir walks it
// (sub-folders first, then the files of each folder).
class SourceTraverser final : public wxDirTraverser {
public:
    SourceTraverser(const wxString& levelsPath, BatchObserver& runObserver)
        : observer(runObserver)
    {
        struct stat status;
        if (statPath(levelsPath, status))
            visited.insert({status.st_dev, status.st_ino});
    }

    wxDirTraverseResult OnFile(const wxString& path) override
    {
        if (!hasColExtension(path))
            return wxDIR_CONTINUE;
        struct stat status;
        if (!statPath(path, status))
            observer.notice(path, "skipped: the file cannot be read (a broken link?)");
        else if (!S_ISREG(status.st_mode))
            observer.notice(path, "skipped: not a regular file");
        else if (wxFileName(path).GetDirCount() == 0)
            observer.notice(path, "skipped: no folder holds this file to name its output after");
        else
            sources.push_back(path);
        return wxDIR_CONTINUE;
    }

    wxDirTraverseResult OnDir(const wxString& path) override
    {
        struct stat status;
        if (!statPath(path, status)) {
            observer.notice(path, "skipped: the folder cannot be read");
            return wxDIR_IGNORE;
        }
        if (!visited.insert({status.st_dev, status.st_ino}).second) {
            observer.notice(path, "skipped: this folder was already visited (a link loop?)");
            return wxDIR_IGNORE;
        }
        return wxDIR_CONTINUE;
    }

    wxDirTraverseResult OnOpenError(const wxString& path) override
    {
        observer.notice(path, "skipped: the folder cannot be opened");
        return wxDIR_IGNORE;
    }

    std::vector<wxString> sources;

private:
    BatchObserver& observer;
    std::set<FolderId> visited;
};

// The name a temporary output gets beside its final name; hidden, and unique to
// this process so that two runs into one folder do not share it.
wxString temporaryPathFor(const wxFileName& final)
{
    wxFileName temporary(final);
    temporary.SetFullName(wxString::Format(".%s.%ld.part", final.GetFullName(),
                                           static_cast<long>(::getpid())));
    return temporary.GetFullPath();
}

wxString messageOf(const RsString& error)
{
    return wxString::FromUTF8(error.c_str());
}

} // namespace

std::string narrowPath(const wxString& path)
{
    wxCharBuffer narrow = path.fn_str();
    if (path.empty() || !narrow.data() || !*narrow.data()) {
        wxScopedCharBuffer utf8 = path.utf8_str();
        throw RsString("the path %s cannot be converted to a file name of this system", 128,
                       utf8.data());
    }
    return std::string(narrow.data(), narrow.length());
}

void useUtf8FileNames()
{
#ifdef __linux__
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || wxString(codeset).IsSameAs("UTF-8", false))
        return;
    wxConvFileName = &wxConvUTF8;
#endif
}

BatchRun::BatchRun(const wxString& levelsPath, const wxString& outputPath,
                   BatchObserver& runObserver)
    : levels(levelsPath), output(outputPath), observer(runObserver)
{
}

std::vector<BatchJob> BatchRun::list()
{
    std::vector<BatchJob> jobs;
    wxDir folder;
    {
        wxLogNull quiet; // an unreadable levels folder is reported by levelsListed()
        listed = folder.Open(levels);
    }
    if (!listed)
        return jobs;

    SourceTraverser traverser(levels, observer);
    {
        wxLogNull quiet; // folders that cannot be opened are reported as notices
        folder.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }

    for (const wxString& source : traverser.sources) {
        wxFileName sourceName(source);
        wxString folderName = sourceName.GetDirs().Last();
        jobs.push_back({source, wxFileName(output, folderName, "col").GetFullPath()});
    }
    return jobs;
}

BatchSummary BatchRun::convert(const std::vector<BatchJob>& jobs, bool keepGoing)
{
    auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    // The output names written so far in this run, with the source each came from:
    // a later source of the same name replaces the earlier output.
    std::map<wxString, wxString> written;

    for (size_t i = 0; i < jobs.size(); ++i) {
        const BatchJob& job = jobs[i];
        observer.fileStarted(job, i, jobs.size());
        wxString failure;
        try {
            summary.models += convertFile(job, summary.bytesWritten);
        } catch (const RsString& error) {
            failure = messageOf(error);
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        } catch (const std::exception& error) {
            failure = wxString::FromUTF8(error.what());
        }
        if (!failure.empty()) {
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

    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary;
}

uint64_t BatchRun::convertFile(const BatchJob& job, uint64_t& bytesWritten)
{
    wxFileName final(job.output);
    wxString temporary = temporaryPathFor(final);

    // The reader opens the source and reads its `limit` field before any output exists.
    std::string sourcePath = narrowPath(job.source);
    std::string temporaryPath = narrowPath(temporary);
    VXColFileReader reader(sourcePath.c_str());

    std::unique_ptr<GTACol2FileWriter> writer;
    try {
        writer = std::make_unique<GTACol2FileWriter>(temporaryPath.c_str());
    } catch (const RsString&) {
        // Name the output the user asked for, not its temporary.
        throw RsString("failed to open file %s for %s %s", 128, narrowPath(job.output).c_str(),
                       "binary", "writing");
    }

    uint64_t models = 0;
    uint64_t clamped = 0;
    uint32_t truncated = 0;
    try {
        ColModel model;
        while (reader.readNext(model)) {
            writer->writeModel(model);
            ++models;
        }
        writer->finish();
        clamped = writer->clampedComponents();
        truncated = writer->truncatedNames();
        writer.reset();
    } catch (...) {
        writer.reset();
        wxRemoveFile(temporary);
        throw;
    }

    struct stat status;
    if (::stat(temporaryPath.c_str(), &status) == 0)
        bytesWritten += static_cast<uint64_t>(status.st_size);
    if (!wxRenameFile(temporary, job.output, true)) {
        wxRemoveFile(temporary);
        throw RsString("failed to replace %s with the converted file", 128,
                       narrowPath(job.output).c_str());
    }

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
