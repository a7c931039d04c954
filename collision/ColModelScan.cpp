#include "ColModelScan.h"

#include <limits>

#include "ElementConversion.h"

#ifdef WEXTIL_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace ColModelScan {

namespace {

constexpr float unit = 1.0f / FixPointVector<3, 128>::scale; // a power of two: exact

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

// Four vertices a step: their twelve components lie in three registers as
// x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3, so every lane of each register holds
// one axis throughout, and the lows, highs and the centre are kept in that pattern.
Reach packVerticesSse2(float* stored, const Vertex* source, uint32_t n, const Vertex& centre)
{
    Reach reach = noReach();
    const uint32_t blocks = n / 4;
    if (blocks) {
        const float* in = &source->x;
        const __m128 scale = _mm_set1_ps(FixPointVector<3, 128>::scale);
        const __m128 lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32768.0f);
        const __m128 step = _mm_set1_ps(unit);
        const __m128 centre0 = _mm_setr_ps(centre.x, centre.y, centre.z, centre.x);
        const __m128 centre1 = _mm_setr_ps(centre.y, centre.z, centre.x, centre.y);
        const __m128 centre2 = _mm_setr_ps(centre.z, centre.x, centre.y, centre.z);
        const float infinity = std::numeric_limits<float>::infinity();
        __m128 low[3], high[3];
        for (int r = 0; r < 3; ++r)
            low[r] = _mm_set1_ps(infinity), high[r] = _mm_set1_ps(-infinity);
        __m128 furthest = _mm_setzero_ps();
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
            for (int r = 0; r < 3; ++r) {
                low[r] = _mm_min_ps(p[r], low[r]);
                high[r] = _mm_max_ps(p[r], high[r]);
            }
            __m128 d0 = _mm_sub_ps(p[0], centre0), d1 = _mm_sub_ps(p[1], centre1),
                   d2 = _mm_sub_ps(p[2], centre2);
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
        // Lane k of register r holds axis (r + k) % 3.
        alignas(16) float lows[3][4], highs[3][4], far[4];
        for (int r = 0; r < 3; ++r) {
            _mm_store_ps(lows[r], low[r]);
            _mm_store_ps(highs[r], high[r]);
        }
        _mm_store_ps(far, furthest);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) {
                int axis = (r + k) % 3;
                if (lows[r][k] < reach.low[axis])
                    reach.low[axis] = lows[r][k];
                if (highs[r][k] > reach.high[axis])
                    reach.high[axis] = highs[r][k];
            }
        for (float squared : far)
            if (squared > reach.furthestSquared)
                reach.furthestSquared = squared;
    }
    for (uint32_t i = 4 * blocks; i < n; ++i)
        packOne(stored + 3 * size_t(i), &source[i].x, reach, centre);
    pad(stored, n);
    return reach;
}

// One face a step: its corners are read as four floats each (the fourth, the next
// vertex's x or the padding, drops out of the test). With u = b - a and v = c - a,
// u * (v rotated by one axis) - (u rotated) * v gives the cross product's z, x and y
// from the same products as the plain pass.
FaceCounts countPackedFacesSse2(const ColFace* faces, uint32_t n, const float* stored,
                                uint32_t vertexCount)
{
    FaceCounts counts;
    const __m128 zero = _mm_setzero_ps();
    uint32_t degenerate = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ColFace& face = faces[i];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
            ++counts.badIndices;
            continue;
        }
        __m128 a = _mm_loadu_ps(stored + 3 * size_t(face.a));
        __m128 u = _mm_sub_ps(_mm_loadu_ps(stored + 3 * size_t(face.b)), a);
        __m128 v = _mm_sub_ps(_mm_loadu_ps(stored + 3 * size_t(face.c)), a);
        __m128 uTurned = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
        __m128 vTurned = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
        __m128 cross = _mm_sub_ps(_mm_mul_ps(u, vTurned), _mm_mul_ps(uTurned, v));
        degenerate += (_mm_movemask_ps(_mm_cmpeq_ps(cross, zero)) & 7) == 7;
    }
    counts.degenerate = degenerate;
    return counts;
}

#endif

Reach packVertices(float* stored, const Vertex* source, uint32_t n, const Vertex& centre)
{
#ifdef WEXTIL_SCAN_SSE2
    return packVerticesSse2(stored, source, n, centre);
#else
    return packVerticesScalar(stored, source, n, centre);
#endif
}

FaceCounts countPackedFaces(const ColFace* faces, uint32_t n, const float* stored,
                            uint32_t vertexCount)
{
#ifdef WEXTIL_SCAN_SSE2
    return countPackedFacesSse2(faces, n, stored, vertexCount);
#else
    return countFacesScalar(faces, n, stored, vertexCount);
#endif
}

} // namespace ColModelScan
