// The handler rows each part of the character client contributes, gathered
// by charmsg.cpp. Inside the module only.
#pragma once

#include "net/msg/msgdef.h"

#include <cmath>
#include <cstddef>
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
CharMsgHandlerRows CharMsgEventHandlers();    // visible items, messages passed on to the views
CharMsgHandlerRows CharMsgQuestHandlers();    // challenges, mission entries, markers
CharMsgHandlerRows CharMsgExploredHandlers(); // the explored map, progress bits
CharMsgHandlerRows CharMsgStatHandlers();     // statistics, faction values, titles
CharMsgHandlerRows CharMsgNoticeHandlers();   // names, assembled messages, notices

inline float CharMsgFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline bool CharMsgFinite(uint32_t bits) { return std::isfinite(CharMsgFloat(bits)); }
// Whether a decoded text ends inside its field (the decoder's texts do; a
// record made otherwise may not).
template <size_t N>
bool CharMsgTextOk(const char16_t (&text)[N]) {
    for (size_t k = 0; k < N; ++k)
        if (!text[k])
            return true;
    return false;
}
