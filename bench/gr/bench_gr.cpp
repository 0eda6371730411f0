// Matrix products and inverses of the graphics front end against Eigen's
// Affine3f on the same matrices, and the frustum test of 100,000 bounds
// against a plain loop that tests each box against the same five planes.
#include "engine/gr/transform/grbound.h"
#include "engine/gr/transform/grmatrix.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr size_t COUNT = 1024;

// Rotations with a uniform scale and a translation: what models and cameras
// hold, and what both inverses accept.
std::vector<GrMatrix> Matrices(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(-1, 1);
    std::vector<GrMatrix> out(COUNT);
    for (GrMatrix& m : out) {
        Eigen::Quaternionf q(any(rng), any(rng), any(rng), any(rng));
        q.normalize();
        Eigen::Matrix3f r = q.toRotationMatrix() * (1.5f + any(rng));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m.m[i][j] = r(i, j);
            m.m[i][3] = 100 * any(rng);
        }
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return out;
}

std::vector<Eigen::Affine3f> AsEigen(const std::vector<GrMatrix>& in) {
    std::vector<Eigen::Affine3f> out(in.size());
    for (size_t k = 0; k < in.size(); ++k) {
        out[k].setIdentity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                out[k](i, j) = in[k].m[i][j];
    }
    return out;
}

struct Ours {};
struct Peer {};

void Multiply(benchmark::State& state, Ours) {
    std::vector<GrMatrix> a = Matrices(1), b = Matrices(2), out(COUNT);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i)
            GrMatrixMultiply(&out[i], &a[i], &b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

void Multiply(benchmark::State& state, Peer) {
    std::vector<Eigen::Affine3f> a = AsEigen(Matrices(1)), b = AsEigen(Matrices(2)), out(COUNT);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i)
            out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

// The general inverse (Eigen: an affine inverse, which inverts the 3 x 3
// part). Both invert their matrices in place, so each pass undoes the last.
void Invert(benchmark::State& state, Ours) {
    std::vector<GrMatrix> out = Matrices(3);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i)
            GrMatrixInvert(&out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

void Invert(benchmark::State& state, Peer) {
    std::vector<Eigen::Affine3f> out = AsEigen(Matrices(3));
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i)
            out[i] = out[i].inverse(Eigen::Affine);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

// The rigid inverse. Eigen's isometry inverse assumes no scale at all, so the
// peer divides the transpose by the squared scale as ours does.
void InvertRigid(benchmark::State& state, Ours) {
    std::vector<GrMatrix> out = Matrices(4);
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i)
            GrMatrixInvertRigid(&out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

void InvertRigid(benchmark::State& state, Peer) {
    std::vector<Eigen::Affine3f> out = AsEigen(Matrices(4));
    for (auto _ : state) {
        for (size_t i = 0; i < COUNT; ++i) {
            const Eigen::Affine3f m = out[i];
            float s = 1 / m.linear().row(0).squaredNorm();
            Eigen::Matrix3f l = m.linear().transpose() * s;
            out[i].linear() = l;
            out[i].translation() = -(l * m.translation());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * COUNT));
}

// A camera's five planes (sides through the eye at the origin looking down
// +z, the far plane at 1000) and 100,000 bounds scattered around it.
constexpr size_t BOUNDS = 100000;

std::vector<GrPlane> Frustum() {
    auto plane = [](float x, float y, float z, float d) {
        float k = 1 / std::sqrt(x * x + y * y + z * z);
        return GrPlane{x * k, y * k, z * k, d * k};
    };
    return {plane(1, 0, -1, 0), plane(0, 1, -0.75f, 0), plane(-1, 0, -1, 0), plane(0, -1, -0.75f, 0),
            plane(0, 0, 1, -1000)};
}

std::vector<GrBound> Bounds() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> wide(-1500, 1500), size(0.5f, 30);
    std::vector<GrBound> out(BOUNDS);
    for (GrBound& b : out) {
        GrVector3 c = {wide(rng), wide(rng), wide(rng) * 0.5f + 500};
        GrVector3 e = {size(rng), size(rng), size(rng)};
        GrVector3 lo = {c.x - e.x, c.y - e.y, c.z - e.z}, hi = {c.x + e.x, c.y + e.y, c.z + e.z};
        GrBoundFromBox(&b, &lo, &hi);
    }
    return out;
}

void FrustumBoxes(benchmark::State& state, Ours) {
    std::vector<GrPlane> planes = Frustum();
    std::vector<GrBound> bounds = Bounds();
    for (auto _ : state) {
        uint32_t visible = 0;
        float factor;
        for (const GrBound& b : bounds)
            visible += GrBoundTestFrustum(&b, planes.data(), 1000, 0, nullptr, &factor);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * BOUNDS));
}

// Each box against every plane: its corner furthest inside must not lie
// outside.
void FrustumBoxes(benchmark::State& state, Peer) {
    std::vector<GrPlane> planes = Frustum();
    std::vector<GrBound> bounds = Bounds();
    for (auto _ : state) {
        uint32_t visible = 0;
        for (const GrBound& b : bounds) {
            bool in = true;
            for (const GrPlane& p : planes) {
                float x = p.x > 0 ? b.center.x - b.m_boxExtent.x : b.center.x + b.m_boxExtent.x;
                float y = p.y > 0 ? b.center.y - b.m_boxExtent.y : b.center.y + b.m_boxExtent.y;
                float z = p.z > 0 ? b.center.z - b.m_boxExtent.z : b.center.z + b.m_boxExtent.z;
                if (p.x * x + p.y * y + p.z * z + p.d > 0) {
                    in = false;
                    break;
                }
            }
            visible += in;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * BOUNDS));
}

void mat_mul(benchmark::State& state, auto side) { Multiply(state, side); }
void mat_inverse(benchmark::State& state, auto side) { Invert(state, side); }
void mat_inverse_rigid(benchmark::State& state, auto side) { InvertRigid(state, side); }
void frustum(benchmark::State& state, auto side) { FrustumBoxes(state, side); }

BENCHMARK_CAPTURE(mat_mul, ours, Ours{});
BENCHMARK_CAPTURE(mat_mul, peer, Peer{});
BENCHMARK_CAPTURE(mat_inverse, ours, Ours{});
BENCHMARK_CAPTURE(mat_inverse, peer, Peer{});
BENCHMARK_CAPTURE(mat_inverse_rigid, ours, Ours{});
BENCHMARK_CAPTURE(mat_inverse_rigid, peer, Peer{});
BENCHMARK_CAPTURE(frustum, ours, Ours{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frustum, peer, Peer{})->Unit(benchmark::kMillisecond);

}  // namespace
