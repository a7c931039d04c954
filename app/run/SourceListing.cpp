#include "SourceListing.h"

#include "RunMessages.h"

#include <algorithm>
#include <new>

#include <wx/string.h>

#include "BatchObserver.h"
#include "FileNames.h"

SourceListing::SourceListing(BatchObserver& runObserver) : observer(runObserver) {}

bool SourceListing::isSourceName(const char* name, size_t length)
{
    return length >= 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'c' &&
           (name[length - 2] | 0x20) == 'o' && (name[length - 1] | 0x20) == 'l';
}

SourceListing::Entry SourceListing::sortOut(const std::string& path, bool sourceName,
                                            const Examined& entry, bool folderNamed)
{
    if (!entry.found) {
        // A broken link, or an entry removed since the folder was read, holds nothing
        // to convert; anything else that cannot be examined (no permission, a path
        // longer than the system allows) may hide sources.
        if (!entry.gone)
            skip(path, RunMessages::skippedUnexaminable(reasonText(entry.error)), true);
        else if (sourceName)
            skip(path, RunMessages::skippedBrokenLink(), false);
        return Entry::leftOut;
    }
    if (entry.folder)
        return Entry::folder;
    if (!sourceName)
        return Entry::leftOut;
    if (!entry.regular) {
        // Opening a named pipe would wait for a writer for ever.
        skip(path, RunMessages::skippedNotRegular(), false);
        return Entry::leftOut;
    }
    if (!folderNamed) {
        skip(path, RunMessages::skippedNoFolderName(), false);
        return Entry::leftOut;
    }
    return Entry::source;
}

void SourceListing::unreadableRest(const std::string& path, int error)
{
    skip(path, RunMessages::skippedUnreadableRest(reasonText(error)), true);
}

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
    if (sink)
        sink(std::move(source));
    else
        sources.push_back(std::move(source));
    ++sourceCount;
}

void SourceListing::pop(std::vector<Folder>& stack)
{
    Folder& top = stack.back();
    if (!top.hasSource && !top.files.empty()) {
        top.hasSource = true;
        top.firstSource = top.files.front().id;
    }
    // Resumed where a source could not be taken for lack of memory.
    for (; top.taken < top.files.size(); ++top.taken)
        take(std::move(top.files[top.taken]));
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
            try {
                pop(stack);
            } catch (const std::bad_alloc&) {
                if (!whenShort)
                    throw;
                whenShort();
                pop(stack);
            }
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
            skip(folder.path, RunMessages::skippedLinkLoop(), false);
        } else if (hasOutputFolder && folder.id == outputFolder) {
            if (!outputFolderTold)
                skip(folder.path, RunMessages::skippedOutputFolder(), false);
            outputFolderTold = true;
        } else if (entries[folder.id] >= maximumEntries) {
            skip(folder.path, RunMessages::skippedListedTooOften(maximumEntries), false);
        } else if (int error = enterOrRetry(folder, stack)) {
            skip(folder.path, RunMessages::skippedUnopenableFolder(reasonText(error)), true);
        } else {
            stack.back().links = std::move(links);
        }
    }
    // The walk is over: what it kept about the folders it entered goes now, while
    // the files listed are still being converted.
    decltype(entries)().swap(entries);
    decltype(above)().swap(above);
    decltype(folderLinks)().swap(folderLinks);
}
