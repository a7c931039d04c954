#include "OutputFindings.h"

#include <vector>

#include <wx/translation.h>

#include "BatchObserver.h"
#include "BatchRun.h"
#include "FileNames.h"
#include "RunMessages.h"
#include "ListedJobs.h"
#include "SourceConversion.h"
#include "collision/ColModelChecks.h"
#include "collision/ColNameTable.h"

namespace {

// Where the output's base name begins in its path.
size_t baseNameStart(const BatchJob& job)
{
    const size_t slash = job.outputPath.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string baseNameOf(const BatchJob& job)
{
    return job.outputPath.substr(baseNameStart(job));
}

// What the game does with the output's name: the game registers the file by its base
// name, the folder name it was named after.
std::vector<CheckNotice> nameNotices(const BatchJob& job)
{
    std::string baseName = baseNameOf(job);
    baseName.resize(baseName.size() >= 4 ? baseName.size() - 4 : 0); // ".col"
    return {ColModelChecks::slotNameNotice(baseName), ColModelChecks::interiorSlotNotice(baseName)};
}

} // namespace

OutputFindings::OutputFindings(BatchObserver& runObserver, const std::string& outputFolder,
                               bool merge)
    : observer(runObserver), output(outputFolder), merging(merge)
{
}

void OutputFindings::tell(const BatchJob& job, size_t index, ConvertedFile& file)
{
    tellLosses(job, file);
    if (merging) {
        mergedChecks[index] = std::make_unique<ColModelChecks>(std::move(file.checks));
    } else {
        tellOwnChecks(job, file.checks);
        names.keep(index, file.checks.nameText(), file.checks.nameCount());
    }
    outputNameBytes += job.outputPath.size() - baseNameStart(job);
}

void OutputFindings::tellReplaced(const BatchJob& job, const BatchJob& earlier,
                                  size_t earlierIndex)
{
    warn(job, RunMessages::replacedEarlierOutput(job.output(), earlier.source()),
         RunMessages::replacedEarlierOutputTopic());
    forget(earlierIndex);
}

void OutputFindings::forget(size_t index)
{
    names.forget(index);
    mergedChecks.erase(index);
}

void OutputFindings::merged(size_t earlier, size_t index)
{
    auto first = mergedChecks.find(earlier), then = mergedChecks.find(index);
    if (first == mergedChecks.end() || then == mergedChecks.end())
        return;
    first->second->append(*then->second);
    then->second = std::move(first->second);
    mergedChecks.erase(first);
}

void OutputFindings::tellAtEnd(ListedJobs& jobs)
{
    // The model names of the outputs, for names repeated across them, in a table
    // sized once for all of them.
    ColNameTable table;
    size_t nameCount = names.nameCount();
    for (const auto& kept : mergedChecks)
        nameCount += kept.second->nameCount();
    table.reserve(nameCount, names.outputCount() + mergedChecks.size(), outputNameBytes);
    // Every output lies directly in the output folder: its base name tells it apart
    // (short names cost the table no memory of their own).
    auto repeatNotice = [&](const BatchJob& job, const std::vector<std::string>& modelNames) {
        ColNameTable::Repeat repeat = table.enter(baseNameOf(job), modelNames);
        if (repeat.count)
            repeat.otherFile = joinPath(output, repeat.otherFile);
        return ColNameTable::notice(repeat);
    };
    names.forEach([&](size_t index, const std::vector<std::string>& modelNames) {
        const BatchJob& job = jobs.at(index);
        tellNotices(job, {repeatNotice(job, modelNames)});
    });
    for (const auto& [index, checks] : mergedChecks) {
        const BatchJob& job = jobs.at(index);
        std::vector<CheckNotice> notices = checks->checkNotices();
        notices.push_back(repeatNotice(job, checks->names()));
        for (CheckNotice& notice : nameNotices(job))
            notices.push_back(std::move(notice));
        tellNotices(job, notices);
    }
    names = OutputNames();
    mergedChecks.clear();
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

void OutputFindings::tellOwnChecks(const BatchJob& job, const ColModelChecks& checks)
{
    std::vector<CheckNotice> notices = checks.checkNotices();
    for (CheckNotice& notice : nameNotices(job))
        notices.push_back(std::move(notice));
    tellNotices(job, notices);
}

void OutputFindings::tellNotices(const BatchJob& job, const std::vector<CheckNotice>& notices)
{
    for (const CheckNotice& notice : notices) {
        if (notice.empty())
            continue;
        ++checkNoticeCount;
        warn(job, messageText(notice.text.c_str()), wxGetTranslation(notice.topic),
             notice.hasModel ? &notice.firstModel : nullptr, true);
    }
}
