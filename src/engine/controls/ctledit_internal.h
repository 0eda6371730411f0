// The edit control's objects and the calls its files share. Only the edit
// control's own files, its tests and its fuzz target include this header.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"

#include <cstdint>

// A test and fuzz hook: answers with a pointer to the edit's object
// (out: const CEditCtl*). Not part of the control's interface.
constexpr uint32_t CTL_EDIT_MSG_PEEK = 0x7FFFE001;

constexpr uint32_t CTL_EDIT_DEFAULT_MAX_CHARS = 0xFFFF;

struct CtlEditClause {
    uint32_t min;
    uint32_t max;
    uint32_t attribute;
};

// A range of characters, first to last exclusive.
struct CtlEditRange {
    uint32_t first;
    uint32_t last;
};

// One laid-out line of a several-line box: where it starts, the
// characters it draws and where the next line starts.
struct CtlEditLine {
    uint32_t start;
    uint32_t drawn;
    uint32_t next;
};

// White space: the characters 9 to 13 and the blank.
bool CtlEditIsWhite(char16_t ch);
// The typed character ch as the styles take it, p the character before the
// caret (0 at the start) and n the one at the caret (0 at the end); 0 when
// it is refused.
char16_t CtlEditFilterChar(uint32_t styles, char16_t ch, char16_t p, char16_t n);
// Filters every character of text (length units, terminated) again with its
// neighbours; removed characters pull *caret and *anchor back. Returns the
// new length; the text stays terminated.
uint32_t CtlEditRefilter(uint32_t styles, char16_t* text, uint32_t length, uint32_t* caret, uint32_t* anchor);
// Where the next word starts after index, and where the word before index
// starts; words are separated by white space.
uint32_t CtlEditNextWord(const char16_t* text, uint32_t length, uint32_t index);
uint32_t CtlEditPrevWord(const char16_t* text, uint32_t length, uint32_t index);

// The edit object; the several-line object derives from it. The virtual
// operations are the ones a multi-line box does differently.
class CEditCtl : public CtlInstance {
public:
    explicit CEditCtl(FrameId frameId);
    ~CEditCtl() override;
    // The several-line object for a box with the multi-line style.
    static CEditCtl* Make(const FrameMsgHdr* hdr);
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    virtual void PlaceCaret(FramePoint point);
    virtual void SetText(const char16_t* text, uint32_t length);
    virtual void BuildContent(uint32_t styles, const FrameMsgPaintLayers* paint);
    virtual void AfterCreate(uint32_t styles);
    virtual void KeyDown(uint32_t styles, const FrameMsgKey* key, uint32_t* consumed);
    virtual void MouseDown(uint32_t styles, const FrameMsgMouse* mouse);
    virtual void MouseWheel(const FrameMsgMouse* /*mouse*/) {}
    virtual void ChildNotify(const FrameNotifyMsg* /*note*/) {}

    uint32_t Length() const { return m_text.Count() - 1; }
    uint32_t SelMin() const { return m_cursorIndex < m_selectionTermIndex ? m_cursorIndex : m_selectionTermIndex; }
    uint32_t SelMax() const { return m_cursorIndex < m_selectionTermIndex ? m_selectionTermIndex : m_cursorIndex; }
    bool HasSelection() const { return m_cursorIndex != m_selectionTermIndex; }
    // The prompt's decoded text while the box is empty and nothing is
    // composed; null otherwise.
    const char16_t* ShownPrompt() const;
    // What the box shows: the prompt, stars or the text.
    const char16_t* DisplayText(uint32_t styles, uint32_t* length);

    // Checks what every operation must leave true (fatal).
    void CheckInvariants() const;

    uint32_t m_cursorIndex = 0;
    uint32_t m_selectionTermIndex = 0;
    TArray<CtlEditClause> m_clauses{8};
    bool m_composing = false;
    bool m_imeActive = false;
    bool m_selectionBlink = false;
    uint32_t m_imeConversion = 0;
    uint32_t m_imeLanguage = 0;
    float m_scroll = 0;
    uint32_t m_maxCharCount = CTL_EDIT_DEFAULT_MAX_CHARS;
    uint32_t m_readOnly = 0;
    TArray<char16_t> m_text{128};
    // The coded prompt with its terminator, then the decoded one.
    TArray<char16_t> m_prompt{64};
    int32_t m_promptDecoded = -1;
    TArray<uint32_t> m_marks{16};
    FramePoint m_mouseDown{0, 0};
    // Stars for a password box, made when drawn.
    TArray<char16_t> m_stars{64};
    // Where the caret was drawn last, for the input-method windows.
    FrameRect m_caretRect{0, 0, 0, 0};
};

class CEditMultiLine : public CEditCtl {
public:
    explicit CEditMultiLine(FrameId frameId) : CEditCtl(frameId) {}
    void PlaceCaret(FramePoint point) override;
    void SetText(const char16_t* text, uint32_t length) override;
    void BuildContent(uint32_t styles, const FrameMsgPaintLayers* paint) override;
    void AfterCreate(uint32_t styles) override;
    void KeyDown(uint32_t styles, const FrameMsgKey* key, uint32_t* consumed) override;
    void MouseWheel(const FrameMsgMouse* mouse) override;
    void ChildNotify(const FrameNotifyMsg* note) override;

    void ResetView();
    // The view moved to range; a new build lays it out.
    void SetView(CtlEditRange range);
    // Whether a range of lines holds the index: its end belongs to the next
    // line, except at the text's end.
    bool Holds(CtlEditRange range, uint32_t index) const {
        return index >= range.first && (index < range.last || (index == range.last && index == Length()));
    }
    bool InView(uint32_t index) const { return Holds(m_view, index); }

    CtlEditRange m_view{0, 0};
    CtlEditRange m_lineUp{0, 0};
    CtlEditRange m_lineDown{0, 0};
    CtlEditRange m_pageUp{0, 0};
    CtlEditRange m_pageDown{0, 0};
    CtlEditRange m_centred{0, 0};
    CtlEditRange m_caretLine{0, 0};
    CtlEditRange m_prevLine{0, 0};
    CtlEditRange m_nextLine{0, 0};
    float m_rememberedX = 0;
    bool m_takeXFromCaret = true;
    FrameRect m_textArea{0, 0, 0, 0};
    int32_t m_requestedFirstLine = -1;
    // The first displayed line of the last build, and its lines.
    uint32_t m_firstLine = 0;
    TArray<CtlEditLine> m_lines{64};
    // The next build puts the caret's line in the middle of the view.
    bool m_centreOnCaret = false;
};

// The operations of ctledit.cpp the other files call.
namespace ctledit {

// The text changed by the user: notifies 6; false when the frame is gone.
bool NotifyChanged(FrameId frameId);
// Normalisation after a change (kind: what changed it).
enum ChangeKind { CHANGE_TYPING, CHANGE_OTHER };
void Normalize(CEditCtl* obj, uint32_t styles, ChangeKind kind);
// A typed character: filtered, put in place of the selection, notified.
// False when the frame is gone.
bool TypeChar(CEditCtl* obj, uint32_t styles, char16_t ch);
// Replaces the selection with text at the caret; caret and anchor after it.
void ReplaceSelection(CEditCtl* obj, const char16_t* text, uint32_t length);
// The one-line meaning of the keys; the multi-line box falls back on it.
void OneLineKeyDown(CEditCtl* obj, uint32_t styles, const FrameMsgKey* key, uint32_t* consumed);
// Tells the input method the selection when it serves this edit.
void TellImeSelection(CEditCtl* obj, uint32_t styles);
void Redraw(FrameId frameId);
// The width of the first count units of text in the frame's style.
float TextWidth(FrameId frameId, const char16_t* text, uint32_t count);
// A solid quad of a paint kind's default colour.
void PaintSolid(FrameId frameId, const FramePaintMsg* paint);
// Paints the character runs of [min, max) of the display text under it:
// marks and clauses (layer 4) and the selection.
using RunRectProc = void (*)(void* context, uint32_t min, uint32_t max, uint32_t kind, uint32_t layer);
void PaintRuns(const CEditCtl* obj, uint32_t length, uint32_t layers, RunRectProc proc, void* context);
// Places the input-method children next to the caret and tells the input
// method where the caret is.
void PlaceImeWindows(CEditCtl* obj, uint32_t styles);
// Whether the edit is the one the input method's traffic belongs to.
bool IsFocusedEdit(FrameId frameId);


}  // namespace ctledit
