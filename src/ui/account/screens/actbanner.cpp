// The shared pieces of the account pages: the title banner's art and tint,
// a campaign entry's size, and the one-time offer of concise skill
// descriptions.
#include "ui/account/screens/actscreens.h"

#include <algorithm>

namespace {

constexpr uint32_t ART_BANNER = 191398;
constexpr uint32_t ART_BANNER_ALT = 191400;
// The pages pass styles 1, 4, 5 and 8: flags 1, 4 and 8.
constexpr uint32_t STYLE_ALT_ART = 0x1;
constexpr uint32_t STYLE_TINT_1 = 0x4;
constexpr uint32_t STYLE_TINT_2 = 0x8;
// [art][tint]: (hue, saturation).
constexpr float TINTS[2][3][2] = {
    {{0, 1}, {-3, 1}, {-1.6f, 0.46f}},
    {{0, 1}, {-3, 1}, {-2.5f, 1}},
};

constexpr float CAMPAIGN_ICON = 64;
constexpr float CAMPAIGN_NAME = 184;
constexpr float OFFER_MIN_WIDTH = 400;
constexpr uint32_t NOTIFY_USE = 6;
constexpr uint32_t NOTIFY_KEEP = 7;

}  // namespace

ActSize ActCampaignEntrySize(float halfLine) { return {3 * halfLine + CAMPAIGN_NAME, CAMPAIGN_ICON}; }

ActBannerLook ActTitleBanner(uint32_t style) {
    const uint32_t art = style & STYLE_ALT_ART ? 1 : 0;
    const uint32_t tint = style & STYLE_TINT_1 ? 1 : style & STYLE_TINT_2 ? 2 : 0;
    return {art ? ART_BANNER_ALT : ART_BANNER, TINTS[art][tint][0], TINTS[art][tint][1]};
}

ActConciseAnswer ActConciseOfferAnswer(int32_t button) {
    switch (button) {
    case ACT_CONCISE_CHILD_USE: return {true, 1, NOTIFY_USE};
    case ACT_CONCISE_CHILD_KEEP: return {true, 0, NOTIFY_KEEP};
    default: return {false, 0, 0};
    }
}

float ActConciseOfferWidth(const ActConciseParts& parts) {
    float width = std::max({parts.useButton.width, parts.keepButton.width, OFFER_MIN_WIDTH});
    for (float text : parts.textWidths)
        width = std::max(width, text);
    return width;
}

float ActConciseOfferHeight(const ActConciseParts& parts, float line) {
    return parts.textHeights[0] + parts.textHeights[1] + parts.textHeights[2] + parts.useButton.height +
           parts.keepButton.height + 6 * line;
}
