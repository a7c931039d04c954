/*
 * Fills a model's five arrays from the stream in turn, checking emptiness only after a load.
 */
#include "VXGeometry.h"

#include "serial/RsErrors.h"

VXGeometry::VXGeometry(RsInStream& in, uint8_t n, const char* modelName)
{
    // Stream order; `boxes` must stay at index 2 for n = 1 to refuse it.
    PtrArray<SerializableContainer> parts{&spheres, &lines, &boxes, &vertices, &faces};
    for (uint32_t i = 0; i < parts.count; ++i) {
        parts.data[i]->loadCounted(in);
        if (i == uint32_t(n) + 1 && parts.data[i]->byteSize() != 0) {
            if (parts.data[i] == &boxes)
                throwBoxesNotSupported(modelName, boxes.count);
            // Reached for lines with n = 0, vertices with 2, faces with 3.
            throwNotSupported();
        }
    }
}
