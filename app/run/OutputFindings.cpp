#include "OutputFindings.h"

#include <vector>

#include <wx/translation.h>

#include "BatchObserver.h"
#include "BatchRun.h"
#include "FileNames.h"
#include "RunMessages.h"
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
    warn(job, RunMessages::replacedEarlierOutput(job.output(), earlier.source()),
         RunMessages::replacedEarlierOutputTopic());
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
        warn(job, RunMessages::noModels(job.output()), RunMessages::noModelsTopic());
    if (result.clamped)
        warn(job, RunMessages::clampedComponents(result.clamped),
             RunMessages::clampedComponentsTopic(), &result.firstClamped);
    if (result.changed.unknownSphereMaterials)
        warn(job, RunMessages::unknownSphereMaterials(result.changed.unknownSphereMaterials),
             RunMessages::unknownSphereMaterialsTopic());
    // Bounds grown on request are told once for the run, in its counts: most grow by
    // the millimetres that packing costs, which the game never notices.
    if (result.changed.nonFiniteBounds)
        warn(job, RunMessages::nonFiniteBounds(result.changed.nonFiniteBounds),
             RunMessages::nonFiniteBoundsTopic());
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
    notices.push_back(ColModelChecks::interiorSlotNotice(baseName));
    for (const CheckNotice& notice : notices) {
        if (notice.empty())
            continue;
        ++checkNoticeCount;
        warn(job, messageText(notice.text.c_str()), wxGetTranslation(notice.topic),
             notice.hasModel ? &notice.firstModel : nullptr, true);
    }
}
