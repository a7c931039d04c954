#include "app/run/LinkChain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>

#include "sourcefile/linux/FileIdOf.h"

namespace {

// The system gives up on a path after this many links (ELOOP); so does the chain.
const size_t mostLinks = 40;

// Puts the names of `path` in front of those still to resolve.
void pushNames(const std::string& path, std::deque<std::string>& names)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

// The part of a path resolved so far: from the root or from the working folder,
// each name a folder and not a link, except for leading ".." of a relative path.
struct Resolved {
    bool fromRoot = false;
    std::vector<std::string> names;

    std::string with(const std::string& name) const
    {
        std::string path = fromRoot ? "/" : "";
        for (const std::string& folder : names)
            path += folder + "/";
        return path + name;
    }
    std::string path() const
    {
        std::string text = with("");
        if (text.size() > 1)
            text.pop_back();
        return text.empty() ? "." : text;
    }
};

} // namespace

LinkChain linkChain(const std::string& path)
{
    // Resolved name by name, as the system resolves it: every name resolved so far is
    // a folder and no link, so ".." takes the last one off (above the root is the
    // root), and ".." of a relative path with none left goes up from the working
    // folder, which is no link either.
    LinkChain chain;
    Resolved resolved;
    resolved.fromRoot = !path.empty() && path[0] == '/';
    std::deque<std::string> names;
    pushNames(path, names);
    bool lastNameReached = false;
    while (!names.empty()) {
        // The path's own last name stays behind whatever a link puts in front of it.
        if (names.size() == 1 && !lastNameReached) {
            lastNameReached = true;
            chain.linksToFolder = chain.links.size();
        }
        std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            if (!resolved.names.empty() && resolved.names.back() != "..")
                resolved.names.pop_back();
            else if (!resolved.fromRoot)
                resolved.names.push_back(name);
            continue;
        }
        std::string candidate = resolved.with(name);
        struct stat status;
        if (::lstat(candidate.c_str(), &status) != 0)
            return chain;
        if (!S_ISLNK(status.st_mode)) {
            resolved.names.push_back(name);
            continue;
        }
        chain.links.push_back(fileIdOf(status));
        if (chain.links.size() > mostLinks)
            return chain;
        // Some file systems give a link's size as 0.
        std::string target(std::max<size_t>(static_cast<size_t>(status.st_size), PATH_MAX) + 1, '\0');
        ssize_t length = ::readlink(candidate.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return chain;
        target.resize(static_cast<size_t>(length));
        if (target[0] == '/')
            resolved = Resolved{true, {}};
        pushNames(target, names);
    }
    struct stat status;
    if (::stat(resolved.path().c_str(), &status) != 0)
        return chain;
    chain.found = true;
    chain.target = fileIdOf(status);
    return chain;
}
