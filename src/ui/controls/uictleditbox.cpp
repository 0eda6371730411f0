// The game's look of the edit control: background by focus, caret,
// selection, text colours, the input-method indicator, and the game's
// input-method candidate and reading windows with their page buttons.
#include "ui/controls/uictleditbox.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/event/evtos.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

namespace {

// Each look has its own art number; UiCtlEditBoxProc picks between them anew at each background
// paint.
constexpr uint32_t ART_BACKGROUND = 134716;
constexpr uint32_t ART_BACKGROUND_FOCUS = 134717;
constexpr GrDims BACKGROUND_DIMS{32, 16};
constexpr uint32_t TEXT_ARGB = 0xFFF0F0F0;
constexpr uint32_t TEXT_DISABLED_ARGB = 0xFFA0A0A0;
constexpr uint32_t CARET_ARGB = 0xFFF0F0F0;
constexpr uint32_t SELECTION_ARGB = 0x60A096DC;
constexpr uint32_t CAPS_WARNING_TEXT = 42;
// Status words from here up carry a mode in the high 16 bits, as 0x00030000 carries mode 3.
// Smaller words only matter as zero or not zero.
constexpr uint32_t IME_STATUS_MODE_FIRST = 0x10000;
// Added to a mode that is at least 1, so mode 1 of traditional Chinese draws image 5, and mode 1
// of simplified Chinese, counted from 15, draws image 16.
constexpr uint32_t IME_INDICATOR_CHT_FIRST = 4;
constexpr uint32_t IME_INDICATOR_CHS_FIRST = 15;
constexpr uint32_t IME_INDICATOR_IMAGES = 24;
constexpr uint32_t BACKGROUND_CLASS_FLAGS = 4;
constexpr uint32_t CAND_TEXT_FLAGS = 17;

// Materials shared by all edit boxes of this class. They are null before Register and again after
// Unregister, and Solid draws nothing for a null one.
struct EditBoxArt {
    HGrMaterial caret = nullptr;
    HGrMaterial selection = nullptr;
};
EditBoxArt s_editBox;
UiClassArt s_imeIndicators{"s_imeIndicatorImageList", 17, 7, 0, {17, 17}, {128, 128}, 8959,
                           IME_INDICATOR_IMAGES};

// Must not run twice without Unregister between: the second run would overwrite the handles that
// Unregister has to close. The assertion checks the caret alone because both materials are made
// and dropped together.
void Register() {
    ASSERT_MSG(!s_editBox.caret, "!s_editCaretMaterial");
    s_editBox.caret = GrMaterialCreateSolid(&CARET_ARGB, FRAME_MATERIAL_FLAGS, 0);
    s_editBox.selection = GrMaterialCreateSolid(&SELECTION_ARGB, FRAME_MATERIAL_FLAGS, 0);
    UiClassArtRegister(&s_imeIndicators);
}

// Closes what Register made and clears the handles, so that a later Register passes its assertion
// and no closed handle is used for drawing.
void Unregister() {
    for (HGrMaterial* material : {&s_editBox.caret, &s_editBox.selection}) {
        if (*material)
            HandleClose(*material);
        *material = nullptr;
    }
    UiClassArtUnregister(&s_imeIndicators);
}

// The y axis points up, so a real area has its top above its bottom. Empty rectangles, with left
// equal to right for instance, are refused as well as inverted ones.
bool Drawable(const FrameRect& rect) { return rect.right > rect.left && rect.top > rect.bottom; }

void Solid(FrameId frameId, const FramePaintMsg* paint, HGrMaterial material) {
    if (material && Drawable(paint->rect))
        FrameSetContentMaterial(frameId, &paint->rect, material, {1, 1}, {0, 0}, paint->layer, paint->model);
}

// The input-method state belongs to the event layer and not to one edit box, so the focus test is
// what keeps the indicator out of the other boxes.
void Indicator(FrameId frameId, const FramePaintMsg* paint) {
    if (!FrameHasFocus(frameId))
        return;
    const uint32_t image = UiCtlEditImeIndicatorImage(EventGetImeLang(), EventGetImeStatus());
    if (image == UI_CTL_EDIT_NO_INDICATOR || !s_imeIndicators.list || !Drawable(paint->rect))
        return;
    FrameSetContentImage(frameId, &paint->rect, s_imeIndicators.list, image, paint->layer, paint->model);
}

// The page buttons of the candidate window: the small square button with
// its label set once it exists.
template <const char16_t* Label>
int32_t PageBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Works as a layer over UiCtlSquareBtnProc: the label and the margins are handled here,
    // everything else goes to the base.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlSquareBtnProc);
        return 0;
    case FRAME_MSG_CREATED: {
        // The base handles the creation first, since the label needs a finished button. Its result
        // is kept and returned whatever happens to the label.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (FrameIsValid(hdr->frameId))
            CtlBtnSetText(hdr->frameId, Label);
        return result;
    }
    case FRAME_MSG_GET_MARGINS: {
        // The order is left, bottom, right, top. Pushed, the margins become 6, 2, 2, 6, which
        // moves the label 2 right and 2 down while the space left for it keeps its size.
        FrameRect margins{4, 4, 4, 4};
        if (CtlBtnIsPushed(hdr->frameId))
            margins = {margins.left + 2, margins.bottom - 2, margins.right - 2, margins.top + 2};
        *static_cast<FrameRect*>(out) = margins;
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

constexpr char16_t NEXT_LABEL[] = u">";
constexpr char16_t PREV_LABEL[] = u"<";

// A candidate: the game's candidate row with its number centred.
int32_t CandRowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlCandidateRowProc);
        return 0;
    case CTL_TEXT_SELECTABLE_MSG_DRAW_NUMBER: {
        // The incoming message is left untouched; a copy with the centring flag added goes to the
        // base, which still does the drawing.
        FrameTextMsg centred = *static_cast<const FrameTextMsg*>(msg);
        centred.value1 |= FRAME_TEXT_CENTER;
        return FrameCallBaseProc(hdr, &centred, out);
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// The candidate window's page indicator: plain text.
int32_t CandTextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The flags are set after the base has handled the creation, because they are given to the
        // text control that the base provides.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        CtlTextSetTextFlags(hdr->frameId, CAND_TEXT_FLAGS);
        return result;
    }
    default:
        return FrameCallBaseProc(hdr, msg, out);
    }
}

// The candidate and reading windows lie on the skin's background.
int32_t CreateOnBackground(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The window's own class creates first and the background class is added afterwards, only if
    // the frame is still valid. The flags travel with this call, so they apply to this frame's
    // background alone.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    if (FrameIsValid(hdr->frameId))
        FrameAddClass(hdr->frameId, UiCtlBackgroundProc, BACKGROUND_CLASS_FLAGS);
    return result;
}

}  // namespace

// Turns the event layer's state into an index into s_imeIndicators, or into
// UI_CTL_EDIT_NO_INDICATOR. The result can be used as an index without another range check.
uint32_t UiCtlEditImeIndicatorImage(uint32_t language, uint32_t status) {
    if (language == IME_LANGUAGE_NONE || language == IME_LANGUAGE_NO_INDICATOR)
        return UI_CTL_EDIT_NO_INDICATOR;
    uint32_t image = 0;
    if (status < IME_STATUS_MODE_FIRST) {
        // Zero draws the common image 0. Any other small status draws the image numbered like the
        // language, so language 4 with status 9 gives image 4.
        image = status ? language : 0;
    } else if (language == IME_LANGUAGE_CHT || language == IME_LANGUAGE_CHS) {
        // Traditional Chinese with 0x00030000 gives 3 + 4 = 7; simplified Chinese with 0x00080000
        // gives 8 + 15 = 23, the last image.
        image = (status >> 16) + (language == IME_LANGUAGE_CHT ? IME_INDICATOR_CHT_FIRST : IME_INDICATOR_CHS_FIRST);
    } else {
        // Only the Chinese input methods report a mode; the state comes from
        // the operating system, so anything else is told once and drawn as
        // nothing.
        static bool s_told = false;
        // One flag serves all languages: after the first report, a mode word from a different
        // language is no longer logged either.
        if (!s_told) {
            s_told = true;
            LogMsg(LOG_SEVERITY_ERROR, "The input method of language %u reports the mode word 0x%08x.", language, status);
        }
        return UI_CTL_EDIT_NO_INDICATOR;
    }
    // Modes come from outside and may run past the list: simplified Chinese mode 9 gives 9 + 15 =
    // 24, which is one too many and draws nothing.
    return image < IME_INDICATOR_IMAGES ? image : UI_CTL_EDIT_NO_INDICATOR;
}

// A case that returns 0 replaces the base's handling; a case that breaks adds to it, and the
// message still reaches the edit control at the end.
int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        Register();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        Unregister();
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        switch (paint->first) {
        case CTL_EDIT_PAINT_BACKGROUND: {
            // A read-only box keeps the plain background even with the focus, so it doesn't look
            // ready for typing.
            const bool focused = FrameHasFocus(frameId) && !CtlEditIsReadOnly(frameId);
            if (Drawable(paint->rect))
                FrameSetContentArtNine(frameId, &paint->rect,
                                       UiArtName(focused ? ART_BACKGROUND_FOCUS : ART_BACKGROUND), BACKGROUND_DIMS,
                                       7, 0, paint->layer, paint->model);
            return 0;
        }
        case CTL_EDIT_PAINT_CARET:
            Solid(frameId, paint, s_editBox.caret);
            return 0;
        case CTL_EDIT_PAINT_IME_INDICATOR:
            Indicator(frameId, paint);
            return 0;
        case CTL_EDIT_PAINT_SELECTION:
            Solid(frameId, paint, s_editBox.selection);
            return 0;
        // Layers not named here are left to the base to paint.
        default:
            break;
        }
        break;
    }
    case FRAME_MSG_ENABLE:
        // The text colour is chosen while drawing, so a change of the enabled state shows only
        // after a repaint.
        FrameInvalidate(frameId);
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {6, 3, 6, 3};
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2,
                            FrameIsEnabled(frameId) ? TEXT_ARGB : TEXT_DISABLED_ARGB, nullptr, nullptr,
                            FRAME_LAYER_TEXT);
        return 0;
    }
    case CTL_EDIT_MSG_GET_CAPS_WARNING: {
        ASSERT_MSG(out, "param");
        auto* warning = static_cast<CtlEditCapsWarning*>(out);
        // The create parameter is the encoded text id itself, passed as an integer, and
        // UiCtlTipProc is named as the extra class for the warning. The message then goes on to
        // the base.
        warning->createParam = reinterpret_cast<uintptr_t>(TextEncodeId(CAPS_WARNING_TEXT));
        warning->extraProc = UiCtlTipProc;
        break;
    }
    case CTL_EDIT_MSG_GET_CHILD_PROCS: {
        // The values are filled by position: candidate window, reading window, scroll bar. Keep
        // them in step with CtlEditChildProcs.
        ASSERT_MSG(out, "param");
        *static_cast<CtlEditChildProcs*>(out) = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlImeCandProc);
        return 0;
    case FRAME_MSG_CREATE:
        return CreateOnBackground(hdr, msg, out);
    // Swallowed so that the window's own class adds no art over the background class that
    // CreateOnBackground put on the frame.
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    case CTL_IME_CAND_MSG_GET_CLASSES:
        // Filled by position: next and previous button, row, scroll bar, page text, then
        // previous-page gap 2, scroll gap 3, indicator gap 6, row number width 16, list minimum
        // width 60 and list number width 24.
        ASSERT_MSG(out, "param");
        *static_cast<CtlImeCandClasses*>(out) = {PageBtnProc<NEXT_LABEL>, PageBtnProc<PREV_LABEL>, CandRowProc,
                                                 UiCtlScrollProc, CandTextProc, 2, 3, 6, 16, 60, 24};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlImeReadingProc);
        return 0;
    case FRAME_MSG_CREATE:
        return CreateOnBackground(hdr, msg, out);
    case FRAME_MSG_PAINT:
        // Only the background layer is dropped, since the added background class draws that; the
        // reading text still comes from the base.
        if (static_cast<const FramePaintMsg*>(msg)->first == CTL_IME_READING_PAINT_BACKGROUND)
            return 0;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlSquareBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlBtnProc);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Ends the paint for every layer, so the base isn't asked to paint an empty button either.
        if (!Drawable(paint->rect))
            return 0;
        if (paint->first == 0) {
            // Pushed wins over hovered. At rest neither branch draws, and returning 0 keeps the
            // base's button face from appearing instead.
            if (CtlBtnIsPushed(frameId))
                FrameSetContentArtNine(frameId, &paint->rect, UiArtName(134698), {32, 32}, 7, 0, paint->layer,
                                       paint->model);
            else if (FrameIsUnderMouse(frameId))
                FrameSetContentArtNine(frameId, &paint->rect, UiArtName(134696), {32, 32}, 7, 0, paint->layer,
                                       paint->model);
            return 0;
        }
        if (paint->first == 1) {
            // The mark is a layer of its own over the face, so a checked button can show hover or
            // push at the same time.
            if (CtlBtnIsChecked(frameId))
                FrameSetContentArt(frameId, &paint->rect, UiArtName(157942), {64, 64}, {32, 0}, {32, 32}, 7, 0,
                                   paint->layer, paint->model);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // Hover changes only the face in layer 0, so that layer alone is redrawn; the base still
        // gets the message.
        FrameInvalidateLayers(frameId, 1u);
        break;
    case FRAME_MSG_GET_MARGINS: {
        // Same push effect as on the page buttons: 10 all round becomes 12, 8, 8, 12, in the order
        // left, bottom, right, top. PageBtnProc answers this message itself with smaller margins.
        FrameRect margins{10, 10, 10, 10};
        if (CtlBtnIsPushed(frameId))
            margins = {margins.left + 2, margins.bottom - 2, margins.right - 2, margins.top + 2};
        *static_cast<FrameRect*>(out) = margins;
        return 0;
    }
    case CTL_BTN_MSG_GET_GLYPH_METRICS:
        *static_cast<CtlBtnGlyphMetrics*>(out) = {32, 32, 8};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
