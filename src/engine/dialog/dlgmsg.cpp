// The message dialog.
//
// The message is a markup text page in a scroll view with its bar on the
// right. The view passes the text on to its page and the page's link
// notification back up, so the dialog talks to the view as to the text.
#include "engine/dialog/dlgmsg.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"

#include <algorithm>

namespace {

// Answers the messages of a dialog frame: it builds the children from style bits, arranges them
// and turns what they report into notifications for the dialog's parent. DlgMsgProc is the entry
// point; creation makes the children, the created message then lets a skin add classes to them,
// and sizing and measuring both run Layout, so the size asked for and the placement follow the
// same arithmetic. No state is kept per dialog: children are looked up by code when needed, and a
// missing one is skipped. The setters send messages back to DlgMsgProc. Only the icon list is
// shared between dialogs.
constexpr uint32_t DLG_MSG_CLASS_FLAGS = 0x30;
constexpr uint32_t CHILD_STYLES = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;
constexpr uint32_t BUTTON_STYLES = CHILD_STYLES | CTL_BTN_STYLE_PUSHLIKE | CTL_BTN_STYLE_MIN_WIDTH_4_5;
constexpr uint32_t CHECK_STYLES = CHILD_STYLES | CTL_BTN_STYLE_CHECK;
constexpr uint32_t BOTH_KEYS = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_CANCEL;

constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr float ICON_GAP = 10;
constexpr float ICON_RIGHT = 20;
// A check box takes 10 + its height + 16 units between the buttons and the text, so 46 for a box
// 20 high; without one the gap is NO_CHECK.
constexpr float CHECK_ABOVE = 10;
constexpr float CHECK_BELOW = 16;
constexpr float NO_CHECK = 14;
constexpr float TEXT_TOP = 10;
// The trial width for measuring is 360, or 560 when wide, plus 40 with an icon. The icon and its
// gaps then take 56 + 10 + 20 = 86, so beside an icon the text wraps within 314 or 514.
constexpr float TEXT_WIDTH = 360;
constexpr float TEXT_WIDTH_WIDE = 560;
constexpr float ICON_EXTRA_WIDTH = 40;
constexpr float MIN_WIDTH = 330;
constexpr float MIN_HEIGHT = 130;

// An owned handle, null until DlgMsgSetImageList runs and again after the event context closes.
HFrameImageList s_imageList = nullptr;

// The child code of a button and the key styles ORed into BUTTON_STYLES when it is made; keys of 0
// gives a button that neither Enter nor Escape presses.
struct ButtonDef {
    int32_t code;
    uint32_t keys;
};

// The buttons of a style, in the order they are made.
uint32_t ButtonsForStyle(uint32_t styles, ButtonDef* out) {
    // True only when all the given bits are set. The order of the tests below therefore matters:
    // D, B and A must come before D and B, which would match the same styles and lose button 2. C
    // with A wins over both, and a combination not listed, such as D with A, ends at the single
    // button 2. out needs room for three entries.
    auto has = [styles](uint32_t bits) { return (styles & bits) == bits; };
    if (has(DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A)) {
        out[0] = {DLG_MSG_CHILD_BTN5, CTL_BTN_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN2, CTL_BTN_STYLE_CANCEL};
        return 2;
    }
    if (has(DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_A)) {
        out[0] = {DLG_MSG_CHILD_BTN6, CTL_BTN_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN4, 0};
        out[2] = {DLG_MSG_CHILD_BTN2, CTL_BTN_STYLE_CANCEL};
        return 3;
    }
    if (has(DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B)) {
        out[0] = {DLG_MSG_CHILD_BTN6, CTL_BTN_STYLE_DEFAULT};
        out[1] = {DLG_MSG_CHILD_BTN4, CTL_BTN_STYLE_CANCEL};
        return 2;
    }
    if (has(DLG_MSG_STYLE_BTN_C)) {
        out[0] = {DLG_MSG_CHILD_BTN5, BOTH_KEYS};
        return 1;
    }
    out[0] = {DLG_MSG_CHILD_BTN2, BOTH_KEYS};
    return 1;
}

bool HasIcon(uint32_t styles) {
    return styles & (DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_2);
}

// Called once HasIcon is true, so reaching the last line means ICON_1 alone. With several icon
// bits set, ICON_2 wins, then ICON_0.
uint32_t IconIndex(uint32_t styles) {
    if (styles & DLG_MSG_STYLE_ICON_2)
        return 2;
    if (styles & DLG_MSG_STYLE_ICON_0)
        return 0;
    return 1;
}

void SetIconFromList(FrameId icon, uint32_t index) {
    FramePoint texDims{};
    FramePoint texPos{};
    // The returned material is a handle this function must close, which it does once the control
    // has been given the image. A null one leaves the icon frame without an image and needs no
    // closing.
    HGrMaterial material = FrameImageListGetImage(s_imageList, index, &texDims, &texPos);
    if (!material)
        return;
    FramePoint dims = FrameImageListGetDims(s_imageList);
    CtlImgImage image{material, texDims, texPos, dims.x, dims.y};
    CtlImgSetImage(icon, &image);
    HandleClose(material);
}

void OnCreate(FrameId dialogId, uint32_t styles, const char16_t* codedText) {
    // The icon frame is made even when no list is set. Layout still keeps its space, and
    // DLG_MSG_MSG_SET_ICON can fill it later.
    if (HasIcon(styles)) {
        FrameId icon = FrameCreate(dialogId, 0, DLG_MSG_CHILD_ICON, CtlImgProc, 0, nullptr);
        if (s_imageList)
            SetIconFromList(icon, IconIndex(styles));
    }
    // The descriptor lives on this stack and its address is the view's create parameter, so it is
    // valid only until OnCreate returns.
    const CtlViewPageDesc page{0, CtlTextMlProc, 0};
    FrameId text = FrameCreate(dialogId, CHILD_STYLES | CTL_VIEW_STYLE_SCROLL_ON_RIGHT, DLG_MSG_CHILD_TEXT,
                               CtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    if (codedText)
        CtlTextMlSetCodedText(text, codedText);
    ButtonDef buttons[3];
    uint32_t count = ButtonsForStyle(styles, buttons);
    for (uint32_t i = 0; i < count; ++i)
        FrameCreate(dialogId, BUTTON_STYLES | buttons[i].keys, buttons[i].code, CtlBtnProc, 0, nullptr);
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(dialogId, CHECK_STYLES, DLG_MSG_CHILD_CHECK, CtlBtnProc, 0, nullptr);
}

// Runs on the created message, when OnCreate has already made the children it looks up. The
// question goes to the dialog's own frame, so a class layered over DlgMsgProc can answer it;
// classes starts as nulls, so no answer adds nothing.
void AddSkinClasses(FrameId dialogId) {
    DlgMsgClasses classes{nullptr, nullptr};
    FrameSendMsg(dialogId, DLG_MSG_MSG_GET_CLASSES, nullptr, &classes);
    // A handler of the message may have destroyed the dialog, and its children with it.
    if (!FrameIsValid(dialogId))
        return;
    if (classes.buttonClass)
        for (int32_t code : {2, 3, 4, 5, 6})
            if (FrameId child = FrameGetChild(dialogId, code))
                FrameAddClass(child, classes.buttonClass, 0);
    if (classes.textClass)
        if (FrameId text = FrameGetChild(dialogId, DLG_MSG_CHILD_TEXT))
            FrameAddClass(text, classes.textClass, 0);
}

// Placed from the right, so this runs against the order of creation: buttons made as 6, 4, 2 are
// placed 2, 4, 6 and read 6, 4, 2 from left to right.
constexpr int32_t BUTTON_PLACE_ORDER[] = {DLG_MSG_CHILD_BTN2, DLG_MSG_CHILD_BTN5, DLG_MSG_CHILD_BTN4,
                                          DLG_MSG_CHILD_BTN6};

// The layout, run to place the children or, with occupied, only to learn
// the size they want. occupied gets {width, height}.
void Layout(FrameId dialogId, FrameRect free, FrameSize* measured) {
    // Both modes walk the same steps and shrink free alike, and both take each child's size from
    // the out fields of params. Only placing moves children, and only measuring writes a result.
    const bool place = !measured;
    const float width = free.right - free.left;
    const float height = free.top - free.bottom;
    const bool icon = FrameGetChild(dialogId, DLG_MSG_CHILD_ICON) != 0;

    // The buttons along the bottom, from the right.
    float buttonsWidth = 0;
    float tallest = 0;
    for (int32_t code : BUTTON_PLACE_ORDER) {
        FrameId button = FrameGetChild(dialogId, code);
        if (!button)
            continue;
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = BUTTON_MIN_WIDTH;
        // Consuming x takes the button's width off free, so the next button lands to the left of
        // this one.
        const uint32_t flags = FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_X;
        if (place) {
            FramePlaceMargins(button, flags, &free, &params);
        } else {
            FrameSize occupied{};
            FramePlaceMarginsOccupied(button, flags, &free, &occupied, &params);
        }
        buttonsWidth += params.outWidth;
        tallest = std::max(tallest, params.outHeight);
    }
    // The full width is restored after the buttons used it up, and the bottom rises by the tallest
    // button. The minimum keeps the bottom edge from passing the top when the dialog is lower than
    // its buttons.
    free = {0, std::min(tallest, height), width, height};

    if (FrameId iconId = FrameGetChild(dialogId, DLG_MSG_CHILD_ICON)) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.width = ICON_SIZE;
        params.height = ICON_SIZE;
        // The icon is placed in a copy, so that only the inset below narrows free, by 56 + 10 =
        // 66, in both modes.
        FrameRect corner = free;
        if (place)
            FramePlaceMargins(iconId, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &corner, &params);
        FrameMarginsInset(ICON_SIZE + ICON_GAP, FRAME_MARGINS_LEFT, &free);
    }

    float checkWidth = 0;
    float checkArea = NO_CHECK;
    if (FrameId check = FrameGetChild(dialogId, DLG_MSG_CHILD_CHECK)) {
        // The gap under the box has to be taken before it is placed, and the gap over it after its
        // height is consumed, since free shrinks upwards from the buttons.
        FrameMarginsInset(CHECK_ABOVE, FRAME_MARGINS_BOTTOM, &free);
        FrameMarginsParams params;
        const uint32_t flags = FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_Y;
        if (place) {
            FramePlaceMargins(check, flags, &free, &params);
        } else {
            FrameSize occupied{};
            FramePlaceMarginsOccupied(check, flags, &free, &occupied, &params);
        }
        FrameMarginsInset(CHECK_BELOW, FRAME_MARGINS_BOTTOM, &free);
        checkWidth = params.outWidth;
        checkArea = CHECK_ABOVE + params.outHeight + CHECK_BELOW;
    } else {
        FrameMarginsInset(NO_CHECK, FRAME_MARGINS_BOTTOM, &free);
    }

    FrameMarginsInset(TEXT_TOP, FRAME_MARGINS_TOP, &free);
    if (icon)
        FrameMarginsInset(ICON_RIGHT, FRAME_MARGINS_RIGHT, &free);

    FrameSize text{};
    if (FrameId textId = FrameGetChild(dialogId, DLG_MSG_CHILD_TEXT)) {
        FrameMarginsParams params;
        // Width and height are upper limits here, so a short message reports its own smaller size
        // and the dialog can shrink to it.
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX | FrameMarginsParams::INPUT_HEIGHT_MAX;
        params.width = free.right - free.left;
        params.height = free.top - free.bottom;
        const uint32_t flags = FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;
        if (place) {
            FramePlaceMargins(textId, flags, &free, &params);
        } else {
            FrameSize occupied{};
            FramePlaceMarginsOccupied(textId, flags, &free, &occupied, &params);
        }
        text = {params.outWidth, params.outHeight};
    }
    if (!measured)
        return;
    float textRow = text.width + (icon ? ICON_SIZE + ICON_GAP + ICON_RIGHT : 0);
    // The widest row decides. Two buttons of 120 ask for 240 and still give 330; three ask for 360
    // and give 360.
    measured->width = std::max({buttonsWidth, checkWidth, textRow, MIN_WIDTH});
    // Icon and text stand side by side, so the taller counts. With buttons 20 high, no check box
    // and a text of 100, the height is 20 + 14 + 110 = 144; a text of 16 gives 60, raised to 130.
    float body = std::max(icon ? ICON_SIZE : 0.0f, TEXT_TOP + text.height);
    measured->height = std::max(tallest + checkArea + body, MIN_HEIGHT);
}

void SetButtonText(FrameId dialogId, int32_t code, const char16_t* codedText) {
    if (FrameId button = FrameGetChild(dialogId, code))
        CtlBtnSetCodedText(button, codedText);
}

// A child's notification; true when the dialog answered it.
bool OnChildNotify(FrameId dialogId, uint32_t styles, const FrameNotifyMsg* note) {
    uint32_t notifyId = 0;
    uintptr_t value = 0;
    switch (note->childCode) {
    case DLG_MSG_CHILD_TEXT:
        if (note->notifyId != CTL_TEXTML_NOTIFY_LINK_CLICK)
            return false;
        notifyId = DLG_MSG_NOTIFY_LINK;
        value = note->param;
        break;
    case DLG_MSG_CHILD_CHECK:
        if (note->notifyId != CTL_BTN_NOTIFY_CHECKED && note->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return false;
        FrameNotifyParent(dialogId, DLG_MSG_NOTIFY_CHECK, note->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, nullptr);
        return true;
    case DLG_MSG_CHILD_BTN2:
    case DLG_MSG_CHILD_BTN4:
    case DLG_MSG_CHILD_BTN5:
    case DLG_MSG_CHILD_BTN6:
        if (note->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        notifyId = note->childCode == DLG_MSG_CHILD_BTN2   ? DLG_MSG_NOTIFY_BTN2
                   : note->childCode == DLG_MSG_CHILD_BTN4 ? DLG_MSG_NOTIFY_BTN4
                   : note->childCode == DLG_MSG_CHILD_BTN5 ? DLG_MSG_NOTIFY_BTN5
                                                           : DLG_MSG_NOTIFY_BTN6;
        break;
    default:
        return false;
    }
    FrameNotifyParent(dialogId, notifyId, value, nullptr);
    // The owner may have destroyed the dialog meanwhile.
    if (FrameIsValid(dialogId) && !(styles & DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(dialogId);
    return true;
}

void OnCloseContext(const EventInfo*, const void*) {
    HandleCloseSafe(s_imageList);
    s_imageList = nullptr;
}

void AssertCheckStyle(FrameId dialogId) {
    ASSERT_MSG(FrameTestStyles(dialogId, DLG_MSG_STYLE_BTN_CHECK), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
}

}  // namespace

int32_t DlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId dialogId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = CtlDefDlgProc;
        // The bits are added to those already in baseFlags, not put in their place.
        init->baseFlags |= DLG_MSG_CLASS_FLAGS;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_CREATE:
        // msg points at a slot that holds the create parameter, and that parameter is itself the
        // text pointer, hence the dereference before the cast.
        OnCreate(dialogId, hdr->styles, reinterpret_cast<const char16_t*>(*static_cast<const uintptr_t*>(msg)));
        break;
    case FRAME_MSG_CREATED:
        AddSkinClasses(dialogId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (OnChildNotify(dialogId, hdr->styles, static_cast<const FrameNotifyMsg*>(msg)))
            return 0;
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Layout(dialogId, {0, 0, size->width, size->height}, nullptr);
        break;
    }
    // measure->height only bounds the text; the result goes straight into measure->size and the
    // base class is not asked, so it cannot replace it.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        float width = (hdr->styles & DLG_MSG_STYLE_WIDE) ? TEXT_WIDTH_WIDE : TEXT_WIDTH;
        if (HasIcon(hdr->styles))
            width += ICON_EXTRA_WIDTH;
        Layout(dialogId, {0, 0, width, measure->height}, measure->size);
        return 0;
    }
    case DLG_MSG_MSG_IS_CHECKED:
        ASSERT_MSG(out, "isChecked");
        AssertCheckStyle(dialogId);
        *static_cast<uint32_t*>(out) = CtlBtnIsChecked(FrameGetChild(dialogId, DLG_MSG_CHILD_CHECK));
        return 0;
    case DLG_MSG_MSG_SET_TEXT:
        if (FrameId text = FrameGetChild(dialogId, DLG_MSG_CHILD_TEXT))
            CtlTextMlSetCodedText(text, static_cast<const char16_t*>(msg));
        FrameInvalidate(dialogId);
        return 0;
    case DLG_MSG_MSG_SET_BTN2_TEXT:
        SetButtonText(dialogId, DLG_MSG_CHILD_BTN2, static_cast<const char16_t*>(msg));
        FrameInvalidate(dialogId);
        return 0;
    case DLG_MSG_MSG_SET_CHECKED:
        AssertCheckStyle(dialogId);
        // The value travels in the pointer itself, so msg must not be dereferenced here.
        CtlBtnSetChecked(FrameGetChild(dialogId, DLG_MSG_CHILD_CHECK), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case DLG_MSG_MSG_SET_BTN3_TEXT:
        SetButtonText(dialogId, DLG_MSG_CHILD_CHECK, static_cast<const char16_t*>(msg));
        return 0;
    case DLG_MSG_MSG_SET_BTN4_TEXT:
        SetButtonText(dialogId, DLG_MSG_CHILD_BTN4, static_cast<const char16_t*>(msg));
        return 0;
    case DLG_MSG_MSG_SET_BTN5_TEXT:
        SetButtonText(dialogId, DLG_MSG_CHILD_BTN5, static_cast<const char16_t*>(msg));
        return 0;
    case DLG_MSG_MSG_SET_BTN6_TEXT:
        SetButtonText(dialogId, DLG_MSG_CHILD_BTN6, static_cast<const char16_t*>(msg));
        return 0;
    case DLG_MSG_MSG_SET_ICON:
        if (FrameId icon = FrameGetChild(dialogId, DLG_MSG_CHILD_ICON))
            CtlImgSetImage(icon, static_cast<const CtlImgImage*>(msg));
        FrameInvalidate(dialogId);
        return 0;
    default:
        break;
    }
    // The cases that break can run code of a skin or an owner that destroys the dialog, and the
    // base procedure must not be called for a dead frame.
    if (!FrameIsValid(dialogId))
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERT_MSG(imageList, "imageList");
    HFrameImageList old = s_imageList;
    // The new handle is taken before the old one is closed, so setting the list already in use
    // does not release it in between. The caller keeps its own handle and may close it afterwards.
    s_imageList = HandleDuplicate(imageList);
    HandleCloseSafe(old);
    // Removing first keeps a single registration however often the list is replaced.
    EventRemoveHandler(EVENT_CLOSE, OnCloseContext);
    EventAddHandler(EVENT_CLOSE, OnCloseContext, 0);
}

uint32_t DlgMsgIsChecked(FrameId frameId) { return CtlSendGet<uint32_t>(frameId, DLG_MSG_MSG_IS_CHECKED); }

void DlgMsgSetChecked(FrameId frameId, uint32_t checked) { CtlSendValue(frameId, DLG_MSG_MSG_SET_CHECKED, checked); }

void DlgMsgSetText(FrameId frameId, const char16_t* codedText) {
    ASSERT_MSG(codedText, "codedText");
    CtlSendPointer(frameId, DLG_MSG_MSG_SET_TEXT, codedText);
}

// The check box is addressed by its child code but has a message of its own, BTN3. The icon, the
// message text and unknown codes return without sending anything.
void DlgMsgSetButtonText(FrameId frameId, int32_t childCode, const char16_t* codedText) {
    ASSERT_MSG(codedText, "codedText");
    uint32_t msgId = 0;
    switch (childCode) {
    case DLG_MSG_CHILD_BTN2:
        msgId = DLG_MSG_MSG_SET_BTN2_TEXT;
        break;
    case DLG_MSG_CHILD_CHECK:
        msgId = DLG_MSG_MSG_SET_BTN3_TEXT;
        break;
    case DLG_MSG_CHILD_BTN4:
        msgId = DLG_MSG_MSG_SET_BTN4_TEXT;
        break;
    case DLG_MSG_CHILD_BTN5:
        msgId = DLG_MSG_MSG_SET_BTN5_TEXT;
        break;
    case DLG_MSG_CHILD_BTN6:
        msgId = DLG_MSG_MSG_SET_BTN6_TEXT;
        break;
    default:
        return;
    }
    CtlSendPointer(frameId, msgId, codedText);
}

// The image is passed by address for the length of the message; a dialog made without an icon
// style has no child to take it.
void DlgMsgSetIcon(FrameId frameId, const CtlImgImage* image) {
    ASSERT_MSG(image, "image");
    CtlSendPointer(frameId, DLG_MSG_MSG_SET_ICON, image);
}
