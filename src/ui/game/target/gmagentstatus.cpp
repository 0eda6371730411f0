// The agent status control: one agent (or one party player) as a name line,
// health and energy bars, a status dot and a party marker. Every refresh
// reads the agent's current snapshots, so the bars follow the agent each
// time step.
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtarget_internal.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr uint32_t TEXT_NUMBER = 4;   // one number
constexpr uint32_t MOUSE_TAKES = 17;
constexpr float ENERGY_STRIP = 12;

// Messages of the name line and the status dot.
constexpr uint32_t NAME_MSG_SET_AGENT = 70;
constexpr uint32_t NAME_MSG_SET_COLOR = 71;
constexpr uint32_t NAME_MSG_SET_SHOWN = 72;
constexpr uint32_t NAME_MSG_SET_FLAGS = 73;
constexpr uint32_t NAME_MSG_SET_PLAYER = 74;
constexpr uint32_t NAME_MSG_VALUE_1 = 75;
constexpr uint32_t NAME_MSG_VALUE_2 = 76;
constexpr uint32_t DOT_MSG_SET_AGENT = 70;
constexpr uint32_t CORE_MSG_SET_AGENT = 70;

// Bar looks (the stat bar's skins) and colour kinds.
constexpr uint32_t FILL_COLLAPSED = 2;
constexpr uint32_t FILL_ENERGY = 3;
constexpr uint32_t FILL_TEAM = 5;
constexpr uint32_t FILL_NONE = 8;
constexpr uint32_t FILL_RESET = 9;
constexpr uint32_t COLOR_NONE = UI_CTL_PROGRESS_NO_COLOR_ID;

// Read when a control is created, so changing it leaves existing bars as they are.
FrameProc s_barClass = UiCtlProgressProc;

// Packs a number into the pointer-sized message parameter. The receiver must read it back as a
// number and not follow it as a pointer.
void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }

// A NaN would pass through std::clamp unchanged, so anything not finite becomes 0 first. That
// includes positive infinity, which gives 0 and not 1.
float Fraction(float value) {
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0f, 1.0f);
}

// The negated test also sends NaN to 0. The upper limit of 1e9 keeps std::lround in range where
// long has 32 bits.
uint32_t Round(float value) {
    if (!(value > 0))
        return 0;
    return uint32_t(std::lround(std::min(value, 1.0e9f)));
}

// What differs between bars when ShowSnapshot draws them. The divisor turns regeneration into
// arrows, the minimum is the least number a living agent's caption shows, and the scale shrinks
// the filled part.
struct BarLook {
    uint32_t fill;
    uint32_t color;
    float divisor;
    float minimum;
    float scale;   // <= 0: none
};

class CAgentStatus;
// Lets the free functions at the end find the object behind a frame id. The map does not own the
// objects: OnCreate adds the entry and OnDestroy removes it.
std::map<FrameId, CAgentStatus*> s_controls;

// Three fields hold the state: the agent, the player and the flag bits. Setters and message
// handlers change them first, then call the Refresh methods, which push the result to whichever
// children the styles created. A child may be absent, so each use looks it up by code and tests
// it.
class CAgentStatus : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnTimeStep(const FrameMsgTick* tick) override;
    void OnEnable(uint32_t enabled) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void OnMouseHover(uint32_t entered) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

    void SetAgent(uint32_t agent);
    void SetPlayer(uint32_t player);
    void SetShown(uint32_t shown);
    void SetSelected(uint32_t selected);
    void PassToName(uint32_t msgId, uintptr_t value);
    void OnViewChanged(uint32_t agent, bool created);
    void OnCondition(const UiMsgAgentCondition* condition);
    void SelectionUpdate(uint32_t manualTarget);
    void OnPartyPlayerFlags(const UiMsgPartyPlayerFlags* flags);

    uint32_t m_agent = 0;
    // Nonzero after SetPlayer and back to 0 after SetAgent. It decides whether a click is reported
    // for the player or for the agent.
    uint32_t m_player = 0;
    // AGENT_STATUS_FLAG bits. RecomputeFlags rebuilds them for a new agent, and the handlers then
    // change single bits as messages arrive.
    uint32_t m_flags = 0;

private:
    // True if at least one of the given bits is set, so a combined mask asks for either style and
    // not for both.
    bool Styled(uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void ChangeAgent(uint32_t agent, uint32_t player);
    void RecomputeFlags();
    void RefreshLook();
    void RefreshNameColor();
    void RefreshBars();
    void RefreshEnergy(FrameId bar);
    void RefreshHealth(FrameId bar);
    void ShowSnapshot(FrameId bar, const GmAgentSnapshot& snapshot, const BarLook& look);
    void ShowEmpty(FrameId bar, uint32_t fill);
    void TakeMouse(bool take);
    void RemakeMarker();
};

// Styles decide which children exist, and they are read once here. The create parameter is the
// first agent's id, with 0 for none.
void CAgentStatus::OnCreate(uintptr_t createParam) {
    s_controls[m_frameId] = this;
    const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
    if (styles & AGENT_STATUS_STYLE_CORE_ACTIONS)
        FrameCreate(m_frameId, 256, AGENT_STATUS_CHILD_CORE_ACTIONS, GmViewProcOrPlaceholder("GmCoreActionProc"), 0,
                    nullptr);
    // The thin look adds the bit 0x10000 to the usual bar styles. The faint bit is added
    // afterwards, so it works with both.
    uint32_t barStyles = 0x8100;
    if (styles & AGENT_STATUS_STYLE_THIN)
        barStyles = 0x18100;
    if (styles & AGENT_STATUS_STYLE_FAINT)
        barStyles |= UI_CTL_PROGRESS_STYLE_FAINT;
    for (int32_t code : {AGENT_STATUS_CHILD_ENERGY, AGENT_STATUS_CHILD_HEALTH}) {
        const uint32_t style = code == AGENT_STATUS_CHILD_ENERGY ? AGENT_STATUS_STYLE_SHOW_ENERGY
                                                                 : AGENT_STATUS_STYLE_SHOW_HEALTH;
        if (!(styles & style))
            continue;
        const FrameId bar = FrameCreate(m_frameId, barStyles, code, s_barClass, 0, nullptr);
        if (!bar)
            continue;
        FrameSetPriority(bar, -1);
        // Clicks on the bars are the control's.
        FrameSetMouseFlags(bar, 0, ~0u);
        CtlProgressSetMax(bar, AGENT_STATUS_BAR_MAX);
    }
    if (!(styles & AGENT_STATUS_STYLE_BARS_ONLY)) {
        if (!(styles & AGENT_STATUS_STYLE_NO_DOT)) {
            const FrameId dot = FrameCreate(m_frameId, 256, AGENT_STATUS_CHILD_DOT,
                                            GmViewProcOrPlaceholder("GmStatusDotProc"), 0, nullptr);
            if (dot)
                FrameSetMouseFlags(dot, 0, ~0u);
        }
        uint32_t nameStyles = styles & AGENT_STATUS_STYLE_NO_DOT ? 0x1100 : 0x100;
        if (styles & AGENT_STATUS_STYLE_FAINT)
            nameStyles |= 0x4000;
        if (styles & AGENT_STATUS_STYLE_FULL_IF_NONE)
            nameStyles |= 0x8000;
        const FrameId name = FrameCreate(m_frameId, nameStyles, AGENT_STATUS_CHILD_NAME,
                                         GmViewProcOrPlaceholder("GmAgentNameLabelProc"), 0, nullptr);
        if (name) {
            FrameSetMouseFlags(name, 0, ~0u);
            // Tells the name line which flag bit means selected.
            FrameSendMsg(name, NAME_MSG_SET_FLAGS, Word(AGENT_STATUS_FLAG_SELECTED), nullptr);
        }
    }
    // Creating children and sending messages runs other code. If the frame did not outlive that,
    // nothing more may be done with it.
    if (!FrameIsValid(m_frameId))
        return;
    // Must come after the children are made, because SetAgent hands the agent to those it finds.
    SetAgent(uint32_t(createParam));
    // Without a bar there is nothing to refresh on a tick, and OnTimeStep asserts that a bar style
    // is set.
    if (Child(AGENT_STATUS_CHILD_ENERGY) || Child(AGENT_STATUS_CHILD_HEALTH))
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    for (uint32_t msgId : {UI_MSG_AGENT_VIEW_CREATED, UI_MSG_AGENT_VIEW_DESTROYED, UI_MSG_AGENT_CONDITION_CHANGED,
                           UI_MSG_AGENT_SELECTION_CHANGED})
        FrameSubscribeMsg(m_frameId, msgId);
}

// From here on the getters answer 0 for this frame id instead of following a pointer to a dead
// object.
void CAgentStatus::OnDestroy() { s_controls.erase(m_frameId); }

// The snapshots are read again on each tick. The assertion holds because OnCreate subscribes to
// ticks after finding a bar, and a bar is made for one of these two styles.
void CAgentStatus::OnTimeStep(const FrameMsgTick* /*tick*/) {
    ASSERT_MSG(Styled(AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH),
               "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))");
    RefreshBars();
}

void CAgentStatus::OnEnable(uint32_t enabled) { TakeMouse(enabled != 0); }

// OnEnable, SetAgent and SetShown all end here, and the last call decides. Nothing remembers an
// earlier choice.
void CAgentStatus::TakeMouse(bool take) {
    if (take)
        FrameSetMouseFlags(m_frameId, MOUSE_TAKES, ~0u);
    else
        FrameSetMouseFlags(m_frameId, 0, ~0u);
}

// The shared first half of SetAgent and SetPlayer. Setting the same agent again leaves the bars'
// look alone but still rebuilds the flags, since the agent may have died or been selected
// meanwhile.
void CAgentStatus::ChangeAgent(uint32_t agent, uint32_t player) {
    if (agent != m_agent) {
        // A new agent starts from the bars' neutral look.
        for (int32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
            if (FrameId bar = Child(code)) {
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, Word(COLOR_NONE), nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, Word(FILL_RESET), nullptr);
            }
        }
    }
    m_agent = agent;
    m_player = player;
    // Needs the new m_agent, and RefreshLook in turn needs the new flags, so the order of these
    // lines matters.
    RecomputeFlags();
    RefreshLook();
}

// COLLAPSED is the one bit carried over, because it comes from SetShown and cannot be read from
// anywhere else. The others are derived again, so a SELECTED bit given through SetSelected is lost
// unless the agent is also the manual target.
void CAgentStatus::RecomputeFlags() {
    uint32_t flags = m_flags & AGENT_STATUS_FLAG_COLLAPSED;
    if (m_agent && AvIsCharacter(m_agent) && (GmTargetCharFlags(m_agent) & GM_AGENT_STAT_DEAD))
        flags |= AGENT_STATUS_FLAG_DEAD;
    if (m_agent && AvSelectGetManualTarget() == m_agent)
        flags |= AGENT_STATUS_FLAG_SELECTED;
    // OnMouseHover reports changes only, so a pointer that already rests on the control has to be
    // asked for here.
    if (FrameIsUnderMouse(m_frameId))
        flags |= AGENT_STATUS_FLAG_HOVER;
    if (Styled(AGENT_STATUS_STYLE_TRACK_VIEW) && !AvValidate(m_agent))
        flags |= AGENT_STATUS_FLAG_NO_VIEW;
    m_flags = flags;
}

// Sends the hover and selected bits to both bars. The overlay value is the masked bit itself, so
// it is zero or nonzero and not necessarily 1.
void CAgentStatus::RefreshLook() {
    if (Styled(AGENT_STATUS_STYLE_HOVER_SELECT)) {
        for (int32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
            if (FrameId bar = Child(code)) {
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_OVERLAY, Word(m_flags & AGENT_STATUS_FLAG_HOVER), nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT, Word(m_flags & AGENT_STATUS_FLAG_SELECTED),
                             nullptr);
            }
        }
    }
}

// The flags are rebuilt before any child hears of the agent, because the name colour and the dot's
// visibility depend on them. A collapsed control stays collapsed with its new agent.
void CAgentStatus::SetAgent(uint32_t agent) {
    ChangeAgent(agent, 0);
    RefreshNameColor();
    if (FrameId core = Child(AGENT_STATUS_CHILD_CORE_ACTIONS))
        FrameSendMsg(core, CORE_MSG_SET_AGENT, Word(agent), nullptr);
    if (FrameId name = Child(AGENT_STATUS_CHILD_NAME))
        FrameSendMsg(name, NAME_MSG_SET_AGENT, Word(agent), nullptr);
    if (FrameId dot = Child(AGENT_STATUS_CHILD_DOT)) {
        FrameSendMsg(dot, DOT_MSG_SET_AGENT, Word(agent), nullptr);
        FrameShow(dot, !(m_flags & AGENT_STATUS_FLAG_COLLAPSED));
    }
    // The messages above run the children's code, so the frame is checked again before more work
    // is done on it.
    if (!FrameIsValid(m_frameId))
        return;
    TakeMouse(true);
    // RecomputeFlags has already compared the agent with the manual target, so this finds a change
    // only if the target moved while the children handled their messages.
    SelectionUpdate(AvSelectGetManualTarget());
    RefreshBars();
    // OnLayout places the name differently for a character than for anything else, so a new agent
    // can need a new layout.
    FrameInvalidateLayout(m_frameId);
}

// The player's agent id is looked up once, here, and the bars follow that agent. The name line is
// given the player id instead, and the marker is rebuilt because it depends on the player.
void CAgentStatus::SetPlayer(uint32_t player) {
    ChangeAgent(CharCliPlayerGetAgent(player), player);
    RefreshNameColor();
    if (FrameId name = Child(AGENT_STATUS_CHILD_NAME))
        FrameSendMsg(name, NAME_MSG_SET_PLAYER, Word(player), nullptr);
    RemakeMarker();
    if (!FrameIsValid(m_frameId))
        return;
    SelectionUpdate(AvSelectGetManualTarget());
    RefreshBars();
    FrameInvalidateLayout(m_frameId);
}

// The old marker is destroyed first, so repeated calls do not leave two. A new one is made for
// another member of the own party, in an outpost, when not observing.
void CAgentStatus::RemakeMarker() {
    if (FrameId marker = Child(AGENT_STATUS_CHILD_MARKER))
        FrameDestroy(marker);
    // Filled by the lookup below. Here it matters only whether the player was found.
    uint32_t position = 0;
    const bool partyMember = m_player && PartyCliGetPlayerPartyId() != 0 &&
                             PartyCliFindPlayer(PARTY_OWN, m_player, &position);
    if (partyMember && m_player != MissionCliGetPlayerId() && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
        !MissionCliIsObserver()) {
        const FrameId marker = FrameCreate(m_frameId, 0, AGENT_STATUS_CHILD_MARKER, GmAgentStatusMarkerProc, 0,
                                           nullptr);
        if (marker) {
            FrameSetPriority(marker, 1);
            FrameShow(marker, GmTargetPartyPlayerFlag2(m_player));
        }
        // The subscription follows the same condition as the marker, so the flag message arrives
        // just while there can be a marker to update.
        FrameSubscribeMsg(m_frameId, UI_MSG_PARTY_PLAYER_FLAGS);
    } else {
        FrameUnsubscribeMsg(m_frameId, UI_MSG_PARTY_PLAYER_FLAGS);
    }
}

// Skips other parties and other players. The message serves as a signal only: the marker's state
// is read again from the party data, as in RemakeMarker.
void CAgentStatus::OnPartyPlayerFlags(const UiMsgPartyPlayerFlags* flags) {
    if (!flags || flags->partyIndex != PARTY_OWN || !m_player || flags->playerId != m_player)
        return;
    if (FrameId marker = Child(AGENT_STATUS_CHILD_MARKER))
        FrameShow(marker, GmTargetPartyPlayerFlag2(m_player));
}

// Zero does not hide the control but collapses it: the dot goes, the name line is told, and both
// bars are drawn empty. The flag is set first because RefreshBars and RefreshNameColor read it.
void CAgentStatus::SetShown(uint32_t shown) {
    if (shown)
        m_flags &= ~AGENT_STATUS_FLAG_COLLAPSED;
    else
        m_flags |= AGENT_STATUS_FLAG_COLLAPSED;
    if (FrameId dot = Child(AGENT_STATUS_CHILD_DOT))
        FrameShow(dot, shown != 0);
    if (FrameId name = Child(AGENT_STATUS_CHILD_NAME))
        FrameSendMsg(name, NAME_MSG_SET_SHOWN, Word(shown != 0), nullptr);
    if (!FrameIsValid(m_frameId))
        return;
    // In an outpost a collapsed control still takes clicks, elsewhere it lets them go.
    TakeMouse(shown || MissionCliGetMap() == MISSION_MAP_OUTPOST);
    RefreshBars();
    RefreshNameColor();
}

// Sets the bit as told, without looking at the manual target and without notifying the parent,
// unlike SelectionUpdate.
void CAgentStatus::SetSelected(uint32_t selected) {
    if (selected)
        m_flags |= AGENT_STATUS_FLAG_SELECTED;
    else
        m_flags &= ~AGENT_STATUS_FLAG_SELECTED;
    RefreshLook();
    RefreshNameColor();
}

// Any id other than the first is sent as the second value, so callers must pass one of the two
// name value messages, as GmAgentStatusProc does.
void CAgentStatus::PassToName(uint32_t msgId, uintptr_t value) {
    if (FrameId name = Child(AGENT_STATUS_CHILD_NAME))
        FrameSendMsg(name, msgId == AGENT_STATUS_MSG_NAME_VALUE_1 ? NAME_MSG_VALUE_1 : NAME_MSG_VALUE_2, Word(value),
                     nullptr);
}

// Only the name colour is refreshed. The bars pick up the change on the next tick.
void CAgentStatus::OnViewChanged(uint32_t agent, bool created) {
    if (!m_agent || agent != m_agent || !Styled(AGENT_STATUS_STYLE_TRACK_VIEW))
        return;
    if (created)
        m_flags &= ~AGENT_STATUS_FLAG_NO_VIEW;
    else
        m_flags |= AGENT_STATUS_FLAG_NO_VIEW;
    RefreshNameColor();
}

// changedBits is tested first, so a message about another condition of the same agent costs no
// refresh.
void CAgentStatus::OnCondition(const UiMsgAgentCondition* condition) {
    if (!condition || !m_agent || condition->agentId != m_agent || !(condition->changedBits & GM_AGENT_STAT_DEAD))
        return;
    if (condition->bits & GM_AGENT_STAT_DEAD)
        m_flags |= AGENT_STATUS_FLAG_DEAD;
    else
        m_flags &= ~AGENT_STATUS_FLAG_DEAD;
    RefreshNameColor();
    RefreshBars();
}

// Outside an outpost the bit follows the manual target both ways. In an outpost it is set but not
// cleared here: if agent 7 is selected and the target moves to 9, the control for 7 stays selected
// until SetSelected or a new agent clears it.
void CAgentStatus::SelectionUpdate(uint32_t manualTarget) {
    const uint32_t before = m_flags & AGENT_STATUS_FLAG_SELECTED;
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (m_agent && manualTarget == m_agent)
        m_flags |= AGENT_STATUS_FLAG_SELECTED;
    else if (!outpost)
        m_flags &= ~AGENT_STATUS_FLAG_SELECTED;
    const uint32_t after = m_flags & AGENT_STATUS_FLAG_SELECTED;
    if (after != before) {
        RefreshLook();
        RefreshNameColor();
    }
    // Sent just when the bit goes from clear to set, so repeated selection messages do not notify
    // again. The refreshes above sent messages, hence the validity check.
    if (outpost && after && !before && FrameIsValid(m_frameId))
        FrameNotifyParent(m_frameId, AGENT_STATUS_NOTIFY_SELECTED, 1, nullptr);
}

// The first matching state wins. A dead agent that is also selected gets the dead colour, and the
// selected colour also needs the hover and select style.
void CAgentStatus::RefreshNameColor() {
    const FrameId name = Child(AGENT_STATUS_CHILD_NAME);
    if (!name)
        return;
    uint32_t color = AGENT_STATUS_COLOR_NORMAL;
    if (m_flags & AGENT_STATUS_FLAG_COLLAPSED)
        color = AGENT_STATUS_COLOR_COLLAPSED;
    else if (m_flags & AGENT_STATUS_FLAG_DEAD)
        color = AGENT_STATUS_COLOR_DEAD;
    else if (m_flags & AGENT_STATUS_FLAG_NO_VIEW)
        color = AGENT_STATUS_COLOR_NO_VIEW;
    else if ((m_flags & AGENT_STATUS_FLAG_SELECTED) && Styled(AGENT_STATUS_STYLE_HOVER_SELECT))
        color = AGENT_STATUS_COLOR_SELECTED;
    // Unlike the other name messages this passes the address of a local variable, which is valid
    // only until this method returns.
    FrameSendMsg(name, NAME_MSG_SET_COLOR, &color, nullptr);
}

void CAgentStatus::RefreshBars() {
    if (FrameId energy = Child(AGENT_STATUS_CHILD_ENERGY))
        RefreshEnergy(energy);
    if (FrameId health = Child(AGENT_STATUS_CHILD_HEALTH))
        RefreshHealth(health);
}

void CAgentStatus::RefreshEnergy(FrameId bar) {
    if (m_flags & AGENT_STATUS_FLAG_COLLAPSED)
        return ShowEmpty(bar, FILL_COLLAPSED);
    GmAgentSnapshot snapshot{};
    // The snapshot is used only when GmTargetEnergy reports success. Otherwise the bar is drawn
    // empty.
    if (m_agent && AvIsCharacter(m_agent) && GmTargetEnergy(m_agent, &snapshot))
        return ShowSnapshot(bar, snapshot, {FILL_ENERGY, COLOR_NONE, 0.33f, 0, 0});
    ShowEmpty(bar, FILL_NONE);
}

void CAgentStatus::RefreshHealth(FrameId bar) {
    if (m_flags & AGENT_STATUS_FLAG_COLLAPSED)
        return ShowEmpty(bar, FILL_COLLAPSED);
    GmAgentSnapshot snapshot{};
    if (m_agent && AvIsCharacter(m_agent) && GmTargetHealth(m_agent, &snapshot)) {
        // The minimum of 1 keeps a living agent from reading 0: a fraction of 0.001 of 480 points
        // is 0.48, and the caption shows 1.
        BarLook look{FILL_TEAM, COLOR_NONE, 2, 1, 0};
        if (Styled(AGENT_STATUS_STYLE_VIEW_COLOR)) {
            // The view's byte: a kind the bar does not have shows none.
            const uint32_t kind = GmTargetHealthColorKind(m_agent);
            look.color = kind <= COLOR_NONE ? kind : COLOR_NONE;
        } else {
            // The order is the precedence: with 0x40 and 0x1 both set, the fill is 7. The scale
            // below is chosen separately and combines with any of these fills.
            if (snapshot.flags & 0x40)
                look.fill = 7;
            else if (snapshot.flags & 0x1)
                look.fill = 0;
            else if (snapshot.flags & 0x400)
                look.fill = 1;
            if (snapshot.flags & 0x20)
                look.scale = 0.8f;
        }
        return ShowSnapshot(bar, snapshot, look);
    }
    // Without usable health data this style draws a made-up full bar rather than an empty one.
    if (Styled(AGENT_STATUS_STYLE_FULL_IF_NONE))
        return ShowSnapshot(bar, {1, 1, 0, 1, 0}, {FILL_TEAM, COLOR_NONE, 2, 1, 0});
    ShowEmpty(bar, FILL_NONE);
}

// Turns a snapshot into the bar's value, caption, secondary mark and arrows. Everything is sent
// each time, so nothing of the previous agent or state remains.
void CAgentStatus::ShowSnapshot(FrameId bar, const GmAgentSnapshot& snapshot, const BarLook& look) {
    // Server values may put the fraction above its cap or either above 1:
    // both are held to [0, 1] and the fraction to the cap, so the bar's
    // value never passes its secondary mark.
    const float cap = Fraction(snapshot.capFraction);
    // A fraction of 0.9 under a cap of 0.5 is drawn as 0.5, so value and mark both become 1024 on
    // a bar of 2048.
    const float shown = std::min(Fraction(snapshot.fraction), cap);
    const bool dead = snapshot.flags & GM_AGENT_STAT_DEAD;
    // Stays null unless the control has bars only, and a null label clears the bar's text.
    const char16_t* caption = nullptr;
    if (Styled(AGENT_STATUS_STYLE_BARS_ONLY)) {
        uint32_t number = 0;
        // A dead agent reads 0 whatever the look's minimum. The added 0.001 offsets float error
        // before rounding down, so a product of 287.9999 reads 288.
        if (!dead)
            number = uint32_t(std::floor(std::max(look.minimum, shown * float(snapshot.maxPoints)) + 0.001f));
        caption = TextEncode(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, number, 0);
    }
    float regen = 0;
    // Regeneration is a fraction of the maximum, so it is turned into points first. For health,
    // 0.01 of 480 points divided by 2 is 2.4, which gives 2 arrows.
    if (std::isfinite(snapshot.regen) && look.divisor > 0)
        regen = snapshot.regen * float(snapshot.maxPoints) / look.divisor;
    // Limited before rounding, so that a huge server value cannot overflow std::lround.
    regen = std::clamp(regen, -100.0f, 100.0f);
    const int32_t arrows = int32_t(std::lround(regen));
    uint32_t value = 0;
    uint32_t capValue = 0;
    if (look.scale <= 0) {
        value = Round(shown * AGENT_STATUS_BAR_MAX);
        capValue = Round(cap * AGENT_STATUS_BAR_MAX);
    } else {
        // With a scale the secondary mark stands at the scale and no longer at the cap. On a bar
        // of 2048 a scale of 0.8 puts a full value and the mark both at 1638.
        value = Round(shown * look.scale * AGENT_STATUS_BAR_MAX);
        capValue = Round(look.scale * AGENT_STATUS_BAR_MAX);
    }
    // Holds because the shown fraction is at most the cap, which is at most 1, and Round keeps
    // that order.
    ASSERT_MSG(value <= capValue, "progressCurr <= progressLowMax");
    CtlProgressSetCurrent(bar, value);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, const_cast<char16_t*>(caption), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SECONDARY, Word(capValue), nullptr);
    // A negative count travels as its 32-bit pattern: -2 arrives as 0xFFFFFFFE and has to be read
    // as signed.
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS, Word(uint32_t(arrows)), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, Word(look.color), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, Word(look.fill), nullptr);
}

// Resets everything ShowSnapshot sets, so no old number or arrow stays on an empty bar. The hover
// and selection overlays are left to RefreshLook.
void CAgentStatus::ShowEmpty(FrameId bar, uint32_t fill) {
    CtlProgressSetCurrent(bar, 0);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, nullptr, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SECONDARY, Word(AGENT_STATUS_BAR_MAX), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS, Word(0), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID, Word(COLOR_NONE), nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, Word(fill), nullptr);
}

// A left click first sends target calls if the action key is held over bars, then broadcasts the
// selection, and in an outpost also tells the parent.
void CAgentStatus::OnMouseDown(const FrameMsgMouse* mouse) {
    if (!mouse || mouse->button != FRAME_MOUSE_BUTTON_LEFT || !mouse->underMouse)
        return;
    const bool dbl = mouse->doubleClick & 1;
    uint32_t flags = 0;
    if (Styled(AGENT_STATUS_STYLE_BARS_ONLY)) {
        // With bars only, a double click keeps NO_INTERACT. In the other branch a double click
        // drops it.
        flags = UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_NO_INTERACT | (dbl ? UI_GAME_SELECT_DBL_CLICK : 0);
        const FrameId health = Child(AGENT_STATUS_CHILD_HEALTH);
        const FrameId energy = Child(AGENT_STATUS_CHILD_ENERGY);
        if ((health || energy) && m_agent && GmTargetActionKeyHeld() && AvIsCharacter(m_agent)) {
            // A dead agent gets one call. A living one gets a call for each bar present, so a
            // control with both bars sends two.
            if (m_flags & AGENT_STATUS_FLAG_DEAD) {
                GmTargetSendTargetCall(0, m_agent);
            } else {
                if (health)
                    GmTargetSendTargetCall(5, m_agent);
                if (energy)
                    GmTargetSendTargetCall(1, m_agent);
            }
        }
    } else {
        flags = dbl ? UI_GAME_SELECT_DBL_CLICK | UI_GAME_SELECT_DUE_TO_CLICK
                    : UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_NO_INTERACT;
    }
    // Handlers of the broadcast may destroy this control, so the id is copied and no member is
    // touched afterwards.
    const FrameId self = m_frameId;
    // The same structure carries a player id or an agent id, and the message tells which one it
    // is. The agent broadcast is sent even when m_agent is 0.
    if (m_player) {
        UiMsgGameSelect select{flags, m_player};
        FrameBroadcastMsg(UI_MSG_PLAYER_ACTION, &select, nullptr);
    } else {
        UiMsgGameSelect select{flags, m_agent};
        FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    }
    // Sent for each accepted click, even if the control was already selected, so the parent may
    // hear of the same control more than once.
    if (FrameIsValid(self) && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        FrameNotifyParent(self, AGENT_STATUS_NOTIFY_SELECTED, 1, nullptr);
}

void CAgentStatus::OnMouseHover(uint32_t entered) {
    if (entered)
        m_flags |= AGENT_STATUS_FLAG_HOVER;
    else
        m_flags &= ~AGENT_STATUS_FLAG_HOVER;
    RefreshLook();
}

// The children are placed one after another with the same margins, which are narrowed on the way.
// The order therefore decides who gets the space, and the name line takes what is left at the end.
void CAgentStatus::OnLayout(const FrameMsgSize* size) {
    if (!size || size->width == 0 || size->height == 0)
        return;
    FrameRect margins{0, 0, size->width, size->height};
    if (FrameId core = Child(AGENT_STATUS_CHILD_CORE_ACTIONS)) {
        FramePlaceMargins(core, 134, &margins, nullptr);
        FrameMarginsInset(3, FRAME_MARGINS_LEFT, &margins);
    }
    const FrameId health = Child(AGENT_STATUS_CHILD_HEALTH);
    if (FrameId energy = Child(AGENT_STATUS_CHILD_ENERGY)) {
        // Next to a health bar the energy bar gets a strip of fixed height, the same amount
        // OnMeasure adds for it. Alone it is placed as the health bar would be.
        if (health) {
            FrameMarginsParams strip;
            strip.inputMask = FrameMarginsParams::INPUT_HEIGHT;
            strip.height = ENERGY_STRIP;
            FramePlaceMargins(energy, 289, &margins, &strip);
        } else {
            FramePlaceMargins(energy, 96, &margins, nullptr);
        }
    }
    if (health)
        FramePlaceMargins(health, 96, &margins, nullptr);
    // Applied after the bars are placed, so the bars keep the full width and just the marker, dot
    // and name are set in from the edges.
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &margins);
    FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &margins);
    if (FrameId marker = Child(AGENT_STATUS_CHILD_MARKER))
        FramePlaceMargins(marker, 134, &margins, nullptr);
    FrameId dot = Child(AGENT_STATUS_CHILD_DOT);
    // A hidden dot, as in a collapsed control, takes no room, and the name can use it.
    if (dot && FrameIsShown(dot)) {
        FramePlaceMargins(dot, 138, &margins, nullptr);
        FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &margins);
    }
    if (FrameId name = Child(AGENT_STATUS_CHILD_NAME)) {
        // A character's name is set in by 2 more and placed differently. The full-if-none style
        // gets the same treatment without a valid agent.
        if (Styled(AGENT_STATUS_STYLE_FULL_IF_NONE) || (m_agent && AvValidate(m_agent) && AvIsCharacter(m_agent))) {
            FrameMarginsInset(2, FRAME_MARGINS_LEFT, &margins);
            FramePlaceMargins(name, 6, &margins, nullptr);
        } else {
            FramePlaceMargins(name, 2, &margins, nullptr);
        }
    }
}

// Asks for the offered width and a height of 22, or 34 when both bars exist.
void CAgentStatus::OnMeasure(const FrameMsgMeasure* measure) {
    const float w = measure->width;
    const float h = measure->height;
    FrameSize size{w, 22};
    if (Styled(AGENT_STATUS_STYLE_THIN)) {
        // A thin bar runs along the longer side and is 8% of it thick, at most the other side but
        // at least 4. An offer of 300 by 60 gives 24, and one of 30 by 10 gives 4, not 2.4.
        if (w >= h)
            size = {w, std::max(std::min(0.08f * w, h), 4.0f)};
        else
            size = {std::max(std::min(0.08f * h, w), 4.0f), h};
    }
    if (Child(AGENT_STATUS_CHILD_ENERGY) && Child(AGENT_STATUS_CHILD_HEALTH))
        size.height += ENERGY_STRIP;
    *measure->size = size;
}

using Instance = UiCtlInstance<CAgentStatus>;

// Null for an id that has no live status control, which the getters turn into 0.
const CAgentStatus* Find(FrameId control) {
    auto it = s_controls.find(control);
    return it == s_controls.end() ? nullptr : it->second;
}

}  // namespace

// Handles the control's own messages and the subscribed game messages, and leaves everything else
// to Instance::Proc. A message added to a subscription needs a case here to reach its handler.
int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case AGENT_STATUS_MSG_SET_AGENT:
        Instance::Ptr(hdr)->SetAgent(UiMsgValue(msg));
        return 0;
    case AGENT_STATUS_MSG_SET_SHOWN:
        Instance::Ptr(hdr)->SetShown(UiMsgValue(msg));
        return 0;
    case AGENT_STATUS_MSG_SET_PLAYER:
        Instance::Ptr(hdr)->SetPlayer(UiMsgValue(msg));
        return 0;
    case AGENT_STATUS_MSG_SET_SELECTED:
        Instance::Ptr(hdr)->SetSelected(UiMsgValue(msg));
        return 0;
    case AGENT_STATUS_MSG_NAME_VALUE_1:
    case AGENT_STATUS_MSG_NAME_VALUE_2:
        // Passed on at full pointer width, as this control does not interpret the value.
        Instance::Ptr(hdr)->PassToName(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
        return 0;
    case UI_MSG_AGENT_VIEW_CREATED:
    case UI_MSG_AGENT_VIEW_DESTROYED:
        Instance::Ptr(hdr)->OnViewChanged(UiMsgValue(msg), hdr->msgId == UI_MSG_AGENT_VIEW_CREATED);
        return 0;
    case UI_MSG_AGENT_CONDITION_CHANGED:
        Instance::Ptr(hdr)->OnCondition(static_cast<const UiMsgAgentCondition*>(msg));
        return 0;
    case UI_MSG_AGENT_SELECTION_CHANGED: {
        const auto* selection = static_cast<const UiMsgAgentSelection*>(msg);
        // Without a payload the current manual target is read directly.
        Instance::Ptr(hdr)->SelectionUpdate(selection ? selection->manualTarget : AvSelectGetManualTarget());
        return 0;
    }
    case UI_MSG_PARTY_PLAYER_FLAGS:
        Instance::Ptr(hdr)->OnPartyPlayerFlags(static_cast<const UiMsgPartyPlayerFlags*>(msg));
        return 0;
    default:
        break;
    }
    return Instance::Proc(hdr, msg, out);
}

// Gives 0 both for a control without an agent and for an unknown or destroyed frame.
uint32_t GmAgentStatusGetAgent(FrameId control) {
    const CAgentStatus* status = Find(control);
    return status ? status->m_agent : 0;
}

uint32_t GmAgentStatusGetFlags(FrameId control) {
    const CAgentStatus* status = Find(control);
    return status ? status->m_flags : 0;
}

// Null brings back the standard bar. Call it before creating the controls that should use the
// class.
void GmAgentStatusSetBarClass(FrameProc proc) { s_barClass = proc ? proc : UiCtlProgressProc; }
