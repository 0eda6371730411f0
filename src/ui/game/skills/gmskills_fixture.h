// The skill controls' test fixture: the frame system on the real graphics
// front end over the recording back end, in manual turns on a fake clock,
// with the archive in a folder of the test's own (icon art is looked for
// there: a test may write files into it). Around it a scripted game:
// skill rows, the controlled character with its skill bar, attributes and
// title tracks, the agent views' stand-in for the selection, the mission
// client's test place, and the use requests the skills send. Every test
// ends with the leak check: no graphics object may be left.
#pragma once

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "download/download.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gmskillstest {

constexpr uint32_t PLAYER = 5;
constexpr uint32_t FOE = 7;
constexpr uint32_t ALLY = 9;

// A use request the skills sent: {agent, slot, target, held}.
struct UseRequest {
    uint32_t agent, slot, target, held;
    bool operator==(const UseRequest& other) const = default;
};

struct TitleTrack {
    uint32_t tier;
    uint32_t divisor;
    uint32_t tierFlags;
    uint32_t tierValue;
};

// The scripted game the fixture answers from.
struct ScriptedSkills {
    std::map<uint32_t, ConstSkillData> rows;   // rows a test wrote; the rest are the table's
    std::map<uint32_t, ConstMissionClientData> missions;
    uint32_t controlled = 0;
    uint32_t primary = 1;
    uint32_t accountFlag11 = 0;
    uint32_t bar[8] = {};
    std::map<uint32_t, int32_t> attributes;    // attribute -> level of the controlled agent
    std::vector<uint32_t> heroes;
    std::map<uint32_t, TitleTrack> titles;     // active tracks
    std::map<uint32_t, std::vector<uint32_t>> accepts;   // target kind -> agents that accept it
    uint32_t useResult = 0;
    std::vector<UseRequest> uses;
    std::map<uint32_t, uint32_t> comboStates;
    std::map<uint32_t, uint32_t> charFlags;
    uint32_t weaponType = 0;                   // of the controlled agent's inventory
    bool keyHeld = false;
};

inline ScriptedSkills* s_script = nullptr;
inline HGrDevice s_device = nullptr;
inline std::vector<std::function<void()>> s_inTurn;

inline void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

inline void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

// A row with the values most skills have: no profession, attribute or
// title, no related skill, no texts of its own beyond the ones given.
inline ConstSkillData PlainRow(uint32_t id, uint32_t type) {
    ConstSkillData row{};
    row.id = id;
    row.type = type;
    row.attribute = CONST_ATTRIBS;
    row.kind = GM_SKILL_NO_TITLE;
    row.relatedSkill = CONST_SKILLS;
    row.code52 = 99;
    row.afterCast = 0.75f;
    row.icon = 500000 + id;
    row.name = 100000 + id % 1000;
    row.shortDesc = 20000 + id % 1000;
    row.fullDesc = 30000 + id % 1000;
    return row;
}

inline const ConstSkillData* Row(uint32_t skill) {
    if (s_script) {
        auto found = s_script->rows.find(skill);
        if (found != s_script->rows.end())
            return &found->second;
    }
    return ConstSkillGetData(skill);
}

inline const GmSkillWorld& ScriptedWorld() {
    static const GmSkillWorld world = [] {
        GmSkillWorld w;
        w.skillRow = Row;
        w.iconFileId = [](uint32_t skill) {
            const ConstSkillData* row = Row(skill);
            return row ? row->icon : 0u;
        };
        w.missionRow = [](uint32_t map) -> const ConstMissionClientData* {
            auto found = s_script->missions.find(map);
            return found != s_script->missions.end() ? &found->second : ConstMissionGetClientData(map);
        };
        w.attribLevel = [](uint32_t agent, uint32_t attribute) -> int32_t {
            auto found = s_script->attributes.find(attribute);
            return agent == s_script->controlled && found != s_script->attributes.end() ? found->second : 0;
        };
        w.isHero = [](uint32_t agent) {
            for (uint32_t h : s_script->heroes)
                if (h == agent)
                    return true;
            return false;
        };
        w.titleEnum = [](uint32_t* cursor) -> int32_t {
            auto it = s_script->titles.lower_bound(*cursor);
            if (it == s_script->titles.end())
                return -1;
            *cursor = it->first + 1;
            return int32_t(it->first);
        };
        w.titleGet = [](uint32_t title, uint32_t* tier, uint32_t* divisor) {
            auto found = s_script->titles.find(title);
            if (found == s_script->titles.end())
                return false;
            *tier = found->second.tier;
            *divisor = found->second.divisor;
            return true;
        };
        w.titleTierGet = [](uint32_t tier, uint32_t* flags, uint32_t* value) {
            for (const auto& [title, track] : s_script->titles)
                if (track.tier == tier) {
                    *flags = track.tierFlags;
                    *value = track.tierValue;
                    return true;
                }
            return false;
        };
        w.skillTargetIsValid = [](uint32_t kind, uint32_t agent) {
            auto found = s_script->accepts.find(kind);
            if (found == s_script->accepts.end())
                return false;
            for (uint32_t a : found->second)
                if (a == agent)
                    return true;
            return false;
        };
        w.skillUseHotkey = [](uint32_t agent, uint32_t slot, uint32_t target, uint32_t held) {
            s_script->uses.push_back({agent, slot, target, held});
            return s_script->useResult;
        };
        w.comboState = [](uint32_t agent) {
            auto found = s_script->comboStates.find(agent);
            return found == s_script->comboStates.end() ? 0u : found->second;
        };
        w.charFlags = [](uint32_t agent) {
            auto found = s_script->charFlags.find(agent);
            return found == s_script->charFlags.end() ? 0u : found->second;
        };
        w.agentInventory = [](uint32_t agent) { return agent ? 1000 + agent : 0u; };
        w.equippedItemType = [](uint32_t inventory, uint32_t slot) {
            return inventory == 1000 + s_script->controlled && slot == 0 ? s_script->weaponType : 0u;
        };
        w.actionKeyHeld = [] { return s_script->keyHeld; };
        return w;
    }();
    return world;
}

inline const CharCliFake& ScriptedCharacter() {
    static const CharCliFake fake = [] {
        CharCliFake f;
        f.agentGetControlled = [] { return s_script->controlled; };
        f.professionGetPrimary = [](uint32_t agent) {
            return agent == s_script->controlled ? s_script->primary : 11u;
        };
        f.skillGetHotkey = [](uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
            *skill = agent == s_script->controlled && slot < 8 ? s_script->bar[slot] : 0;
            *copy = 0;
        };
        return f;
    }();
    return fake;
}

class SkillsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u);
        DownloadSetEnabled(false);
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestingStartFileLayer();
        ASSERT_TRUE(DnArchiveTestingOpen());
        m_log = std::make_unique<LogCapture>();
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(1024, 768);
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        s_script = &m_script;
        GmSkillSetWorld(&ScriptedWorld());
        CharCliSetFake(&ScriptedCharacter());
        AvFakeReset();
        PrefTestingReset();
        s_inTurn.push_back([this] {
            m_gameProps = PropContextGet();
            PrefLoad();
        });
        Step();
    }
    void TearDown() override {
        if (!m_mode)
            return;
        BeforeShutdown();
        s_inTurn.push_back([] { FrameShutdown(); });
        Step();
        s_inTurn.clear();
        PrefTestingReset();
        PropContextSet(nullptr);
        m_gameProps = nullptr;
        TextReleaseBuffers();
        m_strings.reset();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        m_log.reset();
        GrTestReset();
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        GmSkillSetWorld(nullptr);
        CharCliSetFake(nullptr);
        AvFakeReset();
        s_script = nullptr;
    }
    // What the test made that lives past its frames.
    virtual void BeforeShutdown() {}

    // One turn; the game context stays current after it, so that the test
    // body may call what reads the game's modules.
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
        if (m_gameProps)
            PropContextSet(m_gameProps);
    }

    // The controlled character, with a view.
    void SetPlayer(uint32_t agentId) {
        if (!AvValidate(agentId))
            AvFakeAddAgent({agentId});
        AvFakeSetControlled(agentId);
        m_script.controlled = agentId;
        m_place.playerId = 1;
        MissionCliTestSetPlace(m_place);
    }
    void SetPlace(const MissionCliTestPlace& place) {
        m_place = place;
        if (!m_place.playerId)
            m_place.playerId = 1;
        MissionCliTestSetPlace(m_place);
    }
    ConstSkillData& AddRow(uint32_t id, uint32_t type) { return m_script.rows[id] = PlainRow(id, type); }
    // A map row of the placeholder's values, the player on it.
    ConstMissionClientData& GoTo(uint32_t map) {
        ConstMissionClientData& row = m_script.missions[map] = *ConstMissionGetClientData(map);
        MissionCliTestPlace place = m_place;
        place.mission = map;
        SetPlace(place);
        return row;
    }

    ScriptedSkills m_script;
    MissionCliTestPlace m_place;
    PropContext* m_gameProps = nullptr;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
};

inline std::string Text(const char16_t* coded) {
    const std::u16string s = TextDescribe(coded);
    std::string out;
    for (char16_t c : s)
        if (c < 0x80)
            out += char(c);
        else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    return out;
}

}  // namespace gmskillstest
