/*
 * Builds the item tooltips from one frame class that creates markup text children, fills them from
 * the item or account client and stacks them from top to bottom. Each exported procedure is one
 * instance of the TipProc template, whose arguments fix the layout and the source of the texts.
 * Creation reads the parameter struct, makes the children, fills them and then subscribes to item
 * updates; filling needs the children in place. A matching update fills the texts again and asks
 * for a new layout. Measuring and layout use the same gaps, so a change to one has to be made in
 * the other.
 */
#include "ui/items/gmtipitem.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemui.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/uimsg.h"

#include <algorithm>

namespace {

constexpr uint32_t CHILD_STYLES = 768;
constexpr uint32_t STACK_STYLES = 0;
constexpr uint32_t BODY_TEXT_STYLE = 7;
// Each placement takes its height off the top of the rectangle it is given, so the next child
// lands below it.
constexpr uint32_t PLACE_FLAGS = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
constexpr TextStringId TEXT_NO_TITLE = 1;
constexpr TextStringId TEXT_LITERAL = 8;   // "%str1%"
constexpr TextStringId TEXT_STACKS = 1060;       // "%str1%: %num1% stacks of %num2%"
constexpr TextStringId TEXT_STACK_PART = 1061;   // "%str1%: stacks of %num1%"

// The text children are set with coded text, so clearing one goes through an encoded literal and
// not a raw string. The last 0 ends the parameter list.
const char16_t* EmptyText() { return TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"", 0); }

// The class decides which struct the create parameter is read as and which children exist. The
// second title and the stack line share child code 2, so one class can never have both.
enum class TipClass { ITEM, PAIR, QUANTITY, STACK };

class CItemTip : public CUiFrame {
public:
    CItemTip(TipClass tipClass, uint32_t variant) : m_class(tipClass), m_variant(variant) {}

    void OnCreate(uintptr_t createParam) override { Create(createParam); }
    void Create(uintptr_t createParam) {
        // The parameter is required, as each class reads its struct through it. The fields are
        // copied into members, so the struct is not needed after creation.
        ASSERT_MSG(createParam, "msg.createParam");
        switch (m_class) {
        case TipClass::ITEM: {
            const auto* create = reinterpret_cast<const GmTipItemCreate*>(createParam);
            m_itemId = create->itemId;
            m_flags = create->flags;
            break;
        }
        case TipClass::PAIR: {
            const auto* create = reinterpret_cast<const GmTipItemPairCreate*>(createParam);
            m_itemId = create->itemId;
            m_flags = create->flags;
            m_secondItemId = create->secondItemId;
            break;
        }
        case TipClass::QUANTITY: {
            const auto* create = reinterpret_cast<const GmTipItemQuantityCreate*>(createParam);
            m_itemId = create->itemId;
            m_quantity = create->quantity;
            m_flags = create->flags;
            break;
        }
        case TipClass::STACK: {
            const auto* create = reinterpret_cast<const GmTipItemStackCreate*>(createParam);
            m_itemId = create->itemId;
            m_stackSize = create->stackSize;
            m_flags = create->flags;
            // The stack size is a divisor in FillStackLine, so 0 is logged and replaced by 1.
            if (!m_stackSize) {
                // Windows take stack sizes from server records.
                LogMsg(2, "GmTipItemStackProc: stack size 0 for item %u", m_itemId);
                m_stackSize = 1;
            }
            break;
        }
        }
        MakeText(GM_TIP_ITEM_CHILD_TITLE, CHILD_STYLES);
        MakeText(GM_TIP_ITEM_CHILD_BODY, CHILD_STYLES);
        if (m_class == TipClass::PAIR) {
            MakeText(GM_TIP_ITEM_CHILD_TITLE2, CHILD_STYLES);
            MakeText(GM_TIP_ITEM_CHILD_BODY2, CHILD_STYLES);
        }
        if (m_class == TipClass::STACK)
            MakeText(GM_TIP_ITEM_CHILD_STACK, STACK_STYLES);
        // The children must exist by now, as Fill looks them up by code.
        Fill();
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
    }

    void OnLayout(const FrameMsgSize* size) override {
        FrameRect rect{0, 0, size->width, size->height};
        // The title goes on top and the body under it, as measuring stacks
        // them.
        Place(GM_TIP_ITEM_CHILD_TITLE, &rect);
        // The gap belongs to the title: with an empty title the body starts at the very top.
        if (!TitleEmpty(GM_TIP_ITEM_CHILD_TITLE))
            FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, &rect);
        Place(GM_TIP_ITEM_CHILD_BODY, &rect);
        if (m_class == TipClass::PAIR) {
            // Half a text line separates the two items; OnMeasure adds the same half line.
            FrameMarginsInset(FrameGetTextStyleHeight(m_frameId) * 0.5f, FRAME_MARGINS_TOP, &rect);
            Place(GM_TIP_ITEM_CHILD_TITLE2, &rect);
            if (!TitleEmpty(GM_TIP_ITEM_CHILD_TITLE2))
                FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, &rect);
            Place(GM_TIP_ITEM_CHILD_BODY2, &rect);
        }
        if (m_class == TipClass::STACK) {
            FrameMarginsInset(FrameGetTextStyleHeight(m_frameId), FRAME_MARGINS_TOP, &rect);
            Place(GM_TIP_ITEM_CHILD_STACK, &rect);
        }
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->size)
            return;
        // A tip never asks for more than the maximum width: 1000 on offer becomes 400, while 300
        // stays 300.
        const float wanted = std::min(measure->width, GM_TIP_ITEM_WIDTH_MAX);
        FrameSize size = MeasurePair(GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, wanted, measure->height);
        if (m_class == TipClass::PAIR) {
            // The second item is measured in the height the first one left, and never in a
            // negative one.
            const float left = std::max(measure->height - size.height, 0.0f);
            const FrameSize second = MeasurePair(GM_TIP_ITEM_CHILD_TITLE2, GM_TIP_ITEM_CHILD_BODY2, wanted, left);
            size.width = std::max(size.width, second.width);
            size.height += second.height + FrameGetTextStyleHeight(m_frameId) * 0.5f;
        }
        if (m_class == TipClass::STACK) {
            // The blank line above the stack line is added and limited first, so the height left
            // for that line cannot fall below 0. With 100 on offer, a description of 90 and a text
            // line of 14, the sum 104 becomes 100 and leaves 0.
            size.height = std::min(size.height + FrameGetTextStyleHeight(m_frameId), measure->height);
            FrameSize line{};
            FrameMeasure(&line, Child(GM_TIP_ITEM_CHILD_STACK), {wanted, measure->height - size.height});
            size.width = std::min(std::max(size.width, line.width), wanted);
            size.height = std::min(size.height + line.height, measure->height);
        }
        *measure->size = size;
    }

    void OnItemUpdated(uint32_t itemId) {
        // Id 0 means no item and is turned away first. The second id counts only for a pair.
        if (itemId && (itemId == m_itemId || (m_class == TipClass::PAIR && itemId == m_secondItemId))) {
            Fill();
            // The new texts may need another size, so filling them in alone would not be enough.
            FrameInvalidateLayout(m_frameId);
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void MakeText(int32_t code, uint32_t styles) {
        // The child starts without text, which Fill supplies. The parameter is a local, so it is
        // good only during the FrameCreate call.
        const CtlTextMlCreateParam param{nullptr};
        const FrameId child =
            FrameCreate(m_frameId, styles, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&param), nullptr);
        if (child)
            FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    }
    void Place(int32_t code, FrameRect* rect) {
        if (const FrameId child = Child(code))
            FramePlaceMargins(child, PLACE_FLAGS, rect, nullptr);
    }
    bool TitleEmpty(int32_t code) const {
        TArray<char16_t> text;
        if (const FrameId child = Child(code))
            CtlTextMlGetText(child, &text);
        // The count includes the terminator, so an empty text counts 1, and a missing child leaves
        // the array at 0.
        return text.Count() <= 1;
    }
    // Measures a title and its body as one block. With 300 high on offer, a title of 20 and the
    // gap of 5 leave 275 for the body; a body of 100 then gives 125 in all. The result never
    // exceeds the width and height passed in.
    FrameSize MeasurePair(int32_t titleCode, int32_t bodyCode, float width, float height) {
        FrameSize title{}, body{};
        FrameMeasure(&title, Child(titleCode), {width, height});
        float used = title.height;
        if (!TitleEmpty(titleCode) && title.height > 0)
            used += GM_TIP_ITEM_GAP;
        FrameMeasure(&body, Child(bodyCode), {width, std::max(height - used, 0.0f)});
        return {std::min(std::max(title.width, body.width), width), std::min(used + body.height, height)};
    }

    // The texts of one item into a pair of children; empty when the item
    // is gone (a window may still hold the id of a server record).
    void FillDescription(int32_t titleCode, int32_t bodyCode, uint32_t itemId, uint32_t quantity) {
        const char16_t* body = nullptr;
        const char16_t* title = nullptr;
        bool found = false;
        // The variant says which table the id belongs to. In each case id 0 counts as not found
        // without a call to the client, and only variant 0 makes use of the quantity.
        switch (m_variant) {
        case 0:
            found = itemId && ItemCliBuildName(itemId, m_flags, quantity, 0, &body, &title);
            break;
        case 1:
            found = itemId && ItemCliBuildPvpDescription(itemId, m_flags, &body, &title);
            break;
        default:
            found = itemId && AccountCliBuildUnlockDescription(itemId, m_flags, &body, &title);
            break;
        }
        const FrameId bodyChild = Child(bodyCode);
        const FrameId titleChild = Child(titleCode);
        // Both children are cleared, or the tip would go on showing the texts of an item that is
        // gone.
        if (!found) {
            CtlTextMlSetCodedText(bodyChild, EmptyText());
            CtlTextMlSetCodedText(titleChild, EmptyText());
            return;
        }
        CtlTextMlSetCodedText(bodyChild, body ? body : EmptyText());
        FrameSetTextStyle(bodyChild, BODY_TEXT_STYLE);
        CtlTextMlSetCodedText(titleChild, title ? title : TextEncodeId(TEXT_NO_TITLE));
    }

    void FillStackLine() {
        const FrameId line = Child(GM_TIP_ITEM_CHILD_STACK);
        const char16_t* name = ItemCliGetName(m_itemId, m_flags, 0);
        if (!name) {
            CtlTextMlSetCodedText(line, EmptyText());
            return;
        }
        // The division drops the rest: 550 items in stacks of 250 give 2 stacks. With 200 items
        // the result is 0, and the line names only the stack size.
        const uint32_t stacks = ItemCliGetQuantity(m_itemId) / m_stackSize;
        if (stacks >= 1)
            CtlTextMlSetCodedText(line, TextEncode(TEXT_STACKS, TEXT_PARAM_SEGMENT_FIRST, name,
                                                   TEXT_PARAM_NUMBER_FIRST, stacks, TEXT_PARAM_NUMBER_FIRST + 1,
                                                   m_stackSize, 0));
        else
            CtlTextMlSetCodedText(line, TextEncode(TEXT_STACK_PART, TEXT_PARAM_SEGMENT_FIRST, name,
                                                   TEXT_PARAM_NUMBER_FIRST, m_stackSize, 0));
    }

    // Runs at creation and again on each matching update, so it sets every text from the stored
    // ids. Classes other than the quantity tip pass 0 as the quantity.
    void Fill() {
        FillDescription(GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, m_itemId,
                        m_class == TipClass::QUANTITY ? m_quantity : 0);
        if (m_class == TipClass::PAIR)
            FillDescription(GM_TIP_ITEM_CHILD_TITLE2, GM_TIP_ITEM_CHILD_BODY2, m_secondItemId, 0);
        if (m_class == TipClass::STACK)
            FillStackLine();
    }

    TipClass m_class;
    uint32_t m_variant;
    uint32_t m_itemId = 0;
    uint32_t m_flags = 0;
    uint32_t m_secondItemId = 0;
    uint32_t m_quantity = 0;
    // Starts at 1, so the divisor is not 0 before creation sets it.
    uint32_t m_stackSize = 1;
};

// UiCtlInstance is given only a type, so the class and variant are built into one that needs no
// constructor arguments.
template <TipClass C, uint32_t V>
class TItemTip : public CItemTip {
public:
    TItemTip() : CItemTip(C, V) {}
};

template <TipClass C, uint32_t V>
int32_t TipProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Tip = TItemTip<C, V>;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // Makes the common tip procedure the base of this frame class.
        static_cast<FrameClassInitMsg*>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case UI_MSG_ITEM_UPDATED:
        // The update goes to the instance by hand, so the instance pointer is checked first, along
        // with the message. The first word of the message is the item id.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstance<Tip>::Ptr(hdr)->OnItemUpdated(static_cast<const uint32_t*>(msg)[0]);
        return 0;
    default:
        return UiCtlInstance<Tip>::Proc(hdr, msg, out);
    }
}

}  // namespace

// The three single-item procedures share a create struct and differ only in the variant, which
// decides how the item id is read.
int32_t GmTipItemProc(const FrameMsgHdr* hdr, void* msg, void* out) { return TipProc<TipClass::ITEM, 0>(hdr, msg, out); }
int32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return TipProc<TipClass::ITEM, 1>(hdr, msg, out);
}
int32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return TipProc<TipClass::ITEM, 2>(hdr, msg, out);
}
// The pair, quantity and stack tips use variant 0, so their ids are those of the item client.
int32_t GmTipItemPairProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return TipProc<TipClass::PAIR, 0>(hdr, msg, out);
}
int32_t GmTipItemQuantityProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return TipProc<TipClass::QUANTITY, 0>(hdr, msg, out);
}
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return TipProc<TipClass::STACK, 0>(hdr, msg, out);
}
