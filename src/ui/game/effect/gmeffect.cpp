// The effect monitor and its icons: skill effects on the agent, the
// effects it maintains, its morale.
#include "ui/game/effect/gmeffect.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "game/char/charuimsg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/gmview.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Shows an agent's effects as a strip of icons. The monitor asks s_world for what the agent has
// now, then follows broadcasts, and makes one child frame per skill, maintained buff or morale.
// The child's code tells which it is, and its user data holds its sort group. Icons never move or
// destroy themselves: they notify the monitor, which reorders or removes them. The skill icon also
// runs its own countdown and blinking. GmEffectSetWorld has to come before SetAgent, since the
// first filling reads the world at once.
GmEffectWorld s_world{};

constexpr uint32_t MORALE_NEUTRAL = 100;
constexpr uint32_t RANK_WRAP = 100;
constexpr float OPACITY_FULL = 1.0f;
// Also the mark by which the blink tells a dimmed image from a full one.
constexpr float OPACITY_DIM = 0.25f;
constexpr uint32_t ICON_STYLES = 0x300;
constexpr uint32_t ICON_STYLES_SMALL = 0x1300;
constexpr uint32_t SKILL_IMAGE_STYLES = 0x1080;
constexpr uint32_t UPKEEP_IMAGE_STYLES = 0x80;
constexpr uint32_t MORALE_TEXT_STYLES = 0x94080;

// Sort groups of the skills by their type; any other type of 1..29 sorts
// after them.
struct TypeGroup {
    uint32_t type, group;
};
// Each pair is a skill type and its group; a lower group stands earlier in the strip. Type 8 comes
// first among the skills with group 4, since 0 to 3 are taken by the kinds below.
constexpr TypeGroup TYPE_GROUPS[] = {{8, 4}, {4, 5}, {22, 6}, {5, 7}, {10, 8}, {3, 9}, {19, 10}, {12, 11}, {6, 12}};
constexpr uint32_t GROUP_MISSION = 0, GROUP_MORALE = 1, GROUP_COUNTER = 2, GROUP_UPKEEP = 3, GROUP_OTHER_SKILL = 13;
constexpr uint32_t SKILL_TYPE_LAST = 29;

// The monitor's loops pass over a child whose code is outside this range, so such a child is
// neither counted, laid out nor sorted.
bool IsIcon(int32_t code) { return code > 0 && code < CTL_EFFECT_UPKEEP_TERM; }

// A null message reads as a zeroed value, which the monitor's handlers turn away: agent 0 never
// equals a set agent, and an icon size of 0 is refused.
template <class T>
T Read(const void* msg) {
    T value{};
    if (msg)
        value = *static_cast<const T*>(msg);
    return value;
}

// The create records are locals of the monitor, passed by address, so an icon has to copy what it
// needs during its OnCreate.
struct SkillCreate {
    uint32_t agent, skill;
};
struct UpkeepCreate {
    uint32_t agent;
    CharCliBuffSource buff;
};

// ---- The monitor ----------------------------------------------------------

class CEffectMonitor : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnRectChanged(const FrameMsgMoved* moved) override;

    void SetAgent(uint32_t agent);
    void SetIconSize(float size);
    void OnBuffAdded(const CharCliBuffTargetMsg& added);
    void OnSourceAdded(const CharCliBuffSourceMsg& added);
    void OnMorale(const CharCliAgentValueMsg& morale);

private:
    bool Upkeep() const { return FrameTestStyles(m_frameId, EFFECT_STYLE_UPKEEP); }
    float IconSize(float width, float height) const;
    uint32_t IconCount() const;
    void AddSkillEffect(const CharCliBuffTarget& buff);
    void AddUpkeep(const CharCliBuffSource& buff);
    void CreateIcon(int32_t code, FrameProc proc, uintptr_t createParam);
    void Activate(FrameId icon, int32_t code);

    uint32_t m_agent = 0;
    // Upper limit for an icon's side; a strip thinner than this shrinks its icons to fit.
    float m_maxIcon = EFFECT_ICON_SIZE_DEFAULT;
    // Only grows. An icon takes a number when made and another when activated, so the most recent
    // one has the highest priority.
    int32_t m_nextPriority = 0;
    // The placement bits last sent to the icons, kept so that an icon made later starts with the
    // same ones.
    uint32_t m_placement = 0;
};

using Monitor = UiCtlInstance<CEffectMonitor>;

// Both kinds of strip subscribe to the same three messages. The handlers test the upkeep style and
// drop what belongs to the other kind.
void CEffectMonitor::OnCreate(uintptr_t) {
    FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_MORALE_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_ADDED);
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_SOURCE_ADDED);
}

// Rebuilds the strip from the world for a new agent. The old icons go before the test for 0, so
// agent 0 leaves an empty strip, and setting the same agent again costs nothing.
void CEffectMonitor::SetAgent(uint32_t agent) {
    if (agent == m_agent)
        return;
    m_agent = agent;
    FrameDestroyChildren(m_frameId);
    FrameInvalidateLayout(m_frameId);
    if (!agent)
        return;
    if (Upkeep()) {
        CharCliBuffSource buff{};
        // The callback has to move the cursor on and return false at the end, or this never
        // finishes. Without a callback the strip stays empty until a broadcast adds to it.
        for (uint32_t cursor = 0; s_world.sourceBuff && s_world.sourceBuff(agent, &cursor, &buff);)
            AddUpkeep(buff);
        return;
    }
    if (s_world.morale && s_world.morale(agent) != MORALE_NEUTRAL)
        CreateIcon(CTL_EFFECT_MORALE, GmEffectMoraleProc, agent);
    CharCliBuffTarget buff{};
    // The order in which the world lists the buffs matters only within a sort group, because
    // Activate places each icon as it is made.
    for (uint32_t cursor = 0; s_world.targetBuff && s_world.targetBuff(agent, &cursor, &buff);)
        AddSkillEffect(buff);
}

void CEffectMonitor::SetIconSize(float size) {
    // Written as a negated comparison so that a NaN is refused along with zero and negative sizes.
    if (!(size > 0) || size == m_maxIcon)
        return;
    m_maxIcon = size;
    // The strip's measure changes with it: its holder lays out again.
    FrameInvalidateLayout(m_frameId);
    if (FrameId parent = FrameGetParent(m_frameId))
        FrameInvalidateLayout(parent);
}

void CEffectMonitor::OnBuffAdded(const CharCliBuffTargetMsg& added) {
    if (Upkeep() || !m_agent || added.agent != m_agent || !added.buff)
        return;
    AddSkillEffect(*added.buff);
}

void CEffectMonitor::OnSourceAdded(const CharCliBuffSourceMsg& added) {
    if (!Upkeep() || !m_agent || added.agent != m_agent || !added.buff)
        return;
    AddUpkeep(*added.buff);
}

void CEffectMonitor::OnMorale(const CharCliAgentValueMsg& morale) {
    // The icon follows the morale once it exists; a neutral morale has none.
    if (Upkeep() || !m_agent || morale.id != m_agent || morale.value == MORALE_NEUTRAL ||
        FrameGetChild(m_frameId, CTL_EFFECT_MORALE))
        return;
    // A later change of value needs nothing here: the icon subscribes to the same message and
    // updates its own text.
    CreateIcon(CTL_EFFECT_MORALE, GmEffectMoraleProc, m_agent);
}

void CEffectMonitor::AddSkillEffect(const CharCliBuffTarget& buff) {
    // The skill id comes from the server: one the icon codes cannot hold is
    // no effect to show.
    if (buff.skill >= uint32_t(CTL_EFFECT_SKILL_TERM - CTL_EFFECT_SKILL_FIRST)) {
        LogMsg(LOG_SEVERITY_ERROR, "Effect monitor: skill %u of buff %u is past the icons: not shown", buff.skill,
               buff.buffId);
        return;
    }
    // The code is made from the skill, not the buff, so two buffs of one skill share an icon and
    // become two entries in its target list.
    const int32_t code = CTL_EFFECT_SKILL_FIRST + int32_t(buff.skill);
    if (FrameGetChild(m_frameId, code))
        return;   // the icon takes the record from the broadcast itself
    SkillCreate create{m_agent, buff.skill};
    CreateIcon(code, GmEffectSkillProc, reinterpret_cast<uintptr_t>(&create));
    // CreateIcon returns nothing and may have failed, so the icon is looked up by its code. The
    // create record names only agent and skill; the buff with its rank and time follows in this
    // message.
    if (FrameId icon = FrameGetChild(m_frameId, code))
        FrameSendMsg(icon, EFFECT_ICON_MSG_ADD_TARGET, const_cast<CharCliBuffTarget*>(&buff), nullptr);
}

void CEffectMonitor::AddUpkeep(const CharCliBuffSource& buff) {
    // Buff id 0 is turned away because the icon asserts a nonzero id.
    if (!buff.buffId || buff.buffId >= uint32_t(CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST)) {
        LogMsg(LOG_SEVERITY_ERROR, "Effect monitor: maintained buff %u is past the icons: not shown", buff.buffId);
        return;
    }
    // Here the code comes from the buff id, so one skill maintained on three targets gives three
    // icons, each with its own target to select.
    const int32_t code = CTL_EFFECT_UPKEEP_FIRST + int32_t(buff.buffId);
    if (FrameGetChild(m_frameId, code))
        return;
    UpkeepCreate create{m_agent, buff};
    CreateIcon(code, GmEffectUpkeepProc, reinterpret_cast<uintptr_t>(&create));
}

// Makes an icon and puts it in its place. The caller must have checked that the code is free; a
// failed creation leaves the strip as it was.
void CEffectMonitor::CreateIcon(int32_t code, FrameProc proc, uintptr_t createParam) {
    ASSERT_MSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
    const uint32_t styles = FrameTestStyles(m_frameId, EFFECT_STYLE_SMALL) ? ICON_STYLES_SMALL : ICON_STYLES;
    const FrameId icon = FrameCreate(m_frameId, styles, code, proc, createParam, nullptr);
    if (!icon)
        return;
    FrameSetPriority(icon, m_nextPriority++);
    FrameSendMsg(icon, EFFECT_ICON_MSG_PLACEMENT, UiMsgWord(m_placement), nullptr);
    // Has to be set before Activate, which reads the user data to learn whether a group was found
    // yet. A plain 0 would be taken for the mission's group.
    FrameSetUserData(icon, EFFECT_SORT_UNASSIGNED);
    FrameSetOrder(icon, 1, 0);
    Activate(icon, code);
}

// Moves an icon to the end of its own sort group. With groups 1, 4, 4, 9, activating the first 4
// finds the 9 as the first greater group and puts the icon before it, behind the other 4. If no
// greater group exists, before stays 0 and the icon goes last.
void CEffectMonitor::Activate(FrameId icon, int32_t code) {
    bool assigned = false;
    uint32_t group = FrameGetUserData(icon);
    if (group == EFFECT_SORT_UNASSIGNED) {
        uint32_t type = 0;
        if (code >= CTL_EFFECT_SKILL_FIRST && code < CTL_EFFECT_SKILL_TERM && s_world.skillType)
            type = s_world.skillType(uint32_t(code - CTL_EFFECT_SKILL_FIRST));
        // A skill type without a group leaves the icon unassigned, so the question is asked again
        // at its next activation.
        group = GmEffectSortGroup(code, type);
        FrameSetUserData(icon, group);
        assigned = true;
    }
    FrameId before = 0;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        // Strictly greater, so icons of the same group are passed over and the newly activated one
        // ends up behind them.
        if (child != icon && IsIcon(FrameGetCode(child)) && FrameGetUserData(child) > group) {
            before = child;
            break;
        }
    }
    // When the icon already stands right before that sibling, the order is correct and no new
    // layout is needed.
    const FrameId next = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, icon);
    if (next != before || (before == 0 && next != 0)) {
        FrameSetOrder(icon, 1, before);
        FrameInvalidateLayout(m_frameId);
    } else if (!assigned) {
        // An icon sorted earlier that has not moved needs no further notice. A newly assigned one
        // goes on to the float message even when it already stands in the right place.
        return;
    }
    FrameSendMsg(icon, EFFECT_ICON_MSG_FLOAT, nullptr, nullptr);
    FrameSetPriority(icon, m_nextPriority++);
}

void CEffectMonitor::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!IsIcon(notify->childCode))
        return;
    if (notify->notifyId == EFFECT_NOTIFY_ACTIVATE) {
        Activate(notify->childId, notify->childCode);
    } else if (notify->notifyId == EFFECT_NOTIFY_REMOVE) {
        // The notification comes from inside the icon's own method, so the icon may be gone when
        // it returns. The icons therefore touch none of their members after asking for removal;
        // keep it so in new ones.
        FrameDestroy(notify->childId);
        FrameInvalidateLayout(m_frameId);
    }
}

uint32_t CEffectMonitor::IconCount() const {
    uint32_t count = 0;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
        count += IsIcon(FrameGetCode(child)) ? 1 : 0;
    return count;
}

// The smallest of both sides and the limit: 200 by 40 with a limit of 50 gives 40. The lower bound
// of 1 keeps the divisions by the icon size finite when the strip has no extent yet.
float CEffectMonitor::IconSize(float width, float height) const {
    return std::max(1.0f, std::min({width, height, m_maxIcon}));
}

void CEffectMonitor::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure->size)
        return;
    // A filling strip takes the whole space offered, whatever the number of icons.
    if (FrameTestStyles(m_frameId, EFFECT_STYLE_FILL)) {
        *measure->size = {measure->width, measure->height};
        return;
    }
    const float icon = IconSize(measure->width, measure->height);
    const bool vertical = measure->height > measure->width;
    const float shortSide = vertical ? measure->width : measure->height;
    const float longSide = vertical ? measure->height : measure->width;
    // A side thinner than one icon still holds one line.
    const uint32_t across = std::max(1u, uint32_t(std::floor(shortSide / icon)));
    const uint32_t along = uint32_t(std::floor(longSide / icon));
    const uint32_t count = IconCount();
    const float shortExtent = float(std::min(across, count)) * icon;
    // Five icons offered 200 by 100 with a limit of 50: two fit across, five need three columns
    // when rounded up, so the strip asks for 150 by 100. A long side with room for no more than
    // one icon counts as one icon long.
    const float longExtent = float(along > 1 ? (count + across - 1) / across : 1) * icon;
    *measure->size = vertical ? FrameSize{shortExtent, longExtent} : FrameSize{longExtent, shortExtent};
}

// Places the icons in sibling order, which Activate keeps sorted, filling one line along the
// longer side before the next begins. The placement bits choose the corner it starts from.
void CEffectMonitor::OnLayout(const FrameMsgSize* size) {
    const float icon = IconSize(size->width, size->height);
    const bool vertical = size->height > size->width;
    const float longSide = vertical ? size->height : size->width;
    const float shortSide = vertical ? size->width : size->height;
    const uint32_t perLine = std::max(1u, uint32_t(std::floor(longSide / icon)));
    // A second line is used only when two whole icons fit across the shorter side.
    const bool lines = shortSide >= 2 * icon;
    const bool right = m_placement & EFFECT_PLACE_RIGHT;
    const bool lower = m_placement & EFFECT_PLACE_LOWER;
    // x runs from the left edge, or from the right one in the right half;
    // y from the top, or from the bottom in the lower half (y grows up).
    const auto x = [&](uint32_t step) { return right ? size->width - icon * float(step + 1) : icon * float(step); };
    const auto y = [&](uint32_t step) { return lower ? icon * float(step) : size->height - icon * float(step + 1); };
    uint32_t index = 0;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (!IsIcon(FrameGetCode(child)))
            continue;
        // In a strip of 150 by 100 with icons of 50, a line holds three. Index 4 is then the
        // second icon of the second line, which from the upper left corner lies at x = 50, y = 0.
        const uint32_t along = index % perLine;
        const uint32_t line = lines ? index / perLine : 0;
        const FramePoint at = vertical ? FramePoint{x(line), y(along)} : FramePoint{x(along), y(line)};
        FrameSetRect(child, at, {icon, icon});
        ++index;
    }
}

// Works out which half of the screen the strip's centre is in and whether it stands upright. Both
// the icon layout and the tooltips depend on the result.
void CEffectMonitor::OnRectChanged(const FrameMsgMoved* moved) {
    FramePoint centre{};
    // The centre is mapped to the root frame, because it is compared with half the root's size
    // below.
    FrameMapPoint(&centre, m_frameId, {moved->width / 2, moved->height / 2}, 0);
    FrameSize root{};
    FrameGetRects(0, nullptr, &root, nullptr, nullptr);
    uint32_t bits = 0;
    if (centre.x >= root.width / 2)
        bits |= EFFECT_PLACE_RIGHT;
    if (centre.y < root.height / 2)
        bits |= EFFECT_PLACE_LOWER;
    // A square strip counts as horizontal, as it does in OnMeasure and OnLayout.
    if (moved->width < moved->height)
        bits |= EFFECT_PLACE_VERTICAL;
    // Most moves leave the strip in the same quarter, and then neither the icons nor the layout
    // need to hear of it.
    if (bits == m_placement)
        return;
    m_placement = bits;
    for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
        if (IsIcon(FrameGetCode(child)))
            FrameSendMsg(child, EFFECT_ICON_MSG_PLACEMENT, UiMsgWord(bits), nullptr);
    FrameInvalidateLayout(m_frameId);
}

// The tooltip opens away from the screen edges the monitor is near.
void SetTooltipPlacement(FrameId icon, uint32_t bits) {
    const bool right = bits & EFFECT_PLACE_RIGHT, lower = bits & EFFECT_PLACE_LOWER;
    const uint32_t flags = (right ? 2u : 4u) | (lower ? 8u : 1u);
    // The second word repeats the first along one axis and mirrors it along the other: left and
    // right for an upright strip, up and down for a flat one. At the lower right the first word is
    // 10, and the second is 12 when upright and 3 when flat.
    const uint32_t value = (bits & EFFECT_PLACE_VERTICAL) ? ((right ? 4u : 2u) | (lower ? 8u : 1u))
                                                          : ((right ? 2u : 4u) | (lower ? 1u : 8u));
    FrameSetTooltipParams(icon, flags, value, {0, 0});
}

// ---- A skill's effect -----------------------------------------------------

class CEffectSkill : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnTimeStep(const FrameMsgTick* tick) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;

    void AddTarget(const CharCliBuffTarget& buff);
    void Added(const CharCliBuffTargetMsg& added) {
        // The broadcast carries buffs of any agent, so the agent is tested here. AddTarget tests
        // only the skill, since the monitor has already matched the agent for the records it
        // sends.
        if (added.buff && added.agent == m_agent)
            AddTarget(*added.buff);
    }
    void Extended(const CharCliBuffExtendedMsg& extended);
    void Removed(uint32_t buffId);
    GmEffectSkillState State() const;

private:
    struct Target {
        uint32_t buffId, source, rank;
    };
    FrameId Image() const { return FrameGetChild(m_frameId, EFFECT_SKILL_CHILD_IMAGE); }
    void SetDuration(float seconds);
    void RecomputeRank();

    uint32_t m_agent = 0, m_skill = 0;
    // Sorted by rising rank, with a newer entry behind older ones of equal rank. The last entry is
    // thus the one whose rank is shown, and the one a click tries first.
    std::vector<Target> m_targets;
    uint32_t m_shownRank = 0;
    // Seconds. Elapsed time and blink start are both counted from the last accepted duration,
    // while m_longest is the greatest duration ever accepted and never shrinks; the image gets it
    // beside the time left.
    float m_longest = 0, m_elapsed = 0, m_duration = 0, m_blinkStart = 0;
    // True while the tick subscription is held, so that it is taken once and given back once.
    bool m_ticking = false;
};

using Skill = UiCtlInstance<CEffectSkill>;

void CEffectSkill::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "msg.createParam");
    const auto* create = reinterpret_cast<const SkillCreate*>(createParam);
    m_agent = create->agent;
    m_skill = create->skill;
    ASSERT_MSG(m_agent, "m_agentId");
    ASSERT_MSG(m_skill, "m_skillId");
    if (FrameId image = FrameCreate(m_frameId, SKILL_IMAGE_STYLES, EFFECT_SKILL_CHILD_IMAGE,
                                    GmViewProcOrPlaceholder("GmCtlSkillImageProc"), 0, nullptr)) {
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, UiMsgWord(m_skill), nullptr);
    }
    // These broadcasts are not limited to this icon. Added filters by agent and skill, Extended
    // and Removed by buff id.
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_ADDED);
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_EXTENDED);
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_REMOVED);
}

void CEffectSkill::AddTarget(const CharCliBuffTarget& buff) {
    if (buff.skill != m_skill)
        return;
    // The monitor hands the icon the record it was made for, and the icon
    // may see the same broadcast: one entry per buff.
    const auto same = std::find_if(m_targets.begin(), m_targets.end(),
                                   [&](const Target& t) { return t.buffId == buff.buffId; });
    // A known buff is taken out and inserted anew instead of changed in place, because its rank
    // may now belong elsewhere in the order.
    if (same != m_targets.end())
        m_targets.erase(same);
    const auto at = std::upper_bound(m_targets.begin(), m_targets.end(), buff.value,
                                     [](uint32_t rank, const Target& t) { return rank < t.rank; });
    m_targets.insert(at, {buff.buffId, buff.source, buff.value});
    // A buff with no duration, or an endless one, starts no countdown and stays until it is
    // removed.
    if (buff.duration > 0 && std::isfinite(buff.duration)) {
        // The subtraction is unsigned, so the gap stays right when the millisecond clock wraps. A
        // buff of 20 seconds begun at 5000 and seen at 8000 has 17 left. Without a clock the full
        // duration counts.
        const uint32_t now = s_world.nowMs ? s_world.nowMs() : buff.startTime;
        const float remaining = buff.duration - float(now - buff.startTime) / 1000.0f;
        if (remaining > 0)
            SetDuration(remaining);
    }
    RecomputeRank();
    FrameNotifyParent(m_frameId, EFFECT_NOTIFY_ACTIVATE, 0, nullptr);
}

// Takes a duration only if it outlasts the one running. With 4 of 10 seconds gone, 5 is ignored
// and 8 starts a new countdown. After expiry the time left is negative, so any positive duration
// is taken; a NaN never is.
void CEffectSkill::SetDuration(float seconds) {
    if (!(seconds > m_duration - m_elapsed))
        return;
    m_longest = std::max(m_longest, seconds);
    m_elapsed = 0;
    m_duration = seconds;
    m_blinkStart = GmEffectBlinkStart(seconds);
    if (FrameId image = Image()) {
        // Blinking or an earlier expiry may have left the image dim.
        FrameSetOpacity(image, OPACITY_FULL);
        GmSkillImageTimes times{m_duration - m_elapsed, m_longest};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &times, nullptr);
    }
    if (!m_ticking) {
        m_ticking = true;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }
}

// The shown rank comes from the strongest target, and values from 100 on are shown less 100: 112
// gives 12. No targets give 0.
void CEffectSkill::RecomputeRank() {
    const uint32_t last = m_targets.empty() ? 0 : m_targets.back().rank;
    m_shownRank = last >= RANK_WRAP ? last - RANK_WRAP : last;
}

void CEffectSkill::OnTimeStep(const FrameMsgTick* tick) {
    if (!m_ticking)
        return;
    m_elapsed += tick->smoothed;
    const FrameId image = Image();
    // Running out only dims the image and stops the ticks. The icon itself stays until the removal
    // message arrives, since that message decides when the effect is over.
    if (m_elapsed > m_duration) {
        if (image)
            FrameSetOpacity(image, OPACITY_DIM);
        m_ticking = false;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
    } else if (m_elapsed > m_blinkStart) {
        // The image's opacity is itself the blink state: dim turns full and anything brighter
        // turns dim.
        if (image)
            FrameSetOpacity(image, FrameGetOpacity(image) <= OPACITY_DIM ? OPACITY_FULL : OPACITY_DIM);
        // The next toggle is an eighth of the remaining time away, within limits, so the blinking
        // quickens. A 20 second effect starts at 16, where an eighth of 4 is cut to 0.333; with 1
        // second left the gap is 0.125, and it never falls below 0.0625.
        m_blinkStart += std::clamp((m_duration - m_blinkStart) * 0.125f, 0.0625f, 0.333f);
    }
}

void CEffectSkill::Extended(const CharCliBuffExtendedMsg& extended) {
    for (Target& target : m_targets) {
        if (target.buffId != extended.buffId)
            continue;
        target.rank = extended.value;
        // The new rank may break the order that the shown rank and the click rely on. The stable
        // sort keeps equal ranks as they stood.
        std::stable_sort(m_targets.begin(), m_targets.end(),
                         [](const Target& a, const Target& b) { return a.rank < b.rank; });
        // SetDuration can lengthen the countdown here but not cut it short.
        if (std::isfinite(extended.duration))
            SetDuration(extended.duration);
        RecomputeRank();
        FrameNotifyParent(m_frameId, EFFECT_NOTIFY_ACTIVATE, 0, nullptr);
        // After the sort the reference may name another entry, so the loop must not go on.
        return;
    }
}

void CEffectSkill::Removed(uint32_t buffId) {
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
        if (it->buffId != buffId)
            continue;
        // A reverse iterator's base lies one past the element it names, so it is moved on by one
        // first to erase the right entry.
        m_targets.erase(std::next(it).base());
        RecomputeRank();
        // While another buff of the skill is left the icon stays and shows that buff's rank. Only
        // the last one to go asks the monitor for removal.
        if (m_targets.empty())
            FrameNotifyParent(m_frameId, EFFECT_NOTIFY_REMOVE, 0, nullptr);
        return;
    }
}

void CEffectSkill::OnMouseDown(const FrameMsgMouse* mouse) {
    if (mouse->button != 0)
        return;
    // Goes from the highest rank down to the first source that still exists. Without the
    // agentExists callback a click does nothing.
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
        if (it->source && s_world.agentExists && s_world.agentExists(it->source)) {
            UiMsgGameSelect select{mouse->doubleClick ? 7u : 6u, it->source};
            FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
            return;
        }
    }
}

GmEffectSkillState CEffectSkill::State() const {
    return {uint32_t(m_targets.size()), m_shownRank, m_duration, m_elapsed, m_longest, m_blinkStart};
}

// ---- An effect the agent maintains ----------------------------------------

class CEffectUpkeep : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void SourceRemoved(const CharCliAgentValueMsg& removed);

private:
    uint32_t m_agent = 0;
    CharCliBuffSource m_buff{};
};

using Upkeep = UiCtlInstance<CEffectUpkeep>;

void CEffectUpkeep::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "msg.createParam");
    const auto* create = reinterpret_cast<const UpkeepCreate*>(createParam);
    m_agent = create->agent;
    // Copied whole: the skill is needed now for the image, the target later for a click and the
    // buff id for the removal.
    m_buff = create->buff;
    ASSERT_MSG(m_agent, "m_sourceAgentId");
    ASSERT_MSG(m_buff.buffId, "m_sourceBuff.buffId");
    if (FrameId image = FrameCreate(m_frameId, UPKEEP_IMAGE_STYLES, EFFECT_UPKEEP_CHILD_IMAGE,
                                    GmViewProcOrPlaceholder("GmCtlSkillImageProc"), 0, nullptr)) {
        FrameSetPriority(image, 0);
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, UiMsgWord(m_buff.skill), nullptr);
    }
    FrameSubscribeMsg(m_frameId, UI_MSG_BUFF_SOURCE_REMOVED);
}

void CEffectUpkeep::SourceRemoved(const CharCliAgentValueMsg& removed) {
    // Both have to match, since the message is broadcast and may speak of another agent's buff.
    if (removed.id == m_agent && removed.value == m_buff.buffId)
        FrameNotifyParent(m_frameId, EFFECT_NOTIFY_REMOVE, 0, nullptr);
}

void CEffectUpkeep::OnMouseDown(const FrameMsgMouse* mouse) {
    // Only a single press of button 0 selects the target; the press flagged as a double click is
    // left out.
    if (mouse->button != 0 || mouse->doubleClick)
        return;
    if (m_buff.target && s_world.agentExists && s_world.agentExists(m_buff.target) && s_world.selectAgent)
        s_world.selectAgent(m_buff.target);
}

// ---- Morale ---------------------------------------------------------------

class CEffectMorale : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnLayout(const FrameMsgSize* size) override;
    void Changed(const CharCliAgentValueMsg& morale);

private:
    void Show(uint32_t morale);
    uint32_t m_agent = 0;
};

using Morale = UiCtlInstance<CEffectMorale>;

void CEffectMorale::OnCreate(uintptr_t createParam) {
    // The parameter is the agent id itself, not the address of a record as with the other two
    // icons.
    m_agent = uint32_t(createParam);
    ASSERT_MSG(m_agent, "m_agentId");
    if (FrameId text = FrameCreate(m_frameId, MORALE_TEXT_STYLES, EFFECT_MORALE_CHILD_TEXT, CtlTextProc, 0, nullptr)) {
        FrameSetPriority(text, 1);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_MORALE_CHANGED);
    Show(s_world.morale ? s_world.morale(m_agent) : MORALE_NEUTRAL);
}

// Neutral morale ends the icon; the monitor makes a new one when a value other than 100 arrives.
// Any other value refreshes the text and asks to be activated.
void CEffectMorale::Show(uint32_t morale) {
    if (morale == MORALE_NEUTRAL) {
        FrameNotifyParent(m_frameId, EFFECT_NOTIFY_REMOVE, 0, nullptr);
        return;
    }
    // "%+i%%" of the difference: six characters for the server's range, room
    // for any value it might send.
    char text[16];
    // Both sides are made signed first, or a penalty would wrap to a huge number. 85 gives -15%
    // and 110 gives +10%.
    std::snprintf(text, sizeof text, "%+i%%", int32_t(morale) - int32_t(MORALE_NEUTRAL));
    char16_t wide[16] = {};
    // Stops at 15 so that the last element stays zero and ends the string.
    for (uint32_t i = 0; i < 15 && text[i]; ++i)
        wide[i] = char16_t(text[i]);
    if (FrameId shown = FrameGetChild(m_frameId, EFFECT_MORALE_CHILD_TEXT)) {
        CtlTextSetText(shown, wide);
        // Boost green, penalty red: the picture's colours.
        CtlTextSetColor(shown, morale > MORALE_NEUTRAL ? 0xFF60E060 : 0xFFE06060);
    }
    FrameNotifyParent(m_frameId, EFFECT_NOTIFY_ACTIVATE, 0, nullptr);
}

void CEffectMorale::Changed(const CharCliAgentValueMsg& morale) {
    if (morale.id == m_agent)
        Show(morale.value);
}

void CEffectMorale::OnLayout(const FrameMsgSize* size) {
    if (FrameId text = FrameGetChild(m_frameId, EFFECT_MORALE_CHILD_TEXT))
        FrameSetRect(text, {0, 0}, {size->width, size->height});
}

}  // namespace

// The callbacks are copied, so the caller's struct need not outlive the call. Null clears them,
// which is why each use in the monitor and the icons tests its callback first.
void GmEffectSetWorld(const GmEffectWorld* world) { s_world = world ? *world : GmEffectWorld{}; }

// Turns an icon's code into its place in the strip. The skill type matters only for skill codes;
// the fixed codes and the maintained buffs are settled before it is looked at.
uint32_t GmEffectSortGroup(int32_t code, uint32_t skillType) {
    ASSERT_MSG(IsIcon(code), "effectCode");
    switch (code) {
    case CTL_EFFECT_MISSION: return GROUP_MISSION;
    case CTL_EFFECT_MORALE: return GROUP_MORALE;
    case CTL_EFFECT_COUNTER: return GROUP_COUNTER;
    default: break;
    }
    // Relies on the codes of maintained buffs lying above those of the skills. The assertion above
    // has already bounded them from the top.
    if (code >= CTL_EFFECT_UPKEEP_FIRST)
        return GROUP_UPKEEP;
    for (const TypeGroup& row : TYPE_GROUPS)
        if (row.type == skillType)
            return row.group;
    // Type 7 is not in the table and gets the common last group 13. Type 0, which also stands for
    // a missing skillType callback, and types past 29 are logged and stay unassigned.
    if (skillType >= 1 && skillType <= SKILL_TYPE_LAST)
        return GROUP_OTHER_SKILL;
    LogMsg(LOG_SEVERITY_ERROR, "Effect monitor: skill type %u has no sort group (skill %d)", skillType,
           code - CTL_EFFECT_SKILL_FIRST);
    return EFFECT_SORT_UNASSIGNED;
}

// Blinking covers the last fifth of the time, but at least 2 and at most 4 seconds: 60 seconds
// start at 56, 15 at 12, 5 at 3. An effect of 1 second would start at -1 and is held at 0, so it
// blinks from the beginning.
float GmEffectBlinkStart(float seconds) { return std::max(0.0f, seconds - std::clamp(0.2f * seconds, 2.0f, 4.0f)); }

// Takes out the messages the monitor answers itself and leaves the rest to the instance wrapper.
// The agent id travels in the message word, the icon size behind a pointer.
int32_t GmEffectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case EFFECT_MSG_SET_AGENT:
        Monitor::Ptr(hdr)->SetAgent(UiMsgValue(msg));
        return 0;
    case EFFECT_MSG_SET_ICON_SIZE:
        Monitor::Ptr(hdr)->SetIconSize(Read<float>(msg));
        return 0;
    case UI_MSG_BUFF_ADDED:
        Monitor::Ptr(hdr)->OnBuffAdded(Read<CharCliBuffTargetMsg>(msg));
        return 0;
    case UI_MSG_BUFF_SOURCE_ADDED:
        Monitor::Ptr(hdr)->OnSourceAdded(Read<CharCliBuffSourceMsg>(msg));
        return 0;
    case UI_MSG_CHAR_MORALE_CHANGED:
        Monitor::Ptr(hdr)->OnMorale(Read<CharCliAgentValueMsg>(msg));
        return 0;
    default:
        break;
    }
    return Monitor::Proc(hdr, msg, out);
}

int32_t GmEffectSkillProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case EFFECT_ICON_MSG_ADD_TARGET:
        // This message carries a bare buff without an agent, unlike the broadcast handled below,
        // and a null one is dropped.
        if (msg)
            Skill::Ptr(hdr)->AddTarget(*static_cast<const CharCliBuffTarget*>(msg));
        return 0;
    case EFFECT_ICON_MSG_PLACEMENT:
        SetTooltipPlacement(hdr->frameId, UiMsgValue(msg));
        return 0;
    case UI_MSG_BUFF_ADDED:
        Skill::Ptr(hdr)->Added(Read<CharCliBuffTargetMsg>(msg));
        return 0;
    case EFFECT_SKILL_MSG_GET_STATE:
        if (out)
            *static_cast<GmEffectSkillState*>(out) = Skill::Ptr(hdr)->State();
        return 0;
    case UI_MSG_BUFF_EXTENDED:
        Skill::Ptr(hdr)->Extended(Read<CharCliBuffExtendedMsg>(msg));
        return 0;
    case UI_MSG_BUFF_REMOVED:
        // The word is the buff id itself; no record stands behind it.
        Skill::Ptr(hdr)->Removed(UiMsgValue(msg));
        return 0;
    default:
        break;
    }
    return Skill::Proc(hdr, msg, out);
}

int32_t GmEffectUpkeepProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case EFFECT_ICON_MSG_PLACEMENT:
        SetTooltipPlacement(hdr->frameId, UiMsgValue(msg));
        return 0;
    case UI_MSG_BUFF_SOURCE_REMOVED:
        Upkeep::Ptr(hdr)->SourceRemoved(Read<CharCliAgentValueMsg>(msg));
        return 0;
    default:
        break;
    }
    return Upkeep::Proc(hdr, msg, out);
}

int32_t GmEffectMoraleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case EFFECT_ICON_MSG_PLACEMENT:
        SetTooltipPlacement(hdr->frameId, UiMsgValue(msg));
        return 0;
    case UI_MSG_CHAR_MORALE_CHANGED:
        Morale::Ptr(hdr)->Changed(Read<CharCliAgentValueMsg>(msg));
        return 0;
    default:
        break;
    }
    return Morale::Proc(hdr, msg, out);
}

// Only the monitor is registered by name. The icon procs need no name, because CreateIcon is given
// them directly.
void GmEffectRegisterProcs() { GmViewRegisterProc("GmEffectProc", GmEffectProc); }
