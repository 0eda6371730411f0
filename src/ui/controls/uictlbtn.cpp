// The skinned button: the family's model member, told in full.
#include "engine/controls/ctlbtn.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>

namespace {

constexpr uint32_t ART_CHECK = 134699;       // 6 images 21 x 21 of 128 x 32
constexpr uint32_t ART_HIGHLIGHT = 134700;   // 32 x 32
constexpr uint32_t HIGHLIGHT_TEX_OP = 14;
constexpr uint32_t HIGHLIGHT_FLAGS = 0x100000;
constexpr uint32_t LAYER_CAPTION = 6;
constexpr uint32_t CAPTION_TEXT_FLAGS = 0x40;

// Six images of 21 fill 126 of the art's 128 units of width, so they all lie in one row.
UiClassArt s_btnCheckImageList{"s_btnCheckImageList", 17, 7, 18, {21, 21}, {128, 32}, ART_CHECK, 6};

void PaintFace(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    const FrameId frameId = hdr->frameId;
    // Checked and pushed look alike on the face. The margins message uses the same test, so the
    // caption shifts exactly when the pressed art shows.
    const bool down = CtlBtnIsChecked(frameId) || CtlBtnIsPushed(frameId);
    const uint32_t art = UiCtlBtnFaceArt(hdr->flags, hdr->styles, FrameIsEnabled(frameId), down);
    FrameSetContentArtNine(frameId, &paint->rect, UiArtName(art), {32, 32}, 7, 0, paint->layer, paint->model);
    // The highlight goes over the face in the same layer. It passes no model pointer, since
    // paint->model belongs to the face.
    if (FrameIsUnderMouse(frameId))
        FrameSetContentArt(frameId, &paint->rect, UiArtName(ART_HIGHLIGHT), {32, 32}, {0, 0}, {32, 32},
                           HIGHLIGHT_TEX_OP, HIGHLIGHT_FLAGS, paint->layer, nullptr);
}

void PaintCheck(FrameId frameId, const FramePaintMsg* paint) {
    // The list exists only between the class's register and unregister messages.
    if (!s_btnCheckImageList.list)
        return;
    const uint32_t image =
        UiCtlBtnCheckImage(FrameIsEnabled(frameId), CtlBtnIsChecked(frameId), CtlBtnIsPushed(frameId));
    FrameSetContentImage(frameId, &paint->rect, s_btnCheckImageList.list, image, paint->layer, paint->model);
}

}  // namespace

uint32_t UiSkinTextColor(FrameId frameId) {
    return FrameIsEnabled(frameId) ? UI_TEXT_ARGB : UI_TEXT_DISABLED_ARGB;
}

uint32_t UiCtlBtnFaceArt(uint32_t classFlags, uint32_t styles, bool enabled, bool down) {
    // The small flag is tested first, so small buttons ignore the default-face style.
    if (classFlags & UI_BTN_FLAG_SMALL)
        return !enabled ? 134707 : down ? 134708 : 134709;
    if (!enabled)
        return 134703;
    // All bits of the style mask must be set; a partial match falls through to the ordinary face.
    if ((styles & UI_BTN_STYLE_DEFAULT_FACE) == UI_BTN_STYLE_DEFAULT_FACE)
        return down ? 195338 : 134702;
    return down ? 134704 : 134705;
}

uint32_t UiCtlBtnCheckImage(bool enabled, bool checked, bool pushed) {
    // A disabled button ignores pushed, and its pair runs the other way round: 4 is checked, 5
    // unchecked. Enabled ones add up: 0 clear, 1 clear and pushed, 2 checked, 3 checked and
    // pushed.
    if (!enabled)
        return checked ? 4 : 5;
    return (checked ? 2 : 0) + (pushed ? 1 : 0);
}

bool UiCtlBtnMargins(uint32_t classFlags, uint32_t styles, bool down, FrameRect* margins) {
    // Without a face there is nothing to keep clear of, and the caller's margins stay untouched.
    if (!(styles & UI_BTN_STYLE_FACE))
        return false;
    const bool small = classFlags & UI_BTN_FLAG_SMALL;
    *margins = small ? FrameRect{6, 5, 8, 6} : FrameRect{10, 11, 10, 9};
    if (down) {
        // The caption moves with the pressed face.
        const FrameRect offset = small ? FrameRect{0, -1, 0, 1} : FrameRect{1, -1, -1, 1};
        margins->left += offset.left;
        margins->bottom += offset.bottom;
        margins->right += offset.right;
        margins->top += offset.top;
    }
    return true;
}

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_btnCheckImageList);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_btnCheckImageList);
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first == 0) {
            // A button without the face style draws nothing here, yet the paint still ends here
            // and the base procedure does not see it.
            if (hdr->styles & UI_BTN_STYLE_FACE)
                PaintFace(hdr, paint);
            return 0;
        }
        if (paint->first == 1) {
            PaintCheck(frameId, paint);
            return 0;
        }
        break;
    }
    case FRAME_MSG_GET_MARGINS: {
        const bool down = CtlBtnIsChecked(frameId) || CtlBtnIsPushed(frameId);
        // The result is ignored on purpose of the false case: with no face style, out keeps
        // whatever the sender put there.
        UiCtlBtnMargins(hdr->flags, hdr->styles, down, static_cast<FrameRect*>(out));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The base procedure measures first because the minimum widths are applied to its result;
        // run later, it could overwrite them. A measured width of 90 becomes 100 or 120, and with
        // both flags set the larger minimum wins.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        FrameSize* size = static_cast<const FrameMsgMeasure*>(msg)->size;
        if (hdr->flags & UI_BTN_FLAG_MIN_WIDTH_100)
            size->width = std::max(size->width, 100.0f);
        if (hdr->flags & UI_BTN_FLAG_MIN_WIDTH_120)
            size->width = std::max(size->width, 120.0f);
        return result;
    }
    case CTL_BTN_MSG_DRAW_TEXT: {
        // The blink's dim phase shows the caption grey instead of hiding it.
        const FrameTextMsg* text = static_cast<const FrameTextMsg*>(msg);
        // The condition covers both tests before the choice of colour, so a disabled button stays
        // grey in either blink phase.
        const uint32_t argb = !FrameIsEnabled(frameId) || (text->value3 & 1) ? UI_TEXT_DISABLED_ARGB : UI_TEXT_ARGB;
        FrameAddTextContent(frameId, text->text, text->count, &text->rect, text->value1, text->value2 | CAPTION_TEXT_FLAGS,
                            argb, nullptr, nullptr, LAYER_CAPTION);
        // The caption has been added here, so the message stops and the base procedure does not
        // draw it a second time.
        return 0;
    }
    case CTL_BTN_MSG_GET_GLYPH_METRICS:
        *static_cast<CtlBtnGlyphMetrics*>(out) = {18, 18, 4};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
