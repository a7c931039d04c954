#include "RunReport.h"

#include <wx/intl.h>

#include "RunProgress.h"

RunReport::RunReport(const wxString& levelsPath, RunProgress& runProgress)
    : levels(levelsPath), progress(runProgress)
{
}

void RunReport::fileStarted(const BatchJob& job, size_t index, size_t total)
{
    current = job.source();
    progress.fileStarted(job, index, total);
}

void RunReport::notice(const wxString& path, const wxString& text)
{
    ++notices;
    add(path, text);
}

void RunReport::skipped(const wxString& path, const wxString& text, bool lost)
{
    // A lost entry is work the user asked for that was not done: a failure.
    ++skips;
    if (lost)
        ++failures;
    add(path, text);
}

void RunReport::fileFailed(const wxString& path, const wxString& text)
{
    ++failures;
    ++fileFailures;
    add(path, text);
}

bool RunReport::stopRequested()
{
    return progress.cancelled();
}

void RunReport::escaped(const wxString& text)
{
    fileFailed(current, text);
}

void RunReport::finished(size_t listedFiles, const BatchSummary& summary)
{
    listed = listedFiles;
    converted = summary.files;
    models = summary.models;
    stopped = summary.stopped;
}

wxString RunReport::headline() const
{
    if (listed == 0 && fileFailures == 0)
        return wxString::Format(_("No *.col files were found below %s."), levels);
    if (stopped)
        return wxString::Format(_("Cancelled: %zu files converted before the stop."), converted);
    if (fileFailures)
        return _("A file could not be converted; the run stopped there.");
    if (failures)
        return _("Not everything below the levels folder could be read.");
    if (!lines.empty())
        return _("The conversion finished with notices.");
    return wxString::Format(_("Done: %zu files converted, %llu models."), converted,
                            static_cast<unsigned long long>(models));
}

wxString RunReport::counts() const
{
    if (listed == 0 && lines.empty())
        return wxString();
    return wxString::Format(_("%zu of %zu files converted, %llu models, %zu failed, "
                              "%zu skipped, %zu notices"),
                            converted, listed, static_cast<unsigned long long>(models),
                            failures, skips, notices);
}

wxString RunReport::details() const
{
    wxString text;
    for (const wxString& line : lines)
        text += line + "\n";
    return text;
}

void RunReport::add(const wxString& path, const wxString& text)
{
    lines.push_back(path.empty() ? text : path + ": " + text);
}
