// The selectable-text item and its natural order.
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>

namespace {

// Implements a list item that shows a text, with an optional number column to its left, and a
// highlight for hover and selection. The item does not select itself: mouse input only notifies
// the parent, and m_selected changes when a select or deselect message arrives. Painting sends
// draw messages to the item's own frame, and these come back through OnControlMsg, where the
// drawing is done. Plain and coded texts share one buffer, with m_textResolvedOffset telling which
// is held and whether it can be shown. The compare functions at the end order items by their shown
// text, taking runs of digits as numbers.
constexpr uint32_t LAYER_BACKGROUND = 0;
constexpr uint32_t MASK_BACKGROUND = 1u << LAYER_BACKGROUND;
constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t DISABLED_ARGB = 0xFF808080;
constexpr uint32_t SELECTED_HOVER_ARGB = 0xFF969696;
// Has the same value as DISABLED_ARGB but another use: this one fills the highlight, the other
// colours the text.
constexpr uint32_t SELECTED_ARGB = 0xFF808080;
constexpr uint32_t HOVER_ARGB = 0xFF404040;
constexpr unsigned NOT_DECODED = unsigned(-1);
// Marks the absence of a number, so -1 itself cannot be shown as one.
constexpr int32_t NO_NUMBER = -1;

// Takes only the ASCII digits; other characters that stand for digits are compared as ordinary
// characters.
bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

class CTextSelectable : public CtlInstance {
public:
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    // The display string, null while there is none.
    const char16_t* Shown() const { return CtlCodedTextShown(m_text, m_textResolvedOffset); }

private:
    void Store(const char16_t* text);
    void Clear();
    void Decode(uint32_t cookie);
    void SetCodedText(const char16_t* codedText);
    void SetText(const char16_t* text);
    void OnDecoded(const FrameMsgTextDecoded* decoded);
    void TextChanged();
    void Paint(const FrameMsgPaintLayers* paint);
    void DrawBackground(const FrameMsgPaintLayers* paint);
    void Measure(const FrameMsgMeasure* measure) const;
    void OnMouseDown(uint32_t styles, const FrameMsgMouse* mouse);
    bool OnControlMsg(const FrameMsgHdr* hdr, void* msg, void* out);
    void OnFrameMsg(const FrameMsgHdr* hdr, void* msg);

    bool m_selected = false;
    bool m_selectable = true;
    // The coded text with its terminator, followed once decoded by the
    // display string; or the plain text alone (offset 0).
    TArray<char16_t> m_text{128};
    // NOT_DECODED while there is nothing to show, 0 for a plain text, otherwise where the decoded
    // string starts in m_text. Code that asks for a decode must not leave it at 0.
    unsigned m_textResolvedOffset = NOT_DECODED;
    uint32_t m_textFlags = 0;
    int32_t m_number = NO_NUMBER;
    float m_numberWidth = 0;
};

// The single-line style is read only here, so changing the style later does not change the layout
// flags. They are set before the text, which may be decoded and laid out from here on.
void CTextSelectable::OnCreate(void* createMsg) {
    if (FrameTestStyles(m_frameId, CTL_TEXT_SELECTABLE_STYLE_SINGLE_LINE))
        m_textFlags = FRAME_TEXT_SINGLE_LINE;
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    if (param)
        SetCodedText(reinterpret_cast<const char16_t*>(param));
}

void CTextSelectable::Store(const char16_t* text) {
    CtlCopyText(text, &m_text);
}

// An empty buffer together with NOT_DECODED is the state without text. A decode answer that
// arrives afterwards is dropped because the buffer is empty.
void CTextSelectable::Clear() {
    m_text.SetCount(0);
    m_textResolvedOffset = NOT_DECODED;
    TextChanged();
}

// A new text or number can change both the picture and the size, so both are invalidated.
void CTextSelectable::TextChanged() {
    FrameInvalidateLayers(m_frameId, MASK_TEXT);
    FrameInvalidateSize(m_frameId);
}

// The answer may come inside the call, so the text it belongs to is stored
// before asking.
void CTextSelectable::Decode(uint32_t cookie) {
    // A plain text has nothing to decode, so callers must have left the plain state before coming
    // here.
    ASSERT_MSG(m_textResolvedOffset != 0, "m_textResolvedOffset");
    m_textResolvedOffset = NOT_DECODED;
    TextChanged();
    FrameDecodeText(m_frameId, m_text.Ptr(), cookie);
}

void CTextSelectable::SetCodedText(const char16_t* codedText) {
    if (!codedText) {
        Clear();
        return;
    }
    const bool haveCoded = m_text.Count() && m_textResolvedOffset != 0;
    // The comparison ends at the first terminator, so it sees only the coded part and not the
    // decoded string behind it. Setting the same coded text again neither starts another decode
    // nor notifies the parent.
    if (haveCoded && !StrCmp(m_text.Ptr(), codedText))
        return;
    Store(codedText);
    m_textResolvedOffset = NOT_DECODED;   // a plain text's offset 0 is no longer true
    Decode(0);
}

void CTextSelectable::SetText(const char16_t* text) {
    if (!text) {
        Clear();
        return;
    }
    // The offset is tested too, because a coded text with the same characters is not the same
    // content and must be replaced.
    if (m_textResolvedOffset == 0 && m_text.Count() && !StrCmp(m_text.Ptr(), text))
        return;
    Store(text);
    m_textResolvedOffset = 0;
    TextChanged();
}

void CTextSelectable::OnDecoded(const FrameMsgTextDecoded* decoded) {
    // Plain text set meanwhile, a cleared text or one already decoded: the
    // answer belongs to nothing shown now.
    if (m_textResolvedOffset != NOT_DECODED || !m_text.Count())
        return;
    m_textResolvedOffset = CtlCodedTextAddDecoded(&m_text, decoded->string);
    TextChanged();
    // Comes last, when the decoded string is already in place for a handler that reads it, and no
    // member is used afterwards.
    FrameNotifyParent(m_frameId, CTL_TEXT_SELECTABLE_NOTIFY_DECODED, decoded->cookie, nullptr);
}

void CTextSelectable::Paint(const FrameMsgPaintLayers* paint) {
    const FrameId frameId = m_frameId;
    if (paint->layers & MASK_TEXT) {
        float textLeft = 0;
        if (m_number != NO_NUMBER) {
            // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16
            // is enough.
            char16_t digits[16];
            StrPrintf(digits, 16, u"%i", m_number);
            // The number gets its column and the text the rest: with a column of 30 in a width of
            // 100 the text runs from 30 to 100. In a width of 20 the number takes all of it and
            // the text rectangle has no width.
            textLeft = std::min(m_numberWidth, paint->width);
            FrameRect rect{0, 0, textLeft, paint->height};
            FrameSendTextMsg(frameId, CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER, digits, uint32_t(-1), &rect, m_textFlags,
                             0, 0, nullptr, nullptr);
            // Handling the draw message may have destroyed the item, so the check uses the local
            // frame id and nothing of the object is touched before it.
            if (!FrameIsValid(frameId))
                return;
        }
        if (const char16_t* text = Shown()) {
            FrameRect rect{textLeft, 0, paint->width, paint->height};
            FrameSendTextMsg(frameId, CTL_TEXT_SELECTABLE_MSG_DRAW_TEXT, text, uint32_t(-1), &rect, m_textFlags, 0,
                             0, nullptr, nullptr);
            if (!FrameIsValid(frameId))
                return;
        }
    }
    // Sent whichever layers are being painted; DrawBackground checks for its own layer.
    FrameSendMsg(frameId, CTL_TEXT_SELECTABLE_MSG_DRAW_BACKGROUND, const_cast<FrameMsgPaintLayers*>(paint), nullptr);
}

// The highlight covers the margins too: they are the gap around the text.
void CTextSelectable::DrawBackground(const FrameMsgPaintLayers* paint) {
    // An item that cannot be selected shows no highlight at all, not even on hover.
    if (!(paint->layers & MASK_BACKGROUND) || !m_selectable)
        return;
    const bool hovered = FrameIsUnderMouse(m_frameId);
    if (!m_selected && !hovered)
        return;
    uint32_t argb = m_selected ? (hovered ? SELECTED_HOVER_ARGB : SELECTED_ARGB) : HOVER_ARGB;
    CtlPaintSolid(m_frameId, paint->outer, argb, LAYER_BACKGROUND, nullptr);
}

void CTextSelectable::Measure(const FrameMsgMeasure* measure) const {
    const float lineHeight = FrameGetTextStyleHeight(m_frameId);
    FrameSize size{};
    if (const char16_t* text = Shown()) {
        FrameRect rect{0, 0, measure->width, measure->height};
        FrameMeasureText(&size, m_frameId, text, uint32_t(-1), &rect, m_textFlags, FRAME_TEXT_STYLE_DEFAULT, 0,
                         nullptr);
    } else if (m_textFlags & FRAME_TEXT_SINGLE_LINE) {
        // A single-line item without a shown text keeps the height of one line, so it does not
        // collapse while its text is being decoded.
        size = {0, std::min(lineHeight, measure->height)};
    }
    // The column widens the item up to the offered width: a text of 50 and a column of 30 in a
    // width of 70 give 70. The height is at least one line, so the number has room even without a
    // text.
    if (m_number != NO_NUMBER) {
        size.width = std::min(size.width + m_numberWidth, measure->width);
        size.height = std::min(std::max(size.height, lineHeight), measure->height);
    }
    *measure->size = size;
}

// A notification's handler may destroy the item.
void CTextSelectable::OnMouseDown(uint32_t styles, const FrameMsgMouse* mouse) {
    const FrameId frameId = m_frameId;
    if (!m_selected) {
        // This only asks for the selection; m_selected stays false unless the parent answers with
        // the select message.
        FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_SELECT, 0, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
    // With the activate-on-release style the activation is left to the mouse-up case in
    // OnFrameMsg. The notification value is the address of the mouse message.
    if (!(styles & CTL_TEXT_SELECTABLE_STYLE_ACTIVATE_ON_RELEASE))
        FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE, reinterpret_cast<uintptr_t>(mouse), nullptr);
}

bool CTextSelectable::OnControlMsg(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_FRAME_LIST_ITEM_MSG_DESELECT:
        // Select and deselect must alternate: the sender has to know the current state, since
        // repeating either one trips its assert.
        ASSERT_MSG(m_selected, "m_selected");
        m_selected = false;
        FrameInvalidate(frameId);
        return true;
    case CTL_FRAME_LIST_ITEM_MSG_SELECT:
        ASSERT_MSG(!m_selected, "!m_selected");
        ASSERT_MSG(m_selectable, "m_selectable");
        m_selected = true;
        FrameInvalidate(frameId);
        return true;
    case CTL_TEXT_SELECTABLE_MSG_GET_NUMBER:
        ASSERT_MSG(out, "param");
        *static_cast<CtlTextSelectableNumber*>(out) = {m_number, m_numberWidth};
        return true;
    case CTL_TEXT_SELECTABLE_MSG_IS_SELECTABLE:
        ASSERT_MSG(out, "param");
        *static_cast<uint32_t*>(out) = m_selectable;
        return true;
    case CTL_TEXT_SELECTABLE_MSG_IS_SELECTED:
        ASSERT_MSG(out, "param");
        *static_cast<uint32_t*>(out) = m_selected;
        return true;
    case CTL_TEXT_SELECTABLE_MSG_GET_TEXT: {
        ASSERT_MSG(out, "param");
        TArray<char16_t>* text = static_cast<TArray<char16_t>*>(out);
        CtlCopyText(Shown(), text);
        return true;
    }
    case CTL_TEXT_SELECTABLE_MSG_SET_NUMBER: {
        ASSERT_MSG(msg, "param");
        const CtlTextSelectableNumber* number = static_cast<const CtlTextSelectableNumber*>(msg);
        // Lists may set the same number over and over; only a real change costs a repaint and a
        // new measure.
        if (number->number != m_number || number->width != m_numberWidth) {
            m_number = number->number;
            m_numberWidth = number->width;
            TextChanged();
        }
        return true;
    }
    case CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE: {
        const bool selectable = CtlMsgValue(msg) != 0;
        if (selectable == m_selectable)
            return true;
        m_selectable = selectable;
        FrameInvalidate(frameId);
        // m_selected is not cleared here. The parent is asked to release the item, and the flag
        // stays set until a deselect message arrives.
        if (!selectable && m_selected)
            FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_RELEASE, 0, nullptr);
        return true;
    }
    case CTL_TEXT_SELECTABLE_MSG_SET_CODED_TEXT:
        SetCodedText(static_cast<const char16_t*>(msg));
        return true;
    case CTL_TEXT_SELECTABLE_MSG_SET_TEXT:
        SetText(static_cast<const char16_t*>(msg));
        return true;
    // Paint sends both messages with the rectangle already worked out, so text and number are
    // drawn by the same code and turn grey together when the frame is disabled.
    case CTL_TEXT_SELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER: {
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        uint32_t argb = FrameIsEnabled(frameId) ? 0 : DISABLED_ARGB;
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, 0, argb, nullptr, nullptr,
                            FRAME_LAYER_TEXT);
        return true;
    }
    case CTL_TEXT_SELECTABLE_MSG_DRAW_BACKGROUND:
        DrawBackground(static_cast<const FrameMsgPaintLayers*>(msg));
        return true;
    default:
        return false;
    }
}

void CTextSelectable::OnFrameMsg(const FrameMsgHdr* hdr, void* msg) {
    const FrameId frameId = hdr->frameId;
    // Cast ahead of the switch for the mouse cases; for other messages msg is something else and
    // this pointer must not be read.
    const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        if (m_text.Count() && m_textResolvedOffset != 0) {
            // Cuts the buffer back to the coded text, so the new answer is added to that and not
            // behind the old string. Decode then resets the offset, which no longer points at
            // anything.
            CtlCodedTextDropDecoded(&m_text);
            Decode(static_cast<const FrameMsgLanguageChanged*>(msg)->flag);
        }
        break;
    case FRAME_MSG_ENABLE:
        FrameInvalidateLayers(frameId, MASK_TEXT);
        // Disabling a selected item asks the parent to let it go, in the same way as making it
        // unselectable.
        if (!CtlMsgValue(msg) && m_selected)
            FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_RELEASE, 0, nullptr);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(frameId, MASK_TEXT);
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_MOUSE_HOVER:
        // Hover changes only the highlight, which an unselectable item does not have.
        if (m_selectable)
            FrameInvalidate(frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (m_selectable && mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            OnMouseDown(hdr->styles, mouse);
        break;
    case FRAME_MSG_MOUSE_UP:
        // Activates only if the left button comes up over the item, so dragging off before letting
        // go cancels it.
        if (m_selectable && mouse->button == FRAME_MOUSE_BUTTON_LEFT && mouse->underMouse &&
            (hdr->styles & CTL_TEXT_SELECTABLE_STYLE_ACTIVATE_ON_RELEASE))
            FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE, reinterpret_cast<uintptr_t>(mouse),
                              nullptr);
        break;
    case FRAME_MSG_MOUSE_MOVE:
        // Raised on every move until the item is selected, so a parent that ignores the request is
        // asked again.
        if (m_selectable && !m_selected && (hdr->styles & CTL_TEXT_SELECTABLE_STYLE_SELECT_ON_HOVER))
            FrameNotifyParent(frameId, CTL_TEXT_SELECTABLE_NOTIFY_SELECT, 0, nullptr);
        break;
    default:
        break;
    }
}

int32_t CTextSelectable::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* /*passOn*/) {
    // Answered before the split below because the result goes to out, which OnFrameMsg does not
    // receive. The rectangle gives 1 on the left and right, 0 on top and 2 at the bottom.
    if (hdr->msgId == FRAME_MSG_GET_MARGINS) {
        *static_cast<FrameRect*>(out) = {1, 0, 1, 2};
        return 0;
    }
    if (hdr->msgId >= FRAME_MSG_EX)
        OnControlMsg(hdr, msg, out);
    else
        OnFrameMsg(hdr, msg);
    return 0;
}

}  // namespace

int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CTextSelectable, CtlDefProc>(hdr, msg, out);
}

void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* unencodedText) {
    ASSERT_MSG(unencodedText, "unencodedText");
    // Starts the array as a lone terminator, so it reads as an empty string if the message writes
    // nothing to it.
    unencodedText->SetCountAlloc(1, 1);
    (*unencodedText)[0] = 0;
    FrameSendMsg(frameId, CTL_TEXT_SELECTABLE_MSG_GET_TEXT, nullptr, unencodedText);
}

void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width) {
    CtlTextSelectableNumber record{number, width};
    CtlSendPointer(frameId, CTL_TEXT_SELECTABLE_MSG_SET_NUMBER, &record);
}

// Walks both strings together and returns -1, 0 or 1. Numbers are held back and compared only at
// the next pair of numbers or at the end, so differing characters after a number decide first.
// "a2" comes before "a10" because both end with 2 and 10 pending, but "a2b" comes after "a10a"
// because b and a differ before the numbers are looked at.
int CtlTextSelectableCompareStrings(const char16_t* str1, const char16_t* str2) {
    ASSERT_MSG(str1, "str1");
    ASSERT_MSG(str2, "str2");
    auto order = [](uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The last number read from each string.
    uint32_t number1 = 0;
    uint32_t number2 = 0;
    for (;;) {
        const char16_t ch1 = *str1;
        const char16_t ch2 = *str2;
        if (IsDigit(ch1) && IsDigit(ch2)) {
            // The previous pair must be settled before it is overwritten: in "1.5" and "2.3" the 1
            // and 2 decide here, and 5 and 3 are never read.
            if (number1 != number2)
                return order(number1, number2);
            // A digit is always read, so the walk moves on.
            number1 = StrToUnsigned(str1, &str1, 0);
            number2 = StrToUnsigned(str2, &str2, 0);
            continue;
        }
        // Compares character codes, so case matters and a digit against a letter is decided by
        // code: "a1" comes before "ab".
        if (ch1 != ch2)
            return order(ch1, ch2);
        // Both strings end here, since the characters are equal. Without any number both values
        // are still 0 and the strings are equal.
        if (!ch1)
            return order(number1, number2);
        ++str1;
        ++str2;
    }
}

bool CtlTextSelectableCompare(FrameId itemA, FrameId itemB) {
    TArray<char16_t> textA;
    TArray<char16_t> textB;
    CtlTextSelectableGetText(itemA, &textA);
    CtlTextSelectableGetText(itemB, &textB);
    // True only when item A belongs after item B; equal texts give false in either order.
    return CtlTextSelectableCompareStrings(textA.Ptr(), textB.Ptr()) > 0;
}
