// The character summary's bytes: the small versioned record the login server
// keeps for each character (looks, chapter, level, PvP kind, professions and
// where the character is), and the flat form the mission client encodes from
// and decodes into.
//
// Version 6, little-endian, 37 + 5 x part count bytes:
//   0 u16 version, 2 u16 map id, 4 u32 location detail, 8 u32 appearance,
//   12 four u32 location key, 28 u32 flags (bits 0-3 chapter, 4-8 level,
//   9 PvP, 10-13 secondary profession, 14 show weapons), 32 u8 part count,
//   33 four bytes nobody reads, 37 parts {u16 composite id, u16 colour,
//   u8 part flags}.
// Versions 3 to 5 come from older servers and are converted step by step.
//
// Pure functions: any thread.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t SUMMARY_VERSION = 6;
constexpr uint32_t SUMMARY_OLDEST_VERSION = 3;   // older ones have no converter
constexpr uint32_t SUMMARY_PARTS = 5;
constexpr uint32_t SUMMARY_HEAD_BYTES = 37;
constexpr uint32_t SUMMARY_PART_BYTES = 5;
constexpr uint32_t SUMMARY_OLD_PART_BYTES = 4;    // versions 3 to 5: no part flags
constexpr uint32_t SUMMARY_MAX_BYTES = SUMMARY_HEAD_BYTES + SUMMARY_PARTS * SUMMARY_PART_BYTES;

// Offsets of the version-6 layout (versions 4 and 5 share every one).
constexpr uint32_t SUMMARY_OFS_MAP = 2;
constexpr uint32_t SUMMARY_OFS_LOCATION_DETAIL = 4;
// The primary profession within the appearance word.
constexpr uint32_t SUMMARY_APPEARANCE_PROFESSION_SHIFT = 20;
constexpr uint32_t SUMMARY_APPEARANCE_PROFESSION_MASK = 0xF;
constexpr uint32_t SUMMARY_OFS_APPEARANCE = 8;
constexpr uint32_t SUMMARY_OFS_KEY = 12;
constexpr uint32_t SUMMARY_OFS_FLAGS = 28;
constexpr uint32_t SUMMARY_OFS_PART_COUNT = 32;
constexpr uint32_t SUMMARY_OFS_PARTS = 37;

// The flags word.
constexpr uint32_t SUMMARY_FLAGS_CHAPTER_MASK = 0xF;
constexpr uint32_t SUMMARY_FLAGS_LEVEL_SHIFT = 4;
constexpr uint32_t SUMMARY_FLAGS_LEVEL_MASK = 0x1F;
constexpr uint32_t SUMMARY_FLAGS_PVP = 1u << 9;
constexpr uint32_t SUMMARY_FLAGS_SECONDARY_SHIFT = 10;
constexpr uint32_t SUMMARY_FLAGS_SECONDARY_MASK = 0xF;
constexpr uint32_t SUMMARY_FLAGS_SHOW_WEAPONS = 1u << 14;

// The flat summary: 28 consecutive words.
struct MissionFlatSummary {
    uint32_t appearance;
    uint32_t chapter;
    uint32_t locationKey[4];
    uint32_t partCount;
    uint32_t partIds[SUMMARY_PARTS];
    uint32_t partColors[SUMMARY_PARTS];
    uint32_t partFlags[SUMMARY_PARTS];
    uint32_t level;
    uint32_t mapId;
    uint32_t locationDetail;
    uint32_t pvp;
    uint32_t secondaryProfession;
    uint32_t showWeapons;
};
static_assert(sizeof(MissionFlatSummary) == 28 * 4, "the flat summary is 28 words");

// Appends the version-6 bytes of summary to bytes (the caller passes an
// empty array). Each value is cut to its bits; more than SUMMARY_PARTS parts
// is fatal (summaries are built by the program).
void MissionCliEncodeSummary(const MissionFlatSummary& summary, TArray<uint8_t>* bytes);

// Decodes bytes of any version from 3 to 6. False for fewer than 2 bytes, a
// version above 6 or below 3, a conversion that fails, or version-6 bytes
// that are short or name more than 5 parts; the flat summary is then not to
// be used. *converted (cleared first) tells that the bytes were of version 3,
// the only step that changes what a summary means.
bool MissionCliDecodeSummary(uint32_t count, const void* bytes, MissionFlatSummary* summary, bool* converted);
