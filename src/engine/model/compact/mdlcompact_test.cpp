// The compact form's encoders against decoders written from the format:
// the values the format defines, and random values there and back.
#include "engine/model/writer/mdlcompact_testing.h"

#include "core/endian/endian.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/file/mdlfvf.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The expansion's delta-delta decoder: false on a missing byte, a fifth byte
// of 32 or more, or a decreasing value.
bool DecodeDeltaDelta(const Bytes& in, size_t* at, uint32_t count, std::vector<uint32_t>* out) {
    // Both start at 0, so the first prediction is 0 and the first code is the value itself. From
    // then on the prediction 2 · last − before continues the previous step: after 1 and 3 it is 5.
    uint32_t last = 0, before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (*at >= in.size())
            return false;
        uint8_t b = in[(*at)++];
        // The first byte holds six bits of magnitude, the direction in 0x40 (set means add) and
        // the continuation flag in 0x80.
        uint32_t magnitude = b & 0x3F;
        const bool add = b & 0x40;
        // Continuation bytes land at shifts 6, 13 and 20. The fourth one (n == 3) lands at 27,
        // where only five bits of the 32 are left.
        for (uint32_t n = 0, shift = 6; b & 0x80; ++n, shift += 7) {
            if (*at >= in.size())
                return false;
            b = in[(*at)++];
            if (n == 3) {
                // A byte of 32 or more would shift bits out of the top. The same test rejects a
                // continuation flag here, so a code cannot run past five bytes.
                if (b >= 32)
                    return false;
                magnitude |= uint32_t(b) << 27;
                break;
            }
            magnitude |= uint32_t(b & 0x7F) << shift;
        }
        // The arithmetic wraps modulo 2^32 on purpose: an encoder may take the shorter way round,
        // so 0xFFFFFFFF as a first value is 0 − 1. The order check therefore has to look at the
        // wrapped result.
        const uint32_t value = add ? 2 * last - before + magnitude : 2 * last - before - magnitude;
        if (value < last)
            return false;
        out->push_back(value);
        before = last;
        last = value;
    }
    return true;
}

// One to three bytes carry 6 + 7 + 3 = 16 bits of magnitude. The direction bit has the opposite
// sense to the delta-delta code: 0x40 set means subtract. With previous 10, 0x45 gives 5, and 0x80
// 0x01 gives 10 + (1 << 6) = 74.
bool DecodeSignedDelta(const Bytes& in, size_t* at, uint16_t previous, uint16_t* out) {
    if (*at >= in.size())
        return false;
    uint8_t b = in[(*at)++];
    uint32_t magnitude = b & 0x3F;
    const bool subtract = b & 0x40;
    if (b & 0x80) {
        if (*at >= in.size())
            return false;
        b = in[(*at)++];
        magnitude |= uint32_t(b & 0x7F) << 6;
        if (b & 0x80) {
            // The third byte supplies bits 13 to 15, so 7 is its largest value. Larger ones,
            // including any with a continuation flag, are refused before the position moves.
            if (*at >= in.size() || in[*at] > 7)
                return false;
            magnitude |= uint32_t(in[(*at)++]) << 13;
        }
    }
    *out = uint16_t(subtract ? previous - magnitude : previous + magnitude);
    return true;
}

// The step is 2π / 65535, not 2π / 65536, so both −π and +π have a code of their own. No code is
// exactly zero: 32767 decodes to about −4.8e-5, half a step below it.
float DecodeAngle(uint16_t w) { return float(double(w) * 9.587526437826455e-05 - 3.1415927410125732); }

// X(a)·Y(b)·Z(c), row vectors, to a quaternion by the trace method.
void AnglesToQuaternion(float a, float b, float c, double q[4]) {
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    const double m[3][3] = {{cb * cc, cb * sc, -sb},
                            {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb},
                            {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb}};
    // For a rotation matrix the trace is 4w² − 1, so s is 2w. A trace of 0 or less means w² is at
    // most 1/4, and then the largest of x, y and z is at least 1/2 in size. The other branches
    // solve for that one first, by the largest diagonal entry, which keeps the divisor s at 1 or
    // more.
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1);
        q[3] = s / 2;
        q[0] = (m[1][2] - m[2][1]) * 0.5 / s;
        q[1] = (m[2][0] - m[0][2]) * 0.5 / s;
        q[2] = (m[0][1] - m[1][0]) * 0.5 / s;
    } else if (m[1][1] < m[0][0] && m[2][2] < m[0][0]) {
        const double s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1);
        q[0] = s / 2;
        q[1] = (m[0][1] + m[1][0]) * 0.5 / s;
        q[2] = (m[0][2] + m[2][0]) * 0.5 / s;
        q[3] = (m[1][2] - m[2][1]) * 0.5 / s;
    } else if (m[1][1] <= m[2][2]) {
        const double s = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1);
        q[2] = s / 2;
        q[0] = (m[0][2] + m[2][0]) * 0.5 / s;
        q[1] = (m[1][2] + m[2][1]) * 0.5 / s;
        q[3] = (m[0][1] - m[1][0]) * 0.5 / s;
    } else {
        const double s = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1);
        q[1] = s / 2;
        q[0] = (m[0][1] + m[1][0]) * 0.5 / s;
        q[2] = (m[1][2] + m[2][1]) * 0.5 / s;
        q[3] = (m[2][0] - m[0][2]) * 0.5 / s;
    }
}

// x uses all 16 bits of p, y the low 15 bits of q, and the top bit of q is the sign of z. The size
// of z is not stored; it follows from the unit length.
void DecodeUnitVector(uint16_t p, uint16_t q, float v[3]) {
    const float k1 = float(2.0 / 65535.0), k2 = float(2.0 / 32767.0);
    v[0] = float(p) * k1 - 1;
    v[1] = float(q & 0x7FFF) * k2 - 1;
    // Quantised x and y can lie slightly outside the unit circle, and the codes allow even x = y =
    // 1. Without the clamp the square root would take a negative number and return NaN.
    float s = v[0] * v[0] + v[1] * v[1];
    if (s > 1)
        s = 1;
    v[2] = std::sqrt(1 - s);
    if (q & 0x8000)
        v[2] = -v[2];
}

// The fraction is divided by 65535, so its largest code means a full 1: (0, 65535) and (1, 0)
// decode to the same coordinate. The fraction is never negative, so a negative coordinate needs a
// whole part below it.
float DecodeTexCoord(int16_t whole, uint16_t fraction) {
    const float k3 = float(1.0 / 65535.0);
    return float(fraction) * k3 + float(whole);
}

// Unsigned overflow supplies the modulus 2^32. The tests start from fixed seeds, so a failing
// round comes back on each run.
uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

TEST(MdlCompact, DeltaDeltaCodes) {
    Bytes out;
    const uint32_t values[] = {1, 3, 4};   // predictions 0, 2, 5: +1, +1, -1
    MdlEncodeDeltaDelta(values, 3, &out);
    // With 0x40 as the add bit, +1 is 0x41 and −1 is 0x01.
    EXPECT_EQ(out, (Bytes{0x41, 0x41, 0x01}));

    uint32_t seed = 7;
    for (uint32_t round = 0; round < 200; ++round) {
        std::vector<uint32_t> in;
        uint32_t value = 0;
        const uint32_t count = 1 + Next(&seed) % 40;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = Next(&seed) % 4;
            // The four kinds mix repeats, steps below 100, steps below 100000 and steps up to 2^28
            // − 1, so that codes of different lengths follow each other in one list.
            const uint32_t step = kind == 0 ? 0 : kind == 1 ? Next(&seed) % 100 : kind == 2 ? Next(&seed) % 100000 : Next(&seed) >> 4;
            // The sum saturates at 0xFFFFFFFF instead of wrapping, because the decoder refuses a
            // list that decreases.
            value = step > 0xFFFFFFFFu - value ? 0xFFFFFFFFu : value + step;
            in.push_back(value);
        }
        out.clear();
        MdlEncodeDeltaDelta(in.data(), count, &out);
        std::vector<uint32_t> decoded;
        size_t at = 0;
        ASSERT_TRUE(DecodeDeltaDelta(out, &at, count, &decoded));
        // The decoder stops after count values, so this is what shows that the encoder wrote no
        // surplus bytes.
        EXPECT_EQ(at, out.size());
        ASSERT_EQ(decoded, in);
    }
    // The largest change takes all five bytes; a value reached by wrapping
    // around takes one.
    const uint32_t far[] = {0x7FFFFFFF};
    out.clear();
    MdlEncodeDeltaDelta(far, 1, &out);
    EXPECT_EQ(out.size(), 5u);
    // The fifth byte holds bits 27 to 31. Written as +0x7FFFFFFF, the magnitude leaves 0x7FFFFFFF
    // >> 27 = 15 there.
    EXPECT_LT(out[4], 32);
    const uint32_t wrapped[] = {0xFFFFFFFF};
    out.clear();
    MdlEncodeDeltaDelta(wrapped, 1, &out);
    EXPECT_EQ(out, (Bytes{0x01}));   // 0 - 1
}

TEST(MdlCompact, SignedDeltaCodes) {
    Bytes out;
    // The value comes first and the previous value second: 5 after 10 is −5, the subtract bit 0x40
    // plus 5.
    MdlEncodeSignedDelta(5, 10, &out);
    EXPECT_EQ(out, (Bytes{0x45}));
    out.clear();
    MdlEncodeSignedDelta(15, 10, &out);
    EXPECT_EQ(out, (Bytes{0x05}));
    out.clear();
    MdlEncodeSignedDelta(74, 10, &out);
    // +64 no longer fits six bits: the first byte keeps the low six, all zero, with the
    // continuation flag, and the second holds 64 >> 6 = 1.
    EXPECT_EQ(out, (Bytes{0x80, 0x01}));
    // Previous values at both ends and in the middle of the range make differences of either sign
    // and near the full 16 bits, where an encoder may also wrap around.
    for (uint32_t previous : {0u, 1u, 32767u, 65535u})
        for (uint32_t value = 0; value < 65536; value += 7) {
            out.clear();
            MdlEncodeSignedDelta(uint16_t(value), uint16_t(previous), &out);
            size_t at = 0;
            uint16_t decoded;
            ASSERT_TRUE(DecodeSignedDelta(out, &at, uint16_t(previous), &decoded));
            ASSERT_EQ(at, out.size());
            ASSERT_EQ(decoded, value);
        }
}

TEST(MdlCompact, Angles) {
    EXPECT_EQ(MdlEncodeAngle(-3.14159265f), 0);
    EXPECT_EQ(MdlEncodeAngle(3.14159265f), 65535);
    EXPECT_EQ(DecodeAngle(0), -3.1415927410125732f);
    EXPECT_NEAR(DecodeAngle(65535), 3.1415927f, 1e-6f);
    // Half a step is about 4.79e-5, so the tolerance of 5e-5 holds only for an encoder that rounds
    // to the nearest code. One that truncated could miss by nearly 9.6e-5.
    for (float a = -3.1f; a < 3.1f; a += 0.013f)
        ASSERT_NEAR(DecodeAngle(MdlEncodeAngle(a)), a, 0.5e-4f);
}

TEST(MdlCompact, RotationsComeBackAsTheSameQuaternion) {
    uint32_t seed = 99;
    for (uint32_t round = 0; round < 500; ++round) {
        float q[4];
        double length = 0;
        for (float& c : q) {
            // The top 24 bits are centred on zero and scaled to the range from −1 up to just below
            // 1, which a float holds exactly.
            c = float(int32_t(Next(&seed) >> 8) - (1 << 23)) / float(1 << 23);
            length += double(c) * c;
        }
        // length is still the squared length here. Near-zero vectors are skipped because they have
        // no usable direction to normalise.
        if (length < 1e-3)
            continue;
        for (float& c : q)
            c = float(c / std::sqrt(length));
        uint16_t angles[3];
        MdlEncodeRotation(q, angles);
        double back[4];
        AnglesToQuaternion(DecodeAngle(angles[0]), DecodeAngle(angles[1]), DecodeAngle(angles[2]), back);
        // The absolute dot product of two unit quaternions is the cosine of half the angle between
        // the rotations, so 0.999 allows about 5 degrees. The sign is dropped because q and −q are
        // one rotation.
        const double dot = back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3];
        // The same rotation: q or -q, within the angles' quantisation (and
        // the loss near b = ±π/2).
        ASSERT_GT(std::fabs(dot), 0.999) << round;
    }
}

TEST(MdlCompact, UnitVectors) {
    // The format's own values: (65535, 32767) is x = y = 1, s held at 1, z = 0.
    float v[3];
    DecodeUnitVector(65535, 32767, v);
    EXPECT_NEAR(v[0], 1, 1e-6f);
    EXPECT_NEAR(v[1], 1, 1e-6f);
    EXPECT_EQ(v[2], 0);
    uint16_t p, q;
    // This vector is not of unit length, yet it has to return to the codes it came from. Its z of
    // 0 must leave the sign bit clear.
    MdlEncodeUnitVector(v, &p, &q);
    EXPECT_EQ(p, 65535);
    EXPECT_EQ(q, 32767);
    // 32767 and 16383 are the codes just below the middle, about −1.5e-5 and −3.1e-5, so the
    // vector points almost straight down −z and the sign bit alone tells it from +z.
    DecodeUnitVector(32767, 0x8000 | 16383, v);
    EXPECT_NEAR(v[2], -1, 1e-3f);
    MdlEncodeUnitVector(v, &p, &q);
    EXPECT_EQ(p, 32767);
    EXPECT_EQ(q, 0x8000 | 16383);

    uint32_t seed = 3;
    for (uint32_t round = 0; round < 2000; ++round) {
        double d[3], length = 0;
        for (double& c : d) {
            c = double(int32_t(Next(&seed) >> 8) - (1 << 23)) / double(1 << 23);
            length += c * c;
        }
        if (length < 1e-3)
            continue;
        const float in[3] = {float(d[0] / std::sqrt(length)), float(d[1] / std::sqrt(length)),
                             float(d[2] / std::sqrt(length))};
        MdlEncodeUnitVector(in, &p, &q);
        DecodeUnitVector(p, q, v);
        for (uint32_t k = 0; k < 2; ++k)
            ASSERT_NEAR(v[k], in[k], 1e-4f);
        // Half a step in x and in y can move s by about 7e-5. Where z is near 0 that becomes an
        // error of its square root, about 0.008, which the wider tolerance has to cover.
        ASSERT_NEAR(v[2], in[2], 0.02f);   // z from the square root: coarse near 0
    }
}

TEST(MdlCompact, TexCoords) {
    int16_t whole;
    uint16_t fraction;
    MdlEncodeTexCoord(2.5f, &whole, &fraction);
    EXPECT_EQ(whole, 2);
    // 0.5 · 65535 is 32767.5, which rounds up.
    EXPECT_EQ(fraction, 32768);
    MdlEncodeTexCoord(-0.25f, &whole, &fraction);
    // The whole part is the floor, not a truncation: −0.25 is −1 plus a fraction of 0.75.
    EXPECT_EQ(whole, -1);
    EXPECT_NEAR(DecodeTexCoord(whole, fraction), -0.25f, 1e-5f);
    MdlEncodeTexCoord(0.9999999f, &whole, &fraction);   // rounds up into the next whole
    EXPECT_NEAR(DecodeTexCoord(whole, fraction), 1.0f, 1e-5f);
    for (float u = -40.0f; u < 40.0f; u += 0.0371f) {
        MdlEncodeTexCoord(u, &whole, &fraction);
        ASSERT_NEAR(DecodeTexCoord(whole, fraction), u, 1e-4f) << u;
    }
}

// The compact geoset of the minimal model, read back with the decoders:
// positions, normals and texture coordinates through their runs.
TEST(MdlCompact, GeosetCarriesItsVertices) {
    CModelFile file;
    MdlBuildMinimal(&file);
    // The same model without geosets is written as well, and its length serves as the offset of
    // the geoset section in the full output. This works only while everything before that section
    // is written the same in both.
    CModelGeometry bare = file.geom;
    bare.geosets.clear();
    Bytes prefix, bytes;
    MdlWriteCompactGeometry(bare, &prefix);
    MdlWriteCompactGeometry(file.geom, &bytes);
    EXPECT_EQ(EndianLoad32(bytes.data() + 8) & 0x8, 0x8u);   // geosets present
    EXPECT_EQ(EndianLoad32(bytes.data()), MDL_VERSION);
    const CModelGeoset& set = file.geom.geosets[0];
    size_t at = prefix.size();
    ASSERT_EQ(EndianLoad32(bytes.data() + at), 1u);
    at += 4;
    const uint8_t* head = bytes.data() + at;
    EXPECT_EQ(EndianLoad32(head), 0x2u | 0x4u);   // no reductions: the levels are one
    EXPECT_EQ(EndianLoad32(head + 8), 3u);        // indices
    EXPECT_EQ(EndianLoad32(head + 12), 3u);       // vertices
    EXPECT_EQ(EndianLoad32(head + 16), 1u);       // texture sets
    // Skips the 32-byte geoset head and three 16-bit indices to reach the positions, which are
    // stored as plain floats and so can be compared byte for byte.
    at += 32 + 3 * 2;
    for (uint32_t v = 0; v < 3; ++v, at += 12)
        EXPECT_EQ(std::memcmp(bytes.data() + at, set.vertices.data() + v * set.vertexSize, 12), 0);
    for (uint32_t v = 0; v < 3; ++v, at += 4) {
        float n[3];
        DecodeUnitVector(EndianLoad16(bytes.data() + at), EndianLoad16(bytes.data() + at + 2), n);
        EXPECT_NEAR(n[2], 1.0f, 1e-3f);
    }
    // The run section is both run counts, then all u lengths, all v lengths, all u whole parts and
    // all v whole parts. The fractions follow it, one u and v pair per vertex.
    const uint32_t uRuns = EndianLoad16(bytes.data() + at), vRuns = EndianLoad16(bytes.data() + at + 2);
    at += 4;
    std::vector<uint16_t> uLengths, vLengths;
    std::vector<int16_t> uWholes, vWholes;
    for (uint32_t i = 0; i < uRuns; ++i, at += 2)
        uLengths.push_back(EndianLoad16(bytes.data() + at));
    for (uint32_t i = 0; i < vRuns; ++i, at += 2)
        vLengths.push_back(EndianLoad16(bytes.data() + at));
    for (uint32_t i = 0; i < uRuns; ++i, at += 2)
        uWholes.push_back(int16_t(EndianLoad16(bytes.data() + at)));
    for (uint32_t i = 0; i < vRuns; ++i, at += 2)
        vWholes.push_back(int16_t(EndianLoad16(bytes.data() + at)));
    uint32_t uRun = 0, uLeft = uLengths[0], vRun = 0, vLeft = vLengths[0];
    for (uint32_t v = 0; v < 3; ++v, at += 4) {
        float want[2];
        // The texture coordinates sit at 24 in the full vertex, after 12 bytes of position and 12
        // of normal.
        std::memcpy(want, set.vertices.data() + v * set.vertexSize + 24, 8);
        EXPECT_NEAR(DecodeTexCoord(uWholes[uRun], EndianLoad16(bytes.data() + at)), want[0], 1e-4f);
        EXPECT_NEAR(DecodeTexCoord(vWholes[vRun], EndianLoad16(bytes.data() + at + 2)), want[1], 1e-4f);
        // A run hands over after its last vertex: with lengths 2 and 1, vertices 0 and 1 use run 0
        // and vertex 2 uses run 1. The second condition keeps the final vertex from reading a
        // length past the last run.
        if (!--uLeft && ++uRun < uRuns)
            uLeft = uLengths[uRun];
        if (!--vLeft && ++vRun < vRuns)
            vLeft = vLengths[vRun];
    }
    EXPECT_EQ(EndianLoad16(bytes.data() + at), 3u);   // group 0's vertices
    EXPECT_EQ(bytes[at + 2], 1u);                     // its transform count
    EXPECT_EQ(bytes[at + 3], 0u);                     // its transform id
    // The group data must end the chunk exactly, which also confirms that each size stepped over
    // above was right.
    EXPECT_EQ(at + 4, bytes.size());
}

TEST(MdlCompact, SkeletonAndFile) {
    CModelFile file;
    MdlBuildFull(&file);
    Bytes skel;
    MdlWriteCompactSkeleton(file.skel, &skel);
    EXPECT_EQ(EndianLoad32(skel.data()), MDL_VERSION);
    const uint32_t flags = EndianLoad32(skel.data() + 8);
    for (uint32_t section : {0x8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x100u, 0x200u, 0x400u, 0x1000u, 0x2000u, 0x4000u, 0x8000u})
        EXPECT_TRUE(flags & section) << std::hex << section;
    EXPECT_FALSE(flags & 0x800);   // no key lists at 85 in the sample
    // Three cylinder records follow the 44-byte head.
    EXPECT_EQ(EndianLoad32(skel.data() + 20), 3u);
    // Cylinder records are 16 bytes long, so this is the first word of the second record.
    EXPECT_EQ(EndianLoad32(skel.data() + 44 + 16), 1u);

    CMdlCompactExtras extras;
    extras.type = MDL_RIFF_TYPE_IMPOSTOR;
    extras.writeCollision = true;
    extras.collisionShapes.assign(16, 1);
    extras.uiImage.assign(8, 2);
    extras.uiImage2.assign(8, 3);
    Bytes bytes;
    MdlWriteCompactFile(file, extras, &bytes);
    EXPECT_EQ(bytes[4], MDL_RIFF_TYPE_IMPOSTOR);
    std::vector<uint32_t> chunks;
    // The chunks start after a 5-byte file head whose last byte is the type. Each has an id and a
    // size, 8 bytes together, and the size does not count those 8.
    for (size_t at = 5; at + 8 <= bytes.size(); at += 8 + EndianLoad32(bytes.data() + at + 4)) {
        chunks.push_back(EndianLoad32(bytes.data() + at));
        if (chunks.back() == MDL_CHUNK_COMPACT_TEXTURE_PATHS) {
            EXPECT_EQ(EndianLoad32(bytes.data() + at + 8), 1u);   // the version word
        }
    }
    // The ids are collected in file order, so this checks the sequence as well as the set: 3005
    // comes after 3009, and the UI images are last.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{3000, 3001, 3002, 3003, 3004, 3008, 3009, 3005, 4003, 4010}));
    // A compact file is no full model file: it reads as nothing loaded.
    CModelFile read;
    uint32_t chunk;
    EXPECT_EQ(MdlFileRead(&read, bytes.data(), uint32_t(bytes.size()), u"", &chunk), 0u);
    EXPECT_FALSE(read.hasGeometry || read.hasSkeleton);
}

}  // namespace
