// The compact form's number codes and the compact geometry: the format's
// own vectors, geosets built byte by byte, and the level-of-detail rule.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlfvf.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Expands a code list held in memory. The result always has count entries, even when the expansion
// fails, so callers must look at ok before they rely on the values.
std::vector<uint32_t> DeltaDelta(const Bytes& codes, uint32_t count, uint32_t* ok) {
    std::vector<uint32_t> out(count);
    const uint8_t* p = codes.data();
    *ok = ExpandUnsignedDeltaDeltaVLEToDword(out.data(), &p, codes.data() + codes.size(), count);
    return out;
}

// In the five-byte case 0xC0 sets the continuation and add bits with a magnitude of 0, three bytes
// add nothing, and 0x1F << 27 gives 0xF8000000.
TEST(MdlDecompVle, DeltaDeltaCodes) {
    uint32_t ok = 0;
    EXPECT_EQ(DeltaDelta({0x41, 0x41, 0x01}, 3, &ok), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(ok, 1u);
    // Five bytes: 27 bits and the top five.
    EXPECT_EQ(DeltaDelta({0xC0, 0x80, 0x80, 0x80, 0x1F}, 1, &ok)[0], 0xF8000000u);
    EXPECT_EQ(ok, 1u);

    struct Failure {
        Bytes codes;
        uint32_t count;
        const char16_t* message;   // null: none
    };
    // Levels 0 to 3 tell which continuation byte was missing, 4 stands for a fifth byte of 32 or
    // more and 5 for a decreasing value. An empty input fails as well, but without a message.
    const Failure failures[] = {
        {{}, 1, nullptr},
        {{0x80}, 1, u"parse error lvl(0)"},
        {{0x80, 0x80}, 1, u"parse error lvl(1)"},
        {{0x80, 0x80, 0x80}, 1, u"parse error lvl(2)"},
        {{0x80, 0x80, 0x80, 0x80}, 1, u"parse error lvl(3)"},
        {{0x80, 0x80, 0x80, 0x80, 0x20}, 1, u"parse error lvl(4)"},
        {{0x41, 0x41, 0x05}, 3, u"parse error lvl(5)"},   // 1, 3, then 5 − 5: below the last value
    };
    for (const Failure& f : failures) {
        // Each case gets its own capture, so a message logged by an earlier case cannot satisfy a
        // later one.
        LogCapture log;
        DeltaDelta(f.codes, f.count, &ok);
        EXPECT_EQ(ok, 0u);
        if (f.message)
            EXPECT_TRUE(log.Saw(f.message)) << testing::PrintToString(log.Texts());
        else
            EXPECT_TRUE(log.Texts().empty());
    }
    LogCapture log;
    DeltaDelta({0x41, 0x41, 0x05}, 3, &ok);
    // The refused value is 2 · 3 − 1 − 5 = 0, and 3 and 1 are the two values before it. The
    // prediction and the magnitude are both 5 here.
    EXPECT_TRUE(log.Saw(u"decomp error 0 3 1 5"));
}

TEST(MdlDecompVle, SignedDeltaCodes) {
    struct Case {
        Bytes codes;
        uint16_t previous, value;
    };
    // The fourth case wraps below zero: 2 − 3 is 65533. The last is the largest magnitude, 63 +
    // (127 << 6) + (7 << 13) = 65535.
    const Case cases[] = {
        {{0x45}, 10, 5}, {{0x05}, 10, 15}, {{0x80, 0x01}, 10, 74}, {{0x45}, 2, 65533}, {{0xBF, 0xFF, 0x07}, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.codes.data();
        uint16_t value = 0;
        ASSERT_EQ(ExpandSignedDeltaVLEToWord(&p, c.codes.data() + c.codes.size(), &value, c.previous), 1u);
        EXPECT_EQ(value, c.value);
        // The pointer must stop right behind the code, since the next code in a stream is read
        // from there.
        EXPECT_EQ(p, c.codes.data() + c.codes.size());
    }
    // Here the level is the index of the byte at fault, counted from the first, so an empty input
    // does log lvl(0). Level 3 is a third byte above 7, which would not fit 16 bits.
    const std::pair<Bytes, const char16_t*> failures[] = {
        {{}, u"lvl(0)"}, {{0x80}, u"lvl(1)"}, {{0x80, 0x80}, u"lvl(2)"}, {{0x80, 0x80, 0x08}, u"lvl(3)"}};
    for (const auto& [codes, message] : failures) {
        LogCapture log;
        const uint8_t* p = codes.data();
        uint16_t value = 0;
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&p, codes.data() + codes.size(), &value, 0), 0u);
        EXPECT_TRUE(log.Saw(message));
    }
}

TEST(MdlDecompVle, AnglesAndRotations) {
    // w = 0 and 65535 are −π and +π: all three at −π is the identity up to
    // sign (X(π)·Y(π)·Z(π) = I).
    const uint16_t ends[3] = {0, 65535, 32767};
    float q[4];
    MdlDecompRotation(ends, q);
    // The absolute components of a unit quaternion add up to 1 only when a single one carries the
    // whole length. The angles −π, π and about 0 make a half turn about z, whichever sign it comes
    // back with.
    EXPECT_NEAR(std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(q[2]) + std::fabs(q[3]), 1.0f, 2e-4f);
    const uint16_t middle[3] = {32767, 32767, 32767};   // all near 0: the identity
    MdlDecompRotation(middle, q);
    EXPECT_NEAR(q[3], 1.0f, 1e-4f);
    // A quarter turn about z: c = π/2.
    const uint16_t quarter[3] = {32767, 32767, uint16_t(std::lround((3.14159265 * 1.5) / 9.587526437826455e-05))};
    MdlDecompRotation(quarter, q);
    // A quarter turn has a half angle of π/4, so z and w are both √0.5 in size. The word was
    // computed from 1.5π because word 0 stands for −π.
    EXPECT_NEAR(std::fabs(q[2]), std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(std::fabs(q[3]), std::sqrt(0.5f), 1e-3f);
}

TEST(MdlDecompGeometry, GeosetBecomesInterleavedVertices) {
    CMdlCompactGeoset spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    spec.indices = {0, 1, 2};
    // Two words per vertex: the first is x, the second has y in its low 15 bits and the sign of z
    // on top. The vertices get the clamped corner, −z and +z in turn.
    spec.normals = {65535, 32767, 32767, 0x8000 | 16383, 32767, 16383};
    const Bytes chunk = MdlWriteCompactGeosetChunk(spec);
    Bytes out;
    uint32_t classFlags = 0;
    ASSERT_EQ(MdlDecompGeometry(chunk.data(), uint32_t(chunk.size()), &out, &classFlags), 1u);
    EXPECT_EQ(classFlags, 0x77u);
    CModelGeometry geom;
    geom.texturePaths.strings = {u"t"};
    ASSERT_EQ(MdlGeometryRead(&geom, out.data(), uint32_t(out.size())), 0u);
    ASSERT_EQ(geom.geosets.size(), 1u);
    const CModelGeoset& set = geom.geosets[0];
    // Position, normal and one texture set put the normal at byte 12 and the texture coordinates
    // at byte 24, the offsets read below.
    EXPECT_EQ(set.fvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1));
    EXPECT_EQ(set.indexCount[1], 3u);
    auto at = [&](uint32_t v, uint32_t offset) { return MdlLoadF32(set.vertices.data() + v * set.vertexSize + offset); };
    // (65535, 32767): x = y ≈ 1, s clamped to 1, z = 0.
    EXPECT_NEAR(at(0, 12), 1.0f, 1e-6f);
    EXPECT_NEAR(at(0, 16), 1.0f, 1e-4f);
    EXPECT_EQ(at(0, 20), 0.0f);
    // (32767, 0x8000 | 16383): x ≈ y ≈ 0, z ≈ −1.
    EXPECT_NEAR(at(1, 12), 0.0f, 1e-4f);
    EXPECT_NEAR(at(1, 16), 0.0f, 1e-4f);
    EXPECT_NEAR(at(1, 20), -1.0f, 1e-6f);
    // Texture coordinates: u whole part 0, v whole part 1.
    EXPECT_NEAR(at(2, 24), 200.0f / 65535.0f, 1e-6f);
    // The whole part 1 reaches 2.0 because the largest fraction code, 65535, counts as a full 1.
    EXPECT_NEAR(at(2, 28), 2.0f, 1e-6f);
}

TEST(MdlDecompGeometry, RunsHandOverWhenTheirLengthIsReached) {
    // U runs (2, 1) with whole parts (0, 1): the first three u get 0, 0, 1.
    CMdlCompactGeoset spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    spec.indices = {0, 1, 2};
    Bytes chunk = MdlWriteCompactGeosetChunk(spec);
    // Rewrite the run section: a = 2, b = 1.
    const size_t runs = 48 + 4 + 32 + 6 + 36 + 12;
    // The offset adds up the chunk header (48), the geoset count (4), the geoset head (32), three
    // indices (6), three positions (36) and three packed normals (12).
    Bytes rewritten(chunk.begin(), chunk.begin() + long(runs));
    // In order: two u runs and one v run, the u lengths 2 and 1, the v length 3, the u whole parts
    // 0 and 1, and the v whole part 0.
    for (uint16_t word : {2, 1, 2, 1, 3, 0, 1, 0})
        rewritten.insert(rewritten.end(), {uint8_t(word), uint8_t(word >> 8)});
    // The section being replaced has one run each way, six words or 12 bytes. The fractions and
    // all that follows them are kept unchanged.
    rewritten.insert(rewritten.end(), chunk.begin() + long(runs + 12), chunk.end());
    Bytes out;
    uint32_t classFlags;
    ASSERT_EQ(MdlDecompGeometry(rewritten.data(), uint32_t(rewritten.size()), &out, &classFlags), 1u);
    CModelGeometry geom;
    ASSERT_EQ(MdlGeometryRead(&geom, out.data(), uint32_t(out.size())), 0u);
    const CModelGeoset& set = geom.geosets[0];
    // The first run covers vertices 0 and 1, so only vertex 2 takes the second run's whole part.
    // Taking the floor removes the fraction.
    const float wholes[3] = {0, 0, 1};
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(std::floor(MdlLoadF32(set.vertices.data() + v * set.vertexSize + 24)), wholes[v]) << v;
}

TEST(MdlDecompGeometry, MeshesTheReductionCannotTakeAreRefused) {
    struct Case {
        const char* name;
        void (*change)(CMdlCompactGeoset*);
    };
    const Case cases[] = {
        {"an index past the vertices", [](CMdlCompactGeoset* s) { s->indices[2] = 3; }},
        {"a position that is not a number", [](CMdlCompactGeoset* s) { s->positions[4] = std::nanf(""); }},
        {"an infinite position", [](CMdlCompactGeoset* s) { s->positions[0] = std::numeric_limits<float>::infinity(); }},
        {"more vertices than 16-bit indices reach", [](CMdlCompactGeoset* s) { s->vertexCountOverride = 65537; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMdlCompactGeoset spec;
        spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        spec.indices = {0, 1, 2};
        spec.flags = 0;   // both reductions asked for
        // The amounts are not zero, so the reduction has real work to do on these broken meshes.
        spec.amount1 = spec.amount2 = 0.5f;
        c.change(&spec);
        const Bytes chunk = MdlWriteCompactGeosetChunk(spec);
        Bytes out;
        uint32_t classFlags;
        EXPECT_EQ(MdlDecompGeometry(chunk.data(), uint32_t(chunk.size()), &out, &classFlags), 0u);
        // A refusal must also leave no partial geometry behind in the output.
        EXPECT_TRUE(out.empty());
    }
    // A trailing byte, and a chunk shorter than its header.
    CMdlCompactGeoset spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    spec.indices = {0, 1, 2};
    Bytes chunk = MdlWriteCompactGeosetChunk(spec);
    // The chunk has to be used up exactly; one byte too many refuses it all.
    chunk.push_back(0);
    Bytes out;
    uint32_t classFlags;
    EXPECT_EQ(MdlDecompGeometry(chunk.data(), uint32_t(chunk.size()), &out, &classFlags), 0u);
    // 47 bytes is one short of the 48-byte header and is refused, while 4 bytes succeeds with
    // nothing produced. A return of 1 therefore does not promise any output.
    EXPECT_EQ(MdlDecompGeometry(chunk.data(), 47, &out, &classFlags), 0u);
    EXPECT_EQ(MdlDecompGeometry(chunk.data(), 4, &out, &classFlags), 1u);   // too short to mean anything
    EXPECT_TRUE(out.empty());
}

// The level-of-detail rule on a mesh's levels.
struct Levels {
    // Index counts of the full mesh and of its two reduced levels.
    uint32_t i0, i1, i2;
};

// Runs the reduction directly on bare 12-byte positions with vertex 0 as the only locked vertex,
// and returns just the counts, which are what the rule is about.
Levels BuildLevels(const CMdlCompactGeoset& spec, float amount1, float amount2) {
    const uint32_t v = uint32_t(spec.positions.size() / 3);
    const uint32_t fvf = GR_FVF_POSITION;
    std::vector<uint8_t> vertices(spec.positions.size() * 4);
    std::memcpy(vertices.data(), spec.positions.data(), vertices.size());
    std::vector<uint16_t> level1, level2;
    EXPECT_TRUE(MdlDecompBuildLevels(amount1, amount2, v, fvf, 12, vertices.data(), spec.indices, {0}, &level1,
                                     &level2));
    return {uint32_t(spec.indices.size()), uint32_t(level1.size()), uint32_t(level2.size())};
}

TEST(MdlDecompGeometry, LevelOfDetailRule) {
    // Both amounts 0: every level is the full mesh.
    const CMdlCompactGeoset flat = MdlBuildGridGeoset(8, false), bumpy = MdlBuildGridGeoset(8, true);
    Levels l = BuildLevels(flat, 0, 0);
    EXPECT_EQ(l.i1, l.i0);
    EXPECT_EQ(l.i2, l.i0);
    // A flat grid reduces far: both levels are kept.
    l = BuildLevels(flat, 1.0f, 1.0f);
    // Nine tenths of the full count is the limit: a level is worth storing only when it falls
    // below that.
    EXPECT_LT(l.i1, l.i0 * 9 / 10);
    EXPECT_LT(l.i2, l.i0 * 9 / 10);
    // A reduction that keeps more than nine tenths stores no level.
    l = BuildLevels(bumpy, 1e-12f, 0);
    // An amount this small lets hardly any triangle of the bumpy grid go, so level 1 stays at the
    // full count, and level 2 with amount 0 follows it.
    EXPECT_EQ(l.i1, l.i0);
    EXPECT_EQ(l.i2, l.i0);

    // Through the geometry: the stored geoset's counts follow the same rule.
    CMdlCompactGeoset spec = flat;
    spec.flags = 0;
    spec.amount1 = 1.0f;
    spec.amount2 = 1e-12f;
    const Bytes chunk = MdlWriteCompactGeosetChunk(spec);
    Bytes out;
    uint32_t classFlags;
    ASSERT_EQ(MdlDecompGeometry(chunk.data(), uint32_t(chunk.size()), &out, &classFlags), 1u);
    CModelGeometry geom;
    ASSERT_EQ(MdlGeometryRead(&geom, out.data(), uint32_t(out.size())), 0u);
    const CModelGeoset& set = geom.geosets[0];
    EXPECT_EQ(set.indexCount[0], uint32_t(flat.indices.size()));
    EXPECT_LT(set.indexCount[1], set.indexCount[0] * 9 / 10);
    // A second level that is not stored takes the count of level 1, not of the full mesh. The
    // reduced first level makes the two distinguishable here.
    EXPECT_EQ(set.indexCount[2], set.indexCount[1]);
}

}  // namespace
