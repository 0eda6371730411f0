/*
 * Hands camera settings and framing on to the camera module, and holds two self-contained helpers
 * that turn a text into seconds on screen and an item type with flag bits into a label text id.
 * Nothing here keeps state between calls.
 */
#include "ui/game/gmapi.h"

#include "core/error/error.h"
#include "ui/game/camera/gmcam.h"

void GmCameraSetFov(float degrees) { GmCamSetFov(degrees); }
void GmCameraSetSensitivity(float value) { GmCamSetSensitivity(value); }

// The camera frames a point from its default direction; the radius of the
// start area does not change where the eye goes.
void GmCameraFrameMapPoint(const CVector2& point, float radius, CVector3* outEye, CVector3* outTarget) {
    (void)radius;
    GmCamGetDefaultEye(point, 0.0f, outEye, outTarget);
}

float GmTextDisplaySeconds(const char16_t* text) {
    ASSERT_MSG(text, "text");
    // Counts char16_t units up to the terminator: 40 units give 1 + 0.075 * 40 = 4 seconds, an
    // empty text 1 second.
    uint32_t length = 0;
    while (text[length])
        ++length;
    return 1.0f + 0.075f * static_cast<float>(length);
}

namespace {

constexpr uint32_t LABEL_A = 0x10000;
constexpr uint32_t LABEL_B = 0x100000;
constexpr uint32_t LABEL_ALWAYS = 0x4000000;

// {item type, text when a, text when b}; 0 = no text.
struct TypeLabel {
    uint32_t itemType;
    uint32_t textA;
    uint32_t textB;
};
constexpr TypeLabel s_labels[] = {
    {2, 8624, 8636},   {5, 8625, 8637},   {15, 8626, 8638},  {26, 8627, 8639},  {27, 8628, 8640},
    {32, 21694, 21697}, {35, 39535, 39539}, {36, 39536, 39540}, {12, 0, 39659},  {22, 0, 39660},
    {24, 0, 39661},
};

}  // namespace

uint32_t GmItemTypeLabelText(uint32_t itemType, uint32_t flags) {
    // Tested before the type, so even an unknown type gets this text.
    if (flags & LABEL_ALWAYS)
        return 39906;
    switch (itemType) {
    case 0: case 4: case 7: case 13: case 16: case 19:
        return (flags & LABEL_A) ? 53717 : 8629;
    default:
        break;
    }
    for (const TypeLabel& label : s_labels) {
        if (label.itemType != itemType)
            continue;
        // With both bits set the A text wins unless it is 0: type 12 with 0x110000 goes on to
        // 39659, with 0x10000 alone it ends at GM_ITEM_LABEL_NONE.
        if ((flags & LABEL_A) && label.textA)
            return label.textA;
        if (flags & LABEL_B)
            return label.textB;
        return GM_ITEM_LABEL_NONE;
    }
    return GM_ITEM_LABEL_NONE;
}
