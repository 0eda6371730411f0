// The rename dialog of a friends-list entry: the new name is checked as
// it is typed by the chat-text rules and the chat filter, the characters
// they change are marked, and OK sends one rename and waits for the answer.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "net/cli/gcaccount.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The dialog copies the entry it is opened for and then reacts to its children. Each change of the
// new name runs a check that sets the marks, the warning and the state of OK. OK locks the
// controls and hands the name to the world's callback. The answer comes back as a broadcast
// message, which either closes the dialog or unlocks it with a reason. The waiting flag joins the
// two halves: it stops a second request and tells an expected answer from one meant for something
// else.
constexpr TextStringId TEXT_OK = 445;
constexpr TextStringId TEXT_CANCEL = 444;
constexpr TextStringId TEXT_CURRENT = 87531;
constexpr TextStringId TEXT_NEW = 87532;
constexpr TextStringId TEXT_BAD_CHARACTERS = 715;
constexpr TextStringId TEXT_FILTERED = 1275;
constexpr uint32_t WARNING_ARGB = 0xFFFC423B;
constexpr int CHAT_FILTER_LEVEL = 1;

struct Rename {
    FrameId frameId;
    uint32_t friendId;
    uint8_t guid[16];
    std::u16string friendName;
    // True from the click on OK until the answer arrives.
    bool waiting;
};

FrameId Child(FrameId frame, int32_t code) { return FrameGetChild(frame, code); }

// A null text hides the warning. The layout is run again in both cases, because Layout gives the
// warning a row only while it is shown.
void ShowWarning(FrameId frame, const char16_t* coded) {
    const FrameId warning = Child(frame, FRIEND_RENAME_CHILD_WARNING);
    if (!warning)
        return;
    if (coded)
        CtlTextSetCodedText(warning, coded);
    FrameShow(warning, coded ? 1 : 0);
    FrameInvalidateLayout(frame);
}

std::u16string Typed(FrameId frame) {
    // The buffer is zeroed, so a missing edit control gives an empty name.
    char16_t typed[FRIEND_NAME_CHARS + 1] = {};
    if (FrameId edit = Child(frame, FRIEND_RENAME_CHILD_NEW))
        CtlEditGetText(edit, typed, FRIEND_NAME_CHARS + 1);
    return typed;
}

// Cleans a copy of the typed name and compares the two. What differs is marked, and OK is enabled
// for a name that is not empty and comes through unchanged.
void Check(Rename* rename) {
    const FrameId frame = rename->frameId;
    const std::u16string typed = Typed(frame);
    char16_t cleaned[FRIEND_NAME_CHARS + 1] = {};
    uint32_t failures = 0;
    ChatTextValidate(cleaned, typed.c_str(), FRIEND_NAME_CHARS + 1, int(GcGetCurrentRegion()), 0, &failures);
    // The filter works in place on the validated text, so the comparison below sees the changes of
    // both steps.
    ConstFilterChat(cleaned, CHAT_FILTER_LEVEL);
    std::vector<uint32_t> marks(typed.size(), 0);
    // A failure reported by the validator refuses the name even if no character differs.
    bool changed = failures != 0;
    for (size_t i = 0; i < typed.size(); ++i)
        if (cleaned[i] != typed[i]) {
            // For a name of four characters where only the third was altered, marks becomes {0, 0,
            // 1, 0}.
            marks[i] = 1;
            changed = true;
        }
    const FrameId edit = Child(frame, FRIEND_RENAME_CHILD_NEW);
    // A count of 0 with a null pointer is sent for a good name, so that the marks of an earlier
    // check do not stay.
    CtlEditCharMarks charMarks{changed ? uint32_t(marks.size()) : 0u, changed ? marks.data() : nullptr};
    if (edit)
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_CHAR_MARKS, &charMarks, nullptr);
    const FrameId ok = Child(frame, FRIEND_RENAME_CHILD_OK);
    if (!changed) {
        ShowWarning(frame, nullptr);
        // An empty name is no error and shows no warning, but it cannot be sent either.
        if (ok)
            FrameEnable(ok, typed.empty() ? 0 : 1);
        return;
    }
    // Turned into a literal so that typed characters are not read as text codes. It is held in a
    // local because TextEncode is given a pointer into it.
    const std::u16string literal = CommCliLiteral(typed.c_str());
    // A validator failure takes precedence. The filter text is used when the filter alone changed
    // the name.
    ShowWarning(frame, TextEncode(failures ? TEXT_BAD_CHARACTERS : TEXT_FILTERED, TEXT_PARAM_LITERAL_FIRST,
                                  literal.c_str(), 0));
    if (ok)
        FrameEnable(ok, 0);
}

void Create(Rename* rename) {
    const FrameId frame = rename->frameId;
    CtlBtnCreateParam ok{TextEncodeId(TEXT_OK)};
    // OK starts disabled because the new name starts empty; Check enables it later.
    if (FrameId button = FrameCreate(frame, 0x224000, FRIEND_RENAME_CHILD_OK, UiCtlBtnProc,
                                     reinterpret_cast<uintptr_t>(&ok), nullptr))
        FrameEnable(button, 0);
    CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(frame, 0x222000, FRIEND_RENAME_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel), nullptr);
    CtlTextCreateParam current{TextEncodeId(TEXT_CURRENT)};
    FrameCreate(frame, 0, FRIEND_RENAME_CHILD_CURRENT_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&current), nullptr);
    if (FrameId edit = FrameCreate(frame, 0x200000, FRIEND_RENAME_CHILD_CURRENT, UiCtlEditProc, 0, nullptr)) {
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_READ_ONLY, UiMsgWord(1), nullptr);
        CtlEditSetText(edit, rename->friendName.c_str());
    }
    CtlTextCreateParam fresh{TextEncodeId(TEXT_NEW)};
    FrameCreate(frame, 0, FRIEND_RENAME_CHILD_NEW_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&fresh), nullptr);
    if (FrameId edit = FrameCreate(frame, 0x220000, FRIEND_RENAME_CHILD_NEW, UiCtlEditProc, 0, nullptr)) {
        // The same number as the buffer size in Typed.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, UiMsgWord(FRIEND_NAME_CHARS + 1), nullptr);
        FrameSetFocus(edit);
    }
    if (FrameId warning = FrameCreate(frame, 0x300, FRIEND_RENAME_CHILD_WARNING, CtlTextProc, 0, nullptr)) {
        CtlTextSetColor(warning, WARNING_ARGB);
        FrameShow(warning, 0);
    }
    FrameSubscribeMsg(frame, UI_MSG_FRIEND_RENAMED);
}

// Stacks the rows downwards from the upper edge. The y coordinate grows upwards, so top shrinks:
// with a height of 170, a row 20 high followed by a gap of 10 sits at y 150 and leaves top at 140.
// A missing child takes no space.
void Layout(FrameId frame, float width, float height) {
    float top = height;
    auto row = [&](int32_t code, float rowWidth, float gapAfter) {
        const FrameId child = Child(frame, code);
        if (!child)
            return;
        FrameSize size{rowWidth, 0};
        FrameMeasure(&size, child, {rowWidth, 0});
        FrameSetRect(child, {0, top - size.height}, {rowWidth, size.height});
        top -= size.height + gapAfter;
    };
    row(FRIEND_RENAME_CHILD_CURRENT_LABEL, width, 0);
    row(FRIEND_RENAME_CHILD_CURRENT, std::min(250.0f, width), 10);
    row(FRIEND_RENAME_CHILD_NEW_LABEL, width, 0);
    const FrameId warning = Child(frame, FRIEND_RENAME_CHILD_WARNING);
    const bool warned = warning && FrameIsShown(warning);
    // A visible warning sits close under the name it is about, 4 units below; otherwise 15 units
    // separate the name from the buttons.
    row(FRIEND_RENAME_CHILD_NEW, std::min(250.0f, width), warned ? 4 : 15);
    if (warned)
        row(FRIEND_RENAME_CHILD_WARNING, width, 4);
    float x = 0;
    for (int32_t code : {FRIEND_RENAME_CHILD_OK, FRIEND_RENAME_CHILD_CANCEL})
        if (FrameId button = Child(frame, code)) {
            FrameSize size{110, 0};
            FrameMeasure(&size, button, {110, 0});
            // The buttons sit side by side, 110 wide with 5 between them, at x 0 and 115. The
            // lower bound of 0 keeps them inside the dialog when the rows above use up the height.
            FrameSetRect(button, {x, std::max(0.0f, top - size.height)}, {110, size.height});
            x += 115;
        }
}

}  // namespace

int32_t GmFriendRenameProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlDlgProc);
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const auto* entry = reinterpret_cast<const FriendCliEntry*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        ASSERT_MSG(entry, "entry");
        // The id, name and guid are copied, because the friends group passes a pointer to a local
        // entry that is gone once the dialog has been created.
        auto* rename = new Rename{frame, entry->friendId, {}, std::u16string(entry->friendName), false};
        std::copy(std::begin(entry->userGuid), std::end(entry->userGuid), rename->guid);
        *hdr->param = reinterpret_cast<uintptr_t>(rename);
        Create(rename);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Rename>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        Layout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        Rename* rename = GmHeroRecord<Rename>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == FRIEND_RENAME_CHILD_NEW && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Check(rename);
            return 0;
        }
        if (notify->childCode == FRIEND_RENAME_CHILD_OK && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            const GmHeroWorld& world = GmHeroGetWorld();
            // The entry may have left the list while the dialog was open, so it is looked up again
            // by id and guid. Without the callback nothing is sent.
            if (rename->waiting || !world.friendExists || !world.friendExists(rename->friendId, rename->guid))
                return 0;
            // Set before the request goes out, since an answer that arrives during the call would
            // otherwise be ignored.
            rename->waiting = true;
            // Cancel is disabled as well, so the dialog stays open to receive the answer.
            for (int32_t code : {FRIEND_RENAME_CHILD_OK, FRIEND_RENAME_CHILD_CANCEL, FRIEND_RENAME_CHILD_NEW})
                if (FrameId child = Child(frame, code))
                    FrameEnable(child, 0);
            if (world.renameFriend)
                world.renameFriend(rename->friendId, Typed(frame).c_str());
            return 0;
        }
        if (notify->childCode == FRIEND_RENAME_CHILD_CANCEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameClose(frame);
            return 0;
        }
        break;
    }
    case UI_MSG_FRIEND_RENAMED: {
        Rename* rename = GmHeroRecord<Rename>(hdr);
        const auto* renamed = static_cast<const UiMsgFriendRenamed*>(msg);
        // The message reaches subscribers whoever asked for the rename, so it is ignored unless
        // this dialog is waiting.
        if (!renamed || !rename->waiting)
            return 0;
        rename->waiting = false;
        if (!renamed->result) {
            FrameClose(frame);
            return 0;
        }
        // After a refusal the typed name is kept and the controls are given back, so it can be
        // corrected and sent again.
        for (int32_t code : {FRIEND_RENAME_CHILD_OK, FRIEND_RENAME_CHILD_CANCEL, FRIEND_RENAME_CHILD_NEW})
            if (FrameId child = Child(frame, code))
                FrameEnable(child, 1);
        const std::u16string name = CommCliLiteral(renamed->name);
        const uint32_t text = CommCliCodeGetStringId(renamed->result);
        // A result code without a text of its own falls back to the filter warning.
        ShowWarning(frame, TextEncode(text ? text : TEXT_FILTERED, TEXT_PARAM_LITERAL_FIRST, name.c_str(), 0));
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
