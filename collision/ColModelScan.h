#pragma once

#include <cstdint>

#include "ColElements.h"

// The passes of the game checks over a model's two large arrays: one over the
// vertices (packing them as the game stores them and measuring how far they reach),
// one over the faces; or, for a model just written to COL2, the same two over the
// arrays as its writer stored them. Each has a plain version and, on x86, one in
// SSE2 vector instructions (part of every x86-64 processor) and, where it paid, one
// in AVX2 (twice as wide, taken when the processor has it) that give the same
// results bit for bit; packVertices, countPackedFaces, measureStored and
// countStoredFaces take the fastest the build and the processor have.
namespace ColModelScan {

// How far a model's vertices reach, as the bounds check needs it: the smallest and
// the largest component on each axis, and the largest squared distance from the
// bounding sphere's centre, each computed in floats as the check does vertex by
// vertex. Components and distances that are NaN take no part.
struct Reach {
    float low[3];
    float high[3];
    float furthestSquared;
};

// A reach that no vertex has changed yet: lows at +inf, highs at -inf, 0.
Reach noReach();

// What the face pass counts.
struct FaceCounts {
    uint32_t badIndices = 0; // an index not below the number of vertices
    uint32_t degenerate = 0; // two equal indices, or a zero cross product
};

// The n vertices as the game sees them once packed to 1/128 m fixed point (each
// component truncated toward zero, -32768 where it does not fit or is NaN), written
// to `stored` as three floats each, followed by storedPadding floats of 0 so that
// the face pass may read four floats at each vertex; returns their reach.
constexpr uint32_t storedPadding = 4;
Reach packVertices(float* stored, const Vertex* source, uint32_t n, const Vertex& centre);
Reach packVerticesScalar(float* stored, const Vertex* source, uint32_t n, const Vertex& centre);

// The reach of n vertices taken as they are (COL1 stores floats): any value.
Reach measureVertices(const Vertex* vertices, uint32_t n, const Vertex& centre);

// Counts the faces whose index is bad or that are degenerate, over vertices of any
// value; the plain pass.
FaceCounts countFacesScalar(const ColFace* faces, uint32_t n, const float* vertices,
                            uint32_t vertexCount);
// The same over vertices written by packVertices (finite, padded): a face of two
// equal indices has a zero cross product there, so the cross product alone decides.
FaceCounts countPackedFaces(const ColFace* faces, uint32_t n, const float* stored,
                            uint32_t vertexCount);

// A model's vertices and faces as a COL2 entry stores them, kept by the writer of
// the entry: the checks of a converted model read them rather than packing it a
// second time. `vertices` are followed by one vertex of zeros, so that the face pass
// may read four components at each vertex; the faces' indices are those of the
// model (a model with an index above 65535 is never written).
struct StoredGeometry {
    const FixPointVector<3, 128>* vertices = nullptr;
    uint32_t vertexCount = 0;
    const ColFaceData* faces = nullptr;
    uint32_t faceCount = 0;
};

// The reach of stored vertices: bit for bit that packVertices gives for the
// vertices they were packed from.
Reach measureStored(const FixPointVector<3, 128>* vertices, uint32_t n, const Vertex& centre);
Reach measureStoredScalar(const FixPointVector<3, 128>* vertices, uint32_t n,
                          const Vertex& centre);
// The face pass over stored faces and vertices: the counts countPackedFaces gives
// for the model they were stored from. The cross product is taken of the integer
// differences, converted to floats: the products round as those of the metre
// values, which differ from them only by a power of two, so each is zero exactly
// when the other is.
FaceCounts countStoredFaces(const ColFaceData* faces, uint32_t n,
                            const FixPointVector<3, 128>* vertices, uint32_t vertexCount);
FaceCounts countStoredFacesScalar(const ColFaceData* faces, uint32_t n,
                                  const FixPointVector<3, 128>* vertices, uint32_t vertexCount);

#ifdef __SSE2__
#define WEXTIL_SCAN_SSE2 1
Reach packVerticesSse2(float* stored, const Vertex* source, uint32_t n, const Vertex& centre);
FaceCounts countPackedFacesSse2(const ColFace* faces, uint32_t n, const float* stored,
                                uint32_t vertexCount);
Reach measureStoredSse2(const FixPointVector<3, 128>* vertices, uint32_t n, const Vertex& centre);
FaceCounts countStoredFacesSse2(const ColFaceData* faces, uint32_t n,
                                const FixPointVector<3, 128>* vertices, uint32_t vertexCount);
#endif

// GCC and Clang compile single functions for AVX2. Not on Windows, where GCC does
// not align the stack for the wider registers it may spill.
#if defined(WEXTIL_SCAN_SSE2) && defined(__GNUC__) && !defined(_WIN32)
#define WEXTIL_SCAN_AVX2 1
bool processorHasAvx2();
Reach packVerticesAvx2(float* stored, const Vertex* source, uint32_t n, const Vertex& centre);
FaceCounts countPackedFacesAvx2(const ColFace* faces, uint32_t n, const float* stored,
                                uint32_t vertexCount);
FaceCounts countStoredFacesAvx2(const ColFaceData* faces, uint32_t n,
                                const FixPointVector<3, 128>* vertices, uint32_t vertexCount);
#endif

} // namespace ColModelScan
