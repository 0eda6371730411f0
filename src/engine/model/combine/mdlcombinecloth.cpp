// Cloth in model combining: a part's cloth records move into the material
// they use, their skinning groups and attachments join that material's
// group set, and the copies name matrices and the combined material.
//
// The instance build reads the cloth record (mdlinst_internal.h): its group
// transform counts and transform ids, and its 36-byte attachments, each
// naming its transform in its first word.
#include "engine/model/combine/mdlcombine_internal.h"

#include "core/endian/endian.h"
#include "engine/model/inst/mdlinst_internal.h"

#include <algorithm>

namespace MdlCombine {

namespace {

// Cloth records go from a part to the combined model as whole byte copies with a few words
// patched. ClothLayoutsRead turns the packed section into offsets per record, ClothWhyNot turns
// down a part whose records would later index out of range, ClothBuildGroups enters their
// transforms in the set's groups and marks them in the shared remap, and ClothWrite appends the
// patched copies. The skeleton step must run between the last two, since it gives the marked
// transforms the matrix numbers that ClothWrite stores.
constexpr uint32_t CLOTH_MATERIAL_AT = 8;
// An attachment names its transform in its first word, as the build reads it.
constexpr uint32_t CLOTH_ATTACHMENT_TRANSFORM_AT = 0;

}  // namespace

// Turns the reader's pointers into offsets from the record's start, so that one layout serves both
// the source bytes and the copy made in ClothWrite. The record pointer is borrowed: the part's
// cloth bytes must stay in place until that copy is made.
bool ClothLayoutRead(const uint8_t* record, uint64_t left, ClothLayout* layout) {
    CMdlClothRecord cloth;
    if (!MdlClothRecordRead(record, left, &cloth))
        return false;
    layout->record = record;
    layout->bytes = cloth.bytes;
    layout->material = cloth.mtlIndex;
    layout->groupCount = cloth.groupCount;
    layout->idCount = cloth.transformCount;
    layout->attachmentCount = cloth.attachCount;
    layout->groupsAt = uint32_t(cloth.groups - record);
    layout->idsAt = uint32_t(cloth.transforms - record);
    layout->attachmentsAt = uint32_t(cloth.attachments - record);
    return true;
}

bool ClothLayoutsRead(const CModelGeometry& geom, std::vector<ClothLayout>* layouts) {
    layouts->clear();
    uint64_t at = 0;
    for (uint32_t c = 0; c < geom.clothCount; ++c) {
        ClothLayout layout;
        // The bound is tested before the unsigned subtraction, which would otherwise wrap to a
        // huge remaining length. On failure the layouts read so far stay in the list.
        if (at > geom.cloths.size() || !ClothLayoutRead(geom.cloths.data() + at, geom.cloths.size() - at, &layout))
            return false;
        at += layout.bytes;
        layouts->push_back(layout);
    }
    return true;
}

const char* ClothWhyNot(const CModelGeometry& part, uint32_t transformCount, uint32_t materialCount) {
    std::vector<ClothLayout> layouts;
    if (!ClothLayoutsRead(part, &layouts))
        return "a cloth record that does not fit its section";
    for (const ClothLayout& cloth : layouts) {
        if (cloth.material >= materialCount)
            return "a cloth on a material the part does not have";
        uint64_t ids = 0;
        for (uint32_t g = 0; g < cloth.groupCount; ++g) {
            const uint32_t n = EndianLoad32(cloth.record + cloth.groupsAt + 4 * g);
            // ClothBuildGroups copies a group's ids into an array of this fixed size, so a larger
            // count must be refused here.
            if (!n || n > MDL_MAX_TRANSFORM_IDS)
                return "a cloth skinning group of no or more than four transforms";
            ids += n;
        }
        // ClothBuildGroups walks the ids by the group counts alone: groups of 2 and 3 need exactly
        // five ids, and a larger sum would carry it past the id table.
        if (ids != cloth.idCount)
            return "a cloth's group transform counts do not add up";
        for (uint32_t k = 0; k < cloth.idCount; ++k)
            if (EndianLoad32(cloth.record + cloth.idsAt + 4 * k) >= transformCount)
                return "a cloth transform the skeleton does not have";
        for (uint32_t k = 0; k < cloth.attachmentCount; ++k)
            if (EndianLoad32(cloth.record + cloth.attachmentsAt + MDL_CLOTH_ATTACH_BYTES * k +
                             CLOTH_ATTACHMENT_TRANSFORM_AT) >= transformCount)
                return "a cloth attachment on a transform the skeleton does not have";
    }
    return nullptr;
}

void ClothBuildGroups(ComboTable* table, ComboSet* set) {
    for (const ClothLayout& cloth : set->cloths) {
        const uint8_t* ids = cloth.record + cloth.idsAt;
        for (uint32_t g = 0; g < cloth.groupCount; ++g) {
            const uint32_t n = EndianLoad32(cloth.record + cloth.groupsAt + 4 * g);
            uint32_t group[MDL_MAX_TRANSFORM_IDS];
            for (uint32_t k = 0; k < n; ++k) {
                group[k] = EndianLoad32(ids + 4 * k);
                // A 1 earns the transform a matrix in the skeleton step; a 2 there means kept
                // without one.
                table->remap[group[k]].boneFlags = 1;
            }
            // The flag is or-ed in because the group may already be in the set with flags of its
            // own.
            set->groups[GroupSetFindOrAdd(set, n, group)].flags |= 0x2;
            ids += 4 * n;
        }
        for (uint32_t k = 0; k < cloth.attachmentCount; ++k) {
            const uint32_t transform = EndianLoad32(cloth.record + cloth.attachmentsAt + MDL_CLOTH_ATTACH_BYTES * k +
                                                    CLOTH_ATTACHMENT_TRANSFORM_AT);
            table->remap[transform].boneFlags = 1;
            set->groups[GroupSetFindOrAdd(set, 1, &transform)].flags |= 0x2;
        }
    }
}

void ClothWrite(ComboTable* table) {
    CModelGeometry* out = table->out;
    for (const ComboSet& set : table->combos)
        for (const ClothLayout& cloth : set.cloths) {
            const size_t at = out->cloths.size();
            out->cloths.insert(out->cloths.end(), cloth.record, cloth.record + cloth.bytes);
            // Taken after the insert, which may move the vector's storage.
            uint8_t* copy = out->cloths.data() + at;
            // Replaces an old transform number with its matrix number in place, so each word may
            // pass through only once.
            auto toMatrix = [table](uint8_t* word) {
                EndianStore32(word, uint32_t(table->remap[EndianLoad32(word)].transform));
            };
            for (uint32_t k = 0; k < cloth.idCount; ++k)
                toMatrix(copy + cloth.idsAt + 4 * k);
            for (uint32_t k = 0; k < cloth.attachmentCount; ++k)
                toMatrix(copy + cloth.attachmentsAt + MDL_CLOTH_ATTACH_BYTES * k + CLOTH_ATTACHMENT_TRANSFORM_AT);
            EndianStore32(copy + CLOTH_MATERIAL_AT, uint32_t(set.outIndex));
            ++out->clothCount;
        }
    if (out->clothCount)
        out->sectionFlags |= MDL_SECTION_CLOTHS;
}

}  // namespace MdlCombine
