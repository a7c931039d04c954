#include "app/run/LinkChain.h"

#include "sourcefile/windows/FileInformation.h"
#include "sourcefile/windows/WideName.h"

LinkChain linkChain(const std::string& path)
{
    // The link at the name itself and where it leads: symbolic links need a privilege
    // on Windows, and the chains and folder links of POSIX trees are not followed
    // name by name here.
    LinkChain chain;
    const std::wstring name = literalName(path);
    PathInformation own = pathInformation(name, false);
    // The folder's own links are not examined: none is counted.
    if (own.found && own.link)
        chain.links.push_back(own.id);
    PathInformation target = pathInformation(name, true);
    chain.found = target.found;
    chain.target = target.id;
    return chain;
}
