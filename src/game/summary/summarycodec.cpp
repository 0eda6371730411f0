/*
 * Turns the flat character summary into versioned bytes and back. Encoding writes the newest
 * version only. Decoding first lifts older bytes to the newest layout, one version per step
 * through a table of upgrade functions, so a single parser at the end serves every accepted
 * version. Each step checks length and part count itself before it copies, and the parser checks
 * them again on the result. Nothing is kept between calls; the mark for old bytes travels through
 * the steps as an integer that holds a pointer.
 */
#include "game/summary/summarycodec.h"

#include "base/rtl/upgrade/dataupgrade.h"
#include "core/endian/endian.h"
#include "core/error/error.h"

#include <cstring>

namespace {

// Version 3: the part count sits at 32 and the parts follow at once; the
// location key lies behind one word that later versions dropped.
constexpr uint32_t V3_OFS_KEY = 16;
// The key's 16 bytes from 16 on end at 32, so the count has the same offset as in later versions.
// Only the parts start earlier, at 33 instead of 37.
constexpr uint32_t V3_OFS_PART_COUNT = 32;
constexpr uint32_t V3_OFS_PARTS = 33;
// The two professions of the second chapter.
constexpr uint32_t CHAPTER2_PROFESSION_A = 7;
constexpr uint32_t CHAPTER2_PROFESSION_B = 8;

// The upgrade steps receive one plain integer from the caller. MissionCliDecodeSummary puts the
// address of its converted flag there, so the value must be a valid bool pointer for the whole
// conversion.
bool* ConvertedFlag(uintptr_t userValue) { return reinterpret_cast<bool*>(userValue); }

// Versions 4 and 5 share the head and the 4-byte parts; bytes is checked
// against the count before any part is read.
bool OldHeadFits(uint32_t bytes, const uint8_t* in) {
    // The length test has to come first: it stops the count byte at offset 32 from being read out
    // of a shorter buffer. Two old parts need 37 + 4 * 2 = 45 bytes; surplus bytes are accepted.
    return bytes >= SUMMARY_HEAD_BYTES && in[SUMMARY_OFS_PART_COUNT] <= SUMMARY_PARTS &&
           bytes >= SUMMARY_HEAD_BYTES + SUMMARY_OLD_PART_BYTES * in[SUMMARY_OFS_PART_COUNT];
}

int Upgrade3To4(uint32_t bytes, const void* data, uintptr_t userValue, TArray<uint8_t>* output) {
    // Set even when the step fails: the caller learns that the bytes were old.
    *ConvertedFlag(userValue) = true;
    const auto* in = static_cast<const uint8_t*>(data);
    // A version-3 record without parts fills only 33 bytes, yet anything below 37 is refused. With
    // one part both limits meet at 37, and from two parts on the count check below decides.
    if (bytes < SUMMARY_HEAD_BYTES || EndianLoad16(in) != 3)
        return 0;
    const uint32_t count = in[V3_OFS_PART_COUNT];
    if (count > SUMMARY_PARTS || bytes < V3_OFS_PARTS + SUMMARY_OLD_PART_BYTES * count)
        return 0;
    const uint32_t outBytes = SUMMARY_HEAD_BYTES + SUMMARY_OLD_PART_BYTES * count;
    output->SetCountAlloc(outBytes, outBytes);
    uint8_t* out = output->Ptr();
    // The code below writes all bytes except 33 to 36, the gap after the count, so those depend on
    // this fill.
    std::memset(out, 0, outBytes);
    EndianStore16(out, 4);
    // Map id, location detail and appearance lie where version 4 keeps them.
    std::memcpy(out + SUMMARY_OFS_MAP, in + SUMMARY_OFS_MAP, SUMMARY_OFS_KEY - SUMMARY_OFS_MAP);
    std::memcpy(out + SUMMARY_OFS_KEY, in + V3_OFS_KEY, 16);
    const uint32_t profession = EndianLoad32(in + SUMMARY_OFS_APPEARANCE) >> SUMMARY_APPEARANCE_PROFESSION_SHIFT &
                                SUMMARY_APPEARANCE_PROFESSION_MASK;
    // Version 3 stores no chapter, so it is derived: appearance 0x00700000 gives profession 7 and
    // thus chapter 2, while profession 6 gives chapter 1.
    const uint32_t chapter = profession == CHAPTER2_PROFESSION_A || profession == CHAPTER2_PROFESSION_B ? 2 : 1;
    // The chapter occupies the lowest four bits, so it can be stored as the whole word. Level, PvP
    // and secondary profession thereby come out as 0.
    EndianStore32(out + SUMMARY_OFS_FLAGS, chapter);
    out[SUMMARY_OFS_PART_COUNT] = uint8_t(count);
    std::memcpy(out + SUMMARY_OFS_PARTS, in + V3_OFS_PARTS, SUMMARY_OLD_PART_BYTES * count);
    return 1;
}

int Upgrade4To5(uint32_t bytes, const void* data, uintptr_t, TArray<uint8_t>* output) {
    const auto* in = static_cast<const uint8_t*>(data);
    if (!OldHeadFits(bytes, in))
        return 0;
    // The size is computed from the count, not taken from bytes, so anything behind the last part
    // is dropped here.
    const uint32_t outBytes = SUMMARY_HEAD_BYTES + SUMMARY_OLD_PART_BYTES * in[SUMMARY_OFS_PART_COUNT];
    output->SetCountAlloc(outBytes, outBytes);
    uint8_t* out = output->Ptr();
    std::memcpy(out, in, outBytes);
    EndianStore16(out, 5);
    // Summaries before version 5 always showed the weapons.
    const uint32_t flags = EndianLoad32(in + SUMMARY_OFS_FLAGS) & 0x3FFF;
    // The mask keeps bits 0 to 13, so whatever version 4 held from bit 14 up is lost before the
    // weapons bit is set: 0x0042 becomes 0x4042.
    EndianStore32(out + SUMMARY_OFS_FLAGS, flags | SUMMARY_FLAGS_SHOW_WEAPONS);
    return 1;
}

int Upgrade5To6(uint32_t bytes, const void* data, uintptr_t, TArray<uint8_t>* output) {
    const auto* in = static_cast<const uint8_t*>(data);
    if (!OldHeadFits(bytes, in))
        return 0;
    const uint32_t count = in[SUMMARY_OFS_PART_COUNT];
    const uint32_t outBytes = SUMMARY_HEAD_BYTES + SUMMARY_PART_BYTES * count;
    output->SetCountAlloc(outBytes, outBytes);
    uint8_t* out = output->Ptr();
    std::memcpy(out, in, SUMMARY_HEAD_BYTES);
    EndianStore16(out, 6);
    EndianStore32(out + SUMMARY_OFS_FLAGS, EndianLoad32(in + SUMMARY_OFS_FLAGS) & 0x7FFF);
    // Parts grow from 4 to 5 bytes, so each moves further than the one before: part 2 goes from 37
    // + 8 = 45 to 37 + 10 = 47. The new fifth byte, the part flags, is 0.
    for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(out + SUMMARY_OFS_PARTS + SUMMARY_PART_BYTES * k, in + SUMMARY_OFS_PARTS + SUMMARY_OLD_PART_BYTES * k,
                    SUMMARY_OLD_PART_BYTES);
        out[SUMMARY_OFS_PARTS + SUMMARY_PART_BYTES * k + SUMMARY_OLD_PART_BYTES] = 0;
    }
    return 1;
}

// One step per version; a null one ends the conversion.
const DataUpgradeProc s_upgrades[SUMMARY_VERSION] = {nullptr, nullptr, nullptr, Upgrade3To4, Upgrade4To5, Upgrade5To6};

}  // namespace

void MissionCliEncodeSummary(const MissionFlatSummary& summary, TArray<uint8_t>* bytes) {
    // The flat arrays hold SUMMARY_PARTS entries; a larger count would make the loop at the end
    // read past them.
    ASSERT(summary.partCount <= SUMMARY_PARTS);
    const uint32_t start = bytes->Count();
    const uint32_t size = SUMMARY_HEAD_BYTES + SUMMARY_PART_BYTES * summary.partCount;
    bytes->SetCountAlloc(start + size, start + size);
    // Taken only after the array has grown, since growing may move its storage.
    uint8_t* out = bytes->Ptr() + start;
    std::memset(out, 0, size);
    EndianStore16(out, uint16_t(SUMMARY_VERSION));
    EndianStore16(out + SUMMARY_OFS_MAP, uint16_t(summary.mapId));
    EndianStore32(out + SUMMARY_OFS_LOCATION_DETAIL, summary.locationDetail);
    EndianStore32(out + SUMMARY_OFS_APPEARANCE, summary.appearance);
    for (uint32_t k = 0; k < 4; ++k)
        EndianStore32(out + SUMMARY_OFS_KEY + 4 * k, summary.locationKey[k]);
    // Chapter 2, level 15, no PvP, secondary profession 4 and shown weapons give 0x2 + 0xF0 +
    // 0x1000 + 0x4000 = 0x50F2. The masks keep an oversized value from spilling into its
    // neighbour's bits.
    const uint32_t flags = (summary.chapter & SUMMARY_FLAGS_CHAPTER_MASK) |
                           (summary.level & SUMMARY_FLAGS_LEVEL_MASK) << SUMMARY_FLAGS_LEVEL_SHIFT |
                           (summary.pvp & 1 ? SUMMARY_FLAGS_PVP : 0) |
                           (summary.secondaryProfession & SUMMARY_FLAGS_SECONDARY_MASK) << SUMMARY_FLAGS_SECONDARY_SHIFT |
                           (summary.showWeapons & 1 ? SUMMARY_FLAGS_SHOW_WEAPONS : 0);
    EndianStore32(out + SUMMARY_OFS_FLAGS, flags);
    out[SUMMARY_OFS_PART_COUNT] = uint8_t(summary.partCount);
    for (uint32_t k = 0; k < summary.partCount; ++k) {
        uint8_t* part = out + SUMMARY_OFS_PARTS + SUMMARY_PART_BYTES * k;
        EndianStore16(part, uint16_t(summary.partIds[k]));
        EndianStore16(part + 2, uint16_t(summary.partColors[k]));
        part[4] = uint8_t(summary.partFlags[k]);
    }
}

bool MissionCliDecodeSummary(uint32_t count, const void* bytes, MissionFlatSummary* summary, bool* converted) {
    ASSERT(summary && converted);
    *converted = false;
    // The version takes two bytes and must be readable before anything else can be judged.
    if (count < 2)
        return false;
    const auto* in = static_cast<const uint8_t*>(bytes);
    const uint32_t version = EndianLoad16(in);
    if (version > SUMMARY_VERSION)
        return false;
    // Declared outside the branch because in points into this array until the last part has been
    // read.
    TArray<uint8_t> upgraded;
    if (version < SUMMARY_VERSION) {
        // Any result other than the newest version means that the chain stopped early, at a failed
        // step or at a null entry, as for versions 0 to 2.
        if (DataUpgrade(count, bytes, version, SUMMARY_VERSION, s_upgrades, reinterpret_cast<uintptr_t>(converted),
                        &upgraded) != SUMMARY_VERSION)
            return false;
        in = upgraded.Ptr();
        count = upgraded.Count();
    }
    if (count < SUMMARY_HEAD_BYTES)
        return false;
    const uint32_t parts = in[SUMMARY_OFS_PART_COUNT];
    // Up to this check summary has not been written, so a failed decode leaves the caller's
    // structure as it was.
    if (parts > SUMMARY_PARTS || count < SUMMARY_HEAD_BYTES + SUMMARY_PART_BYTES * parts)
        return false;
    *summary = {};
    summary->mapId = EndianLoad16(in + SUMMARY_OFS_MAP);
    summary->locationDetail = EndianLoad32(in + SUMMARY_OFS_LOCATION_DETAIL);
    summary->appearance = EndianLoad32(in + SUMMARY_OFS_APPEARANCE);
    for (uint32_t k = 0; k < 4; ++k)
        summary->locationKey[k] = EndianLoad32(in + SUMMARY_OFS_KEY + 4 * k);
    const uint32_t flags = EndianLoad32(in + SUMMARY_OFS_FLAGS);
    summary->chapter = flags & SUMMARY_FLAGS_CHAPTER_MASK;
    summary->level = flags >> SUMMARY_FLAGS_LEVEL_SHIFT & SUMMARY_FLAGS_LEVEL_MASK;
    summary->pvp = flags & SUMMARY_FLAGS_PVP ? 1 : 0;
    summary->secondaryProfession = flags >> SUMMARY_FLAGS_SECONDARY_SHIFT & SUMMARY_FLAGS_SECONDARY_MASK;
    summary->showWeapons = flags & SUMMARY_FLAGS_SHOW_WEAPONS ? 1 : 0;
    summary->partCount = parts;
    // Entries from parts onward keep the zeros of the reset above, so equal summaries are equal
    // word for word.
    for (uint32_t k = 0; k < parts; ++k) {
        const uint8_t* part = in + SUMMARY_OFS_PARTS + SUMMARY_PART_BYTES * k;
        summary->partIds[k] = EndianLoad16(part);
        summary->partColors[k] = EndianLoad16(part + 2);
        summary->partFlags[k] = part[4];
    }
    return true;
}
