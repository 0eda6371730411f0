// The observer: while the player watches a game it follows an agent or a
// map marker and keeps the game's teams ordered by how much happens near
// the followed point, recounting every 5 s.
#include "game/char/charobserver.h"

#include "base/rtl/context/prop.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charview.h"

#include <algorithm>

namespace {

// The distance bands are kept squared so that the recount can compare them with dx*dx + dy*dy and
// needs no square root: 1562500 for the near band and 4000000 for the middle one.
constexpr float NEAR_D2 = 1250.0f * 1250.0f;
constexpr float MID_D2 = 2000.0f * 2000.0f;
// One focused agent weighs as much as a hundred characters in the near band, so in practice its
// team leads the order.
constexpr float FOCUS_SCORE = 100.0f;
// One of these flags is enough for a character to be counted. Players are counted without them,
// through IsPlayer.
constexpr uint32_t CHAR_FLAGS_COUNTED = CCharacter::FLAG_CLASS_10 | CCharacter::FLAG_CLASS_20 | CCharacter::FLAG_ALLY;

// Null without a client context. The observer lives inside that context, so the pointer must not
// be kept beyond it.
CCharObserver* Observer() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state.observer : nullptr;
}

// A binary search, so the teams must be in token order when it is called. The pointer holds until
// the list is next changed or sorted.
CCharObserver::Team* FindTeam(std::vector<CCharObserver::Team>& teams, uint32_t token) {
    auto it = std::lower_bound(teams.begin(), teams.end(), token,
                               [](const CCharObserver::Team& t, uint32_t k) { return t.token < k; });
    return it != teams.end() && it->token == token ? &*it : nullptr;
}

bool AgentOk(uint32_t agentId) { return agentId && agentId < AGENT_ID_LIMIT; }

}  // namespace

// Bit 0 of timerBit says whether a recount is wanted. The timer is unlinked first in every case,
// then linked again for the same time if it fired early, or by the recount if it was due.
void CCharObserver::OnTimer() {
    const uint32_t now = AgentGetTimeMs();
    AgentTimerUnlink(this);
    if (!(timerBit & 1))
        return;
    // The signed difference keeps working when the millisecond clock wraps: with dueMs 0xFFFFFFFB
    // and now 5 it is 10, so the recount is due, while the reverse gives -10 and waits.
    if (int32_t(now - dueMs) < 0) {
        AgentTimerSet(this, dueMs);
        return;
    }
    timerBit &= ~1u;
    // The recount arms the timer again; with nothing to follow it stays off.
    CharCliObserverRecompute();
}

// Builds the team list from the active players, scores the teams by the characters around the
// followed point, broadcasts the tokens by score and arms the next recount. It returns 0, with no
// broadcast and no timer set, when there is no context, no agent slot or no point to follow.
uint32_t CharCliObserverRecompute() {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PropContextGetSlot(PROP_SLOT_AGENT))
        return 0;
    CCharObserver& observer = context->state.observer;
    auto& teams = observer.teams;
    teams.clear();
    context->players.ForEach([&](uint32_t, CharCliPlayer& player) {
        if (!AgentOk(player.agent) || !AgentIsActive(player.agent))
            return;
        const uint32_t token = AgentGetTeamToken(player.agent);
        // Skips agents without a team and teams already listed, so each token appears once however
        // many players share it.
        if (!token || FindTeam(teams, token))
            return;
        // Inserting in token order keeps the list searchable for the next player's FindTeam.
        auto it = std::lower_bound(teams.begin(), teams.end(), token,
                                   [](const CCharObserver::Team& t, uint32_t k) { return t.token < k; });
        teams.insert(it, CCharObserver::Team{0.0f, token});
    });
    float focus[2];
    // An active followed agent supplies the point. The marker is tried when there is no such
    // agent, and its position must be finite to be used.
    if (AgentOk(observer.followedAgent) && AgentIsActive(observer.followedAgent)) {
        const CVector2 p = AgentGetPositionXY(observer.followedAgent);
        focus[0] = p.x;
        focus[1] = p.y;
    } else if (!observer.followedMarker || !CharStateMarkerPosition(observer.followedMarker, &focus[0], &focus[1])) {
        return 0;
    }
    const auto& views = CharCliGetViewCalls();
    // A view without this call counts as having no manual target; the test for zero below keeps
    // that from matching an agent.
    const uint32_t manual = views.selectGetManualTarget ? views.selectGetManualTarget() : 0;
    for (const CCharacter* character : context->characters) {
        const bool counted = (character->m_flags & CHAR_FLAGS_COUNTED) || character->IsPlayer();
        if (!counted || !AgentIsActive(character->m_agent))
            continue;
        // The list came from active players, so characters of a team that has none are left out.
        CCharObserver::Team* team = FindTeam(teams, AgentGetTeamToken(character->m_agent));
        if (!team)
            continue;
        const CVector2 p = AgentGetPositionXY(character->m_agent);
        const float dx = p.x - focus[0], dy = p.y - focus[1];
        const float d2 = dx * dx + dy * dy;
        // The followed or manually targeted agent scores 100 in place of its distance score, and
        // only once if it is both. With two team mates at 1000 and 1500 units from the point, its
        // team gets 100 + 1 + 0.5 = 101.5.
        if (character->m_agent == observer.followedAgent || (manual && character->m_agent == manual))
            team->score += FOCUS_SCORE;
        else
            team->score += d2 <= NEAR_D2 ? 1.0f : d2 <= MID_D2 ? 0.5f : 0.25f;
    }
    // The sort is stable and starts from token order, so teams with equal scores stay in token
    // order and do not swap places between recounts.
    std::stable_sort(teams.begin(), teams.end(),
                     [](const CCharObserver::Team& a, const CCharObserver::Team& b) { return a.score > b.score; });
    std::vector<uint32_t> tokens;
    for (const CCharObserver::Team& team : teams)
        tokens.push_back(team.token);
    // The message only points at the local token list, so a listener has to read it during the
    // broadcast.
    CharCliObserverTeamsMsg msg{uint32_t(tokens.size()), tokens.data()};
    CharStateBroadcast(UI_MSG_OBSERVER_TEAMS, &msg);
    // Back to token order, which FindTeam relies on; the scores stay with their teams.
    std::sort(teams.begin(), teams.end(),
              [](const CCharObserver::Team& a, const CCharObserver::Team& b) { return a.token < b.token; });
    observer.timerBit |= 1;
    observer.dueMs = AgentGetTimeMs() + CHAR_OBSERVER_PERIOD_MS;
    AgentTimerSet(&observer, observer.dueMs);
    return 1;
}

// A refused agent id leaves the previous target in place. Otherwise the result is true even if the
// recount found nothing to do, for instance because the agent is not active yet.
bool CharObserverFollowAgent(uint32_t agentId, uint32_t select) {
    CCharObserver* observer = Observer();
    if (!observer)
        return false;
    if (!AgentOk(agentId))
        return CharCliRefuse("observed agent", agentId);
    observer->followedAgent = agentId;
    // Agent and marker exclude each other. A marker left here would become the point as soon as
    // the agent went inactive.
    observer->followedMarker = 0;
    const auto& views = CharCliGetViewCalls();
    if (views.setControlledAgent)
        views.setControlledAgent(agentId);
    // The recount runs before the selection below, so it reads the manual target as it was before
    // this call.
    CharCliObserverRecompute();
    if (select && views.selectSetTarget)
        views.selectSetTarget(agentId);
    return true;
}

// Marker 0 is accepted and leaves nothing to follow: the recount then ends without a broadcast.
// The selected target is cleared for any marker, since the view no longer follows an agent.
bool CharObserverFollowMarker(uint32_t marker) {
    CCharObserver* observer = Observer();
    if (!observer)
        return false;
    observer->followedAgent = 0;
    observer->followedMarker = marker;
    const auto& views = CharCliGetViewCalls();
    if (views.setObserveMarker)
        views.setObserveMarker(marker);
    CharCliObserverRecompute();
    if (views.selectSetTarget)
        views.selectSetTarget(0);
    return true;
}
