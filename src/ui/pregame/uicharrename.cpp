// The rename dialog: the server wants the character to have a new name
// before it may play.
#include "base/rtl/log/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uicharnamedlg_internal.h"
#include "ui/widgets/uiwidgets.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Collects a valid name that differs from the current one, sends it as a rename request and keeps
// the dialog disabled, with a wait child on it, until the posted reply arrives. Edits of the name
// entry refresh the Rename button; a click runs Rename, which records the requested name and sets
// m_waiting. OnClientNotify ends the wait, checks that the reply names the same pair, then closes
// the dialog, asks the parent to refresh or shows an error. Reading the name entry and matching a
// reply are free functions, used by the paid rename dialog too.
constexpr TextStringId TEXT_CANCEL = 444;
constexpr TextStringId TEXT_RENAME = 445;
constexpr TextStringId TEXT_PROMPT = 446;
constexpr uint32_t CANCEL_STYLES = 0x222300;
constexpr uint32_t RENAME_STYLES = 0x224300;
constexpr uint32_t ENTRY_STYLES = 768;
constexpr uint32_t TEXT_STYLES = 768;
// Takes the code that the rename children's enum leaves free between the wait child (2) and the
// name entry (4).
constexpr int32_t CHILD_ERROR = 3;
constexpr float FIELD_WIDTH = 380, BUTTON_WIDTH = 100;

class CUiCharRenameDlg : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED); }
    // The name entry follows the dialog's state directly; the buttons go through UpdateButtons,
    // because Rename also needs a usable name.
    void OnEnable(uint32_t enabled) override {
        UpdateButtons();
        FrameEnable(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_NAME), enabled);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;
    void OnLayout(const FrameMsgSize* size) override;

private:
    void UpdateButtons();
    void Rename();

    // Copied from the create parameter, so later use does not depend on the caller's string.
    char16_t m_oldName[GC_CHARACTER_NAME_CHARS + 1] = {};
    // The name last requested, kept so that the reply can be matched against it.
    char16_t m_newName[GC_CHARACTER_NAME_CHARS + 1] = {};
    // True from the sending of a request until its reply; it blocks a second request and makes
    // OnClientNotify drop replies nobody here waits for.
    bool m_waiting = false;
};

void CUiCharRenameDlg::OnCreate(uintptr_t createParam) {
    UiCharNameCopy(reinterpret_cast<const char16_t*>(createParam), m_oldName);
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, CANCEL_STYLES, UI_CHAR_RENAME_CHILD_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&cancel), nullptr);
    const CtlBtnCreateParam rename{TextEncodeId(TEXT_RENAME)};
    FrameCreate(m_frameId, RENAME_STYLES, UI_CHAR_RENAME_CHILD_RENAME, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&rename), nullptr);
    const FrameId entry = FrameCreate(m_frameId, ENTRY_STYLES, UI_CHAR_RENAME_CHILD_NAME, UiNameCreatorProc,
                                      UI_NAME_CREATOR_CHARACTER, nullptr);
    const CtlTextCreateParam prompt{TextEncode(TEXT_PROMPT, TEXT_PARAM_LITERAL_FIRST, m_oldName, 0)};
    FrameCreate(m_frameId, TEXT_STYLES, UI_CHAR_RENAME_CHILD_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(&prompt),
                nullptr);
    UiCharNameDlgCentre(m_frameId, UI_CHAR_RENAME_WIDTH, UI_CHAR_RENAME_HEIGHT);
    // Has to follow the creation of the children, which it looks up by their codes.
    UpdateButtons();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    FrameSetFocus(entry);
}

// Cancel follows the dialog's state. Rename also needs an entry that reports a valid name
// different from the old one, so retyping the current name leaves the button disabled.
void CUiCharRenameDlg::UpdateButtons() {
    const bool enabled = FrameIsEnabled(m_frameId);
    FrameEnable(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_CANCEL), enabled);
    bool ready = false;
    if (enabled) {
        char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
        // This compare covers the full buffer and does not stop at the terminator, so the
        // characters behind it have to agree as well; both buffers start zeroed for that reason.
        ready = UiCharNameEntryRead(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_NAME), name) &&
                std::char_traits<char16_t>::compare(name, m_oldName, GC_CHARACTER_NAME_CHARS + 1) != 0;
    }
    FrameEnable(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_RENAME), ready);
}

void CUiCharRenameDlg::Rename() {
    // The order matters: while a request is out, the test of m_waiting keeps the entry from being
    // read into m_newName, which the reply is still to be matched against.
    if (m_waiting ||
        !UiCharNameEntryRead(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_NAME), m_newName) ||
        std::char_traits<char16_t>::compare(m_newName, m_oldName, GC_CHARACTER_NAME_CHARS + 1) == 0)
        return;
    // Set before the request goes out, since OnClientNotify ignores a rename reply while this is
    // false.
    m_waiting = true;
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, UI_CHAR_RENAME_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    UiCharSelectGetRequests().rename(m_oldName, m_newName);
}

void CUiCharRenameDlg::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    switch (notify->childCode) {
    case UI_CHAR_RENAME_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_CANCELLED, 0, nullptr);
            // The parent may already have closed the dialog while handling the notification, so it
            // is destroyed here only if it still stands.
            if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
                FrameDestroy(m_frameId);
        }
        return;
    case UI_CHAR_RENAME_CHILD_RENAME:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Rename();
        return;
    case UI_CHAR_RENAME_CHILD_NAME:
        if (notify->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
            UpdateButtons();
        return;
    case UI_CHAR_RENAME_CHILD_WAIT:
        if (notify->notifyId == 7) {
            // Disabling the wait child keeps the cancel from being asked for twice. m_waiting
            // stays set: the dialog comes back to life only when a reply arrives, be it a
            // cancelled one.
            FrameEnable(notify->childId, 0);
            UiCharSelectGetRequests().cancel(GC_REQUEST_RENAME_CHARACTER);
        }
        return;
    default:
        return;
    }
}

void CUiCharRenameDlg::OnClientNotify(const void* posted) {
    const auto* event = static_cast<const FramePostedMsg*>(posted);
    if (!event || event->code != GC_CLIENT_EVENT_RENAME_CHARACTER || !m_waiting)
        return;
    GcRenameCharacterRecord reply{};
    // A record shorter than the struct leaves the remaining fields zero; a longer one is cut off
    // at the struct's size.
    std::memcpy(&reply, event->data, std::min<size_t>(event->data ? event->bytes : 0, sizeof reply));
    m_waiting = false;
    if (FrameId wait = FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_WAIT))
        FrameDestroy(wait);
    // Enabled before the result is looked at, so that the paths which keep the dialog open leave
    // it ready for another try.
    FrameEnable(m_frameId, 1);
    if (!UiCharRenameReplyMatches(reply, m_oldName, m_newName)) {
        // The server renamed other names than asked: the list shows what
        // the client interface now holds, and the player may try again.
        FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_REFRESH, 0, nullptr);
        return;
    }
    if (reply.result == GC_RESULT_OK) {
        // The parent gets copies on the stack, because it may destroy the dialog, and the members
        // with it, while it still reads the names.
        char16_t oldName[GC_CHARACTER_NAME_CHARS + 1], newName[GC_CHARACTER_NAME_CHARS + 1];
        UiCharNameCopy(m_oldName, oldName);
        UiCharNameCopy(m_newName, newName);
        const UiCharRenamed renamed{oldName, newName};
        FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&renamed), nullptr);
        if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    } else if (reply.result != GC_RESULT_CANCELLED) {
        // Reached for failures other than a cancel, which the player asked for and needs no
        // message about. The dialog stays open with the typed name.
        UiErrorShowRecord(m_frameId, CHILD_ERROR, GC_CLIENT_EVENT_RENAME_CHARACTER, &reply, sizeof reply);
    }
}

void CUiCharRenameDlg::OnLayout(const FrameMsgSize* size) {
    if (!size || size->width <= 0 || size->height <= 0)
        return;
    const float gap = FrameGetTextStyleHeight(m_frameId);
    const float top = UiCharNameDlgStack(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_TEXT), 0,
                                         std::min(FIELD_WIDTH, size->width), size->width);
    if (FrameId entry = FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_NAME)) {
        // The entry reaches from one text line below the prompt to 40 above the lower edge, where
        // the buttons go: with a height of 300 it ends at 260. A prompt too tall for that shrinks
        // the entry to zero height, not a negative one.
        const float bottom = std::max(top + gap, size->height - 40);
        const float left = std::max(0.0f, (size->width - FIELD_WIDTH) / 2);
        // Edges are given as left, bottom, right, top and measured downwards from the top, so
        // bottom is the larger number. In a width of 420 the field runs from 20 to 400.
        const FramePlacement at{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, left, bottom, left + FIELD_WIDTH, top + gap};
        FrameSetPlacement(entry, &at);
    }
    UiCharNameDlgButtons(FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_CANCEL),
                         FrameGetChild(m_frameId, UI_CHAR_RENAME_CHILD_RENAME), BUTTON_WIDTH, size->width);
}

}  // namespace

// The buffer is cleared first, so without an entry the caller gets the empty name. On a false
// answer it may still hold the rejected text, so the result has to be checked before the name is
// used.
bool UiCharNameEntryRead(FrameId entry, char16_t name[GC_CHARACTER_NAME_CHARS + 1]) {
    std::memset(name, 0, (GC_CHARACTER_NAME_CHARS + 1) * sizeof(char16_t));
    if (!entry)
        return false;
    // Starts as 0, so an entry that does not answer the message counts as invalid.
    uint32_t valid = 0;
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    UiNameCreatorText text{GC_CHARACTER_NAME_CHARS + 1, name};
    FrameSendMsg(entry, UI_NAME_CREATOR_MSG_GET_TEXT, &text, nullptr);
    name[GC_CHARACTER_NAME_CHARS] = 0;
    return valid == 1 && name[0];
}

bool UiCharRenameReplyMatches(const GcRenameCharacterRecord& reply, const char16_t* oldName,
                              const char16_t* newName) {
    // The reply names what the server renamed; one that does not match the
    // request is not this dialog's answer and is left alone.
    char16_t replyOld[GC_CHARACTER_NAME_CHARS + 1], replyNew[GC_CHARACTER_NAME_CHARS + 1];
    char16_t ownOld[GC_CHARACTER_NAME_CHARS + 1], ownNew[GC_CHARACTER_NAME_CHARS + 1];
    UiCharNameCopy(reply.oldName, replyOld);
    UiCharNameCopy(reply.newName, replyNew);
    UiCharNameCopy(oldName, ownOld);
    UiCharNameCopy(newName, ownNew);
    // All four names went through UiCharNameCopy because the compare runs over the full buffers:
    // their unused ends must be filled alike, or equal names would differ.
    const bool same = std::char_traits<char16_t>::compare(replyOld, ownOld, GC_CHARACTER_NAME_CHARS + 1) == 0 &&
                      std::char_traits<char16_t>::compare(replyNew, ownNew, GC_CHARACTER_NAME_CHARS + 1) == 0;
    if (!same)
        LogMsg(LOG_SEVERITY_WARNING, "CharSelect: a rename reply names other characters than the request");
    return same;
}

int32_t UiCharRenameDlgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CUiCharRenameDlg>::Proc(hdr, msg, out);
}
