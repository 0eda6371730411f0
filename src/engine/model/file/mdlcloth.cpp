// The cloth record's layout, shared by the reader's walk of the cloth section
// and by everything that later reads the records it let through.
#include "engine/model/file/mdlcloth.h"

#include "engine/model/file/mdlcursor.h"

// Reads a cloth record by taking its fixed head, deriving the array sizes from it and then taking
// the arrays in file order. The pointers go into the caller's bytes, so those must outlive the
// record. MdlClothSectionFits repeats this, stepping by each record's size, to check a whole
// section.
bool MdlClothRecordRead(const uint8_t* bytes, uint64_t left, CMdlClothRecord* cloth) {
    CMdlCursor cur(bytes, left > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(left));
    CMdlClothRecord& c = *cloth;
    c = CMdlClothRecord{};
    c.groupCount = cur.U32();
    c.transformCount = cur.U32();
    c.mtlIndex = cur.U32();
    c.flags = cur.U8();
    cur.Take(4);   // weight factor
    c.rigidness = cur.U8();
    cur.U8();      // bend springs
    c.texSets = cur.U8();
    c.vertexCount = cur.U16();
    c.indexCount = cur.U32();
    c.lockCount = cur.U32();
    c.attachCount = cur.U32();
    c.softLockCount = cur.U16();
    c.springCount = cur.U16();
    c.reducedSpringCount = cur.U16();
    c.reducedVertexCount = cur.U16();
    c.reducedIndexCount = cur.U32();
    // Checked before the subtraction below, which would wrap if the reduced level had more
    // vertices than the full one.
    if (!cur.Ok() || c.lockCount > c.vertexCount || c.reducedVertexCount > c.vertexCount)
        return false;
    c.perVertexCount = (c.flags & MDL_CLOTH_ALL_VERTEX_VALUES) ? c.vertexCount : c.lockCount;
    c.baryCount = (c.flags & MDL_CLOTH_NO_REDUCED) ? 0 : c.vertexCount - c.reducedVertexCount;
    c.groups = cur.Take(4 * uint64_t(c.groupCount));
    c.transforms = cur.Take(4 * uint64_t(c.transformCount));
    c.perVertex = cur.Take(4 * uint64_t(c.perVertexCount));
    // Each vertex is 12 bytes plus 8 per texture set, so two sets make 28. The 64-bit product
    // cannot wrap past the cursor's check.
    c.vertices = cur.Take(uint64_t(c.vertexCount) * (12 + 8 * uint64_t(c.texSets)));
    c.indices = cur.Take(2 * uint64_t(c.indexCount));
    c.attachments = cur.Take(uint64_t(MDL_CLOTH_ATTACH_BYTES) * c.attachCount);
    c.softWeights = cur.Take(4 * uint64_t(c.softLockCount));
    c.pairs = cur.Take(4 * uint64_t(c.springCount));
    c.rests = cur.Take(4 * uint64_t(c.springCount));
    c.reducedPairs = cur.Take(4 * uint64_t(c.reducedSpringCount));
    c.reducedRests = cur.Take(4 * uint64_t(c.reducedSpringCount));
    c.reducedIndices = cur.Take(2 * uint64_t(c.reducedIndexCount));
    c.baryWeights = cur.Take(12 * uint64_t(c.baryCount));
    c.baryIndices = cur.Take(6 * uint64_t(c.baryCount));
    if (!cur.Ok())
        return false;
    c.bytes = uint32_t(cur.Pos() - bytes);
    return true;
}

bool MdlClothSectionFits(const uint8_t* bytes, uint64_t size, uint32_t count) {
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CMdlClothRecord cloth;
        // The first test catches a count larger than the section holds and keeps size - at from
        // wrapping.
        if (at >= size || !MdlClothRecordRead(bytes + at, size - at, &cloth))
            return false;
        at += cloth.bytes;
    }
    // A count of 0 fits only an empty section.
    return at == size;
}
