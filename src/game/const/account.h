// Campaign texts, account features and promotions, and the country and
// state lists of the store's address forms.
//
// Ids reach these from servers: an id out of range is logged and answered
// with TEXT_STRING_NONE, 0 or null.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CHAPTERS = 6;
constexpr uint32_t ACCOUNT_FEATURES = 132;
constexpr uint32_t ACCOUNT_PROMOTIONS = 10;
constexpr uint32_t CONST_COUNTRIES = 196;
constexpr uint32_t CONST_STATES = 61;

TextStringId ConstChapterGetTextA(uint32_t chapter);
TextStringId ConstChapterGetTextB(uint32_t chapter);
TextStringId ConstChapterGetTextC(uint32_t chapter);

TextStringId ConstAccountGetFeatureName(uint32_t accountFeature);

// The number a promotion's messages fill in as their number argument 1.
uint32_t ConstAccountGetPromotionNumber(uint32_t promotion);
// code: the promotion code of the message, which picks other texts for some.
TextStringId ConstAccountGetPromotionName(uint32_t promotion, uint32_t code);
TextStringId ConstAccountGetPromotionDesc(uint32_t promotion, uint32_t code);

TextStringId ConstAccountGetCodeText(uint32_t code);
TextStringId ConstAccountGetCodeTextB(uint32_t code);
TextStringId ConstAccountGetCodeTextC(uint32_t code);
uint32_t ConstAccountGetCodeNumber(uint32_t code);

// The two-letter code, or the coded text of the name; null beyond the list.
const char16_t* ConstCountryGetCode(uint32_t index);
const char16_t* ConstCountryGetName(uint32_t index);
const char16_t* ConstStateGetCode(uint32_t index);
const char16_t* ConstStateGetName(uint32_t index);
