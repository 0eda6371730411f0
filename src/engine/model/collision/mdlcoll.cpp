/*
 * Reads collision records, class flags and plane groups out of chunk files, either from an image
 * in memory or from a file handle. The handle readers lock the file, pass its bytes to the
 * matching image reader and unlock it afterwards. An image reader opens the bytes as a riff, locks
 * one chunk at a time, checks size and version, copies what fits into the caller's arrays, then
 * unlocks the chunk and closes the riff. Results are appended, so entries already in the arrays
 * stay in front.
 */
#include "engine/model/collision/mdlcoll.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfile.h"

#include <bit>
#include <cstring>

namespace {

// Reinterprets the bits of the loaded word rather than converting its value: the word 0x3F800000
// gives 1.0.
float LoadFloat(const uint8_t* p) { return std::bit_cast<float>(EndianLoad32(p)); }

constexpr uint32_t RECORD_BYTES = 16;

// The records after a version and count word, when the chunk holds them all.
void AppendRecords(HRiff riff, uint32_t id, uint32_t version, TArray<MdlCollisionRecord>* out) {
    unsigned bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return;
    // The size test comes first: it covers both header words and keeps bytes - 8 below from
    // wrapping around. A chunk of 40 bytes has room for 2 records (32 <= 32); a count of 3 needs
    // 48, so nothing is appended, not even the 2 that would fit.
    if (bytes >= 8 && EndianLoad32(data) == version) {
        const uint32_t count = EndianLoad32(data + 4);
        // 64-bit so that a huge count cannot wrap past the check.
        if (count && uint64_t(count) * RECORD_BYTES <= bytes - 8) {
            const uint32_t at = out->Count();
            out->SetCountAlloc(at + count, at + count);
            // Ptr() is taken after the resize, since growing an array can move its storage.
            std::memcpy(out->Ptr() + at, data + 8, size_t(count) * RECORD_BYTES);
        }
    }
    RiffChunkUnlock(riff, id);
}

// Opened without a copy, so the image has to stay in place until the handle is closed.
HRiff OpenCollisionRiff(const uint8_t* image, uint32_t bytes) {
    if (!image || RiffGetType(bytes, image) != MDL_RIFF_TYPE)
        return nullptr;
    return RiffOpen(RIFF_CREATE_NO_COPY, bytes, image);
}

}  // namespace

uint32_t ModelPlaneKind(uint32_t fileKind) {
    switch (fileKind) {
        case 0: return 12;
        case 1: return 13;
        case 2: return 14;
        case 3: return 4;
        case 4: return 8;
        default: return 0;
    }
}

void ModelReadCollisionImage(const uint8_t* image, uint32_t bytes, uint32_t* skeletonFlags,
                             uint32_t* geometryFlags, TArray<MdlCollisionRecord>* shapes,
                             TArray<MdlCollisionRecord>* cylinders) {
    // The flags read 0 for any file without them, a file of the wrong type
    // included, so that callers never go on with values of their own.
    if (skeletonFlags)
        *skeletonFlags = 0;
    if (geometryFlags)
        *geometryFlags = 0;
    HRiff riff = OpenCollisionRiff(image, bytes);
    if (!riff)
        return;
    if (skeletonFlags || geometryFlags) {
        uint32_t skel = 0, geom = 0;
        unsigned size = 0;
        if (const uint8_t* data = RiffChunkLock(riff, MDL_CHUNK_COLLISION_CLASS, &size)) {
            if (size >= 12 && EndianLoad32(data) == MDL_COLLISION_CLASS_VERSION) {
                // The geometry word comes before the skeleton word here, the reverse of the
                // parameter order.
                geom = EndianLoad32(data + 4);
                skel = EndianLoad32(data + 8);
            }
            RiffChunkUnlock(riff, MDL_CHUNK_COLLISION_CLASS);
        }
        if (skeletonFlags)
            *skeletonFlags = skel;
        if (geometryFlags)
            *geometryFlags = geom;
    }
    if (shapes)
        AppendRecords(riff, MDL_CHUNK_COLLISION_SHAPES, MDL_COLLISION_SHAPES_VERSION, shapes);
    if (cylinders)
        AppendRecords(riff, MDL_CHUNK_COLLISION_CYLINDERS, MDL_COLLISION_CYLINDERS_VERSION, cylinders);
    HandleClose(riff);
}

void ModelReadPlanesImage(const uint8_t* image, uint32_t bytes, TArray<uint32_t>* kinds,
                          TArray<uint32_t>* planeCounts, TArray<CPlane>* planes) {
    ASSERT_MSG(kinds, "flags");
    ASSERT_MSG(planeCounts, "planeCounts");
    ASSERT_MSG(planes, "planes");
    HRiff riff = OpenCollisionRiff(image, bytes);
    if (!riff)
        return;
    unsigned size = 0;
    if (const uint8_t* data = RiffChunkLock(riff, MDL_CHUNK_PLANES, &size)) {
        // A short chunk or another version counts as 0 groups, so the loop is skipped but the
        // unlock below still runs.
        const uint32_t groups = size >= 8 && EndianLoad32(data) == MDL_PLANES_VERSION ? EndianLoad32(data + 4) : 0;
        uint64_t at = 8;
        for (uint32_t g = 0; g < groups && at + 8 <= size; ++g) {
            const uint32_t fileKind = EndianLoad32(data + at);
            const uint32_t count = EndianLoad32(data + at + 4);
            // For a first group of 2 planes, end is 8 + 8 + 32 = 48. If that passes the chunk's
            // size the walk stops, and the groups already read are kept.
            const uint64_t end = at + 8 + uint64_t(count) * RECORD_BYTES;
            if (end > size)
                break;
            const uint32_t kind = ModelPlaneKind(fileKind);
            if (kind) {
                // Kinds and counts grow together, also for a group of 0 planes, so a group's
                // planes are found by summing the counts before it.
                kinds->Add(kind);
                planeCounts->Add(count);
                const uint32_t first = planes->Count();
                planes->SetCountAlloc(first + count, first + count);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* p = data + at + 8 + size_t(i) * RECORD_BYTES;
                    planes->Ptr()[first + i] = {LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8),
                                                LoadFloat(p + 12)};
                }
            } else {
                LogMsg(2, "Model: plane group %u has unknown kind %u; skipped", g, fileKind);
            }
            // Skipped groups are stepped over too, so the next header is read from the right
            // place.
            at = end;
        }
        RiffChunkUnlock(riff, MDL_CHUNK_PLANES);
    }
    HandleClose(riff);
}

void ModelReadCollision(HFile file, uint32_t* skeletonFlags, uint32_t* geometryFlags,
                        TArray<MdlCollisionRecord>* shapes, TArray<MdlCollisionRecord>* cylinders) {
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    // A null lock result is passed on as well: the image reader still zeroes the flags before it
    // turns the null away.
    ModelReadCollisionImage(static_cast<const uint8_t*>(data), bytes, skeletonFlags, geometryFlags, shapes,
                            cylinders);
    if (data)
        FileUnlock(file, data);
}

void ModelReadPlanes(HFile file, TArray<uint32_t>* kinds, TArray<uint32_t>* planeCounts, TArray<CPlane>* planes) {
    ASSERT_MSG(kinds, "flags");
    ASSERT_MSG(planeCounts, "planeCounts");
    ASSERT_MSG(planes, "planes");
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    ModelReadPlanesImage(static_cast<const uint8_t*>(data), bytes, kinds, planeCounts, planes);
    if (data)
        FileUnlock(file, data);
}
