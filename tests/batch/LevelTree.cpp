#include "LevelTree.h"

#include <algorithm>

namespace {

template <typename T>
void append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

} // namespace

SourceModel cleanModel(const std::string& name)
{
    SourceModel model;
    model.name = name;
    model.spheres = 1;
    // The axis rule takes (x, y, z) to (x, -z, y): these corners become (-1, -1, -1)
    // and (1, 1, 1).
    const float bounds[10] = {0, 0, 0, 2, -1, -1, 1, 1, 1, -1};
    std::copy(bounds, bounds + 10, model.bounds);
    return model;
}

std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit)
{
    std::vector<uint8_t> bytes;
    append(bytes, limit);
    for (const SourceModel& model : models) {
        // The name in whole 4-byte groups, the last one holding the terminating zero.
        std::string name = model.name;
        name.push_back('\0');
        while (name.size() % 4)
            name.push_back('\0');
        bytes.insert(bytes.end(), name.begin(), name.end());

        append(bytes, model.bounds);
        append(bytes, model.spheres);
        for (uint32_t i = 0; i < model.spheres; ++i) {
            const float sphere[4] = {0, 0, 0, 1};
            append(bytes, sphere);
            append(bytes, uint32_t(0));
        }
        append(bytes, uint32_t(0)); // lines
        append(bytes, model.boxes);
        for (uint32_t i = 0; i < model.boxes; ++i) {
            const float box[6] = {0, 0, 0, 1, 1, 1};
            append(bytes, box);
            append(bytes, uint32_t(0));
        }
        append(bytes, uint32_t(model.vertices.size()));
        for (const SourceVertex& vertex : model.vertices)
            append(bytes, vertex);
        append(bytes, uint32_t(model.faceIndices.size() / 3));
        for (uint32_t index : model.faceIndices)
            append(bytes, index);
    }
    return bytes;
}
