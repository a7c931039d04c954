#include "BatchRun.h"

#include <langinfo.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <exception>
#include <map>

#include <wx/filename.h>
#include <wx/strconv.h>

#include "OutputFile.h"
#include "SourceListing.h"
#include "col2/GTAColFileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsString.h"

namespace {

// Every entry allocates and frees one model's arrays. glibc would give the large
// ones back to the system after each entry and fault them in afresh for the next;
// keeping them in the heap for the run halves the time of a large level set.
void keepModelMemoryInHeap()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

} // namespace

wxString messageText(const char* message)
{
    // Messages carry paths and model names as the files had them: not always UTF-8.
    wxString text = wxString::FromUTF8(message);
    if (text.empty() && message && *message)
        text = wxString(message, wxConvISO8859_1);
    return text;
}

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
    keepModelMemoryInHeap();
    BatchSummary summary;
    // The output names written so far in this run, with the source each came from:
    // a later source of the same name replaces the earlier output.
    std::map<wxString, wxString> written;

    for (size_t i = 0; i < jobs.size(); ++i) {
        const BatchJob& job = jobs[i];
        observer.fileStarted(job, i, jobs.size());
        bool failed = true;
        wxString failure;
        try {
            summary.models += convertFile(job, summary.bytesWritten);
            failed = false;
        } catch (const RsString& error) {
            failure = messageText(error.c_str());
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        } catch (const std::exception& error) {
            failure = messageText(error.what());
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
    while (reader.readNext(model)) {
        writer.writeModel(model);
        ++models;
    }
    stream.flush();
    outputFile.commit();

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
