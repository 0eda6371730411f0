// The character client's test fixture: the agent model's open field with
// the character definition's real factory, scripted mission and party
// answers, the UI messages broadcast and the messages sent.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "engine/agent/agent_fixture.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"

#include <cstring>
#include <mutex>
#include <vector>

class CharFixture : public AgentFixture {
protected:
    static constexpr uint32_t kTeam = 0x7465616D;

    void SetUp() override {
        // The preferences the characters keep run on the event module's
        // timers: the fixture's property contexts carry event state, whose
        // slot needs the I/O layer.
        static std::once_flag s_io;
        std::call_once(s_io, [] {
            IoApiInit();
            EventRegisterSlot();
        });
        AgentFixture::SetUp();
        // Logged lines read the real clock, not the event system's.
        TimeUseRealClock();
        AgentRegisterDef(ZV_AGENTDEF_CHAR, CharClassFactory);
        s_fixture = this;
        s_playerId = 0;
        s_map = CHAR_MAP_GAME;
        s_partyAdds.clear();
        s_partyRemoves.clear();
        CharCliSetServices(&s_services);
        CharCliSetSender(Send);
        CharCliSetTeamToken(kTeam);
        const CRect rect = m_field->Rect();
        m_centre = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    }
    void TearDown() override {
        AgentFixture::TearDown();
        CharCliSetServices(nullptr);
        CharCliSetSender(nullptr);
        s_fixture = nullptr;
    }

    // A character agent of the class in both worlds, its notifications run.
    void MakeChar(AgentId id, uint32_t classId, float x, float y, uint32_t team = kTeam) {
        AgentCreateParams p = Params(id, x, y, 300, 20, AGENT_FLAG_SOLID, ZV_AGENTDEF_CHAR);
        p.defData = classId;
        p.teamToken = team;
        Create(p);
        AgentGetContext()->notifyQueue.Run();
    }
    static CCharacter* Char(AgentId id) { return CharCliFindCharacter(id); }

    // Both worlds forward by ms, the server's first.
    static void Tick(uint32_t ms) {
        AgentServerTick(ms);
        AgentAdvance(ms);
    }

    struct Sent {
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    template <class TRecord>
    std::vector<TRecord> SentOf(uint32_t id) const {
        std::vector<TRecord> out;
        for (const Sent& s : m_sent) {
            if (s.id == id) {
                TRecord r;
                std::memcpy(&r, s.bytes.data(), sizeof r);
                out.push_back(r);
            }
        }
        return out;
    }

    static void Send(uint32_t bytes, const void* record) {
        if (!s_fixture)
            return;
        const auto* p = static_cast<const uint8_t*>(record);
        uint32_t id;
        std::memcpy(&id, p, 4);
        s_fixture->m_sent.push_back({id, std::vector<uint8_t>(p, p + bytes)});
    }

    static inline CharFixture* s_fixture = nullptr;
    static inline uint32_t s_playerId = 0;
    static inline uint32_t s_map = CHAR_MAP_GAME;
    static inline std::vector<std::pair<uint32_t, uint32_t>> s_partyAdds, s_partyRemoves;
    static inline const CharCliServices s_services = {
        .getPlayerId = [] { return s_playerId; },
        .getMap = [] { return s_map; },
        .getTeamParty = [](uint32_t team, uint32_t n) -> uint32_t { return team == kTeam && n < 2 ? 100 + n : 0; },
        .partyAddAgent = [](uint32_t party, uint32_t agent) { s_partyAdds.emplace_back(party, agent); },
        .partyRemoveAgent = [](uint32_t party, uint32_t agent) { s_partyRemoves.emplace_back(party, agent); },
        .partyLookupPlayer = [](uint32_t) { return true; },
        .partyLookupAgent = [](uint32_t) { return false; },
    };

    CVector2 m_centre{};
    std::vector<Sent> m_sent;
};
