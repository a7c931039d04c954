#include "ColModelScan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "ElementConversion.h"

#ifdef WEXTIL_SCAN_SSE2
#include <emmintrin.h>
#endif
#ifdef WEXTIL_SCAN_AVX2
#include <immintrin.h>
#endif

namespace ColModelScan {

namespace {

constexpr float unit = 1.0f / FixPointVector<3, 128>::scale; // a power of two: exact

#if defined(WEXTIL_SCAN_SSE2) || defined(WEXTIL_SCAN_AVX2)
// Takes the lanes of the block passes into the reach: `lows` and `highs` are three
// registers of `lanes` floats each, where lane k of register r holds axis
// (r + k % 4) % 3 (in each four-lane half of a wider register), and `far` holds
// one squared distance a lane.
void foldLanes(Reach& reach, const float* lows, const float* highs, const float* far, int lanes)
{
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < lanes; ++k) {
            int axis = (r + k % 4) % 3;
            if (lows[r * lanes + k] < reach.low[axis])
                reach.low[axis] = lows[r * lanes + k];
            if (highs[r * lanes + k] > reach.high[axis])
                reach.high[axis] = highs[r * lanes + k];
        }
    for (int k = 0; k < lanes; ++k)
        if (far[k] > reach.furthestSquared)
            reach.furthestSquared = far[k];
}

#endif

// Takes one vertex into the reach. The squared distance is summed in the order of
// the check's formula, (dx² + dy²) + dz²: floats round after each step.
inline void include(Reach& reach, float x, float y, float z, const Vertex& centre)
{
    const float at[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        // Written as comparisons that fail for NaN, which then changes nothing.
        if (at[axis] < reach.low[axis])
            reach.low[axis] = at[axis];
        if (at[axis] > reach.high[axis])
            reach.high[axis] = at[axis];
    }
    float dx = x - centre.x, dy = y - centre.y, dz = z - centre.z;
    float squared = dx * dx + dy * dy + dz * dz;
    if (squared > reach.furthestSquared)
        reach.furthestSquared = squared;
}

inline void packOne(float* stored, const float* in, Reach& reach, const Vertex& centre)
{
    for (int axis = 0; axis < 3; ++axis) {
        bool clamped;
        stored[axis] = packFixPoint(in[axis], clamped) * unit;
    }
    include(reach, stored[0], stored[1], stored[2], centre);
}

void pad(float* stored, uint32_t n)
{
    for (uint32_t i = 0; i < storedPadding; ++i)
        stored[3 * size_t(n) + i] = 0;
}

} // namespace

Reach noReach()
{
    const float infinity = std::numeric_limits<float>::infinity();
    return Reach{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}, 0};
}

Reach packVerticesScalar(float* stored, const Vertex* source, uint32_t n, const Vertex& centre)
{
    Reach reach = noReach();
    for (uint32_t i = 0; i < n; ++i)
        packOne(stored + 3 * size_t(i), &source[i].x, reach, centre);
    pad(stored, n);
    return reach;
}

Reach measureVertices(const Vertex* vertices, uint32_t n, const Vertex& centre)
{
    Reach reach = noReach();
    for (uint32_t i = 0; i < n; ++i)
        include(reach, vertices[i].x, vertices[i].y, vertices[i].z, centre);
    return reach;
}

Reach measureStoredScalar(const FixPointVector<3, 128>* vertices, uint32_t n,
                          const Vertex& centre)
{
    Reach reach = noReach();
    for (uint32_t i = 0; i < n; ++i)
        include(reach, vertices[i].x * unit, vertices[i].y * unit, vertices[i].z * unit, centre);
    return reach;
}

FaceCounts countStoredFacesScalar(const ColFaceData* faces, uint32_t n,
                                  const FixPointVector<3, 128>* vertices, uint32_t vertexCount)
{
    FaceCounts counts;
    for (uint32_t i = 0; i < n; ++i) {
        const ColFaceData& face = faces[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
            ++counts.badIndices;
            continue;
        }
        const FixPointVector<3, 128>* corner[3] = {&vertices[face.a], &vertices[face.b],
                                                   &vertices[face.c]};
        float ux = float(corner[1]->x - corner[0]->x), uy = float(corner[1]->y - corner[0]->y),
              uz = float(corner[1]->z - corner[0]->z);
        float vx = float(corner[2]->x - corner[0]->x), vy = float(corner[2]->y - corner[0]->y),
              vz = float(corner[2]->z - corner[0]->z);
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nx == 0 && ny == 0 && nz == 0)
            ++counts.degenerate;
    }
    return counts;
}

FaceCounts countFacesScalar(const ColFace* faces, uint32_t n, const float* vertices,
                            uint32_t vertexCount)
{
    FaceCounts counts;
    for (uint32_t i = 0; i < n; ++i) {
        const ColFace& face = faces[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
            ++counts.badIndices;
            continue;
        }
        if (face.a == face.b || face.b == face.c || face.a == face.c) {
            ++counts.degenerate;
            continue;
        }
        const float* a = vertices + 3 * size_t(face.a);
        const float* b = vertices + 3 * size_t(face.b);
        const float* c = vertices + 3 * size_t(face.c);
        float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nx == 0 && ny == 0 && nz == 0)
            ++counts.degenerate;
    }
    return counts;
}

#ifdef WEXTIL_SCAN_SSE2

namespace {

// The reach of blocks of four vertices whose twelve components lie in three
// registers as x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3: every lane of each register
// holds one axis throughout, and the lows, highs and the centre are kept in that
// pattern.
class FourVertexReach {
public:
    explicit FourVertexReach(const Vertex& c)
        : centre{_mm_setr_ps(c.x, c.y, c.z, c.x), _mm_setr_ps(c.y, c.z, c.x, c.y),
                 _mm_setr_ps(c.z, c.x, c.y, c.z)}
    {
        const float infinity = std::numeric_limits<float>::infinity();
        for (int r = 0; r < 3; ++r)
            low[r] = _mm_set1_ps(infinity), high[r] = _mm_set1_ps(-infinity);
        furthest = _mm_setzero_ps();
    }

    void take(const __m128* p)
    {
        for (int r = 0; r < 3; ++r) {
            low[r] = _mm_min_ps(p[r], low[r]);
            high[r] = _mm_max_ps(p[r], high[r]);
        }
        __m128 d0 = _mm_sub_ps(p[0], centre[0]), d1 = _mm_sub_ps(p[1], centre[1]),
               d2 = _mm_sub_ps(p[2], centre[2]);
        __m128 s0 = _mm_mul_ps(d0, d0), s1 = _mm_mul_ps(d1, d1), s2 = _mm_mul_ps(d2, d2);
        // The squares by axis, vertex k of the block in lane k.
        __m128 x2y2x3y3 = _mm_shuffle_ps(s1, s2, _MM_SHUFFLE(2, 1, 3, 2));
        __m128 z0y0z1y1 = _mm_shuffle_ps(s0, s1, _MM_SHUFFLE(0, 1, 1, 2));
        __m128 xs = _mm_shuffle_ps(s0, x2y2x3y3, _MM_SHUFFLE(2, 0, 3, 0));
        __m128 ys = _mm_shuffle_ps(z0y0z1y1, x2y2x3y3, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 zs = _mm_shuffle_ps(z0y0z1y1, s2, _MM_SHUFFLE(3, 0, 2, 0));
        __m128 squared = _mm_add_ps(_mm_add_ps(xs, ys), zs);
        furthest = _mm_max_ps(squared, furthest);
    }

    void foldInto(Reach& reach) const
    {
        // Lane k of register r holds axis (r + k) % 3.
        alignas(16) float lows[3][4], highs[3][4], far[4];
        for (int r = 0; r < 3; ++r) {
            _mm_store_ps(lows[r], low[r]);
            _mm_store_ps(highs[r], high[r]);
        }
        _mm_store_ps(far, furthest);
        foldLanes(reach, lows[0], highs[0], far, 4);
    }

private:
    __m128 centre[3];
    __m128 low[3], high[3];
    __m128 furthest;
};

} // namespace

// Four vertices a step, in the registers of FourVertexReach.
Reach packVerticesSse2(float* stored, const Vertex* source, uint32_t n, const Vertex& centre)
{
    Reach reach = noReach();
    const uint32_t blocks = n / 4;
    if (blocks) {
        const float* in = &source->x;
        const __m128 scale = _mm_set1_ps(FixPointVector<3, 128>::scale);
        const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32768.0f);
        const __m128 step = _mm_set1_ps(unit);
        FourVertexReach blockReach(centre);
        // packFixPoint's rule in four steps: NaN and everything up to -32768 become
        // -32768 (the maximum keeps its second operand for NaN); everything from
        // 32768 up becomes 32768, whose truncation 0x8000 reads back as -32768 once
        // sign-extended from 16 bits; every other value is truncated toward zero.
        auto pack = [&](__m128 value) {
            __m128 product = _mm_min_ps(_mm_max_ps(_mm_mul_ps(value, scale), lowest), highest);
            __m128i q = _mm_cvttps_epi32(product);
            q = _mm_srai_epi32(_mm_slli_epi32(q, 16), 16);
            return _mm_mul_ps(_mm_cvtepi32_ps(q), step);
        };
        for (uint32_t block = 0; block < blocks; ++block) {
            const float* from = in + 12 * size_t(block);
            float* to = stored + 12 * size_t(block);
            __m128 p[3] = {pack(_mm_loadu_ps(from)), pack(_mm_loadu_ps(from + 4)),
                           pack(_mm_loadu_ps(from + 8))};
            _mm_storeu_ps(to, p[0]);
            _mm_storeu_ps(to + 4, p[1]);
            _mm_storeu_ps(to + 8, p[2]);
            blockReach.take(p);
        }
        blockReach.foldInto(reach);
    }
    for (uint32_t i = 4 * blocks; i < n; ++i)
        packOne(stored + 3 * size_t(i), &source[i].x, reach, centre);
    pad(stored, n);
    return reach;
}

// Eight vertices a step: their 24 components are three registers of eight 16-bit
// lanes, whose halves, widened to 32 bits, are the registers of two blocks of four
// in the pattern of FourVertexReach.
Reach measureStoredSse2(const FixPointVector<3, 128>* vertices, uint32_t n, const Vertex& centre)
{
    static_assert(sizeof(FixPointVector<3, 128>) == 6, "three 16-bit components");
    Reach reach = noReach();
    const uint32_t blocks = n / 8;
    if (blocks) {
        const int16_t* in = &vertices->x;
        const __m128 step = _mm_set1_ps(unit);
        FourVertexReach blockReach(centre);
        auto widen = [&](__m128i halfWords) {
            return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(halfWords, 16)), step);
        };
        for (uint32_t block = 0; block < blocks; ++block) {
            const __m128i* from = reinterpret_cast<const __m128i*>(in + 24 * size_t(block));
            __m128 p[6];
            for (int r = 0; r < 3; ++r) {
                __m128i eight = _mm_loadu_si128(from + r);
                p[2 * r] = widen(_mm_unpacklo_epi16(eight, eight));
                p[2 * r + 1] = widen(_mm_unpackhi_epi16(eight, eight));
            }
            blockReach.take(p);
            blockReach.take(p + 3);
        }
        blockReach.foldInto(reach);
    }
    for (uint32_t i = 8 * blocks; i < n; ++i)
        include(reach, vertices[i].x * unit, vertices[i].y * unit, vertices[i].z * unit, centre);
    return reach;
}

// One face a step: its corners are read as four floats each (the fourth, the next
// vertex's x or the padding, drops out of the test). With u = b - a and v = c - a,
// u * (v rotated by one axis) - (u rotated) * v gives the cross product's z, x and y
// from the same products as the plain pass.
namespace {

inline bool crossIsZero(__m128 u, __m128 v)
{
    __m128 uTurned = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 vTurned = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 cross = _mm_sub_ps(_mm_mul_ps(u, vTurned), _mm_mul_ps(uTurned, v));
    return (_mm_movemask_ps(_mm_cmpeq_ps(cross, _mm_setzero_ps())) & 7) == 7;
}

inline void countPackedFace(const ColFace& face, const float* stored, uint32_t vertexCount,
                            FaceCounts& counts)
{
    if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
        ++counts.badIndices;
        return;
    }
    __m128 a = _mm_loadu_ps(stored + 3 * size_t(face.a));
    __m128 u = _mm_sub_ps(_mm_loadu_ps(stored + 3 * size_t(face.b)), a);
    __m128 v = _mm_sub_ps(_mm_loadu_ps(stored + 3 * size_t(face.c)), a);
    counts.degenerate += crossIsZero(u, v);
}

// A stored vertex as four 32-bit integers: its three components and the next
// vertex's x (or the padding).
inline __m128i storedCorner(const FixPointVector<3, 128>* vertices, uint32_t i)
{
    __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&vertices[i].x));
    return _mm_srai_epi32(_mm_unpacklo_epi16(four, four), 16);
}

inline void countStoredFace(const ColFaceData& face, const FixPointVector<3, 128>* vertices,
                            uint32_t vertexCount, FaceCounts& counts)
{
    if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
        ++counts.badIndices;
        return;
    }
    __m128i a = storedCorner(vertices, face.a);
    __m128 u = _mm_cvtepi32_ps(_mm_sub_epi32(storedCorner(vertices, face.b), a));
    __m128 v = _mm_cvtepi32_ps(_mm_sub_epi32(storedCorner(vertices, face.c), a));
    counts.degenerate += crossIsZero(u, v);
}

} // namespace

FaceCounts countPackedFacesSse2(const ColFace* faces, uint32_t n, const float* stored,
                                uint32_t vertexCount)
{
    FaceCounts counts;
    for (uint32_t i = 0; i < n; ++i)
        countPackedFace(faces[i], stored, vertexCount, counts);
    return counts;
}

FaceCounts countStoredFacesSse2(const ColFaceData* faces, uint32_t n,
                                const FixPointVector<3, 128>* vertices, uint32_t vertexCount)
{
    FaceCounts counts;
    for (uint32_t i = 0; i < n; ++i)
        countStoredFace(faces[i], vertices, vertexCount, counts);
    return counts;
}

#endif

#ifdef WEXTIL_SCAN_AVX2

bool processorHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

namespace {

// Two blocks of four floats, one in each half of a wide register.
__attribute__((target("avx2"))) inline __m256 loadHalves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// How many of two faces, one in each half of `u` and `v` (their corners b and c
// less a), have a zero cross product, as in the one-face step.
__attribute__((target("avx2"))) inline uint32_t zeroCrosses(__m256 u, __m256 v)
{
    __m256 uTurned = _mm256_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
    __m256 vTurned = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
    __m256 cross = _mm256_sub_ps(_mm256_mul_ps(u, vTurned), _mm256_mul_ps(uTurned, v));
    int zero = _mm256_movemask_ps(_mm256_cmp_ps(cross, _mm256_setzero_ps(), _CMP_EQ_OQ));
    return uint32_t((zero & 0x07) == 0x07) + uint32_t((zero & 0x70) == 0x70);
}

// packFixPoint's rule as in the four-vertex step.
__attribute__((target("avx2"))) inline __m256 packEight(__m256 value)
{
    const __m256 scaled = _mm256_mul_ps(value, _mm256_set1_ps(FixPointVector<3, 128>::scale));
    const __m256 product = _mm256_min_ps(_mm256_max_ps(scaled, _mm256_set1_ps(-32768.0f)),
                                         _mm256_set1_ps(32768.0f));
    __m256i q = _mm256_cvttps_epi32(product);
    q = _mm256_srai_epi32(_mm256_slli_epi32(q, 16), 16);
    return _mm256_mul_ps(_mm256_cvtepi32_ps(q), _mm256_set1_ps(unit));
}

} // namespace

// Eight vertices a step, as two blocks of four: the first block's three registers
// of the plain vector pass in the low halves, the second's in the high halves, so
// that each lane keeps its axis and the shuffles (which stay within a half) are those
// of the four-vertex step.
__attribute__((target("avx2"))) Reach packVerticesAvx2(float* stored, const Vertex* source,
                                                       uint32_t n, const Vertex& centre)
{
    Reach reach = noReach();
    const uint32_t blocks = n / 8;
    if (blocks) {
        const float* in = &source->x;
        const __m256 centre0 = _mm256_setr_ps(centre.x, centre.y, centre.z, centre.x, centre.x,
                                              centre.y, centre.z, centre.x);
        const __m256 centre1 = _mm256_setr_ps(centre.y, centre.z, centre.x, centre.y, centre.y,
                                              centre.z, centre.x, centre.y);
        const __m256 centre2 = _mm256_setr_ps(centre.z, centre.x, centre.y, centre.z, centre.z,
                                              centre.x, centre.y, centre.z);
        const float infinity = std::numeric_limits<float>::infinity();
        __m256 low[3], high[3];
        for (int r = 0; r < 3; ++r)
            low[r] = _mm256_set1_ps(infinity), high[r] = _mm256_set1_ps(-infinity);
        __m256 furthest = _mm256_setzero_ps();
        for (uint32_t block = 0; block < blocks; ++block) {
            const float* from = in + 24 * size_t(block);
            float* to = stored + 24 * size_t(block);
            __m256 p[3];
            for (int r = 0; r < 3; ++r) {
                p[r] = packEight(loadHalves(from + 4 * r, from + 12 + 4 * r));
                _mm_storeu_ps(to + 4 * r, _mm256_castps256_ps128(p[r]));
                _mm_storeu_ps(to + 12 + 4 * r, _mm256_extractf128_ps(p[r], 1));
                low[r] = _mm256_min_ps(p[r], low[r]);
                high[r] = _mm256_max_ps(p[r], high[r]);
            }
            __m256 d0 = _mm256_sub_ps(p[0], centre0), d1 = _mm256_sub_ps(p[1], centre1),
                   d2 = _mm256_sub_ps(p[2], centre2);
            __m256 s0 = _mm256_mul_ps(d0, d0), s1 = _mm256_mul_ps(d1, d1),
                   s2 = _mm256_mul_ps(d2, d2);
            __m256 x2y2x3y3 = _mm256_shuffle_ps(s1, s2, _MM_SHUFFLE(2, 1, 3, 2));
            __m256 z0y0z1y1 = _mm256_shuffle_ps(s0, s1, _MM_SHUFFLE(0, 1, 1, 2));
            __m256 xs = _mm256_shuffle_ps(s0, x2y2x3y3, _MM_SHUFFLE(2, 0, 3, 0));
            __m256 ys = _mm256_shuffle_ps(z0y0z1y1, x2y2x3y3, _MM_SHUFFLE(3, 1, 3, 1));
            __m256 zs = _mm256_shuffle_ps(z0y0z1y1, s2, _MM_SHUFFLE(3, 0, 2, 0));
            __m256 squared = _mm256_add_ps(_mm256_add_ps(xs, ys), zs);
            furthest = _mm256_max_ps(squared, furthest);
        }
        // Lane k of register r holds axis (r + k) % 3 in each half.
        alignas(32) float lows[3][8], highs[3][8], far[8];
        for (int r = 0; r < 3; ++r) {
            _mm256_store_ps(lows[r], low[r]);
            _mm256_store_ps(highs[r], high[r]);
        }
        _mm256_store_ps(far, furthest);
        foldLanes(reach, lows[0], highs[0], far, 8);
    }
    for (uint32_t i = 8 * blocks; i < n; ++i)
        packOne(stored + 3 * size_t(i), &source[i].x, reach, centre);
    pad(stored, n);
    return reach;
}

// Two faces a step, one in each half, as in the one-face step; a pair with a bad
// index, rare, is counted face by face.
__attribute__((target("avx2"))) FaceCounts countPackedFacesAvx2(const ColFace* faces, uint32_t n,
                                                                const float* stored,
                                                                uint32_t vertexCount)
{
    static_assert(sizeof(ColFace) == 16 && offsetof(ColFace, a) == 0 &&
                      offsetof(ColFace, b) == 4 && offsetof(ColFace, c) == 8,
                  "a face's three indices come first in its 16 bytes");
    FaceCounts counts;
    uint32_t degenerate = 0;
    uint32_t i = 0;
    // The indices of both faces compared at once, unsigned (as signed, both sides
    // moved down by 2^31); the fourth word of each face is its surface.
    const __m256i bias = _mm256_set1_epi32(int32_t(0x80000000u));
    const __m256i limit = _mm256_xor_si256(_mm256_set1_epi32(int32_t(vertexCount)), bias);
    for (; i + 2 <= n; i += 2) {
        const ColFace& f = faces[i];
        const ColFace& g = faces[i + 1];
        __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&f));
        __m256i below = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(indices, bias));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(below)) & 0x77) != 0x77) {
            countPackedFace(f, stored, vertexCount, counts);
            countPackedFace(g, stored, vertexCount, counts);
            continue;
        }
        __m256 a = loadHalves(stored + 3 * size_t(f.a), stored + 3 * size_t(g.a));
        __m256 u = _mm256_sub_ps(loadHalves(stored + 3 * size_t(f.b), stored + 3 * size_t(g.b)), a);
        __m256 v = _mm256_sub_ps(loadHalves(stored + 3 * size_t(f.c), stored + 3 * size_t(g.c)), a);
        degenerate += zeroCrosses(u, v);
    }
    if (i < n)
        countPackedFace(faces[i], stored, vertexCount, counts);
    counts.degenerate += degenerate;
    return counts;
}

namespace {

// The corners of two faces at once: stored vertex i in the low half, j in the high
// half, each as four 32-bit integers as in storedCorner.
__attribute__((target("avx2"))) inline __m256i storedCorners(const FixPointVector<3, 128>* vertices,
                                                             uint32_t i, uint32_t j)
{
    uint64_t low, high;
    std::memcpy(&low, &vertices[i], sizeof low);
    std::memcpy(&high, &vertices[j], sizeof high);
    __m128i both = _mm_insert_epi64(_mm_cvtsi64_si128(int64_t(low)), int64_t(high), 1);
    return _mm256_cvtepi16_epi32(both);
}

} // namespace

// Two faces a step, one in each half, as in the one-face step; a pair with a bad
// index, rare, is counted face by face. The six indices of a pair are compared at
// once as 16-bit lanes, unsigned (as signed, both sides moved down by 2^15).
__attribute__((target("avx2"))) FaceCounts countStoredFacesAvx2(
    const ColFaceData* faces, uint32_t n, const FixPointVector<3, 128>* vertices,
    uint32_t vertexCount)
{
    FaceCounts counts;
    if (vertexCount == 0) {
        counts.badIndices = n;
        return counts;
    }
    uint32_t degenerate = 0;
    uint32_t i = 0;
    const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
    const uint32_t highest = std::min<uint32_t>(vertexCount, 65536) - 1;
    const __m128i limit = _mm_set1_epi16(int16_t(uint16_t(highest ^ 0x8000)));
    for (; i + 2 <= n; i += 2) {
        const ColFaceData& f = faces[i];
        const ColFaceData& g = faces[i + 1];
        __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f));
        __m128i beyond = _mm_cmpgt_epi16(_mm_xor_si128(pair, bias), limit);
        // The bytes of each face's three indices; its surface is the fourth lane.
        if (_mm_movemask_epi8(beyond) & 0x3F3F) {
            countStoredFace(f, vertices, vertexCount, counts);
            countStoredFace(g, vertices, vertexCount, counts);
            continue;
        }
        __m256i a = storedCorners(vertices, f.a, g.a);
        __m256 u = _mm256_cvtepi32_ps(_mm256_sub_epi32(storedCorners(vertices, f.b, g.b), a));
        __m256 v = _mm256_cvtepi32_ps(_mm256_sub_epi32(storedCorners(vertices, f.c, g.c), a));
        degenerate += zeroCrosses(u, v);
    }
    if (i < n)
        countStoredFace(faces[i], vertices, vertexCount, counts);
    counts.degenerate += degenerate;
    return counts;
}

#endif

Reach packVertices(float* stored, const Vertex* source, uint32_t n, const Vertex& centre)
{
#ifdef WEXTIL_SCAN_AVX2
    if (processorHasAvx2())
        return packVerticesAvx2(stored, source, n, centre);
#endif
#ifdef WEXTIL_SCAN_SSE2
    return packVerticesSse2(stored, source, n, centre);
#else
    return packVerticesScalar(stored, source, n, centre);
#endif
}

FaceCounts countPackedFaces(const ColFace* faces, uint32_t n, const float* stored,
                            uint32_t vertexCount)
{
#ifdef WEXTIL_SCAN_AVX2
    if (processorHasAvx2())
        return countPackedFacesAvx2(faces, n, stored, vertexCount);
#endif
#ifdef WEXTIL_SCAN_SSE2
    return countPackedFacesSse2(faces, n, stored, vertexCount);
#else
    return countFacesScalar(faces, n, stored, vertexCount);
#endif
}

Reach measureStored(const FixPointVector<3, 128>* vertices, uint32_t n, const Vertex& centre)
{
#ifdef WEXTIL_SCAN_SSE2
    return measureStoredSse2(vertices, n, centre);
#else
    return measureStoredScalar(vertices, n, centre);
#endif
}

FaceCounts countStoredFaces(const ColFaceData* faces, uint32_t n,
                            const FixPointVector<3, 128>* vertices, uint32_t vertexCount)
{
#ifdef WEXTIL_SCAN_AVX2
    if (processorHasAvx2())
        return countStoredFacesAvx2(faces, n, vertices, vertexCount);
#endif
#ifdef WEXTIL_SCAN_SSE2
    return countStoredFacesSse2(faces, n, vertices, vertexCount);
#else
    return countStoredFacesScalar(faces, n, vertices, vertexCount);
#endif
}

} // namespace ColModelScan
