// The compact geometry chunk (3000) into the full geometry chunk (4000):
// most sections copied with their counts moved into the header, geosets
// rebuilt from quantised, run-length-coded streams into interleaved
// vertices with two reduced levels of detail, cloths expanded.
//
// Geoset meshes go on to the mesh reduction and the graphics front end:
// indices that name no vertex, more vertices than 16-bit indices reach and
// positions that are not finite are refused here.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/compact/mdldecomp_internal.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/services/meshadj.h"
#include "engine/services/meshreduce.h"

#include <cmath>

using namespace IMdlDecomp;

namespace {

constexpr uint32_t COMPACT_GEOMETRY_HEADER_BYTES = 48;
// Eight 32-bit fields, read at the top of ExpandGeoset.
constexpr uint32_t COMPACT_GEOSET_HEAD_BYTES = 32;
constexpr uint32_t MAX_LIGHTS = 4;

// A vector takes 4 bytes: x in 16 bits, y in the low 15 bits of the second word, and the sign of z
// in its top bit. The size of z is not stored but follows from the length being 1.
void DecodeUnitVectors(uint32_t count, const uint8_t* packed, std::vector<float>* out) {
    const float k1 = float(2.0 / 65535.0), k2 = float(2.0 / 32767.0);
    out->resize(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t p = EndianLoad16(packed + 4 * i), q = EndianLoad16(packed + 4 * i + 2);
        const float x = float(p) * k1 - 1;
        const float y = float(q & 0x7FFF) * k2 - 1;
        // Rounding, or a pair that is no unit vector, can push the sum above 1: x = 1 and y = 1
        // give 2. Without the limit the root would be taken of a negative number and z would not
        // be a number.
        float s = x * x + y * y;
        if (s > 1)
            s = 1;
        float z = std::sqrt(1 - s);
        if (q & 0x8000)
            z = -z;
        (*out)[3 * i] = x, (*out)[3 * i + 1] = y, (*out)[3 * i + 2] = z;
    }
}

// Whole parts of coordinates from runs: a run whose length is reached hands
// over to the next; one of length 0 never ends.
class RunCursor {
public:
    // Keeps the pointers without copying, so the bytes of the chunk must outlive the cursor.
    RunCursor(const uint8_t* lengths, const uint8_t* wholes, uint32_t count)
        : m_lengths(lengths), m_wholes(wholes), m_count(count) {}
    // The whole part is signed. Once the runs are used up it is 0.
    float Whole() const { return m_run < m_count ? float(int16_t(EndianLoad16(m_wholes + 2 * m_run))) : 0.0f; }
    void Next() {
        if (m_run >= m_count)
            return;
        // With lengths 2, 3 and whole parts 0, 5, the first two coordinates get 0 and the next
        // three get 5.
        if (++m_used == EndianLoad16(m_lengths + 2 * m_run)) {
            ++m_run;
            m_used = 0;
        }
    }

private:
    const uint8_t* m_lengths;
    const uint8_t* m_wholes;
    uint32_t m_count;
    uint32_t m_run = 0, m_used = 0;
};

// Summed in 64 bits so that a large number of long runs cannot wrap round to the expected total.
uint64_t RunTotal(const uint8_t* lengths, uint32_t count) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += EndianLoad16(lengths + 2 * i);
    return total;
}

// Decodes one geoset into separate arrays, interleaves them into vertices, has the reduced levels
// made, and writes at the end. Nothing is added to out if a check fails on the way.
bool ExpandGeoset(CMdlCursor& cur, std::vector<uint8_t>* out, bool groupForced, float amount1, float amount2) {
    const uint8_t* head = cur.Take(COMPACT_GEOSET_HEAD_BYTES);
    if (!head)
        return false;
    const uint32_t flags = EndianLoad32(head), id = EndianLoad32(head + 4);
    const uint32_t i = EndianLoad32(head + 8), v = EndianLoad32(head + 12);
    const uint32_t sets = EndianLoad32(head + 16), g = EndianLoad32(head + 20);
    const uint32_t b = EndianLoad32(head + 24), r = EndianLoad32(head + 28);
    if (!i || !v || v > MESH_MAX_VERTICES || sets > MDL_FVF_MAX_TEXCOORDS)
        return false;
    // Asked before the vector is sized, so that a count larger than the chunk fails here instead
    // of asking for memory. It also covers the Take below, whose result is not tested.
    if (!cur.Has(i, 2))
        return false;
    std::vector<uint16_t> indices(i);
    const uint8_t* indexBytes = cur.Take(uint64_t(i) * 2);
    for (uint32_t k = 0; k < i; ++k) {
        indices[k] = EndianLoad16(indexBytes + 2 * k);
        if (indices[k] >= v)
            return false;
    }
    // 16 bytes for each vertex are the 12 of its position and the 4 of its packed normal, so this
    // one test covers both of the next reads. Tangents and bitangents are optional and test their
    // own.
    if (!cur.Has(v, 16))
        return false;
    std::vector<float> positions(size_t(v) * 3);
    const uint8_t* positionBytes = cur.Take(uint64_t(v) * 12);
    for (size_t k = 0; k < positions.size(); ++k) {
        positions[k] = MdlLoadF32(positionBytes + 4 * k);
        if (!std::isfinite(positions[k]))
            return false;
    }
    std::vector<float> normals, tangents, bitangents;
    DecodeUnitVectors(v, cur.Take(uint64_t(v) * 4), &normals);
    if (flags & 0x8) {
        const uint8_t* packed = cur.Take(uint64_t(v) * 4);
        if (!packed)
            return false;
        DecodeUnitVectors(v, packed, &tangents);
    }
    if (flags & 0x10) {
        const uint8_t* packed = cur.Take(uint64_t(v) * 4);
        if (!packed)
            return false;
        DecodeUnitVectors(v, packed, &bitangents);
    }

    const uint32_t uRuns = cur.U16(), vRuns = cur.U16();
    // Lengths for u and v come first, then their whole parts, then the fractions with u and v
    // alternating. Both run lists go through the texture coordinate sets one after another without
    // starting again for each set.
    const uint8_t* uLengths = cur.Take(uint64_t(uRuns) * 2);
    const uint8_t* vLengths = cur.Take(uint64_t(vRuns) * 2);
    const uint8_t* uWholes = cur.Take(uint64_t(uRuns) * 2);
    const uint8_t* vWholes = cur.Take(uint64_t(vRuns) * 2);
    const uint64_t coordinates = uint64_t(sets) * v;
    const uint8_t* fractions = cur.Take(coordinates * 4);
    // cur.Ok() must come first, since RunTotal reads through the pointers. The lengths have to add
    // up to exactly one entry for each coordinate.
    if (!cur.Ok() || RunTotal(uLengths, uRuns) != coordinates || RunTotal(vLengths, vRuns) != coordinates)
        return false;
    std::vector<float> texCoords(coordinates * 2);
    {
        const float k3 = float(1.0 / 65535.0);
        RunCursor uCursor(uLengths, uWholes, uRuns), vCursor(vLengths, vWholes, vRuns);
        for (uint64_t k = 0; k < coordinates; ++k) {
            // The stored fraction covers 0 to 1 in 65535 steps and the run adds the whole part:
            // 32768 with a whole part of -2 gives about -1.5. Next is called only after both
            // values are read, so the first coordinate uses the first run.
            texCoords[2 * k] = float(EndianLoad16(fractions + 4 * k)) * k3 + uCursor.Whole();
            texCoords[2 * k + 1] = float(EndianLoad16(fractions + 4 * k + 2)) * k3 + vCursor.Whole();
            uCursor.Next();
            vCursor.Next();
        }
    }

    const uint8_t* groupVertices = cur.Take(uint64_t(g) * 2);
    const uint8_t* groupTransforms = cur.Take(g);
    const uint8_t* transforms = cur.Take(b);
    const uint8_t* records = cur.Take(uint64_t(r) * MDL_GEOSET_RECORD_BYTES);
    if (!cur.Ok())
        return false;

    uint32_t vertexSize = 0;
    // The file's format and the graphics format describe the same vertices. The buffer is sized by
    // the one and filled by the other, so the two must agree on the vertex size.
    const uint32_t fileFvf = MdlFvfMake(true, flags & 0x8, flags & 0x10, groupForced, sets, g, &vertexSize);
    const uint32_t fvf = MdlFvfToGrFvf(fileFvf);
    if (!fileFvf || vertexSize != GrFvfGetVertexSize(fvf))
        return false;
    std::vector<uint32_t> perGroup(g);
    for (uint32_t k = 0; k < g; ++k)
        perGroup[k] = EndianLoad16(groupVertices + 2 * k);
    std::vector<const float*> texSets(sets);
    // The sets lie one after another, each with two floats per vertex: for 100 vertices, set 1
    // starts at float 200.
    for (uint32_t s = 0; s < sets; ++s)
        texSets[s] = texCoords.data() + size_t(s) * v * 2;
    std::vector<uint8_t> vertices(size_t(v) * vertexSize, 0);
    MdlFvfInterleave(vertices.data(), fvf, vertexSize, v, positions.data(), normals.data(), tangents.data(),
                     bitangents.data(), texSets.data(), g, perGroup.data());

    std::vector<uint16_t> locked(r);
    // Each record starts with a 16-bit vertex number. These vertices are handed to the reduction
    // as locked.
    for (uint32_t k = 0; k < r; ++k)
        locked[k] = EndianLoad16(records + MDL_GEOSET_RECORD_BYTES * k);
    std::vector<uint16_t> level1, level2;
    // An amount of 0 asks for no reduction, so flags 0x2 and 0x4 switch off the first and the
    // second level for this geoset alone.
    if (!MdlDecompBuildLevels((flags & 0x2) ? 0.0f : amount1, (flags & 0x4) ? 0.0f : amount2, v, fvf, vertexSize,
                              vertices.data(), indices, locked, &level1, &level2))
        return false;

    Put16(out, id);
    Put16(out, (flags & 0x20) ? 1 : 0);
    Put32(out, i);
    Put32(out, uint32_t(level1.size()));
    Put32(out, uint32_t(level2.size()));
    Put32(out, v);
    Put32(out, fileFvf);
    Put32(out, g);
    Put32(out, b);
    Put32(out, r);
    for (uint16_t k : indices)
        Put16(out, k);
    // A level is written only if its size differs from the level before. The first level is either
    // the full list or less than nine tenths of it, so equal counts in the head mean the full list
    // serves for both.
    if (level1.size() != i)
        for (uint16_t k : level1)
            Put16(out, k);
    if (level2.size() != level1.size())
        for (uint16_t k : level2)
            Put16(out, k);
    PutBytes(out, vertices.data(), vertices.size());
    // Stored as single bytes in the compact form, widened to 32 bits here.
    for (uint32_t k = 0; k < g; ++k)
        Put32(out, groupTransforms[k]);
    for (uint32_t k = 0; k < b; ++k)
        Put32(out, transforms[k]);
    PutBytes(out, records, uint64_t(r) * MDL_GEOSET_RECORD_BYTES);
    return true;
}

// The sections that are copied as they stand: their bytes, or false when
// they run past the chunk.
bool Copy(CMdlCursor& cur, uint64_t bytes, std::vector<uint8_t>* out) {
    const uint8_t* p = cur.Take(bytes);
    if (!p)
        return false;
    PutBytes(out, p, bytes);
    return true;
}

// Each shader takes 9 bytes, and one more if the field at 32 is not 0: three shaders then add 30
// bytes to the materials. A material count of 0 reads nothing, whatever the shader count says.
bool LayeredMaterials(CMdlCursor& cur, const uint8_t* h, std::vector<uint8_t>* out) {
    const uint64_t count = h[24], shaders = h[28];
    const uint64_t bytes = count * MDL_LAYERED_MTL_BYTES + shaders * (2 + 1 + 4 + 1 + 1) +
                           (EndianLoad32(h + 32) ? shaders : 0);
    return !count || Copy(cur, bytes, out);
}

bool BinaryMaterials(CMdlCursor& cur, const uint8_t* h, std::vector<uint8_t>* out) {
    const uint64_t count = h[25], constants = EndianLoad16(h + 26), textures = h[29], uvs = EndianLoad16(h + 30);
    if (!count)
        return true;
    const uint8_t* first = cur.Pos();
    cur.Take(count * MDL_BINARY_MTL_BYTES + textures * (2 + 1 + (EndianLoad32(h + 32) ? 1 : 0)) + constants * 8);
    // Each constant has a run of bytes ended by a zero, so the length of the section is known only
    // after walking it; the bytes are then copied in one piece from where the walk began. Asking
    // cur.Ok() ends both loops when the chunk runs out.
    for (uint64_t k = 0; k < constants && cur.Ok(); ++k)
        while (cur.U8() && cur.Ok()) {
        }
    cur.Take(uvs * 8);
    if (!cur.Ok())
        return false;
    PutBytes(out, first, uint64_t(cur.Pos() - first));
    return true;
}

// Walks records of varying length, each a head with a 32-bit count at countAt and that many items
// behind it, then copies them together. With a head of 4 bytes and items of 8, a count of 3 makes
// a record of 28 bytes.
bool CountedRecords(CMdlCursor& cur, uint32_t count, uint32_t headBytes, uint32_t countAt, uint32_t itemBytes,
                    std::vector<uint8_t>* out) {
    if (!cur.Has(count, headBytes))
        return false;
    const uint8_t* first = cur.Pos();
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* head = cur.Take(headBytes);
        if (!head || !cur.Take(uint64_t(EndianLoad32(head + countAt)) * itemBytes))
            return false;
    }
    PutBytes(out, first, uint64_t(cur.Pos() - first));
    return true;
}

// Handles the sections in one fixed order, which is the order they follow each other in the chunk.
// Flags tell which are present; the material sections have no flag and go by their counts in the
// header.
bool ExpandSections(const uint8_t* chunk, uint32_t bytes, std::vector<uint8_t>* out) {
    const uint8_t* h = chunk;
    const uint32_t flags = EndianLoad32(h + 8);
    PutBytes(out, h, COMPACT_GEOMETRY_HEADER_BYTES);
    // The resize sets the length of out to the header's size, so out must be empty on entry, as
    // MdlDecompGeometry sees to. The zeros it adds remain as the counts of sections that are
    // absent.
    out->resize(MDL_GEOMETRY_HEADER_BYTES, 0);
    // The header is filled in as sections are met; out may move meanwhile.
    auto header = [out](uint32_t at) { return out->data() + at; };
    CMdlCursor cur(chunk + COMPACT_GEOMETRY_HEADER_BYTES, bytes - COMPACT_GEOMETRY_HEADER_BYTES);

    if (flags & 0x2) {
        const uint32_t count = cur.U32();
        if (count > MAX_LIGHTS || !Copy(cur, uint64_t(count) * MDL_LIGHT_BYTES, out))
            return false;
        *header(48) = uint8_t(count);
    }
    // Each animation has four counts in its head; items of the first kind take 7 bytes, those of
    // the other three 8. Counts of 2, 1, 0 and 0 mean 14 + 8 = 22 bytes after the head. The number
    // of animations must fit the 16-bit field at 80.
    if (flags & 0x40) {
        const uint32_t count = cur.U32();
        if (count > 0xFFFF || !cur.Has(count, MDL_LIGHT_ANIM_HEAD_BYTES))
            return false;
        const uint8_t* first = cur.Pos();
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* anim = cur.Take(MDL_LIGHT_ANIM_HEAD_BYTES);
            if (!anim)
                return false;
            const uint64_t c = EndianLoad32(anim + 8), b = EndianLoad32(anim + 12);
            const uint64_t d = EndianLoad32(anim + 16), e = EndianLoad32(anim + 20);
            if (!cur.Take(7 * c + 8 * (b + d + e)))
                return false;
        }
        PutBytes(out, first, uint64_t(cur.Pos() - first));
        EndianStore16(header(80), uint16_t(count));
    }
    // Tested before the call because LayeredMaterials works out its size directly from these
    // header fields.
    if (h[24] == 255 || h[28] > MDL_MAX_SHADERS || EndianLoad32(h + 32) > MDL_MAX_TEXTURE_MODE)
        return false;
    if (!LayeredMaterials(cur, h, out))
        return false;
    if (h[25] == 255 || EndianLoad16(h + 26) >= 256 || EndianLoad16(h + 30) >= 256)
        return false;
    if (!BinaryMaterials(cur, h, out))
        return false;
    if (flags & MDL_SECTION_CLOTHS) {
        const uint32_t clothBytes = cur.U32(), count = cur.U32();
        const uint8_t* cloths = cur.Take(clothBytes);
        if (!cloths || !count)
            return false;
        // Kept as an offset, not a pointer, because out may move as the cloths are added.
        const size_t block = out->size();
        Put32(out, 0);
        Put32(out, count);
        const uint8_t* in = cloths;
        // The cloths must use up their stated bytes exactly; a remainder means that size and count
        // do not belong together.
        if (!MdlDecompCloths(&in, cloths + clothBytes, count, out) || in != cloths + clothBytes)
            return false;
        // The size is known only now. It leaves out the two words at the start of the block: a
        // block starting at 200 in an output of 1208 bytes gets 1000.
        EndianStore32(out->data() + block, uint32_t(out->size() - block - 8));
    }
    if (flags & MDL_SECTION_LIGHTNINGS) {
        const uint32_t n = cur.U32(), s = cur.U32(), t = cur.U32();
        if (!cur.Ok() || !n || !s || !t || n > 0xFFFF ||
            !Copy(cur, uint64_t(n) * MDL_LIGHTNING_BYTES + uint64_t(s) * MDL_LIGHTNING_SOURCE_BYTES +
                           uint64_t(t) * MDL_LIGHTNING_TARGET_BYTES,
                  out))
            return false;
        EndianStore16(header(82), uint16_t(n));
    }
    if (flags & 0x8) {
        const uint32_t count = cur.U32();
        if (!cur.Ok() || count > MDL_MAX_GEOSETS)
            return false;
        const float amount1 = MdlLoadF32(h + 40), amount2 = MdlLoadF32(h + 44);
        // Header flag 0x1 goes to each geoset as groupForced, and the two amounts from the header
        // are shared by them all.
        for (uint32_t k = 0; k < count; ++k)
            if (!ExpandGeoset(cur, out, flags & 0x1, amount1, amount2))
                return false;
        EndianStore32(header(68), count);
    }
    // Each entry has its own two counts, neither of which may be 0, followed by 2 bytes for each
    // index and 12 for each vertex.
    if (flags & 0x10) {
        const uint32_t count = cur.U32();
        if (!cur.Ok() || count > 0xFFFF)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t indices = cur.U32(), vertices = cur.U32();
            if (!cur.Ok() || !indices || !vertices)
                return false;
            Put32(out, indices);
            Put32(out, vertices);
            if (!Copy(cur, uint64_t(indices) * 2 + uint64_t(vertices) * 12, out))
                return false;
        }
        EndianStore16(header(76), uint16_t(count));
    }
    if (flags & 0x400) {
        const uint32_t count = cur.U32();
        if (!cur.Ok() || count > 0xFFFF || !cur.Has(count, 12))
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* head = cur.Take(12);
            const uint64_t indices = EndianLoad32(head + 4), vertices = EndianLoad32(head + 8);
            if (!indices || !vertices)
                return false;
            PutBytes(out, head, 12);
            if (!Copy(cur, 2 * indices + 12 * vertices, out))
                return false;
        }
        EndianStore16(header(78), uint16_t(count));
    }
    // The upper limits keep both counts within the single header bytes they are stored in.
    if (flags & 0x200) {
        const uint32_t systems = cur.U32(), emitters = cur.U32();
        if (!cur.Ok() || systems < 1 || systems > 32 || emitters < 1 || emitters > 255 ||
            !Copy(cur, uint64_t(systems) * MDL_STREAK_SYSTEM_BYTES + uint64_t(emitters) * MDL_STREAK_EMITTER_BYTES,
                  out))
            return false;
        *header(49) = uint8_t(systems);
        *header(50) = uint8_t(emitters);
    }
    if (flags & 0x100) {
        const uint32_t count = cur.U32();
        if (!cur.Ok() || !CountedRecords(cur, count, 4, 0, 8, out))
            return false;
        EndianStore32(header(72), count);
    }
    // The three counts move to the header, while the bytes are copied by the stated size alone.
    // Clouds and emitters must not be 0; obstacles may be.
    if (flags & 0x4) {
        const uint32_t sectionBytes = cur.U32(), clouds = cur.U32(), emitters = cur.U32(), obstacles = cur.U32();
        if (!cur.Ok() || !clouds || !emitters || !Copy(cur, sectionBytes, out))
            return false;
        EndianStore32(header(52), sectionBytes);
        EndianStore32(header(56), clouds);
        EndianStore32(header(60), emitters);
        EndianStore32(header(64), obstacles);
    }
    // Bytes left over mean that flags and counts do not describe this chunk, so it is refused just
    // like one that is too short.
    return cur.Ok() && !cur.Left();
}

}  // namespace

// Returns 1 on success and 0 on failure, and out is empty after a failure. The class flags are set
// once the header is long enough, even if the expansion then fails.
uint32_t MdlDecompGeometry(const uint8_t* chunk, uint32_t bytes, std::vector<uint8_t>* out, uint32_t* classFlags) {
    out->clear();
    *classFlags = 0;
    // Fewer than 5 bytes count as no geometry and succeed with an empty result; from 5 to 47 bytes
    // there is no full header, which is an error.
    if (bytes < 5)
        return 1;
    if (bytes < COMPACT_GEOMETRY_HEADER_BYTES)
        return 0;
    *classFlags = EndianLoad32(chunk + 36);
    if (!ExpandSections(chunk, bytes, out)) {
        out->clear();
        return 0;
    }
    return 1;
}

bool MdlDecompBuildLevels(float amount1, float amount2, uint32_t vertexCount, uint32_t fvf, uint32_t vertexSize,
                          const uint8_t* vertices, const std::vector<uint16_t>& indices,
                          const std::vector<uint16_t>& locked, std::vector<uint16_t>* level1,
                          std::vector<uint16_t>* level2) {
    const uint32_t count = uint32_t(indices.size());
    *level1 = indices;
    // With both amounts 0 the two levels are copies of the full list, and the cost of building an
    // adjacency is spared.
    if (amount1 == 0 && amount2 == 0) {
        *level2 = indices;
        return true;
    }
    MeshAdjacency adjacency;
    if (!MeshBuildAdjacency(vertexSize, vertexCount, vertices, count, indices.data(), 0.1f, &adjacency))
        return false;
    // A level is kept when it saves a tenth of the indices and still draws
    // something; one that would need more indices than a level holds is
    // not made.
    auto reduce = [&](float amount, std::vector<uint16_t>* level) {
        // Both levels are reduced from the full list, not the second from the first. Of 3000
        // indices, a result of 2697 can replace the level and one of 2703 cannot. A result that is
        // not taken still returns true; only a failed reduction is an error.
        TArray<uint16_t> out;
        if (!MeshReduceToCost(fvf, vertexCount, vertices, count, indices.data(), uint32_t(locked.size()),
                              locked.data(), &adjacency, amount, 100.0f, 100.0f, &out))
            return false;
        if (out.Count() && out.Count() < MDLEXP_GEOSET_MAX_TRIS && double(out.Count()) < 0.9 * double(count))
            level->assign(out.Ptr(), out.Ptr() + out.Count());
        return true;
    };
    if (amount1 != 0 && !reduce(amount1, level1))
        return false;
    *level2 = *level1;
    // level2 already holds the first level, so that is what remains if the second amount is 0 or
    // its result is not taken.
    if (amount2 != 0 && !reduce(amount2, level2))
        return false;
    return true;
}
