// The handler rows each part of the character client contributes, gathered
// by charmsg.cpp. Inside the module only.
#pragma once

#include "net/msg/msgdef.h"

#include <cmath>
#include <cstdint>
#include <cstring>

struct CharMsgHandlerRow {
    uint32_t id;
    MsgHandler handler;
};
struct CharMsgHandlerRows {
    const CharMsgHandlerRow* rows;
    uint32_t count;
};
CharMsgHandlerRows CharMsgRecordHandlers();   // records, players, display
CharMsgHandlerRows CharMsgStatusHandlers();   // status words
CharMsgHandlerRows CharMsgCharacterHandlers();// the character objects' events
CharMsgHandlerRows CharMsgViewHandlers();     // passed on to the character views
CharMsgHandlerRows CharMsgAttribHandlers();   // attributes, professions
CharMsgHandlerRows CharMsgSkillHandlers();    // skill bars, adrenaline, recharge, skills
CharMsgHandlerRows CharMsgHeroHandlers();     // heroes, pets
CharMsgHandlerRows CharMsgGameHandlers();     // buffs, morale, the observer, scores

inline float CharMsgFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline bool CharMsgFinite(uint32_t bits) { return std::isfinite(CharMsgFloat(bits)); }
