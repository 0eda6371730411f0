// The edit control: a text entry box of one line that scrolls sideways, or
// of several lines with a scroll bar child. It keeps the text, a caret and
// a selection, filters what is typed by its styles, keeps to a maximum
// length, copies and pastes through the clipboard, shows a prompt while
// empty, warns about Caps Lock in password boxes and takes the input
// method's composition into its text.
//
// Indices (caret, selection) count UTF-16 units from the text's start,
// 0 to the text's length.
#pragma once

#include "engine/controls/ctldef.h"

#include <cstdint>

constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
constexpr uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
// With CTL_EDIT_STYLE_LOWERCASE: words start upper case, the rest is lower.
constexpr uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr uint32_t CTL_EDIT_STYLE_NO_SCROLL_BAR = 0x40000;
constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
// Blanks only singly between words; needs ALPHA or NUMERIC.
constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
constexpr uint32_t CTL_EDIT_STYLE_NO_LINE_FEED = 0x200000;
constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
// Shown as stars and never copied; not with ENABLE_IME.
constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
// Focus changes leave the selection alone.
constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

enum CtlEditMsgId : uint32_t {
    CTL_EDIT_MSG_IS_READ_ONLY = 70,        // out: uint32_t
    CTL_EDIT_MSG_GET_TEXT = 71,            // msg: max units (with the terminator); out: the buffer
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 72,     // out: uint32_t
    CTL_EDIT_MSG_SET_CHAR_MARKS = 73,      // msg: CtlEditCharMarks
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,       // msg: units with the terminator, at least 1
    CTL_EDIT_MSG_SET_READ_ONLY = 75,       // msg: 0 or 1
    CTL_EDIT_MSG_SET_PROMPT = 76,          // msg: coded text, or null or empty for none
    CTL_EDIT_MSG_SET_SELECTION = 77,       // msg: CtlEditSelection
    CTL_EDIT_MSG_SET_TEXT = 78,            // msg: the text
    // Sent by the edit to itself, for subclasses and skins to answer.
    CTL_EDIT_MSG_DRAW_TEXT = 79,           // msg: FrameTextMsg
    CTL_EDIT_MSG_GET_CAPS_WARNING = 80,    // out: CtlEditCapsWarning, zero when unanswered
    CTL_EDIT_MSG_GET_CHILD_PROCS = 81,     // out: CtlEditChildProcs, preset to the defaults
};

enum CtlEditNotifyId : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};

// FRAME_MSG_PAINT kinds the edit asks for; its own paint handler supplies
// the default colours, and kinds without one draw nothing.
enum CtlEditPaintKind : uint32_t {
    CTL_EDIT_PAINT_BACKGROUND = 0,
    CTL_EDIT_PAINT_CARET = 1,
    CTL_EDIT_PAINT_MARK_1 = 3,
    CTL_EDIT_PAINT_MARK_2 = 4,
    CTL_EDIT_PAINT_CLAUSE_FIRST = 5,       // + the clause's attribute, 0 to 6
    CTL_EDIT_PAINT_IME_INDICATOR = 12,
    CTL_EDIT_PAINT_SELECTION = 13,
};

// Children the edit makes, by child code.
constexpr int32_t CTL_EDIT_CHILD_SCROLL_BAR = 0;
constexpr int32_t CTL_EDIT_CHILD_CANDIDATES = 1;
constexpr int32_t CTL_EDIT_CHILD_READING = 2;
constexpr int32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};

// One mark per character; 1 and 2 are painted under their characters.
struct CtlEditCharMarks {
    uint32_t count;
    const uint32_t* values;
};

// The Caps Lock warning's text control: its create argument and a class
// added on top of it. No class: no warning.
struct CtlEditCapsWarning {
    uintptr_t createParam;
    FrameProc extraProc;
};

// The classes of the children; a null proc leaves that child out.
struct CtlEditChildProcs {
    FrameProc candidateProc;
    FrameProc readingProc;
    FrameProc scrollProc;
};

int32_t CtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out);

uint32_t CtlEditIsReadOnly(FrameId frameId);
// Copies at most maxUnits - 1 units and a terminator (maxUnits > 0).
void CtlEditGetText(FrameId frameId, char16_t* buffer, uint32_t maxUnits);
uint32_t CtlEditGetTextLength(FrameId frameId);
void CtlEditSetCharMarks(FrameId frameId, uint32_t count, const uint32_t* values);
void CtlEditSetMaxChars(FrameId frameId, uint32_t maxUnits);
void CtlEditSetReadOnly(FrameId frameId, uint32_t readOnly);
void CtlEditSetPrompt(FrameId frameId, const char16_t* codedText);
void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void CtlEditSetText(FrameId frameId, const char16_t* text);
