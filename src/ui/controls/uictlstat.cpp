/*
 * Builds a stat row, a name on the left and a boxed value on the right, along with a titled panel,
 * a small plus button and a small text. The row is a parent with two text children: its messages
 * set their texts, and its measure and size handlers lay them out in the same order. The other
 * classes name a base control when the class is initialised, answer a few messages themselves and
 * pass the rest on. Where they adjust the base's result, the base runs first and its return value
 * is kept.
 */
#include "ui/controls/uictlstat.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"

#include <cstdlib>

namespace {

constexpr uint32_t NAME_STYLES = 0x80300;
constexpr uint32_t NAME_ARGB = 0xFFFFEAB8;
constexpr uint32_t VALUE_STYLES = 768;
constexpr uint32_t VALUE_CLASS_STYLES = 0xA4000;
constexpr uint32_t VALUE_ARGB = 0xFFF0F0F0;
constexpr uint32_t VALUE_TEXT_FLAGS = 64;
constexpr float VALUE_MIN_WIDTH = 23;
constexpr float VALUE_GAP = 5;
// This and the name's flags differ only in the side. Both consume width, so whatever is placed
// first takes its share from the rectangle that the next part gets.
constexpr uint32_t PLACE_VALUE = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;   // 138
constexpr uint32_t PLACE_NAME = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;    // 134
// The order is left, bottom, right, top: 2 free below and above the row's content, nothing at the
// sides.
constexpr FrameRect ROW_MARGINS{0, 2, 0, 2};

constexpr uint32_t PANEL_ART = 134732;
constexpr GrDims PANEL_ART_DIMS{128, 32};
constexpr uint32_t PANEL_TITLE_ARGB = 0xFFDCDCDC;
constexpr uint32_t PANEL_TITLE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;   // 20
constexpr uint32_t PANEL_TITLE_FONT_FLAGS = 64;
constexpr uint32_t LAYER_ART = 0;
constexpr uint32_t LAYER_TEXT = 6;
// The 20 at the top is the strip in which the title is drawn, so the panel's content starts below
// the title. Keep it equal to the height of the text rectangle in UiCtlTitledPanelProc.
constexpr FrameRect PANEL_MARGINS{0, 0, 0, 20};

constexpr uint32_t PLUS_STYLES = UI_BTN_STYLE_FACE;
constexpr uint32_t PLUS_CLASS_FLAGS = UI_BTN_FLAG_SMALL;
constexpr float PLUS_EXTRA_WIDTH = 16;

constexpr uint32_t SMALL_TEXT_STYLE = 3;

// The mouse passes through the row's parts to the window under them.
void MouseTransparent(FrameId frameId) { FrameSetMouseFlags(frameId, 0, ~0u); }

// The children are found again by their ids and not stored, so the ids must stay the ones that the
// layout and the text messages use.
void OnRowCreate(FrameId row) {
    const FrameId name = FrameCreate(row, NAME_STYLES, UI_STAT_CHILD_NAME, CtlTextProc, 0, nullptr);
    CtlTextSetColor(name, NAME_ARGB);
    MouseTransparent(name);
    const FrameId value = FrameCreate(row, VALUE_STYLES, UI_STAT_CHILD_VALUE, UiCtlStatValueProc, 0, nullptr);
    MouseTransparent(value);
}

// The value is placed first and takes its width off the right of the rectangle; the name gets what
// remains. In the other order a long name would take the space of the value.
void OnRowSize(FrameId row, const FrameMsgSize* size) {
    FrameRect margins{0, 0, size->width, size->height};
    if (const FrameId value = FrameGetChild(row, UI_STAT_CHILD_VALUE))
        FramePlaceMargins(value, PLACE_VALUE, &margins, nullptr);
    if (const FrameId name = FrameGetChild(row, UI_STAT_CHILD_NAME))
        FramePlaceMargins(name, PLACE_NAME, &margins, nullptr);
}

// Follows the order of OnRowSize so that the measured size suits the later layout. A value 23
// wide, the gap of 5 and a name 60 wide ask for 88.
void OnRowMeasure(FrameId row, const FrameMsgMeasure* measure) {
    FrameRect margins{0, 0, measure->width, measure->height};
    FrameSize occupied{0, 0};
    if (const FrameId value = FrameGetChild(row, UI_STAT_CHILD_VALUE))
        FramePlaceMarginsOccupied(value, PLACE_VALUE, &margins, &occupied, nullptr);
    // The gap is counted here only. OnRowSize does not inset for it, since the two parts sit at
    // opposite ends of the row.
    FrameMarginsInsetOccupied(VALUE_GAP, FRAME_MARGINS_RIGHT, &margins, &occupied);
    if (const FrameId name = FrameGetChild(row, UI_STAT_CHILD_NAME))
        FramePlaceMarginsOccupied(name, PLACE_NAME, &margins, &occupied, nullptr);
    *measure->size = occupied;
}

// A row without that child ignores the text silently.
void SetCodedText(FrameId row, int32_t child, const char16_t* coded) {
    if (const FrameId text = FrameGetChild(row, child))
        CtlTextSetCodedText(text, coded);
}

}  // namespace

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId row = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Runs before the base gets the create message, so the children already exist when the
        // base handles it.
        OnRowCreate(row);
        break;
    case FRAME_MSG_GET_MARGINS:
        ASSERT_MSG(out, "clientBorder");
        *static_cast<FrameRect*>(out) = ROW_MARGINS;
        return 0;
    case FRAME_MSG_SIZE:
        if (msg)
            OnRowSize(row, static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (msg && static_cast<const FrameMsgMeasure*>(msg)->size) {
            // The answer is complete here, so the base is not asked; without a place for the
            // result the message goes on to it.
            OnRowMeasure(row, static_cast<const FrameMsgMeasure*>(msg));
            return 0;
        }
        break;
    case UI_STAT_MSG_SET_NAME:
        ASSERT_MSG(msg, "codedName");
        SetCodedText(row, UI_STAT_CHILD_NAME, static_cast<const char16_t*>(msg));
        return 0;
    case UI_STAT_MSG_SET_TEXT:
        ASSERT_MSG(msg, "codedText");
        SetCodedText(row, UI_STAT_CHILD_VALUE, static_cast<const char16_t*>(msg));
        return 0;
    case UI_STAT_MSG_SET_NUMBER: {
        // The number travels in the message pointer itself and is not pointed to. Null is
        // therefore a valid 0, and this case has no assert as the two text cases have.
        const intptr_t number = reinterpret_cast<intptr_t>(msg);
        // The size of the most negative number is no number of its own:
        // the text's argument is unsigned.
        const uint32_t size = number < 0 ? uint32_t(0u - uint32_t(number)) : uint32_t(number);
        // The sign is chosen by the text id and the size is passed unsigned: -5 becomes the
        // negative text with 5, and -2147483648 the negative text with 2147483648, which a signed
        // 32-bit number could not hold.
        SetCodedText(row, UI_STAT_CHILD_VALUE,
                     TextEncode(number < 0 ? UI_STAT_TEXT_NEGATIVE : UI_STAT_TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST,
                                size, 0));
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= VALUE_CLASS_STYLES;
        UiSkinNameBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The base creates the text control first; colour and text flags are then set on a control
        // that exists.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        CtlTextSetColor(frameId, VALUE_ARGB);
        CtlTextSetTextFlags(frameId, VALUE_TEXT_FLAGS);
        return result;
    }
    case FRAME_MSG_PAINT_LAYERS:
    case FRAME_MSG_GET_MARGINS: {
        // The panel background under the value, its margins 2 less at the
        // top than a panel's. The background answers here, inside this
        // class, rather than as a class of its own on top, whose margins
        // this class could not change.
        const int32_t result = UiCtlBackgroundProc(hdr, msg, out);
        if (hdr->msgId == FRAME_MSG_GET_MARGINS && out)
            static_cast<FrameRect*>(out)->top -= 2;
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        // Short values are widened to 23, so a one-digit value gets a box as wide as other short
        // ones. Wider values keep the base's width.
        if (measure && measure->size && measure->size->width < VALUE_MIN_WIDTH)
            measure->size->width = VALUE_MIN_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlTitledPanelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlBackgroundProc);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        // The base draws the background first, so the title band, which is also in layer 0, is
        // added after it.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (!paint || !FrameIsValid(frameId))
            return result;
        const FrameRect& r = paint->outer;
        // Content is added only for the layers that this paint asks for; adding it for others
        // would put it into layers that are not being redrawn.
        if (paint->layers & (1u << LAYER_ART)) {
            // The title band's art over the top of the panel widened by 3 at
            // the sides and 12 at the top.
            const FrameRect band{r.left - 3 + 8, r.top + 12 - 32, r.right + 3 - 8, r.top + 12};
            // With an outer rectangle from 0 to 200 and its top at 100, the band runs from 5 to
            // 195 and from 80 to 112, so it stands 12 above the panel and is 32 high like its art.
            // A panel 10 wide or less leaves no width and gets no band.
            if (band.right > band.left)
                FrameSetContentArtNine(frameId, &band, UiArtName(PANEL_ART), PANEL_ART_DIMS, 7, 0, LAYER_ART, nullptr);
        }
        if (paint->layers & (1u << LAYER_TEXT)) {
            const char16_t* title = FrameGetTitle(frameId);
            const FrameRect text{r.left + 32, r.top - 20, r.right - 32, r.top};
            // The text is inset by 32 at each side, so a panel 64 wide or less shows no title even
            // when it has one.
            if (title && title[0] && text.right > text.left) {
                uint32_t count = 0;
                while (title[count])
                    ++count;
                FrameAddTextContent(frameId, title, count, &text, PANEL_TITLE_LAYOUT, PANEL_TITLE_FONT_FLAGS,
                                    PANEL_TITLE_ARGB, nullptr, nullptr, LAYER_TEXT);
            }
        }
        return result;
    }
    // Replaces the background's margins completely; the base is not asked.
    case FRAME_MSG_GET_MARGINS:
        if (out)
            *static_cast<FrameRect*>(out) = PANEL_MARGINS;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        *init->styles |= PLUS_STYLES;
        UiSkinNameBase(msg, UiCtlBtnProc);
        // The small face is added to the flags that this class was given, so the button base sees
        // both. The frame's style for drawing the face is set above, and the small face needs the
        // two together.
        init->baseFlags = hdr->flags | PLUS_CLASS_FLAGS;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        // Set after the base has created the button, and only if the frame still exists after that
        // call.
        if (FrameIsValid(frameId))
            CtlBtnSetText(frameId, u"+");
        return result;
    }
    // Adds 16 to the width that the button base measured, so a base width of 24 becomes 40, with
    // the height left alone.
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (measure && measure->size)
            measure->size->width += PLUS_EXTRA_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        // The style is applied to the finished text control, and the frame is tested first because
        // the base's create has run in between.
        if (FrameIsValid(hdr->frameId))
            FrameSetTextStyle(hdr->frameId, SMALL_TEXT_STYLE);
        return result;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
