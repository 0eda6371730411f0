// Visual effects, auras, glows and streak classes.
//
// Ids reach these from servers and content: an id out of range is logged and
// answered with null.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_AURAS = 44;
constexpr uint32_t CONST_GLOWS = 11;
constexpr uint32_t STREAK_CLASSES = 12;

struct ConstEffectData {
    uint32_t id;              // the row index; CONST_EFFECTS is no effect
    uint32_t fileId;          // the effect's model
    uint32_t variantFileId;   // a regional variant of the model, 0 for none
    uint32_t flags;           // top byte 100
};

struct ConstAuraData {
    uint32_t id;
    uint32_t fileId;   // the aura's model
    uint32_t flags;    // top byte 100
};

struct ConstGlowData {
    uint32_t id;
    uint32_t color;   // RGB in the low 24 bits
};

struct ConstStreakClass {
    uint32_t segmentLimit;
    float fadeTime;           // seconds
    uint32_t textureFileId;   // 0: a plain colour
    uint8_t hue;
    uint8_t saturation;
    uint8_t lightness;
    uint8_t alpha;
};

const ConstEffectData* ConstEffectGetData(uint32_t index);
const ConstAuraData* ConstAuraGetData(uint32_t index);
const ConstGlowData* ConstGlowGetData(uint32_t index);
const ConstStreakClass* ConstStreakGetClass(uint32_t index);
