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
    VXGeometry geometry(stream, 1);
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
