#pragma once

// GTA collision entries built byte by byte, after the public description of the
// formats: a FourCC ("COLL", "COL2", "COL3"), the size of what follows the size
// field, a 22-byte name and a 16-bit model id, the bounds, then the sections (COL1
// counted arrays, COL2 and COL3 16-bit counts in the header and section offsets that
// count from the size field). Used by the reader and wextil-inspect tests and by the
// seed corpus of the collision-file fuzzer; like the source builder it links nothing
// of the core, so that what it writes checks the reader rather than mirrors it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

struct GTAColFixture {
    std::string name;
    uint16_t modelId = 0;
    std::array<float, 6> box = {-10, -10, -10, 10, 10, 10}; // min, max
    std::array<float, 4> sphere = {0, 0, 0, 20};            // centre, radius
    std::vector<std::array<float, 4>> spheres;              // centre, radius
    std::vector<std::array<float, 6>> boxes;                // min, max
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint32_t, 3>> faces;             // material 1, light 2 each
    uint32_t faceGroups = 0;                                // each over every face
    uint32_t shadowFaces = 0;                               // COL3 only: one shadow vertex each
};

// A COL1 entry: bounds as radius, centre, min, max; spheres as radius, centre.
inline Bytes col1Entry(const GTAColFixture& m)
{
    Bytes body;
    body.text(m.name).zeros(22 - m.name.size()).u16(m.modelId);
    body.f32(m.sphere[3]).vec(m.sphere[0], m.sphere[1], m.sphere[2]);
    body.vec(m.box[0], m.box[1], m.box[2]).vec(m.box[3], m.box[4], m.box[5]);
    body.u32(uint32_t(m.spheres.size()));
    for (const auto& s : m.spheres)
        body.f32(s[3]).vec(s[0], s[1], s[2]).surface({1, 0, 0, 2});
    body.u32(0);
    body.u32(uint32_t(m.boxes.size()));
    for (const auto& b : m.boxes)
        body.vec(b[0], b[1], b[2]).vec(b[3], b[4], b[5]).surface({1, 0, 0, 2});
    body.u32(uint32_t(m.vertices.size()));
    for (const auto& v : m.vertices)
        body.vec(v[0], v[1], v[2]);
    body.u32(uint32_t(m.faces.size()));
    for (const auto& f : m.faces)
        body.u32(f[0]).u32(f[1]).u32(f[2]).surface({1, 0, 0, 2});
    return Bytes().text("COLL").u32(uint32_t(body.size())).append(body);
}

// A COL2 or COL3 entry, laid out as the COL2 writer lays its entries out.
inline Bytes col23Entry(const GTAColFixture& m, int version)
{
    const uint32_t headerEnd = version == 3 ? 112 : 100; // bytes after the size field
    Bytes sections;
    auto offset = [&] { return uint32_t(headerEnd + sections.size() + 4); };
    uint32_t sphereOffset = 0, boxOffset = 0, vertexOffset = 0, faceOffset = 0;
    uint32_t shadowVertexOffset = 0, shadowFaceOffset = 0;
    if (!m.spheres.empty())
        sphereOffset = offset();
    for (const auto& s : m.spheres)
        sections.vec(s[0], s[1], s[2]).f32(s[3]).surface({1, 0, 0, 2});
    if (!m.boxes.empty())
        boxOffset = offset();
    for (const auto& b : m.boxes)
        sections.vec(b[0], b[1], b[2]).vec(b[3], b[4], b[5]).surface({1, 0, 0, 2});
    if (!m.faces.empty()) {
        vertexOffset = offset();
        for (const auto& v : m.vertices)
            sections.i16(int16_t(v[0] * 128)).i16(int16_t(v[1] * 128)).i16(int16_t(v[2] * 128));
        sections.padTo((sections.size() + 3) / 4 * 4);
        for (uint32_t g = 0; g < m.faceGroups; ++g)
            sections.vec(m.box[0], m.box[1], m.box[2]).vec(m.box[3], m.box[4], m.box[5])
                .u16(0).u16(uint16_t(m.faces.size() - 1));
        if (m.faceGroups)
            sections.u32(m.faceGroups);
        faceOffset = offset();
        for (const auto& f : m.faces)
            sections.u16(uint16_t(f[0])).u16(uint16_t(f[1])).u16(uint16_t(f[2])).u8(1).u8(2);
    }
    if (m.shadowFaces) {
        shadowVertexOffset = offset();
        for (uint32_t i = 0; i < m.shadowFaces; ++i)
            sections.i16(0).i16(0).i16(0);
        sections.padTo((sections.size() + 3) / 4 * 4);
        shadowFaceOffset = offset();
        for (uint32_t i = 0; i < m.shadowFaces; ++i)
            sections.u16(0).u16(0).u16(0).u8(0).u8(0);
    }
    bool any = !m.spheres.empty() || !m.boxes.empty() || !m.faces.empty();
    uint32_t flags = (any ? 2 : 0) | (m.faceGroups ? 8 : 0) | (m.shadowFaces ? 16 : 0);

    Bytes body;
    body.text(m.name).zeros(22 - m.name.size()).u16(m.modelId);
    body.vec(m.box[0], m.box[1], m.box[2]).vec(m.box[3], m.box[4], m.box[5]);
    body.vec(m.sphere[0], m.sphere[1], m.sphere[2]).f32(m.sphere[3]);
    body.u16(uint16_t(m.spheres.size())).u16(uint16_t(m.boxes.size()))
        .u16(uint16_t(m.faces.size())).u8(0).u8(0);
    body.u32(flags).u32(sphereOffset).u32(boxOffset).u32(0).u32(vertexOffset).u32(faceOffset)
        .u32(0);
    if (version == 3)
        body.u32(m.shadowFaces).u32(shadowVertexOffset).u32(shadowFaceOffset);
    body.append(sections);
    return Bytes().text(version == 3 ? "COL3" : "COL2").u32(uint32_t(body.size())).append(body);
}

// A model of each kind of section: two spheres, one box, four vertices, two faces.
inline GTAColFixture fullFixture(const std::string& name, uint16_t modelId = 7)
{
    GTAColFixture m;
    m.name = name;
    m.modelId = modelId;
    m.spheres = {{1, 2, 3, 0.5f}, {-1, -2, -3, 1}};
    m.boxes = {{-1, -1, -1, 1, 1, 1}};
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, -2.25f, 3}};
    m.faces = {{0, 1, 2}, {1, 2, 3}};
    return m;
}
