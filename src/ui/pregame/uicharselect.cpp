/*
 * Runs the screen where an account's characters are listed, selected, played, renamed, deleted or
 * created. CUiCharSelect builds its child controls once, then fills both the card strip and,
 * through notices to its parent, the scene behind from one sorted list, so slot positions agree in
 * the two. Presses come in through OnChildNotify; play and delete go out through the replaceable
 * s_requests table with the screen disabled, and finish when OnClientNotify brings the matching
 * reply. The selected name, the counts and the account restriction are shared state from which
 * UpdateButtons derives what is visible and enabled, so code that changes them has to reach it
 * afterwards. UiCharSelectProc stands in front of the class and answers bus and outside requests
 * itself.
 */
#include "ui/pregame/uicharselect.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "game/const/account.h"
#include "game/const/character.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionui.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicharinfo.h"
#include "ui/pregame/uicharlist.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicharselector.h"
#include "ui/pregame/uipurchase.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t NAME_CHARS = GC_CHARACTER_NAME_CHARS;
// The selected name's room: more than a name, as the screen's messages may
// name anything.
constexpr uint32_t SELECTED_CHARS = 64;
constexpr uint32_t PREF_ENUM_CHAR_SORT_ORDER = 0;

// Set while both mission access masks are zero. UpdateButtons then blocks play and creation, but
// not delete, rename or logout.
constexpr uint32_t FLAG_ACCOUNT_RESTRICTED = 0x1;
// Follows the text picked in UpdateRestriction: set with a text, cleared without one or when
// nothing is selected.
constexpr uint32_t FLAG_CHAR_RESTRICTED = 0x2;

constexpr TextStringId TEXT_TITLE = 452;
constexpr TextStringId TEXT_ACCOUNT_RESTRICTED = 85984;
constexpr TextStringId TEXT_LOGOUT = 450;
constexpr TextStringId TEXT_PLAY = 451;
constexpr TextStringId TEXT_CREATE = 447;
constexpr TextStringId TEXT_DELETE = 448;
constexpr TextStringId TEXT_EDIT_ACCOUNT = 449;
constexpr TextStringId TEXT_RENAME = 87533;
constexpr TextStringId TEXT_SLOTS = 41843;
constexpr TextStringId TEXT_CHAPTER_LATER = 1260;
constexpr TextStringId TEXT_CHAPTER_NONE = 85984;
constexpr TextStringId TEXT_CHAPTER_NEEDED = 459;
constexpr TextStringId TEXT_SORT_LABEL = 36213;
// The array index is the sort mode: CUiCharSortBox stores it as the item's data, so a reordering
// here changes which mode a text selects.
constexpr TextStringId s_sortTexts[] = {33901, 33903, 34767};
// "StatusOverride": text -> friend status, in the order shown.
constexpr struct {
    TextStringId text;
    uint32_t status;
} s_statusItems[UI_CHAR_SELECT_STATUS_ITEMS] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

constexpr uint32_t TITLE_STYLES = 0x24000;
constexpr uint32_t LOGOUT_STYLES = 0x222000;
constexpr uint32_t PLAY_STYLES = 0x620000;
constexpr uint32_t PLAIN_BUTTON_STYLES = 0x220000;
constexpr uint32_t CREATE_NO_CHAR_STYLES = 0x620000;
constexpr uint32_t SMALL_BUTTON_STYLES = 0x220002;
constexpr uint32_t SLOT_COUNT_STYLES = 0x4000;
constexpr uint32_t SORT_STYLES = 768;
constexpr uint32_t DIALOG_STYLES = UI_CHAR_NAME_DLG_STYLES;
// The sort box's forwarded selection is tested against this id as well, not just the buttons'
// presses.
constexpr uint32_t NOTIFY_PRESSED = 6;
constexpr uint32_t CREATE_PRESS = 70;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t HINT_CLASS = 2;
// Preset before the info panel is asked for the primary profession, so an unanswered query counts
// as no profession and no restriction is worked out.
constexpr uint32_t PROFESSION_NONE = 11;
// Closed chapters 1 to 5 are named in the restriction text; higher ones share a single general
// text.
constexpr uint32_t CHAPTERS_NAMED = 5;
// Home regions 0 to 3 ask for an offer; from 4 on no request is sent.
constexpr uint32_t REGIONS_WITH_OFFERS = 4;
constexpr uint32_t ACTION_NONE = 0;

// Client events the screen follows besides the replies.
constexpr uint32_t EVENT_ACCOUNT_A = 20;
constexpr uint32_t EVENT_ACCOUNT_B = 26;

// Where the screen's parts stand on a 1024 x 768 design screen (from the
// top left); the selector's card strip takes the bottom.
constexpr uint32_t LT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t RT = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t RB = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t LB = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t LRB = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
// Each row holds a child code, left, top, width, height and anchors; the selector, for example,
// starts at 512 and is 256 high, which ends it at the design height of 768. The two play buttons
// share one rectangle and so do the two creation buttons, because UpdateButtons shows one of each
// pair. Rows may name children that do not exist yet, so whoever creates such a child later must
// apply the form again.
const FrameFormControl s_form[] = {
    {UI_CHAR_SELECT_CHILD_TITLE, 312, 16, 400, 36, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED, 262, 16, 500, 48, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED, 262, 60, 500, 48, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {UI_CHAR_SELECT_CHILD_SORT, 24, 16, 280, 24, LT, 0, 0},
    {UI_CHAR_SELECT_CHILD_SLOT_COUNT, 24, 44, 280, 20, LT, 0, 0},
    {UI_CHAR_SELECT_CHILD_INFO, 24, 72, 280, 190, LT, 0, 0},
    {UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT, 764, 16, 120, 28, RT, 0, 0},
    {UI_CHAR_SELECT_CHILD_LOGOUT, 890, 16, 110, 28, RT, 0, 0},
    {UI_CHAR_SELECT_CHILD_PURCHASE, 776, 60, 224, 236, RT, 0, 0},
    {UI_CHAR_SELECT_CHILD_DELETE, 24, 468, 120, 28, LB, 0, 0},
    {UI_CHAR_SELECT_CHILD_RENAME, 150, 468, 120, 28, LB, 0, 0},
    {UI_CHAR_SELECT_CHILD_STATUS, 560, 470, 150, 24, RB, 0, 0},
    {UI_CHAR_SELECT_CHILD_CREATE, 716, 464, 140, 32, RB, 0, 0},
    {UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, 716, 464, 140, 32, RB, 0, 0},
    {UI_CHAR_SELECT_CHILD_PLAY, 864, 464, 140, 32, RB, 0, 0},
    {UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR, 864, 464, 140, 32, RB, 0, 0},
    {UI_CHAR_SELECT_CHILD_SELECTOR, 0, 512, 1024, 256, LRB, 0, 0},
};
constexpr int32_t DESIGN_W = 1024, DESIGN_H = 768;

const UiCharSelectRequests s_clientRequests{GcSelectCharacter, GcDeleteCharacter, GcRenameCharacter,
                                            GcRenameCharacterPaid, GcRequestAccountStatus, GcApiCancel};
// A changeable copy of the client's own functions; UiCharSelectSetRequests swaps the whole table,
// so the screen must go through this and not call the client directly for these requests.
UiCharSelectRequests s_requests = s_clientRequests;

// Counts up to a zero unit or to room, whichever comes first, so a full array without a terminator
// is not read past its end. A null name has length 0.
size_t NameLength(const char16_t* name, size_t room) {
    size_t n = 0;
    while (name && n < room && name[n])
        ++n;
    return n;
}

// Null and empty names count as equal, units past NAME_CHARS are ignored, and letter case matters.
bool SameName(const char16_t* a, const char16_t* b) {
    const size_t n = NameLength(a, NAME_CHARS), m = NameLength(b, NAME_CHARS);
    return n == m && std::char_traits<char16_t>::compare(a ? a : u"", b ? b : u"", n) == 0;
}

class CUiCharSelect : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    // UpdateButtons reads the frame's own enabled state, so the children have to be worked out
    // again whenever that state changes.
    void OnEnable(uint32_t) override { UpdateButtons(); }
    void OnShow(uint32_t shown) override { FrameShow(Child(UI_CHAR_SELECT_CHILD_SELECTOR), shown); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

    // Takes the messages numbered from UI_MSG_FIRST on, which UiCharSelectProc diverts before the
    // class's general dispatch.
    void OnBus(uint32_t msgId, void* msg, void* out);
    uint32_t SelectedCard() const { return m_selectedCard; }
    // With notify false the parent is not told, which suits a selection made at its request or one
    // it learns of by another notice. The card strip is told either way.
    void Select(const char16_t* name, bool notify);
    void PressPlay();

private:
    // Looked up afresh at each use, since several children are made on demand or destroyed and
    // remade; callers test the result before using it.
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId MakeButton(int32_t code, uint32_t styles, TextStringId text, const char16_t* name);
    void MakeAccountParts();
    void RebuildList(uint32_t mode);
    void ShowInfo(const char16_t* name);
    void HideInfo();
    void UpdateRestriction();
    void UpdateButtons();
    void UpdateSlotText();
    void UpdateRenameButton();
    void PlaySelected();
    void CharacterDeleted(const char16_t* name);
    void RefreshAccountParts();
    void OpenDialog(int32_t code, FrameProc proc);
    void StartCreation();
    void OnDeleteReply(const void* data, uint32_t bytes);
    void OnPlayReply(const void* data, uint32_t bytes);
    void OnOffer(const void* data, uint32_t bytes);

    // Compared with m_slotCount to decide whether there is room for another character.
    uint32_t m_charCount = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_flags = 0;
    // Second word of the last successful offer reply, 0 before one arrives; OnBus hands it out.
    uint32_t m_offer = 0;
    bool m_offerPresent = false;
    // True from the moment a delete request is about to go out until its reply; a delete reply
    // that finds it false is ignored.
    bool m_deleting = false;
    // The same for a play request; it also stops a second press of Play while the first is
    // pending.
    bool m_playing = false;
    // Zero-terminated; an empty string means that no character is selected.
    char16_t m_selected[SELECTED_CHARS + 1] = {};
    // Card index remembered for StartCreation, used when the selector reports no selection of its
    // own.
    uint32_t m_selectedCard = 0;
    // Kept so that rebuilds after a creation, rename or deletion hold the order the player chose.
    uint32_t m_sortMode = UI_CHAR_SORT_STORED;
};

FrameId CUiCharSelect::MakeButton(int32_t code, uint32_t styles, TextStringId text, const char16_t* name) {
    // The parameter lives on this stack frame and its address is good only during the FrameCreate
    // call, as with the other creation parameters here.
    const CtlBtnCreateParam param{TextEncodeId(text)};
    return FrameCreate(m_frameId, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), name);
}

void CUiCharSelect::MakeAccountParts() {
    // One nonzero mask is enough to lift the restriction. Either the title or the restriction text
    // is made, never both, so a caller that runs this again must destroy the earlier one first.
    if (MissionCliGetAccessMask() || MissionCliGetAccessMaskAlt()) {
        m_flags &= ~FLAG_ACCOUNT_RESTRICTED;
        const CtlTextCreateParam title{TextEncodeId(TEXT_TITLE)};
        FrameCreate(m_frameId, TITLE_STYLES, UI_CHAR_SELECT_CHILD_TITLE, UiCtlLabelProc,
                    reinterpret_cast<uintptr_t>(&title), u"Title");
    } else {
        m_flags |= FLAG_ACCOUNT_RESTRICTED;
        const CtlTextCreateParam text{TextEncodeId(TEXT_ACCOUNT_RESTRICTED)};
        const FrameId restricted = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED, CtlTextProc,
                                               reinterpret_cast<uintptr_t>(&text), u"TxtAcctRestrict");
        FrameAddClass(restricted, UiCtlHintProc, HINT_CLASS);
        FrameSetPriority(restricted, 3);
    }
}

void CUiCharSelect::OnCreate(uintptr_t /*createParam*/) {
    // Only the screen's parts take the mouse: the scene behind answers the rest.
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    // Comes first because it settles the account restriction, which UpdateButtons reads as early
    // as the UpdateRenameButton call below.
    MakeAccountParts();
    MakeButton(UI_CHAR_SELECT_CHILD_PLAY, PLAY_STYLES, TEXT_PLAY, u"Play");
    MakeButton(UI_CHAR_SELECT_CHILD_CREATE, PLAIN_BUTTON_STYLES, TEXT_CREATE, u"CharCreate");
    MakeButton(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR, PLAIN_BUTTON_STYLES, TEXT_PLAY, u"PlayNoChar");
    MakeButton(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, CREATE_NO_CHAR_STYLES, TEXT_CREATE, u"CharCreateNoChar");
    MakeButton(UI_CHAR_SELECT_CHILD_DELETE, SMALL_BUTTON_STYLES, TEXT_DELETE, u"CharDelete");
    MakeButton(UI_CHAR_SELECT_CHILD_LOGOUT, LOGOUT_STYLES, TEXT_LOGOUT, u"Logout");
    MakeButton(UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT, PLAIN_BUTTON_STYLES, TEXT_EDIT_ACCOUNT, u"EditAcct");
    MakeButton(UI_CHAR_SELECT_CHILD_RENAME, SMALL_BUTTON_STYLES, TEXT_RENAME, u"CharRename");
    // This also runs UpdateButtons while both counts are still 0 and nothing is selected, so play,
    // create, delete and rename start disabled until RebuildList brings the real numbers.
    UpdateRenameButton();

    const FrameId status = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_STATUS, UiCtlDropListProc, 0,
                                       u"StatusOverride");
    // The status travels as the item's data, because the order shown (1, 3, 2, 0) differs from the
    // numeric order.
    for (const auto& item : s_statusItems)
        CtlDropListAddCodedItem(status, TextEncodeId(item.text), item.status);
    CtlDropListSetSelection(status, 0);
    if (GcGetHomeRegion() < REGIONS_WITH_OFFERS)
        s_requests.offer();

    const FrameId selector = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_SELECTOR, UiCharSelectorProc, 0,
                                         u"Selector");
    FrameSetPriority(selector, -1);
    const FrameId sort = FrameCreate(m_frameId, SORT_STYLES, UI_CHAR_SELECT_CHILD_SORT, UiCharSortBoxProc, 0, u"Sort");
    FrameSetPriority(sort, 2);
    // Starts without a text; RebuildList writes the counts through UpdateSlotText.
    const CtlTextCreateParam slots{nullptr};
    FrameCreate(m_frameId, SLOT_COUNT_STYLES, UI_CHAR_SELECT_CHILD_SLOT_COUNT, CtlTextProc,
                reinterpret_cast<uintptr_t>(&slots), u"SlotCount");

    m_selected[0] = 0;
    // A negative preference is raised to 0 before the unsigned conversion; -1 would otherwise turn
    // into 4294967295. The selector and the slot text must exist by now, as the rebuild sends
    // cards to one and counts to the other.
    RebuildList(UiCharListSortMode(uint32_t(std::max(0, PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER)))));
    FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);

    FrameRegisterForm(m_frameId, u"UiCharSelect", DESIGN_W, DESIGN_H, uint32_t(std::size(s_form)), s_form);
    FrameSubscribeMsg(m_frameId, UI_MSG_MISSION_ACCESS_CHANGED);
    FrameSubscribeMsg(m_frameId, UI_MSG_CHAR_SELECT_OFFER);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    // With no characters and no account restriction there is nothing to choose here, so the
    // creation button is sent a press at once instead of waiting for the player.
    if (m_charCount == 0 && !(m_flags & FLAG_ACCOUNT_RESTRICTED))
        FrameSendMsg(Child(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR), CREATE_PRESS, nullptr, nullptr);
}

// Undoes the three subscriptions made in OnCreate; a message added there needs its counterpart
// here.
void CUiCharSelect::OnDestroy() {
    FrameUnsubscribeMsg(m_frameId, UI_MSG_MISSION_ACCESS_CHANGED);
    FrameUnsubscribeMsg(m_frameId, UI_MSG_CHAR_SELECT_OFFER);
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
}

void CUiCharSelect::UpdateSlotText() {
    // The arguments are pairs of parameter id and value, ended by 0: the slot count is the first
    // number and the character count the second, so 2 characters in 4 slots pass 4 and then 2.
    if (FrameId text = Child(UI_CHAR_SELECT_CHILD_SLOT_COUNT))
        CtlTextSetCodedText(text, TextEncode(TEXT_SLOTS, TEXT_PARAM_NUMBER_FIRST, m_slotCount,
                                             TEXT_PARAM_NUMBER_FIRST + 1, m_charCount, 0));
}

// Shows the rename button only while paid renames are left, then refreshes the other buttons. Call
// it after anything that can change the number of renames.
void CUiCharSelect::UpdateRenameButton() {
    const FrameId rename = Child(UI_CHAR_SELECT_CHILD_RENAME);
    if (!rename)
        return;
    const bool left = UiCharPaidRenamesLeft() > 0;
    FrameShow(rename, left);
    FrameSetOpacity(rename, left ? 1.0f : 0.0f);
    UpdateButtons();
}

// Reads the stored slot order, builds the sorted list, empties the scene and the card strip, adds
// the entries to both in step and then restores the selection. Everything shown about the
// characters is replaced, so it can follow any change to the account's list.
void CUiCharSelect::RebuildList(uint32_t mode) {
    m_sortMode = UiCharListSortMode(mode);
    const std::vector<uint8_t> stored = UiCharSelectSlotOrderBytes(PrefGetString(PREF_STRING_SLOT_ORDER));
    UiCharList list;
    UiCharListBuildFromAccount(m_sortMode, stored.data(), uint32_t(stored.size()), &list);
    // The preference is written only when building the list changed the order, and takes effect
    // for the next rebuild.
    if (list.slotOrderRewritten)
        PrefSetString(PREF_STRING_SLOT_ORDER, UiCharSelectSlotOrderString(list.slotOrder).c_str());
    m_charCount = list.charCount;
    m_slotCount = list.slotCount;
    UpdateSlotText();

    // Scene and strip are both cleared before anything is added; skipping one would leave its old
    // entries in front of the new ones and shift its indices against the other.
    FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_CLEAR, 0, nullptr);
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    if (selector)
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    for (const UiCharListEntry& entry : list.entries) {
        // An empty slot is still sent to both, with null character and model, so that positions
        // match: characters in slots 0 and 2 give three cards, the middle one empty.
        if (entry.empty) {
            const PgSceneAddSlot slot{nullptr, nullptr};
            FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
            UiCharSelectorAdd card{nullptr, nullptr};
            // The handle was fetched before the loop and the parent runs its own code on each
            // notice, so it is tested again before each send.
            if (FrameIsValid(selector))
                FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &card, nullptr);
            continue;
        }
        // The zeroed buffer is one unit longer than the longest name, so a name that fills all
        // NAME_CHARS units still ends in a zero.
        char16_t name[NAME_CHARS + 1] = {};
        std::memcpy(name, entry.info.name, sizeof entry.info.name);
        auto* model = new CCharModel;
        // This reference keeps the model alive while the scene and the strip are both handed the
        // same object. It is dropped at the end of the pass, so a receiver that keeps the model
        // needs a reference of its own.
        model->AddRef();
        const PgSceneSlotRecord record{name, entry.info.summaryBytes, entry.info.summary};
        const PgSceneAddSlot slot{&record, model};
        FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
        UiCharSelectorAdd card{&entry.info, model};
        if (FrameIsValid(selector))
            FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &card, nullptr);
        model->Release();
    }

    // The selection stays where it was while that character is listed;
    // otherwise the client interface's current character, if listed.
    if (m_selected[0] && UiCharListFind(list, m_selected) >= 0) {
        // Select clears m_selected before it copies the name, so passing m_selected itself would
        // read an emptied buffer and lose the selection.
        char16_t again[SELECTED_CHARS + 1];
        std::memcpy(again, m_selected, sizeof again);
        Select(again, true);
    } else {
        GcCharacterInfo current{};
        const bool listed = GcGetCharacter(nullptr, &current) && current.state == 0 && current.name[0] &&
                            UiCharListFind(list, current.name) >= 0;
        char16_t name[NAME_CHARS + 1] = {};
        if (listed)
            std::memcpy(name, current.name, sizeof current.name);
        Select(listed ? name : nullptr, true);
    }
    // Preset to -1 so that a missing selector or an unanswered query reads as no selection; the
    // remembered card then becomes 0.
    int32_t card = -1;
    if (FrameIsValid(selector))
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &card);
    m_selectedCard = card < 0 ? 0 : uint32_t(card);
}

// Stores the name, cut to SELECTED_CHARS, then brings the info panel, restriction, buttons, parent
// and card strip in line with it. Null or an empty name means no selection. The name must not
// point into m_selected, which is cleared first.
void CUiCharSelect::Select(const char16_t* name, bool notify) {
    std::memset(m_selected, 0, sizeof m_selected);
    for (uint32_t i = 0; name && i < SELECTED_CHARS && name[i]; ++i)
        m_selected[i] = name[i];
    if (m_selected[0]) {
        ShowInfo(m_selected);
    } else {
        HideInfo();
        if (FrameId restricted = Child(UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED))
            FrameFadeOpacity(restricted, 1, 0, FADE_SECONDS, 0);
        // Cleared here because UpdateRestriction runs only from ShowInfo, which this branch does
        // not reach.
        m_flags &= ~FLAG_CHAR_RESTRICTED;
    }
    UpdateButtons();
    if (notify)
        FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_SELECTED,
                          reinterpret_cast<uintptr_t>(m_selected[0] ? m_selected : nullptr), nullptr);
    // Sent whatever notify says, with null for no selection, so the highlighted card follows
    // selections that did not start in the strip.
    if (FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_SELECT, m_selected[0] ? m_selected : nullptr, nullptr);
}

// Reuses the info panel once it exists and creates it on the first selection.
void CUiCharSelect::ShowInfo(const char16_t* name) {
    if (FrameId info = Child(UI_CHAR_SELECT_CHILD_INFO)) {
        FrameSendMsg(info, UI_CHAR_INFO_MSG_SHOW, const_cast<char16_t*>(name), nullptr);
        FrameFadeOpacity(info, 0, 1, FADE_SECONDS, 0);
    } else {
        info = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_INFO, UiCharInfoProc, reinterpret_cast<uintptr_t>(name),
                           u"Info");
        FrameAddClass(info, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);
        FrameSetPriority(info, 1);
        // The form was last applied before this child existed, so it has to be applied again to
        // place the panel.
        FrameApplyForm(m_frameId, u"UiCharSelect");
        FrameFadeOpacity(info, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    }
    // Has to come after the panel was given the name, because the restriction is worked out from
    // the panel's answers and not from the name.
    UpdateRestriction();
}

// Fades the panel but keeps the frame for ShowInfo to use again. The restriction is left alone, so
// callers deal with that themselves.
void CUiCharSelect::HideInfo() {
    if (FrameId info = Child(UI_CHAR_SELECT_CHILD_INFO))
        FrameFadeOpacity(info, 1, 0, FADE_SECONDS, 0);
}

void CUiCharSelect::UpdateRestriction() {
    // Which chapter the selected character needs that the account lacks, as
    // a text; none when it may play (or its summary says too little).
    const FrameId info = Child(UI_CHAR_SELECT_CHILD_INFO);
    // Stays 0 without a panel or without an answer, and the character then counts as unrestricted.
    uint32_t valid = 0;
    if (info)
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_VALID, nullptr, &valid);
    const char16_t* text = nullptr;
    if (valid) {
        uint32_t pvp = 0, chapter = 0, primary = PROFESSION_NONE;
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_PVP, nullptr, &pvp);
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_CHAPTER, nullptr, &chapter);
        FrameSendMsg(info, UI_CHAR_INFO_MSG_GET_PRIMARY, nullptr, &primary);
        if (primary != PROFESSION_NONE) {
            // A PvP character is judged by the chapter of its primary profession against the
            // alternate mask, any other by its own chapter against the main mask.
            if (pvp)
                chapter = ConstCharGetProfessionChapter(primary);
            const uint32_t mask = pvp ? MissionCliGetAccessMaskAlt() : MissionCliGetAccessMask();
            // The bound on chapter guards the shift, which is undefined for 32 and above. With
            // mask 0x6, chapters 1 and 2 are open; chapter 3 tests 0x8, fails and gets the text
            // that names it, while a closed chapter 6 gets the general one.
            const bool open = chapter < 32 && (mask & (1u << chapter));
            if (open)
                text = nullptr;
            else if (chapter > CHAPTERS_NAMED)
                text = TextEncodeId(TEXT_CHAPTER_LATER);
            else if (chapter == 0)
                text = TextEncodeId(TEXT_CHAPTER_NONE);
            else
                text = TextEncode(TEXT_CHAPTER_NEEDED, TEXT_PARAM_SEGMENT_FIRST,
                                  TextEncodeId(ConstChapterGetTextC(chapter)), 0);
        }
    }
    // The flag is brought up to date before the early return below, so it is right even when the
    // text is not shown.
    if (text)
        m_flags |= FLAG_CHAR_RESTRICTED;
    else
        m_flags &= ~FLAG_CHAR_RESTRICTED;
    if (m_flags & FLAG_ACCOUNT_RESTRICTED)
        return;   // the account's own restriction says it already
    FrameId restricted = Child(UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED);
    // The text frame is faded out and kept, ready for the next restricted character.
    if (!text) {
        if (restricted)
            FrameFadeOpacity(restricted, 1, 0, FADE_SECONDS, 0);
        return;
    }
    if (!restricted) {
        const CtlTextCreateParam param{text};
        restricted = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(&param), u"TxtCharRestrict");
        FrameAddClass(restricted, UiCtlHintProc, HINT_CLASS);
        FrameSetPriority(restricted, 1);
        FrameApplyForm(m_frameId, u"UiCharSelect");
    }
    // A frame kept from an earlier character still holds that one's text, so it is replaced before
    // the fade in.
    CtlTextSetCodedText(restricted, text);
    FrameFadeOpacity(restricted, 0, 1, FADE_SECONDS, 0);
}

// Works out every button from the frame's enabled state, the selection, the account restriction,
// the counts and the renames left. It keeps no state of its own, so calling it once too often does
// no harm, while a missed call leaves stale buttons.
void CUiCharSelect::UpdateButtons() {
    const bool e = FrameIsEnabled(m_frameId) != 0;
    const bool s = m_selected[0] != 0;
    const bool r = (m_flags & FLAG_ACCOUNT_RESTRICTED) != 0;
    auto show = [&](int32_t code, bool on) {
        // Some callers run before all children are made, so a missing child is passed over.
        if (FrameId child = Child(code))
            FrameShow(child, on);
    };
    auto enable = [&](int32_t code, bool on) {
        if (FrameId child = Child(code))
            FrameEnable(child, on);
    };
    // Exactly one button of each pair is visible, depending on whether a character is selected.
    show(UI_CHAR_SELECT_CHILD_CREATE, s);
    show(UI_CHAR_SELECT_CHILD_PLAY, s);
    show(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, !s);
    show(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR, !s);
    // Creation needs a free slot but no selection: 3 characters in 4 slots leave room, 4 in 4 do
    // not.
    const bool room = e && !r && m_charCount < m_slotCount;
    enable(UI_CHAR_SELECT_CHILD_CREATE, room);
    enable(UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR, room);
    // The account restriction is left out on purpose of this test, so characters can still be
    // deleted or renamed while it is in force.
    const bool chosen = e && m_charCount > 0 && s;
    enable(UI_CHAR_SELECT_CHILD_DELETE, chosen);
    enable(UI_CHAR_SELECT_CHILD_RENAME, chosen && UiCharPaidRenamesLeft() > 0);
    enable(UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT, e);
    enable(UI_CHAR_SELECT_CHILD_LOGOUT, e);
    // Play needs a selection, and PLAY_NO_CHAR is visible only without one, so that button appears
    // disabled.
    const bool playable = e && !r && s;
    enable(UI_CHAR_SELECT_CHILD_PLAY, playable);
    enable(UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR, playable);
    enable(UI_CHAR_SELECT_CHILD_STATUS, playable);
}

// Opens a name dialog for the selected character. Nothing happens without a selection or while a
// dialog with this code is still open, so repeated presses do not stack dialogs.
void CUiCharSelect::OpenDialog(int32_t code, FrameProc proc) {
    if (!m_selected[0] || Child(code))
        return;
    // m_selected may be longer than a character name, so the dialog gets a copy cut to NAME_CHARS.
    char16_t name[NAME_CHARS + 1] = {};
    for (uint32_t i = 0; i < NAME_CHARS && m_selected[i]; ++i)
        name[i] = m_selected[i];
    const FrameId dialog = FrameCreate(m_frameId, DIALOG_STYLES, code, proc, reinterpret_cast<uintptr_t>(name), nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

// Takes the selected character as far as it can go at once: a pending rename opens the rename
// dialog, another pending action shows its code as an error, and the client's current character is
// played directly. Otherwise the client is asked to switch first and OnPlayReply carries on.
void CUiCharSelect::PressPlay() {
    if (!m_selected[0] || m_playing) {
        LogMsg(LOG_SEVERITY_WARNING, "CharSelect: Play without a selected character");
        return;
    }
    GcCharacterInfo info{};
    if (!GcGetCharacter(m_selected, &info)) {
        LogMsg(LOG_SEVERITY_WARNING, "CharSelect: the selected character is not in the account's list");
        return;
    }
    if (info.value == UI_CHAR_ACTION_RENAME) {
        OpenDialog(UI_CHAR_SELECT_CHILD_RENAME_DLG, UiCharRenameDlgProc);
        return;
    }
    if (info.value != ACTION_NONE) {
        UiErrorShowCode(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, info.value);
        return;
    }
    // The client already has this character selected, so there is no request to wait for.
    if (SameName(GcGetCurrentCharacterName(), m_selected)) {
        PlaySelected();
        return;
    }
    // Must be set before the request goes out, because OnPlayReply drops a reply that arrives
    // while it is false.
    m_playing = true;
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_PLAY_WAIT, UiDlgNetCancelProc, 0, nullptr);
    UiMsgGameEnter enter{0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_ENTER, &enter, nullptr);
    char16_t name[NAME_CHARS + 1] = {};
    for (uint32_t i = 0; i < NAME_CHARS && m_selected[i]; ++i)
        name[i] = m_selected[i];
    s_requests.play(name);
}

// Packs the selected character's key, name, summary and friend status and hands them to the
// parent. It sends no request, so the client must already have this character as its current one.
void CUiCharSelect::PlaySelected() {
    GcCharacterInfo info{};
    // The name is compared as well, so a lookup that returns some other record does not start the
    // wrong character.
    if (!GcGetCharacter(m_selected, &info) || !SameName(info.name, m_selected)) {
        LogMsg(LOG_SEVERITY_WARNING, "CharSelect: the character to play is not in the account's list");
        return;
    }
    // The first item's status, 1, stands when the list is missing or its selection index lies
    // outside the list.
    uint32_t status = s_statusItems[0].status;
    if (FrameId list = Child(UI_CHAR_SELECT_CHILD_STATUS)) {
        const uint32_t index = CtlDropListGetSelection(list);
        if (index < CtlDropListGetCount(list))
            status = CtlDropListGetItemData(list, index);
    }
    UiPlayCharacter play{};
    std::memcpy(play.key, info.key, sizeof play.key);
    std::memcpy(play.name, info.name, sizeof play.name);
    // A summary too large for the message is left out whole, as a cut one would be incomplete; the
    // size then reads 0.
    play.summaryBytes = info.summaryBytes <= UI_PLAY_CHARACTER_SUMMARY_BYTES ? info.summaryBytes : 0;
    std::memcpy(play.summary, info.summary, play.summaryBytes);
    // The listed statuses run from 0 to 3, so the item count doubles as their bound, and a value
    // outside it becomes 0.
    play.friendStatus = status < UI_CHAR_SELECT_STATUS_ITEMS ? status : 0;
    FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&play), nullptr);
}

// Picks the slot for a new character and has the parent open creation there. If no slot turns out
// to be free, the chosen index is passed on unchanged.
void CUiCharSelect::StartCreation() {
    int32_t card = -1;
    if (FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &card);
    uint32_t slot = card < 0 ? m_selectedCard : uint32_t(card);
    // A card that holds a character is no place for a new one: the first
    // free slot instead.
    if (FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR)) {
        // With characters in slots 0 and 1 and slot 2 empty, a selection on card 1 leads to slot
        // 2, while a selected empty card is kept even if an earlier slot is free.
        const uint32_t count = UiCharSelectorSlotCount(selector);
        if (slot >= count || UiCharSelectorSlotName(selector, slot)) {
            for (uint32_t i = 0; i < count; ++i)
                if (!UiCharSelectorSlotName(selector, i)) {
                    slot = i;
                    break;
                }
        }
    }
    FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_CREATE, slot, nullptr);
    m_selected[0] = 0;
}

// Removes a deleted character from the scene, the strip and the stored order, then rebuilds the
// list. The stored order has to be written before the rebuild, which reads it back from the
// preference.
void CUiCharSelect::CharacterDeleted(const char16_t* name) {
    char16_t deleted[NAME_CHARS + 1] = {};
    for (uint32_t i = 0; name && i < NAME_CHARS && name[i]; ++i)
        deleted[i] = name[i];
    FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_DELETED, reinterpret_cast<uintptr_t>(deleted), nullptr);
    // The parent may close this screen while it handles the notice, and the rest of the work is
    // then dropped.
    if (!FrameIsValid(m_frameId))
        return;
    if (FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
        FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_REMOVE, deleted, nullptr);
    m_selected[0] = 0;
    HideInfo();
    // The deleted character's slot stays empty where it was: the stored order
    // is rewritten for the characters left.
    const std::vector<uint8_t> stored = UiCharSelectSlotOrderBytes(PrefGetString(PREF_STRING_SLOT_ORDER));
    std::vector<uint8_t> order;
    UiCharListSlotOrderWithoutFromAccount(stored.data(), uint32_t(stored.size()), deleted, &order);
    PrefSetString(PREF_STRING_SLOT_ORDER, UiCharSelectSlotOrderString(order).c_str());
    // The count is unsigned, so lowering it from 0 would wrap to 4294967295 and make the list look
    // full.
    if (m_charCount == 0)
        LogMsg(LOG_SEVERITY_WARNING, "CharSelect: a character was deleted from an empty list");
    else
        --m_charCount;
    // After the last character the parent is asked to open creation at slot 0; the rebuild follows
    // only if this screen is still there.
    if (m_charCount == 0) {
        Select(nullptr, false);
        FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_CREATE, 0, nullptr);
        if (!FrameIsValid(m_frameId))
            return;
    }
    RebuildList(m_sortMode);
}

// Applies a change in the account's access or purchases without rebuilding the characters, so the
// selection and the models stay as they are.
void CUiCharSelect::RefreshAccountParts() {
    // Both possible parts are destroyed because the restriction may have changed either way, and
    // MakeAccountParts then makes the one that fits.
    if (FrameId title = Child(UI_CHAR_SELECT_CHILD_TITLE))
        FrameDestroy(title);
    if (FrameId restricted = Child(UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED))
        FrameDestroy(restricted);
    MakeAccountParts();
    FrameApplyForm(m_frameId, u"UiCharSelect");
    const uint32_t slots = UiCharListSlotCount(GcGetPurchaseCount(UI_CHAR_LIST_SLOT_PRODUCT));
    const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
    // Slots are only ever added here: going from 4 to 6 appends two empty places to scene and
    // strip, while a smaller number changes nothing until the next rebuild.
    for (; m_slotCount < slots; ++m_slotCount) {
        const PgSceneAddSlot slot{nullptr, nullptr};
        FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_ADD_SLOT, reinterpret_cast<uintptr_t>(&slot), nullptr);
        UiCharSelectorAdd card{nullptr, nullptr};
        if (FrameIsValid(selector))
            FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_ADD, &card, nullptr);
    }
    // Comes after the loop because it also runs UpdateButtons, which needs the new slot count and
    // the new restriction.
    UpdateRenameButton();
    UpdateSlotText();
}

// Ends a delete request. A reply that was not waited for is ignored.
void CUiCharSelect::OnDeleteReply(const void* data, uint32_t bytes) {
    if (!m_deleting)
        return;
    m_deleting = false;
    GcDeleteCharacterRecord reply{};
    // Copies no more than the record holds; a shorter reply leaves the remaining fields zero.
    std::memcpy(&reply, data, std::min<size_t>(data ? bytes : 0, sizeof reply));
    if (FrameId wait = Child(UI_CHAR_SELECT_CHILD_DELETE_WAIT))
        FrameDestroy(wait);
    // The wait dialog goes and the screen is enabled before the result is examined, so success,
    // failure and cancellation all leave it usable.
    FrameEnable(m_frameId, 1);
    if (reply.result == GC_RESULT_OK)
        CharacterDeleted(reply.name);
    else if (reply.result != GC_RESULT_CANCELLED)
        UiErrorShowRecord(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, GC_CLIENT_EVENT_DELETE_CHARACTER, &reply, sizeof reply);
}

// Ends a play request in the same way as OnDeleteReply. On success it plays the selected
// character, not a name taken from the reply, and a cancelled request shows no error.
void CUiCharSelect::OnPlayReply(const void* data, uint32_t bytes) {
    if (!m_playing)
        return;
    m_playing = false;
    GcSelectCharacterRecord reply{};
    std::memcpy(&reply, data, std::min<size_t>(data ? bytes : 0, sizeof reply));
    if (FrameId wait = Child(UI_CHAR_SELECT_CHILD_PLAY_WAIT))
        FrameDestroy(wait);
    FrameEnable(m_frameId, 1);
    if (reply.result == GC_RESULT_OK) {
        if (m_selected[0])
            PlaySelected();
    } else if (reply.result != GC_RESULT_CANCELLED) {
        UiErrorShowRecord(m_frameId, UI_CHAR_SELECT_CHILD_ERROR, GC_CLIENT_EVENT_SELECT_CHARACTER, &reply,
                          sizeof reply);
    }
}

// The reply starts with a result word followed by the offer value. A failed reply changes nothing,
// so an earlier offer stays on show.
void CUiCharSelect::OnOffer(const void* data, uint32_t bytes) {
    uint32_t words[2] = {};
    std::memcpy(words, data, std::min<size_t>(data ? bytes : 0, sizeof words));
    if (words[0] != GC_RESULT_OK)
        return;
    m_offer = words[1];
    m_offerPresent = true;
    FrameId purchase = Child(UI_CHAR_SELECT_CHILD_PURCHASE);
    // Made on the first successful offer and reused later, when only its flags are sent again.
    if (!purchase)
        purchase = FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_PURCHASE, UiPurchaseProc, 0, u"Purchase");
    FrameSendMsg(purchase, UI_PURCHASE_MSG_SET_FLAGS, &m_offer, nullptr);
    FrameApplyForm(m_frameId, u"UiCharSelect");
}

// Routes the client's posted events by code. Replies carry their data along; the account events do
// not pass theirs on, because the refresh reads the current state itself.
void CUiCharSelect::OnClientNotify(const void* posted) {
    const auto* event = static_cast<const FramePostedMsg*>(posted);
    if (!event)
        return;
    switch (event->code) {
    case EVENT_ACCOUNT_A:
    case EVENT_ACCOUNT_B:
        RefreshAccountParts();
        return;
    case GC_CLIENT_EVENT_DELETE_CHARACTER:
        OnDeleteReply(event->data, event->bytes);
        return;
    case GC_CLIENT_EVENT_SELECT_CHARACTER:
        OnPlayReply(event->data, event->bytes);
        return;
    // Any creation event leads to a full rebuild in the current sort mode, whatever its result
    // says.
    case GC_CLIENT_EVENT_CREATE_CHARACTER:
        RebuildList(m_sortMode);
        return;
    case GC_CLIENT_EVENT_ACCOUNT_STATUS:
        OnOffer(event->data, event->bytes);
        return;
    default:
        return;
    }
}

// Turns what the child controls report into screen actions, chosen by child code first and by
// notification id second. Ids have different meanings for different children, so a new case should
// test its own.
void CUiCharSelect::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    const uint32_t id = notify->notifyId;
    if (notify->childCode != UI_CHAR_SELECT_CHILD_TITLE && id == NOTIFY_PRESSED) {
        char16_t sound[3];
        FormatArchiveFileId(UI_CHAR_SELECT_SOUND_CLICK, sound);
        UiPlaySound(sound, nullptr);
    }
    switch (notify->childCode) {
    case UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED:
        if (id == 11)
            FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_LOGOUT, 0, nullptr);
        return;
    case UI_CHAR_SELECT_CHILD_LOGOUT:
        if (id == NOTIFY_PRESSED)
            FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_LOGOUT, 0, nullptr);
        return;
    case UI_CHAR_SELECT_CHILD_PLAY:
    case UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR:
        if (id == NOTIFY_PRESSED)
            PressPlay();
        return;
    case UI_CHAR_SELECT_CHILD_PURCHASE:
        if (id == NOTIFY_PRESSED)
            UiOpenUrlById(UI_CHAR_SELECT_URL_STORE);
        return;
    case UI_CHAR_SELECT_CHILD_CREATE:
    case UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR:
        if (id == NOTIFY_PRESSED)
            StartCreation();
        return;
    case UI_CHAR_SELECT_CHILD_DELETE:
        if (id == NOTIFY_PRESSED)
            OpenDialog(UI_CHAR_SELECT_CHILD_DELETE_DLG, UiCharDeleteDlgProc);
        return;
    case UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT:
        if (id == NOTIFY_PRESSED)
            FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_EDIT_ACCOUNT, 0, nullptr);
        return;
    case UI_CHAR_SELECT_CHILD_DELETE_DLG:
        // 2 disables the screen and 3 enables it again. A confirmed delete sets m_deleting, so a
        // closing notice that comes after it leaves the screen disabled until OnDeleteReply.
        if (id == 2 || id == 3) {
            // The dialog's end re-enables the screen unless its request runs.
            FrameEnable(m_frameId, id == 3 && !m_deleting && !m_playing);
        } else if (id == UI_CHAR_NAME_DLG_NOTIFY_DONE && notify->param && !m_deleting) {
            char16_t name[NAME_CHARS + 1] = {};
            const auto* confirmed = reinterpret_cast<const char16_t*>(notify->param);
            for (uint32_t i = 0; i < NAME_CHARS && confirmed[i]; ++i)
                name[i] = confirmed[i];
            // Set ahead of the request for the same reason as m_playing in PressPlay, and to turn
            // away a second confirmation.
            m_deleting = true;
            FrameEnable(m_frameId, 0);
            FrameCreate(m_frameId, 0, UI_CHAR_SELECT_CHILD_DELETE_WAIT, UiDlgNetCancelProc, 0, nullptr);
            s_requests.remove(name);
        }
        return;
    case UI_CHAR_SELECT_CHILD_RENAME:
        if (id == NOTIFY_PRESSED)
            OpenDialog(UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG, UiCharRenamePaidDlgProc);
        return;
    case UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG:
    case UI_CHAR_SELECT_CHILD_RENAME_DLG:
        // No rename request is sent from here; the dialog reports the finished rename with the old
        // and new names, and the screen only updates what it shows.
        if (id == 2 || id == 3) {
            FrameEnable(m_frameId, id == 3);
        } else if (id == UI_CHAR_NAME_DLG_NOTIFY_REFRESH) {
            RebuildList(m_sortMode);
        } else if (id == UI_CHAR_NAME_DLG_NOTIFY_DONE && notify->param) {
            const auto* renamed = reinterpret_cast<const UiCharRenamed*>(notify->param);
            // Both names are copied first, so the calls below do not depend on the dialog's
            // memory.
            char16_t oldName[NAME_CHARS + 1] = {}, newName[NAME_CHARS + 1] = {};
            for (uint32_t i = 0; renamed->oldName && i < NAME_CHARS && renamed->oldName[i]; ++i)
                oldName[i] = renamed->oldName[i];
            for (uint32_t i = 0; renamed->newName && i < NAME_CHARS && renamed->newName[i]; ++i)
                newName[i] = renamed->newName[i];
            HideInfo();
            ShowInfo(newName);
            // The parent is not told of a selection here, since the rename notice below carries
            // the new name to it.
            Select(newName, false);
            UpdateRenameButton();   // a paid rename may have been the last
            const PgSceneRename scene{oldName, newName};
            FrameNotifyParent(m_frameId, UI_CHAR_SELECT_NOTIFY_RENAMED, reinterpret_cast<uintptr_t>(&scene), nullptr);
            if (!FrameIsValid(m_frameId))
                return;
            // Scene and strip both receive the old name with the new one, so each can find its
            // entry by the name it still holds.
            const UiCharSelectorRename card{oldName, newName};
            if (FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR))
                FrameSendMsg(selector, UI_CHAR_SELECTOR_MSG_RENAME, const_cast<UiCharSelectorRename*>(&card), nullptr);
        }
        return;
    case UI_CHAR_SELECT_CHILD_SELECTOR:
        // A null name stands for an empty card, which clears the selection but is still remembered
        // by index, so that creation can use that slot.
        if (id == UI_CHAR_SELECTOR_NOTIFY_CHOSEN && notify->param) {
            const auto* chosen = reinterpret_cast<const UiCharSelectorChosen*>(notify->param);
            char16_t name[NAME_CHARS + 1] = {};
            for (uint32_t i = 0; chosen->name && i < NAME_CHARS && chosen->name[i]; ++i)
                name[i] = chosen->name[i];
            Select(chosen->name ? name : nullptr, true);
            m_selectedCard = chosen->index;
            // Activating a card acts at once: an occupied one is played, an empty one starts
            // creation.
            if (chosen->activate) {
                if (chosen->name)
                    PressPlay();
                else
                    StartCreation();
            }
        }
        return;
    case UI_CHAR_SELECT_CHILD_SORT:
        if (id == NOTIFY_PRESSED) {
            // The parameter is the sort mode, already translated from the list index by
            // CUiCharSortBox. It is saved as well, so the next visit starts with it.
            const uint32_t mode = UiCharListSortMode(uint32_t(notify->param));
            PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, int32_t(mode));
            RebuildList(mode);
        }
        return;
    case UI_CHAR_SELECT_CHILD_DELETE_WAIT:
        // The wait dialog is disabled so that the cancellation is asked for once. m_deleting stays
        // set, because the reply is still needed to remove the dialog and enable the screen.
        if (id == 7) {
            FrameEnable(notify->childId, 0);
            s_requests.cancel(GC_REQUEST_DELETE_CHARACTER);
        }
        return;
    case UI_CHAR_SELECT_CHILD_PLAY_WAIT:
        if (id == 7) {
            FrameEnable(notify->childId, 0);
            s_requests.cancel(GC_REQUEST_SELECT_CHARACTER);
        }
        return;
    default:
        return;
    }
}

void CUiCharSelect::OnBus(uint32_t msgId, void* /*msg*/, void* out) {
    if (msgId == UI_MSG_MISSION_ACCESS_CHANGED) {
        RefreshAccountParts();
    } else if (msgId == UI_MSG_CHAR_SELECT_OFFER && out) {
        // The caller's buffer must hold three words; the offer is the middle one and reads 0 until
        // an offer has arrived.
        const uint32_t answer[3] = {0, m_offer, 0};
        std::memcpy(out, answer, sizeof answer);
    }
}

// ---- The sort box ------------------------------------------------------------------

class CUiCharSortBox : public CUiFrame {
public:
    // Builds the drop list as child 0 and its label as child 1, the codes that OnChildNotify and
    // OnLayout rely on. Items are added in mode order, so the stored mode also serves as the index
    // to select.
    void OnCreate(uintptr_t) override {
        const FrameId list = FrameCreate(m_frameId, SORT_STYLES, 0, UiCtlDropListProc, 0, nullptr);
        for (uint32_t mode = 0; mode < std::size(s_sortTexts); ++mode)
            CtlDropListAddCodedItem(list, TextEncodeId(s_sortTexts[mode]), mode);
        CtlDropListSetSelection(list,
                                UiCharListSortMode(uint32_t(std::max(0, PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER)))));
        const CtlTextCreateParam label{TextEncodeId(TEXT_SORT_LABEL)};
        const FrameId text = FrameCreate(m_frameId, 0x8300, 1, CtlTextProc, reinterpret_cast<uintptr_t>(&label), nullptr);
        FrameSetTextStyle(text, 8);
        m_created = true;
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        // The list's first selection is the stored one, not the player's.
        if (!notify || notify->notifyId <= 5 || !m_created)
            return;
        uintptr_t param = notify->param;
        // The list reports an item index while the screen expects a sort mode, so the item's data
        // replaces it; an index outside the list becomes mode 0. Other notifications above 5 go up
        // with their parameter unchanged.
        if (notify->childCode == 0 && notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION) {
            const FrameId list = FrameGetChild(m_frameId, 0);
            const uint32_t index = uint32_t(notify->param);
            param = index < CtlDropListGetCount(list) ? CtlDropListGetItemData(list, index) : 0;
        }
        FrameNotifyParent(m_frameId, notify->notifyId, param, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (!size || size->width <= 0)
            return;
        // The label takes half the width but at most 100: a box 280 wide gives it 100, one 120
        // wide gives it 60. The list fills the rest after a gap of half a text line.
        const float label = std::min(size->width / 2, 100.0f);
        const float gap = FrameGetTextStyleHeight(m_frameId) / 2;
        const FramePlacement text{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP, 0, 0, label, 0};
        const FramePlacement list{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP,
                                  label + gap, 0, 0, 0};
        if (FrameId child = FrameGetChild(m_frameId, 1))
            FrameSetPlacement(child, &text);
        if (FrameId child = FrameGetChild(m_frameId, 0))
            FrameSetPlacement(child, &list);
    }

private:
    // Set at the end of OnCreate, so notices raised while the list is filled are not forwarded as
    // the player's choice.
    bool m_created = false;
};

}  // namespace

// The table is copied, so the caller's need not outlive the call. Null brings back the client's
// own functions.
void UiCharSelectSetRequests(const UiCharSelectRequests* requests) {
    s_requests = requests ? *requests : s_clientRequests;
}

const UiCharSelectRequests& UiCharSelectGetRequests() { return s_requests; }

// Reads the stored order as one byte per character unit. It stops at the terminator or at
// UI_CHAR_LIST_MAX_SLOTS, a unit above 0xFF becomes 0, and null gives an empty order: units 3, 1,
// 0x102 yield 3, 1, 0.
std::vector<uint8_t> UiCharSelectSlotOrderBytes(const char16_t* stored) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; stored && stored[i] && bytes.size() < UI_CHAR_LIST_MAX_SLOTS; ++i)
        bytes.push_back(stored[i] <= 0xFF ? uint8_t(stored[i]) : 0);
    return bytes;
}

// The reverse of UiCharSelectSlotOrderBytes, except that everything from the first zero byte on is
// dropped: 3, 1, 0, 2 is stored as the two units 3 and 1.
std::u16string UiCharSelectSlotOrderString(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    for (uint8_t byte : bytes) {
        if (!byte || text.size() >= UI_CHAR_LIST_MAX_SLOTS)
            break;   // a zero unit would end the stored string early
        text.push_back(char16_t(byte));
    }
    return text;
}

// Handles bus messages, painting and the outside requests before the class sees anything; what
// remains goes to the general dispatch at the end.
int32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId >= UI_MSG_FIRST) {
        // The instance is reached through this pointer, so a message that finds it empty is
        // ignored.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiCharSelect>::Ptr(hdr)->OnBus(hdr->msgId, msg, out);
        return 0;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;   // the scene shows through
    case UI_CHAR_SELECT_MSG_GET_CARD:
        if (hdr->param && *hdr->param && out)
            *static_cast<uint32_t*>(out) = UiCtlInstance<CUiCharSelect>::Ptr(hdr)->SelectedCard();
        return 0;
    // Both messages select without telling the parent back, and PLAY_NAME then goes on as if Play
    // had been pressed, with all of PressPlay's checks.
    case UI_CHAR_SELECT_MSG_PLAY_NAME:
    case UI_CHAR_SELECT_MSG_SELECT:
        if (hdr->param && *hdr->param && msg) {
            CUiCharSelect* screen = UiCtlInstance<CUiCharSelect>::Ptr(hdr);
            char16_t name[SELECTED_CHARS + 1] = {};
            const auto* given = static_cast<const char16_t*>(msg);
            for (uint32_t i = 0; i < SELECTED_CHARS && given[i]; ++i)
                name[i] = given[i];
            screen->Select(name, false);
            if (hdr->msgId == UI_CHAR_SELECT_MSG_PLAY_NAME)
                screen->PressPlay();
        }
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CUiCharSelect>::Proc(hdr, msg, out);
}

int32_t UiCharSortBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CUiCharSortBox>::Proc(hdr, msg, out);
}
