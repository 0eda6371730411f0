// The account feature tables: the purchasable features by id, the rows of
// each feature kind the content list enumerates, and the campaign rows.
// The rows are our content: the ids and masks our login server and store
// use.
#include "ui/account/screens/actscreens.h"

#include "core/error/error.h"

#include <iterator>

namespace {

// Features sold with a count the player cares about (slots and storage)
// show it; the others our store sells are listed by the built-in feature
// names; the rest are not listed.
struct FeatureListed {
    uint32_t id;
    uint32_t text;
    uint32_t showCount;
};
constexpr FeatureListed FEATURES_LISTED[] = {{1, 2073, 0},  {2, 2074, 1},  {3, 2075, 1},  {4, 2077, 1},
                                             {5, 2076, 1},  {36, 78987, 1}, {44, 2074, 1}, {45, 2075, 1}};

struct FeatureTable {
    ActAccountFeature rows[ACT_ACCOUNT_FEATURE_IDS];
    constexpr FeatureTable() : rows{} {
        for (uint32_t id = 1; id <= ACT_ACCOUNT_FEATURE_IDS; ++id)
            rows[id - 1] = {uint16_t(id), 0, 0};
        for (const FeatureListed& f : FEATURES_LISTED)
            rows[f.id - 1] = {uint16_t(f.id), f.text, f.showCount};
    }
};
constexpr FeatureTable s_features;
const FeatureTable& Features() { return s_features; }

// Campaigns: owned by bits 0..2 and 17 of B, as the campaign rows name
// them; a campaign not owned has no line of its own (text 0) but leaves
// the gap the list reports.
constexpr uint32_t CHAPTER_TEXT_NOT_OWNED = 0;
constexpr ActAccountFeatureRow s_major[] = {
    {0, 0, 0, 0, 0, 0, 1u << 0, 0, 1, CHAPTER_TEXT_NOT_OWNED, 91, 0},
    {0, 0, 0, 0, 0, 0, 1u << 1, 0, 2, CHAPTER_TEXT_NOT_OWNED, 92, 0},
    {0, 0, 0, 0, 0, 0, 1u << 2, 0, 3, CHAPTER_TEXT_NOT_OWNED, 51763, 0},
    {0, 0, 0, 0, 0, 0, 1u << 17, 0, 4, CHAPTER_TEXT_NOT_OWNED, 57877, 0},
    // Timed-play accounts have no campaign of their own: skipped by the
    // list's rule for this filter.
    {0, 0, 0, 0x40000000, 0, 0, 0, 0, 0, CHAPTER_TEXT_NOT_OWNED, 2073, 0},
};

constexpr ActCampaignRow s_campaigns[ACT_CAMPAIGN_ROWS] = {
    {1ull << 0, 0, 164429, 91},
    {1ull << 1, 0, 164431, 92},
    {1ull << 2, 0, 205456, 51763},
    {0, 1ull << 17, 326477, 57877},
};

bool Meets(uint32_t low, uint32_t high, uint32_t wordLow, uint32_t wordHigh) {
    return (low == 0 && high == 0) || (low & wordLow) || (high & wordHigh);
}

bool HasBit(uint32_t mask, uint32_t bit) { return mask == 0 || (bit < 32 && (mask >> bit) & 1); }

}  // namespace

const ActAccountFeature* ActAccountFeatureGet(uint32_t id) {
    if (id == 0 || id > ACT_ACCOUNT_FEATURE_IDS)
        return nullptr;
    return &Features().rows[id - 1];
}

ActFeatureKindTable ActAccountFeatureKind(uint32_t kind) {
    if (kind == ACT_FEATURE_KIND_MAJOR)
        return {s_major, std::size(s_major)};
    return {nullptr, 0};
}

bool ActAccountFeatureEnumTable(ActFeatureKindTable table, uint32_t region, uint32_t aLow, uint32_t aHigh,
                                uint32_t bLow, uint32_t bHigh, uint32_t accountKind, ActAccountFeatureCallback callback,
                                void* user) {
    ASSERT(callback);
    bool any = false;
    for (size_t i = 0; i < table.count; ++i) {
        const ActAccountFeatureRow& row = table.rows[i];
        if (!HasBit(row.regionMask, region) || !HasBit(row.accountKindMask, accountKind))
            continue;
        if (!Meets(row.aLow, row.aHigh, aLow, aHigh) || !Meets(row.bLow, row.bHigh, bLow, bHigh))
            continue;
        if (callback(&row, user))
            any = true;
    }
    return any;
}

bool ActAccountFeatureEnum(uint32_t kind, uint32_t region, uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh,
                           uint32_t accountKind, ActAccountFeatureCallback callback, void* user) {
    return ActAccountFeatureEnumTable(ActAccountFeatureKind(kind), region, aLow, aHigh, bLow, bHigh, accountKind,
                                      callback, user);
}

const ActCampaignRow& ActCampaignGet(uint32_t row) {
    ASSERT(row < ACT_CAMPAIGN_ROWS);
    return s_campaigns[row];
}

std::vector<uint32_t> ActCampaignsShown(uint64_t a, uint64_t b) {
    std::vector<uint32_t> rows;
    if (a == 0)
        return rows;
    for (uint32_t row = 0; row < ACT_CAMPAIGN_ROWS; ++row)
        if ((s_campaigns[row].maskA & a) || (s_campaigns[row].maskB & b))
            rows.push_back(row);
    return rows;
}
