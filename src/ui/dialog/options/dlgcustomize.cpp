// The Customize page of the options dialog: the heads-up windows get
// placement controls over them, the page lists them with a visibility box
// each, and offers Reset (every window to its default) and Revert (every
// window back to where it was when the page opened).
#include "ui/dialog/options/dlgoptions.h"

#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "ui/controls/uictlplace.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <vector>

namespace {

// A broadcast query asks which windows can be placed, and its answer drives the rest. The page
// copies each window's stored placement, creates one placement control per window under the
// answering frame, and hands the same query to the list, which builds its boxes while the page is
// still being created. After that the two classes do not call each other: both write through the
// Pref functions and react to UI_MSG_PREF_WINDOW_CHANGED, so buttons and boxes follow a change
// whoever made it.
constexpr uint32_t TEXT_RESET = 41930;
constexpr uint32_t TEXT_REVERT = 41982;
constexpr uint32_t TEXT_MOVE_HELP = 758;
constexpr uint32_t TEXT_SHOW_HELP = 760;
constexpr uint32_t TEXT_HEADER = 38704;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_STYLE_HEADER = 8;
constexpr uint32_t BUTTON_STYLES = 0x20100;
constexpr uint32_t TEXT_STYLES = 0x100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t BOX_STYLES = 0x8300;
constexpr uint32_t PLACEMENT_STYLES = FRAME_STYLE_HIDDEN;
constexpr float COLUMN_WIDTH = 210;
constexpr float BUTTON_WIDTH = 140;

// One placeable window as the page found it. The copy in opened is taken once, in OnCreate, and
// not refreshed, because Revert writes it back and OnPrefChanged compares against it.
struct Entry {
    int32_t childCode;
    uint32_t windowPref;
    PrefWindow opened;
};

class CCustomizePage : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void OnNotify(const FrameNotifyMsg* notify);
    void OnPrefChanged(const PrefMsgWindow* changed);
    void Layout(const FrameMsgSize* size);
    bool AllDefault() const;

    std::vector<Entry> m_entries;
    // Entry i has its placement control at this code plus i, among the children of the frame that
    // answered the query, not of this page. A first code of 135 puts the third window's control at
    // 137.
    uint32_t m_firstPlacementCode = 0;
};

// The create parameter is a local passed by address, so the control has to read it while
// FrameCreate runs. MakeText works the same way.
FrameId MakeButton(FrameId parent, int32_t code, uint32_t textId) {
    const CtlBtnCreateParam param{TextEncodeId(textId)};
    return FrameCreate(parent, BUTTON_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

FrameId MakeText(FrameId parent, int32_t code, uint32_t textId) {
    const CtlTextCreateParam param{TextEncodeId(textId)};
    return FrameCreate(parent, TEXT_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr);
}

void CCustomizePage::OnCreate(void* /*createMsg*/) {
    // Zeroed first, so that count stays 0 if no frame answers. The page then has no entries, and
    // Reset is disabled because AllDefault is true for an empty list.
    UiMsgCustomizeQuery query{};
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_QUERY, nullptr, &query);
    MakeButton(m_frameId, UI_OPT_CUSTOMIZE_RESET, TEXT_RESET);
    // Nothing can differ from the opening placements yet, so Revert starts disabled until
    // OnPrefChanged finds a difference.
    FrameEnable(MakeButton(m_frameId, UI_OPT_CUSTOMIZE_REVERT, TEXT_REVERT), 0);
    MakeText(m_frameId, UI_OPT_CUSTOMIZE_TEXT_MOVE, TEXT_MOVE_HELP);
    MakeText(m_frameId, UI_OPT_CUSTOMIZE_TEXT_SHOW, TEXT_SHOW_HELP);
    FrameSetTextStyle(MakeText(m_frameId, UI_OPT_CUSTOMIZE_HEADER, TEXT_HEADER), TEXT_STYLE_HEADER);
    // The list gets a pointer to the local query, which is gone once this function returns, so the
    // list must take what it needs during its own creation.
    const CtlViewPageDesc list{0, UiOptCustomizeListProc, reinterpret_cast<uintptr_t>(&query)};
    const FrameId view =
        FrameCreate(m_frameId, VIEW_STYLES, UI_OPT_CUSTOMIZE_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&list),
                    nullptr);
    FrameAddClass(view, UiCtlBackgroundProc, 0);

    m_firstPlacementCode = query.firstPlacementCode;
    // All opening placements are read before the first placement control exists, so nothing a
    // control stores can end up in them.
    for (uint32_t i = 0; i < query.count; ++i) {
        Entry entry{int32_t(query.childCodes[i]), query.windowPrefs[i], {}};
        PrefGetWindow(entry.windowPref, &entry.opened);
        m_entries.push_back(entry);
    }
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        const UiCtlPlaceCreate place{m_entries[i].childCode, m_entries[i].windowPref};
        FrameCreate(query.parentFrameId, PLACEMENT_STYLES, int32_t(m_firstPlacementCode + i), UiCtlPlaceProc,
                    reinterpret_cast<uintptr_t>(&place), nullptr);
    }
    FrameEnable(Child(UI_OPT_CUSTOMIZE_RESET), AllDefault() ? 0 : 1);
    // Subscribed last, when m_entries is complete and both buttons have their first state.
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

bool CCustomizePage::AllDefault() const {
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& entry) { return PrefIsWindowDefault(entry.windowPref); });
}

void CCustomizePage::OnNotify(const FrameNotifyMsg* notify) {
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (notify->childCode == UI_OPT_CUSTOMIZE_RESET) {
        // The resulting change messages go to OnPrefChanged, which works out the Revert button.
        // Only Reset's own state is set here, where the outcome is known.
        for (size_t i = m_entries.size(); i-- > 0;)
            PrefResetWindow(m_entries[i].windowPref);
        FrameEnable(Child(UI_OPT_CUSTOMIZE_RESET), 0);
    } else if (notify->childCode == UI_OPT_CUSTOMIZE_REVERT) {
        // Writes back the whole copy, flags included, for each entry whether it moved or not. This
        // also works after a Reset, which leaves the copies alone.
        for (const Entry& entry : m_entries)
            PrefSetWindow(entry.windowPref, &entry.opened);
        FrameEnable(Child(UI_OPT_CUSTOMIZE_REVERT), 0);
    }
}

// Both buttons are recomputed from the stored preferences instead of tracking edits, so a window
// moved back by hand disables Revert again. Preferences of windows outside m_entries are ignored.
void CCustomizePage::OnPrefChanged(const PrefMsgWindow* changed) {
    if (!changed)
        return;
    const bool ours = std::any_of(m_entries.begin(), m_entries.end(),
                                  [changed](const Entry& entry) { return entry.windowPref == changed->pref; });
    if (!ours)
        return;
    FrameEnable(Child(UI_OPT_CUSTOMIZE_RESET), AllDefault() ? 0 : 1);
    const bool moved = std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        PrefWindow now{};
        PrefGetWindow(entry.windowPref, &now);
        // The comparison tolerates small differences: the page's test shifts m1 and m3 by 0.3 and
        // expects Revert to be disabled.
        return !PrefWindowEqual(now, entry.opened);
    });
    FrameEnable(Child(UI_OPT_CUSTOMIZE_REVERT), moved ? 1 : 0);
}

// Divides the page from the top: the header, then a right-hand column with the help texts and
// buttons, and the list in what remains. Rectangles are left, bottom, right, top, with y growing
// upwards.
void CCustomizePage::Layout(const FrameMsgSize* size) {
    if (size->width == 0 || size->height == 0)
        return;
    const float t = FrameGetTextStyleHeight(m_frameId);
    FrameRect margins{0, 0, size->width, size->height};
    if (const FrameId header = Child(UI_OPT_CUSTOMIZE_HEADER))
        FramePlaceMargins(header, 0x130, &margins, nullptr);
    FrameMarginsInset(t / 2, FRAME_MARGINS_TOP, &margins);

    FrameRect column = margins;
    // On a page 600 wide the column starts at 600 - 210 = 390. At 150 wide, max keeps the start at
    // 0 instead of -60, so the column takes the whole width and the list gets none.
    column.left = std::max(margins.left, margins.right - COLUMN_WIDTH);
    FrameMarginsInset(t / 2, FRAME_MARGINS_LEFT, &column);
    for (int32_t code : {UI_OPT_CUSTOMIZE_TEXT_MOVE, UI_OPT_CUSTOMIZE_TEXT_SHOW}) {
        if (const FrameId text = Child(code))
            FramePlaceMargins(text, 0x114, &column, nullptr);
        FrameMarginsInset(t, FRAME_MARGINS_TOP, &column);
    }
    for (int32_t code : {UI_OPT_CUSTOMIZE_RESET, UI_OPT_CUSTOMIZE_REVERT}) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = BUTTON_WIDTH;
        if (const FrameId button = Child(code))
            FramePlaceMargins(button, 0x112, &column, &params);
    }

    // Built from margins, not from column, which the texts and buttons have been using. The right
    // edge repeats the formula for the column's left edge, so the two must change together.
    FrameRect rest{margins.left, margins.bottom, std::max(margins.left, margins.right - COLUMN_WIDTH), margins.top};
    FrameMarginsInset(t / 2, FRAME_MARGINS_RIGHT, &rest);
    if (const FrameId list = Child(UI_OPT_CUSTOMIZE_LIST))
        FramePlaceMargins(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &rest, nullptr);
}

int32_t CCustomizePage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* passOn) {
    switch (hdr->msgId) {
    // Nothing to do here, since UiOptCustomizeProc sends the end broadcast before this object sees
    // the message.
    case FRAME_MSG_DESTROY:
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            OnNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            Layout(static_cast<const FrameMsgSize*>(msg));
        break;
    case UI_MSG_PREF_WINDOW_CHANGED:
        OnPrefChanged(static_cast<const PrefMsgWindow*>(msg));
        *passOn = false;
        break;
    default:
        break;
    }
    return 0;
}

// ---- The visibility list ------------------------------------------------------------

class CCustomizeList : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // Kept in creation order, which is also the order from top to bottom. Each use checks
    // FrameIsValid, as an id can outlive its frame.
    std::vector<FrameId> m_boxes;
};

void CCustomizeList::OnCreate(void* createMsg) {
    // createMsg points at the creation parameter, which is itself the address of the query in the
    // page's OnCreate.
    const uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    ASSERT_MSG(param, "createParam");
    const UiMsgCustomizeQuery* query = reinterpret_cast<const UiMsgCustomizeQuery*>(param);
    for (uint32_t i = 0; i < query->count; ++i) {
        const FrameId window = FrameGetChild(query->parentFrameId, int32_t(query->childCodes[i]));
        // Leaves out windows that do not exist and those marked as not listed. Both kinds still
        // have an entry and a placement control on the page.
        if (!window || (query->flags[i] & UI_CUSTOMIZE_NOT_LISTED))
            continue;
        // The box's child code is the window's preference number, so notifications and preference
        // changes can be matched to boxes without a table. Two listed windows sharing a preference
        // would trip the assertion.
        const int32_t code = int32_t(query->windowPrefs[i]);
        ASSERT_MSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(frameId, childCode)");
        const char16_t* title = FrameGetTitle(window);
        const CtlBtnCreateParam text{title && title[0] ? TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, title, 0)
                                                       : nullptr};
        const FrameId box =
            FrameCreate(m_frameId, BOX_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&text), nullptr);
        CtlBtnSetChecked(box, PrefIsWindowVisible(query->windowPrefs[i]) ? 1 : 0);
        m_boxes.push_back(box);
    }
    FrameSubscribeMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

int32_t CCustomizeList::OnMsg(const FrameMsgHdr* hdr, void* msg, void* /*out*/, bool* passOn) {
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (!notify || notify->childCode < 0)
            break;
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            PrefSetWindowVisible(uint32_t(notify->childCode), notify->notifyId == CTL_BTN_NOTIFY_CHECKED);
            *passOn = false;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        // Since y grows upwards, boxes are stacked down from the full height: with a height of 100
        // and boxes 20 high, their bottoms lie at 80, 60 and 40.
        float top = size->height;
        for (FrameId box : m_boxes) {
            if (!FrameIsValid(box))
                continue;
            FrameSize measured{};
            FrameMeasure(&measured, box, {size->width, 0});
            top -= measured.height;
            FrameSetRect(box, {0, top}, {size->width, measured.height});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        FrameSize total{};
        for (FrameId box : m_boxes) {
            if (!FrameIsValid(box))
                continue;
            FrameSize measured{};
            FrameMeasure(&measured, box, {measure->width, 0});
            total.width = std::max(total.width, measured.width);
            total.height += measured.height;
        }
        // With no valid box the total stays zero and the message is passed on, leaving the answer
        // to the base procedure.
        if (measure->size && (total.width != 0 || total.height != 0)) {
            *measure->size = total;
            *passOn = false;
        }
        break;
    }
    case UI_MSG_PREF_WINDOW_CHANGED: {
        const PrefMsgWindow* changed = static_cast<const PrefMsgWindow*>(msg);
        // The range check keeps the cast from giving a negative child code. A change without
        // window data, or for a preference with no box, alters nothing, but the message is still
        // consumed.
        if (changed && changed->window && changed->pref <= 0x7FFFFFFF)
            if (const FrameId box = FrameGetChild(m_frameId, int32_t(changed->pref)))
                CtlBtnSetChecked(box, changed->window->flags & PREF_WINDOW_VISIBLE);
        *passOn = false;
        break;
    }
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t UiOptCustomizeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Before the page's object goes: the placement controls go with it.
    if (hdr->msgId == FRAME_MSG_DESTROY)
        FrameBroadcastMsg(UI_MSG_CUSTOMIZE_END, nullptr, nullptr);
    return CtlInstanceProc<CCustomizePage, CtlDefProc>(hdr, msg, out);
}

int32_t UiOptCustomizeListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CCustomizeList, CtlDefProc>(hdr, msg, out);
}

// The child with the list's code is the view around it, and the list itself is that view's page.
// Returns 0 if the page has no such view.
FrameId UiOptCustomizeGetList(FrameId page) {
    const FrameId view = FrameGetChild(page, UI_OPT_CUSTOMIZE_LIST);
    return view ? CtlViewGetPage(view) : 0;
}
