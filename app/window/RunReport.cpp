#include "RunReport.h"

#include <algorithm>
#include <utility>

#include <wx/translation.h>

#include "app/run/FileNames.h"

RunReport::RunReport(const wxString& levelsPath, const wxString& outputPath,
                     BatchObserver& runProgress)
    : levels(levelsPath), output(outputPath), progress(runProgress)
{
}

void RunReport::fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed)
{
    current = job;
    progress.fileStarted(job, index, total, allListed);
}

void RunReport::found(const BatchFinding& finding)
{
    // A note on how the run went is shown, not counted: the counts are those of a
    // run of one job.
    if (!finding.aboutRun)
        ++kinds[finding.kind];
    // A lost entry is work the user asked for that was not done: a failure.
    if (finding.kind == BatchFinding::failure || finding.lost)
        ++failures;
    if (finding.kind == BatchFinding::failure && !finding.source.empty())
        ++fileFailures;

    ReportRow row;
    row.kind = finding.kind;
    // Every output lies in the output folder: its name tells it. A failure of the
    // output folder itself names the folder.
    row.output = finding.output;
    if (!finding.source.empty())
        row.output = finding.output.AfterLast('/').AfterLast('\\');
    row.source = relativeSource(finding.source);
    // The kind column says "skipped" already.
    row.text = finding.text;
    if (finding.kind == BatchFinding::skipped)
        row.text.StartsWith("skipped: ", &row.text);
    row.model = finding.quotedModel();
    row.topic = finding.topic;
    // Names from the tree and the files, shown as the command line shows them.
    for (wxString* shown : {&row.output, &row.source, &row.text, &row.model})
        *shown = shownText(*shown);
    table.push_back(std::move(row));
    sorted = false;
}

bool RunReport::stopRequested()
{
    return progress.stopRequested();
}

void RunReport::escaped(const wxString& text)
{
    BatchFinding failure;
    failure.kind = BatchFinding::failure;
    failure.source = current.source();
    failure.output = current.output();
    failure.text = text;
    found(failure);
}

void RunReport::finished(size_t listedFiles, const BatchSummary& summary)
{
    listed = listedFiles;
    converted = summary.files;
    models = summary.models;
    renamed = summary.renamedModels;
    stopped = summary.stopped;
}

wxString RunReport::headline() const
{
    if (listed == 0 && fileFailures == 0)
        return wxString::Format(_("No *.col files were found below %s."), levels);
    if (stopped)
        return wxString::Format(wxPLURAL("Cancelled: %zu file converted before the stop.",
                                         "Cancelled: %zu files converted before the stop.",
                                         converted),
                                converted);
    if (fileFailures)
        return _("A file could not be converted; the run stopped there.");
    if (failures)
        return _("Not everything below the levels folder could be read.");
    if (!table.empty())
        return _("The conversion finished with warnings.");
    const unsigned long long modelCount = models;
    return wxString::Format(wxPLURAL("Done: %zu file converted", "Done: %zu files converted",
                                     converted),
                            converted) +
           wxString::Format(wxPLURAL(", %llu model.", ", %llu models.", modelCount),
                            modelCount);
}

wxString RunReport::counts() const
{
    if (listed == 0 && table.empty())
        return wxString();
    const unsigned long long modelCount = models, renamedCount = renamed;
    const size_t skips = kinds[BatchFinding::skipped], warnings = kinds[BatchFinding::warning];
    return wxString::Format(wxPLURAL("%zu of %zu file converted", "%zu of %zu files converted",
                                     listed),
                            converted, listed) +
           wxString::Format(wxPLURAL(", %llu model", ", %llu models", modelCount), modelCount) +
           (renamed ? wxString::Format(wxPLURAL(", %llu model renamed", ", %llu models renamed",
                                                renamedCount),
                                       renamedCount)
                    : wxString()) +
           wxString::Format(_(", %zu failed, %zu skipped"), failures, skips) +
           wxString::Format(wxPLURAL(", %zu warning", ", %zu warnings", warnings), warnings);
}

wxString RunReport::topicCounts() const
{
    // The topics in the order first told, each with its rows: one per output.
    std::vector<std::pair<wxString, size_t>> topics;
    for (const ReportRow& row : table) {
        if (row.topic.empty())
            continue;
        auto known = std::find_if(topics.begin(), topics.end(),
                                  [&](const auto& topic) { return topic.first == row.topic; });
        if (known == topics.end())
            topics.emplace_back(row.topic, 1);
        else
            ++known->second;
    }
    // The most frequent first.
    std::stable_sort(topics.begin(), topics.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    wxString text;
    for (const auto& topic : topics) {
        if (text.empty())
            text = wxString::Format(wxPLURAL("%zu output with %s", "%zu outputs with %s",
                                             topic.second),
                                    topic.second, topic.first);
        else
            text += wxString::Format(_(", %zu with %s"), topic.second, topic.first);
    }
    return text;
}

const std::vector<ReportRow>& RunReport::rows() const
{
    if (!sorted)
        std::stable_sort(table.begin(), table.end(), [](const ReportRow& a, const ReportRow& b) {
            const int byOutput = a.output.Cmp(b.output);
            return byOutput != 0 ? byOutput < 0 : a.source.Cmp(b.source) < 0;
        });
    sorted = true;
    return table;
}

wxString RunReport::rowsText() const
{
    wxString text;
    for (const wxString& name : columnNames())
        text += (text.empty() ? "" : "\t") + name;
    text += "\n";
    for (const ReportRow& row : rows())
        text += kindName(row.kind) + "\t" + row.output + "\t" + row.source + "\t" + row.text +
                "\t" + row.model + "\n";
    return text;
}

size_t RunReport::count(BatchFinding::Kind kind) const
{
    return kinds[kind];
}

wxString RunReport::kindName(BatchFinding::Kind kind)
{
    switch (kind) {
    case BatchFinding::failure:
        return _("failure");
    case BatchFinding::skipped:
        return _("skipped");
    case BatchFinding::warning:
        break;
    }
    return _("warning");
}

std::vector<wxString> RunReport::columnNames()
{
    return {_("Kind"), _("Output"), _("Source"), _("What happened"), _("First model")};
}

wxString RunReport::relativeSource(const wxString& path) const
{
    // Below the levels folder, the part after it names the source; anything else
    // (the levels folder itself) is shown whole.
    wxString folder = levels;
    while (folder.length() > 1 && (folder.EndsWith("/") || folder.EndsWith("\\")))
        folder.RemoveLast();
    wxString rest;
    if (!folder.empty() && path.StartsWith(folder, &rest) && rest.length() > 1 &&
        (rest[0] == '/' || rest[0] == '\\'))
        return rest.Mid(1);
    return path;
}
