// The mercenary roster: the account's mercenary slots as a row of dolls,
// the selected slot's preview, creating a mercenary of the character's look
// with a chatter style, and dismissing one after its name was typed.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/gametable.h"
#include "game/item/itemui.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/heroes/gmstyle.h"
#include "ui/game/heroes/gmstyle_internal.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <string>

namespace {

// Runs a window whose frames keep their state in heap records, allocated on create and freed on
// destroy. Slot contents are not cached: SlotMercenary asks the hero world's heroData callback
// again whenever a doll, a button or a click needs them. Select is the hub: it stores the chosen
// slot, tells the preview and the picker, and decides which controls show. Creating and dismissing
// go through optional world callbacks, each followed by Refresh, which redraws from whatever
// heroData then reports. The name dialog works on its own and answers its parent by notification.
constexpr uint32_t CHATTER_TEXTS[ROSTER_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                                      93847, 93863, 93879, 93927, 93943, 93895, 93911};
// Text whose only content is its argument; Select uses it to show a bare mercenary name.
constexpr TextStringId TEXT_ARGUMENT_ALONE = 8;
// Longest name, in UTF-16 units, that the confirmation keeps. The normalizing buffers are four
// times this plus a terminator, 81 units.
constexpr uint32_t NAME_MAX = 20;
constexpr uint32_t DOLL_VIEW_ROSTER = 6;
// Dye sent in place of a missing one when SendItems is called with smallDye.
constexpr uint32_t SMALL_DYE = 43;

// The hero of a slot, or 0 when the game data has none.
uint32_t SlotHero(uint32_t slot) { return slot < ROSTER_SLOTS ? ConstMercenaryGetHero(slot) : 0; }

// Clears the output first, so a caller sees an empty record and not stale data when this returns
// false. It fails when the slot is out of range, has no hero, the world has no heroData callback,
// or the callback itself refuses.
bool SlotData(uint32_t slot, CharCliHeroData* out) {
    *out = CharCliHeroData{};
    const uint32_t hero = SlotHero(slot);
    const GmHeroWorld& world = GmHeroGetWorld();
    return hero && world.heroData && world.heroData(hero, out);
}

// The mercenary of a slot: its record when the slot holds one.
bool SlotMercenary(uint32_t slot, CharCliHeroData* out) { return SlotData(slot, out) && out->mercenary; }

// The name field may fill its whole array with no terminator, so the search stops at
// CHAR_HERO_NAME_MAX and does not rely on a zero being there.
std::u16string HeroName(const CharCliHeroData& data) {
    const auto* end = std::find(data.name, data.name + CHAR_HERO_NAME_MAX, u'\0');
    return std::u16string(data.name, end);
}

// Each equipment word packs the item in its low 16 bits and the dye in its high 16 bits. For
// example 0x0005001A sends item 0x1A with dye 5. A plain 0x1A has no dye, so it goes out with dye
// 43 when smallDye is set and with dye 0 otherwise.
void SendItems(FrameId doll, const CharCliHeroData& data, bool smallDye) {
    for (uint32_t i = 0; i < CHAR_HERO_EQUIP_SLOTS; ++i) {
        const uint32_t word = data.equipment[i];
        // A zero item half means an empty slot, even if dye bits are set. Nothing is sent for it,
        // so this function cannot clear what a doll already wears.
        if (!(word & 0xFFFF))
            continue;
        const uint32_t dye = smallDye && word < 0x10000 ? SMALL_DYE : word >> 16;
        GmDollAnimation item{word & 0xFFFF, dye, data.colours[i]};
        FrameSendMsg(doll, GM_DOLL_MSG_ANIMATION, &item, nullptr);
    }
}

// ---- The preview

struct RosterPreview {
    FrameId frameId;
    uint32_t slot;
    // Fade state: restarted by each refresh, advanced by the preview's timer and sent to the doll
    // as its opacity.
    StyleTurn turn;
};

// Shows the slot's mercenary when it is filled. An empty slot shows the look and equipment
// currently held by the style code instead, as a picture of what would be created.
void RosterPreviewRefresh(RosterPreview* preview) {
    const FrameId frame = preview->frameId;
    FrameSendMsg(frame, GM_DOLL_MSG_SHOW_COMPOSITE, nullptr, nullptr);
    CharCliHeroData data{};
    if (SlotMercenary(preview->slot, &data)) {
        FrameSendMsg(frame, GM_DOLL_MSG_APPEARANCE, UiMsgWord(data.mercenary), nullptr);
        // Empty every doll slot first. SendItems skips empty equipment words, so pieces set while
        // an empty slot was previewed could otherwise stay on the mercenary.
        for (uint32_t slot = 0; slot < GM_DOLL_SLOTS; ++slot) {
            GmDollItem item{0, slot, 0};
            FrameSendMsg(frame, GM_DOLL_MSG_SET_ITEM, &item, nullptr);
        }
        SendItems(frame, data, true);
    } else {
        FrameSendMsg(frame, GM_DOLL_MSG_APPEARANCE, UiMsgWord(GmStyleAppearance()), nullptr);
        const uint32_t mask = GmStyleStatsVisMask();
        for (uint32_t slot = 2; slot < GM_DOLL_SLOTS; ++slot) {
            // Slots 7 and 8 are sent only when their visibility bits, 0x10 and 0x40, are set in
            // the mask. A mask of 0x10 sends slot 7 and skips slot 8.
            if ((slot == 7 && !(mask & 0x10)) || (slot == 8 && !(mask & 0x40)))
                continue;
            GmDollItem item{GmStyleEquipped(slot), slot, 0};
            FrameSendMsg(frame, GM_DOLL_MSG_SET_ITEM, &item, nullptr);
        }
    }
    // Start fully at zero opacity; the timer then raises it through the restarted turn, so a
    // changed doll does not appear at full strength for a moment.
    float turn = 0;
    FrameSendMsg(frame, GM_DOLL_MSG_OPACITY, &turn, nullptr);
    StyleTurnRestart(&preview->turn, frame);
}

// ---- The window

struct Roster {
    FrameId frameId;
    // Slot index, or -1 until the first Select. Handlers test for a negative value before
    // converting it to unsigned.
    int32_t selected;
    // Index into CHATTER_TEXTS, not a text id. This index is what mercenaryCreate receives.
    uint32_t m_chatter;
    // Number of usable slots, at most ROSTER_SLOTS. Zero is possible, and Select then treats the
    // roster as having nowhere to create.
    uint32_t slots;
};

FrameId Child(const Roster* roster, int32_t code) { return FrameGetChild(roster->frameId, code); }

// Visibility and enabling change together, so a hidden control is also disabled. A missing child
// is skipped.
void Show(const Roster* roster, int32_t code, bool shown) {
    if (FrameId child = Child(roster, code)) {
        FrameShow(child, shown);
        FrameEnable(child, shown);
    }
}

void SetInfo(const Roster* roster, const char16_t* coded) {
    if (FrameId info = Child(roster, ROSTER_CHILD_INFO))
        CtlTextMlSetCodedText(info, coded);
}

void SetChatterText(const Roster* roster) {
    if (FrameId cost = Child(roster, ROSTER_CHILD_COST))
        CtlTextMlSetCodedText(cost, TextEncodeId(GmRosterChatterText(roster->m_chatter)));
}

// A mercenary of the player's own name already stands in a used slot.
bool OwnMercenaryExists(const Roster* roster) {
    const GmHeroWorld& world = GmHeroGetWorld();
    // With no callback or an empty player name there is nothing to compare, and the answer is
    // false, which leaves creation allowed.
    const char16_t* own = world.playerName ? world.playerName() : nullptr;
    if (!own || !*own)
        return false;
    for (uint32_t slot = 0; slot < roster->slots; ++slot) {
        CharCliHeroData data{};
        if (SlotMercenary(slot, &data) && HeroName(data) == own)
            return true;
    }
    return false;
}

// Brings the whole window in line with one slot. A filled slot shows its name, enables Apply
// (which starts the dismissal) and hides the creation controls. An empty slot disables Apply and
// offers creation, unless a mercenary of the player's name exists already.
void Select(Roster* roster, uint32_t slot) {
    // An index past the end falls back to slot 0. With no slots at all, selected still becomes 0,
    // which is why the lookup below also tests roster->slots.
    if (slot >= roster->slots)
        slot = 0;
    roster->selected = int32_t(slot);
    // The slot number travels in the message pointer itself; the receiver casts it back and must
    // not dereference it.
    if (FrameId preview = Child(roster, ROSTER_CHILD_PREVIEW))
        FrameSendMsg(preview, GM_PICKER_MSG_SELECT, UiMsgWord(slot), nullptr);
    if (FrameId picker = Child(roster, ROSTER_CHILD_PICKER))
        FrameSendMsg(picker, GM_PICKER_MSG_SELECT, UiMsgWord(slot), nullptr);
    CharCliHeroData data{};
    if (roster->slots && SlotMercenary(slot, &data)) {
        const std::u16string name = HeroName(data);
        SetInfo(roster, TextEncode(TEXT_ARGUMENT_ALONE, TEXT_PARAM_LITERAL_FIRST, name.c_str(), 0));
        if (FrameId apply = Child(roster, ROSTER_CHILD_APPLY))
            FrameEnable(apply, 1);
        for (int32_t code : {ROSTER_CHILD_RANDOM, ROSTER_CHILD_CHATTER, ROSTER_CHILD_COST})
            Show(roster, code, false);
        return;
    }
    if (FrameId apply = Child(roster, ROSTER_CHILD_APPLY))
        FrameEnable(apply, 0);
    // Having no slots is handled like already owning one: text 93733 appears and the creation
    // controls stay hidden.
    const bool own = !roster->slots || OwnMercenaryExists(roster);
    SetInfo(roster, TextEncodeId(own ? 93733 : 93734));
    for (int32_t code : {ROSTER_CHILD_RANDOM, ROSTER_CHILD_CHATTER, ROSTER_CHILD_COST})
        Show(roster, code, !own);
}

// Called after a create or dismiss request. The picker gets SET_KIND before Select puts the
// selection back and works out the buttons again. A selection of -1 becomes slot 0.
void Refresh(Roster* roster) {
    const uint32_t slot = uint32_t(std::max(roster->selected, 0));
    if (FrameId preview = Child(roster, ROSTER_CHILD_PREVIEW))
        FrameSendMsg(preview, GM_PICKER_MSG_SELECT, UiMsgWord(slot), nullptr);
    if (FrameId picker = Child(roster, ROSTER_CHILD_PICKER))
        FrameSendMsg(picker, GM_PICKER_MSG_SET_KIND, nullptr, nullptr);
    Select(roster, slot);
}

// Order matters here: the children must exist before Select and SetChatterText, which look them up
// by code, and the slot count must be set before Select, which checks the index against it.
void RosterCreate(Roster* roster) {
    const FrameId frame = roster->frameId;
    auto button = [frame](uint32_t styles, int32_t code, uint32_t text, const char16_t* name) {
        // The caption lives on this lambda's stack, so the pointer given to FrameCreate is good
        // only during that call.
        CtlBtnCreateParam caption{TextEncodeId(text)};
        return FrameCreate(frame, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&caption), name);
    };
    auto mlText = [frame](int32_t code, const char16_t* name) {
        CtlTextMlCreateParam param{nullptr};
        return FrameCreate(frame, 0, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&param), name);
    };
    button(0x20000, ROSTER_CHILD_APPLY, 93651, u"Apply");
    button(0x20000, ROSTER_CHILD_CANCEL, 24, u"Cancel");
    if (FrameId spinner = FrameCreate(frame, 0x8000, ROSTER_CHILD_CHATTER, UiCtlScrollProc, 0, u"SpinnerChatter")) {
        // The range does not have to match the number of chatter styles: the parent reacts only to
        // the line-step notifications and keeps the style index itself.
        CtlScrollRange range{0, 10};
        FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    }
    button(0x20000, ROSTER_CHILD_RANDOM, 93650, u"Random");
    FrameCreate(frame, 0x1040, ROSTER_CHILD_PREVIEW, GmRosterPreviewProc, 0, u"Preview");
    mlText(ROSTER_CHILD_INFO, u"InfoText");
    mlText(ROSTER_CHILD_COST, u"CostText");
    FrameCreate(frame, 0, ROSTER_CHILD_PICKER, GmRosterPickerProc, 0, u"RosterPicker");
    // Each feature's count is capped before it is added, which keeps the sum small, and the total
    // is capped again so that no slot index reaches ROSTER_SLOTS.
    uint32_t count = 0;
    for (uint32_t feature : ROSTER_FEATURES)
        count += std::min(GmStyleFeatureCount(feature), ROSTER_SLOTS);
    roster->slots = std::min(count, ROSTER_SLOTS);
    if (FrameId picker = Child(roster, ROSTER_CHILD_PICKER))
        FrameSendMsg(picker, GM_PICKER_MSG_SET_COUNT, UiMsgWord(roster->slots), nullptr);
    Select(roster, 0);
    roster->m_chatter = 0;
    SetChatterText(roster);
    if (FrameId picker = Child(roster, ROSTER_CHILD_PICKER))
        FrameSendMsg(picker, GM_PICKER_MSG_SET_KIND, nullptr, nullptr);
}

// Only opens the confirmation; the dismissal itself happens when that dialog notifies OK. It does
// nothing for an empty slot or while a confirmation is already open, so a second click does not
// stack another dialog.
void Dismiss(Roster* roster) {
    CharCliHeroData data{};
    if (roster->selected < 0 || !SlotMercenary(uint32_t(roster->selected), &data) || Child(roster, ROSTER_CHILD_CONFIRM))
        return;
    // This local string only has to survive FrameCreate, because GmNameConfirmProc copies the name
    // while handling its create message.
    const std::u16string name = HeroName(data);
    const FrameId confirm = FrameCreate(roster->frameId, 0x30, ROSTER_CHILD_CONFIRM, GmNameConfirmProc,
                                        reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
    if (confirm) {
        FrameAddClass(confirm, UiCtlDlgProc, 0);
        FrameSetRect(confirm, {100, 100}, {320, 160});
    }
}

// ---- The name confirmation

struct NameConfirm {
    FrameId frameId;
    std::u16string name;
};

// Places the buttons from the right along the bottom edge, then stacks the text and the edit field
// from the top.
void ConfirmLayout(FrameId frame, const FrameMsgSize& size) {
    FrameRect rect{0, 0, size.width, size.height};
    float height = 0;
    // Cancel comes first and so takes the rightmost place; OK lands to its left.
    for (int32_t code : {NAME_CONFIRM_CHILD_CANCEL, NAME_CONFIRM_CHILD_OK})
        if (FrameId button = FrameGetChild(frame, code)) {
            FrameMarginsParams params;
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            params.width = 120;
            // Each button is placed in a copy and only the right edge is carried back, so placing
            // one button cannot change the other edges for the next.
            FrameRect row = rect;
            FramePlaceMargins(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &row,
                              &params);
            rect.right = row.right;
            height = std::max(height, params.outHeight);
        }
    const float gap = FrameGetTextStyleHeight(frame);
    rect = {0, 0, size.width, size.height};
    for (int32_t code : {NAME_CONFIRM_CHILD_TEXT, NAME_CONFIRM_CHILD_EDIT})
        if (FrameId child = FrameGetChild(frame, code)) {
            FrameMarginsParams params;
            FramePlaceMargins(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y, &rect,
                              &params);
            // Leaves one line of text height between the prompt and the edit field.
            rect.top -= gap;
        }
}

}  // namespace

// ---- Pure rules

uint32_t GmRosterChatterStep(uint32_t chatter, int32_t d) {
    const int32_t next = int32_t(chatter % ROSTER_CHATTERS) + d;
    if (next < 0)
        return ROSTER_CHATTERS - 1;
    if (next >= int32_t(ROSTER_CHATTERS))
        return 0;
    return uint32_t(next);
}

// The remainder keeps the lookup inside the table for any index.
uint32_t GmRosterChatterText(uint32_t chatter) { return CHATTER_TEXTS[chatter % ROSTER_CHATTERS]; }

bool GmNameConfirmMatches(const char16_t* typed, const char16_t* name) {
    if (!typed || !name)
        return false;
    // Both sides in the client's normal form: a name the server keeps with
    // other capitals (or spacing) can still be typed and confirmed.
    char16_t normal[2][NAME_MAX * 4 + 1] = {};
    const std::u16string texts[2] = {typed, name};
    for (uint32_t i = 0; i < 2; ++i) {
        // The buffers hold 81 units, so 80 is the longest text accepted. Longer text is refused,
        // not cut, and the zero-filled buffer keeps its terminator after the copy.
        if (texts[i].size() >= std::size(normal[i]))
            return false;
        std::copy(texts[i].begin(), texts[i].end(), normal[i]);
        NameNormalize(normal[i]);
    }
    // A name that normalizes to nothing never matches; without this test an empty edit field would
    // confirm an empty name.
    return normal[1][0] && std::u16string(normal[0]) == normal[1];
}

// ---- Procedures

void StyleRosterRefresh(FrameId picker, int32_t largest, StyleTurn* turn) {
    const FrameId view = FrameGetChild(picker, GM_PICKER_CHILD_ICONS);
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    for (int32_t slot = 0; list && slot <= largest && slot < int32_t(ROSTER_SLOTS); ++slot) {
        FrameId item = 0;
        int32_t code = 0;
        // List items are found by their code, which equals the slot number, and not by position.
        // The walk starts again from the first item for each slot, and a slot without an item is
        // skipped.
        CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code);
        while (item && code != slot)
            CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_NEXT, code, &item, &code);
        if (!item)
            continue;
        CharCliHeroData data{};
        const bool filled = SlotMercenary(uint32_t(slot), &data);
        // An empty slot gets appearance 0, which is sent explicitly because the item may still
        // show a mercenary that was dismissed.
        FrameSendMsg(item, GM_DOLL_MSG_APPEARANCE, UiMsgWord(filled ? data.mercenary : 0), nullptr);
        float zero = 0;
        if (filled) {
            SendItems(item, data, false);
            FrameSendMsg(item, GM_DOLL_MSG_OPACITY, &zero, nullptr);
            GmDollView pose{0, 1};
            FrameSendMsg(item, GM_DOLL_MSG_VIEW, &pose, nullptr);
        } else {
            // Empty dolls are also set to zero opacity, so filled and empty items start the
            // restarted fade from the same value.
            FrameSendMsg(item, GM_DOLL_MSG_OPACITY, &zero, nullptr);
        }
    }
    StyleTurnRestart(turn, picker);
}

bool StyleRosterSlotFilled(uint32_t slot) {
    CharCliHeroData data{};
    return SlotMercenary(slot, &data);
}

int32_t GmRosterPickerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return StylePickerProc(hdr, msg, out, true);
}

int32_t GmRosterItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return StylePickerItemProc(hdr, msg, out, 0);
}

// A doll frame with roster behaviour added. It draws nothing of its own on create and waits for
// the first GM_PICKER_MSG_SELECT to choose its content.
int32_t GmRosterPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = GmViewProcOrPlaceholder("GmDollProc");
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base procedure goes first because the backdrop, camera and view messages below are
        // sent to the doll it sets up.
        FrameCallBaseProc(hdr, msg, out);
        *hdr->param = reinterpret_cast<uintptr_t>(new RosterPreview{frame, 0, {1, 1, 0, 1}});
        FrameAddClass(frame, UiCtlBackgroundProc, 1);
        GmDollBackdropColor colour{{0x80, 0x80, 0x80, 0xFF}, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKDROP_COLOR, &colour, nullptr);
        GmDollCamera camera{1, 1, DOLL_VIEW_ROSTER};
        FrameSendMsg(frame, GM_DOLL_MSG_CAMERA, &camera, nullptr);
        GmDollView view{DOLL_VIEW_ROSTER, 1};
        FrameSendMsg(frame, GM_DOLL_MSG_VIEW, &view, nullptr);
        FrameSetMouseFlags(frame, 9, 0);
        // An empty slot previews the current equipment, so equipping or removing an item has to
        // redraw it. A filled slot is redrawn as well, from its own record.
        FrameSubscribeMsg(frame, UI_MSG_ITEM_EQUIPPED);
        FrameSubscribeMsg(frame, UI_MSG_ITEM_UNEQUIPPED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<RosterPreview>(hdr);
        break;
    case GM_PICKER_MSG_SELECT: {
        RosterPreview* preview = GmHeroRecord<RosterPreview>(hdr);
        preview->slot = uint32_t(reinterpret_cast<uintptr_t>(msg));
        RosterPreviewRefresh(preview);
        return 0;
    }
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED:
        RosterPreviewRefresh(GmHeroRecord<RosterPreview>(hdr));
        return 0;
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(msg);
        // Timer code 0 drives the fade; other codes are swallowed here and do not reach the base
        // procedure.
        if (timer && timer->code == 0) {
            RosterPreview* preview = GmHeroRecord<RosterPreview>(hdr);
            StyleTurnStep(&preview->turn, frame, timer->elapsed);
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

// Asks for a name to be typed and enables OK only while the text matches. It tells the parent OK
// or Cancel and then destroys itself, so the parent does not have to close it.
int32_t GmNameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = CtlDefDlgProc;
        init->baseCreateParam = 0;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        FrameCallBaseProc(hdr, msg, out);
        // On create, msg points at the creation parameter, here the address of the caller's name.
        // A null message or name gives an empty string, which can never be confirmed.
        const auto* name = reinterpret_cast<const char16_t*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        // The name is copied and cut to 20 units; both the prompt and the comparison use this cut
        // copy.
        auto* confirm = new NameConfirm{frame, name ? std::u16string(name).substr(0, NAME_MAX) : std::u16string()};
        *hdr->param = reinterpret_cast<uintptr_t>(confirm);
        FrameSetTextStyle(frame, 8);
        CtlTextCreateParam text{TextEncode(93646, TEXT_PARAM_LITERAL_FIRST, confirm->name.c_str(), 0)};
        FrameCreate(frame, 0x300, NAME_CONFIRM_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(&text), nullptr);
        const FrameId edit = FrameCreate(frame, 0x2C300, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        CtlBtnCreateParam ok{TextEncodeId(448)};
        // OK starts disabled and is next updated by the edit field's change notification.
        if (FrameId button =
                FrameCreate(frame, 0x24300, NAME_CONFIRM_CHILD_OK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&ok), nullptr))
            FrameEnable(button, 0);
        CtlBtnCreateParam cancel{TextEncodeId(24)};
        FrameCreate(frame, 0x22300, NAME_CONFIRM_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel),
                    nullptr);
        if (edit)
            FrameSetFocus(edit);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<NameConfirm>(hdr);
        break;
    case FRAME_MSG_SIZE:
        ConfirmLayout(frame, *static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        NameConfirm* confirm = GmHeroRecord<NameConfirm>(hdr);
        if (notify->childCode == NAME_CONFIRM_CHILD_EDIT && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // Sized like the buffers in GmNameConfirmMatches, 81 units with the terminator, so any
            // text that fits here also passes its length check.
            char16_t typed[NAME_MAX * 4 + 1] = {};
            CtlEditGetText(notify->childId, typed, uint32_t(std::size(typed)));
            if (FrameId ok = FrameGetChild(frame, NAME_CONFIRM_CHILD_OK))
                FrameEnable(ok, GmNameConfirmMatches(typed, confirm->name.c_str()));
            return 0;
        }
        const bool ok = notify->childCode == NAME_CONFIRM_CHILD_OK && notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
        const bool cancel =
            notify->childCode == NAME_CONFIRM_CHILD_CANCEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
        if (ok || cancel) {
            // A click notification alone is not enough: the button's enabled state holds the
            // result of the last name check, so OK is ignored while it is disabled.
            if (ok && !FrameIsEnabled(FrameGetChild(frame, NAME_CONFIRM_CHILD_OK)))
                return 0;
            // Copied out of the record because the parent may destroy this frame while handling
            // the notification, which frees the record while the pointer is still in use.
            const std::u16string name = confirm->name;
            FrameNotifyParent(frame, ok ? NAME_CONFIRM_NOTIFY_OK : NAME_CONFIRM_NOTIFY_CANCEL,
                              ok ? reinterpret_cast<uintptr_t>(name.c_str()) : 0, nullptr);
            // The parent may already have destroyed the dialog, so it is destroyed here only if it
            // still exists.
            if (FrameIsValid(frame))
                FrameDestroy(frame);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The record is stored in the frame before the children are made, because the child
        // notification handler reads it from there.
        auto* roster = new Roster{frame, -1, 0, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(roster);
        RosterCreate(roster);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Roster>(hdr);
        break;
    case FRAME_MSG_SIZE:
        StyleLayoutRoster(frame, *static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        Roster* roster = GmHeroRecord<Roster>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        switch (notify->childCode) {
        case ROSTER_CHILD_CHATTER:
            if (notify->notifyId == CTL_SCROLL_NOTIFY_LINE_DEC || notify->notifyId == CTL_SCROLL_NOTIFY_LINE_INC) {
                // LINE_DEC steps forward and LINE_INC steps back: from style 0, LINE_DEC gives 1
                // and LINE_INC wraps to the last style.
                roster->m_chatter =
                    GmRosterChatterStep(roster->m_chatter, notify->notifyId == CTL_SCROLL_NOTIFY_LINE_DEC ? 1 : -1);
                SetChatterText(roster);
            }
            return 0;
        case ROSTER_CHILD_RANDOM:
            // Both conditions are asked again at the click, since the controls show only what was
            // true at the last Select. A slot filled since then, or a mercenary of the player's
            // name, stops the request.
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && roster->selected >= 0 &&
                !StyleRosterSlotFilled(uint32_t(roster->selected)) && !OwnMercenaryExists(roster)) {
                // The callback gets the slot's hero and the chatter index. Refresh follows whether
                // or not a callback is set.
                if (GmHeroGetWorld().mercenaryCreate)
                    GmHeroGetWorld().mercenaryCreate(SlotHero(uint32_t(roster->selected)), roster->m_chatter);
                Refresh(roster);
            }
            return 0;
        case ROSTER_CHILD_APPLY:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Dismiss(roster);
            return 0;
        case ROSTER_CHILD_CANCEL:
            // Destroying the frame frees the roster record, so nothing may touch roster after this
            // call.
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(frame);
            return 0;
        case ROSTER_CHILD_PICKER:
            if (notify->notifyId == GM_PICKER_NOTIFY_CLICKED)
                Select(roster, uint32_t(notify->param));
            return 0;
        case ROSTER_CHILD_CONFIRM:
            // Only the OK notification acts; Cancel needs no work because the dialog closes itself
            // either way. The slot must still be filled at this moment.
            if (notify->notifyId == NAME_CONFIRM_NOTIFY_OK && roster->selected >= 0 &&
                StyleRosterSlotFilled(uint32_t(roster->selected))) {
                if (GmHeroGetWorld().mercenaryDismiss)
                    GmHeroGetWorld().mercenaryDismiss(SlotHero(uint32_t(roster->selected)));
                Refresh(roster);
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
