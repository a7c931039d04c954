#include "ModelConversion.h"

#include <cstring>

#include "ElementConversion.h"

void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  VXGeometry& geometry)
{
    ColModel converted;
    converted.name = RsString(name);

    Vertex corners[2];
    convertVertices(corners, bounds.box.elements, 2);
    converted.boundingBox.min = corners[0];
    converted.boundingBox.max = corners[1];
    converted.boundingSphere = convertSphere(bounds.sphere);

    const auto& sourceSpheres = geometry.spheres;
    converted.spheres.allocateForOverwrite(sourceSpheres.count);
    for (uint32_t i = 0; i < sourceSpheres.count; ++i) {
        ColObject<Sphere>& sphere = converted.spheres.data[i];
        static_cast<Sphere&>(sphere) = convertSphere(sourceSpheres.data[i]);
        sphere.surface = sourceSpheres.data[i].surface;
    }

    const auto& sourceBoxes = geometry.boxes;
    converted.boxes.allocateForOverwrite(sourceBoxes.count);
    for (uint32_t i = 0; i < sourceBoxes.count; ++i) {
        ColObject<Box>& box = converted.boxes.data[i];
        convertVertices(corners, sourceBoxes.data[i].elements, 2);
        box.min = corners[0];
        box.max = corners[1];
        box.surface = sourceBoxes.data[i].surface;
    }

    // The indices come from the source; the surface is that of a new face, zero.
    const auto& sourceFaces = geometry.faces;
    converted.faces.allocateForOverwrite(sourceFaces.count);
    for (uint32_t i = 0; i < sourceFaces.count; ++i) {
        const Face<unsigned int>& face = sourceFaces.data[i];
        converted.faces.data[i] = ColFace{face.a, face.b, face.c, ColSurface{}};
    }

    // The vertices just read are turned where they lie and their block passes to the
    // model: one pass over memory that is still in the cache, and no second block.
    convertVerticesInPlace(geometry.vertices.data, geometry.vertices.count);
    converted.vertices.adoptBlock(geometry.vertices);

    // Lines keep their source values: the block passes to the model as read.
    converted.lines.adoptBlock(geometry.lines);

    // The new model takes the place of the caller's: the same result as assigning
    // it, without a second copy of every array. The old content goes with `converted`.
    model.swap(converted);
}
