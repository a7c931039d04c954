#include "ReplacementRules.h"

#include <algorithm>

#include "BatchRun.h"
#include "LinkChain.h"
#include "ListedJobs.h"
#include "OutputFile.h"
#include "RunMessages.h"

namespace {

bool byFile(const std::pair<FileId, size_t>& a, const std::pair<FileId, size_t>& b)
{
    return a.first.device != b.first.device ? a.first.device < b.first.device
                                            : a.first.index < b.first.index;
}

} // namespace

bool ReplacementRules::commitOverTaken(ListedJobs& jobs, const BatchJob& job, OutputFile& file,
                                       FileId& replacedId)
{
    // The output folder may hold sources of this run (it is the levels folder, or a
    // folder of it): an output never takes the place of one.
    knowSources(jobs);
    const bool replaced = file.finalNameTaken(replacedId);
    size_t overwritten = replaced ? jobWithSource(replacedId) : none;
    // A link there is replaced, never written through; but where a source was
    // reached through it, or it leads to one, the link stays as the user made it.
    if (replaced && overwritten == none && file.finalNameIsLink())
        overwritten = jobReachedThroughLink(job.outputPath);
    if (overwritten != none)
        refuseOwnSource(job, jobs.at(overwritten));
    file.commit();
    return replaced;
}

ReplacementRules::Output ReplacementRules::earlierOutput(const FileId& replaced)
{
    auto earlier = outputs.find(replaced);
    if (earlier == outputs.end())
        return Output();
    const Output output = earlier->second;
    outputs.erase(earlier);
    return output;
}

void ReplacementRules::knowSources(ListedJobs& jobs)
{
    if (known)
        return;
    // Every source of the run counts, also those listed after this file.
    const size_t count = jobs.waitForEnd();
    sources.reserve(count);
    for (size_t i = 0; i < count; ++i)
        sources.emplace_back(jobs.sourceIdAt(i), i);
    std::sort(sources.begin(), sources.end(), byFile);
    known = true;
}

size_t ReplacementRules::jobWithSource(const FileId& id) const
{
    auto found = std::lower_bound(sources.begin(), sources.end(), std::make_pair(id, size_t(0)),
                                  byFile);
    return found != sources.end() && found->first == id ? found->second : none;
}

size_t ReplacementRules::jobReachedThroughLink(const std::string& outputPath) const
{
    LinkChain chain = linkChain(outputPath);
    // The links to the output folder lie on the way to the levels' files when the
    // levels are the output folder: only those from the output name on count.
    for (size_t i = chain.linksToFolder; i < chain.links.size(); ++i) {
        auto link = linksOnTheWay.find(chain.links[i]);
        size_t job = link != linksOnTheWay.end() ? jobWithSource(link->second) : none;
        if (job != none)
            return job;
    }
    return chain.found ? jobWithSource(chain.target) : none;
}

void ReplacementRules::refuseOwnSource(const BatchJob& job, const BatchJob& source)
{
    std::string outputText = job.output().utf8_string();
    std::string sourceText = source.source().utf8_string();
    RunMessages::throwWouldReplaceSource(outputText.c_str(), sourceText.c_str());
}
