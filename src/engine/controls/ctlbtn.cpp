// The button class.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpaint.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/unicode.h"
#include "core/error/error.h"
#include "engine/event/osinput.h"

#include <algorithm>

namespace {

// Implements push, check and radio buttons as one frame class. The public functions only send
// messages; CBtn::OnMsg answers these together with the frame's mouse, key, timer and paint
// messages, and clicks from every source end in Action, which updates the check state and notifies
// the parent. Coded text is stored first and its label arrives later in a decoded message, so hot
// keys and size follow the label, not the request. A notification may destroy the button, so its
// state must not be touched afterwards unless the frame is still valid.
constexpr uint32_t BTN_CHECKED = 0x1;
// Set during the half of the blink in which the label is hidden.
constexpr uint32_t BTN_BLINK_PHASE = 0x2;
// Set while the left button is held with the pointer over the button; dragging off clears it and
// dragging back sets it again.
constexpr uint32_t BTN_PUSHED = 0x4;

constexpr uint32_t LAYER_GLYPH = 4;
constexpr uint32_t LAYER_LABEL = FRAME_LAYER_TEXT;
// Layer masks have one bit per layer number, so layer 4 is 0x10.
constexpr uint32_t MASK_GLYPH = 1u << LAYER_GLYPH;
constexpr uint32_t MASK_LABEL = 1u << LAYER_LABEL;

constexpr uint32_t PAINT_KIND_BACKGROUND = 0;
// PaintLayers sends this kind, but OnMsg answers only the background kind, so a glyph paint is
// passed on.
constexpr uint32_t PAINT_KIND_GLYPH = 1;
constexpr uint32_t TEXT_FLAG_HOTKEY = 2;
constexpr uint32_t BLINK_TIMER = 0;

class CBtn : public CtlInstance {
public:
    // The handle is the button's own duplicate, taken when the list was set, so the caller's stays
    // open.
    ~CBtn() override { HandleCloseSafe(m_imageList); }
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    uint32_t m_flags = 0;
    // The coded text with its terminator, then the decoded label; or the
    // plain label alone.
    TArray<char16_t> m_text{128};
    // Index of the label in m_text: -1 while it is being decoded.
    int32_t m_decodedStart = 0;
    HFrameImageList m_imageList = nullptr;
    uint32_t m_imageIndex = 0;
    // Seconds between phase changes; 0 means no blink is running.
    float m_blinkInterval = 0;
};

// Decides looks only. A push-like check or radio button is drawn and measured as a plain one, yet
// Action still toggles it, since that tests the raw styles.
bool HasCheckLook(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO)) && !(styles & CTL_BTN_STYLE_PUSHLIKE);
}

// While decoding is pending the index goes in as 0xFFFFFFFF. The result can be null, and callers
// test for that.
const char16_t* Label(const CBtn* btn) { return CtlCodedTextShown(btn->m_text, uint32_t(btn->m_decodedStart)); }

void StoreText(CBtn* btn, const char16_t* text) {
    CtlCopyText(text, &btn->m_text);
}

// The character after the first '_', as a key code; 0 when there is none.
uint32_t HotKey(const CBtn* btn) {
    const char16_t* label = Label(btn);
    if (!label)
        return 0;
    for (; *label; ++label)
        if (*label == u'_') {
            // Only the first '_' counts: "Save _as" gives 'A', while "a__b" gives 0 because the
            // next character is another '_'. A '_' at the end reads the terminator and also gives
            // 0.
            char16_t ch = label[1];
            if ((ch >= u'0' && ch <= u'9') || UnicodeIsLetter(ch))
                return UnicodeToUpperAscii(ch);
            return 0;
        }
    return 0;
}

// Registers the key twice, plain and with Alt at priority. UnregisterHotKey must mirror both calls
// exactly.
void RegisterHotKey(FrameId frameId, const CBtn* btn) {
    if (uint32_t key = HotKey(btn)) {
        FrameRegisterKey(frameId, key, 0);
        FrameRegisterKey(frameId, key, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
    }
}

// The key is worked out from the label as it is now, so this has to run before m_text or
// m_decodedStart changes; otherwise the old key would stay registered.
void UnregisterHotKey(FrameId frameId, const CBtn* btn) {
    if (uint32_t key = HotKey(btn)) {
        FrameUnregisterKey(frameId, key, 0);
        FrameUnregisterKey(frameId, key, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
    }
}

// Runs once, at creation. Which key arrives makes no difference later: each of these ends in the
// same Action as a click.
void RegisterStyleKeys(FrameId frameId, uint32_t styles) {
    if (styles & CTL_BTN_STYLE_CANCEL)
        FrameRegisterKey(frameId, OS_KEY_ESCAPE, FRAME_KEY_PRIORITY);
    if (styles & CTL_BTN_STYLE_DEFAULT) {
        FrameRegisterKey(frameId, OS_KEY_RETURN, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, OS_KEY_KEYPAD_RETURN, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, OS_KEY_SPACE, 0);
    }
    if (styles & CTL_BTN_STYLE_ENTER_SPACE) {
        FrameRegisterKey(frameId, OS_KEY_RETURN, 0);
        FrameRegisterKey(frameId, OS_KEY_KEYPAD_RETURN, 0);
        FrameRegisterKey(frameId, OS_KEY_SPACE, 0);
    }
}

// The old hot key goes while its label can still be read. The index turns -1 before decoding is
// requested, because the decoded message is ignored in any other state, even if it came during the
// call. Nothing is redrawn here; that happens when the label arrives.
void SetCoded(FrameId frameId, CBtn* btn, const char16_t* codedText) {
    UnregisterHotKey(frameId, btn);
    StoreText(btn, codedText);
    btn->m_decodedStart = -1;
    FrameDecodeText(frameId, btn->m_text.Ptr(), 0);
}

void Redraw(FrameId frameId) {
    FrameInvalidate(frameId);
    FrameInvalidateLayout(frameId);
}

void SetPushed(FrameId frameId, CBtn* btn, bool pushed) {
    // Mouse moves call this repeatedly, so an unchanged state returns without a redraw. It also
    // makes the toggle below correct.
    if (bool(btn->m_flags & BTN_PUSHED) == pushed)
        return;
    btn->m_flags ^= BTN_PUSHED;
    Redraw(frameId);
}

// Unchecks the other radio buttons between the nearest group starts.
void UncheckGroup(FrameId frameId) {
    // Example: A (group), B, C, D (group), E, with C clicked. The backward walk unchecks B, then
    // A, and stops because A starts the group; the forward walk stops at D before touching it. A
    // child that is not a button ends either walk as well.
    FrameId parent = FrameGetParent(frameId);
    if (!parent)
        return;
    auto isButton = [](FrameId id) { return FrameHasClass(id, CtlBtnProc); };
    auto uncheck = [](FrameId id) {
        // Setting the state by message sends no notification, so the parent hears only of the
        // button that was clicked.
        if (FrameTestStyles(id, CTL_BTN_STYLE_RADIO))
            CtlBtnSetChecked(id, 0);
    };
    for (FrameId at = frameId; FrameIsValid(at) && !FrameTestStyles(at, CTL_BTN_STYLE_GROUP);) {
        FrameId prev = FrameGetRelative(parent, FRAME_REL_CHILD_PREV, at);
        if (!prev || !isButton(prev))
            break;
        uncheck(prev);
        at = prev;
    }
    // The messages sent so far may have destroyed frames, so both are checked again before the
    // forward walk.
    if (!FrameIsValid(frameId) || !FrameIsValid(parent))
        return;
    for (FrameId at = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, frameId);
         at && isButton(at) && !FrameTestStyles(at, CTL_BTN_STYLE_GROUP);) {
        uncheck(at);
        if (!FrameIsValid(at))
            break;
        at = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, at);
    }
}

// Every notification's handler may destroy the button.
void Action(FrameId frameId, CBtn* btn, uint32_t styles) {
    // A disabled button ignores clicks from mouse, key and message alike.
    if (!FrameIsEnabled(frameId))
        return;
    if (styles & CTL_BTN_STYLE_CHECK) {
        // The old state is read before the toggle, so the notification names the new one.
        bool wasChecked = btn->m_flags & BTN_CHECKED;
        btn->m_flags ^= BTN_CHECKED;
        Redraw(frameId);
        FrameNotifyParent(frameId, wasChecked ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED, 0, nullptr);
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // A radio button is never unchecked by its own click. The parent hears CHECKED before the
        // rest of the group is unchecked, so two may be checked at that moment; by the time of
        // CLICKED the group has been cleaned up.
        if (!(btn->m_flags & BTN_CHECKED)) {
            btn->m_flags |= BTN_CHECKED;
            Redraw(frameId);
            FrameNotifyParent(frameId, CTL_BTN_NOTIFY_CHECKED, 0, nullptr);
        }
        if (FrameIsValid(frameId))
            UncheckGroup(frameId);
    }
    if (FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
}

CtlBtnGlyphMetrics GlyphMetrics(FrameId frameId, uint32_t styles) {
    CtlBtnGlyphMetrics metrics{};
    // OnControlMsg does not answer this message, so unless another proc of the frame does, the
    // metrics stay zero and the label starts at the left edge.
    if (HasCheckLook(styles))
        FrameSendMsg(frameId, CTL_BTN_MSG_GET_GLYPH_METRICS, nullptr, &metrics);
    return metrics;
}

void PaintBackground(FrameId frameId, const FramePaintMsg* paint) {
    // The state is asked for by message, as no CBtn is passed in. Checked or pushed wins over
    // hover when the colour is picked.
    uint32_t checked = 0;
    uint32_t pushed = 0;
    FrameSendMsg(frameId, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
    uint32_t argb = checked || pushed ? 0xFF8080FF : FrameIsUnderMouse(frameId) ? 0xFF808080 : 0xFF404040;
    // Inset by one unit on every side. A rect less than 2 units wide or high turns inside out, 1.5
    // wide giving left 1 and right 0.5, and is not painted.
    FrameRect rect{paint->rect.left + 1, paint->rect.bottom + 1, paint->rect.right - 1, paint->rect.top - 1};
    if (rect.right < rect.left || rect.top < rect.bottom)
        return;
    CtlPaintSolid(frameId, rect, argb, paint->layer, paint->model);
}

void PaintLayers(FrameId frameId, CBtn* btn, uint32_t styles, const FrameMsgPaintLayers* paint) {
    const bool checkLook = HasCheckLook(styles);
    CtlBtnGlyphMetrics metrics = GlyphMetrics(frameId, styles);
    // Worked out even when only the label layer is painted, because the label starts at the
    // glyph's right edge. An image takes precedence over a check glyph; either is centred
    // vertically: height 20 with a glyph of 12 gives bottom 4 and top 16.
    FrameRect glyph{0, 0, 0, 0};
    if (btn->m_imageList) {
        FramePoint dims = FrameImageListGetDims(btn->m_imageList);
        float bottom = (paint->height - dims.y) * 0.5f;
        glyph = {0, bottom, dims.x, bottom + dims.y};
    } else if (checkLook) {
        float bottom = (paint->height - metrics.height) * 0.5f;
        glyph = {0, bottom, metrics.width, bottom + metrics.height};
    }
    if (paint->layers & MASK_GLYPH) {
        if (btn->m_imageList)
            FrameSetContentImage(frameId, &glyph, btn->m_imageList, btn->m_imageIndex, LAYER_GLYPH, nullptr);
        else if (checkLook)
            FrameSendPaint(frameId, PAINT_KIND_GLYPH, 0, &glyph, LAYER_GLYPH, nullptr);
    }
    // The paint message above runs other handlers; if one destroyed the frame, btn is gone too.
    if (!FrameIsValid(frameId))
        return;
    const char16_t* label = Label(btn);
    if ((paint->layers & MASK_LABEL) && label) {
        float left = glyph.right + (checkLook ? metrics.gap : 0);
        // The right edge never falls left of the start, so a button narrower than its glyph gets
        // an empty rect, not an inverted one.
        FrameRect rect{left, 0, std::max(left, paint->width), paint->height};
        uint32_t layout = checkLook ? FRAME_TEXT_VCENTER : FRAME_TEXT_VCENTER | FRAME_TEXT_CENTER;
        FrameSendTextMsg(frameId, CTL_BTN_MSG_DRAW_TEXT, label, uint32_t(-1), &rect, layout, TEXT_FLAG_HOTKEY,
                         (btn->m_flags & BTN_BLINK_PHASE) ? 1 : 0, nullptr, nullptr);
    }
}

void DrawLabel(FrameId frameId, const FrameTextMsg* text) {
    if (text->value3)
        return;   // the blink's hidden phase
    // Disabled is tested first, so a disabled button does not light up under the mouse.
    uint32_t argb = !FrameIsEnabled(frameId) ? 0xFF808080 : FrameIsUnderMouse(frameId) ? 0xFFFFFFFF : 0xFFDCDCDC;
    FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2, argb, nullptr,
                        nullptr, LAYER_LABEL);
}

// The least width as a multiple of the height; the default of 1 keeps a short label's button at
// least square.
float MinWidthFactor(uint32_t styles) {
    switch (styles & CTL_BTN_STYLE_MIN_WIDTH_MASK) {
    case CTL_BTN_STYLE_MIN_WIDTH_3:
        return 3.0f;
    case CTL_BTN_STYLE_MIN_WIDTH_4_5:
        return 4.5f;
    case CTL_BTN_STYLE_MIN_WIDTH_6:
        return 6.0f;
    default:
        return 1.0f;
    }
}

void Measure(FrameId frameId, CBtn* btn, uint32_t styles, const FrameMsgMeasure* measure) {
    const bool checkLook = HasCheckLook(styles);
    CtlBtnGlyphMetrics metrics = GlyphMetrics(frameId, styles);
    FrameSize size{};
    if (const char16_t* label = Label(btn)) {
        float left = checkLook ? metrics.width + metrics.gap : 0;
        FrameRect rect{left, 0, std::max(left, measure->width), measure->height};
        FrameMeasureText(&size, frameId, label, uint32_t(-1), &rect, checkLook ? 0 : FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, TEXT_FLAG_HOTKEY, nullptr);
    } else if (btn->m_imageList) {
        FramePoint dims = FrameImageListGetDims(btn->m_imageList);
        size = {dims.x, dims.y};
    } else {
        // With neither label nor image the button is a square one text line high.
        float height = FrameGetTextStyleHeight(frameId);
        size = {height, height};
    }
    // The minimum applies before the check glyph is added. A height of 20 with factor 4.5 gives
    // 90; a glyph of 16 and a gap of 4 then make it 110.
    size.width = std::max(size.width, MinWidthFactor(styles) * size.height);
    if (checkLook) {
        size.width += metrics.width + metrics.gap;
        size.height = std::max(size.height, metrics.height);
    }
    *measure->size = size;
}

void CBtn::OnCreate(void* createMsg) {
    // The message points to a value that is itself a pointer to the create parameters. Either may
    // be null, and the button then starts without text.
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    if (const auto* create = reinterpret_cast<const CtlBtnCreateParam*>(param); create && create->codedText)
        SetCoded(m_frameId, this, create->codedText);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    // A mask of all ones fetches the full set of style bits.
    RegisterStyleKeys(m_frameId, FrameTestStyles(m_frameId, ~0u));
}

// The button's own messages; true when the message is answered here.
bool OnControlMsg(const FrameMsgHdr* hdr, CBtn* btn, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_BTN_MSG_CLICK:
        // While the mouse holds the button down a click by message is dropped, though still
        // counted as answered.
        if (!(btn->m_flags & BTN_PUSHED))
            Action(frameId, btn, hdr->styles);
        return true;
    case CTL_BTN_MSG_SET_CHECKED: {
        bool checked = CtlMsgValue(msg) != 0;
        // Changes the look only when the state differs and never notifies the parent, which
        // UncheckGroup relies on.
        if (bool(btn->m_flags & BTN_CHECKED) != checked) {
            btn->m_flags ^= BTN_CHECKED;
            Redraw(frameId);
        }
        return true;
    }
    case CTL_BTN_MSG_IS_CHECKED:
        ASSERT_MSG(out, "checked");
        *static_cast<uint32_t*>(out) = (btn->m_flags & BTN_CHECKED) ? 1 : 0;
        return true;
    case CTL_BTN_MSG_IS_PUSHED:
        ASSERT_MSG(out, "pushed");
        *static_cast<uint32_t*>(out) = (btn->m_flags & BTN_PUSHED) ? 1 : 0;
        return true;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        btn->m_imageIndex = CtlMsgValue(msg);
        FrameInvalidateLayers(frameId, MASK_GLYPH);
        return true;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        HFrameImageList list = static_cast<HFrameImageList>(msg);
        HFrameImageList old = btn->m_imageList;
        // The new list is duplicated before the old one is closed, so passing the list already in
        // use cannot release it in between.
        btn->m_imageList = list ? HandleDuplicate(list) : nullptr;
        HandleCloseSafe(old);
        FrameInvalidateLayers(frameId, MASK_GLYPH);
        // A button without a label takes its size from the image, so a new list can change it.
        FrameInvalidateSize(frameId);
        return true;
    }
    case CTL_BTN_MSG_SET_CODED_TEXT:
        SetCoded(frameId, btn, static_cast<const char16_t*>(msg));
        return true;
    case CTL_BTN_MSG_SET_BLINK: {
        const float* seconds = static_cast<const float*>(msg);
        // Starting hides the label at once. If a blink is already running only the interval is
        // stored: going from 0.5 to 0.2 seconds lets the pending tick finish at 0.5, and the ticks
        // after it use 0.2.
        if (seconds && btn->m_blinkInterval == 0) {
            btn->m_flags ^= BTN_BLINK_PHASE;
            FrameKillTimer(frameId, BLINK_TIMER);
            FrameSetTimer(frameId, BLINK_TIMER, *seconds);
        } else if (!seconds && btn->m_blinkInterval != 0) {
            // A stopped blink always leaves the label shown.
            btn->m_flags &= ~BTN_BLINK_PHASE;
            FrameKillTimer(frameId, BLINK_TIMER);
        }
        btn->m_blinkInterval = seconds ? *seconds : 0;
        FrameInvalidateLayers(frameId, MASK_LABEL);
        return true;
    }
    case CTL_BTN_MSG_SET_TEXT:
        // The old key is removed before the text changes and the new one added after. Index 0
        // marks plain text, so a decode result still on its way is ignored and a language change
        // leaves the label alone.
        UnregisterHotKey(frameId, btn);
        StoreText(btn, static_cast<const char16_t*>(msg));
        btn->m_decodedStart = 0;
        FrameInvalidateLayers(frameId, MASK_LABEL);
        FrameInvalidateSize(frameId);
        RegisterHotKey(frameId, btn);
        return true;
    case CTL_BTN_MSG_DRAW_TEXT:
        DrawLabel(frameId, static_cast<const FrameTextMsg*>(msg));
        return true;
    default:
        return false;
    }
}

bool IsLeftButton(const void* msg) { return static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT; }

int32_t CBtn::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    const FrameId frameId = hdr->frameId;
    // Ids from FRAME_MSG_EX up are control messages; those not answered here are passed on to the
    // base proc.
    if (hdr->msgId >= FRAME_MSG_EX) {
        if (OnControlMsg(hdr, this, msg, out))
            *passOn = false;
        return 0;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first == PAINT_KIND_BACKGROUND) {
            PaintBackground(frameId, paint);
            *passOn = false;
        }
        break;
    }
    case FRAME_MSG_PAINT_LAYERS:
        PaintLayers(frameId, this, hdr->styles, static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {4, 4, 4, 4};
        *passOn = false;
        break;
    case FRAME_MSG_MEASURE:
        Measure(frameId, this, hdr->styles, static_cast<const FrameMsgMeasure*>(msg));
        *passOn = false;
        break;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_SHOW:
        // Enabled state and hover change only colours, so no new size is needed, unlike for a text
        // style.
        FrameInvalidate(frameId);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(frameId, MASK_GLYPH | MASK_LABEL);
        FrameInvalidateSize(frameId);
        break;
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = static_cast<const FrameMsgTextDecoded*>(msg);
        // Accepts a result only while one is awaited, so a second decoded message cannot append
        // another label.
        if (m_decodedStart != -1 || !m_text.Count())
            break;
        m_decodedStart = int32_t(CtlCodedTextAddDecoded(&m_text, decoded->string));
        FrameInvalidateLayers(frameId, MASK_LABEL);
        FrameInvalidateSize(frameId);
        // Only now is there a label to take the hot key from.
        RegisterHotKey(frameId, this);
        break;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        // Plain text has nothing to decode again. For coded text the hot key is removed while the
        // old label exists, then the stored coded part is decoded anew.
        if (m_decodedStart != 0 && m_text.Count()) {
            UnregisterHotKey(frameId, this);
            CtlCodedTextDropDecoded(&m_text);
            m_decodedStart = -1;
            FrameDecodeText(frameId, m_text.Ptr(), 0);
        }
        break;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(msg)->code == BLINK_TIMER && m_blinkInterval != 0) {
            m_flags ^= BTN_BLINK_PHASE;
            // The timer is set again on each tick, which is how a changed interval takes effect.
            FrameKillTimer(frameId, BLINK_TIMER);
            FrameSetTimer(frameId, BLINK_TIMER, m_blinkInterval);
            FrameInvalidateLayers(frameId, MASK_LABEL);
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (IsLeftButton(msg) && FrameIsEnabled(frameId) && !(m_flags & BTN_PUSHED)) {
            SetPushed(frameId, this, true);
            // Acting on press comes after the pushed state is set and is the last step, since
            // Action may destroy this object.
            if (hdr->styles & CTL_BTN_STYLE_ACT_ON_PRESS)
                Action(frameId, this, hdr->styles);
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMsgMouse* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (mouse->buttonState & FRAME_MOUSE_MASK_LEFT)
            SetPushed(frameId, this, mouse->underMouse && FrameIsEnabled(frameId));
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        // Releasing the mouse outside clears the pushed state without a click. The state is
        // cleared before Action, which may destroy the button, and a button that acted on press
        // does not act again.
        if (IsLeftButton(msg) && (m_flags & BTN_PUSHED)) {
            SetPushed(frameId, this, false);
            if (static_cast<const FrameMsgMouse*>(msg)->underMouse && !(hdr->styles & CTL_BTN_STYLE_ACT_ON_PRESS))
                Action(frameId, this, hdr->styles);
        }
        break;
    case FRAME_MSG_KEY_DOWN:
        // Tab belongs to the dialog's focus walk: a focused button passed
        // over by Tab is not pressed.
        if (static_cast<const FrameMsgKey*>(msg)->key != OS_KEY_TAB)
            Action(frameId, this, hdr->styles);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CBtn, CtlDefProc>(hdr, msg, out);
}

void CtlBtnClick(FrameId frameId) { CtlSendCommand(frameId, CTL_BTN_MSG_CLICK); }

void CtlBtnSetChecked(FrameId frameId, uint32_t checked) { CtlSendValue(frameId, CTL_BTN_MSG_SET_CHECKED, checked); }

uint32_t CtlBtnIsChecked(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_BTN_MSG_IS_CHECKED); }

uint32_t CtlBtnIsPushed(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTL_BTN_MSG_IS_PUSHED); }

void CtlBtnSetImageIndex(FrameId frameId, uint32_t index) {
    CtlSendValue(frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, index);
}

// The caller keeps its own handle and must still close it; null removes the image.
void CtlBtnSetImageList(FrameId frameId, HFrameImageList imageList) {
    CtlSendPointer(frameId, CTL_BTN_MSG_SET_IMAGE_LIST, imageList);
}

void CtlBtnSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(codedText, "codedText");
    CtlSendPointer(frameId, CTL_BTN_MSG_SET_CODED_TEXT, codedText);
}

// Null stops the blink. The value is read while the message is handled, so a local variable will
// do.
void CtlBtnSetBlink(FrameId frameId, const float* seconds) { CtlSendPointer(frameId, CTL_BTN_MSG_SET_BLINK, seconds); }

// Replaces coded text as well; from then on the label does not follow the language.
void CtlBtnSetText(FrameId frameId, const char16_t* text) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(text, "text");
    CtlSendPointer(frameId, CTL_BTN_MSG_SET_TEXT, text);
}
