// The camera's sphere sweep beside Bullet doing the same job:
//   sphere_sweep  100,000 eyes over a 512 x 512 height grid (96 units a
//                 cell), each a sphere of radius 50 dropped from 10,000
//                 units above the eye onto the grid's triangles: ours reads
//                 the few cells under the eye straight from the grid;
//                 Bullet's convexSweepTest with a btSphereShape against a
//                 btHeightfieldTerrainShape of the same heights (z up, the
//                 same diagonal in every cell), whose collision world builds
//                 its own acceleration.
// Before the ratio the program prints how many eyes hit and the largest
// difference between the two sides' contact distances.
#include "ui/game/camera/gmcamstate.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t SIDE = 512;
constexpr uint32_t EYES = 100000;
constexpr float RADIUS = 50.0f;
constexpr float DROP = 10000.0f;
constexpr float X0 = -20000.0f, Y1 = 30000.0f;

struct Field {
    std::vector<float> z;          // ours: z down, row r at Y1 - 96 r
    std::vector<float> up;         // Bullet's: heights up, row j at Y1 - 96 (SIDE - 1 - j)
    std::vector<CVector3> eyes;
    float minUp = 0, maxUp = 0;
};

const Field& TheField() {
    static const Field field = [] {
        Field f;
        std::mt19937 random(161);
        std::uniform_real_distribution<float> noise(-20, 20);
        f.z.resize(SIDE * SIDE);
        for (uint32_t r = 0; r < SIDE; ++r)
            for (uint32_t c = 0; c < SIDE; ++c)
                f.z[r * SIDE + c] = -300 * std::sin(c * 0.05f) * std::cos(r * 0.037f) - 150 * std::sin(c * 0.21f + r * 0.13f) +
                                    noise(random);
        f.up.resize(SIDE * SIDE);
        for (uint32_t j = 0; j < SIDE; ++j)
            for (uint32_t i = 0; i < SIDE; ++i)
                f.up[j * SIDE + i] = -f.z[(SIDE - 1 - j) * SIDE + i];
        f.minUp = *std::min_element(f.up.begin(), f.up.end());
        f.maxUp = *std::max_element(f.up.begin(), f.up.end());
        const float w = (SIDE - 1) * 96.0f;
        std::uniform_real_distribution<float> xs(X0 + 100, X0 + w - 100), ys(Y1 - w + 100, Y1 - 100), dz(-120, 60);
        for (uint32_t n = 0; n < EYES; ++n) {
            const float x = xs(random), y = ys(random);
            const uint32_t c = uint32_t((x - X0) / 96), r = uint32_t((Y1 - y) / 96);
            f.eyes.push_back({x, y, f.z[r * SIDE + c] + dz(random)});
        }
        return f;
    }();
    return field;
}

void ReadField(void* context, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1, float* out) {
    const float* z = static_cast<const float*>(context);
    for (uint32_t r = r0; r < r1; ++r) {
        const float* row = z + r * SIDE;
        for (uint32_t c = c0; c < c1; ++c)
            *out++ = row[c];
    }
}

float OurSweep(const Field& f, const CVector3& eye) {
    const GmCamHeightGrid grid = {X0, Y1, SIDE, SIDE, ReadField, const_cast<float*>(f.z.data())};
    float distance = -1;
    return GmCamSweepSphere(grid, eye, RADIUS, DROP, &distance) ? distance : -1.0f;
}

struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    btCollisionObject object;
    std::unique_ptr<btCollisionWorld> world;
    btSphereShape sphere{RADIUS};

    explicit Peer(const Field& f) {
        shape = std::make_unique<btHeightfieldTerrainShape>(int(SIDE), int(SIDE), f.up.data(), 1.0f, f.minUp, f.maxUp,
                                                            2, PHY_FLOAT, true);
        shape->setLocalScaling(btVector3(96, 96, 1));
        const float half = (SIDE - 1) * 96.0f / 2;
        const float y0 = Y1 - (SIDE - 1) * 96.0f;
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(X0 + half, y0 + half, (f.minUp + f.maxUp) / 2));
        object.setCollisionShape(shape.get());
        object.setWorldTransform(at);
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &config);
        world->addCollisionObject(&object);
        world->updateAabbs();
    }
    float Sweep(const CVector3& eye) {
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(eye.x, eye.y, -(eye.z - DROP)));
        to.setOrigin(btVector3(eye.x, eye.y, -eye.z));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        world->convexSweepTest(&sphere, from, to, result);
        return result.hasHit() ? result.m_closestHitFraction * DROP : -1.0f;
    }
};

Peer& ThePeer() {
    static Peer peer(TheField());
    return peer;
}

void Agreement() {
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    const Field& f = TheField();
    uint32_t hits = 0, disagree = 0;
    float worst = 0;
    for (uint32_t n = 0; n < EYES; n += 10) {
        const float a = OurSweep(f, f.eyes[n]), b = ThePeer().Sweep(f.eyes[n]);
        hits += a >= 0;
        if ((a >= 0) != (b >= 0))
            ++disagree;
        else if (a >= 0)
            worst = std::max(worst, std::fabs(a - b));
    }
    std::printf("sphere_sweep: %u of %u eyes hit; %u hit on one side only; largest distance difference %.3f\n",
                hits, EYES / 10, disagree, double(worst));
}

void Sweep(benchmark::State& state, int side) {
    const Field& f = TheField();
    Agreement();
    Peer& peer = ThePeer();
    uint32_t n = 0;
    float sum = 0;
    for (auto _ : state) {
        const CVector3& eye = f.eyes[n];
        sum += side == 0 ? OurSweep(f, eye) : peer.Sweep(eye);
        n = n + 1 == EYES ? 0 : n + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(Sweep, ours, 0)->Name("sphere_sweep/ours");
BENCHMARK_CAPTURE(Sweep, peer, 1)->Name("sphere_sweep/peer");
