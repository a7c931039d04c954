/*
 * Reads a names file whole into one string to build ModelRenames from, and writes one through an
 * OutputFile, named last.
 */
#include "NamesFile.h"

#include "FileNames.h"
#include "OutputFile.h"
#include "sourcefile/SourceFile.h"
#include "serial/RsFileStream.h"

std::shared_ptr<const ModelRenames> readNamesFile(const std::string& path)
{
    RsFileInStream in(openSourceFile(path), path.c_str());
    const uint32_t size = in.size();
    std::string text(size, '\0');
    if (size)
        in.read(&text[0], size);
    return std::make_shared<const ModelRenames>(text, displayPath(path).utf8_string());
}

void writeNamesFile(const std::string& path, const std::string& text)
{
    OutputFile file(path);
    RsFileOutStream out(file.handle(), RsFileStream::adoptedOutBufferSize);
    out.write(text.data(), uint32_t(text.size()));
    out.flush();
    // With false, a text below 1 MiB would be left to an OutputSync, and none is told of it here.
    file.sendToDisk(text.size(), true);
    file.commit();
}
