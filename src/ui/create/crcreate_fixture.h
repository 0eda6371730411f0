// The creation tests: the card screens' harness (frame system on the
// recording back end, manual turns on a fake clock), a listener for the
// creation context's notices, and services that record what would go to
// the server instead of sending it.
#pragma once

#include "base/rtl/context/pseudorandom.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "ui/create/crcontext.h"
#include "ui/pregame/uicard_fixture.h"

#include <string>
#include <vector>

namespace crtest {

struct Sent {
    char kind;   // 'p' profession {chapter, profession}, 'c' colour {equip slot, colour}
    uint32_t a, b;
    bool operator==(const Sent&) const = default;
};
inline std::vector<Sent> s_sent;
inline std::vector<uint32_t> s_notices;   // the notice ids heard, in order
inline std::vector<uint32_t> s_noticeValues;
inline uint32_t s_equipped[CHAR_CREATE_EQUIP_NONE + 1];
inline uint32_t s_itemSlot[64];

inline const uint32_t s_noticeIds[] = {CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX,       CHAR_CREATE_MSG_CHAPTER,
                                       CHAR_CREATE_MSG_CAN_CREATE, CHAR_CREATE_MSG_SLOT_ITEM, CHAR_CREATE_MSG_FLAGS,
                                       CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_STATE};

inline int32_t NoticeListenerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        for (uint32_t id : s_noticeIds)
            FrameSubscribeMsg(hdr->frameId, id);
    } else if (hdr->msgId >= 0x20000000 && hdr->msgId < 0x20001000) {
        s_notices.push_back(hdr->msgId);
        s_noticeValues.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

inline const CharCreateServices s_recorder{
    [](uint32_t chapter, uint32_t profession) { s_sent.push_back({'p', chapter, profession}); },
    [](uint32_t equipSlot, uint32_t color) { s_sent.push_back({'c', equipSlot, color}); },
    [](uint32_t equipSlot) { return equipSlot <= CHAR_CREATE_EQUIP_NONE ? s_equipped[equipSlot] : 0u; },
    [](uint32_t item) { return item < std::size(s_itemSlot) ? s_itemSlot[item] : CHAR_CREATE_EQUIP_NONE; },
    [](uint32_t) {},
    // Four faces, three hair styles, six hair and five skin colours
    // everywhere; random looks may take the even colours only.
    [](uint32_t property, uint32_t, uint32_t, uint32_t) {
        switch (property) {
        case CHAR_APPEARANCE_FACE:
            return 4u;
        case CHAR_APPEARANCE_HAIR_STYLE:
            return 3u;
        case CHAR_APPEARANCE_HAIR_COLOR:
            return 6u;
        default:
            return 5u;
        }
    },
    [](uint32_t, uint32_t index) { return index % 2 ? 0u : 1u; },
    [](uint32_t, uint32_t) {},
    nullptr,   // the process clock, which the harness's fake clock drives
};

class CrCreateFixture : public uicardtest::UiCardFixture {
protected:
    void SetUp() override {
        // The preferences at their defaults, none read from the machine.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiCardFixture::SetUp();
        s_sent.clear();
        s_notices.clear();
        s_noticeValues.clear();
        std::fill(std::begin(s_equipped), std::end(s_equipped), 0u);
        std::fill(std::begin(s_itemSlot), std::end(s_itemSlot), CHAR_CREATE_EQUIP_NONE);
        CharCreateSetServices(&s_recorder);
        Do([this] { m_listener = FrameCreate(m_host, 0, 90, NoticeListenerProc, 0, u"Listener"); });
    }
    void TearDown() override {
        Do([this] { m_context.reset(); });
        CharCreateSetServices(nullptr);
        UiCardFixture::TearDown();
    }
    // A context made and set up in the game context, its generator seeded.
    void MakeContext(uint32_t seed = 7, bool pvp = false) {
        Do([=, this] {
            RandomSeed(seed, seed * 31 + 1);
            m_context = std::make_unique<CCharCreateContext>();
            m_context->Init(0);
            if (pvp)
                m_context->SetPvp();
            else
                m_context->SetPve();
        });
        s_sent.clear();
        s_notices.clear();
        s_noticeValues.clear();
    }
    void In(std::function<void(CCharCreateContext&)> fn, uint32_t ms = 0) {
        Do([&, this] { fn(*m_context); }, ms);
    }
    uint32_t Heard(uint32_t id) const { return uint32_t(std::count(s_notices.begin(), s_notices.end(), id)); }

    FrameId m_listener = 0;
    std::unique_ptr<CCharCreateContext> m_context;
};

}  // namespace crtest
