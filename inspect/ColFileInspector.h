#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "col2/GTAColFileReader.h"
#include "collision/ColModel.h"

// One entry as listed: its facts and what its model holds.
struct InspectedEntry {
    uint32_t index = 0;
    ColEntryFacts facts;
    std::string name;
    uint32_t spheres = 0, boxes = 0, vertices = 0, faces = 0, faceGroups = 0;
    Box boundingBox;
    Sphere boundingSphere;
};

// One file as listed: its entries up to the end or up to the damage.
struct InspectedFile {
    std::string path;
    bool opened = false;    // false: the file could not be opened (see `failure`)
    bool gtaFormat = false; // GTA collision entries; else a Vantrel source file
    std::vector<InspectedEntry> entries;
    bool damaged = false;   // the file could not be opened or read to its end
    uint32_t failureOffset = 0; // where the entry that could not be read starts
    std::string failure;
    std::vector<std::string> checkNotices;
};

// Reads a collision file entry by entry: GTA collision files (recognised by the
// FourCC of their first entry) and Vantrel source files (everything else, whose
// models are converted to the target axes as the batch run does).
class ColFileInspector {
public:
    using ModelHandler = std::function<void(const ColModel&, const InspectedEntry&)>;

    // Lists the file at `path`, handing every model read to `each`. A failure ends
    // the listing at the entry where it happened; it is never thrown.
    static InspectedFile inspect(const std::string& path, const ModelHandler& each);
    // The listing of one model read as the `index`th entry, with its facts.
    static InspectedEntry listed(const ColModel& model, uint32_t index, const ColEntryFacts& facts);
};
