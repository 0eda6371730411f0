// The content table behind key.h, open to its tests.
#pragma once

#include "engine/text/text.h"
#include "game/const/key.h"

struct ConstKeyInfo {
    TextStringId shortName;
    TextStringId longName;
};
constexpr uint32_t CONST_KEY_INFOS = CONST_KEY_TERM - CONST_KEY_FIRST;
extern const ConstKeyInfo s_keyInfo[CONST_KEY_INFOS];
