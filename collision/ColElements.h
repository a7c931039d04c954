#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Target-side collision records (GTA axes). Each record's memory image is its
// stored form: counted arrays read and write them as raw blocks, so the sizes and
// offsets below are file layout, checked at compile time.

// x, y, z: float32 at 0, 4, 8.
struct Vertex {
    float x = 0, y = 0, z = 0;
};

// center at 0, radius at 12.
struct Sphere {
    Vertex center;
    float radius = 0;
};

// min at 0, max at 12. The conversion orders the corners (orderCorners); a box
// read from elsewhere may have them either way.
struct Box {
    Vertex min;
    Vertex max;
};

// material, flag, brightness, light: one byte each; copied as one unit.
struct ColSurface {
    uint8_t material = 0;
    uint8_t flag = 0;
    uint8_t brightness = 0;
    uint8_t light = 0;
};

// The fields of T followed by the surface.
template <typename T>
struct ColObject : T {
    ColSurface surface;
};

// a, b, c: vertex indices at 0, 4, 8; surface at 12. A new face has a zero surface
// and indices that its creator fills in.
struct ColFace {
    uint32_t a, b, c;
    ColSurface surface;
};

// A COL2 triangle: 16-bit indices at 0, 2, 4; material at 6, light at 7.
struct ColFaceData {
    uint16_t a, b, c;
    uint8_t material;
    uint8_t light;
};

// Bounding box of a run of faces: min at 0, max at 12, startFace at 24, endFace at 26.
struct FaceGroup {
    Vertex min;
    Vertex max;
    uint16_t startFace, endFace;
};

// A segment, same layout in the source file and in memory: start at 0, end at 12.
struct Line {
    Vertex start;
    Vertex end;
};

// A point in 16-bit fixed point with Scale units per 1.0.
template <unsigned Components, unsigned Scale>
struct FixPointVector;

template <unsigned Scale>
struct FixPointVector<3, Scale> {
    static constexpr float scale = float(Scale);
    int16_t x, y, z;
};

static_assert(sizeof(Vertex) == 12, "Vertex is 12 bytes");
static_assert(sizeof(Sphere) == 16 && offsetof(Sphere, radius) == 12, "Sphere layout");
static_assert(sizeof(Box) == 24 && offsetof(Box, max) == 12, "Box layout");
static_assert(sizeof(ColSurface) == 4, "ColSurface is 4 bytes");
static_assert(sizeof(ColObject<Sphere>) == 20, "ColObject<Sphere> is 20 bytes");
static_assert(sizeof(ColObject<Box>) == 28, "ColObject<Box> is 28 bytes");
static_assert(sizeof(ColFace) == 16 && offsetof(ColFace, surface) == 12, "ColFace layout");
static_assert(sizeof(ColFaceData) == 8 && offsetof(ColFaceData, material) == 6 &&
                  offsetof(ColFaceData, light) == 7,
              "ColFaceData layout");
static_assert(sizeof(FaceGroup) == 28 && offsetof(FaceGroup, startFace) == 24 &&
                  offsetof(FaceGroup, endFace) == 26,
              "FaceGroup layout");
static_assert(sizeof(Line) == 24 && offsetof(Line, end) == 12, "Line layout");
static_assert(sizeof(FixPointVector<3, 128>) == 6, "FixPointVector<3, 128> is 6 bytes");
static_assert(std::is_trivially_copyable<ColObject<Box>>::value &&
                  std::is_trivially_copyable<FaceGroup>::value,
              "records are copied as raw bytes");
