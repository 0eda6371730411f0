/*
 * Runs two kinds of tooltip frame, one with a fixed text and one whose text comes from a content
 * object. Both keep an instance in the frame's parameter slot from create to destroy, and share
 * the text child and the measuring rule. A content call may destroy the very frame it runs for, so
 * such calls go through Call, which counts them. While the count is above zero, Release only marks
 * the instance, and the outermost call frees it. Code that follows a content call must first check
 * that the tip still exists.
 */
#include "ui/uitip.h"

#include "core/error/error.h"
#include "engine/controls/ctlmarkuptext.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>

namespace {

constexpr uint32_t CHILD_STYLES = 0x280;
constexpr int32_t CHILD_TEXT = 0;

struct TipInstance {
    FrameId frameId = 0;
    CUiTipContent* content = nullptr;   // factory tips only
    // Goes above 1 when a content call makes the same tip receive another message.
    uint32_t calls = 0;                 // content calls running now
    bool destroyed = false;             // the frame went while a call ran
};

TipInstance* Instance(const FrameMsgHdr* hdr) { return reinterpret_cast<TipInstance*>(*hdr->param); }

TipInstance* CreateInstance(const FrameMsgHdr* hdr, const void* createMsg, uintptr_t* createParam) {
    // A filled slot means the frame already has an instance, which would be lost if it were
    // overwritten.
    ASSERT_MSG(!*hdr->param, "!obj");
    TipInstance* tip = new TipInstance;
    tip->frameId = hdr->frameId;
    *hdr->param = reinterpret_cast<uintptr_t>(tip);
    *createParam = createMsg ? *static_cast<const uintptr_t*>(createMsg) : 0;
    // The instance is in the slot by now, so a destroy message can still free it when this check
    // fails.
    ASSERT_MSG(*createParam, "msg.createParam");
    return tip;
}

FrameId CreateText(FrameId frameId, const char16_t* codedText) {
    const FrameId child = FrameCreate(frameId, CHILD_STYLES, CHILD_TEXT, CtlTextMlProc, 0, nullptr);
    // Sets no mouse flag and clears them all, so the mouse passes through the text.
    FrameSetMouseFlags(child, 0, ~0u);
    if (codedText)
        CtlTextMlSetCodedText(child, codedText);
    return child;
}

void Measure(const FrameMsgHdr* hdr, const FrameMsgMeasure* measure) {
    // A wide tip offered 1000 measures its text at 600, offered 250 at 250, and offered 0 at 600.
    const float limit = UiTipWidthLimit(hdr->styles);
    // An available width of 0 leaves the width open: the limit holds.
    const float width = measure->width > 0 ? std::min(limit, measure->width) : limit;
    const FrameId child = FrameGetChild(hdr->frameId, CHILD_TEXT);
    FrameSize size{0, 0};
    if (child)
        FrameMeasure(&size, child, {width, measure->height});
    *measure->size = size;
}

// The content object goes with the tip on every path: at once, or when the
// content call that destroyed the tip returns.
void Release(TipInstance* tip) {
    if (tip->calls) {
        tip->destroyed = true;
        return;
    }
    delete tip->content;
    delete tip;
}

// Runs a content call; false when the tip was destroyed meanwhile (the
// instance is then gone too).
template <class Fn>
bool Call(TipInstance* tip, Fn fn) {
    // Counted before the call, so that a destroy from inside it finds the count above zero and
    // leaves the instance alive.
    ++tip->calls;
    fn(tip->content);
    --tip->calls;
    // With two nested calls the inner one leaves the count at 1 and frees nothing; the outer one
    // brings it to 0 and frees both objects.
    if (tip->destroyed && !tip->calls) {
        delete tip->content;
        delete tip;
        return false;
    }
    return !tip->destroyed;
}

// A null text leaves the old text in the child and only hides it. The text pointer is used at once
// because it holds only until the next GetText.
void Refresh(TipInstance* tip) {
    const char16_t* text = nullptr;
    if (!Call(tip, [&](CUiTipContent* content) { text = content->GetText(); }))
        return;
    // Content without a text shows an empty tip.
    const FrameId child = FrameGetChild(tip->frameId, CHILD_TEXT);
    if (!child)
        return;
    if (text)
        CtlTextMlSetCodedText(child, text);
    if (FrameIsValid(child))
        FrameShow(child, text != nullptr);
}

}  // namespace

float UiTipWidthLimit(uint32_t styles) {
    // Narrow is tested first and wins when both bits are set: 0x3000 gives 200.
    if (styles & UI_TIP_STYLE_NARROW)
        return UI_TIP_WIDTH_NARROW;
    if (styles & UI_TIP_STYLE_WIDE)
        return UI_TIP_WIDTH_WIDE;
    return UI_TIP_WIDTH;
}

int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlTipProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE: {
        uintptr_t createParam = 0;
        CreateInstance(hdr, msg, &createParam);
        CreateText(hdr->frameId, reinterpret_cast<const char16_t*>(createParam));
        break;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr->param) {
            // The slot is cleared after the release, so a later message cannot reach a freed
            // instance.
            Release(Instance(hdr));
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        Measure(hdr, static_cast<const FrameMsgMeasure*>(msg));
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlTipProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE: {
        uintptr_t createParam = 0;
        TipInstance* tip = CreateInstance(hdr, msg, &createParam);
        const UiTipFactoryParam* param = reinterpret_cast<const UiTipFactoryParam*>(createParam);
        ASSERT_MSG(param->factory, "createParam.factory");
        tip->content = param->factory(param);
        const FrameId child = CreateText(frameId, nullptr);
        // Without content the tip stays empty but is still created through the base class.
        if (!tip->content || !FrameIsValid(child))
            break;
        Refresh(tip);
        // Reading the text may have destroyed the frame and freed the tip, so neither may be used
        // until this check has passed.
        if (!FrameIsValid(frameId))
            return 0;
        TArray<uint32_t> ids;
        if (!Call(tip, [&](CUiTipContent* content) { content->GetMessages(&ids); }))
            return 0;
        for (uint32_t id : ids)
            FrameSubscribeMsg(frameId, id);
        ids.Free();
        break;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr->param) {
            Release(Instance(hdr));
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        Measure(hdr, static_cast<const FrameMsgMeasure*>(msg));
        return 0;
    default:
        // Messages with a case above do not reach the content. Those that arrive while the factory
        // is still running find no content yet and go straight to the base class.
        if (hdr->param && *hdr->param && Instance(hdr)->content) {
            TipInstance* tip = Instance(hdr);
            bool refresh = false;
            if (!Call(tip, [&](CUiTipContent* content) { refresh = content->OnMessage(hdr, msg, out); }))
                return 0;
            if (refresh)
                Refresh(tip);
            if (!FrameIsValid(frameId))
                return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
