// Particle cloud geometry: one billboard per live particle, written straight
// into the device's buffers, sorted back to front for blending materials.
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/effects/grcloud.h"

#include <cmath>
#include <utility>

namespace {

// Draw flags of blending materials (bits 17 to 19).
constexpr uint32_t DRAW_BLEND_MASK = 0xE0000;
// The smaller part is sorted first, so each deferred range at least halves what remains. 32
// entries therefore cover any count an int32_t can hold.
constexpr uint32_t SORT_STACK = 32;

// Flat-quad corners: (0.5 cos(i 22.5 deg), -0.5 sin(i 22.5 deg)), exact on the axes.
constexpr float C1 = 0.46193977f, S1 = 0.19134172f, H = 0.35355339f;
// Four entries make a quarter turn, so a quad takes its corners from entries rotation, + 4, + 8
// and + 12, wrapped at 16.
constexpr float ROTATIONS[16][2] = {
    {0.5f, 0},  {C1, -S1}, {H, -H},  {S1, -C1}, {0, -0.5f}, {-S1, -C1}, {-H, -H}, {-C1, -S1},
    {-0.5f, 0}, {-C1, S1}, {-H, H},  {-S1, C1}, {0, 0.5f},  {S1, C1},   {H, H},   {C1, S1},
};

// In the order of the quad corners: top left, top right, bottom right, bottom left. The two orders
// must change together.
constexpr float QUAD_UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Runs past 0 to 1 so that the whole texture lands on the square inside the triangle. Across the
// corners u = 0.5 + x and v = 0.5 - y, so x and y from -0.5 to 0.5 cover it once.
constexpr float TRIANGLE_UV[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};

// Scratch for the sort, shared by all clouds so that its memory is reused between draws. Two
// threads must not sort at the same time.
std::vector<float> s_keys;

// The nearest whole number of a non-negative value, at most limit (ages and
// rates come from model files; NaN gives 0).
uint32_t NearestIndex(float value, uint32_t limit) {
    // Written as a negated test because a comparison with NaN is false; value <= 0 would let NaN
    // through.
    if (!(value > 0))
        return 0;
    // Compared before converting, so infinity and values too large for an integer never reach the
    // rounding.
    if (value >= float(limit))
        return limit;
    return MathRoundToUnsigned(value);
}

// Descending by key, in place: middle element as the pivot, the larger part
// deferred on a fixed stack and the smaller sorted next.
void SortByKey(std::vector<GrCloudParticle>& ps, std::vector<float>& keys) {
    struct Range {
        int32_t lo, hi;
    };
    Range stack[SORT_STACK];
    uint32_t depth = 0;
    // hi is inclusive. An empty array gives hi = -1, which the length test below treats as
    // finished.
    Range r = {0, int32_t(ps.size()) - 1};
    auto swap = [&](int32_t a, int32_t b) {
        std::swap(ps[size_t(a)], ps[size_t(b)]);
        std::swap(keys[size_t(a)], keys[size_t(b)]);
    };
    for (;;) {
        if (r.hi - r.lo < 1) {
            if (!depth)
                return;
            r = stack[--depth];
            continue;
        }
        // Parks the pivot at the front, out of the way of both scans. Taking the middle splits an
        // already ordered array evenly, which is likely when the last draw left it sorted.
        swap(r.lo, r.lo + (r.hi - r.lo) / 2);
        const float pivot = keys[size_t(r.lo)];
        int32_t i = r.lo + 1, j = r.hi;
        for (;;) {
            // Larger keys belong on the left. For 3, 1, 2 with pivot 3, i stops at once on 1 and j
            // runs down to the pivot, leaving 1, 2 as the right part.
            while (i <= j && keys[size_t(i)] >= pivot)
                ++i;
            while (j > r.lo && keys[size_t(j)] <= pivot)
                --j;
            if (i >= j)
                break;
            // Both scans move past the pair they exchanged, which they would
            // do anyway for keys that compare; keys that do not (not a
            // number) must not hold them in place.
            swap(i++, j--);
        }
        // j ends on the last key that belongs left of the split, so this puts the pivot in its
        // final place and neither part includes it again.
        swap(r.lo, j);
        Range left = {r.lo, j - 1}, right = {j + 1, r.hi};
        if (left.hi - left.lo > right.hi - right.lo)
            std::swap(left, right);
        // left is now the smaller part; the larger waits (the smaller half
        // of each split keeps the stack within log2 of the count).
        ASSERT(depth < SORT_STACK);
        stack[depth++] = right;
        r = left;
    }
}

}  // namespace

// Turns the live particles into vertices already carried through the world matrix, which is what
// *transformed reports. The caller must size both buffers from GetVertexCount and GetIndexCount,
// and no particle may be added or removed in between. Blending flags reorder m_particleArray
// itself, so the new order outlasts the draw.
void CGrCloud::OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount,
                              uint16_t* indexDest, const GrMatrix* matrices, const float* viewMatrices,
                              uint32_t* transformed, uint32_t drawFlags) {
    const bool quads = m_flags & GR_CLOUD_QUAD_GEOMETRY;
    const uint32_t count = uint32_t(m_particleArray.size());
    ASSERT_MSG(destFvf == CloudVertex::Fvf, "vertexFvf == CloudVertex::Fvf");
    ASSERT_MSG(vertexCount == (quads ? 4 : 3) * count,
               "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
               "m_particleArray.Count())");
    ASSERT_MSG(indexCount == (quads ? 6 * count : 0),
               "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *transformed = 1;
    // Nothing to write, and the matrices have not been read yet.
    if (!count)
        return;
    const float* m = &matrices[0].m[0][0];
    GrMatrix view;
    IGrFxViewFromDevice(&view, viewMatrices);
    const float* v = &view.m[0][0];

    if ((drawFlags & DRAW_BLEND_MASK) && count >= 2) {
        // The view direction carried into the particles' space.
        const GrVector3 d = {m[0] * v[8] + m[4] * v[9] + m[8] * v[10], m[1] * v[8] + m[5] * v[9] + m[9] * v[10],
                             m[2] * v[8] + m[6] * v[9] + m[10] * v[10]};
        s_keys.resize(count);
        for (uint32_t q = 0; q < count; ++q) {
            const GrVector3& p = m_particleArray[q].position;
            s_keys[q] = p.x * d.x + p.y * d.y + p.z * d.z;
        }
        SortByKey(m_particleArray, s_keys);
    }

    // The length of the first row stands for the scale of the whole world matrix, so a matrix that
    // scales its axes differently sizes billboards by that row. The root is a fast approximation.
    float s = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    MathFastSqrt(&s);
    // The colour table must hold at least one entry, or this wraps round to a huge index.
    const uint32_t last = uint32_t(m_colorTable.size()) - 1;
    const bool scaled = !m_scaleTable.empty();
    auto* out = static_cast<CloudVertex*>(dest);
    auto tableIndex = [&](const GrCloudParticle& q) {
        // One index serves both tables, so a shorter scale table limits the colour as well.
        uint32_t i = NearestIndex(q.age * m_tableRate, last);
        return scaled && i >= m_scaleTable.size() ? uint32_t(m_scaleTable.size()) - 1 : i;
    };
    auto centre = [&](const GrVector3& p) {
        return GrVector3{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                         m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    };
    auto colorOf = [&](uint32_t i) {
        const uint32_t color = m_colorTable[i];
        return (drawFlags & GR_DRAW_HALF_COLOR) ? IGrFxHalveColor(color) : color;
    };

    if (quads) {
        GrVector3 facing[4];
        if (!(m_flags & GR_CLOUD_FLAT_QUADS)) {
            const float h = s / 2;
            const GrVector3 corners[4] = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
            // The corners are laid out in camera space and turned back through the view, which
            // keeps the quads parallel to the screen. One set serves all particles; only centre
            // and size differ.
            for (uint32_t j = 0; j < 4; ++j)
                GrMatrixUntransformVector(&facing[j], &view, &corners[j]);
        }
        for (uint32_t q = 0; q < count; ++q) {
            const GrCloudParticle& p = m_particleArray[q];
            const uint32_t i = tableIndex(p);
            const GrVector3 c = centre(p.position);
            const uint32_t color = colorOf(i);
            const float size = scaled ? m_scaleTable[i] : m_particleSize;
            GrVector3 offsets[4];
            if (m_flags & GR_CLOUD_FLAT_QUADS) {
                for (uint32_t j = 0; j < 4; ++j) {
                    // The mask wraps past the end of the table: rotation 13 gives entries 13, 1, 5
                    // and 9.
                    const float* r = ROTATIONS[(p.rotation + 4 * j) & 15];
                    offsets[j] = {s * r[0], s * r[1], 0};
                }
            } else {
                std::copy(facing, facing + 4, offsets);
            }
            const float* uv = &QUAD_UV[0][0];
            if (m_flipbook) {
                const GrCloudFlipbook& f = *m_flipbook;
                // Added in 64 bits so a large start cell cannot overflow. With 10 frames a second,
                // start cell 2 and 4 frames, age 0.1 gives (1 + 2) % 4 = 3. frameCount must not be
                // 0.
                const uint64_t frame =
                    (uint64_t(NearestIndex(f.framesPerSecond * p.age, 0x3FFFFF)) + f.startCell) % f.frameCount;
                uv = &f.uv[size_t(frame) * 8];
            }
            for (uint32_t j = 0; j < 4; ++j)
                out[4 * q + j] = {c.x + offsets[j].x * size, c.y + offsets[j].y * size, c.z + offsets[j].z * size,
                                  color,                     uv[2 * j],                  uv[2 * j + 1]};
            // Holds only while 4 * q + 3 fits in 16 bits, which is why emission is capped.
            const auto b = uint16_t(4 * q);
            // Two triangles sharing the diagonal from b + 1 to b + 3; the second quad gets 4, 5,
            // 7, 7, 5, 6.
            const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 1),
                                     uint16_t(b + 2)};
            std::copy(tri, tri + 6, indexDest + 6 * size_t(q));
        }
        return;
    }

    // Without a scale table all particles share one size, so it is folded into the corners once.
    // With one, the corners stay at unit size and each particle multiplies them.
    const float r = scaled ? s : m_particleSize * s;
    const GrVector3 corners[3] = {{0, 1.5f * r, 0}, {r, -0.5f * r, 0}, {-r, -0.5f * r, 0}};
    GrVector3 offsets[3];
    for (uint32_t j = 0; j < 3; ++j)
        GrMatrixUntransformVector(&offsets[j], &view, &corners[j]);
    for (uint32_t q = 0; q < count; ++q) {
        const GrCloudParticle& p = m_particleArray[q];
        const uint32_t i = tableIndex(p);
        const GrVector3 c = centre(p.position);
        const uint32_t color = colorOf(i);
        const float size = scaled ? m_scaleTable[i] : 1;
        for (uint32_t j = 0; j < 3; ++j) {
            const GrVector3 o = scaled ? GrVector3{offsets[j].x * size, offsets[j].y * size, offsets[j].z * size}
                                       : offsets[j];
            // Three vertices in sequence per particle and no indices, matching the index count of
            // 0 asserted above.
            out[3 * q + j] = {c.x + o.x, c.y + o.y, c.z + o.z, color, TRIANGLE_UV[j][0], TRIANGLE_UV[j][1]};
        }
    }
}
