/*
 * Turns the in-memory model records into the compact chunk form and builds small cloth and geoset
 * samples in that form. MdlWriteCompactFile drives the work: it has the geometry and skeleton
 * encoded, wraps the results with the string lists and extras into chunks and serialises the
 * container. The geometry and skeleton encoders first run the full writer and cut the head and
 * already converted records out of its bytes, so they depend on its layout. They then append the
 * sections in a fixed order while gathering flag bits, and patch the flag word at offset 8 last.
 * Normals, rotations and texture coordinates are quantised, so they come back only approximately.
 */
#include "engine/model/writer/mdlcompact_testing.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfvf.h"

#include <cmath>
#include <cstring>

namespace {

// U8, U16 and U32 append the low byte first and keep just the low bits of the argument, so a count
// or id must already fit the width its caller picks.
void U8(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); }
void U16(std::vector<uint8_t>& v, uint32_t x) {
    U8(v, x);
    U8(v, x >> 8);
}
void U32(std::vector<uint8_t>& v, uint32_t x) {
    U16(v, x);
    U16(v, x >> 16);
}
void Bytes(std::vector<uint8_t>& v, const uint8_t* p, size_t n) { v.insert(v.end(), p, p + n); }
void Bytes(std::vector<uint8_t>& v, const std::vector<uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); }

// The bits are moved with memcpy because casting the byte pointer to float would break the
// alignment and aliasing rules.
float LoadF32(const uint8_t* p) {
    const uint32_t bits = EndianLoad32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

constexpr double ANGLE_STEP = 9.587526437826455e-05;   // 2π/65535 in single precision
constexpr double ANGLE_BASE = 3.1415927410125732;      // π in single precision

// The graphics vertex format's attribute offsets.
uint32_t Offset(uint32_t fvf, uint32_t bit) { return GrFvfGetVertexSize(fvf & (bit - 1)); }

// Runs of equal whole parts over a sequence of coordinates.
void Runs(const std::vector<int16_t>& wholes, std::vector<uint16_t>* lengths, std::vector<int16_t>* runWholes) {
    // Wholes 0, 0, 1 give lengths 2, 1 and run wholes 0, 1. A length is stored in 16 bits, so a
    // run stops at 65535 and the rest continues as a new run of the same whole part. An empty
    // input gives no runs.
    for (size_t i = 0; i < wholes.size();) {
        size_t j = i;
        while (j < wholes.size() && wholes[j] == wholes[i] && j - i < 65535)
            ++j;
        lengths->push_back(uint16_t(j - i));
        runWholes->push_back(wholes[i]);
        i = j;
    }
}

// Appends one geoset: eight header words, then indices, positions, unit vectors, texture
// coordinates, group counts, transform ids and vertex records. The header holds the counts for
// what follows, so the order of the writes below is part of the format.
void WriteCompactGeoset(std::vector<uint8_t>& out, const CModelGeoset& set, bool* forcedGroup) {
    const uint32_t fvf = set.fvf;
    // The number of texture sets comes from the highest set bit of bits 8 to 15: 0x0300 has 22
    // leading zeros, so 32 - 22 - 8 = 2. This holds for sets packed from bit 8 upward. Without
    // texture bits the 0 branch is taken, as __builtin_clz is undefined for 0.
    const uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) ? uint32_t(32 - __builtin_clz(fvf & 0xFF00)) - 8 : 0;
    // Only the indices of level 0 are stored below. Levels with differing index counts show solely
    // as bits 0x2 and 0x4 being clear.
    const bool levels = set.indexCount[1] != set.indexCount[0] || set.indexCount[2] != set.indexCount[1];
    uint32_t flags = levels ? 0 : 0x2 | 0x4;
    if (fvf & GR_FVF_TANGENT)
        flags |= 0x8;
    if (fvf & GR_FVF_BITANGENT)
        flags |= 0x10;
    if (set.flags & 1)
        flags |= 0x20;
    // The group count alone does not tell that the vertices carry a group word when there is at
    // most one group. The caller turns this into bit 0x1 of the whole chunk, so one such geoset
    // sets it for its neighbours too.
    if ((fvf & GR_FVF_GROUP) && set.groupCount <= 1)
        *forcedGroup = true;
    const uint32_t v = set.vertexCount;
    U32(out, flags);
    U32(out, set.mtlIndex);
    U32(out, set.indexCount[0]);
    U32(out, v);
    U32(out, sets);
    U32(out, set.groupCount);
    U32(out, set.transformCount);
    U32(out, set.recordCount);
    for (uint32_t i = 0; i < set.indexCount[0]; ++i)
        U16(out, set.indices[set.indexStart[0] + i]);
    // The position is the first 12 bytes of a vertex and is copied unquantised.
    const uint8_t* vertices = set.vertices.data();
    for (uint32_t i = 0; i < v; ++i)
        Bytes(out, vertices + size_t(i) * set.vertexSize, 12);
    // Writes one attribute for the whole geoset as two 16-bit words per vertex. A vertex format
    // without the attribute gives (0, 0, 1).
    auto vectors = [&](uint32_t bit) {
        for (uint32_t i = 0; i < v; ++i) {
            float d[3] = {0, 0, 1};
            if (fvf & bit)
                for (uint32_t k = 0; k < 3; ++k)
                    d[k] = LoadF32(vertices + size_t(i) * set.vertexSize + Offset(fvf, bit) + 4 * k);
            uint16_t p, q;
            MdlEncodeUnitVector(d, &p, &q);
            U16(out, p);
            U16(out, q);
        }
    };
    // Normals go out even when the format has none, as no flag bit could announce their absence.
    // Tangents and bitangents are written only under their bits 0x8 and 0x10.
    vectors(GR_FVF_NORMAL);
    if (fvf & GR_FVF_TANGENT)
        vectors(GR_FVF_TANGENT);
    if (fvf & GR_FVF_BITANGENT)
        vectors(GR_FVF_BITANGENT);

    // Texture coordinates, set-major: every u and v as a whole part (in runs)
    // and a fraction.
    std::vector<int16_t> uWholes, vWholes;
    std::vector<uint16_t> uFractions, vFractions;
    // The texture bits start at bit 8, so the size of a vertex with only the lower bits is the
    // offset of the first set. A set takes 8 bytes, two floats.
    const uint32_t texBase = GrFvfGetVertexSize(fvf & 0xFF);
    // The sets follow one another in a single sequence, so a run can cross from one set into the
    // next: two sets of 100 vertices with u within [0, 1) make one run of 200.
    for (uint32_t s = 0; s < sets; ++s)
        for (uint32_t i = 0; i < v; ++i) {
            const uint8_t* uv = vertices + size_t(i) * set.vertexSize + texBase + 8 * s;
            int16_t whole;
            uint16_t fraction;
            MdlEncodeTexCoord(LoadF32(uv), &whole, &fraction);
            uWholes.push_back(whole), uFractions.push_back(fraction);
            MdlEncodeTexCoord(LoadF32(uv + 4), &whole, &fraction);
            vWholes.push_back(whole), vFractions.push_back(fraction);
        }
    std::vector<uint16_t> uLengths, vLengths;
    std::vector<int16_t> uRunWholes, vRunWholes;
    Runs(uWholes, &uLengths, &uRunWholes);
    Runs(vWholes, &vLengths, &vRunWholes);
    // The run counts for u and v come first, then both length lists, then both lists of whole
    // parts. The fractions follow interleaved as u, v pairs, unlike the runs.
    U16(out, uint32_t(uLengths.size()));
    U16(out, uint32_t(vLengths.size()));
    for (uint16_t n : uLengths)
        U16(out, n);
    for (uint16_t n : vLengths)
        U16(out, n);
    for (int16_t w : uRunWholes)
        U16(out, uint16_t(w));
    for (int16_t w : vRunWholes)
        U16(out, uint16_t(w));
    for (size_t i = 0; i < uFractions.size(); ++i) {
        U16(out, uFractions[i]);
        U16(out, vFractions[i]);
    }

    // Groups: vertex counts from the vertices' group words (runs in order).
    std::vector<uint32_t> perGroup(set.groupCount, 0);
    // A vertex without a group word counts towards group 0, and one naming a group past the end is
    // not counted. Group words 0, 0, 1 give the counts 2, 1. The words themselves are not stored,
    // so the vertices must already lie in group order.
    for (uint32_t i = 0; i < v; ++i) {
        const uint32_t g = (fvf & GR_FVF_GROUP)
                               ? EndianLoad32(vertices + size_t(i) * set.vertexSize + Offset(fvf, GR_FVF_GROUP))
                               : 0;
        if (g < perGroup.size())
            ++perGroup[g];
    }
    for (uint32_t n : perGroup)
        U16(out, n);
    // Group sizes and transform ids shrink to one byte here. MdlFitCompact replaces the id
    // 0xFFFFFFFF beforehand, which would otherwise be written as 255.
    for (uint32_t n : set.groups)
        U8(out, n);
    for (uint32_t id : set.transforms)
        U8(out, id);
    Bytes(out, set.records);
}

// Key times (u32 ticks) of a track as delta-delta codes.
void Times(std::vector<uint8_t>& out, const uint8_t* times, uint32_t count) {
    // MdlEncodeDeltaDelta asserts that the values never fall, so a track's keys must be in time
    // order.
    std::vector<uint32_t> values(count);
    for (uint32_t k = 0; k < count; ++k)
        values[k] = EndianLoad32(times + 4 * k);
    MdlEncodeDeltaDelta(values.data(), count, &out);
}

// The key data starts with three 16-bit counts, followed by three tracks, each with its times
// ahead of its values. The steps of 16 and 20 bytes per key are a 4-byte time plus a 12-byte
// vector or a 16-byte quaternion. Vectors are copied; quaternions become three angles.
void WriteCompactGeoAnim(std::vector<uint8_t>& out, const uint8_t* fixed, const uint8_t* keys) {
    Bytes(out, fixed, MDL_GEO_ANIM_BYTES);
    const uint32_t a = EndianLoad16(keys), b = EndianLoad16(keys + 2), c = EndianLoad16(keys + 4);
    Bytes(out, keys, 6);
    const uint8_t* p = keys + 6;
    Times(out, p, a);
    Bytes(out, p + 4 * a, 12 * size_t(a));
    p += 16 * size_t(a);
    Times(out, p, b);
    // The predictors start at 0 for each animation, so its first key carries the angles themselves
    // and no animation depends on the one before. Later keys store the change per axis, with the
    // three axes interleaved.
    uint16_t previous[3] = {0, 0, 0};
    for (uint32_t k = 0; k < b; ++k) {
        float q[4];
        for (uint32_t i = 0; i < 4; ++i)
            q[i] = LoadF32(p + 4 * b + 16 * k + 4 * i);
        uint16_t angles[3];
        MdlEncodeRotation(q, angles);
        for (uint32_t i = 0; i < 3; ++i) {
            MdlEncodeSignedDelta(angles[i], previous[i], &out);
            previous[i] = angles[i];
        }
    }
    p += 20 * size_t(b);
    Times(out, p, c);
    Bytes(out, p + 4 * c, 12 * size_t(c));
}

// Same scheme as the geo animation with two counts and two tracks, both of 12-byte values, which
// are copied as they are.
void WriteCompactTexAnim(std::vector<uint8_t>& out, const uint8_t* fixed, const uint8_t* keys) {
    Bytes(out, fixed, MDL_TEX_ANIM_BYTES);
    const uint32_t a = EndianLoad16(keys), b = EndianLoad16(keys + 2);
    Bytes(out, keys, 4);
    const uint8_t* p = keys + 4;
    Times(out, p, a);
    Bytes(out, p + 4 * a, 12 * size_t(a));
    p += 16 * size_t(a);
    Times(out, p, b);
    Bytes(out, p + 4 * b, 12 * size_t(b));
}

void CountedSection(std::vector<uint8_t>& out, const CMdlRecordList& list) {
    U32(out, list.Count());
    Bytes(out, list.bytes);
}

// Empty bytes make no chunk at all, so callers can pass optional data without testing it first.
// The buffer is sized and filled between lock and unlock.
void PutChunk(HRiff riff, uint32_t id, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return;
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, id);
    buffer->SetCountAlloc(uint32_t(bytes.size()), uint32_t(bytes.size()));
    std::memcpy(buffer->Ptr(), bytes.data(), bytes.size());
    RiffChunkUnlockWrite(riff, id);
}

}  // namespace

// Stores how far each value lies from the one predicted by repeating the last step. Values 0, 33,
// 66, 100 have the predictions 0, 0, 66, 99, so the changes are 0, 33, 0, 1 and the bytes 0x40,
// 0x61, 0x40, 0x41. Evenly spaced keys thus cost one byte.
void MdlEncodeDeltaDelta(const uint32_t* values, uint32_t count, std::vector<uint8_t>* out) {
    uint32_t last = 0, before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(values[i] >= last);
        const uint32_t predicted = 2 * last - before;
        const uint32_t change = values[i] - predicted;   // modulo 2^32
        // The upper half of the 32-bit range stands for a negative change and is negated. A change
        // of zero counts as an addition, so its byte is 0x40 and not 0.
        const bool add = change < 0x80000000u;
        uint32_t magnitude = add ? change : 0u - change;
        // The first byte holds six magnitude bits, the sign in 0x40 and, when more follows, 0x80.
        // A change of +100 is 36 + 1 * 64, which gives 0xE4, 0x01.
        uint8_t byte = uint8_t((magnitude & 0x3F) | (add ? 0x40 : 0));
        magnitude >>= 6;
        for (uint32_t n = 0; magnitude; ++n) {
            out->push_back(uint8_t(byte | 0x80));
            // Four further bytes at most: 6 + 7 + 7 + 7 bits leave 5 of the 32 for the last one,
            // hence the mask 0x1F.
            byte = uint8_t(magnitude & (n < 3 ? 0x7F : 0x1F));
            magnitude >>= 7;
        }
        out->push_back(byte);
        before = last;
        last = values[i];
    }
}

// Codes a 16-bit change that wraps, so going from 65535 to 1 is +2 and takes the single byte 0x02.
// Here 0x40 means subtract, the reverse of MdlEncodeDeltaDelta: from 12 to 10 gives 0x42. The
// magnitude is at most 0x8000, which fits in three bytes.
void MdlEncodeSignedDelta(uint16_t value, uint16_t previous, std::vector<uint8_t>* out) {
    const uint16_t change = uint16_t(value - previous);
    const bool subtract = change >= 0x8000;
    uint32_t magnitude = subtract ? uint16_t(0u - change) : change;
    uint8_t byte = uint8_t((magnitude & 0x3F) | (subtract ? 0x40 : 0));
    magnitude >>= 6;
    if (magnitude) {
        out->push_back(uint8_t(byte | 0x80));
        byte = uint8_t(magnitude & 0x7F);
        magnitude >>= 7;
        if (magnitude) {
            out->push_back(uint8_t(byte | 0x80));
            byte = uint8_t(magnitude);
        }
    }
    out->push_back(byte);
}

// Maps -π to π onto 0 to 65535 and clamps angles outside that range instead of wrapping them. π/2
// lies at 49151.25 steps and becomes 49151.
uint16_t MdlEncodeAngle(float radians) {
    const double steps = std::round((double(radians) + ANGLE_BASE) / ANGLE_STEP);
    return uint16_t(steps < 0 ? 0 : steps > 65535 ? 65535 : steps);
}

void MdlEncodeRotation(const float quaternion[4], uint16_t angles[3]) {
    double x = quaternion[0], y = quaternion[1], z = quaternion[2], w = quaternion[3];
    // The matrix formulas below need a unit quaternion. One of length zero is taken as no
    // rotation, by setting w to 1 while x, y and z are already 0.
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0)
        x /= length, y /= length, z /= length, w /= length;
    else
        w = 1;
    // The rotation matrix of the quaternion for row vectors, whose trace
    // method gives the quaternion back.
    const double m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y + z * w), m02 = 2 * (x * z - y * w);
    const double m12 = 2 * (y * z + x * w), m22 = 1 - 2 * (x * x + y * y);
    // X(a)·Y(b)·Z(c) has m02 = −sin b, m12 = sin a cos b, m22 = cos a cos b,
    // m01 = cos b sin c, m00 = cos b cos c.
    const double b = std::asin(m02 < -1 ? 1 : m02 > 1 ? -1 : -m02);
    // A quarter turn about z, (0, 0, 0.7071, 0.7071), has m00 = 0, m01 = 1 and m22 = 1. That makes
    // a and b zero and c = π/2, stored as 49151.
    const double a = std::atan2(m12, m22);
    const double c = std::atan2(m01, m00);
    angles[0] = MdlEncodeAngle(float(a));
    angles[1] = MdlEncodeAngle(float(b));
    angles[2] = MdlEncodeAngle(float(c));
}

// Stores x in 16 bits, y in 15 and the sign of z in the top bit of q. The size of z is lost and
// can only follow from unit length, so the input must be normalised. For (0, 0.6, -0.8), y becomes
// 26214 = 0x6666 and q is 0xE666.
void MdlEncodeUnitVector(const float v[3], uint16_t* p, uint16_t* q) {
    const float k1 = float(2.0 / 65535.0), k2 = float(2.0 / 32767.0);
    const double x = std::round((double(v[0]) + 1) / k1);
    const double y = std::round((double(v[1]) + 1) / k2);
    *p = uint16_t(x < 0 ? 0 : x > 65535 ? 65535 : x);
    *q = uint16_t((y < 0 ? 0 : y > 32767 ? 32767 : y)) | (v[2] < 0 ? 0x8000 : 0);
}

void MdlEncodeTexCoord(float value, int16_t* whole, uint16_t* fraction) {
    const float k3 = float(1.0 / 65535.0);
    // Rounding down keeps the fraction from going negative: -0.25 becomes whole part -1 and
    // fraction 0.75, stored as 49151. A fraction of 65535 stands for a full 1.0. Whole parts
    // beyond 16 bits are clamped.
    double w = std::floor(double(value));
    double f = std::round((double(value) - w) / k3);
    if (f > 65535) {
        w += 1;
        f = 0;
    }
    *whole = int16_t(w < -32768 ? -32768 : w > 32767 ? 32767 : w);
    *fraction = uint16_t(f < 0 ? 0 : f);
}

// Builds the sections in a separate body because the flag word in the head is known only once they
// are all done. The sections follow the order of the code below, not that of their flag bits. The
// cloths come ready encoded, since the records in geom do not supply them.
void MdlWriteCompactGeometry(const CModelGeometry& geom, std::vector<uint8_t>* out, const std::vector<uint8_t>& cloths,
                             uint32_t clothCount) {
    out->clear();
    std::vector<uint8_t> full;
    MdlWriteGeometry(geom, &full);
    std::vector<uint8_t>& o = *out;
    Bytes(o, full.data(), 48);
    std::vector<uint8_t> body;
    uint32_t flags = 0;
    if (geom.m_lightCount) {
        flags |= 0x2;
        U32(body, geom.m_lightCount);
        Bytes(body, geom.lights);
    }
    if (geom.lightAnims.Count()) {
        // The full writer's bytes hold the times as seconds again.
        flags |= 0x40;
        U32(body, geom.lightAnims.Count());
        // In the full form the light animations come after an 84-byte header and the lights.
        Bytes(body, full.data() + 84 + geom.lights.size(), geom.lightAnims.bytes.size());
    }
    // The materials are laid out as in the full form, right after the light
    // animations there.
    const size_t materials = 84 + geom.lights.size() + geom.lightAnims.bytes.size();
    size_t materialBytes = 0;
    {
        // A model with nothing but the material records is written to learn how many bytes they
        // take: its size less the 84-byte header. A material field added to the full writer must
        // be copied here as well, or the block taken from the full bytes comes out too short.
        CModelGeometry only;
        only.textureModeFlag = geom.textureModeFlag;
        only.m_layeredMtls = geom.m_layeredMtls, only.m_layers = geom.m_layers;
        only.m_binaryMtls = geom.m_binaryMtls, only.m_binaryTexs = geom.m_binaryTexs;
        only.m_mtlConsts = geom.m_mtlConsts, only.m_uvAnims = geom.m_uvAnims;
        std::vector<uint8_t> bytes;
        MdlWriteGeometry(only, &bytes);
        materialBytes = bytes.size() - 84;
    }
    // The materials have no flag bit of their own and are appended in any case.
    Bytes(body, full.data() + materials, materialBytes);
    if (clothCount) {
        flags |= 0x20;
        // The byte size precedes the count here, and the cloths are laid end to end as
        // MdlWriteCompactCloth appends them.
        U32(body, uint32_t(cloths.size()));
        U32(body, clothCount);
        Bytes(body, cloths);
    }
    if (geom.lightningCount) {
        flags |= 0x80;
        U32(body, geom.lightningCount);
        U32(body, geom.lightningSourceCount);
        U32(body, geom.lightningTargetCount);
        Bytes(body, geom.lightnings), Bytes(body, geom.lightningSources), Bytes(body, geom.lightningTargets);
    }
    bool forcedGroup = false;
    if (!geom.geosets.empty()) {
        flags |= 0x8;
        U32(body, uint32_t(geom.geosets.size()));
        for (const CModelGeoset& set : geom.geosets)
            WriteCompactGeoset(body, set, &forcedGroup);
    }
    if (!geom.collisionMeshes.empty()) {
        flags |= 0x10;
        U32(body, uint32_t(geom.collisionMeshes.size()));
        for (const CModelCollisionMesh& mesh : geom.collisionMeshes) {
            U32(body, uint32_t(mesh.indices.size()));
            U32(body, uint32_t(mesh.positions.size() / 3));
            for (uint16_t i : mesh.indices)
                U16(body, i);
            for (float f : mesh.positions) {
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                U32(body, bits);
            }
        }
    }
    if (geom.meshes.Count()) {
        flags |= 0x400;
        CountedSection(body, geom.meshes);
    }
    if (geom.streakSystemCount) {
        flags |= 0x200;
        U32(body, geom.streakSystemCount);
        U32(body, geom.m_streakCount);
        Bytes(body, geom.streakSystems), Bytes(body, geom.streakEmitters);
    }
    if (geom.visTracks.Count()) {
        flags |= 0x100;
        CountedSection(body, geom.visTracks);
    }
    if (geom.cloudCount) {
        flags |= 0x4;
        // The cloud data is the tail of the full form and its size stands at offset 52 there, so
        // the block is found by counting back from the end.
        const uint32_t bytes = EndianLoad32(full.data() + 52);
        U32(body, bytes);
        U32(body, geom.cloudCount);
        U32(body, geom.m_emitterCount);
        U32(body, geom.obstacleCount);
        Bytes(body, full.data() + full.size() - bytes, bytes);
    }
    if (forcedGroup)
        flags |= 0x1;
    // The low 11 bits are rebuilt from what was written. Only the higher ones are carried over
    // from the model's own flags.
    EndianStore32(o.data() + 8, flags | (geom.sectionFlags & ~0x7FFu));
    Bytes(o, body);
}

void MdlWriteCompactSkeleton(const CModelSkeleton& skel, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint8_t> full;
    MdlWriteSkeleton(skel, &full);
    std::vector<uint8_t>& o = *out;
    Bytes(o, full.data(), 44);
    // The low three bits come from the model; the higher ones are set by the sections written
    // below.
    uint32_t flags = skel.headerFlags & 0x7;
    // Cylinders: the full writer's records right after its header.
    const uint32_t cylinders = EndianLoad32(full.data() + 20);
    // The cylinders need no count here, as it is already in the copied head at offset 20.
    Bytes(o, full.data() + 88, 16 * size_t(cylinders));
    if (skel.actionPointCount) {
        flags |= 0x8;
        U32(o, skel.actionPointCount);
        Bytes(o, skel.actionPoints);
    }
    // Unlike its neighbours, this section is written even with no geo animations, so its bit is
    // always set.
    flags |= 0x10;
    U32(o, skel.m_geoAnimCount);
    U32(o, uint32_t(skel.value48));
    for (uint32_t i = 0; i < skel.m_geoAnimCount; ++i)
        WriteCompactGeoAnim(o, skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i, skel.geoAnims.keys.Record(i));
    if (!skel.seqTimes.empty()) {
        flags |= 0x100;
        U32(o, uint32_t(skel.seqTimes.size()));
        // The times are converted back from seconds, then the byte values follow as a second array
        // instead of being paired with them.
        for (const CModelSeqTime& t : skel.seqTimes)
            U32(o, uint32_t(MdlBuildSeqTime(t.seconds)));
        for (const CModelSeqTime& t : skel.seqTimes)
            U8(o, t.value);
    }
    for (const CModelSequence& seq : skel.sequences) {
        // A sequence names its times by byte indexes.
        ASSERT(seq.firstTime + seq.timeCount <= 0xFF);
        U32(o, seq.animationId);
        U32(o, seq.word5);
        U32(o, seq.word9);
        // The second byte is the end of the range, not its length: first time 3 with two times is
        // written as 3, 5.
        U8(o, seq.firstTime);
        U8(o, seq.firstTime + seq.timeCount);
        U32(o, seq.word15);
        U32(o, seq.word19);
    }
    if (skel.transformLists.Count()) {
        flags |= 0x4000;
        CountedSection(o, skel.transformLists);
    }
    if (skel.soundKeyCount || skel.soundEntryCount) {
        // 21-byte records: the sequence index becomes an animation id and
        // the sequence's number among those of its id.
        flags |= 0x200;
        // The count shares its word with bit 16, so it must stay below 65536.
        U32(o, skel.soundKeyCount | 0x10000);
        U32(o, skel.soundEntryCount);
        // The sound bytes hold one sequence index per key, then the key records, then the entries.
        const uint8_t* keys = skel.sounds.data();
        const uint8_t* records = keys + 4 * size_t(skel.soundKeyCount);
        for (uint32_t k = 0; k < skel.soundKeyCount; ++k) {
            const uint32_t sequence = EndianLoad32(keys + 4 * k);
            const uint8_t* r = records + MDL_SOUND_KEY_BYTES * size_t(k);
            uint32_t id = MDL_SOUND_KEY_ANY, number = 0;
            // Counts back over neighbours with the same id: for ids 5, 5, 7, index 1 becomes id 5,
            // number 1. This relies on sequences of one id being adjacent. An index past the last
            // sequence becomes MDL_SOUND_KEY_ANY with number 0.
            if (sequence < skel.sequences.size()) {
                id = skel.sequences[sequence].animationId;
                for (uint32_t s = sequence; s && skel.sequences[s - 1].animationId == id; --s)
                    ++number;
            }
            U32(o, EndianLoad32(r));
            U32(o, id);
            U16(o, number);
            U8(o, EndianLoad32(r + 4));
            Bytes(o, r + 8, 10);
        }
        Bytes(o, records + MDL_SOUND_KEY_BYTES * size_t(skel.soundKeyCount), MDL_SOUND_ENTRY_BYTES * size_t(skel.soundEntryCount));
    }
    if (skel.keyLists80.Count()) {
        flags |= 0x40;
        CountedSection(o, skel.keyLists80);
    }
    if (skel.texAnims.Count()) {
        flags |= 0x20;
        U32(o, skel.texAnims.Count());
        U32(o, 0);
        for (uint32_t i = 0; i < skel.texAnims.Count(); ++i)
            WriteCompactTexAnim(o, skel.texAnims.fixed.data() + MDL_TEX_ANIM_BYTES * i, skel.texAnims.keys.Record(i));
    }
    // The sections are written in this array's order, which is deliberately not the order of the
    // flag values, so the entries must not be sorted.
    const std::pair<uint32_t, const CMdlRecordList*> lists[] = {
        {0x800, &skel.keyLists85}, {0x2000, &skel.byteKeyLists}, {0x1000, &skel.wideKeyLists}};
    for (const auto& [flag, list] : lists)
        if (list->Count()) {
            flags |= flag;
            CountedSection(o, *list);
        }
    if (!skel.pairedKeys.empty()) {
        flags |= 0x8000;
        U32(o, uint32_t(skel.pairedKeys.size()));
        for (uint32_t key : skel.pairedKeys)
            U32(o, key);
        // The value pairs are split into two byte arrays: for two keys, both first values come
        // before both second values. Each value must fit a byte.
        for (uint32_t half = 0; half < 2; ++half)
            for (size_t i = 0; i < skel.pairedKeys.size(); ++i)
                U8(o, EndianLoad32(skel.pairedValues.data() + 8 * i + 4 * half));
    }
    if (skel.m_visTrackCount) {
        flags |= 0x80;
        CountedSection(o, skel.visTracks);
    }
    if (skel.keyLists84.Count()) {
        flags |= 0x400;
        CountedSection(o, skel.keyLists84);
    }
    EndianStore32(o.data() + 8, flags);
}

void MdlWriteCompactFile(const CModelFile& file, const CMdlCompactExtras& extras, std::vector<uint8_t>* out) {
    HRiff riff = RiffCreate(extras.type);
    std::vector<uint8_t> bytes;
    if (file.hasGeometry) {
        MdlWriteCompactGeometry(file.geom, &bytes);
        PutChunk(riff, MDL_CHUNK_COMPACT_GEOMETRY, bytes);
    }
    if (file.hasSkeleton) {
        MdlWriteCompactSkeleton(file.skel, &bytes);
        PutChunk(riff, MDL_CHUNK_COMPACT_SKELETON, bytes);
    }
    // The version and count words keep this chunk from being empty, so it is written even with no
    // shapes. A shape is 16 bytes.
    if (extras.writeCollision) {
        bytes.clear();
        U32(bytes, 2);
        U32(bytes, uint32_t(extras.collisionShapes.size() / 16));
        Bytes(bytes, extras.collisionShapes);
        PutChunk(riff, MDL_CHUNK_COMPACT_COLLISION, bytes);
    }
    const std::pair<uint32_t, const CMdlStringList*> lists[] = {
        {MDL_CHUNK_COMPACT_TEXTURE_PATHS, &file.geom.texturePaths},
        {MDL_CHUNK_COMPACT_SOUND_PATHS, &file.skel.soundPaths},
        {MDL_CHUNK_COMPACT_MATERIAL_PATHS, &file.geom.materialPaths},
        {MDL_CHUNK_COMPACT_SKELETON_STRINGS, &file.skel.strings},
        {MDL_CHUNK_COMPACT_LINEAGE, &file.skel.lineage},
    };
    // A list goes out whenever it has entries, whether or not hasGeometry or hasSkeleton is set.
    for (const auto& [id, list] : lists) {
        if (!list->Count())
            continue;
        std::vector<uint8_t> strings;
        MdlWriteStringList(*list, &strings);
        bytes.clear();
        U32(bytes, 1);
        Bytes(bytes, strings);
        PutChunk(riff, id, bytes);
    }
    if (extras.writeUnused) {
        bytes.clear();
        U32(bytes, 1);
        Bytes(bytes, extras.unused);
        PutChunk(riff, MDL_CHUNK_COMPACT_UNUSED, bytes);
    }
    PutChunk(riff, MDL_CHUNK_COMPACT_PLANES, extras.planes);
    PutChunk(riff, MDL_CHUNK_UI_IMAGE, extras.uiImage);
    PutChunk(riff, MDL_CHUNK_UI_IMAGE_2, extras.uiImage2);
    TArray<uint8_t> image;
    // The container is serialised into its own buffer before the handle is closed, and the result
    // is copied from that buffer.
    RiffWrite(riff, &image);
    HandleClose(riff);
    out->assign(image.Ptr(), image.Ptr() + image.Count());
}

// Appends without clearing out, so several cloths can be gathered in one buffer for
// MdlWriteCompactGeometry.
void MdlWriteCompactCloth(const CMdlCompactCloth& cloth, std::vector<uint8_t>* out) {
    std::vector<uint8_t>& o = *out;
    // A vertex is a position and a u, v pair per texture set, so one set makes 5 floats. The
    // vertex count is derived from this.
    const uint32_t vertexFloats = 3 + 2 * cloth.texSets;
    const uint32_t vertexCount = uint32_t(cloth.vertices.size() / vertexFloats);
    U32(o, uint32_t(cloth.a.size()));
    U32(o, uint32_t(cloth.b.size()));
    U32(o, 0x1234);
    U8(o, cloth.flags);
    uint32_t bits;
    std::memcpy(&bits, &cloth.weightFactor, 4);
    U32(o, bits);
    U8(o, cloth.rigidness);
    U8(o, cloth.bend ? 1 : 0);
    U8(o, cloth.texSets);
    // A negative override writes the real count. Zero or more is written as given, which lets a
    // test make the count disagree with the data; the lock count works the same way.
    U16(o, cloth.vertexCountOverride >= 0 ? uint32_t(cloth.vertexCountOverride) : vertexCount);
    U32(o, uint32_t(cloth.indices.size()));
    U16(o, cloth.lockCountOverride >= 0 ? uint32_t(cloth.lockCountOverride) : cloth.lockCount);
    U8(o, uint32_t(cloth.colliders.size() / 36));
    U16(o, uint32_t(cloth.weights.size()));
    for (uint32_t x : cloth.a)
        U32(o, x);
    for (uint32_t x : cloth.b)
        U32(o, x);
    // The values carry no count of their own. MdlBuildGridCloth supplies one per locked vertex.
    for (uint32_t x : cloth.values)
        U32(o, x);
    for (float f : cloth.vertices) {
        std::memcpy(&bits, &f, 4);
        U32(o, bits);
    }
    for (uint16_t i : cloth.indices)
        U16(o, i);
    Bytes(o, cloth.colliders);
    for (const auto& [vertex, weight] : cloth.weights) {
        U16(o, vertex);
        U8(o, weight);
    }
}

// Makes (columns + 1) * (rows + 1) vertices and two triangles per cell. Both arguments must be
// above 0, as the texture coordinates divide by them, and the vertices must stay within the reach
// of 16-bit indices. Fields not set here keep their values.
void MdlBuildGridCloth(CMdlCompactCloth* cloth, uint32_t columns, uint32_t rows) {
    const uint32_t across = columns + 1;
    cloth->texSets = 1;
    cloth->vertices.clear();
    cloth->indices.clear();
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x) {
            const float v[5] = {float(x), float(y), 0, float(x) / float(columns), float(y) / float(rows)};
            cloth->vertices.insert(cloth->vertices.end(), v, v + 5);
        }
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x) {
            // With two columns, the first cell has a = 0, b = 1, c = 3, d = 4 and gives the
            // triangles 0 1 3 and 1 4 3, which share the edge from b to c.
            const uint16_t a = uint16_t(y * across + x), b = uint16_t(a + 1), c = uint16_t(a + across),
                           d = uint16_t(c + 1);
            const uint16_t tris[6] = {a, b, c, b, d, c};
            cloth->indices.insert(cloth->indices.end(), tris, tris + 6);
        }
    // The lock count equals the vertices of the row y = 0, which come first in the vertex list.
    cloth->lockCount = across;
    cloth->values.assign(across, 7);
}

// Lays out a chunk by hand, without the full writer, with just the geoset section (bit 0x8). The
// field order must match WriteCompactGeoset.
std::vector<uint8_t> MdlWriteCompactGeosetChunk(const CMdlCompactGeoset& spec) {
    std::vector<uint8_t> b(48, 0);
    EndianStore32(b.data(), MDL_VERSION);
    EndianStore32(b.data() + 8, 0x8);
    EndianStore32(b.data() + 36, 0x77);
    std::memcpy(b.data() + 40, &spec.amount1, 4);
    std::memcpy(b.data() + 44, &spec.amount2, 4);
    U32(b, 1);
    const uint32_t v = uint32_t(spec.positions.size() / 3);
    U32(b, spec.flags);
    U32(b, 3);
    U32(b, uint32_t(spec.indices.size()));
    // An override of 0 means the true count; anything else replaces it in the header while the
    // data keeps its real length.
    U32(b, spec.vertexCountOverride ? spec.vertexCountOverride : v);
    U32(b, 1);   // texture sets
    U32(b, 1);   // groups
    U32(b, 1);   // transform ids
    U32(b, 1);   // vertex records
    for (uint16_t i : spec.indices)
        U16(b, i);
    for (float f : spec.positions) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(b, bits);
    }
    for (uint32_t k = 0; k < v; ++k) {
        // The normals are given already encoded, two words per vertex. Vertices beyond the end of
        // the list get the middle of both ranges, which is close to +z.
        U16(b, k < spec.normals.size() / 2 ? spec.normals[2 * k] : 32767);
        U16(b, k < spec.normals.size() / 2 ? spec.normals[2 * k + 1] : 16383);
    }
    // One U run (whole part 0) and one V run (whole part 1) over every vertex.
    U16(b, 1), U16(b, 1), U16(b, v), U16(b, v), U16(b, 0), U16(b, 1);
    // The u fraction keeps only 16 bits, so it starts over after vertex 655. The v fraction of
    // 65535 on whole part 1 stands for 2.0.
    for (uint32_t k = 0; k < v; ++k)
        U16(b, k * 100), U16(b, 65535);
    U16(b, v);   // the group's vertices
    U8(b, 1);
    U8(b, 0);
    b.insert(b.end(), 12, 0);
    return b;
}

// Makes a square of n * n cells. The indices are 16-bit, so n may be at most 255, which gives
// 65536 vertices.
CMdlCompactGeoset MdlBuildGridGeoset(uint32_t n, bool bumpy) {
    CMdlCompactGeoset spec;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x) {
            // The bumps come from integer arithmetic, so equal arguments give equal meshes.
            // Heights run from 0 to 3.7; at x = 1, y = 0 the sum is 32, whose remainder 10 gives
            // 3.7.
            const float z = bumpy ? float((x * x * 31 + y * y * 17 + x * y * 7 + x + 3 * y) % 11) * 0.37f : 0.0f;
            spec.positions.insert(spec.positions.end(), {float(x), float(y), z});
        }
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(y * (n + 1) + x), c = uint16_t(a + n + 1);
            spec.indices.insert(spec.indices.end(), {a, uint16_t(a + 1), c, uint16_t(a + 1), uint16_t(c + 1), c});
        }
    return spec;
}

// Changes the model in place, so it has to run before the compact writer for the model to match
// what its one-byte transform ids can hold.
void MdlFitCompact(CModelFile* file) {
    for (CModelGeoset& set : file->geom.geosets)
        for (uint32_t& id : set.transforms)
            id = id == 0xFFFFFFFF ? 0 : id;
}
