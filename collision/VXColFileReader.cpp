/*
 * Walks a level collision stream entry by entry: the constructors take the leading limit, then
 * each readNext reads a name and hands over to readModel for bounds, arrays and conversion.
 */
#include "VXColFileReader.h"

#include "ModelConversion.h"
#include "VXGeometry.h"
#include "serial/FourCCString.h"

VXColFileReader::VXColFileReader(const char* path, const ConversionOptions& conversion)
    : ColFileReader(path), options(conversion)
{
    limit = stream.readUInt32();
}

VXColFileReader::VXColFileReader(RsInStream& in, const ConversionOptions& conversion)
    : ColFileReader(in), options(conversion)
{
    limit = stream.readUInt32();
}

bool VXColFileReader::readNext(ColModel& model)
{
    if (cursor >= limit)
        return false;
    // Up to 8 trailing bytes after the last entry are ignored.
    if (stream.size() - stream.tell() <= 8)
        return false;

    FourCCString name;
    name.readChunked(stream);
    readModel(model, name.c_str());
    return true;
}

void VXColFileReader::readModel(ColModel& model, const char* name)
{
    VXBounds bounds{};
    stream.read(&bounds, sizeof bounds);
    // Loading finishes before convertModel replaces anything, so a refused box array leaves the
    // caller's model as it was.
    VXGeometry geometry(stream, 1);
    convertModel(model, name, bounds, geometry, options, &counts);
}
