// Cloth in model combining: a part's cloth records move into the material
// they use, their skinning groups and attachments join that material's
// group set, and the copies name matrices and the combined material.
//
// A cloth record is a 46-byte head and a variable part whose size follows
// from it: A group transform counts, B transform ids, the per-vertex
// values, the vertices, the indices, the 36-byte attachments ({type,
// transform, position, direction, radius}: the graphics cloth's collider),
// then the simulation's tables.
#include "engine/model/mdlcombine_internal.h"

#include "core/endian/endian.h"

#include <algorithm>

namespace MdlCombine {

namespace {

// The fixed head ends with the 32-bit count at offset 42, so the variable part starts at 46.
constexpr uint32_t CLOTH_HEAD_BYTES = 46;
constexpr uint32_t CLOTH_ATTACHMENT_BYTES = 36;
constexpr uint32_t CLOTH_ATTACHMENT_TRANSFORM_AT = 4;
constexpr uint32_t CLOTH_MATERIAL_AT = 8;
constexpr uint8_t CLOTH_FLAG_ALL_VALUES = 0x40;
constexpr uint8_t CLOTH_FLAG_NO_REDUCED = 0x2;

}  // namespace

// Adds up the sizes of the record's tables from the counts in its head. The sums are 64-bit, so
// large counts from a file cannot wrap and pass the length check at the end. False means the
// record does not fit, and the layout may then be partly filled. The record pointer is left to the
// caller.
bool ClothLayoutRead(const uint8_t* record, uint64_t left, ClothLayout* layout) {
    if (left < CLOTH_HEAD_BYTES)
        return false;
    const uint64_t a = EndianLoad32(record), b = EndianLoad32(record + 4);
    const uint8_t flags = record[12];
    const uint64_t texSets = record[19];
    const uint64_t v = EndianLoad16(record + 20);
    const uint64_t i = EndianLoad32(record + 22);
    const uint64_t l = EndianLoad32(record + 26);
    const uint64_t n36 = EndianLoad32(record + 30);
    const uint64_t f = EndianLoad16(record + 34);
    const uint64_t s = EndianLoad16(record + 36);
    const uint64_t s2 = EndianLoad16(record + 38);
    const uint64_t r = EndianLoad16(record + 40);
    const uint64_t i2 = EndianLoad32(record + 42);
    // Both are parts of the vertex count; a larger r would make v - r wrap below.
    if (l > v || r > v)
        return false;
    const uint64_t p = (flags & CLOTH_FLAG_ALL_VALUES) ? v : l;
    const uint64_t t = (flags & CLOTH_FLAG_NO_REDUCED) ? 0 : v - r;
    // With a=1, b=2, l=3, v=4, one texture set, i=6, one attachment, r=1, the other counts and
    // flags 0, the ids start at 50, the attachments at 50+8+12+80+12=162, and the record ends at
    // 162+36+54=252.
    uint64_t at = CLOTH_HEAD_BYTES;
    layout->groupsAt = uint32_t(at);
    at += 4 * a;
    // Clamped because the length is checked only after the last table; a plain cast could wrap to
    // a small offset.
    layout->idsAt = uint32_t(std::min<uint64_t>(at, 0xFFFFFFFF));
    at += 4 * b + 4 * p + v * (12 + 8 * texSets) + 2 * i;
    layout->attachmentsAt = uint32_t(std::min<uint64_t>(at, 0xFFFFFFFF));
    at += CLOTH_ATTACHMENT_BYTES * n36 + 4 * f + 8 * s + 8 * s2 + 2 * i2 + 18 * t;
    if (at > left)
        return false;
    layout->bytes = uint32_t(at);
    layout->groupCount = uint32_t(a);
    layout->idCount = uint32_t(b);
    layout->attachmentCount = uint32_t(n36);
    layout->material = EndianLoad32(record + CLOTH_MATERIAL_AT);
    return true;
}

// Records have no offset table, so each one starts where the size of the last one ends, and one
// bad record fails the whole section. The layouts point into geom.cloths, which must stay
// unchanged while they are used.
bool ClothLayoutsRead(const CModelGeometry& geom, std::vector<ClothLayout>* layouts) {
    layouts->clear();
    uint64_t at = 0;
    for (uint32_t c = 0; c < geom.clothCount; ++c) {
        ClothLayout layout;
        if (at > geom.cloths.size() || !ClothLayoutRead(geom.cloths.data() + at, geom.cloths.size() - at, &layout))
            return false;
        layout.record = geom.cloths.data() + at;
        at += layout.bytes;
        layouts->push_back(layout);
    }
    return true;
}

// Returns null when the cloths can be combined, otherwise the reason. It checks what
// ClothBuildGroups and ClothWrite take for granted: group sizes and transform ids.
const char* ClothWhyNot(const CModelGeometry& part, uint32_t transformCount, uint32_t materialCount) {
    std::vector<ClothLayout> layouts;
    if (!ClothLayoutsRead(part, &layouts))
        return "a cloth record that does not fit its section";
    for (const ClothLayout& cloth : layouts) {
        if (cloth.material >= materialCount)
            return "a cloth on a binary material or none";
        uint64_t ids = 0;
        for (uint32_t g = 0; g < cloth.groupCount; ++g) {
            const uint32_t n = EndianLoad32(cloth.record + cloth.groupsAt + 4 * g);
            // ClothBuildGroups copies each group into an array of this size.
            if (!n || n > MDL_MAX_TRANSFORM_IDS)
                return "a cloth skinning group of no or more than four transforms";
            ids += n;
        }
        // Groups take their ids one after another, so counts 2 and 3 need exactly 5 ids.
        if (ids != cloth.idCount)
            return "a cloth's group transform counts do not add up";
        for (uint32_t k = 0; k < cloth.idCount; ++k)
            if (EndianLoad32(cloth.record + cloth.idsAt + 4 * k) >= transformCount)
                return "a cloth transform the skeleton does not have";
        for (uint32_t k = 0; k < cloth.attachmentCount; ++k)
            if (EndianLoad32(cloth.record + cloth.attachmentsAt + CLOTH_ATTACHMENT_BYTES * k +
                             CLOTH_ATTACHMENT_TRANSFORM_AT) >= transformCount)
                return "a cloth attachment on a transform the skeleton does not have";
    }
    return nullptr;
}

// Works on the source records, whose ids are still transforms. The marks and groups made here
// cover each transform a cloth names, including those only an attachment uses.
void ClothBuildGroups(ComboTable* table, ComboSet* set) {
    for (const ClothLayout& cloth : set->cloths) {
        const uint8_t* ids = cloth.record + cloth.idsAt;
        for (uint32_t g = 0; g < cloth.groupCount; ++g) {
            const uint32_t n = EndianLoad32(cloth.record + cloth.groupsAt + 4 * g);
            uint32_t group[MDL_MAX_TRANSFORM_IDS];
            for (uint32_t k = 0; k < n; ++k) {
                group[k] = EndianLoad32(ids + 4 * k);
                table->remap[group[k]].boneFlags = 1;
            }
            // The bit is added to the flags, so a group that was already in the set keeps its
            // others.
            set->groups[GroupSetFindOrAdd(set, n, group)].flags |= 0x2;
            ids += 4 * n;
        }
        for (uint32_t k = 0; k < cloth.attachmentCount; ++k) {
            const uint32_t transform = EndianLoad32(cloth.record + cloth.attachmentsAt + CLOTH_ATTACHMENT_BYTES * k +
                                                    CLOTH_ATTACHMENT_TRANSFORM_AT);
            table->remap[transform].boneFlags = 1;
            set->groups[GroupSetFindOrAdd(set, 1, &transform)].flags |= 0x2;
        }
    }
}

// Needs each remap entry's transform and each set's outIndex to be final. Only ids and the
// material change, never a size, so the source layout's offsets also hold in the copy.
void ClothWrite(ComboTable* table) {
    CModelGeometry* out = table->out;
    for (const ComboSet& set : table->combos)
        for (const ClothLayout& cloth : set.cloths) {
            const size_t at = out->cloths.size();
            out->cloths.insert(out->cloths.end(), cloth.record, cloth.record + cloth.bytes);
            // Taken after the insert, which may move the buffer.
            uint8_t* copy = out->cloths.data() + at;
            // Replaces a transform id by its matrix, in place: id 5 becomes 2 when
            // remap[5].transform is 2. Each word must pass through once, as a second pass would
            // look up the matrix as an id.
            auto toMatrix = [table](uint8_t* word) {
                EndianStore32(word, uint32_t(table->remap[EndianLoad32(word)].transform));
            };
            for (uint32_t k = 0; k < cloth.idCount; ++k)
                toMatrix(copy + cloth.idsAt + 4 * k);
            for (uint32_t k = 0; k < cloth.attachmentCount; ++k)
                toMatrix(copy + cloth.attachmentsAt + CLOTH_ATTACHMENT_BYTES * k + CLOTH_ATTACHMENT_TRANSFORM_AT);
            EndianStore32(copy + CLOTH_MATERIAL_AT, uint32_t(set.outIndex));
            ++out->clothCount;
        }
    if (out->clothCount)
        out->sectionFlags |= MDL_SECTION_CLOTHS;
}

}  // namespace MdlCombine
