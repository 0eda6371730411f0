// Skinned vertex conversion: 100,000 vertices of position, group, normal and
// two texture coordinate sets, each transformed by the palette matrix its
// group selects into position, normal and the sets (the converter's fast
// path), against a plain Eigen loop doing the same transform with Affine3f.
#include "engine/gr/gr.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grmatrix.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t VERTICES = 100000;
constexpr uint32_t PALETTE = 64;
// A source vertex is 44 bytes: position at 0, group at 12, normal at 16 and the two coordinate
// sets from 28. The destination drops the group and takes 40, as SourceVertex and DestVertex spell
// out.
constexpr uint32_t SOURCE_FVF = 0x0307;
constexpr uint32_t DEST_FVF = 0x0305;

// Input for both sides: one block of source vertices, and the same palette in each side's matrix
// type, so both do the same transforms.
struct SkinData {
    std::vector<uint8_t> source;
    std::vector<GrMatrix> palette;
    std::vector<Eigen::Affine3f> eigenPalette;

    SkinData() {
        std::mt19937 rng(230);
        std::uniform_real_distribution<float> any(-1, 1);
        palette.resize(PALETTE);
        eigenPalette.resize(PALETTE);
        for (uint32_t k = 0; k < PALETTE; ++k) {
            Eigen::Quaternionf q(any(rng), any(rng), any(rng), any(rng));
            q.normalize();
            Eigen::Matrix3f r = q.toRotationMatrix();
            eigenPalette[k].setIdentity();
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    palette[k].m[i][j] = eigenPalette[k](i, j) = r(i, j);
                palette[k].m[i][3] = eigenPalette[k](i, 3) = 10 * any(rng);
            }
            // The 3 x 3 part comes from a unit quaternion, so rotation is the only flag needed; a
            // scaled palette would have to set the scale flag too.
            palette[k].flags = GR_MATRIX_ROTATION;
        }
        const uint32_t size = GrFvfGetVertexSize(SOURCE_FVF);
        source.resize(size_t(size) * VERTICES);
        for (uint32_t v = 0; v < VERTICES; ++v) {
            // Three floats for the position, three for the normal and four for the two coordinate
            // sets.
            float f[10];
            for (float& x : f)
                x = any(rng);
            // The remainder keeps each group within 0 to 63, which the peer relies on when it
            // indexes its palette.
            const uint32_t group = uint32_t(rng()) % PALETTE;
            uint8_t* p = &source[size_t(v) * size];
            std::memcpy(p, f, 12);
            std::memcpy(p + 12, &group, 4);
            // Seven floats from f[3] on, normal and then coordinates: 16 + 28 = 44 ends the vertex
            // exactly.
            std::memcpy(p + 16, f + 3, 28);
        }
    }
};

const SkinData& Data() {
    static const SkinData s_data;
    return s_data;
}

struct Ours {};
struct Peer {};

void fvf_skin(benchmark::State& state, Ours) {
    GrRegisterAll();
    const SkinData& data = Data();
    std::vector<uint8_t> dest(size_t(GrFvfGetVertexSize(DEST_FVF)) * VERTICES);
    for (auto _ : state) {
        ConvertFvf(dest.data(), 0, DEST_FVF, data.source.data(), SOURCE_FVF, VERTICES, data.palette.data(), PALETTE,
                   true);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * VERTICES));
}

struct SourceVertex {
    Eigen::Vector3f p;
    uint32_t group;
    Eigen::Vector3f n;
    Eigen::Vector2f uv[2];
};
struct DestVertex {
    Eigen::Vector3f p;
    Eigen::Vector3f n;
    Eigen::Vector2f uv[2];
};
// The raw copy below needs this: 12 + 4 + 12 + 16 = 44 with no padding, and 40 without the group.
static_assert(sizeof(SourceVertex) == 44 && sizeof(DestVertex) == 40, "the formats' layouts");

void fvf_skin(benchmark::State& state, Peer) {
    const SkinData& data = Data();
    std::vector<SourceVertex> source(VERTICES);
    std::memcpy(static_cast<void*>(source.data()), data.source.data(), data.source.size());
    std::vector<DestVertex> dest(VERTICES);
    for (auto _ : state) {
        for (uint32_t v = 0; v < VERTICES; ++v) {
            const SourceVertex& in = source[v];
            // The mask leaves groups below 64 unchanged; it doesn't itself limit them to the
            // palette's size.
            const Eigen::Affine3f& m = data.eigenPalette[in.group & 0xFF];
            DestVertex& out = dest[v];
            out.p = m * in.p;
            // A normal takes the rotation without the translation. Since the palette holds no
            // scale, it needs neither an inverse transpose nor normalizing afterwards.
            out.n = m.linear() * in.n;
            out.uv[0] = in.uv[0];
            out.uv[1] = in.uv[1];
        }
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * VERTICES));
}

}  // namespace

BENCHMARK_CAPTURE(fvf_skin, ours, Ours{});
BENCHMARK_CAPTURE(fvf_skin, peer, Peer{});
