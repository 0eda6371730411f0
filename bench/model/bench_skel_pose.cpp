// Posing a skeleton of 60 bones for 1,000 instances, each at its own time:
// the model engine's walk (key search and interpolation on the file's key
// bytes, QuatNlerp, the bones' products on the graphics front end's world
// transform stack, one stored matrix per bone) against the same key search,
// interpolation and products written with Eigen on decoded arrays, with an
// explicit stack of parent transforms.
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/file/mdlfile.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Poses 60 bones for 1,000 instances, through the engine's walk or through an Eigen version of the
// same arithmetic. GetFixture makes one rig and gives it to both sides, as the engine's skeleton
// and as decoded arrays. PoseOurs and PosePeer then fill separate matrix arrays of the same
// layout, which CheckAgreement compares once before anything is timed.
enum Side { OURS, PEER };

constexpr uint32_t BONES = 60;
constexpr uint32_t INSTANCES = 1000;
constexpr uint32_t KEYS = 12;
constexpr int32_t LENGTH = 200000;   // 2 s

// Each value array runs parallel to its times. A track needs at least two keys, since the posing
// reads key lo + 1 as well as lo.
struct PeerBone {
    Eigen::Vector3f pivot;
    uint32_t pop;
    // Each track has its own key times, as the model file stores them.
    std::vector<int32_t> translationTimes, rotationTimes, scaleTimes;
    std::vector<Eigen::Vector3f> translations, scales;
    std::vector<Eigen::Quaternionf> rotations;
};

struct Fixture {
    CModelSkeleton skel;
    std::vector<PeerBone> peer;
    std::vector<int32_t> instanceTimes;
    // In both arrays bone b of instance i is at i * 60 + b.
    std::vector<GrMatrix> ours;
    // Affine3f is a type Eigen may load with aligned vector instructions, hence its own allocator.
    std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> theirs;
};

Fixture& GetFixture() {
    static Fixture s_fixture = [] {
        Fixture f;
        const std::vector<MdlTestGeoAnim> rig = MdlTestRig(BONES, 6, KEYS, LENGTH, 12345);
        MdlTestSetGeoAnims(&f.skel, rig);
        // As the build of the first instance does.
        MdlPoseKeysPrepare(&f.skel);
        for (const MdlTestGeoAnim& bone : rig) {
            PeerBone p;
            p.pivot = {bone.pivot.x, bone.pivot.y, bone.pivot.z};
            // The low byte of the flags is the number of levels to drop before this bone's parent
            // is on top; the other bits are not used here.
            p.pop = bone.flags & 0xFF;
            for (uint32_t k = 0; k < KEYS; ++k) {
                p.translationTimes.push_back(bone.translation[k].t);
                p.rotationTimes.push_back(bone.rotation[k].t);
                p.scaleTimes.push_back(bone.scale[k].t);
                const GrVector3& t = bone.translation[k].v;
                const GrVector3& s = bone.scale[k].v;
                const MdlQuat& q = bone.rotation[k].q;
                p.translations.emplace_back(t.x, t.y, t.z);
                p.scales.emplace_back(s.x, s.y, s.z);
                // Eigen's constructor takes w first, although coeffs() holds x, y, z, w.
                p.rotations.emplace_back(q.w, q.x, q.y, q.z);
            }
            f.peer.push_back(std::move(p));
        }
        // Scatters the times over 0 to 199,999 without repeats: instances 1, 2 and 3 get 93,003,
        // 186,006 and 79,009.
        for (uint32_t i = 0; i < INSTANCES; ++i)
            f.instanceTimes.push_back(int32_t((uint64_t(i) * 7919u * 37u) % uint32_t(LENGTH)));
        f.ours.resize(size_t(BONES) * INSTANCES);
        f.theirs.resize(size_t(BONES) * INSTANCES);
        return f;
    }();
    return s_fixture;
}

struct Store {
    GrMatrix* out;
};

// Copies the world matrix as it stands at the moment of the call, into the slot counted from the
// current instance's first bone.
void StoreSlot(void* context, uint32_t slot) {
    static_cast<Store*>(context)->out[slot] = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
}

void PoseOurs(Fixture& f) {
    for (uint32_t i = 0; i < INSTANCES; ++i) {
        Store store{f.ours.data() + size_t(i) * BONES};
        const GrVector3 at{float(i % 40), float(i / 40), 0};
        // Clears the previous instance's placement, which the translation would otherwise add to.
        // Instance 41 stands at (1, 1, 0), as in PosePeer.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        MdlSkelPoseWalk(f.skel, f.skel, f.instanceTimes[i], nullptr, 0, 0,
                        MdlPoseHooks{&store, nullptr, nullptr, StoreSlot});
    }
}

// The same lookup as the engine's: the segment holding t and the fraction.
void Segment(const std::vector<int32_t>& times, int32_t t, uint32_t* lo, float* f) {
    if (t <= times.front()) {
        *lo = 0, *f = 0;
        return;
    }
    // Answers with the last segment at its far end, so that lo + 1 stays in range: 12 keys give lo
    // = 10. Past both clamps, upper_bound finds the first key after t; with keys at 0, 100, 300
    // and t = 150, lo = 1 and the fraction is 50 / 200 = 0.25.
    if (t >= times.back()) {
        *lo = uint32_t(times.size() - 2), *f = 1;
        return;
    }
    *lo = uint32_t(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    *f = float(t - times[*lo]) / float(times[*lo + 1] - times[*lo]);
}

void PosePeer(Fixture& f) {
    // Depth grows by at most one per bone, so 60 bones reach slot 60 at the furthest; 64 entries
    // suffice for up to 63 bones.
    Eigen::Affine3f stack[64];
    for (uint32_t i = 0; i < INSTANCES; ++i) {
        Eigen::Affine3f* out = f.theirs.data() + size_t(i) * BONES;
        const int32_t t = f.instanceTimes[i];
        uint32_t depth = 0;
        stack[0] = Eigen::Translation3f(float(i % 40), float(i / 40), 0) * Eigen::Affine3f::Identity();
        Eigen::Affine3f previous = stack[0];
        for (uint32_t b = 0; b < BONES; ++b) {
            const PeerBone& bone = f.peer[b];
            // The last bone's matrix is pushed first, then pop levels are dropped. A pop of 0
            // makes this bone a child of the last one, 1 its sibling, and 2 a sibling of its
            // parent.
            stack[++depth] = previous;
            depth -= bone.pop;
            uint32_t lo;
            float w;
            Segment(bone.translationTimes, t, &lo, &w);
            const Eigen::Vector3f tr = bone.translations[lo] + w * (bone.translations[lo + 1] - bone.translations[lo]);
            Segment(bone.scaleTimes, t, &lo, &w);
            const Eigen::Vector3f sc = bone.scales[lo] + w * (bone.scales[lo + 1] - bone.scales[lo]);
            Segment(bone.rotationTimes, t, &lo, &w);
            const Eigen::Quaternionf& qa = bone.rotations[lo];
            const Eigen::Quaternionf& qb = bone.rotations[lo + 1];
            // q and -q are the same rotation, so a negative dot product flips the second weight
            // and the blend takes the shorter way round.
            const float sw = qa.dot(qb) < 0 ? -w : w;
            Eigen::Quaternionf q;
            q.coeffs() = (1.0f - w) * qa.coeffs() + sw * qb.coeffs();
            // A blend of two unit quaternions is generally shorter than one, and the conjugate is
            // the inverse rotation only at unit length.
            q.normalize();
            // Eigen's scale() and translate() multiply on the right, so a point is taken relative
            // to the pivot, scaled, rotated, then moved by pivot + tr. The pivot itself ends at
            // pivot + tr whatever the rotation and scale.
            Eigen::Affine3f local = Eigen::Translation3f(bone.pivot + tr) * q.conjugate();
            local.scale(sc);
            local.translate(-bone.pivot);
            previous = stack[depth] * local;
            out[b] = previous;
        }
    }
}

// Both sides must pose the same bones, or the ratio compares nothing.
void CheckAgreement(Fixture& f) {
    // The benchmark library may call skel_pose several times per side, and the check should run
    // once.
    static bool s_checked = false;
    if (s_checked)
        return;
    s_checked = true;
    PoseOurs(f);
    PosePeer(f);
    // The tolerance grows with the entry: 0.001 at 0, 0.04 at 39.
    for (size_t i = 0; i < f.ours.size(); ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(f.ours[i].m[r][c] - f.theirs[i].matrix()(r, c)) > 1e-3f * (1 + std::fabs(f.ours[i].m[r][c]))) {
                    // The number counts matrices over all instances: 2465 is instance 41, bone 5.
                    std::fprintf(stderr, "skel_pose: the two sides disagree at bone %zu\n", i);
                    std::abort();
                }
}

void skel_pose(benchmark::State& state, Side side) {
    Fixture& f = GetFixture();
    IGrTransformResetAll();
    CheckAgreement(f);
    for (auto _ : state) {
        if (side == OURS)
            PoseOurs(f);
        else
            PosePeer(f);
        benchmark::DoNotOptimize(side == OURS ? static_cast<void*>(f.ours.data()) : f.theirs.data());
        // Makes the compiler treat the matrices as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    // One item is one bone, 60,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * INSTANCES * BONES);
}

}  // namespace

BENCHMARK_CAPTURE(skel_pose, ours, OURS);
BENCHMARK_CAPTURE(skel_pose, peer, PEER);
