// The options dialog: its version line, the tab control with the five
// pages, the page remembered between openings and the dialog's own
// placement preference.
#include "ui/dialog/options/dlgoptions.h"

#include "base/rtl/program/program.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "ui/controls/uictlplace.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/options/dlgoptgr.h"

#include <algorithm>

namespace {

constexpr uint32_t TEXT_VERSION = 1346;
constexpr uint32_t VERSION_TEXT_FLAGS = 16;
constexpr uint32_t TABS_STYLES = 0x20000;
constexpr uint32_t HOSTED_PAGE_STYLES = 0x20000;
// The dialog's own placement record: anchored at the parent's left and top.
constexpr uint32_t PLACEMENT_FLAGS = 12;
constexpr uint32_t PLACEMENT_ANCHORS = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;
constexpr float DEFAULT_WIDTH = 600;
constexpr float DEFAULT_HEIGHT = 560;
constexpr uint32_t LAYOUT_FLAGS = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM;

// A page without a class of its own: an empty frame behind a disabled tab.
int32_t EmptyPageProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameDefProc(hdr, msg, out); }

// Describes how AddPages builds one tab and how UiOptionsGetPage finds its frame again.
struct PageRow {
    uint32_t titleId;
    FrameProc proc;
    bool hosted;        // inside a scroll view, as the only item of a frame list
    bool inGameOnly;
};
// Indexed by page code, so the rows must stay in the order of UiOptionsPage. The title ids do not
// follow that order: Keys has 38699 and Customize 38698.
const PageRow PAGES[UI_OPTIONS_PAGES] = {
    {38697, UiOptGeneralProc, true, false},  {38700, UiOptGraphicsProc, true, false},
    {38701, UiOptSoundProc, true, false},    {38699, UiOptKeysProc, false, true},
    {38698, UiOptCustomizeProc, false, true},
};

// The page chosen last, for the life of the program.
int32_t s_rememberedPage = UI_OPTIONS_PAGE_GENERAL;

// The dialog keeps two separate placements, so moving it outside the game leaves its place in the
// game alone.
uint32_t PlacementPref(uint32_t styles) {
    return (styles & UI_OPTIONS_STYLE_PREGAME) ? UI_OPTIONS_PREF_WINDOW_PREGAME : UI_OPTIONS_PREF_WINDOW;
}

// The message pointer carries the value 1 or 0 itself and is not an address to read from.
void BroadcastCustomizeMode(bool on) {
    FrameBroadcastMsg(UI_MSG_CUSTOMIZE_MODE, reinterpret_cast<void*>(uintptr_t(on ? 1 : 0)), nullptr);
}

// Adds a tab for every row even when the page is not available, because the tab index doubles as
// the page code. With the pregame style, Keys and Customize become disabled tabs 3 and 4 over
// empty frames.
void AddPages(FrameId dialog, FrameId tabs, uint32_t styles) {
    for (int32_t index = 0; index < UI_OPTIONS_PAGES; ++index) {
        const PageRow& row = PAGES[index];
        const bool available = !(row.inGameOnly && (styles & UI_OPTIONS_STYLE_PREGAME));
        const CtlBtnCreateParam tab{TextEncodeId(row.titleId)};
        if (available && row.hosted) {
            // A hosted page is nested: the tab holds a scroll view, the view holds a frame list,
            // and the page is the list's only item. UiOptionsGetPage walks the same chain, so the
            // two must change together. The descriptions are passed by address and have to live
            // until the page is added.
            const CtlViewPageDesc list{0, CtlFrameListProc, 0};
            const CtlPageDesc page{reinterpret_cast<uintptr_t>(&tab), HOSTED_PAGE_STYLES, index, UiCtlViewProc,
                                   reinterpret_cast<uintptr_t>(&list)};
            const FrameId view = CtlPageAddPage(tabs, &page);
            const CtlFrameListItemDesc item{0, 0, row.proc, 0};
            if (const FrameId frameList = view ? CtlViewGetPage(view) : 0)
                CtlFrameListAddItem(frameList, &item);
        } else {
            const CtlPageDesc page{reinterpret_cast<uintptr_t>(&tab), 0, index, available ? row.proc : EmptyPageProc,
                                   0};
            CtlPageAddPage(tabs, &page);
            if (!available)
                FrameSendMsg(tabs, CTL_PAGE_MSG_DISABLE_PAGE, reinterpret_cast<void*>(intptr_t(index)), nullptr);
        }
    }
    (void)dialog;
}

// The customize style takes precedence over the remembered page. Otherwise that page is selected
// only if its tab is enabled: with Keys remembered from the game, a pregame opening finds tab 3
// disabled and sends no selection.
void SelectFirstPage(FrameId tabs, uint32_t styles) {
    if (styles & UI_OPTIONS_STYLE_CUSTOMIZE) {
        FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_CUSTOMIZE)), nullptr);
        BroadcastCustomizeMode(true);
        return;
    }
    // Starts at 0 so that a question left unanswered counts as a disabled page.
    uint32_t enabled = 0;
    FrameSendMsg(tabs, CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>(intptr_t(s_rememberedPage)), &enabled);
    if (!enabled)
        return;
    FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(s_rememberedPage)), nullptr);
    BroadcastCustomizeMode(s_rememberedPage == UI_OPTIONS_PAGE_CUSTOMIZE);
}

// The placement the player left the dialog at. A record of another kind, of
// no size, or out of the parent (a screen that has since become smaller) is
// not used: the form's place stands.
bool RestorePlacement(FrameId dialog, uint32_t styles, FrameSize parent) {
    PrefWindow window{};
    PrefGetWindow(PlacementPref(styles), &window);
    // The visible bit is masked out because SavePlacement carries it along from the old record; it
    // says nothing about the kind of record.
    if ((window.flags & ~PREF_WINDOW_VISIBLE) != PLACEMENT_FLAGS)
        return false;
    // The record measures downward from the parent's top: m1 is the left edge, m3 the right, m4
    // the top and m2 the bottom. Height is therefore m2 - m4.
    const float width = window.m3 - window.m1, height = window.m2 - window.m4;
    // Written as a negated comparison so that a NaN from a damaged record is turned down as well
    // as zero and negative sizes.
    if (!(width > 0) || !(height > 0))
        return false;
    float left = window.m1, fromTop = window.m4;
    if (parent.width > 0 && parent.height > 0) {
        // Moves the dialog back inside the parent and keeps its size: 600 wide, saved at left 400
        // in a parent now 800 wide, it goes to 200. The inner max keeps the upper limit from
        // falling below 0, which std::clamp does not allow; a dialog wider than its parent ends at
        // the left edge.
        left = std::clamp(left, 0.0f, std::max(0.0f, parent.width - width));
        fromTop = std::clamp(fromTop, 0.0f, std::max(0.0f, parent.height - height));
    }
    const FramePlacement placement{PLACEMENT_ANCHORS, left, fromTop + height, left + width, fromTop};
    FrameSetPlacement(dialog, &placement);
    return true;
}

// The first opening: the dialog's own size, in the middle of its parent.
void PlaceDefault(FrameId dialog, FrameSize parent) {
    // The default size is cut to the parent's. In a parent of 800 x 600 the dialog is 600 x 560 at
    // (100, 20).
    const FrameSize size{std::min(DEFAULT_WIDTH, parent.width), std::min(DEFAULT_HEIGHT, parent.height)};
    FrameSetRectAnchored(dialog, {(parent.width - size.width) / 2, (parent.height - size.height) / 2}, size, 0);
}

// Turns the frame's position, which counts upward from the parent's bottom, into distances from
// the top. With a parent 600 high and the dialog 560 high at y 20, m2 is 580 and m4 is 20, from
// which RestorePlacement gets back height 560.
void SavePlacement(FrameId dialog, uint32_t styles) {
    FramePoint pos{};
    FrameSize size{}, parent{};
    FrameGetRects(dialog, &pos, &size, &parent, nullptr);
    const uint32_t pref = PlacementPref(styles);
    // The old record is read first because its visible bit must survive the write.
    PrefWindow window{};
    PrefGetWindow(pref, &window);
    window.flags = PLACEMENT_FLAGS | (window.flags & PREF_WINDOW_VISIBLE);
    window.m1 = pos.x;
    window.m2 = parent.height - pos.y;
    window.m3 = pos.x + size.width;
    window.m4 = parent.height - (pos.y + size.height);
    PrefSetWindow(pref, &window);
}

// The pages have to exist before one can be selected. The size used for placing is that of the
// parent frame, not of the dialog.
void OnCreate(FrameId dialog, uint32_t styles) {
    const FrameId version = FrameCreate(dialog, 0, UI_OPTIONS_CHILD_VERSION, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(version, TextEncode(TEXT_VERSION, 1, ProgramGetBuild(), 7, ProgramGetShortName(), 0));
    CtlTextSetTextFlags(version, VERSION_TEXT_FLAGS);
    const FrameId tabs = FrameCreate(dialog, TABS_STYLES, UI_OPTIONS_CHILD_TABS, UiCtlPageProc, 0, nullptr);
    AddPages(dialog, tabs, styles);
    SelectFirstPage(tabs, styles);
    FrameSize parent{};
    FrameGetRects(FrameGetParent(dialog), nullptr, &parent, nullptr, nullptr);
    if (!RestorePlacement(dialog, styles, parent))
        PlaceDefault(dialog, parent);
}

void OnSize(FrameId dialog, const FrameMsgSize* size) {
    if (size->width == 0 || size->height == 0)
        return;
    // Both children are placed from the same margins. The version line goes first and takes its
    // strip out of them; the tabs then get the height that is left, so the order of the two calls
    // matters.
    FrameRect margins{0, 0, size->width, size->height};
    if (const FrameId version = FrameGetChild(dialog, UI_OPTIONS_CHILD_VERSION))
        FramePlaceMargins(version, LAYOUT_FLAGS, &margins, nullptr);
    if (const FrameId tabs = FrameGetChild(dialog, UI_OPTIONS_CHILD_TABS)) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::INPUT_HEIGHT;
        params.height = margins.top - margins.bottom;
        FramePlaceMargins(tabs, LAYOUT_FLAGS | FRAME_MARGINS_FILL_WIDTH, &margins, &params);
    }
}

// The remembered page is asked of the tab control and not taken from the notification. It starts
// at -1, so an unanswered question leaves the old one standing. A dialog opened for customizing
// does not touch it, but the customize mode is broadcast either way.
void OnPageChanged(FrameId dialog, uint32_t styles, int32_t page) {
    if (!(styles & UI_OPTIONS_STYLE_CUSTOMIZE)) {
        int32_t current = -1;
        FrameSendMsg(FrameGetChild(dialog, UI_OPTIONS_CHILD_TABS), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
        if (current >= 0)
            s_rememberedPage = current;
    }
    BroadcastCustomizeMode(page == UI_OPTIONS_PAGE_CUSTOMIZE);
}

}  // namespace

// Each message goes on to the base class after the dialog's own work, including those handled
// here, so the cases break and do not return.
int32_t UiOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(dialog, hdr->styles);
        break;
    case FRAME_MSG_DESTROY:
        // The handles of the layout go with the dialog.
        BroadcastCustomizeMode(false);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Both tests are needed: the notification id has a meaning only together with the child
        // that sent it. The parameter is the page code.
        if (notify && notify->childCode == UI_OPTIONS_CHILD_TABS && notify->notifyId == CTL_PAGE_NOTIFY_SELECTED)
            OnPageChanged(dialog, hdr->styles, int32_t(notify->param));
        break;
    }
    case FRAME_MSG_SIZE:
        if (msg)
            OnSize(dialog, static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_MOVE_END:
    // The placement is stored when a move or a resize ends, not at every step of it.
    case FRAME_MSG_SIZE_END:
        SavePlacement(dialog, hdr->styles);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameId UiOptionsGetPage(FrameId options, int32_t page) {
    const FrameId tabs = FrameGetChild(options, UI_OPTIONS_CHILD_TABS);
    // The range is checked here because the page code indexes PAGES further down.
    if (!tabs || page < 0 || page >= UI_OPTIONS_PAGES)
        return 0;
    FrameId host = 0;
    FrameSendMsg(tabs, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<void*>(intptr_t(page)), &host);
    // Pages without a scroll view are returned as they are. The class is checked before the frame
    // is treated as a view.
    if (!host || !PAGES[page].hosted || !FrameHasClass(host, UiCtlViewProc))
        return host;
    const FrameId frameList = CtlViewGetPage(host);
    // The page is child 0 of the frame list, the code AddPages gave it.
    return frameList ? FrameGetChild(frameList, 0) : 0;
}

void UiOptionsResetRemembered() { s_rememberedPage = UI_OPTIONS_PAGE_GENERAL; }
