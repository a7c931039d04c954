#include "ColFileInspector.h"

#include <memory>

#include "sourcefile/SourceFile.h"
#include "collision/VXColFileReader.h"
#include "serial/RsFileStream.h"
#include "serial/RsString.h"

namespace {

bool startsWithGtaEntry(RsInStream& stream)
{
    uint8_t fourCC[4] = {};
    if (stream.remaining() < 4)
        return false;
    stream.read(fourCC, 4);
    stream.seek(0);
    return GTAColFileReader::versionOf(fourCC) != 0;
}

} // namespace

InspectedFile ColFileInspector::inspect(const std::string& path, const ModelHandler& each)
{
    InspectedFile file;
    file.path = path;
    uint32_t entryStart = 0;
    try {
        // Opened as the batch run opens its sources: a named pipe or a device is
        // refused at once instead of blocking or reading for ever.
        RsFileInStream stream(openSourceFile(path), path.c_str());
        file.opened = true;
        // An empty file is what the batch run writes for a source without models:
        // a GTA collision file with no entries.
        file.gtaFormat = stream.size() == 0 || startsWithGtaEntry(stream);
        std::unique_ptr<ColFileReader> reader;
        if (file.gtaFormat)
            reader = std::make_unique<GTAColFileReader>(stream);
        else {
            // Models with boxes are listed like any other; the command warns that the
            // batch run refuses them.
            auto source = std::make_unique<VXColFileReader>(stream);
            source->refuseBoxes = false;
            reader = std::move(source);
        }
        ColModel model;
        entryStart = stream.tell();
        while (reader->readNext(model)) {
            ColEntryFacts facts{0, 0, entryStart, stream.tell() - entryStart};
            if (file.gtaFormat)
                facts = static_cast<GTAColFileReader&>(*reader).facts();
            file.entries.push_back(listed(model, uint32_t(file.entries.size()), facts));
            each(model, file.entries.back());
            entryStart = stream.tell();
        }
    } catch (const RsString& error) {
        file.damaged = true;
        file.failureOffset = entryStart;
        file.failure = error.c_str();
    } catch (const std::bad_alloc&) {
        file.damaged = true;
        file.failureOffset = entryStart;
        file.failure = "out of memory";
    }
    return file;
}

InspectedEntry ColFileInspector::listed(const ColModel& model, uint32_t index,
                                        const ColEntryFacts& facts)
{
    InspectedEntry entry;
    entry.index = index;
    entry.facts = facts;
    entry.name = model.name.c_str();
    entry.spheres = model.spheres.count;
    entry.boxes = model.boxes.count;
    entry.vertices = model.vertices.count;
    entry.faces = model.faces.count;
    entry.faceGroups = model.faceGroups.count;
    entry.boundingBox = model.boundingBox;
    entry.boundingSphere = model.boundingSphere;
    return entry;
}
