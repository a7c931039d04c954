#include "ElementConversion.h"

#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

Vertex convertVertex(const VXVertex& source)
{
    Vertex target;
    target.x = source.x;
    target.y = -source.z;
    target.z = source.y;
    return target;
}

void convertVertices(Vertex* target, const VXVertex* source, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        target[i] = convertVertex(source[i]);
}

void convertVerticesInPlace(VXVertex* points, uint32_t n)
{
    static_assert(sizeof(Vertex) == 3 * sizeof(float) && sizeof(VXVertex) == 3 * sizeof(float),
                  "both are three floats");
    // Both records are three floats: x stays, y and z trade places with z negated.
    float* component = n ? &points->x : nullptr;
    for (uint32_t i = 0; i < n; ++i, component += 3) {
        const float y = component[1];
        component[1] = -component[2];
        component[2] = y;
    }
}

Sphere convertSphere(const VXSphere& source)
{
    Sphere target;
    target.center = convertVertex(source.center);
    target.radius = source.radius;
    return target;
}

void orderCorners(Box& box)
{
    float* low[3] = {&box.min.x, &box.min.y, &box.min.z};
    float* high[3] = {&box.max.x, &box.max.y, &box.max.z};
    for (int axis = 0; axis < 3; ++axis)
        if (*low[axis] > *high[axis])
            std::swap(*low[axis], *high[axis]);
}

void convertFaces(ColFace* target, const Face<uint32_t>* source, uint32_t n,
                  const ColSurface& surface)
{
    static_assert(sizeof(Face<uint32_t>) == 12 && sizeof(ColFace) == 16 &&
                      sizeof(ColSurface) == 4,
                  "a face is three indices, with its surface a fourth word");
    uint32_t i = 0;
#ifdef __SSE2__
    // Each face read as four words (its three indices and the next face's first),
    // the fourth replaced by the surface: every face but the last, whose fourth word
    // lies past the array.
    uint32_t surfaceBits;
    std::memcpy(&surfaceBits, &surface, sizeof surfaceBits);
    const __m128i indexLanes = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128i surfaceLane = _mm_setr_epi32(0, 0, 0, int32_t(surfaceBits));
    for (; i + 1 < n; ++i) {
        __m128i face = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        face = _mm_or_si128(_mm_and_si128(face, indexLanes), surfaceLane);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), face);
    }
#endif
    for (; i < n; ++i)
        target[i] = ColFace{source[i].a, source[i].b, source[i].c, surface};
}

uint32_t packFaces(ColFaceData* target, const ColFace* source, uint32_t n)
{
    static_assert(sizeof(ColFace) == 16 && sizeof(ColFaceData) == 8,
                  "four faces are four vector registers in and two out");
    uint32_t allIndices = 0;
    uint32_t i = 0;
#ifdef __SSE2__
    // Four faces a step: their 32-bit fields transposed to one register each (a, b,
    // c, surface), every index's low 16 bits taken as a signed value so that the
    // signed 32-to-16 pack keeps them exactly, and the 16-bit words put back face by
    // face as a, b, c, material | light << 8.
    __m128i indices = _mm_setzero_si128();
    const __m128i materialMask = _mm_set1_epi32(0xFF);
    const __m128i lightMask = _mm_set1_epi32(0xFF00);
    auto low16 = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
    for (; i + 4 <= n; i += 4) {
        const __m128i* in = reinterpret_cast<const __m128i*>(source + i);
        __m128i f0 = _mm_loadu_si128(in), f1 = _mm_loadu_si128(in + 1);
        __m128i f2 = _mm_loadu_si128(in + 2), f3 = _mm_loadu_si128(in + 3);
        __m128i t0 = _mm_unpacklo_epi32(f0, f1), t1 = _mm_unpackhi_epi32(f0, f1);
        __m128i t2 = _mm_unpacklo_epi32(f2, f3), t3 = _mm_unpackhi_epi32(f2, f3);
        __m128i a = _mm_unpacklo_epi64(t0, t2), b = _mm_unpackhi_epi64(t0, t2);
        __m128i c = _mm_unpacklo_epi64(t1, t3), surface = _mm_unpackhi_epi64(t1, t3);
        indices = _mm_or_si128(indices, _mm_or_si128(a, _mm_or_si128(b, c)));
        // The surface's bytes: material first, light last.
        __m128i m = _mm_or_si128(_mm_and_si128(surface, materialMask),
                                 _mm_and_si128(_mm_srli_epi32(surface, 16), lightMask));
        __m128i ab = _mm_packs_epi32(low16(a), low16(b)); // a0..a3 b0..b3
        __m128i cm = _mm_packs_epi32(low16(c), low16(m)); // c0..c3 m0..m3
        __m128i ac = _mm_unpacklo_epi16(ab, cm);           // a0 c0 a1 c1 ...
        __m128i bm = _mm_unpackhi_epi16(ab, cm);           // b0 m0 b1 m1 ...
        __m128i* out = reinterpret_cast<__m128i*>(target + i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(ac, bm));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ac, bm));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), indices);
    allIndices = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    for (; i < n; ++i) {
        const ColFace& face = source[i];
        allIndices |= face.a | face.b | face.c;
        target[i] = ColFaceData{static_cast<uint16_t>(face.a), static_cast<uint16_t>(face.b),
                                static_cast<uint16_t>(face.c), face.surface.material,
                                face.surface.light};
    }
    return allIndices;
}
