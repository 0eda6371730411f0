// The item colour page (state 4): a panel per visible equipment slot (head,
// torso, legs, hands, feet) with the slot's item icon and a grid of the
// starter dye colours. The panel last clicked into is bright, the others
// dimmed; the head panel also shows or hides the head item. A chosen colour
// goes to the creation context, which asks the server to dye the item.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/color.h"
#include "game/mission/missionui.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/icons/uiicon.h"
#include "ui/pregame/uicardselect.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <iterator>

namespace {

// Slots double as the page's child codes: panels take 0 to 4 and labels take slot + PANELS, 5 to
// 9. The form tables, the name arrays and the range check in CItemColorPage::OnChildNotify rely on
// this numbering.
constexpr uint32_t PANELS = 5;
constexpr uint32_t SLOT_TORSO = 1;
// The labels' string ids run on from this one in slot order, so the feet label (slot 4) is string
// 389.
constexpr TextStringId LABEL_FIRST = 385;
constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;
constexpr uint32_t LABEL_MSG_ALIGN = 75;
constexpr uint32_t LABEL_ALIGN = 16;
constexpr TextStringId TEXT_SHOW_HEAD = 409;
constexpr uint32_t SOUND_CHOICE = CARD_SELECT_SOUND_CHOSEN;
constexpr float DIM = 0.1f, BRIGHT = 1.0f, FADE_SECONDS = 0.25f;

// Indexed by slot, as is s_labelName, so both must stay in the order of the child codes.
constexpr const char16_t* s_panelName[PANELS] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
constexpr const char16_t* s_labelName[PANELS] = {u"HeadLabel", u"TorsoLabel", u"LegsLabel", u"HandsLabel",
                                                 u"FeetLabel"};
constexpr const char16_t* FORM_GROUP = u"CharCreate-ItemColorGroup";
constexpr const char16_t* FORM_GROUP_NO_HELM = u"CharCreate-ItemColorGroupNoHelmColor";
constexpr const char16_t* FORM_PICK = u"CharCreate-ItemColorPick";
constexpr const char16_t* FORM_PICK_HEAD = u"CharCreate-ItemColorPickHead";
constexpr const char16_t* FORM_NO_HELM = u"CharCreate-ItemColorNoHelmColor";

// Panel children.
constexpr int32_t PANEL_CHILD_SHOW_HEAD = 0;
constexpr int32_t PANEL_CHILD_ICON = 1;
constexpr int32_t PANEL_CHILD_COLORS = 2;

// Messages to a panel, notifications from it.
constexpr uint32_t PANEL_MSG_COLOR = 70;   // {colour} by value
constexpr uint32_t PANEL_MSG_ITEM = 71;    // {item} by value
constexpr uint32_t PANEL_MSG_REDRAW = 72;
constexpr uint32_t PANEL_NOTIFY_SHOW_HEAD = 6;   // {show} by value
constexpr uint32_t PANEL_NOTIFY_COLOR = 7;       // const uint32_t[2] {slot, colour index}
constexpr uint32_t PANEL_NOTIFY_WANTED = 8;      // clicked into: brighten it
constexpr uint32_t ICON_MSG_ITEM = 75;           // to the icon: {item} by value
// Answered with 1 only when the panel's instance exists and there is somewhere to write; the
// answer is a PanelQuery.
constexpr uint32_t MSG_QUERY = 0x7FFF0137;

// Professions without a head colour.
bool NoHelmColor(uint32_t profession) { return profession == 6 || profession == 9; }
// Takes what s_detail returns for a head item, not a profession, although it tests the same two
// numbers as NoHelmColor.
bool HidesHeadColors(uint32_t detail) { return detail == 6 || detail == 9; }

// One static array serves all the panels: the colour pickers are given its address, and
// StarterColors writes it again on each call.
uint32_t s_starterColors[ITEM_DYE_COLORS];
// Packs the dye colours that exist at the front of the array and returns how many there are. A
// null entry is skipped without leaving a gap, so entries from the returned count onward are not
// part of the list.
uint32_t StarterColors() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < ITEM_DYE_COLORS; ++i)
        if (const uint32_t* color = ConstItemGetDyeColor(i))
            s_starterColors[count++] = *color;
    return count;
}

void PlayChoice() {
    char16_t name[3];
    FormatArchiveFileId(SOUND_CHOICE, name);
    UiPlaySound(name, nullptr);
}

// Null until CharCreateSetItemDetail installs a function; while it is null no head item hides its
// colours.
CharCreateItemDetailProc s_detail;

// ---- The item's icon.

int32_t ItemIconProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The class's slot holds the item shown.
    uintptr_t* item = hdr->param;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        return 0;
    case ICON_MSG_ITEM:
        // The item number itself is stored in the class's slot, with no object behind it, so there
        // is nothing to free and 0 means no item.
        if (item) {
            *item = reinterpret_cast<uintptr_t>(msg);
            FrameInvalidate(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        if (!item || !*item || !content || !(content->layers & 1) || !UiIconIsInitialized())
            return 0;
        // The texture is looked up again at each paint from the item number, so invalidating the
        // frame is enough to pick up a changed icon.
        HGrTexture texture = UiIconGetItem(uint32_t(*item));
        if (!texture)
            return 0;
        // With a layer count of 1, the addresses of these single values serve as the one-element
        // arrays the call takes.
        const uint32_t op = 0, stage = 0x180;
        HGrMaterial material =
            GrMaterialCreateLayered(1, &texture, &op, &stage, nullptr, nullptr, 0x100, GR_SORT_DEFAULT);
        const FrameRect rect{0, 0, content->width, content->height};
        FrameSetContentMaterial(hdr->frameId, &rect, material, {1, -1}, {0, 1}, 0, nullptr);
        // This closes the reference created above, once the frame has been given the material. The
        // early returns come before the creation, so they have nothing to close.
        HandleCloseSafe(material);
        return 0;
    }
    case FRAME_MSG_PAINT:
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// ---- A panel.

class CColorPanel : public CUiFrame {
public:
    // The create argument is the slot number by value, not a pointer. The slot decides whether the
    // panel gets the check box, how it is laid out and whether its colours can be hidden.
    void OnCreate(uintptr_t createParam) override {
        m_slot = uint32_t(createParam);
        ASSERT_MSG(m_slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        const FrameId icon = FrameCreate(m_frameId, 0, PANEL_CHILD_ICON, ItemIconProc, 0, u"ItemIcon");
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // The record is a local, so its address is good only during the FrameCreate call, while
        // the colour list it points to is static. The StarterColors call in the initialiser has
        // filled that list by the time the picker is created.
        const ColorPickCreate colors{s_starterColors, 0, 0, StarterColors(), 2, -1};
        FrameCreate(m_frameId, 0x100, PANEL_CHILD_COLORS, ColorPickProc, reinterpret_cast<uintptr_t>(&colors),
                    u"Colors");
        // Only the head panel has this child. OnChildNotify and OnLayout look for the child
        // itself, so in the other panels those steps drop out.
        if (m_slot == 0) {
            const CtlBtnCreateParam show{TextEncodeId(TEXT_SHOW_HEAD)};
            FrameCreate(m_frameId, CTL_BTN_STYLE_CHECK, PANEL_CHILD_SHOW_HEAD, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(&show), u"ShowHead");
        }
        // ItemColorSlotProc handles this message by setting item 0, which empties the icon.
        FrameSubscribeMsg(m_frameId, UI_MSG_MISSION_DISCONNECTED);
    }
    // No data goes along: the page tells which panel was clicked from the child code of the
    // notification.
    void OnMouseDown(const FrameMsgMouse*) override {
        FrameNotifyParent(m_frameId, PANEL_NOTIFY_WANTED, 0, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLayout(const FrameMsgSize* size) override;
    // Finds the swatch by colour value and selects it by position: a match in the third entry
    // sends 2. A colour that is not in the list sends nothing, so the picker keeps its selection.
    void SetColor(uint32_t color) {
        const FrameId colors = FrameGetChild(m_frameId, PANEL_CHILD_COLORS);
        const uint32_t count = StarterColors();
        for (uint32_t i = 0; colors && i < count; ++i)
            if (s_starterColors[i] == color)
                FrameSendMsg(colors, COLOR_PICK_MSG_SELECT, UiMsgWord(i), nullptr);
    }
    void SetItem(uint32_t item) {
        m_item = item;
        if (FrameId icon = FrameGetChild(m_frameId, PANEL_CHILD_ICON))
            FrameSendMsg(icon, ICON_MSG_ITEM, UiMsgWord(item), nullptr);
        // Worked out afresh for each item. Only the head slot with a real item can hide its
        // colours, so setting item 0 brings them back.
        m_hideColors = m_slot == 0 && item && s_detail && HidesHeadColors(s_detail(item));
        if (FrameId colors = FrameGetChild(m_frameId, PANEL_CHILD_COLORS))
            FrameShow(colors, m_hideColors ? 0 : 1);
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_slot = 0;
    uint32_t m_item = 0;
    bool m_hideColors = false;
};

void CColorPanel::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    if (notify->childCode == PANEL_CHILD_COLORS && notify->notifyId == COLOR_PICK_NOTIFY_CHOSEN) {
        // The record lives on this stack, so the receiver must read it during the notification and
        // not keep the pointer.
        const uint32_t record[2] = {m_slot, uint32_t(notify->param)};
        FrameNotifyParent(m_frameId, PANEL_NOTIFY_COLOR, reinterpret_cast<uintptr_t>(record), nullptr);
        FrameNotifyParent(m_frameId, PANEL_NOTIFY_WANTED, 0, nullptr);
        // A head colour is only seen with the head item shown.
        if (FrameId show = FrameGetChild(m_frameId, PANEL_CHILD_SHOW_HEAD)) {
            // Ticks the box and also notifies the page directly, so that the context's show-head
            // flag is set along with the colour.
            FrameSendMsg(show, CTL_BTN_MSG_SET_CHECKED, UiMsgWord(1), nullptr);
            FrameNotifyParent(m_frameId, PANEL_NOTIFY_SHOW_HEAD, 1, nullptr);
        }
    } else if (notify->childCode == PANEL_CHILD_SHOW_HEAD &&
               (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
        PlayChoice();
        FrameNotifyParent(m_frameId, PANEL_NOTIFY_SHOW_HEAD, notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0,
                          nullptr);
    }
}

void CColorPanel::OnLayout(const FrameMsgSize* size) {
    if (!size)
        return;
    // The icon at the left, the swatches beside it, the check box under them.
    const float side = std::min(size->height, 64.0f);
    // Heights count upward here, so the icon sits at the top. A 360 by 84 panel gives side 64 and
    // puts the icon at (4, 20); the swatches start at x 76 and are 280 wide.
    if (FrameId icon = FrameGetChild(m_frameId, PANEL_CHILD_ICON))
        FrameSetRect(icon, {4, size->height - side}, {side, side});
    // Keeps a 20 high strip at the bottom for the check box. A head panel of 104 is left with 84
    // for its swatches, the same as a torso panel of 84.
    const float showHeight = m_slot == 0 ? 20.0f : 0.0f;
    if (FrameId colors = FrameGetChild(m_frameId, PANEL_CHILD_COLORS))
        FrameSetRect(colors, {side + 12, showHeight}, {size->width - side - 16, size->height - showHeight});
    if (FrameId show = FrameGetChild(m_frameId, PANEL_CHILD_SHOW_HEAD))
        FrameSetRect(show, {side + 12, 0}, {size->width - side - 16, showHeight});
}

// The answer to MSG_QUERY, filled by the panel and unpacked by CharCreateItemColorPanelState.
struct PanelQuery {
    uint32_t item;
    bool colorsShown;
};

// Handles the panel's own messages before the class dispatch. Numbers arrive by value in the msg
// pointer, so they are cast back and never dereferenced.
int32_t ItemColorSlotProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The slot is zero while there is no instance; the messages that need one are then ignored
    // instead of reaching a null object.
    CColorPanel* panel = hdr->param && *hdr->param ? UiCtlInstance<CColorPanel>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case PANEL_MSG_COLOR:
        if (panel)
            panel->SetColor(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case PANEL_MSG_ITEM:
        if (panel)
            panel->SetItem(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case UI_MSG_MISSION_DISCONNECTED:
        if (panel)
            panel->SetItem(0);
        return 0;
    case PANEL_MSG_REDRAW:
        if (FrameId icon = FrameGetChild(hdr->frameId, PANEL_CHILD_ICON))
            FrameInvalidate(icon);
        return 0;
    case MSG_QUERY:
        if (panel && out) {
            *static_cast<PanelQuery*>(out) = {panel->m_item, !panel->m_hideColors};
            return 1;
        }
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CColorPanel>::Proc(hdr, msg, out);
    }
}

// ---- The page.

constexpr uint32_t LEFT_TOP = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
// The head panel is taller by its check box's row, so that its swatches are
// as large as the other panels'.
const FrameFormControl s_groupForm[] = {
    {5, 8, 8, 300, 20, LEFT_TOP, 0, 0},    {0, 8, 28, 360, 104, LEFT_TOP, 0, 0},
    {6, 8, 140, 300, 20, LEFT_TOP, 0, 0},  {1, 8, 160, 360, 84, LEFT_TOP, 0, 0},
    {7, 8, 252, 300, 20, LEFT_TOP, 0, 0},  {2, 8, 272, 360, 84, LEFT_TOP, 0, 0},
    {8, 8, 364, 300, 20, LEFT_TOP, 0, 0},  {3, 8, 384, 360, 84, LEFT_TOP, 0, 0},
    {9, 8, 476, 300, 20, LEFT_TOP, 0, 0},  {4, 8, 496, 360, 84, LEFT_TOP, 0, 0},
};
// The head row is 64 high instead of 104, so each later row sits 40 higher: the torso label moves
// from 140 to 100. The check box strip still takes 20, which leaves 44 for the head swatches.
const FrameFormControl s_groupFormNoHelm[] = {
    {5, 8, 8, 300, 20, LEFT_TOP, 0, 0},    {0, 8, 28, 360, 64, LEFT_TOP, 0, 0},
    {6, 8, 100, 300, 20, LEFT_TOP, 0, 0},  {1, 8, 120, 360, 84, LEFT_TOP, 0, 0},
    {7, 8, 212, 300, 20, LEFT_TOP, 0, 0},  {2, 8, 232, 360, 84, LEFT_TOP, 0, 0},
    {8, 8, 324, 300, 20, LEFT_TOP, 0, 0},  {3, 8, 344, 360, 84, LEFT_TOP, 0, 0},
    {9, 8, 436, 300, 20, LEFT_TOP, 0, 0},  {4, 8, 456, 360, 84, LEFT_TOP, 0, 0},
};

// Joins the panels to the creation context. Context messages come in through ItemColorPageProc to
// OnNotice, which refills panels from the context; panel notifications go through OnChildNotify
// back into the context. The page keeps no copy of items or colours, only the context pointer,
// which it does not delete.
class CItemColorPage : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    // Gives 0 when the panel does not exist; callers test for that before sending or fading.
    FrameId Panel(uint32_t slot) const { return FrameGetChild(m_frameId, int32_t(slot)); }
    // Fades the given panel up and the others down. A panel already at its target is left alone,
    // so clicking again in the bright panel starts no new fade.
    void Brighten(uint32_t slot) {
        for (uint32_t i = 0; i < PANELS; ++i) {
            const FrameId panel = Panel(i);
            if (!panel)
                continue;
            const float target = i == slot ? BRIGHT : DIM;
            if (FrameGetOpacity(panel) != target)
                FrameFadeOpacity(panel, i == slot ? DIM : BRIGHT, target, FADE_SECONDS, 0);
        }
    }
    // Profession 6 starts on the torso panel, all others on the head, including profession 9,
    // which shares the no-helm layout. Source and target of each fade are equal, so a panel takes
    // its level without gliding from the opposite one.
    void StartBrightness() {
        const uint32_t bright = m_context->GetProfession() == 6 ? SLOT_TORSO : 0;
        for (uint32_t i = 0; i < PANELS; ++i)
            if (FrameId panel = Panel(i))
                FrameFadeOpacity(panel, i == bright ? BRIGHT : DIM, i == bright ? BRIGHT : DIM, FADE_SECONDS,
                                 FRAME_FADE_FROM_SOURCE);
    }
    // Reads item and colour from the context at the time of the call, so a notice only has to name
    // the slot. The item goes first because it decides whether the swatches are shown.
    void Fill(uint32_t slot) {
        if (FrameId panel = Panel(slot)) {
            FrameSendMsg(panel, PANEL_MSG_ITEM, UiMsgWord(m_context->GetSlotItem(slot)), nullptr);
            FrameSendMsg(panel, PANEL_MSG_COLOR, UiMsgWord(m_context->GetSlotColor(slot)), nullptr);
            FrameSendMsg(panel, PANEL_MSG_REDRAW, nullptr, nullptr);
        }
    }
    // Applies a form by name, so both forms must be registered before the first call.
    void Layout() {
        FrameApplyForm(m_frameId, NoHelmColor(m_context->GetProfession()) ? FORM_GROUP_NO_HELM : FORM_GROUP);
    }
    void OnNotice(uint32_t msgId, uintptr_t value);

    CCharCreateContext* m_context = nullptr;
};

void CItemColorPage::OnCreate(uintptr_t createParam) {
    m_context = reinterpret_cast<CCharCreateContext*>(createParam);
    ASSERT_MSG(m_context, "m_context");
    for (uint32_t slot = 0; slot < PANELS; ++slot) {
        const FrameId panel =
            FrameCreate(m_frameId, 0, int32_t(slot), ItemColorSlotProc, uintptr_t(slot), s_panelName[slot]);
        FrameAddClass(panel, UiCtlTipProc, 0);
        const CtlTextCreateParam label{TextEncodeId(LABEL_FIRST + slot)};
        // The code slot + PANELS lies outside the panels' range, so OnChildNotify drops anything a
        // label sends.
        const FrameId text = FrameCreate(m_frameId, 0, int32_t(slot + PANELS), CtlTextProc,
                                         reinterpret_cast<uintptr_t>(&label), s_labelName[slot]);
        FrameAddClass(text, CharCreateLabelArtProc, 0);
        FrameSetTextStyle(text, LABEL_TEXT_STYLE);
        CtlTextSetColor(text, LABEL_ARGB);
        FrameSendMsg(text, LABEL_MSG_ALIGN, UiMsgWord(LABEL_ALIGN), nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        // The panel starts without an item, so it is filled as soon as it exists; the
        // subscriptions below only report later changes.
        Fill(slot);
    }
    // Needs all five panels, so it comes after the loop.
    StartBrightness();
    // These are the same three messages that ItemColorPageProc passes to OnNotice; a new one must
    // be added in both places and in OnNotice's switch.
    for (uint32_t msgId : {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_SLOT_ITEM, CHAR_CREATE_MSG_PROFESSION})
        FrameSubscribeMsg(m_frameId, msgId);
    FrameRegisterForm(m_frameId, FORM_GROUP, 420, 580, uint32_t(std::size(s_groupForm)), s_groupForm);
    FrameRegisterForm(m_frameId, FORM_GROUP_NO_HELM, 420, 580, uint32_t(std::size(s_groupFormNoHelm)),
                      s_groupFormNoHelm);
    Layout();
}

void CItemColorPage::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->childCode < 0 || notify->childCode >= int32_t(PANELS))
        return;
    switch (notify->notifyId) {
    case PANEL_NOTIFY_SHOW_HEAD:
        // The sound is kept to the state in which this page is shown; the flag changes in any
        // state.
        if (m_context->GetState() == CREATE_STATE_BODY)
            PlayChoice();
        if (notify->param)
            m_context->SetFlags(CHAR_CREATE_FLAG_SHOW_HEAD);
        else
            m_context->ClearFlags(CHAR_CREATE_FLAG_SHOW_HEAD);
        return;
    case PANEL_NOTIFY_COLOR: {
        if (m_context->GetState() == CREATE_STATE_BODY)
            PlayChoice();
        // Points at the panel's local record. The slot is checked against PANELS before use, and
        // the context is given the colour value, not the index.
        const auto* record = reinterpret_cast<const uint32_t*>(notify->param);
        if (!record || record[0] >= PANELS)
            return;
        // An index past the dye colours takes none.
        if (const uint32_t* color = ConstItemGetDyeColor(record[1]))
            m_context->SetSlotColor(record[0], *color);
        return;
    }
    case PANEL_NOTIFY_WANTED:
        Brighten(uint32_t(notify->childCode));
        return;
    default:
        return;
    }
}

void CItemColorPage::OnNotice(uint32_t msgId, uintptr_t value) {
    switch (msgId) {
    // The item numbers are not read again here; only the icons are redrawn, which looks up their
    // textures anew.
    case CHAR_CREATE_MSG_SEX:
        for (uint32_t slot = 0; slot < PANELS; ++slot)
            if (FrameId panel = Panel(slot))
                FrameSendMsg(panel, PANEL_MSG_REDRAW, nullptr, nullptr);
        return;
    case CHAR_CREATE_MSG_SLOT_ITEM:
        // The value is the slot; equipment slots without a panel on this page are ignored.
        if (value < PANELS)
            Fill(uint32_t(value));
        return;
    // A new profession can change each slot's item, the panel that starts bright and the form, so
    // all three are redone. The panel the player had brightened is not kept.
    case CHAR_CREATE_MSG_PROFESSION:
        for (uint32_t slot = 0; slot < PANELS; ++slot)
            Fill(slot);
        StartBrightness();
        Layout();
        return;
    default:
        return;
    }
}

}  // namespace

// An extra class on the text frame: it sets the art behind the label and then passes the message
// on in every case, because the base class still has to draw the text.
int32_t CharCreateLabelArtProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        if (content && (content->layers & 1)) {
            // For a 300 by 20 label this is {-5, 8, 300, 28}: it starts 5 to the left of the frame
            // and is shifted by 8 in height.
            const FrameRect rect{-5, 8, content->width, content->height + 8};
            FrameSetContentArt(hdr->frameId, &rect, UiArtName(164439), {256, 64}, {0, 0}, {256, 64}, 7, 0, 0,
                               nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Takes effect at a panel's next SetItem; panels already filled keep their swatches shown or
// hidden until then.
void CharCreateSetItemDetail(CharCreateItemDetailProc detail) { s_detail = detail; }

// Either output may be null. On false neither is written: the frame is not valid, or it did not
// answer the query with 1.
bool CharCreateItemColorPanelState(FrameId panel, uint32_t* item, bool* colorsShown) {
    PanelQuery query{};
    if (!FrameIsValid(panel) || FrameSendMsg(panel, MSG_QUERY, nullptr, &query) != 1)
        return false;
    if (item)
        *item = query.item;
    if (colorsShown)
        *colorsShown = query.colorsShown;
    return true;
}

int32_t ItemColorPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case CHAR_CREATE_MSG_SEX:
    case CHAR_CREATE_MSG_SLOT_ITEM:
    case CHAR_CREATE_MSG_PROFESSION:
        // The slot is tested first because a notice has no page to go to without an instance. The
        // msg pointer carries the notice's value itself, which for a slot item is the slot number.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CItemColorPage>::Ptr(hdr)->OnNotice(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CItemColorPage>::Proc(hdr, msg, out);
    }
}
