/*
 * Draws and runs the game's dialog frame as a window class laid on top of other classes.
 * UiCtlDlgProc receives the messages, answers margins, hit tests and background changes itself,
 * and hands what it does not finish to FrameCallBaseProc. Behaviour follows from the class flags
 * in hdr->flags, and the background colour lives in the word behind hdr->param, so dialogs share
 * nothing here but the close button's image list. Margins, hit test and drawing rely on the same
 * flag helpers and on matching distances, so a change to one must be carried into the others.
 * Rects run left, bottom, right, top, with y growing upwards.
 */
#include "ui/controls/uictldlg.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/osinput.h"
#include "engine/frame/frame_rectcontent.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Layer numbers double as bit positions in paint->layers, so a hover change can redraw the close
// button without rebuilding the frame art or the title.
constexpr uint32_t LAYER_BODY = 0;
constexpr uint32_t LAYER_FRAME = 1;
constexpr uint32_t LAYER_CLOSE = 2;
constexpr uint32_t LAYER_TITLE = 3;

constexpr uint32_t TITLE_ARGB = 0xFFDCDCDC;
constexpr uint32_t TRANSLUCENT_ARGB = 0x50FFFFFF;
constexpr uint32_t TITLE_TEXT_MAX = 64;

// Shared by the dialogs: set up when the class is registered and released when it is unregistered.
// Draw skips the close button while the list is null.
UiClassArt s_imgList{"s_imgList", 0, 7, 18, {16, 16}, {64, 16}, UI_DLG_ART_CLOSE, 3};

bool HasColor(uint32_t argb) { return (argb >> 24) != 0; }

// The close button's top-right corner, from the frame's top-right corner.
FramePoint CloseCorner(uint32_t classFlags) {
    // Both the drawing and the hit test start from this corner, which keeps the visible button and
    // its clickable square together. Untitled, the square's top edge lies 2 above the frame.
    return UiCtlDlgIsTitled(classFlags) ? FramePoint{-8, -2} : FramePoint{-10, 2};
}

bool EscapeCloses(uint32_t classFlags) {
    return (classFlags & UI_DLG_FLAG_CLOSE) && !(classFlags & UI_DLG_FLAG_NO_ESCAPE) &&
           !PrefGetFlag(UI_DLG_PREF_NO_ESCAPE_CLOSE);
}

void SetUpEscape(FrameId frameId, uint32_t classFlags) {
    // Runs at creation and again when the preference changes, so the key registration follows the
    // preference while the dialog is open.
    if (EscapeCloses(classFlags))
        FrameRegisterKey(frameId, OS_KEY_ESCAPE, 0);
    else
        FrameUnregisterKey(frameId, OS_KEY_ESCAPE, 0);
}

uint32_t TitledArt(uint32_t classFlags, uint32_t argb) {
    // A background colour wins over the resize flags: a coloured dialog gets the same art whether
    // or not it can be resized.
    if (HasColor(argb))
        return UI_DLG_ART_COLORED;
    const uint32_t resize = classFlags & (UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT);
    switch (resize) {
    case UI_DLG_FLAG_RESIZE_WIDTH:
        return UI_DLG_ART_RESIZE_WIDTH;
    case UI_DLG_FLAG_RESIZE_HEIGHT:
        return UI_DLG_ART_RESIZE_HEIGHT;
    case UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT:
        return UI_DLG_ART_RESIZE_BOTH;
    default:
        return UI_DLG_ART_FIXED;
    }
}

constexpr uint32_t TITLE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;
constexpr uint32_t TITLE_FONT_FLAGS = 64;
constexpr float TITLE_INSET = 16;
constexpr float TITLE_CLOSE_ROOM = 12;

// "title  [hotkey]", or the title alone.
void TitleText(FrameId frameId, char16_t (&text)[TITLE_TEXT_MAX + 1]) {
    const char16_t* title = FrameGetTitle(frameId);
    const char16_t* hotkey = FrameGetHotkeyText(frameId);
    // A null or empty hot-key text gives the title alone. Both branches pass the full buffer size,
    // 64 characters and the terminator.
    if (hotkey && *hotkey)
        StrPrintf(text, TITLE_TEXT_MAX + 1, u"%s  [%s]", title, hotkey);
    else
        StrCopy(text, title, TITLE_TEXT_MAX + 1);
}

float TitleRoom(uint32_t classFlags) {
    // Must match what DrawTitle takes off the width: 16 at each end, so 32, or 44 with a close
    // button.
    return 2 * TITLE_INSET + ((classFlags & UI_DLG_FLAG_CLOSE) ? TITLE_CLOSE_ROOM : 0);
}

void DrawTitle(FrameId frameId, uint32_t classFlags, const FrameRect& f) {
    char16_t text[TITLE_TEXT_MAX + 1];
    TitleText(frameId, text);
    FrameRect rect{f.left + TITLE_INSET, f.top - 20, f.right - TITLE_INSET, f.top};
    if (classFlags & UI_DLG_FLAG_CLOSE)
        rect.right -= TITLE_CLOSE_ROOM;
    // A dialog narrower than the insets leaves no room for text: at width 40 with a close button
    // the right edge would be 12 and the left 16.
    if (rect.right <= rect.left || !*text)
        return;
    FrameAddTextContent(frameId, text, uint32_t(-1), &rect, TITLE_LAYOUT, TITLE_FONT_FLAGS, TITLE_ARGB, nullptr,
                        nullptr, LAYER_TITLE);
}

// A dialog that sizes itself by its content (an empty or small window)
// would cut its own title short: its least width becomes what the title
// band needs. Measuring comes again once the title's words arrive.
void FitTitle(FrameId frameId, uint32_t classFlags) {
    // The base procedure has already run when this is called, so the frame is checked again before
    // it is used.
    if (!UiCtlDlgIsTitled(classFlags) || !FrameIsValid(frameId))
        return;
    char16_t text[TITLE_TEXT_MAX + 1];
    TitleText(frameId, text);
    if (!*text)
        return;
    FrameSize measured{};
    const FrameRect wide{0, 0, 100000, 20};
    FrameMeasureText(&measured, frameId, text, uint32_t(-1), &wide, TITLE_LAYOUT, uint32_t(-1), TITLE_FONT_FLAGS,
                     nullptr);
    // Written as a negated comparison so that a NaN width also returns here, not just zero.
    if (!(measured.width > 0))
        return;
    // Rounded up so the last fraction of a unit is not cut: 100.3 of text with a close button
    // needs 144.3, which becomes 145.
    const uint32_t need = uint32_t(std::ceil(measured.width + TitleRoom(classFlags)));
    FrameUSize least{};
    FrameGetDefSize(&least, frameId);
    // The least width is raised but not lowered, so a later, shorter title leaves the dialog as
    // wide as it was.
    if (need > least.width)
        FrameSetDefSize(frameId, {need, least.height});
}

void Draw(FrameId frameId, uint32_t classFlags, uint32_t argb, const FrameMsgPaintLayers* paint) {
    const FrameRect& f = paint->outer;
    const FrameRect o = UiCtlDlgArtOverhang();
    const FrameRect r{f.left - o.left, f.bottom - o.bottom, f.right + o.right, f.top + o.top};
    const bool titled = UiCtlDlgIsTitled(classFlags);
    if (titled) {
        // For a frame top of 200 the art reaches 212, so the band covers 180 to 212. Its lower
        // edge meets the 20-high title strip that DrawTitle and the hit test use.
        const FrameRect band{r.left, r.top - 32, r.right, r.top};
        const FrameRect body{r.left, r.bottom, r.right, band.bottom};
        if (paint->layers & (1u << LAYER_FRAME))
            FrameSetContentArtNine(frameId, &band, UiArtName(UI_DLG_ART_TITLE), {128, 32}, 7, 0, LAYER_FRAME,
                                   nullptr);
        if ((paint->layers & (1u << LAYER_BODY)) && HasColor(argb)) {
            // The fill stops short of the art's edges. The next test drops it when a small dialog
            // would turn the rect inside out.
            const FrameRect fill{body.left + 10, body.bottom + 14, body.right - 10, body.top};
            if (fill.right > fill.left && fill.top > fill.bottom)
                FrameAddRectContent(frameId, &fill, argb, LAYER_BODY, nullptr);
        }
        if (paint->layers & (1u << LAYER_FRAME))
            FrameSetContentArtNine(frameId, &body, UiArtName(TitledArt(classFlags, argb)), {128, 128}, 7, 0,
                                   LAYER_FRAME, nullptr);
    } else if (paint->layers & (1u << LAYER_FRAME)) {
        // Asking for the model makes this code responsible for closing it, tinted or not. The
        // titled calls pass null and have nothing to close.
        HGrModel model = nullptr;
        FrameSetContentArtNine(frameId, &r, UiArtName(UI_DLG_ART_FRAME), {128, 128}, 7, 0, LAYER_FRAME, &model);
        if (model && (classFlags & UI_DLG_FLAG_TRANSLUCENT))
            GrModelSetColor(model, &TRANSLUCENT_ARGB);
        if (model)
            HandleClose(model);
    }
    if (titled && (paint->layers & (1u << LAYER_TITLE)))
        DrawTitle(frameId, classFlags, f);
    if ((classFlags & UI_DLG_FLAG_CLOSE) && (paint->layers & (1u << LAYER_CLOSE)) && s_imgList.list) {
        const FramePoint corner = CloseCorner(classFlags);
        const FrameRect square{f.right + corner.x - 16, f.top + corner.y - 16, f.right + corner.x, f.top + corner.y};
        const bool hot = paint->trackElement == FRAME_NC_CLOSE;
        // Image 2 needs the close button to be both the tracked and the clicked element, so a
        // press dragged off the button falls back to image 0.
        const uint32_t image = hot && paint->clickElement == FRAME_NC_CLOSE ? 2 : hot ? 1 : 0;
        FrameSetContentImage(frameId, &square, s_imgList.list, image, LAYER_CLOSE, nullptr);
    }
}

}  // namespace

FrameRect UiCtlDlgArtOverhang() { return {3, 5, 3, 12}; }

bool UiCtlDlgIsTitled(uint32_t classFlags) {
    return classFlags & (UI_DLG_FLAG_TITLE | UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT);
}

FrameRect UiCtlDlgMargins(uint32_t classFlags) {
    // Thin margins are the starting point; the normal ones become {14, 16, 14, 10}. A title adds
    // 20 on top, giving 30 or 23, while an untitled close button replaces the top with 16 in both
    // cases.
    FrameRect margins{9, 10, 9, 3};
    if (!(classFlags & UI_DLG_FLAG_THIN))
        margins = {margins.left + 5, margins.bottom + 6, margins.right + 5, margins.top + 7};
    if (UiCtlDlgIsTitled(classFlags))
        margins.top += 20;
    else if (classFlags & UI_DLG_FLAG_CLOSE)
        margins.top = 16;
    return margins;
}

// Coordinates count from the frame's bottom-left corner. Ranges include their lower edge and
// exclude the upper one, and the first match wins.
uint32_t UiCtlDlgHitTest(uint32_t classFlags, float x, float y, float w, float h) {
    const uint32_t resize = classFlags & (UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT);
    if (resize && x >= w - 28 && x < w && y >= 0 && y < 24)
        return resize == (UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT) ? FRAME_NC_BOTTOM_RIGHT
               : resize == UI_DLG_FLAG_RESIZE_WIDTH                                ? FRAME_NC_RIGHT
                                                                                   : FRAME_NC_BOTTOM;
    if (classFlags & UI_DLG_FLAG_CLOSE) {
        // Tested before the caption because a titled dialog's button lies inside it: at 300 x 200
        // the square is 276 to 292 by 182 to 198, the caption 180 to 200.
        const FramePoint corner = CloseCorner(classFlags);
        if (x >= w + corner.x - 16 && x < w + corner.x && y >= h + corner.y - 16 && y < h + corner.y)
            return FRAME_NC_CLOSE;
    }
    if (UiCtlDlgIsTitled(classFlags) && x >= 0 && x < w && y >= h - 20 && y < h)
        return FRAME_NC_TITLE;
    return FRAME_NC_NONE;
}

void UiCtlDlgCentre(FrameId dialog, FrameSize area) {
    if (!dialog || area.width <= 0 || area.height <= 0)
        return;
    FrameSize want{};
    FrameMeasure(&want, dialog, area);
    // Clamping keeps the position from going negative. In an 800 x 600 area a 300 x 200 dialog
    // lands at (250, 200), and one wider than the area starts at 0.
    want.width = std::min(want.width, area.width);
    want.height = std::min(want.height, area.height);
    FrameSetRect(dialog, {(area.width - want.width) / 2, (area.height - want.height) / 2}, want);
}

void UiCtlDlgSetBackground(FrameId frameId, uint32_t argb) {
    FrameSendMsg(frameId, UI_DLG_MSG_SET_BACKGROUND, reinterpret_cast<void*>(uintptr_t(argb)), nullptr);
}

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_imgList);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_imgList);
        return 0;
    case FRAME_MSG_PAINT_LAYERS:
        Draw(frameId, hdr->flags, uint32_t(*hdr->param), static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    case FRAME_MSG_CREATE:
        SetUpEscape(frameId, hdr->flags);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = UiCtlDlgMargins(hdr->flags);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The base answers first and its result is returned unchanged; FitTitle touches the
        // default size, not this answer.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        FitTitle(frameId, hdr->flags);
        return result;
    }
    case FRAME_MSG_NC_HIT_TEST: {
        const FrameMsgHitTest* hit = static_cast<const FrameMsgHitTest*>(msg);
        // A miss leaves the result as the caller set it.
        if (const uint32_t code = UiCtlDlgHitTest(hdr->flags, hit->x, hit->y, hit->width, hit->height))
            *hit->result = code;
        return 0;
    }
    case FRAME_MSG_KEY_DOWN:
        // Escape reaches the dialog through its registration; a key that
        // bubbles up from a child must not close a dialog that ignores it.
        if (static_cast<const FrameMsgKey*>(msg)->key == OS_KEY_ESCAPE && EscapeCloses(hdr->flags)) {
            FrameClose(frameId);
            return 0;
        }
        break;
    case FRAME_MSG_NONCLIENT:
        if (static_cast<const FrameMsgNonClient*>(msg)->changed & (1u << FRAME_NC_CLOSE))
            FrameInvalidateLayers(frameId, 1u << LAYER_CLOSE);
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        if (!(hdr->flags & UI_DLG_FLAG_NO_MOVED_NOTICE)) {
            // Listeners run inside the broadcast and may destroy the dialog, so the base is called
            // just for a frame that still exists.
            UiMsgDialogMoved moved{frameId};
            FrameBroadcastMsg(UI_MSG_DIALOG_MOVED, &moved, nullptr);
            if (!FrameIsValid(frameId))
                return 0;
        }
        break;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (static_cast<const PrefMsgValue*>(msg)->pref == UI_DLG_PREF_NO_ESCAPE_CLOSE)
            SetUpEscape(frameId, hdr->flags);
        break;
    case UI_DLG_MSG_SET_BACKGROUND: {
        const uint32_t argb = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (argb != *hdr->param) {
            *hdr->param = argb;
            FrameInvalidate(frameId);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiDlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, DlgMsgProc);
        return 0;
    case DLG_MSG_MSG_GET_CLASSES:
        *static_cast<DlgMsgClasses*>(out) = {UiCtlBtnProc, UiCtlViewProc};
        // The answer is already in place when the base procedure receives the same out pointer.
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
