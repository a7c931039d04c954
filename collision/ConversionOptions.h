#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ModelRenames;

// What a run asks of the conversion of every model, beyond the axis rule.
struct ConversionOptions {
    // The light byte of every face: day in the low 4 bits, night in the high 4. The
    // game lights vehicles and objects standing on a face by it: 0 draws them at
    // their darkest, day and night; 0xFF is the game's own default for collision it
    // builds.
    uint8_t faceLight = 0xFF;
    // Grows a model's bounding box and sphere until they hold its vertices (as the
    // game reads them, in 1/128 m), spheres and boxes.
    bool fitBounds = false;
    // The material of every face (0 to 178: the game's surface table); the models a
    // names file gives a material take that one instead.
    uint8_t faceMaterial = 0;
    // The names file of the run: new names (and materials) for the models it names;
    // none when null.
    std::shared_ptr<const ModelRenames> renames;
    // Splits the faces of large models into face groups, which the game's sphere
    // tests use to try only the faces near a moving model.
    bool faceGroups = true;
};

// What the conversion changed so that the game reads the models right, summed over
// the models of one reader, for the batch run to tell.
struct ConversionCounts {
    // Sphere materials the game has no surface for, stored as 0.
    uint64_t unknownSphereMaterials = 0;
    // Models whose bounds were grown (with fitBounds).
    uint64_t grownBounds = 0;
    // Models written under a new name from the names file.
    uint64_t renamedModels = 0;
    // By rename of the names file, in its order: whether a model took it. Empty
    // without a names file.
    std::vector<bool> renamesUsed;
    // Models whose source bounds were not finite and were made from the geometry.
    uint64_t nonFiniteBounds = 0;
};

// San Andreas knows the surface materials 0 to 178 and indexes its surface table
// with them unchecked.
constexpr uint8_t firstUnknownMaterial = 179;
