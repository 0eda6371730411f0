// CCharSummary: a character's summary decoded, as the character screens and
// the Game frame use it: the looks, chapter, level and location of a
// character without loading the character.
//
// Game context only.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// What a summary's location detail holds until one is known.
constexpr uint32_t CHAR_SUMMARY_NO_LOCATION = 0x6E657762;
// The map flag of places whose location a summary does not follow.
constexpr uint32_t CHAR_SUMMARY_MAP_FLAG_KEEP_LOCATION = 0x400;
constexpr uint32_t CHAR_SUMMARY_PART_CHUNK = 21;

struct CCharSummaryPart {
    uint32_t compositeId;
    uint32_t color;
    uint32_t flags;
};

class CCharSummary {
public:
    CCharSummary();

    // 1 on success. Besides the summary bytes of versions 3 to 6, the two
    // short forms: 8 bytes (an appearance word, nothing else read) and one
    // zero byte (appearance 0). A failure resets the looks and the location
    // (not the parts, PvP or show-weapons flags) and answers 0. Callers take
    // a summary as valid only when it decodes and *converted stays clear.
    int Decode(uint32_t bytes, const void* data, bool* converted = nullptr);
    // The version-6 bytes, appended to out.
    void Encode(TArray<uint8_t>* out) const;
    // 1 and the part when index is below the part count, else 0 and zeros.
    int GetPart(uint32_t index, uint32_t* compositeId, uint32_t* color, uint32_t* flags) const;
    uint32_t GetPrimaryProfession() const;
    bool HasLocationKey() const;
    // Stores what changed and answers 1, or 0 when nothing did. The location
    // (key, map, detail) changes only with updateLocation, and not on a map
    // whose data carries CHAR_SUMMARY_MAP_FLAG_KEEP_LOCATION. More than 5
    // parts is fatal (the summary holds 5).
    int Update(uint32_t pvp, bool updateLocation, uint32_t mapId, uint32_t locationDetail, const uint32_t key[4],
               uint32_t appearance, uint32_t chapter, uint32_t partCount, const uint32_t* partIds,
               const uint32_t* partColors, const uint32_t* partFlags, uint32_t secondaryProfession, uint32_t level,
               uint32_t showWeapons);

    uint32_t m_appearance = 0;
    uint32_t m_chapter = 1;
    uint32_t m_locationKey[4] = {};
    TArray<CCharSummaryPart> m_parts{CHAR_SUMMARY_PART_CHUNK};
    uint32_t m_level = 0;
    uint32_t m_mapId = 0;
    uint32_t m_locationDetail = CHAR_SUMMARY_NO_LOCATION;
    uint32_t m_pvp = 0;
    uint32_t m_secondaryProfession = 0;
    uint32_t m_showWeapons = 0;

private:
    void ResetAfterFailure();
    void ShortForm(uint32_t appearance);
};
