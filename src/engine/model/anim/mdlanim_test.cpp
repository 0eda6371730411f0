#include "engine/model/anim/mdlanim.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/file/mdlfile.h"
#include "testing/zv_test.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The reference: the same pose worked out in double precision with 4 x 4
// matrices, exact normalisation and the textbook rotation matrix, walking
// the hierarchy by explicit parents instead of the transform stacks.

struct Mat {
    double m[4][4];
};

Mat Identity() {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

Mat operator*(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat Translation(double x, double y, double z) {
    Mat r = Identity();
    r.m[0][3] = x, r.m[1][3] = y, r.m[2][3] = z;
    return r;
}

Mat Scale(double x, double y, double z) {
    Mat r = Identity();
    r.m[0][0] = x, r.m[1][1] = y, r.m[2][2] = z;
    return r;
}

struct Quat {
    double x, y, z, w;
};

Quat Normalised(Quat q) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quat Nlerp(const Quat& a, const Quat& b, double w) {
    const double s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1 : 1;
    return Normalised({(1 - w) * a.x + s * w * b.x, (1 - w) * a.y + s * w * b.y, (1 - w) * a.z + s * w * b.z,
                       (1 - w) * a.w + s * w * b.w});
}

// The model files' rotations turn the other way from the textbook's: their
// matrix is the textbook matrix of the conjugate.
Mat Rotation(const Quat& q) {
    const double x = -q.x, y = -q.y, z = -q.z, w = q.w;
    Mat r = Identity();
    r.m[0][0] = 1 - 2 * (y * y + z * z), r.m[0][1] = 2 * (x * y - z * w), r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w), r.m[1][1] = 1 - 2 * (x * x + z * z), r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w), r.m[2][1] = 2 * (y * z + x * w), r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

// Linear interpolation of a key list at t, clamped at both ends.
template <class Key, class Value, class Mix>
Value Sample(const std::vector<Key>& keys, int32_t t, Value (*get)(const Key&), Mix mix) {
    if (t <= keys.front().t)
        return get(keys.front());
    if (t >= keys.back().t)
        return get(keys.back());
    size_t i = 0;
    while (keys[i + 1].t <= t)
        ++i;
    const double f = double(t - keys[i].t) / double(keys[i + 1].t - keys[i].t);
    return mix(get(keys[i]), get(keys[i + 1]), f);
}

struct V3 {
    double x, y, z;
};

V3 GetV(const MdlTestVectorKey& k) { return {k.v.x, k.v.y, k.v.z}; }
Quat GetQ(const MdlTestQuatKey& k) { return {k.q.x, k.q.y, k.q.z, k.q.w}; }
V3 MixV(const V3& a, const V3& b, double f) {
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

V3 SampleV(const std::vector<MdlTestVectorKey>& keys, int32_t t, V3 absent) {
    return keys.empty() ? absent : Sample(keys, t, GetV, MixV);
}
Quat SampleQ(const std::vector<MdlTestQuatKey>& keys, int32_t t) {
    return keys.empty() ? Quat{0, 0, 0, 1} : Sample(keys, t, GetQ, Nlerp);
}

// The world matrix of every slot: bone i of a at ta blended with bone i of b
// at tb by w, each below its parent as the pop counts say.
std::vector<Mat> Reference(const Mat& model, const std::vector<MdlTestGeoAnim>& a, int32_t ta,
                           const std::vector<MdlTestGeoAnim>* b, int32_t tb, double w) {
    std::vector<Mat> slots;
    std::vector<Mat> chain{model};   // the parents above the current bone
    std::vector<Mat> world;
    for (size_t i = 0; i < a.size(); ++i) {
        const uint32_t pop = a[i].flags & 0xFF;
        // A pop count of 0 hangs the bone below the previous one; each
        // further level climbs one parent up.
        if (i)
            chain.push_back(world.back());
        for (uint32_t k = 0; k < pop; ++k)
            chain.pop_back();
        const V3 zero{0, 0, 0}, unit{1, 1, 1};
        V3 tr = SampleV(a[i].translation, ta, zero);
        Quat q = SampleQ(a[i].rotation, ta);
        V3 s = SampleV(a[i].scale, ta, unit);
        const bool rotated = !a[i].rotation.empty() || (b && !(*b)[i].rotation.empty());
        if (b && w != 0) {
            tr = MixV(tr, SampleV((*b)[i].translation, tb, zero), w);
            q = Nlerp(q, SampleQ((*b)[i].rotation, tb), w);
            s = MixV(s, SampleV((*b)[i].scale, tb, unit), w);
        }
        const GrVector3& p = a[i].pivot;
        Mat local = Translation(p.x + tr.x, p.y + tr.y, p.z + tr.z);
        if (rotated)
            local = local * Rotation(q);
        local = local * Scale(s.x, s.y, s.z) * Translation(-p.x, -p.y, -p.z);
        world.push_back(chain.back() * local);
        if (!(a[i].flags & MDL_GEOANIM_NO_SLOT))
            slots.push_back(world.back());
    }
    return slots;
}

Mat FromGr(const GrMatrix& g) {
    Mat r = Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = g.m[i][j];
    return r;
}

// The largest difference, relative to the size of the reference's entry:
// near unit length QuatNlerp normalises by one Newton step, good to about
// 3e-5 (6e-5 on the rotation, which squares it), and chains of bones add
// that up level by level.
double Largest(const Mat& a, const Mat& b) {
    double d = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            d = std::max(d, std::fabs(a.m[i][j] - b.m[i][j]) / (1 + std::fabs(b.m[i][j])));
    return d;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> Times(std::initializer_list<int32_t> times) {
    std::vector<uint8_t> bytes;
    for (int32_t t : times) {
        bytes.resize(bytes.size() + 4);
        EndianStore32(bytes.data() + bytes.size() - 4, uint32_t(t));
    }
    return bytes;
}

void MdlTexAnimClockCase() {
    MdlTestTexAnim anim;
    anim.flags = MDL_TEXANIM_MODEL_CLOCK;
    anim.translation = {{0, {0, 0, 0}}, {30000, {1, 0, 0}}};
    anim.scale = {{0, {1, 1, 1}}, {50000, {2, 2, 1}}};
    CModelSkeleton skel;
    MdlTestSetTexAnims(&skel, {anim});
    MdlTexAnim a;
    MdlTexAnimGet(skel, 0, &a);
    for (int32_t now : {0, 49999, 50000, 125000, INT32_MAX, INT32_MIN, -1}) {
        const int32_t t = MdlTexAnimClockTime(a, now);
        EXPECT_GE(t, 0) << now;
        EXPECT_LT(t, 50000) << now;
    }
    EXPECT_EQ(MdlTexAnimClockTime(a, 125000), 25000);
    // A step across 2^31 moves on by the step, as any other does.
    const int32_t late = INT32_MAX - 99;
    EXPECT_EQ(MdlTexAnimClockTime(a, ModelTimeAdd(late, 150)) - MdlTexAnimClockTime(a, late), 150);
    a.translation.count = a.scale.count = 0;
    EXPECT_EQ(MdlTexAnimClockTime(a, 12345), 0);
}

class MdlAnimTest : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformResetAll(); }
    void TearDown() override { IGrTransformResetAll(); }

    struct Captured {
        std::vector<Mat> slots;
        std::vector<uint32_t> slotNumbers;
    };

    static void Store(void* context, uint32_t slot) {
        auto* captured = static_cast<Captured*>(context);
        captured->slots.push_back(FromGr(*GrTransformGetCurrent(GR_TRANSFORM_WORLD)));
        captured->slotNumbers.push_back(slot);
    }

    static MdlPoseHooks Hooks(Captured* captured) { return {captured, nullptr, nullptr, Store}; }
};

TEST_F(MdlAnimTest, KeyFindAndKeyIndex) {
    const std::vector<uint8_t> times = Times({100, 200, 400, 800});
    struct {
        int32_t t;
        uint32_t lo;
        float f;
        uint32_t index;
    } cases[] = {
        {INT32_MIN, 0, 0, 0}, {50, 0, 0, 0},   {100, 0, 0, 0},  {150, 0, 0.5f, 0}, {200, 1, 0, 1},
        {300, 1, 0.5f, 1},    {400, 2, 0, 2},  {700, 2, 0.75f, 2}, {800, 2, 1, 3}, {INT32_MAX, 2, 1, 3},
    };
    for (const auto& c : cases) {
        uint32_t lo = 99;
        float f = -1;
        KeyFind(times.data(), 4, c.t, &lo, &f);
        EXPECT_EQ(lo, c.lo) << c.t;
        EXPECT_EQ(f, c.f) << c.t;
        EXPECT_EQ(KeyIndex(times.data(), 4, c.t), c.index) << c.t;
        const uint32_t words[] = {100, 200, 400, 800};
        EXPECT_EQ(KeyIndex(words, 4, c.t), c.index) << c.t;
    }
    uint32_t lo;
    float f;
    EXPECT_ASSERT(KeyFind(times.data(), 1, 0, &lo, &f), "keyCount >= 2");
}

TEST_F(MdlAnimTest, TracksOfEveryKind) {
    std::vector<uint8_t> times = Times({0, 1000});
    // Colour: bytes interpolate and truncate; the alpha is scaled.
    const uint8_t colours[] = {10, 200, 0, 255, 21, 100, 255, 0};
    const MdlTrack colour{2, times.data(), colours};
    EXPECT_EQ(TrackColor(colour, 500, 1.0f), 0x7F7F960Fu);   // 15.5, 150, 127.5, 127.5
    EXPECT_EQ(TrackColor(colour, 0, 0.5f), 0x7F00C80Au);
    const uint8_t bytes[] = {0, 255};
    EXPECT_EQ(TrackByte({2, times.data(), bytes}, 999), 254);
    const float scalars[] = {1.0f, 3.0f};
    EXPECT_FLOAT_EQ(TrackScalar({2, times.data(), reinterpret_cast<const uint8_t*>(scalars)}, 250), 1.5f);
    const float fours[] = {0, 1, 2, 3, 4, 5, 6, 7};
    float out[4];
    TrackVector4({2, times.data(), reinterpret_cast<const uint8_t*>(fours)}, 500, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[3], 5.0f);
    const float vectors[] = {0, 0, 0, 10, -10, 4};
    const GrVector3 v = TrackVector({2, times.data(), reinterpret_cast<const uint8_t*>(vectors)}, 100);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
    EXPECT_FLOAT_EQ(v.z, 0.4f);
}

TEST_F(MdlAnimTest, QuatNlerpAgainstExactNormalisation) {
    const float s = std::sqrt(0.5f);
    struct {
        MdlQuat a, b;
        float w;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, s, s}, 0.5f},
        {{0, 0, 0, 1}, {0, 0, s, s}, 0.1f},
        {{s, 0, 0, s}, {0, s, 0, s}, 0.75f},
        // A far pair: |q|^2 falls below 0.9 and the exact root is taken.
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 0.5f},
        // Negative dot product: the short arc, through -b.
        {{0, 0, 0, 1}, {0, 0, -s, -s}, 0.5f},
    };
    for (const auto& c : cases) {
        const MdlQuat q = QuatNlerp(c.a, c.b, c.w);
        const Quat r = Nlerp({c.a.x, c.a.y, c.a.z, c.a.w}, {c.b.x, c.b.y, c.b.z, c.b.w}, c.w);
        EXPECT_NEAR(q.x, r.x, 5e-5);
        EXPECT_NEAR(q.y, r.y, 5e-5);
        EXPECT_NEAR(q.z, r.z, 5e-5);
        EXPECT_NEAR(q.w, r.w, 5e-5);
    }
    // The short arc: a quarter turn given with both signs flipped blends as
    // the same turn, an eighth of a turn at the half.
    const MdlQuat half = QuatNlerp({0, 0, 0, 1}, {0, 0, -s, -s}, 0.5f);
    const MdlQuat same = QuatNlerp({0, 0, 0, 1}, {0, 0, s, s}, 0.5f);
    EXPECT_FLOAT_EQ(half.z, same.z);
    EXPECT_FLOAT_EQ(half.w, same.w);
    EXPECT_NEAR(half.z, std::sin(3.14159265 / 8), 1e-4);
}

TEST_F(MdlAnimTest, QuatToAxesIsTheConjugateRotation) {
    const MdlQuat q = QuatNlerp({0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}, 0);
    float rows[3][4];
    QuatToAxes(q, {1, 2, 3}, rows);
    const Mat r = Translation(1, 2, 3) * Rotation({q.x, q.y, q.z, q.w});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(rows[i][j], r.m[i][j], 1e-6) << i << "," << j;
}

TEST_F(MdlAnimTest, PoseMatchesTheReference) {
    // Chains of four below a root: pop counts of 0 nest, the chain starts
    // climb back to the root.
    const std::vector<MdlTestGeoAnim> rigA = MdlTestRig(14, 4, 5, 40000, 7);
    std::vector<MdlTestGeoAnim> rigB = MdlTestRig(14, 4, 3, 40000, 99);
    // B's bones carry A's hierarchy.
    for (size_t i = 0; i < rigB.size(); ++i)
        rigB[i].flags = rigA[i].flags;
    CModelSkeleton skelA, skelB;
    MdlTestSetGeoAnims(&skelA, rigA);
    MdlTestSetGeoAnims(&skelB, rigB);

    const GrVector3 at{5, -3, 2};
    const GrVector3 scale{2, 2, 2};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, &scale);
    const Mat model = Translation(5, -3, 2) * Scale(2, 2, 2);
    const uint32_t pushIndex = IGrTransformGetPushIndex(GR_TRANSFORM_WORLD);
    const GrMatrix before = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);

    struct {
        int32_t ta, tb;
        float w;
    } cases[] = {{0, 0, 0}, {12345, 0, 0}, {40000, 0, 0}, {99999, 0, 0}, {7000, 31000, 0.3f}, {20000, 5, 1.0f}};
    // From the records as they stand, then from the keys read once for the
    // poses (as a built model's are): the same bits.
    std::vector<Captured> first;
    for (const bool prepared : {false, true}) {
        if (prepared) {
            MdlPoseKeysPrepare(&skelA);
            MdlPoseKeysPrepare(&skelB);
            ASSERT_TRUE(MdlPoseKeysOf(skelA) && MdlPoseKeysOf(skelB));
        }
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            Captured captured;
            ASSERT_TRUE(MdlSkelPoseWalk(skelA, skelA, c.ta, &skelB, c.tb, c.w, Hooks(&captured)));
            const std::vector<Mat> want = Reference(model, rigA, c.ta, c.w != 0 ? &rigB : nullptr, c.tb, c.w);
            ASSERT_EQ(captured.slots.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_LT(Largest(captured.slots[i], want[i]), 5e-4) << "slot " << i << " at " << c.ta;
                EXPECT_EQ(captured.slotNumbers[i], i);
                if (prepared) {
                    EXPECT_EQ(Largest(captured.slots[i], first[k].slots[i]), 0) << "slot " << i << " at " << c.ta;
                }
            }
            if (!prepared)
                first.push_back(captured);
            // The model's matrix is current again, at the same stack level.
            EXPECT_EQ(IGrTransformGetPushIndex(GR_TRANSFORM_WORLD), pushIndex);
            EXPECT_EQ(std::memcmp(GrTransformGetCurrent(GR_TRANSFORM_WORLD), &before, sizeof(before)), 0);
        }
    }
}

TEST_F(MdlAnimTest, PoseKeysShareEqualTimesAndAnswerOnlyForTheirBytes) {
    std::vector<MdlTestGeoAnim> rig = MdlTestRig(3, 4, 5, 40000, 7);
    // Geo anim 2 moves on keys of its own.
    for (MdlTestVectorKey& key : rig[2].translation)
        key.t += 7;
    CModelSkeleton skel;
    MdlTestSetGeoAnims(&skel, rig);
    EXPECT_EQ(MdlPoseKeysOf(skel), nullptr);
    MdlPoseKeysPrepare(&skel);
    const MdlPoseKeys* keys = MdlPoseKeysOf(skel);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->geoAnims.size(), 3u);
    const uint8_t* shared = keys->geoAnims[0].translation.times;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(keys->geoAnims[i].rotation.times, shared);
        EXPECT_EQ(keys->geoAnims[i].scale.times, shared);
        EXPECT_EQ(keys->geoAnims[i].translation.times == shared, i != 2);
    }
    // A copy's geo anims are other bytes, and so are new ones; moved, they
    // are the same.
    const CModelSkeleton copy = skel;
    EXPECT_EQ(MdlPoseKeysOf(copy), nullptr);
    const CModelSkeleton moved = std::move(skel);
    EXPECT_EQ(MdlPoseKeysOf(moved), keys);
    CModelSkeleton other = moved;
    other.m_poseKeys = moved.m_poseKeys;
    const CMdlAnimList old = std::move(other.geoAnims);
    MdlTestSetGeoAnims(&other, rig);
    EXPECT_EQ(MdlPoseKeysOf(other), nullptr);
}

TEST_F(MdlAnimTest, SiblingsNestingAndSlotlessGeoAnims) {
    // Root; a child; a sibling of the child (pop 1) that takes no slot; a
    // child of that sibling; then back to the root's level (pop 2).
    std::vector<MdlTestGeoAnim> rig(5);
    const uint32_t flags[] = {0, 0, 1 | MDL_GEOANIM_NO_SLOT, 0, 2};
    for (uint32_t i = 0; i < 5; ++i) {
        rig[i].flags = flags[i];
        rig[i].pivot = {float(i), 0, 0};
        rig[i].translation = {{0, {1, float(i), 0}}, {100, {1, float(i), 0}}};
    }
    CModelSkeleton skel;
    MdlTestSetGeoAnims(&skel, rig);
    Captured captured;
    ASSERT_TRUE(MdlSkelPoseWalk(skel, skel, 0, nullptr, 0, 0, Hooks(&captured)));
    const std::vector<Mat> want = Reference(Identity(), rig, 0, nullptr, 0, 0);
    ASSERT_EQ(captured.slots.size(), 4u);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_LT(Largest(captured.slots[i], want[i]), 1e-5) << i;
    // Pure translations add up along the chain: the root moves by (1, 0),
    // its child by (1, 1) more; the sibling's child by (1, 2) + (1, 3).
    EXPECT_NEAR(captured.slots[1].m[0][3], 2, 1e-6);
    EXPECT_NEAR(captured.slots[1].m[1][3], 1, 1e-6);
    EXPECT_NEAR(captured.slots[2].m[1][3], 5, 1e-6);
    // The last climbs two levels, back to a child of the root.
    EXPECT_NEAR(captured.slots[3].m[0][3], 2, 1e-6);
    EXPECT_NEAR(captured.slots[3].m[1][3], 4, 1e-6);
}

TEST_F(MdlAnimTest, AHierarchyDeeperThanTheStacksIsNotPosed) {
    std::vector<MdlTestGeoAnim> rig(GR_TRANSFORM_PUSH_COUNT + 2);
    CModelSkeleton skel;
    MdlTestSetGeoAnims(&skel, rig);
    LogCapture log;
    Captured captured;
    EXPECT_FALSE(MdlSkelPoseWalk(skel, skel, 0, nullptr, 0, 0, Hooks(&captured)));
    EXPECT_TRUE(captured.slots.empty());
    EXPECT_EQ(IGrTransformGetPushIndex(GR_TRANSFORM_WORLD), 0u);
    EXPECT_TRUE(log.Saw(u"too deep to pose"));
    // The validator refuses such a skeleton before it is used.
    EXPECT_NE(MdlValidateWhy(nullptr, &skel), nullptr);

    // One that climbs above the model is refused both ways too.
    rig.assign(2, MdlTestGeoAnim{});
    rig[1].flags = 2;
    MdlTestSetGeoAnims(&skel, rig);
    EXPECT_FALSE(MdlSkelPoseWalk(skel, skel, 0, nullptr, 0, 0, Hooks(&captured)));
    EXPECT_NE(MdlValidateWhy(nullptr, &skel), nullptr);

    // 24 levels pose from an empty stack and pass the validator.
    rig.assign(24, MdlTestGeoAnim{});
    MdlTestSetGeoAnims(&skel, rig);
    EXPECT_EQ(MdlValidateWhy(nullptr, &skel), nullptr);
    EXPECT_TRUE(MdlSkelPoseWalk(skel, skel, 0, nullptr, 0, 0, Hooks(&captured)));
    rig.assign(25, MdlTestGeoAnim{});
    MdlTestSetGeoAnims(&skel, rig);
    EXPECT_NE(MdlValidateWhy(nullptr, &skel), nullptr);
}

TEST_F(MdlAnimTest, AScaleOfNothingHidesThePartWithoutEndingTheProgram) {
    std::vector<MdlTestGeoAnim> rig(1);
    rig[0].scale = {{0, {1, 1, 1}}, {100, {0, 0, -1}}};
    CModelSkeleton skel;
    MdlTestSetGeoAnims(&skel, rig);
    Captured captured;
    ASSERT_TRUE(MdlSkelPoseWalk(skel, skel, 100, nullptr, 0, 0, Hooks(&captured)));
    EXPECT_LT(std::fabs(captured.slots[0].m[0][0]), 1e-5);
    EXPECT_LT(std::fabs(captured.slots[0].m[2][2]), 1e-5);
}

TEST_F(MdlAnimTest, TextureAnimations) {
    MdlTestTexAnim anim;
    anim.base = {0.25f, 0, 0};
    anim.translation = {{0, {0, 0, 0}}, {1000, {1, 2, 0}}};
    anim.scale = {{0, {1, 1, 1}}, {1000, {3, 3, 1}}};
    CModelSkeleton skel;
    MdlTestSetTexAnims(&skel, {anim, anim});
    MdlTexAnim a;
    MdlTexAnimGet(skel, 0, &a);
    MdlTexAnimPose(a, 500, nullptr, 0, 0);
    // T(0.75, 1, 0) S(2, 2, 1) T(-0.5, -0.5, 0).
    const GrMatrix* m = GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
    EXPECT_FLOAT_EQ(m->m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m->m[0][3], 0.75f - 1.0f);
    EXPECT_FLOAT_EQ(m->m[1][3], 1.0f - 1.0f);
    // Blended halfway between 0 and 1000: the translation (0.5, 1), the
    // scale 2 as well.
    MdlTexAnimPose(a, 0, &a, 1000, 0.5f);
    m = GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
    EXPECT_FLOAT_EQ(m->m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m->m[1][3], 0.0f);
    // The projective form maps the result into texture space.
    a.flags |= MDL_TEXANIM_PROJECTIVE;
    MdlTexAnimPose(a, 0, nullptr, 0, 0);
    m = GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
    EXPECT_FLOAT_EQ(m->m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m->m[1][1], -0.5f);
    EXPECT_FLOAT_EQ(m->m[0][3], 0.25f);
    EXPECT_FLOAT_EQ(m->m[1][3], 0.0f);
}

TEST_F(MdlAnimTest, TheClockWrapsAfterSixHours) {
    // About 5.96 hours of frames at 60 a second bring the clock to 2^31.
    ModelTimeSet(INT32_MAX - 1000);
    const int32_t before = ModelTimeNow();
    const int32_t frame = ModelTimeFromSeconds(1.0 / 60);
    EXPECT_EQ(frame, 1666);
    ModelTimeAdvance(frame);
    EXPECT_LT(ModelTimeNow(), 0);   // wrapped
    EXPECT_EQ(ModelTimeDiff(ModelTimeNow(), before), frame);
    EXPECT_GT(ModelTimeDiff(ModelTimeNow(), before), 0);
    EXPECT_EQ(ModelTimeAdd(INT32_MAX, 1), INT32_MIN);
    // A fade that started before the wrap is 1666 units old after it.
    const int32_t fadeStart = before;
    EXPECT_LT(ModelTimeDiff(ModelTimeNow(), fadeStart), 40000);

    // A texture animation on the model clock keeps looping through the wrap.
    MdlTexAnimClockCase();

    // Seconds beyond the clock's range are held at its ends.
    EXPECT_EQ(ModelTimeFromSeconds(1e9), INT32_MAX);
    EXPECT_EQ(ModelTimeFromSeconds(-1e9), INT32_MIN);
    EXPECT_EQ(ModelTimeFromSeconds(std::nan("")), 0);
    EXPECT_EQ(ModelTimeFromSeconds(-0.000019), -1);
    ModelTimeSet(0);
}

}  // namespace
