// The character action button and the items of its menu.
#include "ui/game/gmcharaction.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uictlskin.h"


namespace {

// A push-like check button that goes in when pressed: it shows the menu
// as open until the menu goes.
constexpr uint32_t BUTTON_STYLES = CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_ACT_ON_PRESS | CTL_BTN_STYLE_PUSHLIKE;
constexpr uint32_t MENU_STYLES = CTL_FRAME_LIST_STYLE_FIT_WIDTH | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
// Six actions give 0x3F. A mask such as 0xC0 has no bit in common with it, so no empty menu opens.
constexpr uint32_t ACTION_BITS = (1u << CHAR_ACTIONS) - 1;
// A press only turns into a drag once the pointer has gone this far.
constexpr float DRAG_START_SQUARED = 16;
constexpr int32_t ITEM_CHILD_TEXT = 0;
constexpr uint32_t ITEM_TEXT_STYLES = 0x20280;
constexpr uint32_t ITEM_TEXT_FLAGS = 16;
constexpr uint32_t ITEM_LAYER = 5;
constexpr uint32_t ITEM_HIGHLIGHTED = 0x1;

// One per button frame, kept in the frame's param slot from creation to destruction. The menu is
// not stored: Menu looks it up each time, so a menu that has closed leaves no stale id here.
struct Button {
    // The action lit by the current drag, or CHAR_ACTION_NONE; hovering over an item does not
    // change it.
    uint32_t selected;
    FrameId frameId;
    uint32_t actionMask;
    FramePoint press;
    bool dragged;
    // One place more than the name limit and zeroed at creation, so the cut copy still ends in a
    // terminator.
    char16_t name[CHAR_ACTION_NAME_CHARS + 1];
};

struct Item {
    FrameId frameId;
    uint32_t action;
    uint32_t flags;
};

// The slot must already hold a T. Only its being filled is checked, not its type, so each proc
// must ask for the record type it stored.
template <class T>
T* Record(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param && *hdr->param, "*(hdr.param)");
    return reinterpret_cast<T*>(*hdr->param);
}

template <class T>
void FreeRecord(const FrameMsgHdr* hdr) {
    if (hdr->param && *hdr->param) {
        delete reinterpret_cast<T*>(*hdr->param);
        *hdr->param = 0;
    }
}

FrameId Menu(FrameId button) { return FrameGetChild(button, CHAR_ACTION_CHILD_MENU); }

// Each item gets its action number as child code. Highlight, GmCharActionHitTest and OnMenuNotify
// rely on this to get from an action to its item and back.
void BuildMenu(const Button& button) {
    const FrameId menu = FrameCreate(button.frameId, MENU_STYLES, CHAR_ACTION_CHILD_MENU, CtlFrameListProc, 0, nullptr);
    if (!menu)
        return;
    FrameAddClass(menu, UiCtlTipProc, 0);
    // The items stand in action order.
    for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
        // The shift binds before the &, so this tests the action's own bit: 0x2C lets through 2, 3
        // and 5.
        if (!(button.actionMask >> action & 1))
            continue;
        const GmCharActionCreate create{action, button.name};
        const CtlFrameListItemDesc desc{0, int32_t(action), GmCharActionItemProc, reinterpret_cast<uintptr_t>(&create)};
        CtlFrameListAddItem(menu, &desc);
    }
}

// CHAR_ACTION_NONE and actions without an item are passed over, so callers can hand in the old and
// the new selection unchecked. The on value travels in the msg pointer itself, not behind it.
void Highlight(FrameId menu, uint32_t action, bool on) {
    if (action >= CHAR_ACTIONS)
        return;
    if (const FrameId item = FrameGetChild(menu, int32_t(action)))
        FrameSendMsg(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, reinterpret_cast<void*>(uintptr_t(on)), nullptr);
}

uint32_t ActionAt(FrameId button, FramePoint point) {
    const FrameId menu = Menu(button);
    if (!menu)
        return CHAR_ACTION_NONE;
    FramePoint inMenu{};
    // Mouse points come in the button's coordinates, while the hit test compares against item
    // positions in the menu.
    FrameMapPoint(&inMenu, button, point, menu);
    return GmCharActionHitTest(button, inMenu);
}

// A press toggles: it closes an open menu, or opens one if the mask offers an action. Either way
// the press point is stored and the drag state starts over, since OnMouseMove measures from that
// point.
void OnMouseDown(Button* button, const FrameMsgMouse* mouse) {
    if (mouse->button != FRAME_MOUSE_BUTTON_LEFT)
        return;
    if (const FrameId menu = Menu(button->frameId)) {
        FrameDestroy(menu);
    } else if (button->actionMask & ACTION_BITS) {
        BuildMenu(*button);
        button->selected = CHAR_ACTION_NONE;
        // The new menu has no place yet; the FRAME_MSG_SIZE case of GmCharActionProc puts it below
        // the button.
        FrameInvalidateLayout(button->frameId);
    }
    button->press = {mouse->x, mouse->y};
    button->dragged = false;
}

void OnMouseMove(Button* button, const FrameMsgMouse* mouse) {
    const FrameId menu = Menu(button->frameId);
    if (!(mouse->buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT)) || !menu)
        return;
    if (!button->dragged) {
        // With dx 3 and dy 2 the sum is 13, still a click; dx 4 alone gives 16 and starts the
        // drag. Once dragged is set this test is skipped, so coming back near the press point does
        // not end the drag.
        const float dx = mouse->x - button->press.x, dy = mouse->y - button->press.y;
        if (dx * dx + dy * dy < DRAG_START_SQUARED)
            return;
    }
    const uint32_t action = ActionAt(button->frameId, {mouse->x, mouse->y});
    // Off comes before on, so that staying over the same item leaves it lit.
    Highlight(menu, button->selected, false);
    Highlight(menu, action, true);
    button->selected = action;
    button->dragged = true;
}

// Without a drag the release chooses nothing, so a plain click on the button just leaves its menu
// open.
void OnMouseUp(Button* button, const FrameMsgMouse* mouse) {
    if (mouse->button != FRAME_MOUSE_BUTTON_LEFT || !button->dragged || !Menu(button->frameId))
        return;
    // Letting go over an item chooses it; the menu stays open.
    const uint32_t action = ActionAt(button->frameId, {mouse->x, mouse->y});
    // The notice stays the last step: the parent may destroy the button while handling it, and the
    // record goes with the frame.
    if (action < CHAR_ACTIONS)
        FrameNotifyParent(button->frameId, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, nullptr);
}

// Works from the frame id and not the Button record, because the record may be gone once the
// parent has been told of the choice.
void OnMenuNotify(FrameId buttonFrame, const FrameNotifyMsg* notify) {
    if (notify->childCode != CHAR_ACTION_CHILD_MENU)
        return;
    if (notify->notifyId == FRAME_NOTIFY_DESTROYING) {
        // However the menu went, the button comes out again.
        FrameSendMsg(buttonFrame, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
        return;
    }
    if (notify->notifyId != CTL_FRAME_LIST_NOTIFY_ITEM || !notify->param)
        return;
    // Two notices are nested here: the outer one comes from the menu, and its param points to the
    // item's own, whose childCode is the action.
    const auto* item = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
    if (item->notifyId != FRAME_NOTIFY_EX || item->childCode < 0 || uint32_t(item->childCode) >= CHAR_ACTIONS)
        return;
    const auto action = uint32_t(item->childCode);
    FrameNotifyParent(buttonFrame, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, nullptr);
    // The parent may have ended the button with the choice.
    if (FrameIsValid(buttonFrame))
        if (const FrameId menu = Menu(buttonFrame))
            FrameDestroy(menu);
}

// Keeps the flag, the text colour and the painted highlight in step. The colour is set at once,
// while the highlight is drawn from the flag when the invalidated layer is next painted. The text
// child must already exist.
void SetHighlight(Item* item, bool on) {
    item->flags = on ? (item->flags | ITEM_HIGHLIGHTED) : (item->flags & ~ITEM_HIGHLIGHTED);
    const FrameId text = FrameGetChild(item->frameId, ITEM_CHILD_TEXT);
    ASSERT_MSG(text, "actionDesc");
    CtlTextSetColor(text, on ? GM_CHAR_ACTION_ITEM_HIGHLIGHT_ARGB : GM_CHAR_ACTION_ITEM_ARGB);
    FrameInvalidateLayers(item->frameId, 1u << ITEM_LAYER);
}

}  // namespace

uint32_t GmCharActionHitTest(FrameId button, FramePoint point) {
    const FrameId menu = button ? Menu(button) : 0;
    if (!menu)
        return CHAR_ACTION_NONE;
    for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
        const FrameId item = FrameGetChild(menu, int32_t(action));
        if (!item)
            continue;
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(item, &pos, &size, nullptr, nullptr);
        // The lower edges are inside and the upper ones outside, so a point on the border of two
        // touching items belongs to one of them. An item at x 0 with width 50 takes 0 but not 50.
        if (pos.x <= point.x && point.x < pos.x + size.width && pos.y <= point.y && point.y < pos.y + size.height)
            return action;
    }
    return CHAR_ACTION_NONE;
}

int32_t GmCharActionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    // Answered without calling the base, because the base proc is only named here.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiCtlBtnProc;
        // The base is a bare button: the create parameter is ours.
        init->baseCreateParam = 0;
        if (init->styles)
            *init->styles |= BUTTON_STYLES | (init->createParam ? 0 : FRAME_STYLE_DISABLED);
        return 0;
    }
    // From here on the base handles the message first, and its result is returned whatever the
    // cases below do.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        const auto* create = reinterpret_cast<const GmCharActionCreate*>(param);
        // The mask and the name are copied into the record, so later menus do not depend on the
        // caller's GmCharActionCreate.
        auto* button = new Button{CHAR_ACTION_NONE, frame, create ? create->actionMask : 0, {0, 0}, false, {}};
        if (create && create->name)
            for (uint32_t i = 0; i < CHAR_ACTION_NAME_CHARS && create->name[i]; ++i)
                button->name[i] = create->name[i];
        *hdr->param = reinterpret_cast<uintptr_t>(button);
        break;
    }
    case FRAME_MSG_DESTROY:
        FreeRecord<Button>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(Record<Button>(hdr), static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(Record<Button>(hdr), static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        OnMouseUp(Record<Button>(hdr), static_cast<const FrameMsgMouse*>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        OnMenuNotify(frame, static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_SIZE:
        // The menu hangs below the button, left edges aligned.
        if (const FrameId menu = Menu(frame)) {
            FrameSize size{0, 0};
            // y runs upwards from the button's lower edge: a menu 60 high is placed at -60, which
            // brings its top to 0.
            FrameMeasure(&size, menu, {0, 0});
            FrameSetRect(menu, {0, -size.height}, size);
        }
        break;
    default:
        break;
    }
    return result;
}

int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        const auto* create = reinterpret_cast<const GmCharActionCreate*>(param);
        // In an item's parameter the field is one action number, which indexes GM_CHAR_ACTION_TEXT
        // below and so must be under 6.
        ASSERT_MSG(create && create->actionMask < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
        auto* item = new Item{frame, create->actionMask, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(item);
        const char16_t* name = create->name ? create->name : u"";
        const CtlTextCreateParam text{TextEncode(GM_CHAR_ACTION_TEXT[item->action], TEXT_PARAM_LITERAL_FIRST, name, 0)};
        const FrameId label = FrameCreate(frame, ITEM_TEXT_STYLES, ITEM_CHILD_TEXT, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(&text), nullptr);
        ASSERT_MSG(label, "actionDesc");
        CtlTextSetTextFlags(label, ITEM_TEXT_FLAGS);
        // Gives the label its normal colour, so it has to come after the label is made.
        SetHighlight(item, false);
        break;
    }
    case FRAME_MSG_DESTROY:
        FreeRecord<Item>(hdr);
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {1, 2, 1, 0};
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        const FrameId text = FrameGetChild(frame, ITEM_CHILD_TEXT);
        ASSERT_MSG(text, "descText");
        FrameMeasure(measure->size, text, {measure->width, measure->height});
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        if (const FrameId text = FrameGetChild(frame, ITEM_CHILD_TEXT))
            FrameSetRect(text, {0, 0}, {size->width, size->height});
        break;
    }
    // Both messages are read the same way: the on or off value is msg itself, so it is compared
    // with 0 and not read through.
    case FRAME_MSG_MOUSE_HOVER:
    case GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT:
        SetHighlight(Record<Item>(hdr), reinterpret_cast<uintptr_t>(msg) != 0);
        return 0;
    // The notice goes up through the list to OnMenuNotify, which may destroy the menu and this
    // item with it. The case therefore returns without touching the frame or its record again.
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(frame, FRAME_NOTIFY_EX, 0, nullptr);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if ((paint->layers >> ITEM_LAYER & 1) && (Record<Item>(hdr)->flags & ITEM_HIGHLIGHTED))
            UiArtDrawHighlight(frame, paint->client, ITEM_LAYER, false, true, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
