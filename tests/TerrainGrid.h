#pragma once

// A terrain of the source format for the tests: a square grid of vertices with two
// faces a cell, as collision editors and exporters list them (row by row).

#include <cstdint>
#include <string>

#include "SourceFileBuilder.h"

// `side` by `side` vertices `spacing` metres apart on the source's x and z (y is up
// there), starting at `origin` on both, with heights of 0, 0.25 and 0.5 m. Values
// that are whole numbers of 1/128 m are stored exactly. The bounds are left zero.
inline SourceModel terrainGrid(const std::string& name, uint32_t side, float spacing,
                               float origin = 0)
{
    SourceModel model;
    model.name = name;
    for (uint32_t i = 0; i < side; ++i)
        for (uint32_t j = 0; j < side; ++j)
            model.vertices.push_back({origin + spacing * float(i), 0.25f * float((i * j) % 3),
                                      origin + spacing * float(j)});
    for (uint32_t i = 0; i + 1 < side; ++i)
        for (uint32_t j = 0; j + 1 < side; ++j) {
            const uint32_t corner = i * side + j;
            model.faces.push_back({corner, corner + 1, corner + side});
            model.faces.push_back({corner + 1, corner + side + 1, corner + side});
        }
    return model;
}
