#include "VXColFileReader.h"

#include "ModelConversion.h"
#include "VXGeometry.h"
#include "serial/FourCCString.h"
#include "serial/RsErrors.h"

// A read that finds too few bytes says only how many it asked for; the reader alone
// knows what was being read, so it adds where the file ends and in which model.

VXColFileReader::VXColFileReader(const char* path, const ConversionOptions& conversion)
    : ColFileReader(path), options(conversion)
{
    readLimit();
}

VXColFileReader::VXColFileReader(RsInStream& in, const ConversionOptions& conversion)
    : ColFileReader(in), options(conversion)
{
    readLimit();
}

void VXColFileReader::readLimit()
{
    try {
        limit = stream.readUInt32();
    } catch (const RsReadFailure& failure) {
        throwEndInHeader(failure, stream.size());
    }
}

bool VXColFileReader::readNext(ColModel& model)
{
    if (cursor >= limit)
        return false;
    // Up to 8 trailing bytes after the last entry are ignored.
    if (stream.size() - stream.tell() <= 8)
        return false;

    FourCCString name;
    try {
        name.readChunked(stream);
    } catch (const RsReadFailure& failure) {
        throwEndInName(failure, stream.size(), entries);
    }
    try {
        readModel(model, name.c_str());
    } catch (const RsReadFailure& failure) {
        throwEndInModel(failure, stream.size(), entries, name.c_str());
    }
    ++entries;
    return true;
}

void VXColFileReader::renameFor(const std::string& outputName)
{
    renamer.reset();
    if (options.renames) {
        renamer = std::make_unique<ModelRenames::ForOutput>(*options.renames, outputName);
        counts.renamesUsed.resize(options.renames->renames().size());
    }
}

void VXColFileReader::readModel(ColModel& model, const char* name)
{
    VXBounds bounds{};
    stream.read(&bounds, sizeof bounds);
    // n = 1 refuses the boxes; 4 refuses nothing.
    VXGeometry geometry(stream, refuseBoxes ? 1 : 4, name);
    const ModelRenames::Rename* rename = renamer ? renamer->next(name) : nullptr;
    if (!rename) {
        convertModel(model, name, bounds, geometry, options, &counts);
        return;
    }
    ConversionOptions renamed = options;
    if (rename->hasMaterial)
        renamed.faceMaterial = rename->material;
    convertModel(model, rename->newName.c_str(), bounds, geometry, renamed, &counts);
    counts.renamesUsed[options.renames->indexOf(*rename)] = true;
    if (rename->newName != name)
        ++counts.renamedModels;
}
