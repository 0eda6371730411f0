/*
 * Answers questions about unlock kinds, where a kind is an index into one fixed table of label ids
 * and feature ids. The reverse lookup, from feature to kind, is a separate switch, so a change to
 * the table's order or features must be repeated there.
 */
#include "ui/account/uiaccount.h"

#include "core/error/error.h"
#include "game/account/accountcli.h"

namespace {

struct Unlock {
    uint32_t labelFeature;   // the feature whose name the kind shows
    uint32_t labelId;
    uint32_t features[2];    // the features counted; 0 ends
};

constexpr Unlock UNLOCKS[UI_ACCOUNT_UNLOCKS] = {
    {5, 2076, {5, 0}},
    {36, 78987, {36, 0}},
    {4, 2077, {4, 0}},
    {2, 2074, {44, 2}},
    {3, 2075, {45, 3}},
};

const Unlock& Of(uint32_t unlockKind) {
    ASSERT_MSG(unlockKind < UI_ACCOUNT_UNLOCKS, "No valid case for switch variable");
    return UNLOCKS[unlockKind];
}

}  // namespace

uint32_t UiAccountFeatureGetLabelId(uint32_t unlockKind) { return Of(unlockKind).labelId; }

uint32_t UiAccountFeatureGetAvailable(uint32_t unlockKind) {
    uint32_t total = 0;
    // A 0 entry is skipped, so kind 0 counts feature 5 alone while kind 3 adds up features 44 and
    // 2.
    for (uint32_t feature : Of(unlockKind).features)
        if (feature)
            total += AccountCliGetFeatureAvailable(feature);
    return total;
}

uint32_t UiAccountFeatureGetKind(uint32_t featureId) {
    switch (featureId) {
    case 5: return 0;
    case 36: return 1;
    case 4: return 2;
    case 2:
    case 44: return 3;
    case 3:
    case 45: return 4;
    default: return UI_ACCOUNT_UNLOCK_NONE;
    }
}
