// The skill tooltip: the skill's name and figures on one band, its
// description below at the rank that applies (the agent's, the general one
// or a given rank), with the hero hint of the skill bar's modifier key.
#include "ui/game/controls/gmctlskill.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "game/char/charuimsg.h"
#include "game/char/charworldmsg.h"
#include "game/const/key.h"
#include "game/const/skill.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill_internal.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"

#include <algorithm>

namespace {

// Builds the skill tooltip from a creation record: one child for each figure the skill's row has,
// plus a name and a description. The set of figures is fixed at creation; measuring and layout
// find the children by code and do not read the row again. RefreshText composes the description
// for the record's kind of power and asks for a new size, at creation and again when a followed
// message reports a change. GmTipSkillProc offers UI messages to the tooltip first and leaves the
// rest to the usual instance handling, on top of the common tip class.
constexpr int32_t CHILD_DESCRIPTION = 11;
// The figure children use their stat type as child code, so the codes for name and description
// have to stay clear of the types in STAT_ORDER.
constexpr int32_t CHILD_NAME = 12;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t DESCRIPTION_COLOR = 0xFFF0F0F0;
constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t TIP_CLASS_FLAGS = 0x20;
// Layout and measuring both apply this minimum; if they differed, the figures would not fit the
// width that was reported.
constexpr float STAT_MIN_WIDTH = 35;
constexpr float TOP_RAISE = 4;
constexpr float BAND_GAP = 5;
// Figures start TOP_RAISE above the frame's top, so that much of their height does not count
// towards the band: a figure 30 high adds 26.
constexpr float STAT_OVERLAP = 4;
constexpr float NAME_GAP = 2;
constexpr float NARROW_WIDTH = 200;
constexpr TextStringId TEXT_LINE_BREAK = 7;
constexpr TextStringId TEXT_HINT_DISABLE = 54515;
constexpr TextStringId TEXT_HINT_ENABLE = 56680;
constexpr uint32_t KEY_ACTION_HERO_SKILL_TOGGLE = 208;
constexpr uint32_t COST_KIND_UPKEEP = 0x20000;
// Placed from the right edge leftwards, so that they read 7, 4, 9, 3, 1,
// 5, 6 from the left.
constexpr uint32_t STAT_ORDER[] = {GM_SKILL_STAT_RECHARGE,  GM_SKILL_STAT_ACTIVATION, GM_SKILL_STAT_ADRENALINE,
                                   GM_SKILL_STAT_ENERGY,    GM_SKILL_STAT_ROW_VALUE,  GM_SKILL_STAT_SACRIFICE,
                                   GM_SKILL_STAT_UPKEEP};

// Which figures the skill's row has.
bool HasStat(const ConstSkillData& row, uint32_t stat) {
    switch (stat) {
    case GM_SKILL_STAT_ADRENALINE: return row.adrenaline != 0;
    case GM_SKILL_STAT_ENERGY: return ConstSkillEnergyCost(row.energyCost) != 0;
    case GM_SKILL_STAT_SACRIFICE: return row.cost54 != 0;
    case GM_SKILL_STAT_ROW_VALUE: return row.code52 != 0 && (row.flags & 1);
    case GM_SKILL_STAT_RECHARGE: return row.recharge != 0 && row.recharge != CHAR_SKILL_RECHARGE_FOREVER;
    case GM_SKILL_STAT_ACTIVATION: return row.activation != 0;
    case GM_SKILL_STAT_UPKEEP: return row.scaled1[0] == COST_KIND_UPKEEP;
    default: return false;
    }
}

class CTipSkill : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const GmTipSkillCreate*>(createParam);
        ASSERT_MSG(create, "msg.createParam");
        // Kept by value because later refreshes and UI messages still need the skill, agent, power
        // and flags.
        m_tip = *create;
        ASSERT_MSG(m_tip.skillId, "m_skillId");
        // The two hints exclude each other, as RefreshText has room for one.
        ASSERT_MSG(!((m_tip.flags & GM_TIP_SKILL_FLAG_DISABLE_AI_HINT) && (m_tip.flags & GM_TIP_SKILL_FLAG_ENABLE_AI_HINT)),
                   "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
        // A skill without a row still gets a tooltip: it has no figures and its name is the text
        // for an unknown skill.
        if (const ConstSkillData* row = GmSkillRow(m_tip.skillId)) {
            for (uint32_t stat : STAT_ORDER) {
                if (!HasStat(*row, stat))
                    continue;
                // This record lives only for one pass of the loop, so a child cannot hold on to
                // its address.
                const GmSkillStatCreate record{m_tip.skillId, stat};
                FrameCreate(m_frameId, CHILD_STYLES, int32_t(stat), GmCtlSkillStatProc,
                            reinterpret_cast<uintptr_t>(&record), nullptr);
            }
        }
        const CtlTextMlCreateParam name{TextEncodeId(NameId())};
        if (const FrameId text = FrameCreate(m_frameId, CHILD_STYLES, CHILD_NAME, CtlTextMlProc,
                                             reinterpret_cast<uintptr_t>(&name), nullptr))
            CtlTextMlSetTextColor(text, NAME_COLOR);
        const CtlTextMlCreateParam empty{nullptr};
        if (const FrameId text = FrameCreate(m_frameId, CHILD_STYLES, CHILD_DESCRIPTION, CtlTextMlProc,
                                             reinterpret_cast<uintptr_t>(&empty), nullptr))
            CtlTextMlSetTextColor(text, DESCRIPTION_COLOR);
        // Only the agent's own rank can move with attributes and titles. The preference message
        // below is followed for every kind of power.
        if (m_tip.powerType == GM_TIP_SKILL_POWER_AGENT) {
            FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_ATTRIBS_UPDATED);
            FrameSubscribeMsg(m_frameId, CharWorldUi::UI_MSG_TITLE_CHANGED);
        }
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        // Has to come after the description child is made, since RefreshText returns without doing
        // anything when it finds none.
        RefreshText();
    }

    // The name takes its width from the left, then each figure takes its own from the right. Each
    // placement shrinks the margins, which is why STAT_ORDER runs from right to left.
    void OnLayout(const FrameMsgSize* size) override {
        FrameRect margins{0, 0, size->width, size->height};
        FrameMarginsInset(-TOP_RAISE, FRAME_MARGINS_TOP, &margins);
        FrameMarginsParams where;
        float nameHeight = 0, tallest = 0;
        if (const FrameId name = FrameGetChild(m_frameId, CHILD_NAME)) {
            FramePlaceMargins(name, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &margins, &where);
            nameHeight = where.outHeight;
        }
        for (uint32_t stat : STAT_ORDER) {
            const FrameId child = FrameGetChild(m_frameId, int32_t(stat));
            if (!child)
                continue;
            FrameMarginsParams min;
            min.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            min.width = STAT_MIN_WIDTH;
            FramePlaceMargins(child, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &margins, &min);
            tallest = std::max(tallest, min.outHeight);
        }
        // With a name 20 high and a tallest figure of 30, the band is max(20, 26) = 26 and the
        // description starts at 31. Without figures the middle term is -4 and the name decides.
        const float band = std::max({nameHeight, tallest - STAT_OVERLAP, 0.0f});
        // A fresh rectangle, because the margins above have lost the width used by name and
        // figures; the description gets the full width.
        FrameRect below{0, 0, size->width, size->height};
        FrameMarginsInset(band + BAND_GAP, FRAME_MARGINS_TOP, &below);
        if (const FrameId description = FrameGetChild(m_frameId, CHILD_DESCRIPTION))
            FramePlaceMargins(description, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &below, nullptr);
    }

    // Has to add up the same parts as OnLayout, or the description would be cut off or leave a
    // gap.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->size)
            return;
        FrameSize name{}, description{};
        if (const FrameId child = FrameGetChild(m_frameId, CHILD_NAME))
            FrameMeasure(&name, child, {0, 0});
        // A name 90 wide with figures of 30 and 50 gives 90 + 2 + 35 + 50 = 177.
        float width = name.width + NAME_GAP, tallest = 0;
        for (uint32_t stat : STAT_ORDER)
            if (const FrameId child = FrameGetChild(m_frameId, int32_t(stat))) {
                FrameSize size{};
                FrameMeasure(&size, child, {0, 0});
                width += std::max(STAT_MIN_WIDTH, size.width);
                tallest = std::max(tallest, size.height);
            }
        const FrameId text = FrameGetChild(m_frameId, CHILD_DESCRIPTION);
        // A short top row would squeeze the description into a narrow column, so the text may
        // widen the tooltip up to the narrow width. From 177, a description that measures 198
        // makes it 198, and one that measures 150 leaves it at 177.
        if (width < NARROW_WIDTH && text) {
            FrameMeasure(&description, text, {NARROW_WIDTH, 0});
            width = std::max(width, description.width);
        }
        // Measured again at the final width, because the height depends on where the lines wrap.
        if (text)
            FrameMeasure(&description, text, {width, 0});
        const float band = std::max({name.height, tallest - STAT_OVERLAP, 0.0f});
        *measure->size = {width, band + BAND_GAP + description.height};
    }

    // The UI messages it follows: true when it took the message. A given
    // or general rank does not follow the agent.
    bool OnUiMsg(uint32_t msgId, const void* msg) {
        bool changed = false;
        if (!GmSkillDescriptionMsg(msgId, msg, m_tip.skillId, m_tip.agentId, &changed))
            return false;
        // A changed preference refreshes every kind of power; other changes matter only when the
        // agent's rank is shown. The message counts as taken either way.
        if (changed && (m_tip.powerType == GM_TIP_SKILL_POWER_AGENT || msgId == UI_MSG_PREF_FLAG_CHANGED))
            RefreshText();
        return true;
    }

private:
    TextStringId NameId() const {
        const ConstSkillData* row = GmSkillRow(m_tip.skillId);
        return row ? row->name : GM_SKILL_TEXT_UNKNOWN;
    }

    void RefreshText() {
        const FrameId text = FrameGetChild(m_frameId, CHILD_DESCRIPTION);
        if (!text)
            return;
        const char16_t* description = nullptr;
        switch (m_tip.powerType) {
        case GM_TIP_SKILL_POWER_AGENT:
            // Without an agent the description is shown at rank 0.
            description = GmSkillGetDescriptionAtRank(
                m_tip.skillId, m_tip.agentId ? GmSkillGetAttribRank(m_tip.skillId, m_tip.agentId) : 0);
            break;
        case GM_TIP_SKILL_POWER_GENERAL:
            description = GmSkillGetDescription(m_tip.skillId);
            break;
        case GM_TIP_SKILL_POWER_RANK:
            // A given rank above the maximum is cut to it, not rejected.
            description = GmSkillGetDescriptionAtRank(m_tip.skillId, std::min(m_tip.value, GM_SKILL_RANK_MAX));
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_powerType'");
            return;
        }
        const uint32_t hint = (m_tip.flags & GM_TIP_SKILL_FLAG_DISABLE_AI_HINT)  ? TEXT_HINT_DISABLE
                              : (m_tip.flags & GM_TIP_SKILL_FLAG_ENABLE_AI_HINT) ? TEXT_HINT_ENABLE
                                                                                 : 0;
        if (hint) {
            uint32_t cursor = 0, key = 0;
            // With no key bound to the action, the action's own code stands in as the key for the
            // name lookup.
            if (!FrameEnumKeys(KEY_ACTION_HERO_SKILL_TOGGLE, &cursor, &key))
                key = KEY_ACTION_HERO_SKILL_TOGGLE;
            const char16_t* keyName = ConstKeyGetName(key);
            description = TextAppendId(description, TEXT_LINE_BREAK);
            // A key without a name gives the hint without its parameter.
            description = keyName ? TextAppend(description, hint, TEXT_PARAM_SEGMENT_FIRST, keyName, 0u)
                                  : TextAppendId(description, hint);
        }
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(description), nullptr);
        // The new text may wrap to another height, so the tooltip has to be measured again or it
        // would keep its old size.
        FrameInvalidateSize(m_frameId);
    }

    GmTipSkillCreate m_tip{};
};

using Instance = UiCtlInstance<CTipSkill>;

}  // namespace

int32_t GmTipSkillProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiCtlTipProc;
        init->baseFlags = TIP_CLASS_FLAGS;
        return 0;
    }
    default:
        // The instance slot is tested before use, because messages can arrive while no object
        // exists; those go to Instance::Proc. A message that OnUiMsg takes skips the instance
        // handling and goes straight to the base class.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param && Instance::Ptr(hdr)->OnUiMsg(hdr->msgId, msg))
            return FrameCallBaseProc(hdr, msg, out);
        return Instance::Proc(hdr, msg, out);
    }
}
