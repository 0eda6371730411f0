// The Keys page of the options dialog: the key actions in a list, the keys
// bound to the chosen one, a capture box for the next key, and Bind,
// Unbind, Reset and Revert. Every change stores the whole map, which the
// preferences hand on to the frame system as its key remap.
#include "ui/dialog/options/dlgoptions.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/key.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <cstring>

namespace {

// Edits a map from each key to the action it triggers, where a key mapped to its own number
// triggers nothing. Creating the page copies the preferences' map twice, one copy to edit and one
// for Revert, then builds the controls and selects the first action. Child notifications change
// the working copy, bring list and buttons up to date and store the whole map at once. The capture
// box is a frame procedure of its own that only reports key numbers to its parent. The maps and
// the captured key are shared by the whole file, so one page may exist at a time.
constexpr uint32_t TEXT_HEADER = 38703;
constexpr uint32_t TEXT_ACTIONS = 167;
constexpr uint32_t TEXT_CAPTURE = 168;
constexpr uint32_t TEXT_BOUND = 169;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_KEY_DOES = 164;
constexpr uint32_t TEXT_KEY_DOES_NOTHING = 165;
constexpr uint32_t TEXT_BIND = 20;
constexpr uint32_t TEXT_UNBIND = 21;
constexpr uint32_t TEXT_RESET = 41930;
constexpr uint32_t TEXT_REVERT = 41982;
constexpr uint32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;
constexpr uint32_t TEXT_STYLES = 0x100;
constexpr uint32_t WRAP_TEXT_STYLES = 0x40100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t ACTION_ITEM_STYLES = 0x4000;
constexpr uint32_t BIND_STYLES = 0x224102;
constexpr uint32_t UNBIND_STYLES = 0x220102;
constexpr uint32_t RESET_STYLES = 0x220100;
constexpr uint32_t BOUND_ROW_FLAGS = 48;
constexpr int32_t NO_KEY = -1;
constexpr float COLUMN_MIN = 162;
constexpr float BUTTON_WIDTH = 130;

// The key capture box registers these while it has the focus, so that
// they reach it before the actions bound to them.
constexpr uint32_t KEY_ESCAPE = 9;
// Enter, Tab and Backspace are only compared in CaptureKey; RegisterCaptureKeys registers just
// Escape and F1 to F12.
constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t KEY_BACKSPACE = 18;
// F1 to F12 are the consecutive codes 32 to 43, which the registering loops rely on.
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;

// Must be 0 when a page is created and be back at 0 once it is destroyed, since a second page
// would overwrite the maps below.
uint32_t s_instance = 0;
// The working map: the index is a key, the value its action. Several keys may share an action, but
// a key has only one. An entry equal to its own index means the key is unbound.
uint32_t s_keys[CONST_KEYS];
// The map as it was when the page was created. Storing does not touch it, so Revert takes back
// every change since then, a Reset included.
uint32_t s_opened[CONST_KEYS];
// The key Bind will use, or NO_KEY. After creation only UpdateState changes it, so that the Bind
// button and the text about the key stay in step with it.
int32_t s_currKey = NO_KEY;

// The size is taken from s_keys because a and b are plain pointers here; both must hold CONST_KEYS
// entries.
bool SameMap(const uint32_t* a, const uint32_t* b) { return std::memcmp(a, b, sizeof(s_keys)) == 0; }

void StoreMap() { PrefSetKeyMap(CONST_KEYS, s_keys); }

// The page keeps no data members: its state is in the statics above, and its controls are looked
// up by child code when needed.
class CKeysPage : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;
    ~CKeysPage() override { ASSERT_MSG(!--s_instance, "!--s_instance"); }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId ActionList() const { return UiOptKeysGetActionList(m_frameId); }
    FrameId MakeText(int32_t code, uint32_t styles, uint32_t stringId, uint32_t argb);
    FrameId MakeButton(int32_t code, uint32_t styles, uint32_t stringId);
    uint32_t SelectedAction() const;
    void AddBoundRow(uint32_t key);
    void RefreshKeyList();
    void UpdateState(int32_t key, bool checkButtons);
    void OnNotify(const FrameNotifyMsg* notify);
    void Layout(const FrameMsgSize* size);
};

// A string id of 0 makes an empty text to be filled later, and a colour of 0 leaves the text's own
// colour. The parameter block is a local, valid only until this returns.
FrameId CKeysPage::MakeText(int32_t code, uint32_t styles, uint32_t stringId, uint32_t argb) {
    const CtlTextCreateParam param{stringId ? TextEncodeId(stringId) : nullptr};
    const FrameId text = FrameCreate(m_frameId, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    if (argb)
        CtlTextSetColor(text, argb);
    return text;
}

FrameId CKeysPage::MakeButton(int32_t code, uint32_t styles, uint32_t stringId) {
    const CtlBtnCreateParam param{TextEncodeId(stringId)};
    return FrameCreate(m_frameId, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

void CKeysPage::OnCreate(void* /*createMsg*/) {
    ASSERT_MSG(!s_instance++, "!s_instance++");
    FrameSetTextStyle(MakeText(UI_OPT_KEYS_HEADER, TEXT_STYLES, TEXT_HEADER, 0), TEXT_STYLE_HEADER);
    s_currKey = NO_KEY;
    // Working on a copy means the preferences see nothing until StoreMap hands the edited map
    // over.
    std::memcpy(s_keys, PrefGetKeyMap(), sizeof(s_keys));
    std::memcpy(s_opened, s_keys, sizeof(s_keys));

    MakeText(UI_OPT_KEYS_ACTIONS_TEXT, TEXT_STYLES, TEXT_ACTIONS, LABEL_ARGB);
    // The view holds the list as its page, so ActionList finds the list only once the view has
    // been created.
    const CtlViewPageDesc list{0, CtlFrameListSelectProc, 0};
    const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, UI_OPT_KEYS_ACTIONS, UiCtlViewProc,
                                     reinterpret_cast<uintptr_t>(&list), nullptr);
    FrameAddClass(view, UiCtlBackgroundProc, 0);
    const FrameId actions = ActionList();
    // The action number serves as the item's code, so a selection or a notification from the list
    // gives the action directly. CONST_KEY_TERM itself is not an action.
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
        const CtlFrameListItemDesc item{ACTION_ITEM_STYLES, int32_t(action), UiCtlCandidateRowProc,
                                        reinterpret_cast<uintptr_t>(ConstKeyGetName(action))};
        CtlFrameListAddItem(actions, &item);
    }
    // Items compare by their text, which may be decoded only later; OnNotify then has each such
    // item sorted again.
    FrameSendMsg(actions, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER,
                 reinterpret_cast<void*>(&CtlTextSelectableCompare), nullptr);
    MakeText(UI_OPT_KEYS_DESCRIPTION, WRAP_TEXT_STYLES, 0, 0);
    FrameCreate(m_frameId, TEXT_STYLES, UI_OPT_KEYS_CAPTURE, UiKeyCaptureProc, 0, nullptr);
    MakeText(UI_OPT_KEYS_CAPTURE_TEXT, TEXT_STYLES, TEXT_CAPTURE, LABEL_ARGB);
    MakeText(UI_OPT_KEYS_CAPTURED_ACTION, WRAP_TEXT_STYLES, 0, LABEL_ARGB);
    MakeText(UI_OPT_KEYS_BOUND_TEXT, TEXT_STYLES, TEXT_BOUND, LABEL_ARGB);
    const FrameId bound = FrameCreate(m_frameId, 0, UI_OPT_KEYS_BOUND, UiCtlListSkinProc, 0, nullptr);
    FrameAddClass(bound, UiCtlBackgroundProc, 0);
    MakeButton(UI_OPT_KEYS_BIND, BIND_STYLES, TEXT_BIND);
    MakeButton(UI_OPT_KEYS_UNBIND, UNBIND_STYLES, TEXT_UNBIND);
    MakeButton(UI_OPT_KEYS_RESET, RESET_STYLES, TEXT_RESET);
    // Revert starts disabled because both copies of the map are still equal.
    FrameEnable(MakeButton(UI_OPT_KEYS_REVERT, RESET_STYLES, TEXT_REVERT), 0);

    // The selection has to come before RefreshKeyList and UpdateState, since both ask
    // SelectedAction, which asserts that there is one. The description and key list are filled
    // directly here, without waiting for a selection notification.
    FrameSendMsg(actions, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(CONST_KEY_FIRST)), nullptr);
    CtlTextSetCodedText(Child(UI_OPT_KEYS_DESCRIPTION), ConstKeyGetLongName(CONST_KEY_FIRST));
    RefreshKeyList();
    UpdateState(NO_KEY, false);
    // The stored map may already differ from the default when the page opens, so Reset is decided
    // by comparing them.
    FrameEnable(Child(UI_OPT_KEYS_RESET), SameMap(s_keys, ConstKeyGetDefaultMap()) ? 0 : 1);
}

// An action must be selected: the callers use the result as the value to write into or look for in
// the map.
uint32_t CKeysPage::SelectedAction() const {
    int32_t code = 0;
    const bool selected = CtlFrameListGetSelection(ActionList(), &code) != 0;
    ASSERT_MSG(selected, "actionSelected");
    return uint32_t(code);
}

// The key number travels as the row's parameter, and Unbind reads it back to find the map entry to
// clear.
void CKeysPage::AddBoundRow(uint32_t key) {
    CtlListItem item{};
    item.fieldMask = CTL_LIST_FIELD_FLAGS | CTL_LIST_FIELD_PARAM | CTL_LIST_FIELD_TEXT;
    item.flags = BOUND_ROW_FLAGS;
    item.param = key;
    item.text = const_cast<char16_t*>(ConstKeyGetName(key));
    CtlListInsertRow(Child(UI_OPT_KEYS_BOUND), &item);
}

// Rebuilds the list by scanning the whole map for the selected action, so the rows come in key
// order. Unbind is disabled first because clearing the list leaves no selected row for it to act
// on.
void CKeysPage::RefreshKeyList() {
    FrameEnable(Child(UI_OPT_KEYS_UNBIND), 0);
    CtlListClear(Child(UI_OPT_KEYS_BOUND));
    const uint32_t action = SelectedAction();
    for (uint32_t key = 0; key < CONST_KEYS; ++key)
        if (s_keys[key] == action)
            AddBoundRow(key);
}

// Takes a new captured key, or the same one again after the action or the map has changed, and
// sets whatever depends on it. Callers pass true for checkButtons after changing the map, as Reset
// and Revert depend on nothing else.
void CKeysPage::UpdateState(int32_t key, bool checkButtons) {
    s_currKey = key;
    if (checkButtons) {
        FrameEnable(Child(UI_OPT_KEYS_RESET), SameMap(s_keys, ConstKeyGetDefaultMap()) ? 0 : 1);
        FrameEnable(Child(UI_OPT_KEYS_REVERT), SameMap(s_keys, s_opened) ? 0 : 1);
    }
    // Bind is open only when it would change the map. With action 141 selected, key 75 mapped to
    // 143 can be bound; once its entry is 141 it cannot.
    const uint32_t action = SelectedAction();
    // A key the map has no entry for cannot be bound either.
    const bool bindable = key != NO_KEY && uint32_t(key) != CONST_KEY_NONE && uint32_t(key) < CONST_KEYS &&
                          s_keys[key] != action;
    FrameEnable(Child(UI_OPT_KEYS_BIND), bindable ? 1 : 0);
    const FrameId text = Child(UI_OPT_KEYS_CAPTURED_ACTION);
    // This return guards the array read below. Negative numbers become large when made unsigned,
    // so they count as out of range too.
    if (key == NO_KEY || uint32_t(key) >= CONST_KEYS) {
        CtlTextSetCodedText(text, TextEncodeId(TEXT_EMPTY));
        return;
    }
    const uint32_t bound = s_keys[key];
    // A key mapped to itself does nothing, and the same wording stands in when the action has no
    // name. Either text becomes the parameter of the sentence set below.
    const char16_t* what = bound == uint32_t(key) ? TextEncodeId(TEXT_KEY_DOES_NOTHING) : ConstKeyGetName(bound);
    if (!what)
        what = TextEncodeId(TEXT_KEY_DOES_NOTHING);
    CtlTextSetCodedText(text, TextEncode(TEXT_KEY_DOES, TEXT_PARAM_SEGMENT_FIRST, what, 0));
}

// The buttons share one order: change s_keys, bring the bound list up to date, call UpdateState so
// that it compares the new map, then store it.
void CKeysPage::OnNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case UI_OPT_KEYS_ACTIONS:
        if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_SELECTED) {
            CtlTextSetCodedText(Child(UI_OPT_KEYS_DESCRIPTION), ConstKeyGetLongName(uint32_t(notify->param)));
            RefreshKeyList();
            // The captured key outlives a change of action, because whether it can be bound
            // depends on both. The map is unchanged, so Reset and Revert are left alone.
            UpdateState(s_currKey, false);
        } else if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM) {
            // An action's name is decoded: it takes its place in the order.
            const FrameNotifyMsg* inner = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
            // The inner notification comes from the list item, whose child code is the action
            // number that the list needs to find it.
            if (inner && inner->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_DECODED && inner->param == 0)
                FrameSendMsg(ActionList(), CTL_FRAME_LIST_MSG_RESORT_ITEM,
                             reinterpret_cast<void*>(intptr_t(inner->childCode)), nullptr);
        }
        break;
    case UI_OPT_KEYS_BOUND:
        // A parameter of -1 means that no row is selected.
        if (notify->notifyId == CTL_LIST_NOTIFY_SELECTION)
            FrameEnable(Child(UI_OPT_KEYS_UNBIND), int32_t(notify->param) != -1 ? 1 : 0);
        break;
    case UI_OPT_KEYS_CAPTURE:
        if (notify->notifyId == UI_KEY_CAPTURE_NOTIFY_KEY)
            UpdateState(int32_t(intptr_t(notify->param)), false);
        break;
    case UI_OPT_KEYS_BIND: {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            break;
        const uint32_t action = SelectedAction();
        ASSERT_MSG(s_currKey >= 0 && uint32_t(s_currKey) < CONST_KEYS, "s_currKey < arrsize(s_keys)");
        // Overwriting the single entry also takes the key away from its former action; nothing
        // else has to be cleared.
        s_keys[s_currKey] = action;
        // One row is enough, as no other key changes to or from this action. UpdateState then
        // drops the captured key and closes Bind, so a second click cannot add the row twice.
        AddBoundRow(uint32_t(s_currKey));
        CtlEditSetText(Child(UI_OPT_KEYS_CAPTURE), u"");
        UpdateState(NO_KEY, true);
        StoreMap();
        break;
    }
    case UI_OPT_KEYS_UNBIND: {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            break;
        const FrameId bound = Child(UI_OPT_KEYS_BOUND);
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_PARAM | CTL_LIST_FIELD_INDEX;
        // The index is both the row to read and the row to delete below; the parameter comes back
        // as the key number.
        item.index = CtlListGetSelection(bound);
        if (item.index != CTL_LIST_NONE)
            CtlListGetItem(bound, &item);
        ASSERT_MSG(item.index != CTL_LIST_NONE, "item.index != CTL_LIST_INDEX_NULL");
        ASSERT_MSG(item.param < CONST_KEYS, "(unsigned)item.param < arrsize(s_keys)");
        // A key's own number marks it as unbound. For example, unbinding key 42 stores 42 at index
        // 42.
        s_keys[item.param] = item.param;
        CtlListDeleteRow(bound, item.index);
        // The captured key is kept: if it is the one just unbound, Bind opens again for it.
        UpdateState(s_currKey, true);
        StoreMap();
        break;
    }
    case UI_OPT_KEYS_RESET:
    case UI_OPT_KEYS_REVERT:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            break;
        // Both buttons replace the whole map and differ only in the source they copy from.
        std::memcpy(s_keys, notify->childCode == UI_OPT_KEYS_RESET ? ConstKeyGetDefaultMap() : s_opened,
                    sizeof(s_keys));
        RefreshKeyList();
        UpdateState(s_currKey, true);
        StoreMap();
        break;
    default:
        break;
    }
}

// Each control is placed in what the earlier ones left of its rectangle, so the order of the calls
// is the order on screen. The right column takes its label from the top, then works upwards from
// the bottom, and the list of bound keys gets the rest. The left column does the same around the
// action list.
void CKeysPage::Layout(const FrameMsgSize* size) {
    if (size->width == 0 || size->height == 0)
        return;
    const float t = FrameGetTextStyleHeight(m_frameId);
    FrameRect margins{0, 0, size->width, size->height};
    FramePlaceMargins(Child(UI_OPT_KEYS_HEADER), 0x130, &margins, nullptr);
    FrameMarginsInset(t, FRAME_MARGINS_TOP, &margins);

    // The column is as wide as its widest text but at least 162: a widest text of 200 gives 200,
    // one of 150 gives 162.
    float column = COLUMN_MIN;
    for (int32_t code : {UI_OPT_KEYS_BOUND_TEXT, UI_OPT_KEYS_CAPTURED_ACTION, UI_OPT_KEYS_CAPTURE_TEXT}) {
        FrameSize measured{};
        FrameMeasure(&measured, Child(code), {0, 0});
        column = std::max(column, measured.width);
    }
    FrameRect right = margins;
    // On a page narrower than the column the left edge stops at the margin: for a width of 100,
    // 100 - 162 is negative and 0 is used.
    right.left = std::max(margins.left, margins.right - column);
    FrameMarginsParams buttons;
    buttons.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    buttons.width = BUTTON_WIDTH;
    FramePlaceMargins(Child(UI_OPT_KEYS_BOUND_TEXT), 0x130, &right, nullptr);
    FramePlaceMargins(Child(UI_OPT_KEYS_REVERT), 0x103, &right, &buttons);
    FramePlaceMargins(Child(UI_OPT_KEYS_RESET), 0x103, &right, &buttons);
    FrameMarginsInset(t / 2, FRAME_MARGINS_BOTTOM, &right);
    FramePlaceMargins(Child(UI_OPT_KEYS_UNBIND), 0x103, &right, &buttons);
    FramePlaceMargins(Child(UI_OPT_KEYS_BIND), 0x103, &right, &buttons);
    FrameMarginsInset(t / 2, FRAME_MARGINS_BOTTOM, &right);
    FrameMarginsParams tall;
    // A minimum, not a fixed height, since the sentence about the captured key may wrap. With a
    // text height of 16 it is at least 40.
    tall.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
    tall.height = 2.5f * t;
    FramePlaceMargins(Child(UI_OPT_KEYS_CAPTURED_ACTION), 0x121, &right, &tall);
    FrameMarginsInset(t / 2, FRAME_MARGINS_BOTTOM, &right);
    FramePlaceMargins(Child(UI_OPT_KEYS_CAPTURE), 0x121, &right, nullptr);
    FramePlaceMargins(Child(UI_OPT_KEYS_CAPTURE_TEXT), 0x121, &right, nullptr);
    FrameMarginsInset(t / 2, FRAME_MARGINS_BOTTOM, &right);
    FramePlaceMargins(Child(UI_OPT_KEYS_BOUND), FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &right, nullptr);

    // The left part ends where the right column begins, less a gap of one text height: a width of
    // 600 with a column of 162 ends at 438, or 422 with a height of 16.
    FrameRect left{margins.left, margins.bottom, std::max(margins.left, margins.right - column), margins.top};
    FrameMarginsInset(t, FRAME_MARGINS_RIGHT, &left);
    FramePlaceMargins(Child(UI_OPT_KEYS_ACTIONS_TEXT), 0x130, &left, nullptr);
    FrameMarginsParams description;
    // The height is fixed here, so the action list above keeps its size whatever the length of the
    // description.
    description.inputMask = FrameMarginsParams::INPUT_HEIGHT;
    description.height = 4.5f * t;
    FramePlaceMargins(Child(UI_OPT_KEYS_DESCRIPTION), 0x121 | FRAME_MARGINS_FILL_WIDTH, &left, &description);
    FrameMarginsInset(t, FRAME_MARGINS_BOTTOM, &left);
    FramePlaceMargins(Child(UI_OPT_KEYS_ACTIONS), FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &left,
                      nullptr);
}

int32_t CKeysPage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* /*passOn*/) {
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            OnNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(static_cast<const FrameMsgSize*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

// ---- The capture box ---------------------------------------------------------------

void NotifyKey(FrameId box, int32_t key) { FrameNotifyParent(box, UI_KEY_CAPTURE_NOTIFY_KEY, uintptr_t(intptr_t(key)), nullptr); }

// True when the key was the box's to take (it does not reach the edit box).
bool CaptureKey(FrameId box, uint32_t key) {
    const bool hasText = CtlEditGetTextLength(box) != 0;
    // These keys are captured only while the box is empty. With text in it they go on to the edit
    // box's own handling, so Escape, Enter and Tab still work as usual after a capture.
    if (key == KEY_ESCAPE || key == KEY_ENTER || key == KEY_TAB) {
        if (hasText)
            return false;
    } else if (key == CONST_KEY_NONE) {
        // The key is swallowed without telling the page, so an earlier capture stays.
        return true;
    } else if (key == KEY_BACKSPACE && hasText) {
        // Emptying the box must also withdraw the captured key, or Bind would stay open for a key
        // no longer shown. In an empty box Backspace is captured like other keys.
        CtlEditSetText(box, u"");
        NotifyKey(box, NO_KEY);
        return true;
    }
    // The name is coded text; its decoded form comes back as FRAME_MSG_TEXT_DECODED, which fills
    // the box. The page is told the key even if it has no name.
    if (const char16_t* name = ConstKeyGetName(key))
        FrameDecodeText(box, name, key);
    NotifyKey(box, int32_t(key));
    return true;
}

// Both branches must name the same keys with the same flags, or a key would stay registered after
// the focus has gone.
void RegisterCaptureKeys(FrameId box, bool gained) {
    if (gained) {
        FrameRegisterKey(box, KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (uint32_t key = KEY_F1; key <= KEY_F12; ++key)
            FrameRegisterKey(box, key, FRAME_KEY_ANY_MODIFIERS);
    } else {
        FrameUnregisterKey(box, KEY_ESCAPE, FRAME_KEY_PRIORITY);
        for (uint32_t key = KEY_F1; key <= KEY_F12; ++key)
            FrameUnregisterKey(box, key, FRAME_KEY_ANY_MODIFIERS);
    }
}

}  // namespace

int32_t UiOptKeysProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CKeysPage, CtlDefProc>(hdr, msg, out);
}

// Builds on the skinned edit box: key presses go to CaptureKey first, and what is not taken here
// goes on to the base procedure.
int32_t UiKeyCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlEditProc);
        return 0;
    // Characters are dropped, so that typing Q does not also add a letter to the key name shown in
    // the box.
    case FRAME_MSG_CHAR:
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (msg && CaptureKey(hdr->frameId, static_cast<const FrameMsgKey*>(msg)->key)) {
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        }
        break;
    case FRAME_MSG_FOCUS:
        // The message pointer is itself the flag, nonzero when focus is gained. The base procedure
        // still runs afterwards, so the edit box handles the focus as well.
        RegisterCaptureKeys(hdr->frameId, reinterpret_cast<uintptr_t>(msg) != 0);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = static_cast<const FrameMsgTextDecoded*>(msg);
        if (decoded && decoded->string)
            CtlEditSetText(hdr->frameId, decoded->string);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Gives 0 while the page has no action view.
FrameId UiOptKeysGetActionList(FrameId page) {
    const FrameId view = FrameGetChild(page, UI_OPT_KEYS_ACTIONS);
    return view ? CtlViewGetPage(view) : 0;
}

const uint32_t* UiOptKeysInstanceCounter() { return &s_instance; }
