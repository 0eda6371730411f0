// The skins of the engine's view, scroll bar, pages, drop list, slider,
// text and image-list controls, and the panel background and divider that
// are added on top of any frame.
#include "ui/controls/uictlskin.h"

#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictleditbox.h"

namespace {

// Gives engine controls the game's look through message procedures stacked on the engine's own. A
// skin for a whole control names its base when its class is set up, answers the messages it
// changes, such as painting, margins and metrics, and returns 0 for them. What it leaves alone, or
// only adds to, breaks out of the switch and goes on to FrameCallBaseProc. Some skins hand out
// others: the view names the scroll bar, the drop list its open list, and the page control its tab
// and body. The scroll arrows and bullets use file-wide image lists, loaded and dropped with their
// class.
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t ART_HIGHLIGHT = 134700;
constexpr uint32_t TEXT_STYLE_SKIN = 8;

// Turns a layer number into its place in a layer mask; the number must be below 32 for the shift
// to be defined.
constexpr uint32_t Bit(uint32_t layer) { return 1u << layer; }

// Skips a rectangle without area, in which case a model passed in is left as it was. Callers that
// read the model afterwards, as UiCtlBackgroundProc does, must therefore start it at null.
void Nine(FrameId frameId, const FrameRect& rect, uint32_t art, GrDims dims, uint32_t layer, HGrModel* model = nullptr,
          uint32_t texOp = 7) {
    if (rect.right <= rect.left || rect.top <= rect.bottom)
        return;
    FrameSetContentArtNine(frameId, &rect, UiArtName(art), dims, texOp, 0, layer, model);
}

// Draws the whole image: the source offset is 0, 0 and the source size equals the image's own. The
// rectangle is passed on as it comes, without the test that Nine makes.
void Region(FrameId frameId, const FrameRect& rect, uint32_t art, GrDims dims, uint32_t layer, HGrModel* model) {
    FrameSetContentArt(frameId, &rect, UiArtName(art), dims, {0, 0}, dims, 7, 0, layer, model);
}

// Returns 0 so that a class init case can be a single return; the message then does not go on to
// the base.
int32_t NameBase(void* msg, FrameProc base) {
    UiSkinNameBase(msg, base);
    return 0;
}

// The order is left, bottom, right, top with y growing upwards, so the top edge moves down. A
// rectangle narrower than twice the inset comes out inverted: 0 to 5 inset by 3 gives 3 to 2.
// Callers have to test for that.
FrameRect Inset(const FrameRect& rect, float by) {
    return {rect.left + by, rect.bottom + by, rect.right - by, rect.top - by};
}

// ---- Scroll bar ---------------------------------------------------------------

UiClassArt s_scrollArrows{"s_scrollArrows", 17, 7, 18, {16, 16}, {64, 16}, 134723, 4};
// Used for bars with the horizontal style. It has to keep the image order of s_scrollArrows,
// because the paint code uses the same indices 0 to 3 for both.
UiClassArt s_scrollArrowsOther{"s_scrollArrowsOther", 17, 7, 18, {16, 16}, {64, 16}, 134724, 4};

}  // namespace

// The message must be the class init message, as it is cast without a check. The creation
// parameter is handed to the base unchanged, so a skinned control is created with the same
// parameter as the plain one.
void UiSkinNameBase(void* classInitMsg, FrameProc base) {
    FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(classInitMsg);
    init->baseProc = base;
    init->baseCreateParam = init->createParam;
}

int32_t UiCtlScrollProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    const bool other = hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlScrollProc);
    // Both lists are loaded whatever the style, since one class serves bars of both directions.
    // The unregister case must release the same two.
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_scrollArrows);
        UiClassArtRegister(&s_scrollArrowsOther);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_scrollArrows);
        UiClassArtUnregister(&s_scrollArrowsOther);
        return 0;
    // The reply is written into msg, not out; the slider's metrics work the same way, while the
    // drop list and page metrics go through out.
    case CTL_SCROLL_MSG_GET_METRICS:
        *static_cast<CtlScrollMetrics*>(msg) = {16, 16};
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        const HFrameImageList arrows = other ? s_scrollArrowsOther.list : s_scrollArrows.list;
        const uint32_t pressed = CtlScrollGetElement(frameId);
        // paint->first says which part is wanted. Each part drawn here returns 0 so the base does
        // not paint over it, and an unknown part falls through to the base.
        switch (paint->first) {
        // The end arrow uses image 1, or 3 while pressed; the start arrow uses 0 and 2. If the
        // list is missing the part stays blank, as the case still returns 0.
        case CTL_SCROLL_PAINT_END_ARROW:
            if (arrows)
                FrameSetContentImage(frameId, &paint->rect, arrows, pressed == CTL_SCROLL_ELEMENT_END_ARROW ? 3 : 1,
                                     paint->layer, paint->model);
            return 0;
        case CTL_SCROLL_PAINT_START_ARROW:
            if (arrows)
                FrameSetContentImage(frameId, &paint->rect, arrows, pressed == CTL_SCROLL_ELEMENT_START_ARROW ? 2 : 0,
                                     paint->layer, paint->model);
            return 0;
        case CTL_SCROLL_PAINT_THUMB:
            Region(frameId, paint->rect, other ? 134726 : 134725, {16, 16}, paint->layer, paint->model);
            return 0;
        case CTL_SCROLL_PAINT_TRACK:
            Nine(frameId, paint->rect, other ? 134728 : 134727, {16, 16}, paint->layer, paint->model);
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Changes one thing only: asked for its scroll bar class, the view answers with UiCtlScrollProc,
// so its bars get the skin above. The reply is a procedure pointer written to out.
int32_t UiCtlViewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlViewProc);
    case CTL_VIEW_MSG_GET_SCROLL_CLASS:
        *static_cast<FrameProc*>(out) = UiCtlScrollProc;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- Text ---------------------------------------------------------------------------

int32_t UiCtlTextPanelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlTextProc);
    // Colour, flags and text style are set before the base handles creation, which it still does
    // because the case breaks instead of returning.
    case FRAME_MSG_CREATE:
        CtlTextSetColor(frameId, UI_TEXT_ARGB);
        CtlTextSetTextFlags(frameId, 16);
        FrameSetTextStyle(frameId, TEXT_STYLE_SKIN);
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // The layer mask says what needs repainting, so the background is set only when layer 2 is
        // asked for. The message goes on to the base either way, for the layers it paints itself.
        if (paint->layers & Bit(2))
            Nine(frameId, paint->outer, 164469, {512, 32}, 2);
        break;
    }
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {12, 8, 12, 8};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlLabelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlTextProc);
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(frameId, TEXT_STYLE_SKIN);
        break;
    // Spaced labels get half a line of room below and above: a text style 20 high gives 10 on each
    // side. Other labels get no margin at all.
    case FRAME_MSG_GET_MARGINS: {
        const float half = (hdr->styles & UI_LABEL_STYLE_SPACED) ? FrameGetTextStyleHeight(frameId) / 2 : 0;
        *static_cast<FrameRect*>(out) = {0, half, 0, half};
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The game's edit box: the engine's with the game's edit box look on top.
int32_t UiCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return NameBase(msg, CtlEditProc);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const FrameId frameId = hdr->frameId;
        // The base has to finish creating the edit box before another class is stacked on it. Its
        // result is kept because it is still what the caller must get.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        // The frame may no longer exist once the base has run, so its id is checked before the
        // class is added.
        if (FrameIsValid(frameId))
            FrameAddClass(frameId, UiCtlEditBoxProc, 0);
        return result;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- Drop list -----------------------------------------------------------------------

int32_t UiCtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlDropListProc);
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Only part 0, the box itself, is drawn here; other parts are left to the base.
        if (paint->first != 0)
            break;
        // The disabled art wins over the open one, so a list that is disabled while open still
        // looks disabled.
        const uint32_t art = !FrameIsEnabled(frameId) ? 300838 : CtlDropListIsOpen(frameId) ? 134715 : 134713;
        Nine(frameId, paint->rect, art, {128, 32}, paint->layer, paint->model);
        if (FrameIsUnderMouse(frameId)) {
            // The highlight sits 3 units inside the box. Inset can invert a very small box, hence
            // the test below, which this direct call needs because it does not go through Nine.
            const FrameRect inset = Inset(paint->rect, 3);
            if (inset.right > inset.left && inset.top > inset.bottom)
                FrameSetContentArt(frameId, &inset, UiArtName(ART_HIGHLIGHT), {32, 32}, {0, 0}, {32, 32}, 14,
                                   0x100000, paint->layer, nullptr);
        }
        return 0;
    }
    // The box art depends on the enabled state and the highlight on the mouse, so either change
    // repaints layer 0. The break lets the base react as well.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        FrameInvalidateLayers(frameId, Bit(0));
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {14, 9, 36, 11};
        return 0;
    // Names UiCtlDropListItemProc as the class of the open list, which is how that skin comes into
    // use.
    case CTL_DROP_LIST_MSG_GET_POPUP_METRICS:
        *static_cast<CtlDropListPopupMetrics*>(out) = {UiCtlDropListItemProc, 4, -4, 5, -5};
        return 0;
    case CTL_DROP_LIST_MSG_DRAW_TEXT: {
        // Keeps the caller's text flags and adds to them, centring the text vertically. The colour
        // comes from UiSkinTextColor, and returning 0 keeps the base from drawing the text a
        // second time.
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1 | FRAME_TEXT_VCENTER,
                            text->value2 | 0x10, UiSkinTextColor(frameId), nullptr, nullptr, LAYER_TEXT);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The open list of a drop list: the game's list art behind its rows.
int32_t UiCtlDropListItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // The base is itself a skin, so messages not handled here go to UiCtlListSkinProc first.
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, UiCtlListSkinProc);
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first != 0)
            break;
        Nine(hdr->frameId, paint->rect, 134714, {32, 32}, paint->layer, paint->model);
        return 0;
    }
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {4, 4, 4, 2};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- Panel background and divider ----------------------------------------------------

namespace {

// The order of the tests is the priority when several flags are set: overlay with dark gives the
// overlay art. With none of these flags the last number is the default.
uint32_t BackgroundArt(uint32_t flags) {
    if (flags & UI_BACKGROUND_FLAG_OVERLAY)
        return 144524;
    if (flags & UI_BACKGROUND_FLAG_INSET)
        return 156340;
    if (flags & UI_BACKGROUND_FLAG_DARK)
        return 134696;
    if (flags & UI_BACKGROUND_FLAG_LIGHT)
        return 134697;
    if (flags & UI_BACKGROUND_FLAG_PLAIN)
        return 191395;
    return 134698;
}

// Full red, green and blue with an alpha of 128 out of 255, about half.
constexpr uint32_t TINT_ARGB = 0x80FFFFFF;

}  // namespace

// Reads its look from hdr->flags, not from the frame's styles as the divider does. It names no
// base class, and its painting case always passes the message on, so the frame below still paints
// its own content.
int32_t UiCtlBackgroundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    const uint32_t flags = hdr->flags;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        // The overlay goes on layer 9 and the other backgrounds on layer 0, so the mask has to be
        // tested against the layer chosen here.
        const uint32_t layer = (flags & UI_BACKGROUND_FLAG_OVERLAY) ? 9 : 0;
        if (paint->layers & Bit(layer)) {
            HGrModel model = nullptr;
            // Only an inset without overlay gets operation 4. With both flags set it is 7, in step
            // with BackgroundArt, where the overlay also wins.
            const uint32_t texOp = (flags & (UI_BACKGROUND_FLAG_OVERLAY | UI_BACKGROUND_FLAG_INSET)) ==
                                           UI_BACKGROUND_FLAG_INSET
                                       ? 4
                                       : 7;
            Nine(frameId, paint->outer, BackgroundArt(flags), {32, 32}, layer, &model, texOp);
            // The model stays null when Nine skipped an empty rectangle. Otherwise the handle
            // received here must be closed after the optional tint, or it would leak on each
            // repaint.
            if (model) {
                if (flags & UI_BACKGROUND_FLAG_TINT)
                    GrModelSetColor(model, &TINT_ARGB);
                HandleClose(model);
            }
        }
        break;
    }
    case FRAME_MSG_GET_MARGINS:
        // An overlay leaves the margins to the frame below, so adding one does not move the
        // content.
        if (flags & UI_BACKGROUND_FLAG_OVERLAY)
            break;
        *static_cast<FrameRect*>(out) =
            (flags & UI_BACKGROUND_FLAG_INSET) ? FrameRect{4, 9, 4, 10} : FrameRect{6, 4, 6, 4};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    const bool vertical = hdr->styles & UI_DIVIDER_STYLE_VERTICAL;
    const bool ornament = hdr->styles & UI_DIVIDER_STYLE_ORNAMENT;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(frameId, 0, ~0u);
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (!(paint->layers & Bit(0)))
            break;
        FrameRect rect = paint->client;
        // The ornament reaches past the client area along its length: a horizontal one from 0 to
        // 100 is drawn from -7 to 108. The extent is tested only after this widening.
        if (ornament) {
            if (vertical) {
                rect.bottom -= 7;
                rect.top += 8;
            } else {
                rect.left -= 7;
                rect.right += 8;
            }
            const FrameRect borders{8, 0, 8, 0};
            if (rect.right > rect.left && rect.top > rect.bottom)
                FrameSetContentArtTiled(frameId, &rect, &borders, UiArtName(294789), {32, 8}, 7, 0, 0, nullptr);
        } else if (rect.right > rect.left && rect.top > rect.bottom) {
            const uint32_t art = (hdr->styles & UI_DIVIDER_STYLE_FINE) ? 329728 : 143760;
            // Of the 32 by 8 image only a strip 32 by 1 is used, stretched over the whole line.
            FrameSetContentArt(frameId, &rect, UiArtName(art), {32, 8}, {0, 0}, {32, 1}, 7, 0, 0, nullptr);
        }
        break;
    }
    // The divider takes the offered length and fixes only its thickness, 12 for an ornament and
    // one pixel scale for a plain line. The answer goes through the size pointer inside the
    // message, not through out.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        const float thickness = ornament ? 12 : FrameGetPixelScale();
        *measure->size = vertical ? FrameSize{thickness, measure->height} : FrameSize{measure->width, thickness};
        return 0;
    }
    // A plain line keeps its distance across its direction: 3 left and right when vertical, 3
    // below and 4 above when horizontal. The ornament has no margins.
    case FRAME_MSG_GET_MARGINS:
        if (ornament)
            *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        else
            *static_cast<FrameRect*>(out) = vertical ? FrameRect{3, 0, 3, 0} : FrameRect{0, 3, 0, 4};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- Slider and bullet ----------------------------------------------------------------

int32_t UiCtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlSliderProc);
    case CTL_SLIDER_MSG_GET_METRICS:
        *static_cast<CtlSliderMetrics*>(msg) = {16, 32, 32};
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Track and thumb each have a second image for the disabled state, so this one test serves
        // both parts.
        const bool enabled = FrameIsEnabled(frameId);
        if (paint->first == CTL_SLIDER_PAINT_TRACK) {
            Nine(frameId, paint->rect, enabled ? 134729 : 205451, {32, 16}, paint->layer, paint->model);
            return 0;
        }
        if (paint->first == CTL_SLIDER_PAINT_THUMB) {
            Region(frameId, paint->rect, enabled ? 134730 : 205452, {32, 32}, paint->layer, paint->model);
            return 0;
        }
        break;
    }
    // Both parts change their art with the enabled state, so the whole frame is repainted rather
    // than one layer.
    case FRAME_MSG_ENABLE:
        FrameInvalidate(frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

namespace {
UiClassArt s_bulletImageList{"s_bulletImageList", 2, 7, 18, {13, 13}, {32, 16}, 108147, 2};
}  // namespace

int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlImageListProc);
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_bulletImageList);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_bulletImageList);
        return 0;
    case FRAME_MSG_CREATE:
        // A new bullet starts on image 0, the one a nonzero UI_BULLET_MSG_SET selects. Without a
        // loaded list no image is set.
        if (s_bulletImageList.list)
            CtlImageListSetImage(frameId, s_bulletImageList.list, 0);
        break;
    // msg carries a plain number here and must not be dereferenced: nonzero selects image 0, zero
    // selects image 1.
    case UI_BULLET_MSG_SET:
        CtlImageListSetImageIndex(frameId, reinterpret_cast<uintptr_t>(msg) ? 0 : 1);
        return 0;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 2, 0};
        return 0;
    // The size is fixed at 10 by 10, whatever room the message offers.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {10, 10};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---- Pages ------------------------------------------------------------------------------

int32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        return NameBase(msg, CtlPageProc);
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        return 0;
    // msg is a number, not a pointer. Zero asks for the metrics with the body and tab skins; any
    // other value gets a cleared struct, without skin procedures.
    case CTL_PAGE_MSG_GET_METRICS:
        if (reinterpret_cast<uintptr_t>(msg))
            *static_cast<CtlPageMetrics*>(out) = {};
        else
            *static_cast<CtlPageMetrics*>(out) = {UiCtlPageBodyProc, UiCtlPageTabProc, 8, 0, -2, 26, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first != 0)
            break;
        Nine(frameId, paint->rect, CtlBtnIsChecked(frameId) ? 134721 : 134722, {32, 32}, paint->layer, paint->model);
        return 0;
    }
    // Bottom and top add up to 16 in both states, 4 + 12 and 2 + 14, so selecting a tab keeps its
    // height and lifts the caption by 2. Changing one pair alone would make tabs differ in height.
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) =
            CtlBtnIsChecked(frameId) ? FrameRect{16, 4, 16, 12} : FrameRect{16, 2, 16, 14};
        return 0;
    // Unlike the drop list, the tab passes the text flags on untouched and supplies only the
    // skin's colour and text layer.
    case CTL_BTN_MSG_DRAW_TEXT: {
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2,
                            UiSkinTextColor(frameId), nullptr, nullptr, LAYER_TEXT);
        return 0;
    }
    case CTL_BTN_MSG_SET_CHECKED:
        // The margins follow the selection: lay the caption out again.
        FrameInvalidateSize(frameId);
        // Breaking instead of returning lets the base handle the new checked state too.
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        // Other parts than the background go to the base, as in the tab.
        if (paint->first != 0)
            break;
        Nine(frameId, paint->rect, 134720, {32, 32}, paint->layer, paint->model);
        return 0;
    }
    // Keeps the page's content off the frame art, with 8 on three sides and 12 at the top.
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {8, 8, 8, 12};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
