// The text control.
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"

#include <algorithm>

namespace {

constexpr uint32_t MASK_TEXT = 1u << FRAME_LAYER_TEXT;

// Painting and measuring both take their flags from here, so a text is measured under the same
// alignment and line rules it is drawn with. CTLTEXT_STYLE_MODEL has no counterpart: it picks the
// class in Make instead.
uint32_t LayoutFlags(uint32_t styles) {
    uint32_t flags = 0;
    if (styles & CTLTEXT_STYLE_CENTER)
        flags |= FRAME_TEXT_CENTER;
    if (styles & CTLTEXT_STYLE_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    if (styles & CTLTEXT_STYLE_VCENTER)
        flags |= FRAME_TEXT_VCENTER;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    return flags;
}

// Setters change the stored state and invalidate; the next paint message then calls BuildContent.
// A coded text takes a longer way: SetCoded asks for the decoding, and FRAME_MSG_TEXT_DECODED adds
// the result to m_text before anything is shown.
class CTextCtl : public CtlInstance {
public:
    static CTextCtl* Make(const FrameMsgHdr* hdr);
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

    // The paint handler calls this only when Shown() is not null.
    virtual void BuildContent(FrameId frameId, uint32_t styles, const FrameRect& rect) {
        FrameAddTextContent(frameId, Shown(), uint32_t(-1), &rect, LayoutFlags(styles), m_textFlags, m_color, nullptr,
                            nullptr, FRAME_LAYER_TEXT);
    }

    // The decoded or plain text, null while there is none.
    const char16_t* Shown() const { return CtlCodedTextShown(m_text, uint32_t(m_decodedStart)); }
    // This leaves m_decodedStart alone, so each caller must set it right after: an old offset
    // would point into the middle of the new text.
    void Store(const char16_t* text) {
        CtlCopyText(text, &m_text);
    }

    // The coded text with its terminator and then the decoded text, or the
    // plain text alone.
    TArray<char16_t> m_text{128};
    // -1 means no decoded text, either because none is set or because decoding is pending. 0 marks
    // a plain text. Any other value is the index in m_text where the decoded text begins: a coded
    // text of 3 characters and its terminator put it at 4. An index stays right when the array
    // reallocates.
    int32_t m_decodedStart = -1;
    uint32_t m_color = 0;
    uint32_t m_textFlags = 0;
};

// Builds its text as models of their own, in the model colour. A new model
// colour rebuilds the text in it: the models' colour is the one their text
// was laid out in.
class CModelTextCtl : public CTextCtl {
public:
    // The array holds bare handles, so they have to be closed by hand.
    ~CModelTextCtl() override { ReleaseModels(); }
    void BuildContent(FrameId frameId, uint32_t styles, const FrameRect& rect) override {
        // The models of the previous build are closed before the array is filled again, so it
        // holds the handles of the latest build only.
        ReleaseModels();
        FrameAddTextContent(frameId, Shown(), uint32_t(-1), &rect, LayoutFlags(styles), m_textFlags, m_modelColor,
                            nullptr, &m_models, FRAME_LAYER_TEXT);
    }
    void ReleaseModels() {
        for (HGrModel model : m_models)
            HandleCloseSafe(model);
        // Emptying the array keeps a later call, such as the one in the destructor, from closing
        // the same handles twice.
        m_models.SetCount(0);
    }

    TArray<HGrModel> m_models{64};
    uint32_t m_modelColor = 0xFFFFFFFF;
};

// The class is fixed by the style at creation. CTLTEXT_MSG_SET_MODEL_COLOR later casts on the
// strength of the same style bit, so that bit must not change while the control lives.
CTextCtl* CTextCtl::Make(const FrameMsgHdr* hdr) {
    return (hdr->styles & CTLTEXT_STYLE_MODEL) ? new CModelTextCtl : new CTextCtl;
}

void SetCoded(FrameId frameId, CTextCtl* obj, const char16_t* codedText) {
    obj->Store(codedText);
    // This must come before the request: the decoded message is dropped unless m_decodedStart is
    // -1, and it may arrive during the call.
    obj->m_decodedStart = -1;
    FrameDecodeText(frameId, obj->m_text.Ptr(), 0);
}

void OnControlMsg(const FrameMsgHdr* hdr, CTextCtl* obj, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTLTEXT_MSG_GET_CODED_TEXT:
        ASSERT_MSG(out, "codedText");
        // The coded text comes first in m_text and has its own terminator, so the copy ends before
        // any decoded text behind it.
        CtlCopyText(obj->m_text.Count() ? obj->m_text.Ptr() : nullptr, static_cast<TArray<char16_t>*>(out));
        break;
    case CTLTEXT_MSG_GET_COLOR:
        ASSERT_MSG(out, "color");
        *static_cast<uint32_t*>(out) = obj->m_color;
        break;
    case CTLTEXT_MSG_GET_TEXT:
        ASSERT_MSG(out, "decodedText");
        CtlCopyText(obj->Shown(), static_cast<TArray<char16_t>*>(out));
        break;
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        // The style check guards the cast below, since a plain CTextCtl has no m_modelColor.
        ASSERT_MSG(FrameTestStyles(frameId, CTLTEXT_STYLE_MODEL), "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        CModelTextCtl* model = static_cast<CModelTextCtl*>(obj);
        uint32_t argb = *static_cast<const uint32_t*>(msg);
        if (model->m_modelColor != argb) {
            model->m_modelColor = argb;
            FrameInvalidateLayers(frameId, MASK_TEXT);
        }
        break;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        uint32_t argb = *static_cast<const uint32_t*>(msg);
        // An unchanged colour keeps the text already built. A changed one needs a repaint but no
        // new measuring.
        if (obj->m_color != argb) {
            obj->m_color = argb;
            FrameInvalidateLayers(frameId, MASK_TEXT);
        }
        break;
    }
    case CTLTEXT_MSG_SET_TEXT_FLAGS:
        // Text flags go into FrameMeasureText as well, so a change can alter the size and not just
        // the look.
        if (obj->m_textFlags != CtlMsgValue(msg)) {
            obj->m_textFlags = CtlMsgValue(msg);
            FrameInvalidateLayers(frameId, MASK_TEXT);
            FrameInvalidateSize(frameId);
        }
        break;
    case CTLTEXT_MSG_SET_CODED_TEXT:
        SetCoded(frameId, obj, static_cast<const char16_t*>(msg));
        break;
    case CTLTEXT_MSG_SET_TEXT:
        obj->Store(static_cast<const char16_t*>(msg));
        // With 0 the whole array is the shown text. It also makes the control ignore a decoding
        // still under way for an earlier coded text.
        obj->m_decodedStart = 0;
        FrameInvalidateLayers(frameId, MASK_TEXT);
        FrameInvalidateSize(frameId);
        break;
    default:
        break;
    }
}

void OnFrameMsg(const FrameMsgHdr* hdr, CTextCtl* obj, void* msg) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if ((paint->layers & MASK_TEXT) && obj->Shown())
            obj->BuildContent(frameId, hdr->styles, {0, 0, paint->width, paint->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        // Without a text the width is 0, but a single-line control still asks for the height of
        // one line.
        if (!obj->Shown()) {
            *measure->size = {0, (hdr->styles & CTLTEXT_STYLE_SINGLE_LINE) ? FrameGetTextStyleHeight(frameId) : 0};
            break;
        }
        FrameRect rect{0, 0, measure->width, measure->height};
        FrameMeasureText(measure->size, frameId, obj->Shown(), uint32_t(-1), &rect, LayoutFlags(hdr->styles),
                         FRAME_TEXT_STYLE_DEFAULT, obj->m_textFlags, nullptr);
        break;
    }
    case FRAME_MSG_TEXT_DECODED: {
        const FrameMsgTextDecoded* decoded = static_cast<const FrameMsgTextDecoded*>(msg);
        // A result is taken only while one is awaited. After SET_TEXT the start is 0 and after an
        // earlier result it is above 0, and both are left as they are.
        if (obj->m_decodedStart != -1 || !obj->m_text.Count())
            break;
        obj->m_decodedStart = int32_t(CtlCodedTextAddDecoded(&obj->m_text, decoded->string));
        FrameInvalidateLayers(frameId, MASK_TEXT);
        FrameInvalidateSize(frameId);
        // The parent is told last, so a handler that asks for the text gets the new one.
        FrameNotifyParent(frameId, CTLTEXT_NOTIFY_DECODED, decoded->cookie, nullptr);
        break;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        // A plain text has nothing to decode and stays. A coded text still pending is requested
        // again, as -1 passes this test too.
        if (obj->m_decodedStart != 0 && obj->m_text.Count()) {
            // Only the coded part may remain, since it is the input of the new request and the
            // next result is appended to it. Until then Shown() gives null. The message's flag
            // travels as the cookie and comes back in the parent's notification.
            CtlCodedTextDropDecoded(&obj->m_text);
            obj->m_decodedStart = -1;
            FrameDecodeText(frameId, obj->m_text.Ptr(), static_cast<const FrameMsgLanguageChanged*>(msg)->flag);
        }
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameInvalidateSize(frameId);
        break;
    default:
        break;
    }
}

void CTextCtl::OnCreate(void* createMsg) {
    // There are two levels here: createMsg points to a word, and that word is itself the address
    // of a CtlTextCreateParam. Either may be null, and so may the text inside, which leaves the
    // control empty.
    uintptr_t param = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    if (const auto* create = reinterpret_cast<const CtlTextCreateParam*>(param); create && create->codedText)
        SetCoded(m_frameId, this, create->codedText);
    // No flag is set and all are cleared, which lets the mouse through.
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
}

int32_t CTextCtl::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* /*passOn*/) {
    // Ids from FRAME_MSG_EX up are the control's own messages, the lower ones come from the frame
    // system.
    if (hdr->msgId >= FRAME_MSG_EX)
        OnControlMsg(hdr, this, msg, out);
    else
        OnFrameMsg(hdr, this, msg);
    return 0;
}

}  // namespace

int32_t CtlTextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CTextCtl, CtlDefProc>(hdr, msg, out);
}

void CtlTextGetCodedText(FrameId frameId, TArray<char16_t>* codedText) {
    ASSERT_MSG(codedText, "codedText");
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, codedText);
}

uint32_t CtlTextGetColor(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, CTLTEXT_MSG_GET_COLOR); }

void CtlTextGetText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERT_MSG(decodedText, "decodedText");
    // The caller's array is emptied first, so no earlier content is left if the frame gives no
    // answer.
    decodedText->SetCount(0);
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextSetModelColor(FrameId frameId, uint32_t argb) {
    // The address is that of a parameter and is good only during the send; the handler copies the
    // colour out.
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_MODEL_COLOR, &argb, nullptr);
}

void CtlTextSetColor(FrameId frameId, uint32_t argb) { FrameSendMsg(frameId, CTLTEXT_MSG_SET_COLOR, &argb, nullptr); }

void CtlTextSetTextFlags(FrameId frameId, uint32_t textFlags) {
    // The flags travel in the message word itself, not by address as the colours do, and the
    // handler unpacks them with CtlMsgValue. Both ends have to agree on this.
    CtlSendValue(frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, textFlags);
}

void CtlTextSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT_MSG(codedText, "codedText");
    CtlSendPointer(frameId, CTLTEXT_MSG_SET_CODED_TEXT, codedText);
}

void CtlTextSetText(FrameId frameId, const char16_t* text) {
    ASSERT_MSG(text, "text");
    CtlSendPointer(frameId, CTLTEXT_MSG_SET_TEXT, text);
}
