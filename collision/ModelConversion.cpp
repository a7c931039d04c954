#include "ModelConversion.h"

#include <cstring>

#include "BoundsFitting.h"
#include "ElementConversion.h"
#include "FaceGrouping.h"

void convertModel(ColModel& model, const char* name, const VXBounds& bounds,
                  VXGeometry& geometry, const ConversionOptions& options,
                  ConversionCounts* counts)
{
    ColModel converted;
    converted.name = RsString(name);

    Vertex corners[2];
    convertVertices(corners, bounds.box.elements, 2);
    converted.boundingBox.min = corners[0];
    converted.boundingBox.max = corners[1];
    // The axis rule turns the source z into -y: the corners of a sorted source box
    // come out the wrong way round on y, and the game's line and sphere tests pass
    // no box whose minimum lies above its maximum.
    orderCorners(converted.boundingBox);
    converted.boundingSphere = convertSphere(bounds.sphere);

    // The game indexes its surface table with the material unchecked: one it does
    // not know becomes the default surface, 0; the other surface bytes stay.
    const auto& sourceSpheres = geometry.spheres;
    uint64_t unknownMaterials = 0;
    converted.spheres.allocateForOverwrite(sourceSpheres.count);
    for (uint32_t i = 0; i < sourceSpheres.count; ++i) {
        ColObject<Sphere>& sphere = converted.spheres.data[i];
        static_cast<Sphere&>(sphere) = convertSphere(sourceSpheres.data[i]);
        sphere.surface = sourceSpheres.data[i].surface;
        if (sphere.surface.material >= firstUnknownMaterial) {
            sphere.surface.material = 0;
            ++unknownMaterials;
        }
    }

    const auto& sourceBoxes = geometry.boxes;
    converted.boxes.allocateForOverwrite(sourceBoxes.count);
    for (uint32_t i = 0; i < sourceBoxes.count; ++i) {
        ColObject<Box>& box = converted.boxes.data[i];
        convertVertices(corners, sourceBoxes.data[i].elements, 2);
        box.min = corners[0];
        box.max = corners[1];
        orderCorners(box);
        box.surface = sourceBoxes.data[i].surface;
    }

    // The indices come from the source, which has no surfaces for its faces: each
    // takes the run's material (0, the default surface, unless chosen) and light.
    const auto& sourceFaces = geometry.faces;
    const ColSurface faceSurface{options.faceMaterial, 0, 0, options.faceLight};
    converted.faces.allocateForOverwrite(sourceFaces.count);
    convertFaces(converted.faces.data, sourceFaces.data, sourceFaces.count, faceSurface);

    // The vertices just read are turned where they lie and their block passes to the
    // model: one pass over memory that is still in the cache, and no second block.
    convertVerticesInPlace(geometry.vertices.data, geometry.vertices.count);
    converted.vertices.adoptBlock(geometry.vertices);

    // Lines keep their source values: the block passes to the model as read.
    converted.lines.adoptBlock(geometry.lines);

    // Bounds that are not finite are made anew whatever the options say: the game's
    // box test rejects every probe of such a model, so it would never collide.
    const bool nonFinite = fitNonFiniteBounds(converted);
    const bool grown = !nonFinite && options.fitBounds && fitBounds(converted);
    if (options.faceGroups)
        FaceGrouping::groupFaces(converted);

    // The new model takes the place of the caller's: the same result as assigning
    // it, without a second copy of every array. The old content goes with `converted`.
    model.swap(converted);
    if (counts) {
        counts->unknownSphereMaterials += unknownMaterials;
        counts->grownBounds += grown ? 1 : 0;
        counts->nonFiniteBounds += nonFinite ? 1 : 0;
    }
}
