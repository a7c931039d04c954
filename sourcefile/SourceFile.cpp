/*
 * Both forms forward to openRegularFile; a null `listed` there skips the check of identity.
 */
#include "SourceFile.h"

#include "RegularFile.h"

FILE* openSourceFile(const std::string& path, const FileId& listed, uint64_t& size)
{
    return openRegularFile(path, &listed, size);
}

FILE* openSourceFile(const std::string& path)
{
    uint64_t size = 0;
    return openRegularFile(path, nullptr, size);
}
