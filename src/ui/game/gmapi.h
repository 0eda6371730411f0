// Entry points of the game controls for the UI shell and other windows.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>

void GmCameraSetFov(float degrees);
void GmCameraSetSensitivity(float value);
void GmCameraFrameMapPoint(const CVector2& point, float radius, CVector3* outEye, CVector3* outTarget);

// How long a text stays on screen: 1 s plus 0.075 s a character.
float GmTextDisplaySeconds(const char16_t* text);

constexpr uint32_t GM_ITEM_LABEL_NONE = 100298;
uint32_t GmItemTypeLabelText(uint32_t itemType, uint32_t flags);
