// The small skill controls: the skill card, the skill stat, the skill
// progress bar with its flash overlays, the selection highlight and the
// game edit box.
#include "ui/game/controls/gmctlskill.h"

#include "base/rtl/mem/array.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlsend.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charworldmsg.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill_internal.h"
#include "ui/game/gmview.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/uitip.h"

#include <cmath>

namespace {

// Turns a layer number into its bit in the paint message's layer mask.
constexpr uint32_t LAYER(uint32_t n) { return 1u << n; }

// ---- Stats

struct StatType {
    uint32_t icon;
    TextStringId tooltip;
};
// Indexed directly by the stat type, so the order of the rows must follow the GM_SKILL_STAT_
// values. A new type needs a row at its own position; one left out at the end would silently be
// filled with zeros.
constexpr StatType s_statTypes[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

constexpr TextStringId STR_EMPTY = 1;
constexpr TextStringId STR_MISSING = 3;
// STR_NUMBER and STR_COUNT take a plain number as their argument, while STR_PERCENT takes text
// that is already encoded. The parameter kind passed to TextEncode has to match.
constexpr TextStringId STR_NUMBER = 4;
constexpr TextStringId STR_COUNT = 5;
constexpr TextStringId STR_PERCENT = 858;
constexpr TextStringId STR_TAG_A = 903;
constexpr TextStringId STR_TAG_B = 904;

// GmCtlSkillStatProc passes its messages to UiClassArtHandle for this art, and the stat's OnCreate
// reads the list from here to show its icon.
UiClassArt s_statIcons{"s_iconImageList", 19, 7, 18, {16, 16}, {128, 32}, 9131, 11};

// Gives encoded text, not digits, so the result can be used as a segment in another string. The
// final 0 ends the argument list.
const char16_t* Number(uint32_t value) { return TextEncode(STR_NUMBER, TEXT_PARAM_NUMBER_FIRST, value, 0); }

// The tooltip of a stat: its string with the value text as the argument.
class CStatTip : public CUiTipContent {
public:
    explicit CStatTip(const GmSkillStatCreate& stat) : m_stat(stat) {}
    // The text is put together when it is asked for, from the stored skill and stat type, so the
    // tip holds no string of its own.
    const char16_t* GetText() override {
        return TextEncode(GmSkillStatTooltip(m_stat.statType), TEXT_PARAM_SEGMENT_FIRST,
                          GmSkillStatValueText(m_stat.skillId, m_stat.statType), 0);
    }
    bool OnMessage(const FrameMsgHdr*, void*, void*) override { return false; }
    void GetMessages(TArray<uint32_t>*) override {}

private:
    GmSkillStatCreate m_stat;
};
// The head must stay the first member: the factory gets a pointer to it, and MakeStatTip casts
// that pointer back to the whole record to reach the stat.
struct StatTipParam {
    UiTipFactoryParam head;
    GmSkillStatCreate stat;
};
CUiTipContent* MakeStatTip(const UiTipFactoryParam* param) {
    return new CStatTip(reinterpret_cast<const StatTipParam*>(param)->stat);
}

// One figure of a skill: an icon with its value to the right. The skill and stat type are fixed at
// creation, so showing another figure means destroying the frame and creating a new one, as the
// card does in ShowSkill.
class CSkillStat : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "createParam");
        // Keeps a copy, because callers such as the card pass the address of a local record.
        m_stat = *reinterpret_cast<const GmSkillStatCreate*>(createParam);
        const uint32_t icon = GmSkillStatIcon(m_stat.statType);
        const CtlImageListImage image{s_statIcons.list, int32_t(icon)};
        FrameCreate(m_frameId, 768, GM_SKILL_STAT_CHILD_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&image),
                    nullptr);
        const CtlTextCreateParam text{GmSkillStatValueText(m_stat.skillId, m_stat.statType)};
        if (FrameId label = FrameCreate(m_frameId, 0x88300, GM_SKILL_STAT_CHILD_TEXT, CtlTextProc,
                                        reinterpret_cast<uintptr_t>(&text), nullptr))
            FrameSetTextStyle(label, 1);
        // The size given below covers the head and the stat, as MakeStatTip needs both.
        const StatTipParam tip{{MakeStatTip}, m_stat};
        FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
    }
    void OnLayout(const FrameMsgSize* size) override {
        FrameRect margins{0, 0, size->width, size->height};
        const uint32_t placement = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
        // Right to left: the text keeps to the right edge, the icon before it.
        if (FrameId text = FrameGetChild(m_frameId, GM_SKILL_STAT_CHILD_TEXT))
            FramePlaceMargins(text, placement, &margins, nullptr);
        // The gap between icon and text. OnMeasure adds the same 4, so the two must change
        // together.
        FrameMarginsInset(4, FRAME_MARGINS_RIGHT, &margins);
        if (FrameId icon = FrameGetChild(m_frameId, GM_SKILL_STAT_CHILD_ICON))
            FramePlaceMargins(icon, placement, &margins, nullptr);
    }
    // The width is icon, gap and text, and the height is the taller of the two: a 16 wide icon
    // with a 20 wide text measures 40. A child that does not exist counts as 0, but the gap stays.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize icon{}, text{};
        if (FrameId child = FrameGetChild(m_frameId, GM_SKILL_STAT_CHILD_ICON))
            FrameMeasure(&icon, child, {0, 0});
        if (FrameId child = FrameGetChild(m_frameId, GM_SKILL_STAT_CHILD_TEXT))
            FrameMeasure(&text, child, {0, 0});
        *measure->size = {icon.width + 4 + text.width, std::max(icon.height, text.height)};
    }

    GmSkillStatCreate m_stat{};
};

// ---- The card

constexpr TextStringId CARD_NAME_NONE = 1;
constexpr uint32_t PREF_FLAG_CONCISE = 50;
// The size of the drag image when the parent does not answer the size notification. It matches the
// icon of the card's form.
constexpr float DRAG_ICON = 56;
const char16_t* const CARD_FORM_TAG = u"GmCtlSkList-Description-Tag";
const char16_t* const CARD_FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
// In the order of the stat child codes: cost, activation, recharge, extra. The extra figure comes
// last here but is named SkillStat1, as it stands leftmost in the form.
const char16_t* const STAT_NAMES[4] = {u"SkillStat2", u"SkillStat3", u"SkillStat4", u"SkillStat1"};

// The card's two layouts, for content without its own forms: the icon at
// the top left, the name beside it (the tag below the name while one
// shows), the figures under them at the right and the description below.
void RegisterCardForm(FrameId frameId, bool tag) {
    // The name ends at 18 and the tag takes 16 more, up to 34, so the figures start at 36 with a
    // tag and at 20 without one.
    const int32_t top = tag ? 36 : 20;
    const uint32_t tl = FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT;
    const uint32_t tr = FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_RIGHT;
    const uint32_t tlr = tl | FRAME_FORM_ANCHOR_RIGHT;
    // The cost, activation and recharge are anchored to the right edge and move with it, while the
    // extra figure stays on the left. The description fills the rest, from 60 to the full height
    // of 145, and is the one control that grows in height.
    const FrameFormControl controls[] = {
        {GM_SKILL_CARD_CHILD_ICON, 0, 0, 56, 56, tl, 56, 56},
        {GM_SKILL_CARD_CHILD_NAME, 62, 0, 238, 18, tlr, 238, 18},
        {GM_SKILL_CARD_CHILD_TAG, 62, 18, 238, 16, tlr, 238, 16},
        {GM_SKILL_CARD_CHILD_STAT_EXTRA, 62, top, 56, 18, tl, 56, 18},
        {GM_SKILL_CARD_CHILD_STAT_COST, 126, top, 56, 18, tr, 56, 18},
        {GM_SKILL_CARD_CHILD_STAT_ACTIVATION, 186, top, 56, 18, tr, 56, 18},
        {GM_SKILL_CARD_CHILD_STAT_RECHARGE, 244, top, 56, 18, tr, 56, 18},
        {GM_SKILL_CARD_CHILD_DESC, 0, 60, 300, 85, tlr | FRAME_FORM_ANCHOR_BOTTOM, 300, 85},
    };
    FrameRegisterForm(frameId, tag ? CARD_FORM_TAG : CARD_FORM_NO_TAG, 300, 145, uint32_t(std::size(controls)),
                      controls);
}

// Shows one skill with its icon, figures, name, tag and description. ShowSkill rebuilds everything
// for a new skill, while RefreshDescription renews just the texts and the layout when the agent,
// the tags or the game state change.
class CSkillCard : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        if (FrameId icon = FrameCreate(m_frameId, 0, GM_SKILL_CARD_CHILD_ICON, GmCtlSkillImageProc, 0, u"ImgIcon"))
            FrameSetMouseFlags(icon, 0, ~0u);
        const CtlViewPageDesc page{0, CtlTextMlProc, 0};
        if (FrameId desc = FrameCreate(m_frameId, 0x20000, GM_SKILL_CARD_CHILD_DESC, UiCtlViewProc,
                                       reinterpret_cast<uintptr_t>(&page), u"TxtDesc"))
            FrameSetMouseFlags(desc, 0, FRAME_MOUSE_MASK_LEFT);
        const CtlTextCreateParam none{nullptr};
        if (FrameId name = FrameCreate(m_frameId, 0x80000, GM_SKILL_CARD_CHILD_NAME, CtlTextProc,
                                       reinterpret_cast<uintptr_t>(&none), u"TxtName"))
            FrameSetTextStyle(name, 8);
        // Starts hidden; RefreshDescription shows it once a tag flag is set.
        if (FrameId tag = FrameCreate(m_frameId, 0x88000 | FRAME_STYLE_HIDDEN, GM_SKILL_CARD_CHILD_TAG, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(&none), u"TxtTag"))
            FrameSetTextStyle(tag, 2);
        // These are the three messages GmSkillDescriptionMsg understands. A case added there does
        // nothing for the card until it is subscribed to here as well.
        FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_ATTRIBS_UPDATED);
        FrameSubscribeMsg(m_frameId, CharWorldUi::UI_MSG_TITLE_CHANGED);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        ShowSkill();
    }

    // Starts a drag if the parent agrees. An empty card has nothing to drag.
    void OnMouseDown(const FrameMsgMouse* mouse) override {
        if (!m_skill)
            return;
        // The parent may destroy the card while it handles the notification, and this object with
        // it. The id is therefore kept in a local, and no member is read again until FrameIsValid
        // has confirmed the frame.
        const FrameId frameId = m_frameId;
        // Starting from 0 means that a parent that does not answer refuses the drag.
        uint32_t allowed = 0;
        FrameNotifyParent(frameId, GM_SKILL_CARD_NOTIFY_DRAG_ALLOW, 0, &allowed);
        if (!allowed || !FrameIsValid(frameId))
            return;
        GmSkillDragBegin(frameId, mouse->button, m_skill, m_agent, m_flags, GM_SKILL_CARD_NOTIFY_DRAG_SIZE);
    }

    // The agent affects the description through its attribute rank. The figures depend on the
    // skill alone, so they are not rebuilt.
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        RefreshDescription();
    }

    void SetFlags(uint32_t flags) {
        flags &= GM_SKILL_ENTRY_FLAGS;
        if (flags == m_flags)
            return;
        // Only the bits that differ cause work. Adding tag A to a card that is already desaturated
        // leaves the icon alone and refreshes the texts and the form.
        const uint32_t changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & GM_SKILL_ENTRY_FLAG_DESATURATED)
            SendIcon(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, m_flags & GM_SKILL_ENTRY_FLAG_DESATURATED);
        if (changed & (GM_SKILL_ENTRY_FLAG_TAG_A | GM_SKILL_ENTRY_FLAG_TAG_B))
            RefreshDescription();
    }

    void SetSkill(uint32_t skill) {
        if (skill == m_skill)
            return;
        m_skill = skill;
        ShowSkill();
    }

    // The result tells whether the message is one of the description messages, not whether
    // something changed. GmCtlSkillCardProc stops at true and passes the message on at false.
    bool OnUiMsg(uint32_t msgId, const void* msg) {
        bool changed = false;
        if (!GmSkillDescriptionMsg(msgId, msg, m_skill, m_agent, &changed))
            return false;
        if (changed)
            RefreshDescription();
        return true;
    }

    // 0 means an empty card, with no figures, no veil and no drag.
    uint32_t m_skill = 0;
    // 0 means no agent; the description then does without an attribute rank.
    uint32_t m_agent = 0;
    uint32_t m_flags = 0;

private:
    void SendIcon(uint32_t msgId, uintptr_t value) {
        if (FrameId icon = FrameGetChild(m_frameId, GM_SKILL_CARD_CHILD_ICON))
            FrameSendMsg(icon, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    // Order matters here: the old figures go before new ones take their child codes, and the form
    // is applied after the new figures exist, so that they get their places too.
    void ShowSkill() {
        const FrameId frameId = m_frameId;
        SendIcon(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill);
        // An empty card gets no veil; one with a skill gets it when the skill is not available.
        SendIcon(GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, m_skill && !GmSkillIsAvailable(m_skill));
        // Counts through the codes from cost to extra, so these must stay consecutive and in the
        // order of the types array below.
        for (int32_t code = GM_SKILL_CARD_CHILD_STAT_COST; code <= GM_SKILL_CARD_CHILD_STAT_EXTRA; ++code)
            if (FrameId stat = FrameGetChild(frameId, code))
                FrameDestroy(stat);
        if (!FrameIsValid(frameId))
            return;
        if (m_skill) {
            const GmSkillStatSet stats = GmSkillStatsOf(m_skill);
            const uint32_t types[4] = {stats.cost, stats.activation, stats.recharge, stats.extra};
            for (uint32_t i = 0; i < 4; ++i) {
                // GM_CTL_SKILL_STAT_TYPES is the mark GmSkillStatsOf uses for no figure, so a
                // skill without a recharge leaves that place empty.
                if (types[i] >= GM_CTL_SKILL_STAT_TYPES)
                    continue;
                const GmSkillStatCreate stat{m_skill, types[i]};
                FrameCreate(frameId, 0, GM_SKILL_CARD_CHILD_STAT_COST + int32_t(i), GmCtlSkillStatProc,
                            reinterpret_cast<uintptr_t>(&stat), STAT_NAMES[i]);
            }
        }
        RefreshDescription();
        // A new skill is read from its beginning. A mere refresh does not come through here and
        // leaves the scroll position as it is.
        if (FrameId desc = FrameGetChild(frameId, GM_SKILL_CARD_CHILD_DESC))
            CtlViewSetScrollPosB(desc, 0);
    }

    // Sets the description, name and tag, then applies the form that fits. An empty card gets the
    // empty strings, and a skill without a row gets STR_MISSING as its name.
    void RefreshDescription() {
        const FrameId frameId = m_frameId;
        const char16_t* description = TextEncodeId(STR_EMPTY);
        const char16_t* name = TextEncodeId(CARD_NAME_NONE);
        if (m_skill) {
            description = m_agent ? GmSkillGetDescriptionAtRank(m_skill, GmSkillGetAttribRank(m_skill, m_agent))
                                  : GmSkillGetDescription(m_skill);
            const ConstSkillData* row = GmSkillRow(m_skill);
            name = TextEncodeId(row ? row->name : STR_MISSING);
        }
        if (FrameId desc = FrameGetChild(frameId, GM_SKILL_CARD_CHILD_DESC))
            if (FrameId page = CtlViewGetPage(desc))
                FrameSendMsg(page, CTL_TEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(description), nullptr);
        if (FrameId text = FrameGetChild(frameId, GM_SKILL_CARD_CHILD_NAME))
            CtlTextSetCodedText(text, name);
        const bool tagged = m_flags & (GM_SKILL_ENTRY_FLAG_TAG_A | GM_SKILL_ENTRY_FLAG_TAG_B);
        if (FrameId tag = FrameGetChild(frameId, GM_SKILL_CARD_CHILD_TAG)) {
            // Tag A wins when both flags are set. Without a tag the old text stays in the hidden
            // frame.
            if (tagged)
                CtlTextSetCodedText(tag, TextEncodeId(m_flags & GM_SKILL_ENTRY_FLAG_TAG_A ? STR_TAG_A : STR_TAG_B));
            FrameShow(tag, tagged);
        }
        if (!FrameIsValid(frameId))
            return;
        // The form must be registered before it can be applied by name. Which one is used depends
        // on the tag, because the tag moves the figures down.
        RegisterCardForm(frameId, tagged);
        FrameApplyForm(frameId, tagged ? CARD_FORM_TAG : CARD_FORM_NO_TAG);
    }
};

// ---- The progress bar's overlays

class CProgressOverlay : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "createParam");
        m_record = *reinterpret_cast<const GmSkillProgressOverlayCreate*>(createParam);
        ASSERT_MSG(m_record.artFile, "record.artFile");
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameSetOwnOpacity(m_frameId, 1);
        FrameFadeOpacity(m_frameId, 0, m_record.opacity, m_record.fadeIn, FRAME_FADE_FROM_SOURCE);
        // An infinite fade out time sets no timer, so the overlay stays visible until it is
        // replaced. Otherwise the timer fires when the fade in is over, and a negative fade in
        // counts as 0.
        if (std::isfinite(m_record.fadeOut))
            FrameSetTimer(m_frameId, 0, std::max(0.0f, m_record.fadeIn));
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        // Starts from the opacity reached at this moment, not from the recorded one, so there is
        // no jump if the fade in is not quite complete.
        if (timer->code == 0)
            FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0, m_record.fadeOut, FRAME_FADE_FROM_SOURCE);
    }
    void OnBuildContent(const FrameMsgPaintLayers* paint) override {
        if (!(paint->layers & LAYER(5)))
            return;
        const FrameRect rect{0, 0, paint->width, paint->height};
        const FrameRect borders{8, 4, 8, 4};
        FrameSetContentArtTiled(m_frameId, &rect, &borders, UiArtName(m_record.artFile), {16, 16}, 4, 0, 5, nullptr);
    }

    GmSkillProgressOverlayCreate m_record{};
};

// ---- The progress bar

struct OverlayRecord {
    int32_t code;
    int32_t priority;
    GmSkillProgressOverlayCreate create;
};
// CSkillProgress::Overlay takes an index into this table: 0 for Flash, 1 and 2 for Stop.
// Reordering the rows changes what those calls show.
constexpr OverlayRecord s_progressOverlays[3] = {
    {GM_SKILL_PROGRESS_CHILD_FLASH, 4, {155927, 0.2f, 0.8f, 1.1f}},
    {GM_SKILL_PROGRESS_CHILD_STOP_BAR, 3, {155929, 0.2f, 1.0f, 0.7f}},
    {GM_SKILL_PROGRESS_CHILD_STOP_ICON, 2, {155931, 1.3f, 0.7f, 2.5f}},
};
// The skins follow the bar's life: BAR_SKIN_COUNT while it counts, BAR_SKIN_FLASH after a flash
// and BAR_SKIN_NONE after a stop. CountUp sets the counting skin again, which undoes the other
// two.
constexpr uint32_t BAR_SKIN_FLASH = 2;
constexpr uint32_t BAR_SKIN_COUNT = 3;
constexpr uint32_t BAR_SKIN_NONE = 4;

// Shows the progress of a skill as an icon and a bar. CountUp starts the bar, and Flash or Stop
// ends the run with another skin, a pulse and overlays. OnLayout places the parts by the shape of
// the frame and the half of the screen it is in.
class CSkillProgress : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        const FrameId frameId = m_frameId;
        FrameSetMouseFlags(frameId, 0, ~0u);
        // Without an icon there are no overlays either, since Overlay tests the same style.
        if (!FrameTestStyles(frameId, GM_SKILL_PROGRESS_STYLE_NO_ICON))
            if (FrameId icon = FrameCreate(frameId, 256, GM_SKILL_PROGRESS_CHILD_ICON, GmCtlSkillImageProc, 0, nullptr))
                FrameSetPriority(icon, 1);
        if (FrameId bar = FrameCreate(frameId, 256, GM_SKILL_PROGRESS_CHILD_BAR, UiCtlProgressActionProc, 0, nullptr)) {
            FrameSetPriority(bar, 0);
            FrameSetMouseFlags(bar, 0, ~0u);
            FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(BAR_SKIN_COUNT)),
                         nullptr);
        }
    }

    FrameId Bar() const { return FrameGetChild(m_frameId, GM_SKILL_PROGRESS_CHILD_BAR); }

    void Overlay(uint32_t index) {
        const FrameId frameId = m_frameId;
        if (FrameTestStyles(frameId, GM_SKILL_PROGRESS_STYLE_NO_ICON))
            return;
        const OverlayRecord& record = s_progressOverlays[index];
        // An overlay of the same kind may still be fading. Destroying it first frees the child
        // code and makes the fade start from the beginning.
        if (FrameId old = FrameGetChild(frameId, record.code))
            FrameDestroy(old);
        if (!FrameIsValid(frameId))
            return;
        if (FrameId overlay = FrameCreate(frameId, 256, record.code, GmCtlSkillProgressOverlayProc,
                                          reinterpret_cast<uintptr_t>(&record.create), nullptr)) {
            FrameSetPriority(overlay, record.priority);
            // A new overlay gets its rectangle from OnLayout, so the layout must run again.
            Relayout();
        }
    }

    void Flash(bool full) {
        Overlay(0);
        if (FrameId bar = Bar()) {
            FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(BAR_SKIN_FLASH)),
                         nullptr);
            FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT, nullptr, nullptr);
        }
        // Fills the bar whatever it has reached: a maximum of 1 with a current value of 1. Without
        // full the bar stays at its position.
        if (full)
            if (FrameId bar = Bar()) {
                CtlProgressSetMax(bar, 1);
                CtlProgressSetCurrent(bar, 1);
            }
    }

    // The rate goes to 0 first, which holds the bar where it is before the overlays and the pulse
    // appear over it.
    void Stop() {
        if (FrameId bar = Bar())
            CtlProgressSetRate(bar, 0);
        Overlay(1);
        Overlay(2);
        if (FrameId bar = Bar()) {
            FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(BAR_SKIN_NONE)),
                         nullptr);
            FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE, nullptr, nullptr);
        }
    }

    void SetSkill(uint32_t skill) {
        if (skill == m_skill)
            return;
        m_skill = skill;
        if (FrameId icon = FrameGetChild(m_frameId, GM_SKILL_PROGRESS_CHILD_ICON)) {
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
            // Called with skill 0 too, as this clears the old tooltip.
            GmSkillSetTooltip(icon, skill, 0);
        }
        if (FrameId bar = Bar()) {
            const ConstSkillData* row = GmSkillRow(skill);
            // Skill 0 removes the label, while a skill that has no row shows STR_MISSING.
            CtlProgressSetLabel(bar, skill ? TextEncodeId(row ? row->name : STR_MISSING) : nullptr);
        }
    }

    // Counts in milliseconds: 1.5 seconds give a maximum of 1500, and at a rate of 1000 per second
    // the bar is full after 1.5 seconds. Fractions are rounded up, so even a tiny positive time
    // gives at least 1.
    void CountUp(float seconds) {
        const FrameId bar = Bar();
        if (!bar)
            return;
        // A server time that is no time counts nothing.
        const float ms = std::isfinite(seconds) && seconds > 0 ? std::ceil(seconds * 1000) : 0;
        // The limit keeps the cast in range: a uint32_t ends just below 4.295e9, and converting a
        // larger float is undefined.
        CtlProgressSetMax(bar, ms < 4e9f ? uint32_t(ms) : 4000000000u);
        CtlProgressSetCurrent(bar, 0);
        CtlProgressSetRate(bar, 1000);
        FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(BAR_SKIN_COUNT)),
                     nullptr);
    }

    // Follows the frame across the screen, but asks for a new layout only when its centre crosses
    // the middle. The y axis points up, so a larger y is the upper half; a centre exactly in the
    // middle counts as lower.
    void OnRectChanged(const FrameMsgMoved*) override {
        FramePoint centre{};
        FrameSize root{};
        GmSkillFrameCentre(m_frameId, &centre, &root);
        const bool upper = centre.y > root.height / 2;
        if (upper != m_upperHalf) {
            m_upperHalf = upper;
            Relayout();
        }
    }

    void Relayout() { FrameInvalidateLayout(m_frameId); }

    void OnLayout(const FrameMsgSize* size) override {
        const FrameId frameId = m_frameId;
        const float width = size->width, height = size->height;
        const bool icon = !FrameTestStyles(frameId, GM_SKILL_PROGRESS_STYLE_NO_ICON);
        // The icon is a square as large as the frame allows. Without one the side is 0, so the bar
        // of a wide frame starts at the left edge.
        const float s = icon ? std::min(width, height) : 0;
        FrameRect iconRect{0, 0, s, s};
        FrameRect barRect{};
        FramePoint tipOffset{};
        if (FrameId bar = Bar()) {
            FrameSize measured{};
            FrameMeasure(&measured, bar, {0, 0});
            const float m = measured.height;
            // In a frame clearly wider than high, the bar stands to the right of the icon, centred
            // in height. At 200 by 40 with a bar 10 high, the icon takes 40 by 40 and the bar runs
            // from x 40 to 200 and y 15 to 25. The height test avoids a division by zero.
            if (height > 0 && width / height >= 1.2f) {
                const float h = std::min(m, height);
                barRect = {s, (height - h) / 2, width, (height - h) / 2 + h};
                tipOffset = {s, 0};
            } else if (!m_upperHalf) {
                // In the lower half the bar lies above the icon, towards the middle of the screen.
                // With a 40 by 40 frame and a bar 10 high it covers y 40 to 50, which is outside
                // the frame itself.
                barRect = {0, s, s, s + m};
                tipOffset = {0, s};
            } else {
                // In the upper half the bar hangs below the icon instead, from -10 to 0 in the
                // same example.
                barRect = {0, -m, s, 0};
                tipOffset = {0, -m};
            }
            // The rectangle holds edges, while FrameSetRect wants the lower left corner and a
            // size.
            FrameSetRect(bar, {barRect.left, barRect.bottom},
                         {barRect.right - barRect.left, barRect.top - barRect.bottom});
        }
        if (FrameId image = FrameGetChild(frameId, GM_SKILL_PROGRESS_CHILD_ICON)) {
            FrameSetRect(image, {0, 0}, {s, s});
            // The offset moves the tooltip past the bar, on whichever side of the icon the bar was
            // placed.
            if (m_upperHalf)
                FrameSetTooltipParams(image, 3, 3, {0, tipOffset.y});
            else
                FrameSetTooltipParams(image, 3, 10, tipOffset);
        }
        // The flash and the stop icon overlays cover the icon's square; the stop bar overlay
        // further down covers the bar.
        for (int32_t code : {GM_SKILL_PROGRESS_CHILD_FLASH, GM_SKILL_PROGRESS_CHILD_STOP_ICON})
            if (FrameId overlay = FrameGetChild(frameId, code))
                FrameSetRect(overlay, {iconRect.left, iconRect.bottom}, {s, s});
        if (FrameId overlay = FrameGetChild(frameId, GM_SKILL_PROGRESS_CHILD_STOP_BAR))
            FrameSetRect(overlay, {barRect.left, barRect.bottom},
                         {barRect.right - barRect.left, barRect.top - barRect.bottom});
    }

    // Passes two events up under the control's own numbers: 7 for a press on a child and 6 when
    // the bar has finished. The param and out pointers go along, so the parent's answer reaches
    // the sender. Other notifications end here.
    void OnChildNotify(const FrameNotifyMsg* note) override {
        if (note->notifyId == FRAME_NOTIFY_MOUSE_DOWN)
            FrameNotifyParent(m_frameId, 7, note->param, note->out);
        else if (note->notifyId == CTL_PROGRESS_NOTIFY_DONE && note->childCode == GM_SKILL_PROGRESS_CHILD_BAR)
            FrameNotifyParent(m_frameId, 6, note->param, note->out);
    }

    uint32_t m_skill = 0;
    // OnRectChanged updates this. Until then the layout treats the frame as being in the lower
    // half.
    bool m_upperHalf = false;
};

// ---- The selection highlight

class CSelection : public CUiFrame {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseFlags(m_frameId, 0, ~0u); }
    // Both bits can be set at once. A call that changes nothing does not cause a redraw.
    void Set(uint32_t bit, bool on) {
        const uint32_t state = on ? m_state | bit : m_state & ~bit;
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidate(m_frameId);
    }
    void OnBuildContent(const FrameMsgPaintLayers* paint) override {
        if (!(paint->layers & LAYER(0)) || !m_state)
            return;
        // The art reaches 2 units outside the rectangle it is given.
        UiArtDrawHighlight(m_frameId, paint->client, 0, m_state & 2, m_state & 1, nullptr);
    }

    uint32_t m_state = 0;
};

}  // namespace

// ---- Shared by the card and the entries

uint32_t GmSkillStatIcon(uint32_t statType) {
    ASSERT_MSG(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return s_statTypes[statType].icon;
}

uint32_t GmSkillStatTooltip(uint32_t statType) {
    ASSERT_MSG(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return s_statTypes[statType].tooltip;
}

// Gives the value of one figure as encoded text. It does not check whether the figure makes sense
// for the skill; GmSkillStatsOf makes that choice.
const char16_t* GmSkillStatValueText(uint32_t skillId, uint32_t statType) {
    ASSERT_MSG(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    // Stands in for a skill without a row, so the cases below can read its fields and show zeros.
    static const ConstSkillData s_none{};
    const ConstSkillData* found = GmSkillRow(skillId);
    const ConstSkillData& row = found ? *found : s_none;
    switch (statType) {
    case GM_SKILL_STAT_ADRENALINE:
        // Rounds up to whole strikes. If a strike were 25 points, a cost of 60 would give (60 +
        // 24) / 25 = 3, as two strikes would not be enough.
        return Number((row.adrenaline + CHAR_ADRENALINE_STRIKE - 1) / CHAR_ADRENALINE_STRIKE);
    case GM_SKILL_STAT_FIVE: return TextEncode(STR_PERCENT, TEXT_PARAM_SEGMENT_FIRST, Number(5), 0);
    // The row stores the energy cost in a coded form, so it must go through ConstSkillEnergyCost
    // and not be printed directly.
    case GM_SKILL_STAT_ENERGY: return Number(uint32_t(ConstSkillEnergyCost(row.energyCost)));
    case GM_SKILL_STAT_SACRIFICE: return TextEncode(STR_PERCENT, TEXT_PARAM_SEGMENT_FIRST, Number(row.cost54), 0);
    case GM_SKILL_STAT_ACTIVATION: return GmSkillFormatQuarters(found ? GmSkillGetActivation(skillId) : 0);
    // Prints the number as it stands. GmSkillStatsOf leaves this figure out for
    // CHAR_SKILL_RECHARGE_FOREVER, so the huge value is not shown by the card.
    case GM_SKILL_STAT_RECHARGE: return Number(row.recharge);
    case GM_SKILL_STAT_UPKEEP: return TextEncode(STR_COUNT, TEXT_PARAM_NUMBER_FIRST, 1u, 0);
    case GM_SKILL_STAT_ROW_VALUE: return Number(row.code52);
    default: return TextEncodeId(STR_MISSING);
    }
}

// Picks up to four figures for a skill. The count of stat types is not a valid type and serves as
// the mark for none; a skill without a row gets four of these.
GmSkillStatSet GmSkillStatsOf(uint32_t skillId) {
    constexpr uint32_t NONE = GM_CTL_SKILL_STAT_TYPES;
    GmSkillStatSet set{NONE, NONE, NONE, NONE};
    const ConstSkillData* row = GmSkillRow(skillId);
    if (!row)
        return set;
    const int32_t energy = ConstSkillEnergyCost(row->energyCost);
    ASSERT_MSG(!(energy && row->adrenaline), "!(energyCost && skillData.adrenaline)");
    // The cost is set for any skill that has a row, so one that costs nothing shows 0 energy. The
    // other three figures are left out when there is nothing to show.
    set.cost = row->adrenaline ? GM_SKILL_STAT_ADRENALINE : GM_SKILL_STAT_ENERGY;
    if (GmSkillGetActivation(skillId) != 0)
        set.activation = GM_SKILL_STAT_ACTIVATION;
    if (row->recharge != 0 && row->recharge != CHAR_SKILL_RECHARGE_FOREVER)
        set.recharge = GM_SKILL_STAT_RECHARGE;
    // There is room for one extra figure. Upkeep comes first, then the sacrifice, and the row
    // value only if neither applies and bit 1 of the flags is set.
    const bool upkeep = row->scaled1[0] == GM_SKILL_UPKEEP_WORD;
    ASSERT_MSG(!(upkeep && row->cost54), "!(upkeep && skillData.healthSacrifice)");
    if (upkeep)
        set.extra = GM_SKILL_STAT_UPKEEP;
    else if (row->cost54)
        set.extra = GM_SKILL_STAT_SACRIFICE;
    else if (row->code52 && (row->flags & 1))
        set.extra = GM_SKILL_STAT_ROW_VALUE;
    return set;
}

// Takes half the outer width and height as a point in the frame's own coordinates and maps it to
// frame 0, the root. The root's size comes from the same frame, so the two results can be compared
// directly.
void GmSkillFrameCentre(FrameId frameId, FramePoint* centre, FrameSize* root) {
    FrameRect outer{};
    FrameGetOuterRect(&outer, frameId);
    FrameMapPoint(centre, frameId, {(outer.right - outer.left) / 2, (outer.top - outer.bottom) / 2}, 0);
    FrameGetRects(0, nullptr, root, nullptr, nullptr);
}

// Returns whether the message is one that can affect descriptions, and sets changed if it concerns
// this skill and agent. Without a row, attribute and title messages change nothing, while the
// preference flag counts for every skill.
bool GmSkillDescriptionMsg(uint32_t msgId, const void* msg, uint32_t skill, uint32_t agent, bool* changed) {
    *changed = false;
    const ConstSkillData* row = GmSkillRow(skill);
    switch (msgId) {
    case UI_MSG_CHAR_ATTRIBS_UPDATED: {
        const auto* update = static_cast<const CharCliAttribMsg*>(msg);
        *changed = update && row && update->agent == agent && update->attrib && update->attrib->attrib == row->attribute;
        return true;
    }
    // The title is the message value itself, not a pointer to a record, so it must not be
    // dereferenced.
    case CharWorldUi::UI_MSG_TITLE_CHANGED:
        *changed = row && uint32_t(reinterpret_cast<uintptr_t>(msg)) == GmSkillTitle(*row);
        return true;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const auto* pref = static_cast<const PrefMsgValue*>(msg);
        *changed = pref && pref->pref == PREF_FLAG_CONCISE;
        return true;
    }
    default:
        return false;
    }
}

// Looks the procedure up by name, so this file needs no link to the tooltip's code. The result can
// be null, which GmSkillSetTooltip treats as no tooltip.
FrameProc GmSkillTooltipProc() { return GmViewFindProc("GmTipSkillProc"); }

void GmSkillSetTooltip(FrameId frameId, uint32_t skill, uint32_t agent) {
    // Clears before the checks, so that skill 0 or a missing procedure leaves no tooltip of the
    // previous skill behind.
    FrameClearTooltip(frameId);
    FrameProc tip = GmSkillTooltipProc();
    if (!tip || !skill)
        return;
    // {skill, 0, 1} without an agent; {skill, 0, 0, agent} with one.
    const uint32_t record[5] = {skill, 0, agent ? 0u : 1u, agent, 0};
    FrameSetTooltip(frameId, 0, tip, record, sizeof(record));
}

// Shared by the card and the entries. The values are passed as copies, so they stay usable even if
// the parent destroys the source frame during the size notification.
void GmSkillDragBegin(FrameId frameId, uint32_t button, uint32_t skill, uint32_t agent, uint32_t flags,
                      uint32_t sizeNotify) {
    FrameSize size{DRAG_ICON, DRAG_ICON};
    FrameNotifyParent(frameId, sizeNotify, 0, &size);
    if (!FrameIsValid(frameId))
        return;
    // The image hangs on the mouse by its centre: a size of 40 by 40 gives the point 20, 20. If it
    // cannot be created, the drag still begins, just without this image.
    if (FrameId drag = FrameDragFrameCreate(0, GmCtlSkillImageProc, 0, size, {size.width / 2, size.height / 2})) {
        FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, reinterpret_cast<void*>(uintptr_t(!GmSkillIsAvailable(skill))),
                     nullptr);
        FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                     reinterpret_cast<void*>(uintptr_t(flags & GM_SKILL_ENTRY_FLAG_DESATURATED)), nullptr);
        FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }
    // Checked once more, as the calls above may have ended the source frame, and a drag must start
    // from a valid one.
    if (!FrameIsValid(frameId))
        return;
    const GmSkillDragData data{skill, agent, GM_CTL_SKILL_DRAG_KIND};
    FrameDragBegin(frameId, button, 0, GM_CTL_SKILL_DRAG_KIND, &data, sizeof(data));
}

// ---- The procedures

int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    static UiClassArt* const s_arts[] = {&s_statIcons};
    // The class art gets the first look at each message, and one it handles does not reach the
    // instance.
    if (UiClassArtHandle(hdr->msgId, s_arts, 1))
        return 0;
    return UiCtlInstance<CSkillStat>::Proc(hdr, msg, out);
}

int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case GM_SKILL_CARD_MSG_SET_AGENT:
        UiCtlInstance<CSkillCard>::Ptr(hdr)->SetAgent(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_SKILL_CARD_MSG_SET_FLAGS:
        UiCtlInstance<CSkillCard>::Ptr(hdr)->SetFlags(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_SKILL_CARD_MSG_SET_SKILL:
        UiCtlInstance<CSkillCard>::Ptr(hdr)->SetSkill(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    // Ends the drag image that GmSkillDragBegin created. The message still goes on to the instance
    // afterwards.
    case FRAME_MSG_DRAG_END:
        FrameDragFrameEnd();
        break;
    default:
        // A subscribed message can arrive while the frame has no instance, so the instance pointer
        // is tested before Ptr is used.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param &&
            UiCtlInstance<CSkillCard>::Ptr(hdr)->OnUiMsg(hdr->msgId, msg))
            return 0;
        break;
    }
    return UiCtlInstance<CSkillCard>::Proc(hdr, msg, out);
}

int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case GM_SKILL_PROGRESS_MSG_FLASH:
        UiCtlInstance<CSkillProgress>::Ptr(hdr)->Flash(false);
        return 0;
    case GM_SKILL_PROGRESS_MSG_FLASH_FULL:
        UiCtlInstance<CSkillProgress>::Ptr(hdr)->Flash(true);
        return 0;
    case GM_SKILL_PROGRESS_MSG_STOP:
        UiCtlInstance<CSkillProgress>::Ptr(hdr)->Stop();
        return 0;
    case GM_SKILL_PROGRESS_MSG_GET_SKILL:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSkillProgress>::Ptr(hdr)->m_skill;
        return 0;
    case GM_SKILL_PROGRESS_MSG_SET_SKILL:
        UiCtlInstance<CSkillProgress>::Ptr(hdr)->SetSkill(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_SKILL_PROGRESS_MSG_COUNT_UP:
        // The time comes as a pointer to a float, unlike the skill id, which is carried in the
        // pointer value. A null pointer is therefore an error here.
        ASSERT_MSG(msg, "seconds");
        UiCtlInstance<CSkillProgress>::Ptr(hdr)->CountUp(*static_cast<const float*>(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CSkillProgress>::Proc(hdr, msg, out);
}

int32_t GmCtlSkillProgressOverlayProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CProgressOverlay>::Proc(hdr, msg, out);
}

int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case GM_SELECTION_MSG_SET_HOVER:
        // The pointer serves as a yes or no: null switches the bit off, and any other value
        // switches it on.
        UiCtlInstance<CSelection>::Ptr(hdr)->Set(1, msg != nullptr);
        return 0;
    case GM_SELECTION_MSG_SET_SELECTED:
        UiCtlInstance<CSelection>::Ptr(hdr)->Set(2, msg != nullptr);
        return 0;
    case GM_SELECTION_MSG_GET_STATE:
        ASSERT_MSG(out, "out");
        *static_cast<uint32_t*>(out) = UiCtlInstance<CSelection>::Ptr(hdr)->m_state;
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CSelection>::Proc(hdr, msg, out);
}

// An edit box built on UiCtlEditProc that gives up the keyboard focus on notifications 9, 10 and
// 11. A style bit for each of the three keeps the focus instead.
int32_t GmCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlEditProc);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        uint32_t keep = 0;
        switch (note ? note->notifyId : 0) {
        case 9: keep = GM_CTL_EDIT_STYLE_KEEP_FOCUS_9; break;
        case 10: keep = GM_CTL_EDIT_STYLE_KEEP_FOCUS_10; break;
        case 11: keep = GM_CTL_EDIT_STYLE_KEEP_FOCUS_11; break;
        default: break;
        }
        // The focus is cleared only if this box holds it, so another control that has taken it
        // meanwhile keeps it. The notification goes on to the base procedure either way.
        if (keep && !(hdr->flags & keep) && FrameHasFocus(hdr->frameId))
            FrameSetFocus(0);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
