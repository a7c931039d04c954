/*
 * Gathers what a batch run tells into a table of rows and a set of counts, and words both for
 * display and saving. While the run goes on, file starts and stop questions are passed to another
 * observer, and found() adds the rows and counts the failures. finished() then brings the totals
 * that the headline and the line of counts are built from. The rows are sorted only when asked
 * for, and selections of them are pointers into the table, so they hold only until the next
 * finding is added.
 */
#include "RunReport.h"

#include <algorithm>
#include <utility>

#include <wx/translation.h>

#include "app/run/FileNames.h"
#include "app/run/RunMessages.h"

// A topic filter takes warnings only, and only those whose topic is exactly the same text; a
// failure or a skipped entry never matches it.
bool RowFilter::matches(const ReportRow& row) const
{
    switch (show) {
    case all:
        return true;
    case failures:
        return row.kind == BatchFinding::failure;
    case skips:
        return row.kind == BatchFinding::skipped;
    case oneTopic:
        return row.kind == BatchFinding::warning && row.topic == topic;
    }
    return false;
}

RunReport::RunReport(const wxString& levelsPath, const wxString& outputPath,
                     BatchObserver& runProgress)
    : levels(levelsPath), output(outputPath), progress(runProgress)
{
}

void RunReport::fileStarted(const BatchJob& job, size_t index, size_t total, bool allListed)
{
    // Kept so that escaped() can name the source and the output of the file under way.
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
    // Counted apart from `failures`, because headline() and notTried() need the files that failed:
    // a failure without a source, or a lost entry that was merely skipped, raises `failures`
    // alone.
    if (finding.kind == BatchFinding::failure && !finding.source.empty())
        ++fileFailures;

    ReportRow row;
    row.kind = finding.kind;
    // Every output lies in the output folder: its name tells it. A failure of the
    // output folder itself names the folder.
    row.output = finding.output;
    // AfterLast() gives the whole string when the separator is absent, so the two calls handle
    // either kind and a mixture: "C:\out/la.col" becomes "la.col".
    if (!finding.source.empty())
        row.output = finding.output.AfterLast('/').AfterLast('\\');
    row.source = relativeSource(finding.source);
    // The kind column says "skipped" already.
    row.text = finding.text;
    // The rest is written back only when the prefix is there; a text that starts otherwise stays
    // as it is.
    if (finding.kind == BatchFinding::skipped)
        row.text.StartsWith("skipped: ", &row.text);
    row.model = finding.quotedModel();
    row.topic = finding.topic;
    table.push_back(std::move(row));
    // Makes the next call of rows() sort again, since the new row was put at the end.
    sorted = false;
}

bool RunReport::stopRequested()
{
    return progress.stopRequested();
}

// Turns a bare text into a failure of the job started last. It goes through found(), so that it
// gets a row and is counted like a failure the run reported itself.
void RunReport::escaped(const wxString& text)
{
    BatchFinding failure;
    failure.kind = BatchFinding::failure;
    failure.source = current.source();
    failure.output = current.output();
    failure.text = text;
    found(failure);
}

// Takes over the totals of the run. Failures, skips and warnings are not among them: found() has
// counted those already, so both calls are needed before headline() and counts() tell the whole
// run.
void RunReport::finished(size_t listedFiles, const BatchSummary& summary)
{
    listed = listedFiles;
    converted = summary.files;
    models = summary.models;
    renamed = summary.renamedModels;
    grownBounds = summary.grownBounds;
    replacedFiles = summary.replacedFiles;
    replacedModels = summary.replacedModels;
    stopped = summary.stopped;
}

// The first case that applies gives the sentence, so the order is one of weight: a cancelled run
// says so even if a file failed too, and a failure hides replaced files and warnings.
wxString RunReport::headline() const
{
    // With nothing listed but a failure that names a source, the sentence about the failure
    // further down is the one to show.
    if (listed == 0 && fileFailures == 0)
        return wxString::Format(_("No *.col files were found below %s."), shownText(levels));
    if (stopped)
        return wxString::Format(wxPLURAL("Cancelled: %zu file converted before the stop.",
                                         "Cancelled: %zu files converted before the stop.",
                                         converted),
                                converted);
    if (fileFailures)
        return _("A file could not be converted; the run stopped there.");
    // Reached only when no failure names a source: what is left are lost entries and failures
    // without one.
    if (failures)
        return _("Not everything below the levels folder could be read.");
    // What no output holds is said first: the counts of converted files alone would
    // overstate what the outputs hold.
    if (replacedFiles) {
        // Widened to the type that %llu stands for, as wxString::Format needs arguments that fit
        // the format.
        const unsigned long long lost = replacedModels;
        return wxString::Format(wxPLURAL("The conversion finished, but %zu file was replaced by "
                                         "a later file of the same output name",
                                         "The conversion finished, but %zu files were replaced "
                                         "by later files of the same output name",
                                         replacedFiles),
                                replacedFiles) +
               wxString::Format(wxPLURAL(" (%llu model in no output).",
                                         " (%llu models in no output).", lost),
                                lost);
    }
    // Any row still in the table leads here, be it a warning, a skipped entry or a note on the
    // run.
    if (!table.empty())
        return _("The conversion finished with warnings.");
    // Files and models each choose their own plural, so the sentence is joined from two parts:
    // "Done: 1 file converted, 12 models."
    const unsigned long long modelCount = models;
    return wxString::Format(wxPLURAL("Done: %zu file converted", "Done: %zu files converted",
                                     converted),
                            converted) +
           wxString::Format(wxPLURAL(", %llu model.", ", %llu models.", modelCount),
                            modelCount);
}

wxString RunReport::counts() const
{
    // Rows without a listed file still get their counts; only a run with neither gives "".
    if (listed == 0 && table.empty())
        return wxString();
    const unsigned long long modelCount = models, renamedCount = renamed;
    const size_t skips = kinds[BatchFinding::skipped], warnings = kinds[BatchFinding::warning];
    // The plural goes by the files listed, the number next to the noun: "1 of 3 files converted".
    wxString text =
        wxString::Format(wxPLURAL("%zu of %zu file converted", "%zu of %zu files converted",
                                  listed),
                         converted, listed) +
        wxString::Format(wxPLURAL(", %llu model", ", %llu models", modelCount), modelCount) +
        (renamed ? wxString::Format(wxPLURAL(", %llu model renamed", ", %llu models renamed",
                                             renamedCount),
                                    renamedCount)
                 : wxString()) +
        RunMessages::replacedSources(replacedFiles, replacedModels) +
        wxString::Format(_(", %zu failed, %zu skipped"), failures, skips) +
        wxString::Format(wxPLURAL(", %zu warning", ", %zu warnings", warnings), warnings) +
        RunMessages::boundsGrown(grownBounds);
    // The window's run stops at the first failure: what it never came to is told.
    if (const size_t untried = notTried())
        text += wxString::Format(stopped ? _(", %zu not tried (the run was cancelled)")
                                         : _(", %zu not tried (the run stopped at the first "
                                             "failure)"),
                                 untried);
    return text;
}

size_t RunReport::notTried() const
{
    // With 10 files listed, 6 converted and 1 failed, 3 were not tried. A failure may name a
    // source that was never listed, such as the levels folder itself; the comparison keeps the
    // unsigned difference from wrapping to a huge number then.
    const size_t tried = converted + fileFailures;
    return listed > tried ? listed - tried : 0;
}

std::vector<std::pair<wxString, size_t>> RunReport::topics() const
{
    // The topics in the order first told, each with its rows: one per output.
    std::vector<std::pair<wxString, size_t>> topics;
    // The stable sort below leaves topics of equal count in the order of the table, which is the
    // order of the findings only until rows() has sorted it.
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
    return topics;
}

// Only the first part carries the noun, the others lean on it: "3 outputs with long model names, 1
// with degenerate faces". Without topics the text is "".
wxString RunReport::topicCounts() const
{
    wxString text;
    for (const auto& topic : topics()) {
        if (text.empty())
            text = wxString::Format(wxPLURAL("%zu output with %s", "%zu outputs with %s",
                                             topic.second),
                                    topic.second, topic.first);
        else
            text += wxString::Format(_(", %zu with %s"), topic.second, topic.first);
    }
    return text;
}

// Sorts the table itself, although const, the first time it is asked after a finding. Later calls
// leave the rows where they are, which keeps the pointers from shownRows() good while nothing is
// added.
const std::vector<ReportRow>& RunReport::rows() const
{
    // What stopped the run comes first, however its output is named.
    if (!sorted)
        std::stable_sort(table.begin(), table.end(), [](const ReportRow& a, const ReportRow& b) {
            // The kind decides only when exactly one of the two rows failed. Two failures go on to
            // the names, since a sort must not be told that each comes before the other.
            const bool aFailed = a.kind == BatchFinding::failure;
            if (aFailed != (b.kind == BatchFinding::failure))
                return aFailed;
            const int byOutput = a.output.Cmp(b.output);
            return byOutput != 0 ? byOutput < 0 : a.source.Cmp(b.source) < 0;
        });
    sorted = true;
    return table;
}

std::vector<RowFilter> RunReport::filters() const
{
    // The choice of all rows is offered even for an empty table; the others appear only when there
    // are rows for them, topics last and the most frequent of them first.
    std::vector<RowFilter> choices;
    RowFilter all;
    all.label = wxString::Format(wxPLURAL("All rows (%zu)", "All rows (%zu)", table.size()),
                                 table.size());
    choices.push_back(all);
    size_t failed = 0, skipped = 0;
    for (const ReportRow& row : table) {
        failed += row.kind == BatchFinding::failure;
        skipped += row.kind == BatchFinding::skipped;
    }
    // The topic is handed over beside the label because the label gains a count, "degenerate faces
    // (4)", and would no longer equal the topic that matches() compares.
    const auto add = [&](RowFilter::Show show, const wxString& label, size_t count,
                         const wxString& topic) {
        RowFilter choice;
        choice.show = show;
        choice.topic = topic;
        choice.label = wxString::Format("%s (%zu)", label, count);
        choices.push_back(choice);
    };
    if (failed)
        add(RowFilter::failures, _("Failures"), failed, wxString());
    if (skipped)
        add(RowFilter::skips, _("Skipped"), skipped, wxString());
    for (const auto& topic : topics())
        add(RowFilter::oneTopic, topic.first, topic.second, topic.first);
    return choices;
}

// The pointers lead into the table and are not copies. A negative `column` keeps the order of
// rows(), with failures first.
std::vector<const ReportRow*> RunReport::shownRows(const RowFilter& filter, int column,
                                                   bool ascending) const
{
    std::vector<const ReportRow*> shown;
    for (const ReportRow& row : rows())
        if (filter.matches(row))
            shown.push_back(&row);
    // Descending order turns the comparison round instead of reversing the list, so rows that
    // compare equal stay in the order of rows() either way.
    if (column >= 0)
        std::stable_sort(shown.begin(), shown.end(), [&](const ReportRow* a, const ReportRow* b) {
            const int order = compareRows(*a, *b, column);
            return ascending ? order < 0 : order > 0;
        });
    return shown;
}

namespace {

// The count that starts a sentence ("12 faces are ..."); -1 for a sentence without one.
long long leadingCount(const wxString& text)
{
    // Stays -1 until a digit is seen, which tells "0 faces" from a sentence without a number.
    long long count = -1;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            break;
        // "12 faces" goes from -1 to 1 to 12, and the space ends the loop.
        count = (count < 0 ? 0 : count * 10) + (c.GetValue() - '0');
        // Ends the loop well before the next multiplication by ten could overflow a long long,
        // however many digits follow.
        if (count > (1LL << 53))
            break;
    }
    return count;
}

} // namespace

// Negative, zero or positive, as Cmp() gives it. An unknown column makes all rows equal, so a
// stable sort leaves them as they were.
int RunReport::compareRows(const ReportRow& a, const ReportRow& b, int column)
{
    switch (column) {
    case 0:
        return int(a.kind) - int(b.kind);
    case 1:
        return a.output.Cmp(b.output);
    case 2:
        return a.source.Cmp(b.source);
    case 3: {
        // Rows of one topic stay together and are then ordered by number, so that "9 faces" comes
        // before "12 faces", which a comparison of the texts would turn round. Sentences without a
        // count, at -1, lead their topic.
        if (const int byTopic = a.topic.Cmp(b.topic))
            return byTopic;
        const long long countA = leadingCount(a.text), countB = leadingCount(b.text);
        // Compared, not subtracted, because the difference of two long long values need not fit
        // the int returned.
        if (countA != countB)
            return countA < countB ? -1 : 1;
        return a.text.Cmp(b.text);
    }
    case 4:
        return a.model.Cmp(b.model);
    default:
        return 0;
    }
}

wxString RunReport::rowsText() const
{
    return rowsText(shownRows(RowFilter()));
}

wxString RunReport::rowsText(const std::vector<const ReportRow*>& rows)
{
    wxString text;
    // The heading line; the cells of each row below must keep the same order. A tab goes before
    // every name but the first, which is known by the text still being empty.
    for (const wxString& name : columnNames())
        text += (text.empty() ? "" : "\t") + name;
    text += "\n";
    for (const ReportRow* row : rows)
        text += savedCell(kindName(row->kind)) + "\t" + savedCell(row->output) + "\t" +
                savedCell(row->source) + "\t" + savedCell(row->text) + "\t" +
                savedCell(row->model) + "\n";
    return text;
}

wxString RunReport::savedLine(const wxString& text)
{
    return shownText(text);
}

wxString RunReport::savedCell(const wxString& text)
{
    wxString shown = savedLine(text);
    // A spreadsheet takes a cell that starts with one of these characters for a formula; the
    // apostrophe makes it text, so "-old.col" is saved as "'-old.col". The test for an empty cell
    // must come first, as there is no first character to look at.
    if (!shown.empty() && wxString("=+-@").Find(shown[0]) != wxNOT_FOUND)
        shown.Prepend("'");
    return shown;
}

// The kind is asked before the topic: failures and skipped entries get one general answer each,
// and only warnings reach the table.
wxString RunReport::remedy(const ReportRow& row)
{
    if (row.kind == BatchFinding::failure)
        return _("Mend or replace the source and convert again; \"When a file fails\" in the "
                 "help says what each message means.");
    if (row.kind == BatchFinding::skipped)
        return _("If the entry should have been converted, make it a readable file or folder "
                 "below the levels folder and convert again.");
    // The "what to do" of each warning, as the help's table of warnings gives it.
    static const struct {
        // English text that serves as the key of the translation. It must equal the warning's
        // topic letter for letter, or the row gets only the general pointer to the help.
        const char* topic;
        const char* remedy;
    } remedies[] = {
        {"long model names",
         "Shorten the model's name in the source and in the model definitions (21 characters "
         "at most)."},
        {"model names repeated within the file",
         "Give the models names that differ in more than letter case."},
        {"model names also in another output",
         "Rename one of the two models, or keep only one of the files in the game."},
        {"models outside their bounds",
         "Convert again with \"Fit bounds to the geometry\" ticked: it grows the bounds to "
         "hold the geometry."},
        {"faces that refer to missing vertices", "Mend the model in the source."},
        {"degenerate faces", "Harmless; remove such faces in the source if there are many."},
        {"faces 256 m or more from the origin",
         "Split the model in the source so that its faces lie within 256 m of its origin."},
        {"models that collide with nothing",
         "Give the model collision in the source, or leave it out."},
        {"names too long for the game's file slots",
         "Rename the level's folder (the output is named after it) or the output file."},
        {"the name of an earlier output",
         "Give the two level folders different names, or convert them into different output "
         "folders."},
        {"no models", "Nothing, if the source is meant to be empty; else look at the source."},
        {"vertices beyond the COL2 range", "Move the model nearer its origin in the source."},
        {"sphere materials the game does not know",
         "Give the spheres a surface of the game in the source."},
        {"bounds that are not finite",
         "Nothing: the bounds were made anew from the geometry; mend them in the source to keep "
         "the bounds you meant."},
        {"faces too dense for vehicles",
         "Simplify the mesh there in the source (fewer, larger faces)."},
        {"models too large for the camera's tests", "Split the model in the source."},
        {"names the game loads only inside interiors",
         "Rename the level's folder (the output is named after it)."},
        {"faces in no face group",
         "Regroup the model in its editor, or convert it again with this tool."},
        {"face groups whose boxes miss their faces", "Regroup the model in its editor."},
        {"face groups past the last face", "Regroup the model in its editor."},
    };
    // Both texts are translated here, at each call, and not in the static table, which is filled
    // once. The match relies on row.topic being in the language in use now.
    for (const auto& known : remedies)
        if (row.topic == wxGetTranslation(known.topic))
            return wxGetTranslation(known.remedy);
    // Only a warning can get this far, and one without a topic is taken for a note on the run.
    if (row.topic.empty())
        return _("Nothing to do: this says how the run went.");
    return _("See \"What the warnings mean\" in the help.");
}

// Notes on the run have rows but are not counted here, so this can be less than the number of rows
// of that kind.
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

// compareRows() takes positions in this list as its column numbers, and rowsText() writes its
// cells in the same order, so a change here must be made in both.
std::vector<wxString> RunReport::columnNames()
{
    return {_("Kind"), _("Output"), _("Source"), _("What happened"), _("First model")};
}

wxString RunReport::relativeSource(const wxString& path) const
{
    // Below the levels folder, the part after it names the source; anything else
    // (the levels folder itself) is shown whole.
    wxString folder = levels;
    // Without its trailing separators the folder is followed by one in every path below it. The
    // last character is never removed, so a root "/" stays.
    while (folder.length() > 1 && (folder.EndsWith("/") || folder.EndsWith("\\")))
        folder.RemoveLast();
    wxString rest;
    // The separator must come right after the folder: with "/data/levels", "/data/levels/la/a.col"
    // gives "la/a.col", while "/data/levels2/a.col" only shares the beginning of the name and
    // stays whole.
    if (!folder.empty() && path.StartsWith(folder, &rest) && rest.length() > 1 &&
        (rest[0] == '/' || rest[0] == '\\'))
        return rest.Mid(1);
    return path;
}
