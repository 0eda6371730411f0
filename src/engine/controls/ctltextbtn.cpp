// The text button.
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/event/osinput.h"

#include <algorithm>

namespace {

// Runs a piece of text that can be clicked: it stores the string, paints and measures it, and
// turns mouse, key and message input into notifications to the parent frame. A plain text can be
// shown at once, while a coded one is sent off for decoding and shown when the answer has been
// added to the same buffer. m_resolved tells these states apart, and painting, measuring and the
// text queries read the string through Shown(). Mouse and keys share m_pressed, and the style
// decides whether the click comes on the press or on the release.
constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;
constexpr uint32_t LAYOUT_FLAGS = FRAME_TEXT_VCENTER;

// Key down and key up both test this, so a key that starts a press can also end it.
bool IsPressKey(uint32_t key) { return key == OS_KEY_RETURN || key == OS_KEY_SPACE || key == OS_KEY_KEYPAD_RETURN; }

class CTextBtn : public CtlInstance {
public:
    ~CTextBtn() override { ReleaseModels(); }

    void OnCreate(void* createMsg) override {
        FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        // The create message points at a pointer-sized value holding the address of a coded text;
        // 0 leaves the button without text.
        uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
        if (const auto* codedText = reinterpret_cast<const char16_t*>(param))
            SetCoded(codedText, 0);
    }

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    bool KeepModels() const { return FrameTestStyles(m_frameId, CTL_TEXT_BTN_STYLE_KEEP_MODELS); }
    bool NotifyOnPress() const { return FrameTestStyles(m_frameId, CTL_TEXT_BTN_STYLE_NOTIFY_ON_PRESS); }

    const char16_t* Shown() const { return CtlCodedTextShown(m_text, uint32_t(m_resolved)); }

    void Repaint() { FrameInvalidateLayers(m_frameId, MASK_TEXT); }

    // The text is stored and m_resolved reset before the decode is asked for, because OnDecoded
    // takes an answer only while m_resolved is -1 and the answer may come inside the call. The
    // cookie comes back with it.
    void SetCoded(const char16_t* codedText, uint32_t cookie) {
        CtlCopyText(codedText, &m_text);
        m_resolved = -1;
        FrameDecodeText(m_frameId, m_text.Ptr(), cookie);
    }

    // Takes characters up to the terminator or up to chars, whichever comes first: "Hello world"
    // with chars 5 is stored as "Hello". The source needs no terminator within those chars, and a
    // null text counts as length 0.
    void SetPlain(const CtlTextBtnTextMsg* text) {
        uint32_t length = 0;
        while (text->text && length < text->chars && text->text[length])
            ++length;
        CtlCopyText(text->text, length, &m_text);
        m_resolved = 0;
        Repaint();
        FrameInvalidateSize(m_frameId);
    }

    void OnDecoded(const FrameMsgTextDecoded* decoded) {
        // An answer is dropped when a plain text has replaced the coded one, when a string is
        // already decoded, or when there is no text to attach it to.
        if (m_resolved != -1 || !m_text.Count())
            return;
        m_resolved = int32_t(CtlCodedTextAddDecoded(&m_text, decoded->string));
        Repaint();
        FrameInvalidateSize(m_frameId);
        // The parent is told last, so a handler that reads the text back gets the decoded string.
        FrameNotifyParent(m_frameId, CTL_TEXT_BTN_NOTIFY_DECODED, decoded->cookie, nullptr);
    }

    // out is null except for a click raised on the press, where it points at the double-click
    // value.
    void Click(void* out) { FrameNotifyParent(m_frameId, CTL_TEXT_BTN_NOTIFY_CLICK, 0, out); }

    void Press(uint32_t doubleClick) {
        // A press already held swallows further ones, so repeated key downs do not click again
        // under the notify-on-press style.
        if (m_pressed)
            return;
        // Set before the parent is told, so a click message sent from its handler is ignored while
        // the press lasts.
        m_pressed = true;
        if (NotifyOnPress()) {
            uint32_t bit = doubleClick;
            Click(&bit);
        }
    }

    // Ends a press that is still held. Without one, for instance after a key up whose key down
    // went elsewhere, nothing is raised.
    void ReleasePress() {
        if (!m_pressed)
            return;
        m_pressed = false;
        if (!NotifyOnPress())
            Click(nullptr);
    }

    void ReleaseModels() {
        for (HGrModel model : m_models)
            HandleCloseSafe(model);
        // Emptying the list keeps the next paint or the destructor from closing the same handles
        // twice.
        m_models.SetCount(0);
    }

    void Paint(const FrameMsgPaintLayers* paint) {
        if (!(paint->layers & MASK_TEXT))
            return;
        // The old models go before the text is checked, so a button that has lost its text does
        // not hold on to them.
        ReleaseModels();
        if (!Shown())
            return;
        FrameRect rect{0, 0, paint->width, paint->height};
        // Kept models are laid out in the model colour, which a new model
        // colour redraws them in.
        if (KeepModels()) {
            FrameAddTextContent(m_frameId, Shown(), uint32_t(-1), &rect, LAYOUT_FLAGS, m_textFlags, m_modelColor,
                                nullptr, &m_models, FRAME_LAYER_TEXT);
            return;
        }
        // The hover state is read at paint time and not stored, which is why a hover message has
        // only to ask for a repaint.
        uint32_t argb = FrameIsUnderMouse(m_frameId) ? m_hoverColor : m_color;
        FrameAddTextContent(m_frameId, Shown(), uint32_t(-1), &rect, LAYOUT_FLAGS, m_textFlags, argb, nullptr,
                            nullptr, FRAME_LAYER_TEXT);
    }

    void SetColour(uint32_t* colour, const void* msg) {
        ASSERT_MSG(msg, "argb");
        *colour = *static_cast<const uint32_t*>(msg);
        Repaint();
    }

    TArray<char16_t> m_text{128};
    // -1 while no decoded string is there, 0 for a plain text, otherwise the offset in m_text at
    // which the decoded string starts after the coded one.
    int32_t m_resolved = -1;
    bool m_pressed = false;
    uint32_t m_color = 0xFF64BEEB;
    uint32_t m_hoverColor = 0xFF78D2FF;
    uint32_t m_textFlags = 0x100;
    TArray<HGrModel> m_models{64};
    // Used only under the keep-models style, where it takes the place of both the normal and the
    // hover colour.
    uint32_t m_modelColor = 0xFFFFFFFF;
};

// Returns 0 for every message and leaves the pass-on flag untouched.
int32_t CTextBtn::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool*) {
    const FrameId frameId = m_frameId;
    switch (hdr->msgId) {
    // Ignored during a press, which raises its own click.
    case CTL_TEXT_BTN_MSG_CLICK:
        if (!m_pressed)
            Click(nullptr);
        break;
    case CTL_TEXT_BTN_MSG_GET_COLOR:
        ASSERT_MSG(msg, "argb");
        *static_cast<uint32_t*>(msg) = m_color;
        break;
    case CTL_TEXT_BTN_MSG_GET_HOVER_COLOR:
        ASSERT_MSG(msg, "argb");
        *static_cast<uint32_t*>(msg) = m_hoverColor;
        break;
    case CTL_TEXT_BTN_MSG_GET_TEXT: {
        const CtlTextBtnTextMsg* text = static_cast<const CtlTextBtnTextMsg*>(msg);
        ASSERT_MSG(text && text->text, "text");
        // With chars 0 there is no room even for the terminator, so the buffer is left alone. A
        // button with nothing to show copies out an empty string.
        if (text->chars)
            StrCopy(text->text, Shown() ? Shown() : u"", text->chars);
        break;
    }
    // The length leaves out the terminator, so a buffer for GET_TEXT needs one character more.
    case CTL_TEXT_BTN_MSG_GET_TEXT_LENGTH:
        ASSERT_MSG(msg, "textLen");
        *static_cast<uint32_t*>(msg) = Shown() ? StrLen(Shown()) : 0;
        break;
    case CTL_TEXT_BTN_MSG_SET_COLOR:
        SetColour(&m_color, msg);
        break;
    case CTL_TEXT_BTN_MSG_SET_HOVER_COLOR:
        SetColour(&m_hoverColor, msg);
        break;
    case CTL_TEXT_BTN_MSG_SET_TEXT_FLAGS:
        ASSERT_MSG(msg, "flags");
        m_textFlags = *static_cast<const uint32_t*>(msg);
        Repaint();
        FrameInvalidateSize(frameId);
        break;
    case CTL_TEXT_BTN_MSG_SET_MODEL_COLOR:
        ASSERT_MSG(msg, "argb");
        m_modelColor = *static_cast<const uint32_t*>(msg);
        // Without kept models nothing on screen uses this colour; the next paint that makes models
        // picks up the stored value.
        if (m_models.Count())
            Repaint();
        break;
    case CTL_TEXT_BTN_MSG_SET_CODED_TEXT:
        ASSERT_MSG(msg, "codedText");
        SetCoded(static_cast<const char16_t*>(msg), 0);
        break;
    case CTL_TEXT_BTN_MSG_SET_TEXT:
        ASSERT_MSG(msg, "text");
        SetPlain(static_cast<const CtlTextBtnTextMsg*>(msg));
        break;
    case FRAME_MSG_PAINT_LAYERS:
        Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (!Shown()) {
            *measure->size = {0, 0};
            break;
        }
        FrameRect rect{0, 0, measure->width, measure->height};
        // Uses the same layout and text flags as Paint, so the measured size fits what is drawn.
        FrameMeasureText(measure->size, frameId, Shown(), uint32_t(-1), &rect, LAYOUT_FLAGS, FRAME_TEXT_STYLE_DEFAULT,
                         m_textFlags, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        Repaint();
        FrameNotifyParent(frameId, CTL_TEXT_BTN_NOTIFY_HOVER, msg ? 1 : 0, nullptr);
        break;
    case FRAME_MSG_FOCUS:
        Repaint();
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            Press(mouse->doubleClick);
        break;
    }
    // While the left button is down the press follows the mouse: moving off drops it and moving
    // back restores it. The flag is set directly and not through Press, so coming back does not
    // click again under the notify-on-press style.
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->buttonState & FRAME_MOUSE_MASK_LEFT)
            m_pressed = mouse->underMouse != 0;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->button != FRAME_MOUSE_BUTTON_LEFT)
            break;
        // A release away from the button cancels the press without a click.
        if (mouse->underMouse)
            ReleasePress();
        else
            m_pressed = false;
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        if (IsPressKey(static_cast<const FrameMsgKey*>(msg)->key))
            Press(0);
        break;
    case FRAME_MSG_KEY_UP:
        if (IsPressKey(static_cast<const FrameMsgKey*>(msg)->key))
            ReleasePress();
        break;
    case FRAME_MSG_TEXT_DECODED:
        OnDecoded(static_cast<const FrameMsgTextDecoded*>(msg));
        break;
    case FRAME_MSG_LANGUAGE_CHANGED:
        // A plain text is its own display string and stays.
        if (m_resolved != 0 && m_text.Count())
            SetCoded(m_text.Ptr(), static_cast<const FrameMsgLanguageChanged*>(msg)->flag);
        break;
    case FRAME_MSG_TEXT_STYLE:
        Repaint();
        FrameInvalidateSize(frameId);
        break;
    default:
        break;
    }
    (void)out;
    return 0;
}

}  // namespace

int32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CTextBtn, CtlDefProc>(hdr, msg, out);
}

void CtlTextBtnSetCodedText(FrameId frameId, const char16_t* codedText) {
    CtlSendPointer(frameId, CTL_TEXT_BTN_MSG_SET_CODED_TEXT, codedText);
}

void CtlTextBtnSetText(FrameId frameId, const char16_t* text, uint32_t maxChars) {
    // The message struct also serves for copying out, hence the non-const pointer; SetPlain only
    // reads through it.
    CtlTextBtnTextMsg msg{const_cast<char16_t*>(text), maxChars};
    CtlSendPointer(frameId, CTL_TEXT_BTN_MSG_SET_TEXT, &msg);
}

void CtlTextBtnGetText(FrameId frameId, char16_t* text, uint32_t chars) {
    ASSERT_MSG(text, "text");
    CtlTextBtnTextMsg msg{text, chars};
    CtlSendPointer(frameId, CTL_TEXT_BTN_MSG_GET_TEXT, &msg);
}

void CtlTextBtnSetTextFlags(FrameId frameId, uint32_t flags) {
    CtlSendPointer(frameId, CTL_TEXT_BTN_MSG_SET_TEXT_FLAGS, &flags);
}
