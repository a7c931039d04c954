/*
 * Turns source entries into COL2 output, in memory or from file to file, through one shared loop.
 */
#include "Conversions.h"

#include "col2/GTACol2FileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"

namespace {

void convertEntries(VXColFileReader& reader, GTACol2FileWriter& writer)
{
    // Reused for each entry, so it has to be written before the next read.
    ColModel model;
    while (reader.readNext(model))
        writer.writeModel(model);
    // Also reached when the source yields no entry.
    writer.finish();
}

} // namespace

std::vector<uint8_t> convertInMemory(const std::vector<uint8_t>& source,
                                     const ConversionOptions& options)
{
    RsMemoryInStream in(source);
    VXColFileReader reader(in, options);
    RsMemoryOutStream out;
    GTACol2FileWriter writer(out);
    convertEntries(reader, writer);
    // Taken only after convertEntries has finished the writer.
    return out.bytes;
}

void convertFile(const std::string& source, const std::string& output)
{
    VXColFileReader reader(source.c_str());
    GTACol2FileWriter writer(output.c_str());
    convertEntries(reader, writer);
}
