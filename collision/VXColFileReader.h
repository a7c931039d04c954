#pragma once

#include <memory>
#include <string>

#include "ColFileReader.h"
#include "ConversionOptions.h"
#include "ModelRenames.h"

// Reader of Vantrel's level collision files: a 4-byte `limit` field, then entries
// (a FourCC name and a model) up to the end of the file.
class VXColFileReader : public ColFileReader {
public:
    // Every model read is converted as `options` asks.
    explicit VXColFileReader(const char* path, const ConversionOptions& options = {});
    explicit VXColFileReader(RsInStream& in, const ConversionOptions& options = {});

    bool readNext(ColModel& model) override;
    // Reads one source model and converts it into `model` under `name`, or under the
    // new name that the names file of the options gives it.
    void readModel(ColModel& model, const char* name);
    // The models read from now on are written to the output `outputName` (its file
    // name): the names file's renames of that output apply to them.
    void renameFor(const std::string& outputName);

    // Zero means the file holds no entries; any other value lets reading proceed.
    uint32_t limit;
    // Never advanced: entries end where fewer than 9 bytes remain.
    uint32_t cursor = 0;
    // The entries read so far: the number of the next model in messages.
    uint32_t entries = 0;
    // Models with boxes are refused ("not suported: ..."), as the batch run must;
    // a listing that shows every model reads them like any other.
    bool refuseBoxes = true;

    ConversionOptions options;
    // What the conversion changed in the models read so far.
    ConversionCounts counts;

private:
    void readLimit();

    std::unique_ptr<ModelRenames::ForOutput> renamer;
};
