// The drop menu's default entry: an icon and a text in a row.
#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

namespace {

constexpr int32_t CHILD_ICON = 0;
constexpr int32_t CHILD_TEXT = 1;
constexpr uint32_t ICON_STYLES = 0x1300;
constexpr uint32_t TEXT_STYLES = 0xA0200;
constexpr uint32_t TEXT_FLAGS = 64;
// The same number as UI_CTL_DROP_MENU_BUTTON_MSG_SET_HIGHLIGHT, which also takes 0 or not 0, so an
// icon of the menu button's class lights up with its row.
constexpr uint32_t ICON_MSG_HIGHLIGHT = 70;
constexpr uint32_t ENTRY_ARGB = 0xFFF0F0F0;
constexpr uint32_t ENTRY_HOVER_ARGB = 0xFFFFEAB8;
constexpr uint32_t ENTRY_DISABLED_ARGB = 0xFFA0A0A0;
constexpr float SIDE_INSET = 2;
constexpr float ICON_GAP = 4;
constexpr uint32_t SIDES = FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT;
constexpr uint32_t ICON_PLACE = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
constexpr uint32_t TEXT_PLACE = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT;

// Shows one row of the menu and tells its parent when it is clicked. OnCreate makes the icon and
// the text as child frames, and either may be missing, so the other methods look each child up by
// code and skip it when it isn't there. Colours and highlight aren't stored: changes of hover or
// enabled state lead to Refresh, which reads the current state from the frame.
class CDropMenuEntry : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "msg.createParam");
        const UiCtlDropMenuEntryCreate* create = reinterpret_cast<const UiCtlDropMenuEntryCreate*>(createParam);
        if (create->iconProc)
            FrameCreate(m_frameId, ICON_STYLES, CHILD_ICON, create->iconProc, create->iconParam, nullptr);
        if (create->codedText) {
            const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextProc, 0, nullptr);
            CtlTextSetTextFlags(text, TEXT_FLAGS);
            CtlTextSetCodedText(text, create->codedText);
        }
        // Must come after the children are made, as it gives them their first colour and
        // highlight.
        Refresh();
    }
    void OnEnable(uint32_t) override { Refresh(); }
    void OnMouseHover(uint32_t) override { Refresh(); }
    void OnGetMargins(FrameRect* margins) override { *margins = {0, 2, 0, 2}; }
    void OnMouseUp(const FrameMsgMouse* mouse) override {
        // A release away from the entry chooses nothing. The notification carries 0 and not the
        // entry's value, which sits in the frame's user data.
        if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && mouse->underMouse)
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 0, nullptr);
    }
    void OnBuildContent(const FrameMsgPaintLayers* paint) override {
        if (paint->layers & 1u)
            UiArtDrawHighlight(m_frameId, paint->client, 0, false, FrameIsUnderMouse(m_frameId) != 0, nullptr);
    }
    // The margins shrink from step to step, so the order matters: with an icon 16 wide, the text
    // starts at 2 + 16 + 4 = 22. Without an icon the gap is dropped too and the text starts at 2.
    void OnLayout(const FrameMsgSize* size) override {
        FrameRect margins{0, 0, size->width, size->height};
        FrameMarginsInset(SIDE_INSET, SIDES, &margins);
        if (const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON)) {
            FramePlaceMargins(icon, ICON_PLACE, &margins, nullptr);
            FrameMarginsInset(ICON_GAP, FRAME_MARGINS_LEFT, &margins);
        }
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FramePlaceMargins(text, TEXT_PLACE, &margins, nullptr);
    }
    // Follows the same steps as OnLayout while adding up the room taken; a change to one must be
    // made in the other, or the row gets a size its content doesn't fit.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameRect margins{0, 0, measure->width, measure->height};
        FrameSize occupied{};
        FrameMarginsInsetOccupied(SIDE_INSET, SIDES, &margins, &occupied);
        if (const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON)) {
            FramePlaceMarginsOccupied(icon, ICON_PLACE, &margins, &occupied, nullptr);
            FrameMarginsInsetOccupied(ICON_GAP, FRAME_MARGINS_LEFT, &margins, &occupied);
        }
        // Placed with ICON_PLACE and not with the filling TEXT_PLACE of OnLayout: here the text
        // has to count with its own size, there it takes the room that is left.
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FramePlaceMarginsOccupied(text, ICON_PLACE, &margins, &occupied, nullptr);
        *measure->size = occupied;
    }

private:
    void Refresh() {
        const bool enabled = FrameIsEnabled(m_frameId);
        const bool hovered = FrameIsUnderMouse(m_frameId);
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            CtlTextSetColor(text, !enabled ? ENTRY_DISABLED_ARGB : hovered ? ENTRY_HOVER_ARGB : ENTRY_ARGB);
        if (const FrameId icon = FrameGetChild(m_frameId, CHILD_ICON))
            FrameSendMsg(icon, ICON_MSG_HIGHLIGHT, reinterpret_cast<void*>(uintptr_t(enabled && hovered)), nullptr);
        // The highlight is drawn in OnBuildContent, so the frame has to be painted anew for it to
        // appear or go.
        FrameInvalidate(m_frameId);
    }
};

}  // namespace

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CDropMenuEntry>::Proc(hdr, msg, out);
}
