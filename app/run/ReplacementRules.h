#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sourcefile/FileId.h"

class ListedJobs;
class OutputFile;
struct BatchJob;

// Which files an output of a run may replace when its name is taken: never a source
// of the run, nor a link that leads to one or that one was reached through; an
// earlier output of the run, yes, and the user is told. Lives for one run, on the
// calling thread.
class ReplacementRules {
public:
    static constexpr size_t none = SIZE_MAX;

    // The links the listing reached sources through, with the first source reached
    // through each: set once the listing has ended.
    void setLinksOnTheWay(std::unordered_map<FileId, FileId, FileIdHash>&& links)
    {
        linksOnTheWay = std::move(links);
    }
    // The sources have been gathered, which waits for the listing's end.
    bool sourcesKnown() const { return known; }

    // `file`, the output of `job`, found its final name taken: names it over what is
    // there, and gives whether a file was replaced (and which). Throws RsString where
    // what is there is a source of the run or a link on the way to one; the sources
    // are gathered first, once, which waits for the listing's end.
    bool commitOverTaken(ListedJobs& jobs, const BatchJob& job, OutputFile& file,
                         FileId& replacedId);

    // An output of this run: the job it came from and the models it holds.
    struct Output {
        size_t job = none;
        uint64_t models = 0;
    };
    // The output that was the file `replaced`, forgotten now that it is gone; its
    // job is `none` when no output of this run was that file.
    Output earlierOutput(const FileId& replaced);
    // Whether the file `id` is an output of this run, as it stands now.
    bool isOutput(const FileId& id) const { return outputs.count(id) != 0; }
    // The output of job `index`, holding `models`, is the file `id`.
    void written(const FileId& id, size_t index, uint64_t models)
    {
        outputs[id] = Output{index, models};
    }

private:
    void knowSources(ListedJobs& jobs);
    // The job whose source is `id`, or `none`.
    size_t jobWithSource(const FileId& id) const;
    // The job whose source a link at `outputPath` leads to or was reached through
    // (the link itself, or a link of the chain it starts), or `none`.
    size_t jobReachedThroughLink(const std::string& outputPath) const;
    // Throws the refusal of an output that would take the place of `source`.
    [[noreturn]] static void refuseOwnSource(const BatchJob& job, const BatchJob& source);

    // The sources of the run, by the file they are, with their job, sorted by file.
    // 24 bytes a file, made only when a file is found at an output's name (which a
    // new output folder never has).
    std::vector<std::pair<FileId, size_t>> sources;
    bool known = false;
    std::unordered_map<FileId, FileId, FileIdHash> linksOnTheWay;
    // The files written so far in this run, by the file each is, with the job it
    // came from: a later output that lands on one of them (the same name, or a name
    // that the file system folds to it) replaces it.
    std::unordered_map<FileId, Output, FileIdHash> outputs;
};
