// The creation tests: the card screens' harness (frame system on the
// recording back end, manual turns on a fake clock), a listener for the
// creation context's notices, and services that record what would go to
// the server instead of sending it.
#pragma once

#include "base/rtl/context/pseudorandom.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/event/event.h"
#include "game/mission/missionui.h"
#include "net/cli/gcapi.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/pregame/pgscene.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"
#include "ui/pregame/uicard_fixture.h"

#include <cstring>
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

// The pregame scene as the creation pages meet it: it hears the camera
// modes and names the creation model's slot.
inline std::vector<uint32_t> s_cameraModes;
inline uint32_t s_creationSlot = 1;
inline float s_extent[2] = {0, 0};   // the creation model's bottom and top, normalised
inline std::vector<PgSceneCreationItem> s_sceneItems;   // what the doll put on, in order
inline uint32_t s_sceneAppearance;
inline std::vector<uint32_t> s_sceneFocus;
inline int32_t SceneStandInProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case PG_MSG_CREATION_ITEM:
        if (msg)
            s_sceneItems.push_back(*static_cast<const PgSceneCreationItem*>(msg));
        return 0;
    case PG_MSG_CREATION_APPEARANCE:
        s_sceneAppearance = uint32_t(reinterpret_cast<uintptr_t>(msg));
        return 0;
    case PG_MSG_CREATION_FOCUS:
        s_sceneFocus.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case PG_MSG_CAMERA_MODE:
        s_cameraModes.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case PG_MSG_CREATION_EXTENT:
        if (out) {
            static_cast<float*>(out)[0] = s_extent[0];
            static_cast<float*>(out)[1] = s_extent[1];
        }
        return 0;
    case PG_MSG_CREATION_SLOT:
        if (out)
            *static_cast<uint32_t*>(out) = s_creationSlot;
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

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
        s_cameraModes.clear();
        s_sceneItems.clear();
        s_sceneFocus.clear();
        s_sceneAppearance = 0;
        s_creationSlot = 1;
        s_extent[0] = s_extent[1] = 0;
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

struct CreateSent {
    std::u16string name;
    uint8_t data[8];
};
inline std::vector<CreateSent> s_creates;
inline std::vector<std::u16string> s_plays;

inline const CharCreateRequests s_requestRecorder{
    [](const char16_t* name, const uint8_t data[8]) {
        CreateSent sent{name, {}};
        std::memcpy(sent.data, data, 8);
        s_creates.push_back(sent);
    },
    [](const char16_t* name) { s_plays.push_back(name); },
};


class CrFrameFixture : public CrCreateFixture {
protected:
    void SetUp() override {
        CrCreateFixture::SetUp();
        s_creates.clear();
        s_plays.clear();
        CharCreateSetRequests(&s_requestRecorder);
    }
    void TearDown() override {
        Do([this] {
            if (m_frame && FrameIsValid(m_frame))
                FrameDestroy(m_frame);
        });
        CharCreateSetRequests(nullptr);
        CrCreateFixture::TearDown();
    }
    void Open(uint32_t pvp = 0) {
        uicardtest::s_hostReads = uicardtest::HostReads::VALUES;
        Do([=, this] {
            RandomSeed(3, 4);
            m_scene = FrameCreate(m_host, 0, 91, SceneStandInProc, 0, u"Scene");
            const UiCharCreateStart start{pvp, m_scene};
            m_frame = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc,
                                  reinterpret_cast<uintptr_t>(&start), nullptr);
        });
        ASSERT_NE(m_frame, 0u);
        ASSERT_NE(CharCreateGetContext(), nullptr);
        // The chapter page asked for the chapter's profession; the server
        // confirms it, and the test starts from there.
        Do([] {
            if (CharCreateGetContext()->IsRequestPending())
                CharCreateGetContext()->OnProfessionConfirmed(CharCreateGetContext()->GetProfession());
        });
        Step(60);
        s_sent.clear();
        s_notices.clear();
        s_noticeValues.clear();
    }
    CCharCreateContext& Context() { return *CharCreateGetContext(); }
    FrameId Child(int32_t code) const { return FrameGetChild(m_frame, code); }
    // A child that was made tells the frame it was pressed (a hidden
    // button too: the frame decides by its state).
    void Press(int32_t code) {
        Do([=, this] {
            if (FrameId child = FrameGetChild(m_frame, code))
                FrameNotifyParent(child, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, nullptr);
        });
    }
    // The client core's answer to the play request, as it reaches the game
    // context.
    void PlayReply(uint32_t result) {
        Do([=] {
            GcSelectCharacterRecord record{};
            record.result = result;
            EventPost(EventContextGetActive(), 0, GC_CLIENT_EVENT_SELECT_CHARACTER, &record, sizeof record);
        });
        Step();
    }
    uint32_t Ask(uint32_t msgId) {
        uint32_t answer = 0;
        Do([&] { FrameBroadcastMsg(msgId, nullptr, &answer); });
        return answer;
    }
    void Created(uint32_t summaryBytes) {
        Do([=] {
            static uint8_t summary[1024];
            for (uint32_t i = 0; i < sizeof summary; ++i)
                summary[i] = uint8_t(i * 7 + 1);
            UiMsgMissionCharCreated created{{1, 2, 3, 4}, u"Tarsa Velle", 877, summaryBytes, summary};
            FrameBroadcastMsg(UI_MSG_MISSION_CHAR_CREATED, &created, nullptr);
        });
    }

    FrameId m_frame = 0;
    FrameId m_scene = 0;
};

}  // namespace crtest
