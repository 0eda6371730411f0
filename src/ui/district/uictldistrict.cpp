// The heads-up district drop list: the current district, its numbered
// neighbours, the same map in other languages and territories, and the
// way into the selection dialog. While it waits (for district counts, the
// server, the dialog or the travel confirmation) the list is disabled.
#include "ui/district/uictldistrict.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "ui/account/uiaccount.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>

namespace {

// The game view feeds the current district as four words.
static_assert(sizeof(UiDistrict) == 4 * sizeof(uint32_t));

constexpr uint32_t LIST_STYLES = 0x300;
constexpr float LIST_HEIGHT = 150.0f;
constexpr uint32_t DIALOG_STYLES = 16;
// The bit of DIALOG_STYLES (16) with 4096 added, for a control that has the travel style.
constexpr uint32_t DIALOG_STYLES_TRAVEL = 4112;
constexpr uint32_t CONFIRM_STYLES = 0x254000;
constexpr uint32_t TEXT_CONFIRM = 1144;
constexpr uint32_t TEXT_CONFIRM_YES = 25;
constexpr uint32_t TEXT_CONFIRM_NO = 26;

// How long the control waits for what may never come. District counts
// are asked for again after 31 s anyway; the server's answer to a travel
// request may be lost with its connection. The dialogs' waits end when
// their dialog is gone, however it went (Escape closes the confirmation
// without an answer).
constexpr uint32_t TIMER_COUNTS = 1;
constexpr uint32_t TIMER_SERVER = 2;
constexpr uint32_t TIMER_CHILDREN = 3;
constexpr float COUNTS_TIMEOUT_SECONDS = 31.0f;
constexpr float SERVER_TIMEOUT_SECONDS = 60.0f;
constexpr float CHILDREN_CHECK_SECONDS = 1.0f;

// OnCreate subscribes the control to these; each also needs its case in UiCtlDistrictProc, or it
// falls through to the general handler and no wait ends.
constexpr uint32_t s_uiMessages[] = {UI_MSG_DISTRICT_SERVER_A, UI_MSG_DISTRICT_SERVER_B, UI_MSG_DISTRICT_COUNTS,
                                     UI_MSG_DISTRICT_SERVER_C};

// Three pieces of state drive the control: m_current, which only SetCurrent changes; m_last, the
// latest choice; and m_flags, with one bit for each pending wait. A choice never writes m_current:
// it goes out through Raise, and the control shows the new district as current once
// UI_DISTRICT_MSG_SET brings it. Waits must be changed through SetWait, which keeps the timers,
// the list's enabled state and the selection in step with the bits.
class CDistrict : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const FrameId list = FrameCreate(m_frameId, LIST_STYLES, UI_DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        // Creation may yield no list, so the methods here fetch it through List() and check it
        // before use.
        if (list)
            CtlDropListSetListHeight(list, LIST_HEIGHT);
        for (uint32_t msgId : s_uiMessages)
            FrameSubscribeMsg(m_frameId, msgId);
    }
    // Enabling the control must not enable a list that is still waiting, so the state is worked
    // out again from both conditions.
    void OnEnable(uint32_t) override { UpdateEnabled(); }
    // A timer is not killed when its wait ends, so each case first checks the wait's bit and a
    // late timer changes nothing.
    void OnTimer(const FrameMsgTimer* timer) override {
        switch (timer->code) {
        case TIMER_COUNTS:
            if (m_flags & WaitBit(UI_DISTRICT_WAIT_COUNTS)) {
                LogMsg(LOG_SEVERITY_WARNING, "Ui: no district counts came for map %u", m_current.mission);
                SetWait(UI_DISTRICT_WAIT_COUNTS, false);
            }
            break;
        case TIMER_SERVER:
            if (m_flags & WaitBit(UI_DISTRICT_WAIT_SERVER)) {
                LogMsg(LOG_SEVERITY_WARNING, "Ui: the district travel request was not answered");
                SetWait(UI_DISTRICT_WAIT_SERVER, false);
            }
            break;
        case TIMER_CHILDREN:
            if ((m_flags & WaitBit(UI_DISTRICT_WAIT_DIALOG)) &&
                !FrameGetChild(m_frameId, UI_DISTRICT_CHILD_SELECTION_DIALOG))
                SetWait(UI_DISTRICT_WAIT_DIALOG, false);
            if ((m_flags & WaitBit(UI_DISTRICT_WAIT_CONFIRM)) && !FrameGetChild(m_frameId, UI_DISTRICT_CHILD_CONFIRM))
                SetWait(UI_DISTRICT_WAIT_CONFIRM, false);
            // Asks for another look in a second only while a dialog or confirmation is still
            // waited for, so the checks stop with the last of them.
            if (m_flags & (WaitBit(UI_DISTRICT_WAIT_DIALOG) | WaitBit(UI_DISTRICT_WAIT_CONFIRM)))
                FrameSetTimer(m_frameId, TIMER_CHILDREN, CHILDREN_CHECK_SECONDS);
            break;
        default:
            break;
        }
    }
    // The list decides the size for the offered width; without a list the size is zero, apart from
    // the width under the full-width style.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize size{};
        if (const FrameId list = List())
            FrameMeasure(&size, list, {measure->width, 0});
        if (FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_FULL_WIDTH))
            size.width = measure->width;
        *measure->size = size;
    }
    void OnLayout(const FrameMsgSize* layout) override {
        const FrameId list = List();
        if (!list)
            return;
        FrameSize size{};
        FrameMeasure(&size, list, {layout->width, 0});
        FrameSetRect(list, {0, 0}, {layout->width, size.height});
        // The list's own height may differ from the layout's, and the dialogs are placed from the
        // control's rect, so they are placed again after each layout.
        KeepDialogsOnScreen();
    }
    // A dialog's position is stored relative to the control but limited by the screen, so moving
    // the control calls for a new placement.
    void OnRectChanged(const FrameMsgMoved*) override { KeepDialogsOnScreen(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        switch (notify->childCode) {
        case UI_DISTRICT_CHILD_LIST:
            if (notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION)
                Choose(uint32_t(notify->param));
            else if (notify->notifyId == CTL_DROP_LIST_NOTIFY_OPENED)
                Opened();
            break;
        case UI_DISTRICT_CHILD_SELECTION_DIALOG:
            DialogNotify(notify);
            break;
        case UI_DISTRICT_CHILD_CONFIRM:
            // Button 6 carries the Yes text and button 4 the No text, as set in ChooseDistrict.
            // The district asked about was kept in m_last. The confirmation's wait is cleared
            // before Raise, which may begin the wait for the server.
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN6) {
                FrameDestroy(notify->childId);
                SetWait(UI_DISTRICT_WAIT_CONFIRM, false);
                Raise(m_last);
            } else if (notify->notifyId == DLG_MSG_NOTIFY_BTN4) {
                FrameDestroy(notify->childId);
                SetWait(UI_DISTRICT_WAIT_CONFIRM, false);
                // SetWait selects the current district only when the last wait ends; this call
                // covers the case where another one is still pending.
                SelectCurrent();
            }
            break;
        default:
            break;
        }
    }

    // The same district sent again is ignored, so repeated updates do not rebuild the list or
    // disturb its selection.
    void SetCurrent(const UiDistrict& district) {
        if (district == m_current)
            return;
        m_current = district;
        Rebuild(false);
    }

    // Counts are taken only while they are waited for and only for the current map and territory;
    // an answer for a place left meanwhile is dropped. The territory travels unsigned, so -2
    // arrives as 0xFFFFFFFE and the cast turns it back before the comparison.
    void CountsArrived(const UiMsgDistrictCounts* counts) {
        if (!(m_flags & WaitBit(UI_DISTRICT_WAIT_COUNTS)) || !counts || counts->mission != m_current.mission ||
            int32_t(counts->territory) != m_current.territory)
            return;
        // The wait ends first because that can enable the list again; the entries are then rebuilt
        // with the new counts before the list that Opened closed is opened for the player.
        SetWait(UI_DISTRICT_WAIT_COUNTS, false);
        Rebuild(true);
        if (const FrameId list = List())
            CtlDropListOpen(list);
    }

    void ServerAnswered() {
        if (!(m_flags & WaitBit(UI_DISTRICT_WAIT_SERVER)))
            return;
        SetWait(UI_DISTRICT_WAIT_SERVER, false);
    }

    uint32_t Flags() const { return m_flags; }

private:
    // Kind 0 gives 1 and kind 2 gives 4; the assertion keeps kinds outside the known waits from
    // setting a stray bit.
    static uint32_t WaitBit(uint32_t kind) {
        ASSERT_MSG(kind < UI_DISTRICT_WAITS, "waitType < WAIT_TYPES");
        return 1u << kind;
    }

    FrameId List() const { return FrameGetChild(m_frameId, UI_DISTRICT_CHILD_LIST); }

    // The list is usable only when the control itself is enabled and no wait bit is set.
    void UpdateEnabled() {
        if (const FrameId list = List())
            FrameEnable(list, FrameIsEnabled(m_frameId) && !m_flags ? 1 : 0);
    }

    // The timer starts only when the bit goes from clear to set, so setting a pending wait again
    // does not extend its deadline.
    void SetWait(uint32_t kind, bool on) {
        const uint32_t before = m_flags;
        m_flags = on ? (m_flags | WaitBit(kind)) : (m_flags & ~WaitBit(kind));
        if (on && !(before & WaitBit(kind)))
            StartTimer(kind);
        // True only when the flags pass between none and some. Going from 1 to 5 or from 5 to 4
        // changes nothing here; going from 4 to 0 enables the list and selects the current
        // district, so an abandoned choice does not stay shown.
        if (!before != !m_flags) {
            UpdateEnabled();
            if (!m_flags)
                SelectCurrent();
        }
    }

    // The old timer is killed first, or one left from an earlier wait could end the new wait too
    // soon. The selection dialog and the confirmation share the default case, as each check looks
    // at both.
    void StartTimer(uint32_t kind) {
        switch (kind) {
        case UI_DISTRICT_WAIT_COUNTS:
            FrameKillTimer(m_frameId, TIMER_COUNTS);
            FrameSetTimer(m_frameId, TIMER_COUNTS, COUNTS_TIMEOUT_SECONDS);
            break;
        case UI_DISTRICT_WAIT_SERVER:
            FrameKillTimer(m_frameId, TIMER_SERVER);
            FrameSetTimer(m_frameId, TIMER_SERVER, SERVER_TIMEOUT_SECONDS);
            break;
        default:
            FrameKillTimer(m_frameId, TIMER_CHILDREN);
            FrameSetTimer(m_frameId, TIMER_CHILDREN, CHILDREN_CHECK_SECONDS);
            break;
        }
    }

    // Rebuilds the entries; keepSelection selects the entry that was
    // selected before when it is still there.
    void Rebuild(bool keepSelection) {
        const FrameId list = List();
        if (!list)
            return;
        // The key is remembered instead of the index because entries may move in the rebuild, and
        // it must be read before the list is emptied. The separate flag tells a key that was read
        // from the initial 0.
        uint32_t keptKey = 0;
        bool keep = false;
        if (keepSelection) {
            const uint32_t selection = CtlDropListGetSelection(list);
            if (selection < CtlDropListGetCount(list)) {
                keptKey = CtlDropListGetItemData(list, selection);
                keep = true;
            }
        }
        CtlDropListRemoveAll(list);
        for (uint32_t key : UiDistrictListKeys(m_current, m_last))
            CtlDropListAddCodedItem(list, UiDistrictEntryText(key).c_str(), key);
        // With nothing to keep, or when the kept entry is gone, the selection falls back to the
        // current district.
        if (!(keep && SelectKey(keptKey)))
            SelectCurrent();
    }

    // Selects the first entry with this key; without a list the count is 0 and the answer is
    // false, which callers use to try something else.
    bool SelectKey(uint32_t key) {
        const FrameId list = List();
        const uint32_t count = list ? CtlDropListGetCount(list) : 0;
        for (uint32_t index = 0; index < count; ++index)
            if (CtlDropListGetItemData(list, index) == key) {
                CtlDropListSetSelection(list, index);
                return true;
            }
        return false;
    }

    // Tries the current district's own entry first, then the any-district entry of its territory
    // and language.
    void SelectCurrent() {
        if (SelectKey(UiDistrictCurrentKey(m_current)))
            return;
        // A current district outside what the list offers (a territory or
        // language the tables do not know) leaves the list unselected.
        if (const FrameId list = List(); list && CtlDropListGetCount(list))
            SelectKey(UiDistrictKeyPack(m_current.territory, m_current.language, UI_DISTRICT_ENTRY_ANY, 0));
    }

    // Selects the district's entry, adding it when the list lacks it.
    void ShowDistrict(const UiDistrict& district) {
        // Instance 0 maps to the any-district entry. A number above UI_DISTRICT_INSTANCE_MAX is
        // packed as that maximum, so all such districts share one entry. An entry added below
        // lasts at most until the next Rebuild, which lists only what m_current and m_last yield.
        const uint32_t key =
            UiDistrictKeyPack(district.territory, district.language,
                              district.instance ? UI_DISTRICT_ENTRY_NUMBERED : UI_DISTRICT_ENTRY_ANY,
                              std::min(district.instance, UI_DISTRICT_INSTANCE_MAX));
        if (SelectKey(key))
            return;
        const FrameId list = List();
        if (!list)
            return;
        CtlDropListAddCodedItem(list, UiDistrictEntryText(key).c_str(), key);
        SelectKey(key);
    }

    // Territories run from -2 up to, but not including, UI_DISTRICT_TERRITORY_NONE; outside that
    // range, or with no map, nothing is asked.
    void Opened() {
        const UiDistrictServices& s = UiDistrictGetServices();
        if (m_current.mission == UI_DISTRICT_MISSION_NONE || m_current.territory < -2 ||
            m_current.territory >= UI_DISTRICT_TERRITORY_NONE)
            return;
        const uint32_t territory = uint32_t(m_current.territory);
        // Read before the request, so it tells whether counts were there already. They are
        // requested either way: known counts are shown at once, while unknown ones close the list
        // until CountsArrived opens it again.
        const bool known = s.countsStatus(m_current.mission, territory) != UI_DISTRICT_COUNTS_NONE;
        s.requestCounts(m_current.mission, territory);
        if (known) {
            Rebuild(true);
            return;
        }
        if (const FrameId list = List())
            CtlDropListClose(list);
        SetWait(UI_DISTRICT_WAIT_COUNTS, true);
    }

    void Choose(uint32_t index) {
        const FrameId list = List();
        if (!list || index >= CtlDropListGetCount(list))
            return;
        const UiDistrictKey key = UiDistrictKeyUnpack(CtlDropListGetItemData(list, index));
        switch (key.kind) {
        case UI_DISTRICT_ENTRY_ANY:
        case UI_DISTRICT_ENTRY_NUMBERED: {
            // The list's keys hold no map, so the current one is used; an any-district entry
            // becomes instance 0.
            UiDistrict chosen{m_current.mission, key.territory, uint32_t(key.language),
                              key.kind == UI_DISTRICT_ENTRY_NUMBERED ? key.instance : 0};
            ChooseDistrict(chosen);
            break;
        }
        case UI_DISTRICT_ENTRY_DIALOG_AT:
        case UI_DISTRICT_ENTRY_MORE: {
            // Both kinds open the dialog at the current map with no district number; only
            // UI_DISTRICT_ENTRY_DIALOG_AT replaces the territory and language by those of its
            // entry.
            UiDistrict at = m_current;
            if (key.kind == UI_DISTRICT_ENTRY_DIALOG_AT) {
                at.territory = key.territory;
                at.language = uint32_t(key.language);
            }
            at.instance = 0;
            OpenDialog(at);
            break;
        }
        default:
            SelectCurrent();
            break;
        }
    }

    void ChooseDistrict(const UiDistrict& chosen) {
        if (!FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_TRAVEL)) {
            Raise(chosen);
            return;
        }
        // The location supplies map, territory and language, but the district number is the one
        // last given to the control. With the player in {100, 2, 0} and m_current at number 2,
        // choosing district 2 just restores the selection, while choosing 3 leads to the question.
        UiDistrict here = UiDistrictGetServices().location();
        here.instance = m_current.instance;
        if (chosen == here) {
            SelectCurrent();
            return;
        }
        // Keeps the choice while the question is open; the Yes branch of OnChildNotify raises it
        // from here.
        m_last = chosen;
        if (const FrameId old = FrameGetChild(m_frameId, UI_DISTRICT_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLES, UI_DISTRICT_CHILD_CONFIRM, UiDlgMsgProc,
                                        reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_CONFIRM)), nullptr);
        if (!box)
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN6, TextEncodeId(TEXT_CONFIRM_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN4, TextEncodeId(TEXT_CONFIRM_NO));
        // Placed after the button texts are set, since placement measures the box. The wait comes
        // last, so a box that could not be created leaves the list usable.
        KeepOnScreen(box);
        SetWait(UI_DISTRICT_WAIT_CONFIRM, true);
    }

    // The dialogs open where a child of the control opens by default: their
    // bottom-left corner at the control's centre. The control sits near a
    // screen edge (top right in the heads-up display), so a dialog there
    // would run past the edge with its buttons out of reach: it keeps that
    // point but is moved back until it lies wholly on the screen. Its size
    // is left to the layout pass so that a later text still sizes it.
    void KeepOnScreen(FrameId dialog) {
        // Callers pass FrameGetChild's result directly, so an absent dialog is simply skipped.
        if (!dialog || !FrameIsValid(dialog))
            return;
        FrameRect client{};
        FrameGetClientRect(&client, m_frameId);
        FrameSize screen{};
        FrameGetScreenSize(&screen);
        FrameSize size{};
        FrameMeasure(&size, dialog, screen);
        // The window art reaches past the dialog's rect: it must fit too.
        const FrameRect o = UiCtlDlgArtOverhang();
        // Control and screen are both expressed in a space reduced by the art's overhang, and the
        // result is moved back below. With a 400 x 300 screen, an overhang of 10 on each side, a
        // control spanning 220 to 390 by 266 to 290 and a 200 x 100 dialog, the place found is
        // (180, 180). That is (190, 190) on the screen, or (-30, -76) from the control, and the
        // art ends exactly at the right and top edges.
        const FrameRect shifted{client.left - o.left, client.bottom - o.bottom, client.right - o.left,
                                client.top - o.bottom};
        const FramePoint at = UiDistrictDialogPlace(shifted, size, {screen.width - o.left - o.right,
                                                                     screen.height - o.bottom - o.top});
        FrameSetRect(dialog, {at.x + o.left - client.left, at.y + o.bottom - client.bottom}, {0, 0});
    }
    void KeepDialogsOnScreen() {
        KeepOnScreen(FrameGetChild(m_frameId, UI_DISTRICT_CHILD_CONFIRM));
        KeepOnScreen(FrameGetChild(m_frameId, UI_DISTRICT_CHILD_SELECTION_DIALOG));
    }

    void OpenDialog(const UiDistrict& at) {
        // Only one selection dialog may exist; the wait set at the end disables the list, which
        // keeps the player from asking for a second.
        ASSERT_MSG(!FrameGetChild(m_frameId, UI_DISTRICT_CHILD_SELECTION_DIALOG),
                   "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
        const uint32_t styles =
            FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_TRAVEL) ? DIALOG_STYLES_TRAVEL : DIALOG_STYLES;
        const FrameId dialog = FrameCreate(m_frameId, styles, UI_DISTRICT_CHILD_SELECTION_DIALOG,
                                           UiCtlDistrictDialogProc, 0, nullptr);
        if (!dialog)
            return;
        UiDistrict copy = at;
        // The district is set before the dialog is measured and placed. The local copy is there
        // because the message takes a pointer to non-const data.
        FrameSendMsg(dialog, UI_DISTRICT_MSG_SET, &copy, nullptr);
        KeepOnScreen(dialog);
        SetWait(UI_DISTRICT_WAIT_DIALOG, true);
    }

    void DialogNotify(const FrameNotifyMsg* notify) {
        const auto* district = reinterpret_cast<const UiDistrict*>(notify->param);
        switch (notify->notifyId) {
        case UI_DISTRICT_DLG_NOTIFY_CHOSEN: {
            // Copied before other work, so Raise does not depend on the sender's memory. A
            // notification without a district only ends the wait.
            const UiDistrict chosen = district ? *district : UiDistrict{};
            SetWait(UI_DISTRICT_WAIT_DIALOG, false);
            if (district)
                Raise(chosen);
            break;
        }
        case UI_DISTRICT_DLG_NOTIFY_CANCELLED:
            SetWait(UI_DISTRICT_WAIT_DIALOG, false);
            // Undoes what ShowDistrict may have selected while the dialog was open, even if
            // another wait is still pending.
            SelectCurrent();
            break;
        case UI_DISTRICT_DLG_NOTIFY_CHANGED:
            if (district)
                ShowDistrict(*district);
            break;
        default:
            break;
        }
    }

    // A district chosen in the list (after the confirmation) or in the
    // dialog: told to the parent, or asked of the server.
    void Raise(UiDistrict district) {
        // When counts are known and the language has no districts, a chosen number is dropped to
        // 0, meaning any district. Only a count of zero does this: with three counted, number 4
        // stays 4. The range checks come first so the services see only valid values, and the
        // status is tested before the count so unknown counts are not taken for zero.
        const UiDistrictServices& s = UiDistrictGetServices();
        if (district.territory >= -2 && district.territory < UI_DISTRICT_TERRITORY_NONE &&
            district.language < UI_DISTRICT_LANGUAGES &&
            s.countsStatus(district.mission, uint32_t(district.territory)) != UI_DISTRICT_COUNTS_NONE &&
            s.count(district.mission, uint32_t(district.territory), district.language) == 0)
            district.instance = 0;
        // Stores the adjusted district, which the next Rebuild passes to UiDistrictListKeys.
        m_last = district;
        if (!FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_TRAVEL)) {
            // The pointer refers to this call's own copy; a parent that wants to keep the district
            // must copy it.
            FrameNotifyParent(m_frameId, UI_DISTRICT_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&district), nullptr);
            return;
        }
        Travel(district);
    }

    void Travel(const UiDistrict& district) {
        UiMsgPlayTravelDistrict travel{district.mission, district.territory, int32_t(district.language),
                                       district.instance};
        // The wait must begin before the broadcast: ServerAnswered ignores answers nobody waits
        // for, so one arriving during the broadcast would be lost and the list would stay disabled
        // until the 60 second timer.
        SetWait(UI_DISTRICT_WAIT_SERVER, true);
        FrameBroadcastMsg(UI_MSG_DISTRICT_TRAVEL, &travel, nullptr);
    }

    UiDistrict m_current;
    UiDistrict m_last;
    uint32_t m_flags = 0;
};

}  // namespace

// Messages meant for the control itself are handled here and go no further; the rest goes to the
// class's general handler. A null district or output pointer is ignored.
int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CDistrict>;
    switch (hdr->msgId) {
    case UI_DISTRICT_MSG_SET:
        if (msg)
            Inst::Ptr(hdr)->SetCurrent(*static_cast<const UiDistrict*>(msg));
        return 0;
    case UI_DISTRICT_MSG_GET_FLAGS:
        if (out)
            *static_cast<uint32_t*>(out) = Inst::Ptr(hdr)->Flags();
        return 0;
    case UI_MSG_DISTRICT_COUNTS:
        Inst::Ptr(hdr)->CountsArrived(static_cast<const UiMsgDistrictCounts*>(msg));
        return 0;
    case UI_MSG_DISTRICT_SERVER_A:
    case UI_MSG_DISTRICT_SERVER_C:
        Inst::Ptr(hdr)->ServerAnswered();
        return 0;
    // Unlike the other two server messages, this one ends the wait only when it carries a nonzero
    // first word.
    case UI_MSG_DISTRICT_SERVER_B:
        if (msg && *static_cast<const uint32_t*>(msg))
            Inst::Ptr(hdr)->ServerAnswered();
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}

FramePoint UiDistrictDialogPlace(const FrameRect& control, FrameSize dialog, FrameSize screen) {
    // Negative, infinite and NaN sizes count as 0, so the limits below stay finite.
    const auto finite = [](float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };
    const float width = finite(dialog.width), height = finite(dialog.height);
    const float roomW = finite(screen.width), roomH = finite(screen.height);
    const auto centre = [](float low, float high) {
        const float c = (low + high) / 2;
        return std::isfinite(c) ? c : 0.0f;
    };
    // Moved back from the right and top edges, then from the left and
    // bottom ones; one larger than the screen keeps its top-left corner on
    // it, where its text and title start.
    FramePoint at{std::max(std::min(centre(control.left, control.right), roomW - width), 0.0f),
                  std::max(std::min(centre(control.bottom, control.top), roomH - height), 0.0f)};
    // With a room of 300 and a height of 340 the bottom goes to -40, which puts the top edge
    // exactly at 300. Too great a width needs no such step, because the limit of 0 already keeps
    // the left edge on the screen.
    if (height > roomH)
        at.y = roomH - height;
    return at;
}

// Returns 0 for an invalid frame or one of another class, the same value as for a control that
// waits for nothing.
uint32_t UiCtlDistrictGetWaitFlags(FrameId frameId) {
    uint32_t flags = 0;
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, UiCtlDistrictProc))
        return flags;
    FrameSendMsg(frameId, UI_DISTRICT_MSG_GET_FLAGS, nullptr, &flags);
    return flags;
}
