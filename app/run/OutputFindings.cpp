#include "OutputFindings.h"

#include <vector>

#include <wx/translation.h>

#include "BatchObserver.h"
#include "BatchRun.h"
#include "FileNames.h"
#include "SourceConversion.h"
#include "collision/ColModelChecks.h"

OutputFindings::OutputFindings(BatchObserver& runObserver, const std::string& outputFolder)
    : observer(runObserver), output(outputFolder)
{
}

void OutputFindings::tell(const BatchJob& job, const ConvertedFile& file)
{
    tellLosses(job, file);
    tellChecks(job, file.checks);
}

void OutputFindings::tellReplaced(const BatchJob& job, const BatchJob& earlier)
{
    warn(job, wxString::Format(_("replaced %s, converted before from %s"), job.output(),
                               earlier.source()),
         _("the name of an earlier output"));
}

void OutputFindings::warn(const BatchJob& job, const wxString& text, const wxString& topic,
                          const std::string* firstModel, bool gameCheck)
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
void OutputFindings::tellLosses(const BatchJob& job, const ConvertedFile& result)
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
void OutputFindings::tellChecks(const BatchJob& job, const ColModelChecks& checks)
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
        ++checkNoticeCount;
        warn(job, messageText(notice.text.c_str()), wxGetTranslation(notice.topic),
             notice.hasModel ? &notice.firstModel : nullptr, true);
    }
}
