#include "SourceListing.h"

#include <algorithm>

#include <wx/string.h>

#include "BatchObserver.h"
#include "FileNames.h"

SourceListing::SourceListing(BatchObserver& runObserver) : observer(runObserver) {}

void SourceListing::skip(const std::string& path, const std::string& text, bool lost)
{
    BatchFinding finding;
    finding.kind = BatchFinding::skipped;
    finding.source = displayPath(path);
    finding.text = wxString::FromUTF8(text.c_str());
    finding.lost = lost;
    observer.found(finding);
}

void SourceListing::push(Folder&& folder, std::vector<Folder>& stack)
{
    // The names of one folder share its prefix: their paths sort as the names do.
    // std::string compares bytes as unsigned values, so UTF-8 names sort by code point.
    auto byName = [](const Source& a, const Source& b) { return a.path < b.path; };
    std::sort(folder.folders.begin(), folder.folders.end(), byName);
    std::sort(folder.files.begin(), folder.files.end(), byName);
    stack.push_back(std::move(folder));
}

void SourceListing::take(Source&& source)
{
    ++sourceCount;
    if (sink)
        sink(std::move(source));
    else
        sources.push_back(std::move(source));
}

void SourceListing::pop(std::vector<Folder>& stack)
{
    Folder& top = stack.back();
    if (!top.hasSource && !top.files.empty()) {
        top.hasSource = true;
        top.firstSource = top.files.front().id;
    }
    for (Source& file : top.files)
        take(std::move(file));
    if (top.hasSource)
        for (const FileId& link : top.links)
            linksOnTheWay.emplace(link, top.firstSource);
    above.erase(top.id);
    const bool hasSource = top.hasSource;
    const FileId first = top.firstSource;
    stack.pop_back();
    // The folder's first source is the first of the folder that holds it, unless an
    // earlier sub-folder of that one gave it one already.
    if (hasSource && !stack.empty() && !stack.back().hasSource) {
        stack.back().hasSource = true;
        stack.back().firstSource = first;
    }
}

int SourceListing::enterOrRetry(const Source& folder, std::vector<Folder>& stack)
{
    int error = enter(folder.path, folder.folderName, folder.id, stack);
    if (error != 0 && whenShort && isShortage(error)) {
        whenShort();
        error = enter(folder.path, folder.folderName, folder.id, stack);
    }
    return error;
}

void SourceListing::walk(std::vector<Folder>& stack)
{
    // Depth first with a stack of its own: a tree as deep as the longest path the
    // system allows needs no deep recursion.
    while (!stack.empty() && !abandoned) {
        Folder& top = stack.back();
        if (top.next == top.folders.size()) {
            pop(stack);
            continue;
        }
        Source folder = std::move(top.folders[top.next++]);
        std::vector<FileId> links;
        auto linked = folderLinks.empty() ? folderLinks.end() : folderLinks.find(folder.path);
        if (linked != folderLinks.end()) {
            links = std::move(linked->second);
            folderLinks.erase(linked);
        }
        if (above.count(folder.id)) {
            skip(folder.path, "skipped: this folder holds itself through a link (a link loop)",
                 false);
        } else if (hasOutputFolder && folder.id == outputFolder) {
            if (!outputFolderTold)
                skip(folder.path, "skipped: this is the output folder; its files are outputs",
                     false);
            outputFolderTold = true;
        } else if (entries[folder.id] >= maximumEntries) {
            skip(folder.path, "skipped: this folder was listed " + std::to_string(maximumEntries) +
                                  " times already through links",
                 false);
        } else if (int error = enterOrRetry(folder, stack)) {
            skip(folder.path, withReason("skipped: the folder cannot be opened", error), true);
        } else {
            stack.back().links = std::move(links);
        }
    }
}
