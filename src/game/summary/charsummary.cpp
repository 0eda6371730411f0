/*
 * Holds one character's summary as plain fields and moves it to and from bytes through the summary
 * codec, with a MissionFlatSummary as the fixed-size form in between. Decode fills the fields from
 * bytes, Encode writes them back out, and Update replaces them from live values after comparing
 * those with what is stored. The part list is rebuilt whole on each successful full decode or
 * storing update, never patched entry by entry.
 */
#include "game/summary/charsummary.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "game/const/mission.h"
#include "game/const/table.h"
#include "game/summary/summarycodec.h"

#include <cstring>

namespace {

constexpr uint32_t SHORT_FORM_BYTES = 8;

}  // namespace

CCharSummary::CCharSummary() = default;

// Puts back the same values the member initialisers give, so chapter returns to 1, not 0.
void CCharSummary::ResetAfterFailure() {
    m_appearance = 0;
    m_chapter = 1;
    m_level = 0;
    m_mapId = 0;
    m_locationDetail = CHAR_SUMMARY_NO_LOCATION;
    m_secondaryProfession = 0;
    std::memset(m_locationKey, 0, sizeof m_locationKey);
}

// Drops the stored location, since this form carries none and an earlier one would otherwise stay
// beside the new appearance. Level, chapter, secondary profession and parts keep what they held.
void CCharSummary::ShortForm(uint32_t appearance) {
    m_appearance = appearance;
    m_mapId = 0;
    m_locationDetail = CHAR_SUMMARY_NO_LOCATION;
    std::memset(m_locationKey, 0, sizeof m_locationKey);
}

int CCharSummary::Decode(uint32_t bytes, const void* data, bool* converted) {
    if (converted)
        *converted = false;
    const auto* in = static_cast<const uint8_t*>(data);
    // Length alone picks this form, so input of exactly 8 bytes never reaches the codec.
    if (bytes == SHORT_FORM_BYTES) {
        ShortForm(EndianLoad32(in));
        return 1;
    }
    // The length test comes first, so in[0] is read only when that byte exists; empty input goes
    // on to the codec.
    if (bytes == 1 && in[0] == 0) {
        ShortForm(0);
        return 1;
    }
    MissionFlatSummary flat;
    bool wasConverted = false;
    const bool ok = MissionCliDecodeSummary(bytes, data, &flat, &wasConverted);
    // Reported before the result is checked, so the caller gets the codec's answer on failure too.
    if (converted)
        *converted = wasConverted;
    if (!ok) {
        ResetAfterFailure();
        return 0;
    }
    m_appearance = flat.appearance;
    m_chapter = flat.chapter;
    std::memcpy(m_locationKey, flat.locationKey, sizeof m_locationKey);
    m_level = flat.level;
    m_mapId = flat.mapId;
    m_locationDetail = flat.locationDetail;
    m_pvp = flat.pvp;
    m_secondaryProfession = flat.secondaryProfession;
    m_showWeapons = flat.showWeapons;
    // Add appends, so the old parts must go first.
    m_parts.SetCount(0);
    for (uint32_t k = 0; k < flat.partCount; ++k)
        m_parts.Add(CCharSummaryPart{flat.partIds[k], flat.partColors[k], flat.partFlags[k]});
    return 1;
}

void CCharSummary::Encode(TArray<uint8_t>* out) const {
    // The flat arrays are fixed in size while m_parts can grow and is public, so the count is
    // checked before the copy.
    ASSERT(m_parts.Count() <= SUMMARY_PARTS);
    // Zeroed so that slots past partCount hold 0: with 2 parts, entries from index 2 on stay zero.
    MissionFlatSummary flat{};
    flat.appearance = m_appearance;
    flat.chapter = m_chapter;
    std::memcpy(flat.locationKey, m_locationKey, sizeof flat.locationKey);
    flat.partCount = m_parts.Count();
    for (uint32_t k = 0; k < flat.partCount; ++k) {
        flat.partIds[k] = m_parts[k].compositeId;
        flat.partColors[k] = m_parts[k].color;
        flat.partFlags[k] = m_parts[k].flags;
    }
    flat.level = m_level;
    flat.mapId = m_mapId;
    flat.locationDetail = m_locationDetail;
    flat.pvp = m_pvp;
    flat.secondaryProfession = m_secondaryProfession;
    flat.showWeapons = m_showWeapons;
    MissionCliEncodeSummary(flat, out);
}

int CCharSummary::GetPart(uint32_t index, uint32_t* compositeId, uint32_t* color, uint32_t* flags) const {
    ASSERT_MSG(compositeId, "compositeId");
    ASSERT_MSG(color, "color");
    ASSERT(flags);
    if (index >= m_parts.Count()) {
        *compositeId = *color = *flags = 0;
        return 0;
    }
    *compositeId = m_parts[index].compositeId;
    *color = m_parts[index].color;
    *flags = m_parts[index].flags;
    return 1;
}

uint32_t CCharSummary::GetPrimaryProfession() const { return m_appearance >> SUMMARY_APPEARANCE_PROFESSION_SHIFT & SUMMARY_APPEARANCE_PROFESSION_MASK; }

bool CCharSummary::HasLocationKey() const {
    // The OR is nonzero if any word has a bit set: {0, 0, 4, 0} gives 4, so true.
    return (m_locationKey[0] | m_locationKey[1] | m_locationKey[2] | m_locationKey[3]) != 0;
}

int CCharSummary::Update(uint32_t pvp, bool updateLocation, uint32_t mapId, uint32_t locationDetail,
                         const uint32_t key[4], uint32_t appearance, uint32_t chapter, uint32_t partCount,
                         const uint32_t* partIds, const uint32_t* partColors, const uint32_t* partFlags,
                         uint32_t secondaryProfession, uint32_t level, uint32_t showWeapons) {
    ASSERT(partCount <= SUMMARY_PARTS);
    ASSERT(!partCount || (partIds && partColors && partFlags));
    // Part counts are compared here so that the loop below, which runs only while same holds,
    // cannot index past m_parts.
    bool same = pvp == m_pvp && appearance == m_appearance && level == m_level && chapter == m_chapter &&
                secondaryProfession == m_secondaryProfession && partCount == m_parts.Count();
    // The key is read only with updateLocation set.
    if (same && updateLocation)
        same = !std::memcmp(key, m_locationKey, sizeof m_locationKey) && mapId == m_mapId &&
               locationDetail == m_locationDetail;
    for (uint32_t k = 0; same && k < partCount; ++k)
        same = m_parts[k].compositeId == partIds[k] && m_parts[k].color == partColors[k] &&
               m_parts[k].flags == partFlags[k];
    if (same)
        return 0;
    if (updateLocation) {
        // The range check guards the table lookup. An id outside it leaves map null, and the
        // location is then stored.
        const ConstMissionClientData* map = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        if (!map || !(map->flags & CHAR_SUMMARY_MAP_FLAG_KEEP_LOCATION)) {
            std::memcpy(m_locationKey, key, sizeof m_locationKey);
            m_mapId = mapId;
            m_locationDetail = locationDetail;
        }
    }
    m_appearance = appearance;
    m_level = level;
    m_secondaryProfession = secondaryProfession;
    // With pvp set, chapter 1 is stored as 0 and chapter 3 stays 3; without pvp, 1 stays 1.
    m_chapter = pvp && chapter == 1 ? 0 : chapter;
    m_pvp = pvp;
    m_showWeapons = showWeapons;
    m_parts.SetCount(0);
    for (uint32_t k = 0; k < partCount; ++k)
        m_parts.Add(CCharSummaryPart{partIds[k], partColors[k], partFlags[k]});
    return 1;
}
