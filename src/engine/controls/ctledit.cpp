// The edit control: its messages, typing, keys, the clipboard, focus, the
// input method and the Caps Lock warning. Drawing is in ctleditdraw.cpp,
// the several-line box in ctleditmultiline.cpp.
#include "base/os/osclip.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlutil.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/event/evtos.h"
#include "engine/event/osinput.h"
#include "engine/gr/gr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t KEY_CAPS_LOCK = OS_KEY_CAPS_LOCK;
constexpr uint32_t KEY_BACKSPACE = OS_KEY_BACKSPACE;
constexpr uint32_t KEY_DELETE = OS_KEY_DELETE;
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;

// The input method's commands for the edit that has it.
constexpr uint32_t IME_CMD_CLOSE = 0;
constexpr uint32_t IME_CMD_OPEN = 1;
constexpr uint32_t IME_CMD_CANDIDATES_GONE = 2;
constexpr uint32_t IME_CMD_CANCEL = 5;
constexpr uint32_t IME_CMD_COMPLETE = 6;
// The input language the event layer is given while an edit has the input
// method open.
constexpr uint32_t IME_LANGUAGE_OPEN = 5;

// Both input-method windows take their records as message 70.
constexpr uint32_t IME_WINDOW_MSG_SET = 70;
// Shared by the Caps Lock warning and the two input-method windows, which are all made as children
// of the edit.
constexpr uint32_t CHILD_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_RELAYOUT_PARENT;
constexpr float CAPS_FADE_SECONDS = 0.15f;

// The edit that the input method's traffic belongs to.
FrameId s_focusedEdit = 0;

void ImeCommand(uint32_t command) { GrDeviceImeCommand(nullptr, command, 0, 0); }

// The text and selection go to the input method for an edit that has both the style and the focus.
// Normalize and TellImeSelection ask this first, so they can be called on an edit in any state.
bool ServesIme(const CEditCtl* obj, uint32_t styles) {
    return (styles & CTL_EDIT_STYLE_ENABLE_IME) && FrameHasFocus(obj->m_frameId);
}

void TellImeText(const CEditCtl* obj) { OsInputImeSetText(obj->m_text.Ptr(), obj->m_text.Count()); }

// Needed after the text has been made shorter by any way other than DeleteRange, which sets both
// indices itself. An index equal to the length is valid: it stands after the last unit.
void ClampSelection(CEditCtl* obj) {
    obj->m_cursorIndex = std::min(obj->m_cursorIndex, obj->Length());
    obj->m_selectionTermIndex = std::min(obj->m_selectionTermIndex, obj->Length());
}

// Drops the marks of a composition but leaves its text and the selection alone. Both callers go on
// to Normalize, which skips the style filter while m_composing is set, so this has to come before
// it.
void ClearComposition(CEditCtl* obj) {
    obj->m_composing = false;
    obj->m_selectionBlink = false;
    obj->m_clauses.SetCount(0);
}

// A running composition is taken as it stands: the caret goes after it.
void CompleteComposition(CEditCtl* obj, uint32_t styles) {
    if (!obj->m_composing)
        return;
    ImeCommand(IME_CMD_COMPLETE);
    // OnImeComposition sets the selection from the record's start and end, so SelMax is the end of
    // the composed part. With a composition over 3..6 the caret and the selection's other end both
    // become 6, and nothing is left selected.
    obj->m_cursorIndex = obj->m_selectionTermIndex = obj->SelMax();
    ClearComposition(obj);
    ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
}

// Removes [min, max) in place and leaves the caret at min with no selection. In "abcdef" with
// 2..4, length is 6, so 6 + 1 - 4 = 3 units move down: "ef" and the terminator. The count goes
// from 7 to 5. With min equal to max the text stays as it is and just the caret moves, which
// ReplaceSelection relies on when nothing is selected.
void DeleteRange(CEditCtl* obj, uint32_t min, uint32_t max) {
    const uint32_t length = obj->Length();
    ASSERT_MSG(min <= max, "clip.min <= clip.max");
    ASSERT_MSG(max <= length, "clip.max <= length");
    char16_t* text = obj->m_text.Ptr();
    std::memmove(text + min, text + max, (length + 1 - max) * sizeof(char16_t));
    obj->m_text.SetCount(length + 1 - (max - min));
    obj->m_cursorIndex = obj->m_selectionTermIndex = min;
}

// Room for typed or pasted units: the selection they replace counts as free.
uint32_t Room(const CEditCtl* obj) {
    // Both m_maxCharCount and m_text.Count() include the terminator. With a maximum of 11 and 10
    // units of text, 11 is not above 11 and the room is 0; with 3 of those units selected it is 14
    // - 11 = 3. The sum is 64 bits wide so that a very large maximum plus a selection cannot wrap
    // round.
    const uint64_t free = uint64_t(obj->m_maxCharCount) + (obj->SelMax() - obj->SelMin());
    return free > obj->m_text.Count() ? uint32_t(free - obj->m_text.Count()) : 0;
}

// ---------------------------------------------------------------------------
// The Caps Lock warning

void ShowCapsWarning(CEditCtl* obj, uint32_t styles) {
    // The style test is made here and in HideCapsWarning, so callers such as TypeChar need not
    // know whether this is a password box.
    if (!(styles & CTL_EDIT_STYLE_PASSWORD))
        return;
    const FrameId frameId = obj->m_frameId;
    FrameId warning = FrameGetChild(frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning) {
        CtlEditCapsWarning answer{};
        FrameSendMsg(frameId, CTL_EDIT_MSG_GET_CAPS_WARNING, nullptr, &answer);
        // The message runs other code, which may have ended the edit. The same goes for creating
        // the window and adding the class, hence a check after each before the handle is used
        // again.
        if (!answer.extraProc || !FrameIsValid(frameId))
            return;
        warning = FrameCreate(frameId, CHILD_STYLES, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc, answer.createParam,
                              nullptr);
        if (!FrameIsValid(warning))
            return;
        FrameAddClass(warning, answer.extraProc, 0);
        if (!FrameIsValid(warning))
            return;
        // A new window starts out invisible, so that it does not show at full strength before the
        // fade begins.
        FrameSetOpacity(warning, 0);
        FrameInvalidateLayout(frameId);
    }
    FrameFadeOpacity(warning, 0, 1, CAPS_FADE_SECONDS, 0);
}

// The window is faded out and kept: the next ShowCapsWarning finds it by its child code and does
// not ask for the procedure again.
void HideCapsWarning(CEditCtl* obj, uint32_t styles) {
    if (!(styles & CTL_EDIT_STYLE_PASSWORD))
        return;
    if (FrameId warning = FrameGetChild(obj->m_frameId, CTL_EDIT_CHILD_CAPS_WARNING))
        FrameFadeOpacity(warning, 1, 0, CAPS_FADE_SECONDS, 0);
}

void UpdateCapsWarning(CEditCtl* obj, uint32_t styles) {
    if (FrameIsKeyToggled(KEY_CAPS_LOCK))
        ShowCapsWarning(obj, styles);
    else
        HideCapsWarning(obj, styles);
}

// Puts the warning to the left of the edit with a gap of 16. An edit whose outer left is 300 and a
// warning 120 wide give 300 - 120 - 16 = 164. It runs on each size message, and does nothing until
// ShowCapsWarning has made the window.
void PlaceCapsWarning(CEditCtl* obj, const FrameMsgSize* size) {
    FrameId warning = FrameGetChild(obj->m_frameId, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    FrameSize measured{};
    FrameMeasure(&measured, warning, {200, 0});
    FrameSetRect(warning, {size->outer.left - measured.width - 16, size->outer.top - measured.height}, measured);
}

// ---------------------------------------------------------------------------
// Clipboard

void Copy(CEditCtl* obj, uint32_t styles) {
    // Hidden text must not reach the clipboard. The cut key makes the same test itself, as it
    // would otherwise go on to delete.
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return;
    // While the box is empty and shows its prompt, the prompt is what gets copied, selection or
    // not.
    if (const char16_t* prompt = obj->ShownPrompt()) {
        OsClipboardSetText(prompt);
        return;
    }
    if (!obj->HasSelection())
        return;
    const uint32_t min = obj->SelMin();
    const uint32_t max = obj->SelMax();
    TArray<char16_t> copy(128);
    // The clipboard call takes a terminated string, but the selection usually ends in the middle
    // of the text. A selection of 2..5 needs 3 units and a terminator, so 4.
    copy.SetCountAlloc(max - min + 1, max - min + 1);
    std::copy(obj->m_text.Ptr() + min, obj->m_text.Ptr() + max, copy.Ptr());
    copy[max - min] = 0;
    OsClipboardSetText(copy.Ptr());
}

// True when something was inserted.
bool Paste(CEditCtl* obj, uint32_t styles) {
    if (obj->m_readOnly || (styles & CTL_EDIT_STYLE_NO_PASTE))
        return false;
    // This comes before the room is measured: completing a composition drops its selection and may
    // filter or shorten the text, so a room worked out earlier could be too large for
    // ReplaceSelection's checks.
    CompleteComposition(obj, styles);
    const uint32_t room = Room(obj);
    if (!room)
        return false;
    TArray<char16_t> clip(128);
    const char16_t* text = OsClipboardGetText(room + 1, &clip);
    // The cap is applied again here, so the insert fits whatever length comes back. A longer
    // clipboard text is cut to the room and not refused.
    const uint32_t length = std::min(StrLen(text), room);
    if (!length)
        return false;
    ctledit::ReplaceSelection(obj, text, length);
    // Pasted units have not gone through CtlEditFilterChar as typed ones do, so the whole text is
    // filtered again with CHANGE_OTHER.
    ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
    return true;
}

// ---------------------------------------------------------------------------
// The input method

void DestroyChild(FrameId frameId, int32_t code) {
    if (FrameId child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

// Opens the input method once, guarded by m_imeActive, but hands over the text and selection on
// each call.
void OpenIme(CEditCtl* obj, uint32_t styles) {
    if (!(styles & CTL_EDIT_STYLE_ENABLE_IME))
        return;
    if (!obj->m_imeActive) {
        ImeCommand(IME_CMD_OPEN);
        obj->m_imeActive = true;
        // m_imeConversion is the last status that FRAME_MSG_IME_STATUS reported, so the edit takes
        // up again the mode it had when it last had the focus.
        EventImeState state{obj->m_imeConversion, IME_LANGUAGE_OPEN};
        EventSetImeState(&state);
    }
    TellImeText(obj);
    ctledit::TellImeSelection(obj, styles);
}

// True when the frame is still there.
bool CloseIme(CEditCtl* obj, uint32_t styles) {
    if (!obj->m_imeActive)
        return true;
    const FrameId frameId = obj->m_frameId;
    if (obj->m_composing) {
        ImeCommand(IME_CMD_CANCEL);
        // The composed text stays in m_text. With the marks gone, Normalize applies the filter and
        // the plain maximum, both of which were relaxed while composing.
        ClearComposition(obj);
        ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
    }
    DestroyChild(frameId, CTL_EDIT_CHILD_CANDIDATES);
    ImeCommand(IME_CMD_CANDIDATES_GONE);
    DestroyChild(frameId, CTL_EDIT_CHILD_READING);
    ImeCommand(IME_CMD_CLOSE);
    EventImeState state{obj->m_imeConversion, 0};
    EventSetImeState(&state);
    obj->m_imeLanguage = 0;
    // Cleared before the parent is told, so the object's state is complete whatever the parent
    // does, and a second call returns at once.
    obj->m_imeActive = false;
    return ctledit::NotifyChanged(frameId);
}

CtlEditChildProcs ChildProcs(FrameId frameId) {
    // The defaults are put in first and the message may replace them, so an edit whose owner does
    // not answer still gets working windows.
    CtlEditChildProcs procs{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
    return procs;
}

// Creates the window when create is set and it is missing, then hands it
// the record.
void ForwardToImeWindow(CEditCtl* obj, int32_t code, bool create, void* record) {
    const FrameId frameId = obj->m_frameId;
    FrameId child = FrameGetChild(frameId, code);
    if (!child && create) {
        CtlEditChildProcs procs = ChildProcs(frameId);
        FrameProc proc = code == CTL_EDIT_CHILD_CANDIDATES ? procs.candidateProc : procs.readingProc;
        // A null procedure is how the owner says that it wants no such window. The frame is tested
        // as well because ChildProcs has just sent a message.
        if (!proc || !FrameIsValid(frameId))
            return;
        child = FrameCreate(frameId, CHILD_STYLES, code, proc, 0, nullptr);
        FrameInvalidate(frameId);
    }
    if (child && FrameIsValid(child))
        FrameSendMsg(child, IME_WINDOW_MSG_SET, record, nullptr);
}

// Replaces the whole text, selection and clause list with what the record holds. A record whose
// composing field is zero ends the composition: m_composing is then already false when Normalize
// runs, so the finished text is filtered like any other.
void OnImeComposition(CEditCtl* obj, uint32_t styles, const FrameMsgImeComposition* comp) {
    if (obj->m_readOnly || !obj->m_imeActive)
        return;
    // The record is the whole text with the composition in it; the text
    // ends at its first terminator.
    uint32_t length = comp->textLength ? comp->textLength - 1 : 0;
    if (!comp->text)
        length = 0;
    // textLength counts a terminator, so 6 means at most 5 units. If a zero already stands at
    // index 3, the length becomes 3, and that is what the indices below are held to.
    for (uint32_t i = 0; i < length; ++i)
        if (!comp->text[i]) {
            length = i;
            break;
        }
    CtlCopyText(comp->text, length, &obj->m_text);
    // The composed part becomes the selection. CompleteComposition depends on this to find its
    // end, and Normalize to leave its length out of the maximum.
    obj->m_cursorIndex = std::min(comp->start, length);
    obj->m_selectionTermIndex = std::min(comp->end, length);
    obj->m_composing = comp->composing != 0;
    obj->m_selectionBlink = comp->interim != 0;
    // The old clauses hold indices into the text that was just replaced.
    obj->m_clauses.SetCount(0);
    if (obj->m_composing && comp->clauses)
        for (uint32_t i = 0; i < comp->clauseCount; ++i) {
            // The words follow the text in the record: they may lie unaligned.
            uint32_t words[3];
            std::memcpy(words, comp->clauses + 3 * i, sizeof(words));
            // Clamping can leave a clause empty, and such a clause is dropped. With a length of 5,
            // a clause over 3..9 becomes 3..5, while one over 7..9 becomes 5..5 and is not added.
            CtlEditClause clause{std::min(words[0], length), std::min(words[1], length), words[2]};
            if (clause.min < clause.max)
                obj->m_clauses.Add(clause);
        }
    ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
    ctledit::Redraw(obj->m_frameId);
    ctledit::NotifyChanged(obj->m_frameId);
}

void OnImeSelection(CEditCtl* obj, uint32_t styles, const FrameMsgImeSelection* selection) {
    obj->m_cursorIndex = selection->caret;
    // The record gives a range and the end of it that has the caret; the other end has to become
    // the fixed one. For a range 2..5 with the caret at 5 the fixed end is 2; with the caret at 2
    // it is 5.
    obj->m_selectionTermIndex = selection->end == selection->caret ? selection->start : selection->end;
    ClampSelection(obj);
    (void)styles;
    ctledit::Redraw(obj->m_frameId);
}

// ---------------------------------------------------------------------------
// Focus

void OnFocus(CEditCtl* obj, uint32_t styles, bool gained) {
    const FrameId frameId = obj->m_frameId;
    if (gained) {
        // Set before anything else, so that IsFocusedEdit already answers yes while the code below
        // runs.
        s_focusedEdit = frameId;
        if (styles & CTL_EDIT_STYLE_PASSWORD)
            UpdateCapsWarning(obj, styles);
        if (!FrameIsValid(frameId))
            return;
        if (!obj->m_readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            // Selects the whole text with the caret at its end. A click that brings the focus also
            // comes through here, and MouseDown then puts the caret where the click was.
            obj->m_selectionTermIndex = 0;
            obj->m_cursorIndex = obj->Length();
        }
        ctledit::Redraw(frameId);
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_FOCUS_GAINED, 0, nullptr);
        // The input method is opened after the parent has been told, so it is given the text and
        // selection as they stand after whatever the parent did.
        if (FrameIsValid(frameId))
            OpenIme(obj, styles);
        return;
    }
    HideCapsWarning(obj, styles);
    // If the parent ended the frame in here, s_focusedEdit needs no care: the destructor clears
    // it.
    if (!CloseIme(obj, styles))
        return;
    if (s_focusedEdit == frameId)
        s_focusedEdit = 0;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        obj->m_selectionTermIndex = obj->m_cursorIndex;
    ctledit::Redraw(frameId);
    FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_FOCUS_LOST, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Typing and the mouse

void OnChar(CEditCtl* obj, uint32_t styles, const FrameMsgChar* typed) {
    ctledit::TypeChar(obj, styles, typed->character);
}

// Walks back to the unit after the nearest white space. In "one two" from index 6 it passes 'w'
// and 't', meets the space at 3 and returns 4. An index right after a space is returned unchanged.
uint32_t WordStart(const CEditCtl* obj, uint32_t index) {
    const char16_t* text = obj->m_text.Ptr();
    while (index > 0 && !CtlEditIsWhite(text[index - 1]))
        --index;
    return index;
}

void OnMouseMove(CEditCtl* obj, const FrameMsgMouse* mouse) {
    if (!(mouse->buttonState & FRAME_MOUSE_MASK_LEFT) || obj->m_composing)
        return;
    // A move message at the very point of the press is no drag. Without this test it would put the
    // caret back there and spoil the word that a double click has just selected.
    if (mouse->x == obj->m_mouseDown.x && mouse->y == obj->m_mouseDown.y)
        return;
    // The caret follows the mouse while m_selectionTermIndex stays where MouseDown left it, and so
    // the selection grows.
    obj->PlaceCaret({mouse->x, mouse->y});
    ctledit::Redraw(obj->m_frameId);
}

// ---------------------------------------------------------------------------
// The control's own messages

void SetPrompt(CEditCtl* obj, const char16_t* coded) {
    const FrameId frameId = obj->m_frameId;
    obj->m_prompt.SetCount(0);
    obj->m_promptDecoded = -1;
    if (coded && *coded) {
        CtlCopyText(coded, &obj->m_prompt);
        // The decoded text belongs to one language, so the edit has to hear of a change and ask
        // again.
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameDecodeText(frameId, obj->m_prompt.Ptr(), 0);
    }
    ctledit::Redraw(frameId);
}

void OnPromptDecoded(CEditCtl* obj, const FrameMsgTextDecoded* decoded) {
    // Takes the answer to the edit's own request, which has cookie 0, and only while one is
    // awaited. An answer that finds the prompt removed or already decoded is ignored.
    if (decoded->cookie != 0 || !obj->m_prompt.Count() || obj->m_promptDecoded != -1)
        return;
    // The decoded text is put into m_prompt with the coded one, and the value returned is kept for
    // CtlCodedTextShown.
    obj->m_promptDecoded = int32_t(CtlCodedTextAddDecoded(&obj->m_prompt, decoded->string));
    // The prompt affects the look and the measured size only while the box is empty.
    if (!obj->Length()) {
        ctledit::Redraw(obj->m_frameId);
        FrameInvalidateSize(obj->m_frameId);
    }
}

void GetText(const CEditCtl* obj, uint32_t styles, uint32_t maxUnits, char16_t* buffer) {
    ASSERT_MSG(buffer, "text");
    if (!maxUnits)
        return;
    uint32_t length = obj->Length();
    // In a several-word box one white unit at the end is left out of what callers see, though it
    // stays in m_text so that typing can go on after it. GetTextLength has to trim in the same
    // way, or its result would not match the text.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsWhite(obj->m_text[length - 1]))
        --length;
    // One unit is kept for the terminator: with maxUnits 4, "hello" comes out as "hel" and a zero.
    length = std::min(length, maxUnits - 1);
    std::copy(obj->m_text.Ptr(), obj->m_text.Ptr() + length, buffer);
    buffer[length] = 0;
}

// The terminator is not counted, so a caller needs a buffer one unit longer to get the whole text.
uint32_t GetTextLength(const CEditCtl* obj, uint32_t styles) {
    ASSERT_MSG(obj->m_text.Count(), "m_text.Count()");
    uint32_t length = obj->Length();
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsWhite(obj->m_text[length - 1]))
        --length;
    return length;
}

void SetCharMarks(CEditCtl* obj, const CtlEditCharMarks* marks) {
    ASSERT_MSG(marks, "param");
    const uint32_t count = marks->values ? marks->count : 0;
    // Setting the same marks again costs no repaint. A null values pointer counts as zero marks,
    // and then std::equal reads nothing from it.
    if (count == obj->m_marks.Count() && std::equal(obj->m_marks.begin(), obj->m_marks.end(), marks->values))
        return;
    obj->m_marks.SetCountAlloc(count, count);
    if (count)
        std::copy(marks->values, marks->values + count, obj->m_marks.Ptr());
    FrameInvalidate(obj->m_frameId);
}

// True when the message is answered here and goes no further.
bool OnControlMsg(CEditCtl* obj, const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case CTL_EDIT_MSG_IS_READ_ONLY:
        ASSERT_MSG(out, "readOnly");
        *static_cast<uint32_t*>(out) = obj->m_readOnly;
        return true;
    case CTL_EDIT_MSG_GET_TEXT:
        GetText(obj, styles, CtlMsgValue(msg), static_cast<char16_t*>(out));
        return true;
    case CTL_EDIT_MSG_GET_TEXT_LENGTH:
        ASSERT_MSG(out, "textLen");
        *static_cast<uint32_t*>(out) = GetTextLength(obj, styles);
        return true;
    case CTL_EDIT_MSG_SET_CHAR_MARKS:
        SetCharMarks(obj, static_cast<const CtlEditCharMarks*>(msg));
        return true;
    case CTL_EDIT_MSG_SET_MAX_CHARS: {
        const uint32_t charCount = CtlMsgValue(msg);
        // The maximum includes the terminator, so 1 means a box that must stay empty. Zero would
        // make the limit in Normalize wrap round to a huge number.
        ASSERT_MSG(charCount >= 1, "charCount >= 1");
        obj->m_maxCharCount = charCount;
        // Text that is already longer than the new maximum is cut at once, and the selection is
        // pulled in with it.
        ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
        ctledit::Redraw(frameId);
        return true;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        // This has to be done before the flag is set: a read-only edit ignores composition
        // records, so a composition left running could never finish.
        CompleteComposition(obj, styles);
        obj->m_readOnly = CtlMsgValue(msg) ? 1 : 0;
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        return true;
    case CTL_EDIT_MSG_SET_PROMPT:
        SetPrompt(obj, static_cast<const char16_t*>(msg));
        return true;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection* selection = static_cast<const CtlEditSelection*>(msg);
        ASSERT_MSG(selection, "param");
        // Count includes the terminator, so an index equal to the length is allowed: "abc" accepts
        // 0 to 3.
        ASSERT_MSG(selection->cursorIndex < obj->m_text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERT_MSG(selection->selectionTermIndex < obj->m_text.Count(),
                   "selection.selectionTermIndex < m_text.Count()");
        obj->m_cursorIndex = selection->cursorIndex;
        obj->m_selectionTermIndex = selection->selectionTermIndex;
        ctledit::Redraw(frameId);
        ctledit::TellImeSelection(obj, styles);
        return true;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const char16_t* text = static_cast<const char16_t*>(msg);
        ASSERT_MSG(text, "text");
        // A composition still running would make Normalize skip the filter on the new text, and
        // its clauses would point into text that is gone.
        CompleteComposition(obj, styles);
        obj->SetText(text, StrLen(text));
        ctledit::Normalize(obj, styles, ctledit::CHANGE_OTHER);
        ctledit::Redraw(frameId);
        return true;
    }
    case CTL_EDIT_MSG_DRAW_TEXT:
        CtlDrawTextDefault(frameId, static_cast<const FrameTextMsg*>(msg));
        return true;
    // Hands out the live object, not a copy. The pointer is good no longer than the object itself.
    case CTL_EDIT_MSG_PEEK:
        *static_cast<const CEditCtl**>(out) = obj;
        return true;
    default:
        return false;
    }
}

// True when the message goes no further.
bool OnFrameMsg(CEditCtl* obj, const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED:
        obj->AfterCreate(styles);
        return false;
    case FRAME_MSG_PAINT:
        ctledit::PaintSolid(frameId, static_cast<const FramePaintMsg*>(msg));
        return true;
    case FRAME_MSG_PAINT_LAYERS:
        obj->BuildContent(styles, static_cast<const FrameMsgPaintLayers*>(msg));
        return false;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {4, 4, 4, 4};
        return true;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        uint32_t length = 0;
        const char16_t* display = obj->DisplayText(styles, &length);
        // With neither text nor prompt there is nothing to measure, so the box asks for a square
        // one line of text high and does not shrink to nothing.
        if (!length) {
            const float h = FrameGetTextStyleHeight(frameId);
            *measure->size = {h, h};
            return true;
        }
        // A room this large does not limit the line, so the measured size is that of the text
        // itself. A password box is measured by its stars, as DisplayText returns them.
        const FrameRect room{0, 0, 1e6f, 1e4f};
        FrameMeasureText(measure->size, frameId, display, length, &room, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        return true;
    }
    case FRAME_MSG_SIZE:
        PlaceCapsWarning(obj, static_cast<const FrameMsgSize*>(msg));
        if (FrameIsValid(frameId))
            ctledit::PlaceImeWindows(obj, styles);
        return false;
    case FRAME_MSG_FOCUS:
        OnFocus(obj, styles, CtlMsgValue(msg) != 0);
        return false;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        return false;
    case FRAME_MSG_CHAR:
        OnChar(obj, styles, static_cast<const FrameMsgChar*>(msg));
        return false;
    case FRAME_MSG_KEY_DOWN:
        obj->KeyDown(styles, static_cast<const FrameMsgKey*>(msg), static_cast<uint32_t*>(out));
        return false;
    case FRAME_MSG_MOUSE_DOWN: {
        // The base takes the focus first, which selects the whole text;
        // the click then places the caret.
        FrameCallBaseProc(hdr, msg, out);
        if (FrameIsValid(frameId) && static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT)
            obj->MouseDown(styles, static_cast<const FrameMsgMouse*>(msg));
        return true;
    }
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(obj, static_cast<const FrameMsgMouse*>(msg));
        return false;
    case FRAME_MSG_MOUSE_WHEEL:
        obj->MouseWheel(static_cast<const FrameMsgMouse*>(msg));
        return false;
    case FRAME_MSG_CHILD_NOTIFY:
        obj->ChildNotify(static_cast<const FrameNotifyMsg*>(msg));
        return false;
    case FRAME_MSG_TEXT_DECODED:
        OnPromptDecoded(obj, static_cast<const FrameMsgTextDecoded*>(msg));
        return false;
    case FRAME_MSG_LANGUAGE_CHANGED:
        if (obj->m_prompt.Count()) {
            CtlCodedTextDropDecoded(&obj->m_prompt);
            // Back to "not decoded": OnPromptDecoded would ignore the new answer if the old value
            // were still there.
            obj->m_promptDecoded = -1;
            FrameDecodeText(frameId, obj->m_prompt.Ptr(), 0);
        }
        return false;
    // The input method's messages. The layer reports a candidate list's
    // opening and its changes under each other's ids: both are taken alike.
    case FRAME_MSG_IME_CANDIDATES:
    case FRAME_MSG_IME_CANDIDATES_CHANGE:
        ForwardToImeWindow(obj, CTL_EDIT_CHILD_CANDIDATES, true, msg);
        return false;
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
        DestroyChild(frameId, CTL_EDIT_CHILD_CANDIDATES);
        return false;
    case FRAME_MSG_IME_READING:
        ForwardToImeWindow(obj, CTL_EDIT_CHILD_READING, true, msg);
        return false;
    case FRAME_MSG_IME_READING_CLOSE:
        DestroyChild(frameId, CTL_EDIT_CHILD_READING);
        return false;
    case FRAME_MSG_IME_STATUS: {
        const FrameMsgImeStatus* status = static_cast<const FrameMsgImeStatus*>(msg);
        if (status->status != obj->m_imeConversion || status->language != obj->m_imeLanguage) {
            // Kept because OpenIme and CloseIme hand the conversion status back to the event
            // layer.
            obj->m_imeConversion = status->status;
            obj->m_imeLanguage = status->language;
        }
        ctledit::Redraw(frameId);
        return false;
    }
    case FRAME_MSG_IME_SELECTION:
        OnImeSelection(obj, styles, static_cast<const FrameMsgImeSelection*>(msg));
        return false;
    case FRAME_MSG_IME_COMPOSITION:
        OnImeComposition(obj, styles, static_cast<const FrameMsgImeComposition*>(msg));
        return false;
    default:
        return false;
    }
}

// Runs for the class and not for an object, so it can refuse styles that do not go together before
// any edit is made. Several words need the alphabetic or numeric style, and cannot go with a ban
// on white space.
void OnClassInit(FrameClassInitMsg* init) {
    const uint32_t styles = *init->styles;
    ASSERT_MSG(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
               "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
    ASSERT_MSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
               "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
               "CTL_EDIT_STYLE_NUMERIC)) )");
    ASSERT_MSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
               "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
    init->baseProc = CtlDefProc;
    *init->styles |= CTL_STYLE_TAB_STOP;
}

}  // namespace

// ---------------------------------------------------------------------------
// What the edit's files share

namespace ctledit {

// Returns false only when the parent ended the frame while being told. A character that is refused
// counts as true, since nothing has happened to the frame.
bool TypeChar(CEditCtl* obj, uint32_t styles, char16_t typed) {
    if (obj->m_readOnly)
        return true;
    HideCapsWarning(obj, styles);
    CompleteComposition(obj, styles);
    // Tested after the composition is completed, as that changes both the selection and the
    // length. ReplaceSelection asserts that there is room, so a full box must stop here.
    if (!Room(obj))
        return true;
    const uint32_t min = obj->SelMin();
    // These are the neighbours the new unit will have once the selection is gone. In "abcdef" with
    // 2..4 selected they are 'b' and 'e'. At the start p is 0, and at the end n is the terminator,
    // so also 0.
    const char16_t p = min ? obj->m_text[min - 1] : 0;
    const char16_t n = obj->m_text[obj->SelMax()];
    // The filter may change the unit or refuse it with 0. It is asked before anything is deleted,
    // so a refused key leaves the selected text in place.
    const char16_t ch = CtlEditFilterChar(styles, typed, p, n);
    if (!ch)
        return true;
    ReplaceSelection(obj, &ch, 1);
    Normalize(obj, styles, CHANGE_TYPING);
    Redraw(obj->m_frameId);
    return NotifyChanged(obj->m_frameId);
}

bool NotifyChanged(FrameId frameId) {
    // The parent may end the frame in this call, which is why the callers redraw or store their
    // state first, or test the result before going on.
    FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
    return FrameIsValid(frameId);
}

// Brings the text back under its rules after a change: first the style filter, then the maximum,
// then word to the input method. The order matters, as the filter can change the length that the
// maximum is tested against, and the input method must get the final text.
void Normalize(CEditCtl* obj, uint32_t styles, ChangeKind kind) {
    constexpr uint32_t REFILTER_ON_TYPING =
        CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE | CTL_EDIT_STYLE_NO_PASTE;
    // Typed units were already filtered one by one in TypeChar, so a typing change needs the full
    // pass only with the styles in REFILTER_ON_TYPING. A composition is left alone until it ends,
    // since its units are not final yet.
    if (!obj->m_composing && (kind == CHANGE_OTHER || (styles & REFILTER_ON_TYPING))) {
        // Works in the buffer and takes both indices by address, so that the selection can move
        // along with the text.
        const uint32_t length = CtlEditRefilter(styles, obj->m_text.Ptr(), obj->Length(), &obj->m_cursorIndex,
                                                &obj->m_selectionTermIndex);
        obj->m_text.SetCount(length + 1);
    }
    // A running composition's selection does not count against the maximum.
    uint64_t limit = uint64_t(obj->m_maxCharCount) - 1;
    // With a maximum of 11 the limit is 10 units; with 3 units being composed it is 13 for the
    // time being. CompleteComposition calls Normalize again, without this allowance.
    if (obj->m_composing)
        limit += obj->SelMax() - obj->SelMin();
    if (obj->Length() > limit) {
        obj->m_text.SetCount(uint32_t(limit) + 1);
        obj->m_text[uint32_t(limit)] = 0;
        ClampSelection(obj);
        for (CtlEditClause& clause : obj->m_clauses) {
            clause.min = std::min(clause.min, uint32_t(limit));
            clause.max = std::min(clause.max, uint32_t(limit));
        }
    }
    if (ServesIme(obj, styles)) {
        TellImeText(obj);
        TellImeSelection(obj, styles);
    }
}

// The caller must have checked Room. The text must not point into m_text, because the delete
// shifts that buffer and the growth may move it.
void ReplaceSelection(CEditCtl* obj, const char16_t* text, uint32_t length) {
    DeleteRange(obj, obj->SelMin(), obj->SelMax());
    const uint32_t index = obj->m_cursorIndex;
    const uint32_t sourceLen = obj->Length();
    ASSERT_MSG(index <= sourceLen, "index <= sourceLen");
    ASSERT_MSG((sourceLen + 1) < obj->m_maxCharCount, "(sourceLen + 1) < maxCharCount");
    ASSERT_MSG((sourceLen + length) < obj->m_maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    // The pointer is taken after this, as the buffer may have moved. Putting "cd" at index 2 of
    // "abef" makes the count 7; "ef" and the terminator, 3 units, move from 2 to 4, and the caret
    // ends at 4.
    obj->m_text.SetCountAlloc(sourceLen + length + 1, sourceLen + length + 1);
    char16_t* data = obj->m_text.Ptr();
    std::memmove(data + index + length, data + index, (sourceLen + 1 - index) * sizeof(char16_t));
    std::copy(text, text + length, data + index);
    obj->m_cursorIndex = obj->m_selectionTermIndex = index + length;
}

void TellImeSelection(CEditCtl* obj, uint32_t styles) {
    if (ServesIme(obj, styles))
        OsInputImeSetCaret(obj->m_cursorIndex, obj->m_cursorIndex, obj->m_selectionTermIndex);
}

void Redraw(FrameId frameId) { FrameInvalidate(frameId); }

// The test for zero keeps an invalid frame from matching when no edit has the focus, as
// s_focusedEdit is 0 then.
bool IsFocusedEdit(FrameId frameId) { return frameId && s_focusedEdit == frameId; }

// Each key either returns at once or sets moved or changed, and the end of the function does the
// shared work for those two. consumed may be null.
void OneLineKeyDown(CEditCtl* obj, uint32_t styles, const FrameMsgKey* key, uint32_t* consumed) {
    if (key->modifiers & EVENT_MODIFIER_ALT)
        return;
    const FrameId frameId = obj->m_frameId;
    const bool shift = key->modifiers & EVENT_MODIFIER_SHIFT;
    const bool ctrl = key->modifiers & EVENT_MODIFIER_CTRL;
    // Taken before any edit, so length and text serve just the keys that move the caret or select.
    // The deleting keys ask the object again, because completing a composition can change the
    // text.
    const uint32_t length = obj->Length();
    const char16_t* text = obj->m_text.Ptr();
    bool moved = false;
    bool changed = false;
    auto consume = [consumed] {
        if (consumed)
            *consumed = 1;
    };
    switch (key->key) {
    case KEY_BACKSPACE:
    case KEY_DELETE:
        consume();
        // The key is used up even in a read-only box, though it does nothing there.
        if (obj->m_readOnly)
            return;
        CompleteComposition(obj, styles);
        // Completing a composition leaves no selection, so Backspace then takes the single unit
        // before the caret and not the whole composed part.
        if (obj->HasSelection()) {
            DeleteRange(obj, obj->SelMin(), obj->SelMax());
            changed = true;
        } else if (key->key == KEY_BACKSPACE && obj->m_cursorIndex > 0) {
            DeleteRange(obj, obj->m_cursorIndex - 1, obj->m_cursorIndex);
            changed = true;
        } else if (key->key == KEY_DELETE && obj->m_cursorIndex < obj->Length()) {
            DeleteRange(obj, obj->m_cursorIndex, obj->m_cursorIndex + 1);
            changed = true;
        }
        // At either end of the text there may be nothing to delete, and then the parent hears of
        // no change.
        if (changed)
            Normalize(obj, styles, CHANGE_TYPING);
        break;
    case OS_KEY_RETURN:
    case OS_KEY_KEYPAD_RETURN:
        consume();
        // The parent may well close the window on Enter or Escape, so the function returns right
        // after telling it and does not touch obj.
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ENTER, 0, nullptr);
        return;
    case OS_KEY_ESCAPE:
        consume();
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_ESCAPE, 0, nullptr);
        return;
    case OS_KEY_TAB:
        // Tab is reported but not marked as consumed.
        FrameNotifyParent(frameId, CTL_EDIT_NOTIFY_TAB, 0, nullptr);
        return;
    case KEY_HOME:
        obj->m_cursorIndex = 0;
        moved = true;
        break;
    case KEY_END:
        obj->m_cursorIndex = length;
        moved = true;
        break;
    case OS_KEY_LEFT:
        // With Ctrl the caret goes by words from where it is, whatever is selected. Without Ctrl
        // or Shift an existing selection collapses to its left end with no further step: from 2..5
        // the caret goes to 2, and the right arrow would put it at 5.
        if (ctrl)
            obj->m_cursorIndex = CtlEditPrevWord(text, length, obj->m_cursorIndex);
        else if (obj->HasSelection() && !shift)
            obj->m_cursorIndex = obj->SelMin();
        else if (obj->m_cursorIndex > 0)
            --obj->m_cursorIndex;
        moved = true;
        break;
    case OS_KEY_RIGHT:
        if (ctrl)
            obj->m_cursorIndex = CtlEditNextWord(text, length, obj->m_cursorIndex);
        else if (obj->HasSelection() && !shift)
            obj->m_cursorIndex = obj->SelMax();
        else if (obj->m_cursorIndex < length)
            ++obj->m_cursorIndex;
        moved = true;
        break;
    case 'A':
        if (!ctrl)
            return;
        consume();
        obj->m_selectionTermIndex = 0;
        obj->m_cursorIndex = length;
        TellImeSelection(obj, styles);
        Redraw(frameId);
        return;
    case 'C':
        if (!ctrl)
            return;
        consume();
        Copy(obj, styles);
        return;
    case 'V':
        if (!ctrl)
            return;
        consume();
        changed = Paste(obj, styles);
        break;
    case 'X':
        if (!ctrl)
            return;
        consume();
        if (styles & CTL_EDIT_STYLE_PASSWORD)
            return;
        Copy(obj, styles);
        // A read-only box still lets its text be copied with this key; it just keeps it.
        if (obj->m_readOnly || !obj->HasSelection())
            return;
        CompleteComposition(obj, styles);
        DeleteRange(obj, obj->SelMin(), obj->SelMax());
        Normalize(obj, styles, CHANGE_TYPING);
        changed = true;
        break;
    case KEY_CAPS_LOCK:
        UpdateCapsWarning(obj, styles);
        return;
    default:
        return;
    }
    if (changed) {
        // The object may be gone together with the frame, so nothing after this may use either
        // unless the result is true.
        if (!NotifyChanged(frameId))
            return;
        Redraw(frameId);
        return;
    }
    if (moved) {
        consume();
        // Shift keeps the other end in place and so extends the selection; without it both ends
        // meet at the caret.
        if (!shift)
            obj->m_selectionTermIndex = obj->m_cursorIndex;
        TellImeSelection(obj, styles);
        Redraw(frameId);
    }
}

}  // namespace ctledit

// ---------------------------------------------------------------------------
// The one-line object

CEditCtl::CEditCtl(FrameId frameId) {
    m_frameId = frameId;
    m_text.SetCountAlloc(1, 1);
    m_text[0] = 0;
}

// The focus may still be noted here if the frame was ended without a focus-lost message, or if
// CloseIme's caller returned early.
CEditCtl::~CEditCtl() {
    if (s_focusedEdit == m_frameId)
        s_focusedEdit = 0;
}

CEditCtl* CEditCtl::Make(const FrameMsgHdr* hdr) {
    if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
        return new CEditMultiLine(hdr->frameId);
    return new CEditCtl(hdr->frameId);
}

// Sends a message to one of the two handlers by its id, then checks the object's rules. passOn is
// changed only to stop the message; otherwise it stays as the caller set it.
int32_t CEditCtl::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = hdr->frameId;
    const bool done = hdr->msgId >= FRAME_MSG_EX ? OnControlMsg(this, hdr, msg, out) : OnFrameMsg(this, hdr, msg, out);
    // The handler may have ended the frame or the object: neither is touched.
    if (!FrameIsValid(frameId) || !*hdr->param) {
        *passOn = false;
        return 0;
    }
    // Run after each message that leaves the object alive, so a handler that breaks a rule is
    // caught at once and not at some later paint.
    CheckInvariants();
    if (done)
        *passOn = false;
    return 0;
}

// Applies neither the filter nor the maximum. The CTL_EDIT_MSG_SET_TEXT case calls Normalize right
// after it, before CheckInvariants can see a text that is too long.
void CEditCtl::SetText(const char16_t* text, uint32_t length) {
    CtlCopyText(text, length, &m_text);
    m_cursorIndex = m_selectionTermIndex = length;
}

void CEditCtl::AfterCreate(uint32_t) { FrameSetChildOffset(m_frameId, 0, 0); }

void CEditCtl::KeyDown(uint32_t styles, const FrameMsgKey* key, uint32_t* consumed) {
    ctledit::OneLineKeyDown(this, styles, key, consumed);
}

void CEditCtl::MouseDown(uint32_t styles, const FrameMsgMouse* mouse) {
    // The first click during a composition just finishes it; the caret goes to its end and not to
    // the mouse.
    if (m_composing) {
        CompleteComposition(this, styles);
        ctledit::Redraw(m_frameId);
        return;
    }
    if (mouse->doubleClick) {
        // The word is looked for around the caret that the first click left. The start has to be
        // found first, because the next line moves the caret.
        m_selectionTermIndex = WordStart(this, m_cursorIndex);
        m_cursorIndex = CtlEditNextWord(m_text.Ptr(), Length(), m_cursorIndex);
    } else {
        PlaceCaret({mouse->x, mouse->y});
        if (!(mouse->modifiers & EVENT_MODIFIER_SHIFT))
            m_selectionTermIndex = m_cursorIndex;
    }
    // Remembered so that OnMouseMove can tell a real drag from a move message at the same point.
    m_mouseDown = {mouse->x, mouse->y};
    ctledit::TellImeSelection(this, styles);
    ctledit::Redraw(m_frameId);
}

// The prompt stands in for the text only while the box is empty and nothing is being composed. The
// result is null when there is text, so callers use it as the test as well.
const char16_t* CEditCtl::ShownPrompt() const {
    if (Length() || m_composing)
        return nullptr;
    return CtlCodedTextShown(m_prompt, uint32_t(m_promptDecoded));
}

const char16_t* CEditCtl::DisplayText(uint32_t styles, uint32_t* length) {
    if (const char16_t* prompt = ShownPrompt()) {
        *length = StrLen(prompt);
        return prompt;
    }
    *length = Length();
    if (!(styles & CTL_EDIT_STYLE_PASSWORD))
        return m_text.Ptr();
    // One star for each unit, so an index into the stars is also an index into the text. The
    // buffer is a member because its pointer is returned; the next call may refill or move it.
    m_stars.SetCountAlloc(Length() + 1, Length() + 1);
    std::fill(m_stars.begin(), m_stars.end() - 1, u'*');
    m_stars[Length()] = 0;
    return m_stars.Ptr();
}

void CEditCtl::CheckInvariants() const {
    ASSERT_MSG(m_text.Count() >= 1 && m_text[m_text.Count() - 1] == 0, "m_text terminated");
    ASSERT_MSG(m_cursorIndex <= Length(), "m_cursorIndex <= length");
    ASSERT_MSG(m_selectionTermIndex <= Length(), "m_selectionTermIndex <= length");
    // Normalize lets a running composition go past the maximum, so the rule is waived until it
    // ends.
    ASSERT_MSG(m_composing || m_text.Count() <= m_maxCharCount, "m_text.Count() <= m_maxCharCount");
    for (const CtlEditClause& clause : m_clauses)
        ASSERT_MSG(clause.min <= clause.max && clause.max <= Length(), "clause inside the text");
}

// ---------------------------------------------------------------------------
// The class and its senders

int32_t CtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Answered before the instance procedure, since this message sets up the class and needs no
    // object.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        OnClassInit(static_cast<FrameClassInitMsg*>(msg));
        return 0;
    }
    return CtlInstanceProc<CEditCtl, CtlDefProc>(hdr, msg, out);
}

uint32_t CtlEditIsReadOnly(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_EDIT_MSG_IS_READ_ONLY); }

void CtlEditGetText(FrameId frameId, char16_t* buffer, uint32_t maxUnits) {
    ASSERT_MSG(buffer, "text");
    // Emptied first, so the caller gets a valid empty string even if the frame does not answer.
    if (maxUnits)
        buffer[0] = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, CtlWord(maxUnits), buffer);
}

uint32_t CtlEditGetTextLength(FrameId frameId) {
    return CtlSendGet<uint32_t>(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH);
}

// The record lives on this stack frame and values belongs to the caller. That is enough, as
// SetCharMarks copies the marks before the send returns.
void CtlEditSetCharMarks(FrameId frameId, uint32_t count, const uint32_t* values) {
    CtlEditCharMarks marks{count, values};
    CtlSendPointer(frameId, CTL_EDIT_MSG_SET_CHAR_MARKS, &marks);
}

// maxUnits counts the terminator: 11 allows 10 units of text. It must be at least 1.
void CtlEditSetMaxChars(FrameId frameId, uint32_t maxUnits) {
    CtlSendValue(frameId, CTL_EDIT_MSG_SET_MAX_CHARS, maxUnits);
}

void CtlEditSetReadOnly(FrameId frameId, uint32_t readOnly) {
    CtlSendValue(frameId, CTL_EDIT_MSG_SET_READ_ONLY, readOnly);
}

// Null or an empty string takes the prompt away.
void CtlEditSetPrompt(FrameId frameId, const char16_t* codedText) {
    CtlSendPointer(frameId, CTL_EDIT_MSG_SET_PROMPT, codedText);
}

void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    CtlEditSelection selection{cursorIndex, selectionTermIndex};
    CtlSendPointer(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection);
}

// The text is copied, so the caller may free it afterwards. It is then filtered and cut to the
// maximum, so CtlEditGetText may return something different.
void CtlEditSetText(FrameId frameId, const char16_t* text) {
    ASSERT_MSG(text, "text");
    CtlSendPointer(frameId, CTL_EDIT_MSG_SET_TEXT, text);
}
