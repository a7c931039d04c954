#include "ModelConversion.h"

#include <cstring>

#include "ElementConversion.h"

void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  const VXGeometry& geometry)
{
    ColModel converted;
    converted.name = RsString(name);

    Vertex corners[2];
    convertVertices(corners, bounds.box.elements, 2);
    converted.boundingBox.min = corners[0];
    converted.boundingBox.max = corners[1];
    converted.boundingSphere = convertSphere(bounds.sphere);

    const auto& sourceSpheres = geometry.spheres;
    converted.spheres.allocate(sourceSpheres.count, nullptr);
    for (uint32_t i = 0; i < sourceSpheres.count; ++i) {
        ColObject<Sphere>& sphere = converted.spheres.data[i];
        static_cast<Sphere&>(sphere) = convertSphere(sourceSpheres.data[i]);
        sphere.surface = sourceSpheres.data[i].surface;
    }

    const auto& sourceBoxes = geometry.boxes;
    converted.boxes.allocate(sourceBoxes.count, nullptr);
    for (uint32_t i = 0; i < sourceBoxes.count; ++i) {
        ColObject<Box>& box = converted.boxes.data[i];
        convertVertices(corners, sourceBoxes.data[i].elements, 2);
        box.min = corners[0];
        box.max = corners[1];
        box.surface = sourceBoxes.data[i].surface;
    }

    // A new ColFace has a zero surface; only the indices come from the source.
    const auto& sourceFaces = geometry.faces;
    converted.faces.allocate(sourceFaces.count, nullptr);
    for (uint32_t i = 0; i < sourceFaces.count; ++i) {
        converted.faces.data[i].a = sourceFaces.data[i].a;
        converted.faces.data[i].b = sourceFaces.data[i].b;
        converted.faces.data[i].c = sourceFaces.data[i].c;
    }

    converted.vertices.allocate(geometry.vertices.count, nullptr);
    convertVertices(converted.vertices.data, geometry.vertices.data, geometry.vertices.count);

    // Lines keep their source values: one block copy, no axis rule.
    converted.lines.allocate(geometry.lines.count, geometry.lines.data);

    // The new model takes the place of the caller's: the same result as assigning
    // it, without a second copy of every array. The old content goes with `converted`.
    model.swap(converted);
}
