/*
 * Turns a RIFF image in memory into a CModelFile: the type is checked first, then the string lists
 * are filled, geometry and skeleton are parsed, the handle is closed and the loaded records are
 * validated. The flags set by ReadChunk decide which records validation sees. A nonzero code ends
 * the sequence, and failedChunk names the chunk blamed for it, or stays 0 when the type is
 * refused.
 */
#include "engine/model/file/mdlfile.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"

namespace {

// Reads one of the two principal chunks with its reader; a missing or empty
// chunk is nothing loaded.
template <class Record, class Reader>
uint32_t ReadChunk(HRiff riff, uint32_t id, Record* record, bool* present, Reader reader) {
    unsigned bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    *present = data != nullptr;
    if (!data)
        return 0;
    // The reader runs between lock and unlock because it works on the locked bytes.
    const uint32_t code = reader(record, data, bytes);
    RiffChunkUnlock(riff, id);
    // A failed read clears the flag again, so it means found and parsed, not merely found.
    if (code)
        *present = false;
    return code;
}

}  // namespace

uint32_t MdlFileRead(CModelFile* file, const uint8_t* image, uint32_t bytes, const char16_t* name,
                     uint32_t* failedChunk) {
    *failedChunk = 0;
    const uint8_t type = image && bytes ? RiffGetType(bytes, image) : 0;
    if (type != MDL_RIFF_TYPE && type != MDL_RIFF_TYPE_IMPOSTOR)
        return MDL_ERR_TYPE;
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, image);
    MdlStringListRead(&file->geom.texturePaths, riff, MDL_CHUNK_TEXTURE_PATHS);
    MdlStringListRead(&file->geom.materialPaths, riff, MDL_CHUNK_MATERIAL_PATHS);
    MdlStringListRead(&file->skel.soundPaths, riff, MDL_CHUNK_SOUND_PATHS);
    MdlStringListRead(&file->skel.lineage, riff, MDL_CHUNK_LINEAGE);
    MdlStringListRead(&file->skel.strings, riff, MDL_CHUNK_SKELETON_STRINGS);
    uint32_t code = ReadChunk(riff, MDL_CHUNK_GEOMETRY, &file->geom, &file->hasGeometry, MdlGeometryRead);
    if (code) {
        *failedChunk = MDL_CHUNK_GEOMETRY;
    } else {
        // Absent geometry gives code 0, so a file with only a skeleton still gets here.
        code = ReadChunk(riff, MDL_CHUNK_SKELETON, &file->skel, &file->hasSkeleton, MdlSkeletonRead);
        if (code)
            *failedChunk = MDL_CHUNK_SKELETON;
    }
    HandleClose(riff);
    if (code)
        return code;
    const CModelGeometry* geom = file->hasGeometry ? &file->geom : nullptr;
    const CModelSkeleton* skel = file->hasSkeleton ? &file->skel : nullptr;
    // Each chunk on its own first, so that the failure names the chunk that
    // is wrong in itself.
    if ((geom && !MdlValidate(geom, nullptr, name)) || (skel && !MdlValidate(nullptr, skel, name))) {
        *failedChunk = geom && MdlValidateWhy(geom, nullptr) ? MDL_CHUNK_GEOMETRY : MDL_CHUNK_SKELETON;
        return MDL_ERR_INVALID;
    }
    // Both chunks have passed alone by now, so a failure here lies in how they fit together.
    if (geom && skel && !MdlValidate(geom, skel, name)) {
        *failedChunk = MDL_CHUNK_GEOMETRY;
        return MDL_ERR_INVALID;
    }
    return 0;
}
