// The stylist: the appearance pickers (a row of small dolls per property),
// the preview doll, the cost by account feature and the one appearance
// request it sends after the player confirmed it.
#include "base/rtl/mem/array.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/chardata.h"
#include "game/const/character.h"
#include "game/item/itemui.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/heroes/gmstyle.h"
#include "ui/game/heroes/gmstyle_internal.h"
#include "ui/game/heroes/gmstyleslot.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint32_t PROP_FACE = 0;
constexpr uint32_t PROP_HAIR_COLOR = 1;
constexpr uint32_t PROP_HAIR_STYLE = 2;
constexpr uint32_t PROP_PROFESSION = 3;
constexpr uint32_t PROP_SIZE = 5;
constexpr uint32_t PROP_SEX = 6;
constexpr uint32_t PROP_SKIN = 7;
constexpr uint32_t SIZE_MAX_VALUE = 15;
constexpr uint32_t SIZE_BIAS = 8;
constexpr uint32_t NONE = uint32_t(-1);
constexpr uint32_t TIMER_TURN = 0;
constexpr float TURN_PERIOD = 0.01666f;

struct HairSubstitute {
    uint8_t profession, sex, style, substitute;
};
constexpr HairSubstitute HAIR_SUBSTITUTES[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},  {3, 0, 5, 3},  {3, 0, 6, 3},   {3, 0, 7, 3},
    {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3}, {3, 0, 19, 3}, {3, 1, 4, 3},   {1, 0, 0, 3},
    {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
    {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},  {9, 0, 3, 2},
};

// ---- The turn of a row of dolls (pickers and previews).

void TurnRestart(StyleTurn* turn, FrameId frame) {
    *turn = {1, 0, 0, 1};
    // A running timer is killed first: setting it again would add a second.
    FrameKillTimer(frame, TIMER_TURN);
    FrameSetTimer(frame, TIMER_TURN, TURN_PERIOD);
}

// The turn after dt seconds; false once it is over (no new timer).
bool TurnStep(StyleTurn* turn, FrameId frame, float dt) {
    turn->elapsed += dt;
    bool running = true;
    if (turn->elapsed >= turn->duration) {
        turn->elapsed = turn->duration;
        running = false;
    }
    if (running)
        FrameSetTimer(frame, TIMER_TURN, TURN_PERIOD);
    return running;
}

// ---- The picker

struct Picker {
    FrameId frameId;
    uint32_t selected;
    uint32_t base;
    uint32_t kind;
    int32_t m_iconCount;
    StyleTurn turn;
    bool roster;
};

FrameId PickerList(FrameId picker) {
    const FrameId view = FrameGetChild(picker, GM_PICKER_CHILD_ICONS);
    return view ? CtlViewGetPage(view) : 0;
}

// The item of an index; 0 when the row has none (the list asserts on a
// code it does not hold, so the row is walked).
FrameId PickerItem(FrameId picker, uint32_t index) {
    const FrameId list = PickerList(picker);
    if (!list)
        return 0;
    FrameId item = 0;
    int32_t code = 0;
    CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code);
    while (item && code != int32_t(index))
        CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_NEXT, code, &item, &code);
    return item;
}

void PickerRebuild(Picker* picker, int32_t largest) {
    const FrameId list = PickerList(picker->frameId);
    if (!list)
        return;
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_CLEAR, nullptr, nullptr);
    picker->m_iconCount = largest;
    for (int32_t i = 0; i <= largest; ++i) {
        CtlFrameListItemDesc item{0x1040, i, picker->roster ? GmRosterItemProc : GmAppearancePickerItemProc,
                                  uintptr_t(i)};
        CtlFrameListAddItem(list, &item);
    }
    if (picker->selected <= uint32_t(std::max(largest, 0)) && largest >= 0)
        if (FrameId item = PickerItem(picker->frameId, picker->selected))
            FrameSendMsg(item, GM_PICKER_ITEM_MSG_SELECTED, UiMsgWord(1), nullptr);
}

void PickerRefresh(Picker* picker) {
    if (picker->roster) {
        StyleRosterRefresh(picker->frameId, picker->m_iconCount, &picker->turn);
        return;
    }
    for (int32_t i = 0; i <= picker->m_iconCount; ++i) {
        const FrameId item = PickerItem(picker->frameId, uint32_t(i));
        if (!item)
            continue;
        FrameSendMsg(item, GM_DOLL_MSG_APPEARANCE,
                     UiMsgWord(GmStylistPickerWord(picker->kind, picker->base, uint32_t(i))), nullptr);
        GmDollView view{3, 1};
        FrameSendMsg(item, GM_DOLL_MSG_VIEW, &view, nullptr);
        float turn = 0;
        FrameSendMsg(item, GM_DOLL_MSG_OPACITY, &turn, nullptr);
    }
    TurnRestart(&picker->turn, picker->frameId);
}

void PickerSelect(Picker* picker, uint32_t index) {
    if (FrameId old = PickerItem(picker->frameId, picker->selected))
        FrameSendMsg(old, GM_PICKER_ITEM_MSG_SELECTED, UiMsgWord(0), nullptr);
    picker->selected = index;
    if (FrameId now = PickerItem(picker->frameId, index))
        FrameSendMsg(now, GM_PICKER_ITEM_MSG_SELECTED, UiMsgWord(1), nullptr);
}

void PickerScroll(const Picker* picker) {
    const FrameId view = FrameGetChild(picker->frameId, GM_PICKER_CHILD_ICONS);
    const FrameId list = PickerList(picker->frameId);
    if (!view || !list || !PickerItem(picker->frameId, picker->selected))
        return;
    FrameRect rect{};
    CtlFrameListGetItemRect(list, int32_t(picker->selected), &rect);   // the item exists (checked above)
    CtlViewScrollToRect(view, &rect);
}

void PickerTick(Picker* picker, float dt) {
    TurnStep(&picker->turn, picker->frameId, dt);
    const float value = StyleTurnValue(picker->turn);
    for (int32_t i = 0; i <= picker->m_iconCount; ++i) {
        const FrameId item = PickerItem(picker->frameId, uint32_t(i));
        if (!item)
            continue;
        float turn = picker->roster && !StyleRosterSlotFilled(uint32_t(i)) ? 0 : value;
        FrameSendMsg(item, GM_DOLL_MSG_OPACITY, &turn, nullptr);
    }
}

// ---- Children of the window

FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, uint32_t text, const char16_t* name) {
    CtlBtnCreateParam caption{TextEncodeId(text)};
    return FrameCreate(parent, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&caption), name);
}

FrameId MakeLabel(FrameId parent, int32_t code, uint32_t text, const char16_t* name) {
    CtlTextCreateParam param{TextEncodeId(text)};
    return FrameCreate(parent, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), name);
}

FrameId MakeMlText(FrameId parent, int32_t code, const char16_t* coded, const char16_t* name) {
    CtlTextMlCreateParam param{coded};
    return FrameCreate(parent, 0, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&param), name);
}

// ---- The stylist's preview

struct Preview {
    FrameId frameId;
    GmStyleValues values;
    bool helm;
    StyleTurn turn;
};

void PreviewRefresh(Preview* preview, bool restart) {
    const FrameId frame = preview->frameId;
    const uint32_t mask = GmStyleStatsVisMask();
    uint32_t hidden[2] = {ITEM_EQUIP_SLOTS, ITEM_EQUIP_SLOTS};
    if (!preview->helm) {
        hidden[0] = GmStyleEquipSlotOfType(45);
        hidden[1] = GmStyleEquipSlotOfType(16);
    }
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        if ((slot == 7 && !(mask & 0x20)) || (slot == 8 && !(mask & 0x80)))
            continue;
        const bool empty = slot == hidden[0] || slot == hidden[1];
        GmDollItem item{empty ? 0 : GmStyleEquipped(slot), slot, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_SET_ITEM, &item, nullptr);
    }
    FrameSendMsg(frame, GM_DOLL_MSG_APPEARANCE, UiMsgWord(GmStylistWord(GmStyleAppearance(), preview->values)),
                 nullptr);
    if (restart) {
        float turn = 0;
        FrameSendMsg(frame, GM_DOLL_MSG_OPACITY, &turn, nullptr);
        TurnRestart(&preview->turn, frame);
    }
}

// ---- The window

struct Stylist {
    FrameId frameId;
    GmStyleValues values;
    GmStyleRanges ranges;
    bool waiting;   // the box is up
};

FrameId Child(const Stylist* stylist, int32_t code) { return FrameGetChild(stylist->frameId, code); }

bool SexBoxTicked(const Stylist* stylist) {
    const FrameId box = Child(stylist, STYLIST_CHILD_SEX);
    return box && CtlBtnIsChecked(box);
}

uint32_t CurrentSex(const Stylist* stylist) {
    const uint32_t sex = CharDataAppearanceDecode(PROP_SEX, GmStyleAppearance());
    return SexBoxTicked(stylist) ? sex ^ 1 : sex;
}

void ComputeRanges(Stylist* stylist) {
    const uint32_t word = GmStyleAppearance();
    const uint32_t sex = CurrentSex(stylist);
    stylist->ranges = GmStylistRanges(CharDataAppearanceDecode(PROP_PROFESSION, word), sex);
    const uint32_t maxima[4] = {stylist->ranges.hairStyle, stylist->ranges.hairColor, stylist->ranges.face,
                                stylist->ranges.skin};
    const int32_t pickers[4] = {STYLIST_CHILD_HAIR_STYLE, STYLIST_CHILD_HAIR_COLOR, STYLIST_CHILD_FACE,
                                STYLIST_CHILD_SKIN};
    const uint32_t withSex = (word & ~CharDataAppearanceEncode(PROP_SEX, 1)) | CharDataAppearanceEncode(PROP_SEX, sex);
    for (uint32_t i = 0; i < 4; ++i)
        if (FrameId picker = Child(stylist, pickers[i])) {
            FrameSendMsg(picker, GM_PICKER_MSG_SET_COUNT, UiMsgWord(maxima[i]), nullptr);
            FrameSendMsg(picker, GM_PICKER_MSG_SET_BASE, UiMsgWord(withSex), nullptr);
        }
}

enum class Value { HAIR_STYLE, HAIR_COLOR, FACE, SKIN };

void SetValue(Stylist* stylist, Value which, uint32_t value) {
    struct Row {
        uint32_t GmStyleValues::*field;
        uint32_t GmStyleRanges::*max;
        uint32_t previewMsg;
        int32_t picker;
    };
    static const Row ROWS[] = {
        {&GmStyleValues::hairStyle, &GmStyleRanges::hairStyle, STYLIST_PREVIEW_MSG_HAIR_STYLE, STYLIST_CHILD_HAIR_STYLE},
        {&GmStyleValues::hairColor, &GmStyleRanges::hairColor, STYLIST_PREVIEW_MSG_HAIR_COLOR, STYLIST_CHILD_HAIR_COLOR},
        {&GmStyleValues::face, &GmStyleRanges::face, STYLIST_PREVIEW_MSG_FACE, STYLIST_CHILD_FACE},
        {&GmStyleValues::skin, &GmStyleRanges::skin, STYLIST_PREVIEW_MSG_SKIN, STYLIST_CHILD_SKIN},
    };
    const Row& row = ROWS[uint32_t(which)];
    value = GmStylistWrap(value, stylist->ranges.*row.max);
    stylist->values.*row.field = value;
    if (FrameId preview = Child(stylist, STYLIST_CHILD_PREVIEW))
        FrameSendMsg(preview, row.previewMsg, UiMsgWord(value), nullptr);
    if (FrameId picker = Child(stylist, row.picker))
        FrameSendMsg(picker, GM_PICKER_MSG_SELECT, UiMsgWord(value), nullptr);
}

void SetSize(Stylist* stylist, uint32_t value, bool force) {
    value = GmStylistWrap(value, SIZE_MAX_VALUE);
    if (!force && value == stylist->values.size)
        return;
    stylist->values.size = value;
    if (FrameId preview = Child(stylist, STYLIST_CHILD_PREVIEW))
        FrameSendMsg(preview, STYLIST_PREVIEW_MSG_SIZE, UiMsgWord(value), nullptr);
    if (FrameId slider = Child(stylist, STYLIST_CHILD_SIZE))
        CtlSliderSetValue(slider, int32_t(value));
}

void SetAll(Stylist* stylist, const GmStyleValues& values) {
    SetValue(stylist, Value::HAIR_STYLE, values.hairStyle);
    SetValue(stylist, Value::HAIR_COLOR, values.hairColor);
    SetValue(stylist, Value::FACE, values.face);
    SetValue(stylist, Value::SKIN, values.skin);
    SetSize(stylist, values.size, true);
}

GmStyleValues CurrentValues() {
    const uint32_t word = GmStyleAppearance();
    return {CharDataAppearanceDecode(PROP_HAIR_STYLE, word), CharDataAppearanceDecode(PROP_HAIR_COLOR, word),
            CharDataAppearanceDecode(PROP_SKIN, word), CharDataAppearanceDecode(PROP_FACE, word),
            (CharDataAppearanceDecode(PROP_SIZE, word) + SIZE_BIAS) & 0xF, false};
}

bool Changed(const Stylist* stylist) {
    if (SexBoxTicked(stylist))
        return true;
    const GmStyleValues now = CurrentValues();
    const GmStyleValues& v = stylist->values;
    return v.face != now.face || v.hairColor != now.hairColor || v.hairStyle != now.hairStyle || v.skin != now.skin ||
           v.size != now.size;
}

void UpdateCost(Stylist* stylist) {
    const bool changed = Changed(stylist);
    if (FrameId cost = Child(stylist, STYLIST_CHILD_COST)) {
        FrameShow(cost, changed);
        if (changed) {
            const bool sexCost = SexBoxTicked(stylist) || (!GmStyleFeatureAvailable(STYLIST_FEATURE_STYLE) &&
                                                            GmStyleFeatureAvailable(STYLIST_FEATURE_SEX));
            CtlTextMlSetCodedText(cost, TextEncodeId(sexCost ? 87542 : 87541));
        }
    }
    if (FrameId apply = Child(stylist, STYLIST_CHILD_APPLY))
        FrameEnable(apply, changed && !stylist->waiting);
}

void StylistCreate(Stylist* stylist) {
    const FrameId frame = stylist->frameId;
    MakeButton(frame, CTL_BTN_STYLE_CHECK | 0x100, STYLIST_CHILD_SEX, 84439, u"CheckboxGender");
    MakeButton(frame, CTL_BTN_STYLE_CHECK | 0x100, STYLIST_CHILD_HELM, 84440, u"CheckboxHelm");
    MakeButton(frame, 0x20000, STYLIST_CHILD_APPLY, 87740, u"Apply");
    MakeButton(frame, 0x20000, STYLIST_CHILD_CANCEL, 24, u"Cancel");
    MakeButton(frame, 0x20000, STYLIST_CHILD_RANDOM, 34, u"Random");
    FrameCreate(frame, 0x1040, STYLIST_CHILD_PREVIEW, GmStylistPreviewProc, 0, u"Preview");
    MakeLabel(frame, STYLIST_CHILD_FACE_LABEL, 84436, u"FaceLabel");
    MakeLabel(frame, STYLIST_CHILD_STYLE_LABEL, 84434, u"StyleLabel");
    MakeLabel(frame, STYLIST_CHILD_COLOR_LABEL, 84435, u"ColorLabel");
    MakeLabel(frame, STYLIST_CHILD_SCALE_LABEL, 84438, u"ScaleLabel");
    // The form names the skin colour's label with the scale label's code.
    MakeLabel(frame, STYLIST_CHILD_SCALE_LABEL, 84437, u"SkinColorLabel");
    const uint32_t style = GmStyleFeatureAvailable(STYLIST_FEATURE_STYLE);
    const uint32_t sex = GmStyleFeatureAvailable(STYLIST_FEATURE_SEX);
    MakeMlText(frame, STYLIST_CHILD_INFO,
               style || sex ? TextEncode(87540, TEXT_PARAM_NUMBER_FIRST, style, TEXT_PARAM_NUMBER_FIRST + 1, sex, 0)
                            : TextEncodeId(87739),
               u"InfoText");
    if (FrameId cost = MakeMlText(frame, STYLIST_CHILD_COST, TextEncodeId(87541), u"CostText"))
        FrameShow(cost, 0);
    const struct {
        int32_t code;
        uint32_t kind;
        const char16_t* name;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE, PROP_HAIR_STYLE, u"HairStylePicker"},
                   {STYLIST_CHILD_HAIR_COLOR, PROP_HAIR_COLOR, u"HairColorPicker"},
                   {STYLIST_CHILD_FACE, PROP_FACE, u"FacePicker"},
                   {STYLIST_CHILD_SKIN, PROP_SKIN, u"SkinColorPicker"}};
    for (const auto& p : pickers)
        if (FrameId picker = FrameCreate(frame, 0, p.code, GmAppearancePickerProc, 0, p.name))
            FrameSendMsg(picker, GM_PICKER_MSG_SET_KIND, UiMsgWord(p.kind), nullptr);
    if (FrameId slider = FrameCreate(frame, 0, STYLIST_CHILD_SIZE, UiCtlSliderProc, 0, u"SizeSlider"))
        CtlSliderSetRange(slider, 0, int32_t(SIZE_MAX_VALUE));
    stylist->values = CurrentValues();
    if (FrameId preview = Child(stylist, STYLIST_CHILD_PREVIEW))
        FrameSendMsg(preview, STYLIST_PREVIEW_MSG_SEX_CHANGE, UiMsgWord(0), nullptr);
    ComputeRanges(stylist);
    // A value the tables have no choice for is shown as the first choice,
    // never as an index past them.
    const GmStyleRanges& r = stylist->ranges;
    GmStyleValues& v = stylist->values;
    for (auto [value, max] : {std::pair{&v.hairStyle, r.hairStyle}, std::pair{&v.hairColor, r.hairColor},
                              std::pair{&v.face, r.face}, std::pair{&v.skin, r.skin}})
        if (*value > max)
            *value = 0;
    SetAll(stylist, stylist->values);
    UpdateCost(stylist);
    for (int32_t code : {STYLIST_CHILD_HAIR_STYLE, STYLIST_CHILD_HAIR_COLOR, STYLIST_CHILD_FACE, STYLIST_CHILD_SKIN})
        if (FrameId picker = Child(stylist, code))
            FrameSendMsg(picker, GM_PICKER_MSG_SCROLL, nullptr, nullptr);
}

void SexClicked(Stylist* stylist) {
    const bool ticked = SexBoxTicked(stylist);
    if (FrameId preview = Child(stylist, STYLIST_CHILD_PREVIEW))
        FrameSendMsg(preview, STYLIST_PREVIEW_MSG_SEX_CHANGE, UiMsgWord(ticked), nullptr);
    ComputeRanges(stylist);
    SetAll(stylist, stylist->values);
    UpdateCost(stylist);
    const GmStyleValues now = CurrentValues();
    const uint32_t word =
        GmStylistWord(GmStyleAppearance(), {now.hairStyle, now.hairColor, now.skin, now.face, SIZE_BIAS, ticked});
    for (int32_t code : {STYLIST_CHILD_HAIR_STYLE, STYLIST_CHILD_HAIR_COLOR, STYLIST_CHILD_FACE, STYLIST_CHILD_SKIN})
        if (FrameId picker = Child(stylist, code))
            FrameSendMsg(picker, GM_PICKER_MSG_SET_BASE, UiMsgWord(word), nullptr);
}

void RandomClicked(Stylist* stylist) {
    const uint32_t word = GmStyleAppearance();
    const uint32_t profession = CharDataAppearanceDecode(PROP_PROFESSION, word);
    const uint32_t sex = CurrentSex(stylist);
    uint32_t counts[4] = {};   // face, hair colour, hair style, skin
    const uint32_t props[4] = {PROP_FACE, PROP_HAIR_COLOR, PROP_HAIR_STYLE, PROP_SKIN};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CAMPAIGNS; ++chapter)
            counts[i] += ConstCharGetAppearanceCount(props[i], chapter, profession, sex);
    auto pick = [](uint32_t count) { return count ? GmStyleRandom() % count : 0u; };
    SetValue(stylist, Value::FACE, pick(counts[0]));
    SetValue(stylist, Value::HAIR_COLOR, pick(counts[1]));
    SetValue(stylist, Value::HAIR_STYLE, pick(counts[2]));
    SetValue(stylist, Value::SKIN, pick(counts[3]));
    UpdateCost(stylist);
}

uint32_t ApplyFeature(const Stylist* stylist) {
    return SexBoxTicked(stylist) || !GmStyleFeatureAvailable(STYLIST_FEATURE_STYLE) ? STYLIST_FEATURE_SEX
                                                                                    : STYLIST_FEATURE_STYLE;
}

void ApplyClicked(Stylist* stylist) {
    if (stylist->waiting || Child(stylist, STYLIST_CHILD_BOX) || !Changed(stylist))
        return;
    const uint32_t feature = ApplyFeature(stylist);
    const bool asks = GmStyleFeatureAvailable(feature) || GmStyleIsGameMaster();
    const FrameId box = FrameCreate(stylist->frameId, asks ? 0x254000 : 0x88000, STYLIST_CHILD_BOX, UiDlgMsgProc, 0,
                                    nullptr);
    if (!box)
        return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    if (asks) {
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     const_cast<char16_t*>(TextEncodeId(feature == STYLIST_FEATURE_STYLE ? 87543 : 87544)), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(25)), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(26)), nullptr);
    } else {
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(87741)), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN5_TEXT, const_cast<char16_t*>(TextEncodeId(23)), nullptr);
    }
    stylist->waiting = true;
    UpdateCost(stylist);
}

void Confirmed(Stylist* stylist) {
    GmStyleValues values = stylist->values;
    values.sexChange = SexBoxTicked(stylist);
    GmStyleSendAppearance(GmStylistWord(GmStyleAppearance(), values));
    GmStylePlaySound(STYLIST_APPLY_SOUND);
    FrameDestroy(stylist->frameId);
}

}  // namespace

// ---- Pure rules

uint32_t GmStylistWord(uint32_t current, const GmStyleValues& v) {
    auto set = [&current](uint32_t prop, uint32_t value) {
        current = (current & ~CharDataAppearanceEncode(prop, 0xFFFFFFFF)) | CharDataAppearanceEncode(prop, value);
    };
    if (v.hairStyle < 64)
        set(PROP_HAIR_STYLE, v.hairStyle);
    if (v.hairColor < 32)
        set(PROP_HAIR_COLOR, v.hairColor);
    if (v.skin < 32)
        set(PROP_SKIN, v.skin);
    if (v.face < 32)
        set(PROP_FACE, v.face);
    if (v.size <= SIZE_MAX_VALUE)
        set(PROP_SIZE, (v.size - SIZE_BIAS) & 0xF);
    if (v.sexChange)
        set(PROP_SEX, CharDataAppearanceDecode(PROP_SEX, current) ^ 1);
    return current;
}

uint32_t GmStylistWrap(uint32_t value, uint32_t max) {
    if (value == max + 1)
        return 0;
    if (value > max + 1)
        return max;
    return value;
}

uint32_t GmStylistHairColorStyle(uint32_t profession, uint32_t sex, uint32_t style) {
    for (const HairSubstitute& row : HAIR_SUBSTITUTES)
        if (row.profession == profession && row.sex == sex && row.style == style)
            return row.substitute;
    return style;
}

uint32_t GmStylistPickerWord(uint32_t kind, uint32_t base, uint32_t index) {
    auto set = [&base](uint32_t prop, uint32_t value) {
        base = (base & ~CharDataAppearanceEncode(prop, 0xFFFFFFFF)) | CharDataAppearanceEncode(prop, value);
    };
    switch (kind) {
    case PROP_FACE:
        if (index < 32)
            set(PROP_FACE, index);
        break;
    case PROP_HAIR_COLOR:
        if (index < 32)
            set(PROP_HAIR_COLOR, index);
        set(PROP_HAIR_STYLE,
            GmStylistHairColorStyle(CharDataAppearanceDecode(PROP_PROFESSION, base),
                                    CharDataAppearanceDecode(PROP_SEX, base),
                                    CharDataAppearanceDecode(PROP_HAIR_STYLE, base)));
        break;
    case PROP_HAIR_STYLE:
        if (index < 64)
            set(PROP_HAIR_STYLE, index);
        break;
    case PROP_SKIN:
        if (index < 32)
            set(PROP_SKIN, index);
        break;
    default:
        break;
    }
    return base;
}

GmStyleRanges GmStylistRanges(uint32_t profession, uint32_t sex) {
    uint32_t faces = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CAMPAIGNS; ++chapter)
        faces += ConstCharGetAppearanceCount(PROP_FACE, chapter, profession, sex);
    // A profession the tables do not know has one choice of each: the first.
    auto largest = [](uint32_t count) { return count ? count - 1 : 0u; };
    return {largest(faces), largest(ConstCharProperty2ValueCount(profession, sex)),
            largest(ConstCharHairColorValueCount(profession)), largest(ConstCharSkinColorValueCount(profession))};
}

float StyleTurnValue(const StyleTurn& turn) {
    const float t = turn.duration > 0 ? turn.elapsed / turn.duration : 1.0f;
    return turn.start + t * (turn.end - turn.start);
}

void StyleTurnRestart(StyleTurn* turn, FrameId frame) { TurnRestart(turn, frame); }

bool StyleTurnStep(StyleTurn* turn, FrameId frame, float dt) { return TurnStep(turn, frame, dt); }

// ---- Flow layout

void FrameFlowArrange(const TArray<FrameId>* items, const FrameMsgSize* size) {
    if (!items || !size || !items->Count())
        return;
    FrameRect rect{0, 0, size->width, size->height};
    for (uint32_t i = 0; i < items->Count(); ++i) {
        FrameMarginsParams params;
        FramePlaceMargins((*items)[i], FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X, &rect,
                          &params);
    }
}

void FrameFlowMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    if (!measure || !measure->size)
        return;
    FrameSize occupied{0, 0};
    if (items) {
        FrameRect rect{0, 0, measure->width, measure->height};
        for (uint32_t i = 0; i < items->Count(); ++i) {
            FrameMarginsParams params;
            FramePlaceMarginsOccupied((*items)[i], FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X,
                                      &rect, &occupied, &params);
        }
    }
    *measure->size = occupied;
}

// ---- Procedures

int32_t StylePickerProc(const FrameMsgHdr* hdr, void* msg, void* out, bool roster) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* picker = new Picker{frame, 0, 0, 0, -1, {1, 1, 0, 1}, roster};
        *hdr->param = reinterpret_cast<uintptr_t>(picker);
        if (FrameId view = FrameCreate(frame, 0xA000, GM_PICKER_CHILD_ICONS, UiCtlViewProc, 0, u"Icons")) {
            const CtlViewPageDesc page{0, CtlFrameListProc, 0};
            CtlViewSetPage(view, &page);
            if (FrameId list = CtlViewGetPage(view)) {
                FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC,
                             reinterpret_cast<void*>(&FrameFlowArrange), nullptr);
                FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_MEASURE_PROC,
                             reinterpret_cast<void*>(&FrameFlowMeasure), nullptr);
            }
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Picker>(hdr);
        return 0;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        if (FrameId view = FrameGetChild(frame, GM_PICKER_CHILD_ICONS))
            FrameSetRect(view, {0, 0}, {size->width, size->height});
        return 0;
    }
    case GM_PICKER_MSG_SET_BASE:
        if (!roster) {
            Picker* picker = GmHeroRecord<Picker>(hdr);
            picker->base = uint32_t(reinterpret_cast<uintptr_t>(msg));
            PickerRefresh(picker);
        } else {
            PickerRefresh(GmHeroRecord<Picker>(hdr));
        }
        return 0;
    case GM_PICKER_MSG_SELECT:
        PickerSelect(GmHeroRecord<Picker>(hdr), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_PICKER_MSG_SET_COUNT: {
        Picker* picker = GmHeroRecord<Picker>(hdr);
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(msg));
        // The roster counts its slots; the stylist gives its largest index.
        const int32_t largest = roster ? int32_t(std::min(value, ROSTER_SLOTS)) - 1 : int32_t(std::min(value, 63u));
        PickerRebuild(picker, largest);
        return 0;
    }
    case GM_PICKER_MSG_SET_KIND: {
        Picker* picker = GmHeroRecord<Picker>(hdr);
        if (!roster)
            picker->kind = uint32_t(reinterpret_cast<uintptr_t>(msg));
        PickerRefresh(picker);
        return 0;
    }
    case GM_PICKER_MSG_SCROLL:
        if (roster)
            break;
        PickerRefresh(GmHeroRecord<Picker>(hdr));
        PickerScroll(GmHeroRecord<Picker>(hdr));
        return 0;
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(msg);
        if (timer && timer->code == TIMER_TURN)
            PickerTick(GmHeroRecord<Picker>(hdr), timer->elapsed);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        // The list passes its items' clicks on as its own notification.
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        const FrameNotifyMsg* item = notify;
        if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && notify->param)
            item = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
        if (item->notifyId == GM_PICKER_NOTIFY_CLICKED) {
            const Picker* picker = GmHeroRecord<Picker>(hdr);
            const auto index = uint32_t(item->param);
            if (picker->m_iconCount >= 0 && index <= uint32_t(picker->m_iconCount))
                FrameNotifyParent(frame, GM_PICKER_NOTIFY_CLICKED, index, nullptr);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAppearancePickerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return StylePickerProc(hdr, msg, out, false);
}

int32_t StylePickerItemProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t pose) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = GmViewProcOrPlaceholder("GmDollProc");
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const uintptr_t index = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        FrameSetUserData(frame, uint32_t(index));
        FrameCallBaseProc(hdr, msg, out);
        GmDollBackdropColor colour{{0x10, 0x00, 0x60, 0xFF}, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKDROP_COLOR, &colour, nullptr);
        GmDollCamera camera{0, 0, pose};
        FrameSendMsg(frame, GM_DOLL_MSG_CAMERA, &camera, nullptr);
        FrameSetSize(frame, {float(GM_PICKER_ITEM_SIZE), float(GM_PICKER_ITEM_SIZE)});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (measure && measure->size)
            *measure->size = {float(GM_PICKER_ITEM_SIZE), float(GM_PICKER_ITEM_SIZE)};
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse && mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(frame, GM_PICKER_NOTIFY_CLICKED, FrameGetUserData(frame), nullptr);
        return 0;
    }
    case GM_PICKER_ITEM_MSG_SELECTED: {
        const bool selected = reinterpret_cast<uintptr_t>(msg) != 0;
        GmDollBackdropColor colour{};
        if (selected)
            colour = {{0xF0, 0xD0, 0x50, 0xFF}, 0};
        else
            colour = {{0x10, 0x00, 0x60, 0xFF}, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKDROP_COLOR, &colour, nullptr);
        FrameSendMsg(frame, GM_DOLL_MSG_SELECTED, UiMsgWord(selected), nullptr);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAppearancePickerItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return StylePickerItemProc(hdr, msg, out, 14);
}

int32_t GmStylistPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = GmViewProcOrPlaceholder("GmDollProc");
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        FrameCallBaseProc(hdr, msg, out);
        auto* preview = new Preview{frame, {NONE, NONE, NONE, NONE, NONE, false}, false, {1, 1, 0, 1}};
        *hdr->param = reinterpret_cast<uintptr_t>(preview);
        FrameAddClass(frame, UiCtlBackgroundProc, 1);
        GmDollBackdropColor colour{{0x80, 0x80, 0x80, 0xFF}, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKDROP_COLOR, &colour, nullptr);
        GmDollCamera camera{1, 1, 3};
        FrameSendMsg(frame, GM_DOLL_MSG_CAMERA, &camera, nullptr);
        GmDollView view{3, 1};
        FrameSendMsg(frame, GM_DOLL_MSG_VIEW, &view, nullptr);
        FrameSetMouseFlags(frame, 9, 0);
        FrameSubscribeMsg(frame, UI_MSG_ITEM_EQUIPPED);
        FrameSubscribeMsg(frame, UI_MSG_ITEM_UNEQUIPPED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Preview>(hdr);
        break;
    case STYLIST_PREVIEW_MSG_FACE:
    case STYLIST_PREVIEW_MSG_SEX_CHANGE:
    case STYLIST_PREVIEW_MSG_HAIR_COLOR:
    case STYLIST_PREVIEW_MSG_HAIR_STYLE:
    case STYLIST_PREVIEW_MSG_SIZE:
    case STYLIST_PREVIEW_MSG_SKIN:
    case STYLIST_PREVIEW_MSG_HELM: {
        Preview* preview = GmHeroRecord<Preview>(hdr);
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(msg));
        switch (hdr->msgId) {
        case STYLIST_PREVIEW_MSG_FACE: preview->values.face = value; break;
        case STYLIST_PREVIEW_MSG_SEX_CHANGE: preview->values.sexChange = value != 0; break;
        case STYLIST_PREVIEW_MSG_HAIR_COLOR: preview->values.hairColor = value; break;
        case STYLIST_PREVIEW_MSG_HAIR_STYLE: preview->values.hairStyle = value; break;
        case STYLIST_PREVIEW_MSG_SIZE: preview->values.size = value; break;
        case STYLIST_PREVIEW_MSG_SKIN: preview->values.skin = value; break;
        default: preview->helm = value != 0; break;
        }
        PreviewRefresh(preview, hdr->msgId != STYLIST_PREVIEW_MSG_SIZE);
        return 0;
    }
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED:
        PreviewRefresh(GmHeroRecord<Preview>(hdr), true);
        return 0;
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(msg);
        if (timer && timer->code == TIMER_TURN) {
            Preview* preview = GmHeroRecord<Preview>(hdr);
            TurnStep(&preview->turn, frame, timer->elapsed);
            float value = StyleTurnValue(preview->turn);
            FrameSendMsg(frame, GM_DOLL_MSG_OPACITY, &value, nullptr);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmHairStyleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* stylist = new Stylist{frame, {}, {}, false};
        *hdr->param = reinterpret_cast<uintptr_t>(stylist);
        StylistCreate(stylist);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Stylist>(hdr);
        break;
    case FRAME_MSG_SIZE:
        StyleLayoutStylist(frame, *static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        Stylist* stylist = GmHeroRecord<Stylist>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        const auto value = uint32_t(notify->param);
        switch (notify->childCode) {
        case STYLIST_CHILD_HAIR_STYLE:
        case STYLIST_CHILD_HAIR_COLOR:
        case STYLIST_CHILD_FACE:
        case STYLIST_CHILD_SKIN:
            if (notify->notifyId == GM_PICKER_NOTIFY_CLICKED && !stylist->waiting) {
                const Value which = notify->childCode == STYLIST_CHILD_HAIR_STYLE   ? Value::HAIR_STYLE
                                    : notify->childCode == STYLIST_CHILD_HAIR_COLOR ? Value::HAIR_COLOR
                                    : notify->childCode == STYLIST_CHILD_FACE       ? Value::FACE
                                                                                    : Value::SKIN;
                SetValue(stylist, which, value);
                UpdateCost(stylist);
            }
            return 0;
        case STYLIST_CHILD_SIZE:
            if ((notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED || notify->notifyId == CTL_SLIDER_NOTIFY_RELEASED) &&
                !stylist->waiting) {
                SetSize(stylist, value, false);
                UpdateCost(stylist);
            }
            return 0;
        case STYLIST_CHILD_SEX:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                SexClicked(stylist);
            return 0;
        case STYLIST_CHILD_HELM:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                if (FrameId preview = Child(stylist, STYLIST_CHILD_PREVIEW))
                    FrameSendMsg(preview, STYLIST_PREVIEW_MSG_HELM,
                                 UiMsgWord(CtlBtnIsChecked(Child(stylist, STYLIST_CHILD_HELM))), nullptr);
            return 0;
        case STYLIST_CHILD_RANDOM:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && !stylist->waiting)
                RandomClicked(stylist);
            return 0;
        case STYLIST_CHILD_APPLY:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                ApplyClicked(stylist);
            return 0;
        case STYLIST_CHILD_CANCEL:
            // Not while the box asks: its answer decides.
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && !stylist->waiting)
                FrameDestroy(frame);
            return 0;
        case STYLIST_CHILD_BOX:
            // The box closes itself after any of its buttons.
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN6) {
                Confirmed(stylist);
                return 0;
            }
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN4 || notify->notifyId == DLG_MSG_NOTIFY_BTN5) {
                stylist->waiting = false;
                UpdateCost(stylist);
            }
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
