// The floating dialogs of the game view, as one table: which window, under
// which name, class flags, styles, title, toggle key, start-menu item and
// window preference. The dialog's frame is the view's child with code
// index + 18; its open state and placement live in the row's window
// preference.
#include "base/rtl/log/log.h"
#include "base/rtl/context/clienttime.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/const/key.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmview_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// Opens, closes, toggles and restores the game view's floating dialogs from one constant table,
// and routes the notifications they send. No list of open dialogs is kept: a dialog is open when
// the view has a child with its code, so every function asks the frame system. Creation goes
// through GmViewShowFloatingDialog, which builds the frame, dresses it with class, title and
// hotkey, then lays the stored placement over the form's. Toggling, restoring and closing by
// notification come back to that function, while placements are written out separately by
// GmViewSaveDialogPlacement.
constexpr uint32_t REMEMBER = 0x1;          // keep the open state in the window preference
constexpr uint32_t RESTORE_ALWAYS = 0x2;    // restored without a start-menu item
// The four NO_ values mark an absent table entry. Zero cannot serve for this, since start-menu
// item 0 is a real item, used by the InvAggregate row.
constexpr uint32_t NO_TITLE = 100298;
constexpr uint32_t NO_KEY = 298;
constexpr uint32_t NO_ITEM = 17;
constexpr uint32_t NO_PREF = 102;
// Tested against a row's classFlags after the stored placement is set. 0x59 contains both bits, so
// the stored width and height stay; 0x41 and 0x63 contain neither, so only the position survives
// and the size is reset to 0.
constexpr uint32_t CLASS_KEEP_WIDTH = 0x8;
constexpr uint32_t CLASS_KEEP_HEIGHT = 0x10;
// These two placements cannot be taken from the table: the Vendor row carries NO_PREF, and the
// party window is a view control rather than a table row.
constexpr uint32_t PREF_VENDOR_PLACEMENT = 92;
constexpr uint32_t PREF_PARTY_PLACEMENT = 72;
constexpr uint32_t CHAT_MSG_CLOSE_ALL = 70;
constexpr int32_t CONTROL_COMPASS = 13;
constexpr uint32_t COMPASS_MSG_MAP = 71;
constexpr uint32_t PARTY_MSG_MISSION = 71;
constexpr int32_t CONTROL_CHAT = 12;

// One row per dialog. The row's position is the dialog's identity: it gives the child code and is
// what the GM_DLG_ constants index, so rows must not be reordered on their own.
struct GmFloatingDialog {
    // A name, not a function pointer; it is looked up when the dialog is created, so a row may
    // name a window that has no procedure yet.
    const char* proc;
    const char16_t* name;
    uint32_t classFlags;
    uint32_t styles;
    // Holds REMEMBER and RESTORE_ALWAYS bits, apart from classFlags, which go to UiCtlDlgProc, and
    // styles, which go to FrameCreate.
    uint32_t flags;
    uint32_t title;
    uint32_t toggleKey;
    // Decides whether GmViewRestoreFloatingDialogs may reopen the dialog, by asking the start-menu
    // query about this item.
    uint32_t startMenuItem;
    // Keys both the open state and the placement. A row with REMEMBER needs a real value here,
    // because the open state is written without a check for NO_PREF.
    uint32_t windowPref;
};

constexpr GmFloatingDialog s_floatingDialogs[] = {
    {"GmAgentCommanderProc", u"AgentCommander0", 0x63, 0x20, REMEMBER, NO_TITLE, 220, NO_ITEM, 51},
    {"GmAgentCommanderProc", u"AgentCommander1", 0x63, 0x20, REMEMBER, NO_TITLE, 221, NO_ITEM, 52},
    {"GmAgentCommanderProc", u"AgentCommander2", 0x63, 0x20, REMEMBER, NO_TITLE, 222, NO_ITEM, 53},
    {"GmAgentCommanderProc", u"AgentCommander3", 0x63, 0x20, REMEMBER, NO_TITLE, 294, NO_ITEM, 94},
    {"GmAgentCommanderProc", u"AgentCommander4", 0x63, 0x20, REMEMBER, NO_TITLE, 295, NO_ITEM, 95},
    {"GmAgentCommanderProc", u"AgentCommander5", 0x63, 0x20, REMEMBER, NO_TITLE, 296, NO_ITEM, 96},
    {"GmAgentCommanderProc", u"AgentCommander6", 0x63, 0x20, REMEMBER, NO_TITLE, 297, NO_ITEM, 97},
    {"GmAnnouncementProc", u"Announcement", 0x59, 0x20, 0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {"AttribFrameProc", u"Attributes", 0x59, 0x20, REMEMBER, 706, 138, 1, 54},
    {"AtnMainProc", u"AutoTourn", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 55},
    {"GmDeckBuilderProc", u"DeckBuilder", 0x59, 0x20, REMEMBER, NO_TITLE, 143, 2, 56},
    {"GmDyeProc", u"Dye", 0x59, 0x20, 0, 56399, NO_KEY, NO_ITEM, 57},
    {"FeatBoardProc", u"FeatBoard", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {"GmFriendsListProc", u"Friends", 0x59, 0x20, REMEMBER, 1343, 185, 4, 58},
    {"GuildProc", u"Guild", 0x59, 0x20, REMEMBER, 1344, 186, 5, 59},
    {"GmHairStyleProc", u"HairStyle", 0x41, 0x20, 0, 84433, NO_KEY, NO_ITEM, 60},
    {"GmHelpGuideProc", u"HelpGuide", 0x59, 0x20, REMEMBER, 69097, 228, 6, 61},
    {"InvProc", u"Inventory", 0x41, 0x20, REMEMBER, NO_TITLE, 139, 7, 62},
    {"InvAccountProc", u"InvAccount", 0x41, 0x20, 0, 795, NO_KEY, NO_ITEM, 63},
    {"InvAggregateProc", u"InvAggregate", 0x59, 0x20, REMEMBER, 843, 184, 0, 64},
    {"InvAuxProc", u"InvAuxiliary", 0x41, 0x0, 0, 802, NO_KEY, NO_ITEM, 65},
    {"InvEquipSetProc", u"InvEquipSet", 0x41, 0x20, 0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {"InvUpgradeProc", u"InvUpgrade", 0x41, 0x30, 0, 39909, NO_KEY, NO_ITEM, 91},
    {"GmMapWindowProc", u"MapWindow", 0x59, 0x20, REMEMBER, NO_TITLE, 182, 9, 66},
    {"GmMercenaryRosterProc", u"MercenaryRoster", 0x41, 0x20, 0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {"GmNpcProc", u"NPCInteract", 0x1, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {"ObGameSelectProc", u"ObserveSelect", 0x59, 0x20, REMEMBER, 827, 194, 10, 68},
    {"PtBattleGuideProc", u"PartyBattle", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 71},
    {"PtMinionRosterProc", u"PartyMinions", 0x59, 0x20, REMEMBER | RESTORE_ALWAYS, 88052, 253, NO_ITEM, 93},
    {"PtSearchProc", u"PartySearch", 0x59, 0x20, REMEMBER, 52266, 191, 14, 73},
    {"GmPetCommanderProc", u"PetCommanderPlayer", 0x63, 0x20, 0, NO_TITLE, 223, NO_ITEM, 74},
    {"GmPetCommanderProc", u"PetCommanderHero0", 0x63, 0x20, 0, NO_TITLE, 224, NO_ITEM, 75},
    {"GmPetCommanderProc", u"PetCommanderHero1", 0x63, 0x20, 0, NO_TITLE, 225, NO_ITEM, 76},
    {"GmPetCommanderProc", u"PetCommanderHero2", 0x63, 0x20, 0, NO_TITLE, 226, NO_ITEM, 77},
    {"GmPetCommanderProc", u"PetCommanderHero3", 0x63, 0x20, 0, NO_TITLE, 254, NO_ITEM, 98},
    {"GmPetCommanderProc", u"PetCommanderHero4", 0x63, 0x20, 0, NO_TITLE, 255, NO_ITEM, 99},
    {"GmPetCommanderProc", u"PetCommanderHero5", 0x63, 0x20, 0, NO_TITLE, 256, NO_ITEM, 100},
    {"GmPetCommanderProc", u"PetCommanderHero6", 0x63, 0x20, 0, NO_TITLE, 257, NO_ITEM, 101},
    {"PvpItemCreateProc", u"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, NO_ITEM, 78},
    {"QuestLogProc", u"Quest", 0x59, 0x20, REMEMBER, 1116, 142, 15, 79},
    {"InvSalvageProc", u"Salvage", 0x41, 0x30, 0, 38526, NO_KEY, NO_ITEM, 80},
    {"ScoreChartProc", u"ScoreChart", 0x59, 0x20, REMEMBER, 1151, 189, 16, 81},
    {"GmSelectMissionProc", u"SelectMission", 0x59, 0x20, 0, 836, NO_KEY, NO_ITEM, 83},
    {"GmSkCaptureProc", u"DlgSkillCapture", 0x59, 0x20, 0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {"GmSkPlaceProc", u"DlgSkillPlace", 0x1, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {"GmSkTomeProc", u"SkillTome", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 84},
    {"TemplatesCodeProc", u"TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, NO_ITEM, NO_PREF},
    {"TemplatesCodeProc", u"TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, NO_ITEM, NO_PREF},
    {"TemplatesLoadProc", u"TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, NO_ITEM, 85},
    {"TemplatesLoadProc", u"TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, NO_ITEM, 85},
    {"TemplatesManageProc", u"TempltManage", 0x59, 0x20, 0, 54203, 211, NO_ITEM, 87},
    {"TemplatesSaveProc", u"TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, NO_ITEM, 88},
    {"TemplatesSaveProc", u"TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, NO_ITEM, 89},
    {"GmTradeProc", u"DlgTrade", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 90},
    {"VnFrameProc", u"Vendor", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {"VnFrameProc", u"NPCInteract", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {"GmVoteProc", u"Vote", 0x0, 0x30, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
};
// Catches a missing or surplus row, but not two rows swapped; the order has to be kept in step
// with the GM_DLG_ constants by hand.
static_assert(sizeof(s_floatingDialogs) / sizeof(s_floatingDialogs[0]) == GM_DLG_COUNT, "one row per dialog");

// Maps a template kind to a row index. Kind 2, for example, gives 48, the TempltLoadEquip row. The
// numbers are plain positions, so inserting a row above them means shifting them all.
constexpr uint32_t s_templateToDialog[GM_DLG_TEMPLATE_KINDS] = {46, 47, 48, 49, 50, 51, 52};

// Stays null until GmViewSetStartMenuQuery is called; while null, restoring treats every
// start-menu item as disabled.
bool (*s_startMenuItemEnabled)(uint32_t item) = nullptr;

// Inventory is row 17, so its child code is 17 + 18 = 35.
int32_t CodeOf(uint32_t dialog) { return int32_t(dialog) + GM_VIEW_DIALOG_CODE_FIRST; }

// The smallest size a mended placement gives a dialog (one that sizes
// itself then grows to its own measure).
constexpr float MENDED_SIZE_MIN = 64.0f;

// One axis of a placement as edges within the parent, and back: the frame
// system's reading of anchors and margins.
void AxisEdges(bool lowAnchor, bool highAnchor, float low, float high, float extent, float* e0, float* e1) {
    // The meaning of low and high changes with the anchors: distances from opposite sides when
    // both are set, both from one side when one is set, and both outward from the centre when none
    // is. Unanchored, with extent 800, low 100 and high 200, the edges are 400 - 100 = 300 and 400
    // + 200 = 600.
    if (lowAnchor && highAnchor) {
        *e0 = low;
        *e1 = extent - high;
    } else if (lowAnchor) {
        *e0 = low;
        *e1 = high;
    } else if (highAnchor) {
        *e0 = extent - low;
        *e1 = extent - high;
    } else {
        *e0 = extent / 2 - low;
        *e1 = extent / 2 + high;
    }
}

// The exact inverse of AxisEdges, branch for branch; a change to one has to be made in the other,
// or a mended dialog lands somewhere else. Edges 300 and 600 in an extent of 800 give back 100 and
// 200 when unanchored.
void AxisMargins(bool lowAnchor, bool highAnchor, float e0, float e1, float extent, float* low, float* high) {
    if (lowAnchor && highAnchor) {
        *low = e0;
        *high = extent - e1;
    } else if (lowAnchor) {
        *low = e0;
        *high = e1;
    } else if (highAnchor) {
        *low = extent - e0;
        *high = extent - e1;
    } else {
        *low = extent / 2 - e0;
        *high = e1 - extent / 2;
    }
}

// Keeps one axis on the screen with a positive size; true when it moved.
bool MendAxis(bool lowAnchor, bool highAnchor, float* low, float* high, float extent, bool* sizeless) {
    float e0 = 0, e1 = 0;
    // Work is done on edges so the limits below need no case for each anchor pair. The sizeless
    // result describes the size as stored, before any mending, so the caller can tell a made-up
    // size from the player's own.
    AxisEdges(lowAnchor, highAnchor, *low, *high, extent, &e0, &e1);
    *sizeless = !(e1 - e0 > 0);
    if (!std::isfinite(e0) || !std::isfinite(e1)) {
        e0 = 0;
        e1 = std::min(MENDED_SIZE_MIN, extent);
    }
    const float wanted = e1 - e0;
    // Limits the size to between 64 and the extent: in an extent of 1000, 20 becomes 64 and 1500
    // becomes 1000. Taking the smaller of 64 and the extent keeps the lower bound from passing the
    // upper one, which std::clamp requires.
    float size = std::clamp(wanted, std::min(MENDED_SIZE_MIN, extent), extent);
    if (!(wanted > 0))
        size = std::min(MENDED_SIZE_MIN, extent);
    // Slides the dialog back while keeping its size. Edges 1200 to 1500 in an extent of 1000 have
    // size 300, so the start is held to 700 and the dialog ends at 1000.
    float start = std::clamp(e0, 0.0f, extent - size);
    // Exact float comparison works here because std::clamp returns an in-range value unchanged; a
    // placement that already fits is left untouched, without rounding from a trip through the
    // edges.
    if (start == e0 && size == wanted)
        return false;
    // Written back under the same anchors, so the dialog keeps following the same sides when the
    // view is resized.
    AxisMargins(lowAnchor, highAnchor, start, start + size, extent, low, high);
    return true;
}

// A stored placement is the player's file: one that would put the dialog
// off the screen or give it no size is moved back on the screen.
bool MendPlacement(FrameId view, FramePlacement* placement, bool* noWidth, bool* noHeight) {
    FrameRect client{};
    FrameGetClientRect(&client, view);
    // The vertical axis grows upward, hence top minus bottom; below, bottom is passed as the low
    // side and top as the high side.
    float width = client.right - client.left, height = client.top - client.bottom;
    // A view without a size would leave no valid range for the limits, so the design size stands
    // in for it.
    if (!(width > 0) || !(height > 0)) {
        width = GM_VIEW_DESIGN_WIDTH;
        height = GM_VIEW_DESIGN_HEIGHT;
    }
    const uint32_t a = placement->anchors;
    // Both axes are evaluated into variables first. Calling MendAxis inside the final || would
    // skip the vertical axis, and leave noHeight unset, whenever the horizontal one had moved.
    const bool x =
        MendAxis(a & FRAME_ANCHOR_LEFT, a & FRAME_ANCHOR_RIGHT, &placement->left, &placement->right, width, noWidth);
    const bool y =
        MendAxis(a & FRAME_ANCHOR_BOTTOM, a & FRAME_ANCHOR_TOP, &placement->bottom, &placement->top, height, noHeight);
    return x || y;
}

void SetTitle(FrameId frame, const GmFloatingDialog& row) {
    // Any id at or above NO_TITLE counts as no title, and the frame's title is then left alone.
    if (row.title < NO_TITLE)
        FrameSetTitle(frame, TextEncodeId(row.title));
}

void SetHotkey(FrameId frame, const GmFloatingDialog& row) {
    if (row.toggleKey == NO_KEY)
        return;
    // The enumeration is started at index 0 and asked only once, so at most one key is shown even
    // if several are bound to the action.
    uint32_t index = 0, osKey = 0;
    if (!FrameEnumKeys(row.toggleKey, &index, &osKey))
        return;
    // The key's name is coded text already.
    if (const char16_t* name = ConstKeyGetName(osKey))
        FrameSetHotkeyText(frame, name);
}

}  // namespace

// Has to be called before GmViewRestoreFloatingDialogs, or dialogs with a start-menu item are not
// restored.
void GmViewSetStartMenuQuery(bool (*itemEnabled)(uint32_t item)) { s_startMenuItemEnabled = itemEnabled; }

// Returns the open frame, or 0 after hiding or when creation fails. A nonzero param forces a
// rebuild, since param is handed over only at creation.
FrameId GmViewShowFloatingDialog(FrameId view, uint32_t dialog, bool show, uintptr_t param) {
    ASSERT_MSG(dialog < GM_DLG_COUNT, "dialog < arrsize(s_floatingDialogs)");
    const GmFloatingDialog& row = s_floatingDialogs[dialog];
    // Recorded before the frame is touched, so the preference follows the request even when the
    // dialog is already in the wanted state or cannot be created.
    if (row.flags & REMEMBER)
        PrefSetWindowVisible(row.windowPref, show);
    const int32_t code = CodeOf(dialog);
    FrameId frame = FrameGetChild(view, code);
    if (!show) {
        if (frame)
            FrameDestroy(frame);
        return 0;
    }
    if (frame && !param)
        return frame;
    // The old frame must go first, as the new one takes the same child code.
    if (frame)
        FrameDestroy(frame);
    ASSERT_MSG(code < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    frame = FrameCreate(view, row.styles, code, GmViewProcOrPlaceholder(row.proc), param, row.name);
    if (!frame)
        return 0;
    // A nonzero entry means something currently hides this control, so the new dialog is created
    // but starts hidden.
    if (GmViewGetState().showTypes[code])
        FrameShow(frame, 0);
    FrameAddClass(frame, UiCtlDlgProc, row.classFlags);
    SetTitle(frame, row);
    SetHotkey(frame, row);
    // The form is applied before the stored placement, so the player's placement has the last
    // word.
    FrameApplyForm(view, u"GmView-Dialog");
    if (row.windowPref != NO_PREF) {
        PrefWindow window{};
        PrefGetWindow(row.windowPref, &window);
        FramePlacement placement{};
        PrefWindowToPlacement(&window, &placement);
        bool noWidth = false, noHeight = false;
        if (MendPlacement(view, &placement, &noWidth, &noHeight))
            LogMsg(LOG_SEVERITY_WARNING, "Game view: the stored place of dialog %u was off the screen; moved back onto it",
                   dialog);
        FrameSetPlacement(frame, &placement);
        // A size the player never stored is the content's, not a stand-in
        // too small for the title.
        if (!(row.classFlags & CLASS_KEEP_WIDTH) || noWidth)
            FrameSetWidth(frame, 0);
        if (!(row.classFlags & CLASS_KEEP_HEIGHT) || noHeight)
            FrameSetHeight(frame, 0);
    }
    return frame;
}

// When the dialog is open it is closed and param is ignored; param matters only on the opening
// half of the toggle.
FrameId GmViewToggleFloatingDialog(FrameId view, uint32_t dialog, uintptr_t param) {
    ASSERT_MSG(dialog < GM_DLG_COUNT, "dialog < arrsize(s_floatingDialogs)");
    return GmViewShowFloatingDialog(view, dialog, !FrameGetChild(view, CodeOf(dialog)), param);
}

uint32_t GmViewTemplateDialog(uint32_t kind) {
    ASSERT_MSG(kind < GM_DLG_TEMPLATE_KINDS, "templatesDialog < arrsize(templateToDialogMap)");
    return s_templateToDialog[kind];
}

void GmViewCloseNpcDialogs(FrameId view) {
    // Two rows share the name NPCInteract, one run by GmNpcProc and one by VnFrameProc; both are
    // covered here.
    for (uint32_t dialog : {GM_DLG_NPC_INTERACT, GM_DLG_VENDOR_NPC_INTERACT}) {
        const GmFloatingDialog& row = s_floatingDialogs[dialog];
        if (row.flags & REMEMBER)
            PrefSetWindowVisible(row.windowPref, false);
        if (FrameId frame = FrameGetChild(view, CodeOf(dialog)))
            FrameDestroy(frame);
    }
}

// Asks each open dialog to close with FrameClose instead of destroying it. A resulting
// FRAME_NOTIFY_CLOSE is handled in GmViewOnDialogNotify, which also clears the remembered open
// state. The trade dialog is left open.
void GmViewCloseAllDialogs(FrameId view) {
    for (uint32_t dialog = 0; dialog < GM_DLG_COUNT; ++dialog) {
        if (dialog == GM_DLG_TRADE)
            continue;
        if (FrameId frame = FrameGetChild(view, CodeOf(dialog)))
            FrameClose(frame);
    }
    if (FrameId chat = FrameGetChild(view, CONTROL_CHAT))
        FrameSendMsg(chat, CHAT_MSG_CLOSE_ALL, nullptr, nullptr);
}

// Reopens the remembered dialogs. Rows skipped here keep their preference unchanged, so a dialog
// whose menu item is disabled now can still come back on a later call.
void GmViewRestoreFloatingDialogs(FrameId view) {
    for (uint32_t dialog = 0; dialog < GM_DLG_COUNT; ++dialog) {
        const GmFloatingDialog& row = s_floatingDialogs[dialog];
        if (!(row.flags & REMEMBER))
            continue;
        // The AgentCommander rows have REMEMBER but neither a menu item nor RESTORE_ALWAYS, so
        // this loop passes over them; PartyMinions has RESTORE_ALWAYS and gets through.
        if (row.startMenuItem == NO_ITEM && !(row.flags & RESTORE_ALWAYS))
            continue;
        if (!PrefIsWindowVisible(row.windowPref))
            continue;
        if (row.startMenuItem != NO_ITEM && !(s_startMenuItemEnabled && s_startMenuItemEnabled(row.startMenuItem)))
            continue;
        // A window not built yet is not opened: an empty dialog would stand
        // where the player expects the real one.
        if (!GmViewFindProc(row.proc)) {
            GmViewProcOrPlaceholder(row.proc);
            continue;
        }
        // Param 0 means a dialog that is already open is kept as it is.
        GmViewShowFloatingDialog(view, dialog, true, 0);
    }
}

// Returns true when the notification was consumed, false to let the caller go on with it. With 57
// rows the accepted child codes run from 18 to 74.
bool GmViewOnDialogNotify(FrameId view, const FrameNotifyMsg* notify) {
    const int32_t first = GM_VIEW_DIALOG_CODE_FIRST;
    if (notify->childCode < first || notify->childCode >= CodeOf(GM_DLG_COUNT))
        return false;
    const uint32_t dialog = uint32_t(notify->childCode - first);
    // Handled ahead of the switch so closing works alike for every dialog. The sending frame is
    // destroyed here, so nothing may use it afterwards.
    if (notify->notifyId == FRAME_NOTIFY_CLOSE) {
        GmViewShowFloatingDialog(view, dialog, false, 0);
        return true;
    }
    switch (dialog) {
    case GM_DLG_INVENTORY:
        switch (notify->notifyId) {
        case GM_DLG_NOTIFY_INV_AGGREGATE_OFF:
            PrefSetWindowVisible(s_floatingDialogs[GM_DLG_INV_AGGREGATE].windowPref, false);
            if (FrameId aggregate = FrameGetChild(view, CodeOf(GM_DLG_INV_AGGREGATE)))
                FrameDestroy(aggregate);
            return true;
        case GM_DLG_NOTIFY_INV_AGGREGATE_OPEN:
            // The answer is written as a uint32_t, so the sender must point out at one; a null out
            // is accepted and simply gets no answer.
            if (notify->out)
                *static_cast<uint32_t*>(notify->out) = FrameGetChild(view, CodeOf(GM_DLG_INV_AGGREGATE)) ? 1 : 0;
            return true;
        case GM_DLG_NOTIFY_INV_EQUIP_SETS:
            GmViewToggleFloatingDialog(view, GM_DLG_INV_EQUIP_SET, 0);
            return true;
        case GM_DLG_NOTIFY_INV_PVP_ITEMS:
            // The request is consumed even when refused. The world call is optional, so its
            // pointer is tested before it is called.
            if (GmViewGetState().place.outpost && GmViewGetWorldCalls().controlledMakesPvpItems &&
                GmViewGetWorldCalls().controlledMakesPvpItems())
                GmViewToggleFloatingDialog(view, GM_DLG_PVP_ITEM_CREATE, 0);
            return true;
        default:
            return false;
        }
    case GM_DLG_MAP_WINDOW:
        if (notify->notifyId != GM_DLG_NOTIFY_MAP_COMPASS)
            return false;
        // param is passed on unchanged as the message's pointer argument; without a compass the
        // notification still counts as handled.
        if (FrameId compass = FrameGetChild(view, CONTROL_COMPASS))
            FrameSendMsg(compass, COMPASS_MSG_MAP, reinterpret_cast<void*>(notify->param), nullptr);
        return true;
    case GM_DLG_SELECT_MISSION:
        if (notify->notifyId != GM_DLG_NOTIFY_MISSION_TO_PARTY)
            return false;
        if (FrameId party = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
            FrameSendMsg(party, PARTY_MSG_MISSION, reinterpret_cast<void*>(notify->param), nullptr);
        return true;
    case GM_DLG_TRADE:
        if (notify->notifyId == GM_DLG_NOTIFY_TRADE_PRESSED) {
            GmViewGetState().lastTradePressMs = TimeGetMs();
            return true;
        }
        if (notify->notifyId == GM_DLG_NOTIFY_TRADE_OPENED) {
            // The inventory is opened before the trade form is applied, so its frame exists by
            // then. Since its row has REMEMBER, this also marks the inventory as open in the
            // preferences.
            GmViewShowFloatingDialog(view, GM_DLG_INVENTORY, true, 0);
            FrameApplyForm(view, u"GmView-Trade");
            GmViewSetControlShown(view, GM_VIEW_CONTROL_TRADE_BUTTON, false, GM_VIEW_SHOW_PLAYER);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Renews title and hotkey text on open dialogs; closed ones get theirs when they are next created.
void GmViewRefreshDialogKeys(FrameId view) {
    for (uint32_t dialog = 0; dialog < GM_DLG_COUNT; ++dialog) {
        FrameId frame = FrameGetChild(view, CodeOf(dialog));
        if (!frame)
            continue;
        SetTitle(frame, s_floatingDialogs[dialog]);
        SetHotkey(frame, s_floatingDialogs[dialog]);
    }
}

// Saves only direct children of the view that have a placement preference, and returns false for
// anything else. It is the counterpart of the restore step in GmViewShowFloatingDialog.
bool GmViewSaveDialogPlacement(FrameId view, FrameId frame) {
    if (!frame || FrameGetParent(frame) != view)
        return false;
    const int32_t code = FrameGetCode(frame);
    uint32_t pref = NO_PREF;
    // Tested before the table range, which also contains the vendor's code but would yield NO_PREF
    // for it.
    if (code == CodeOf(GM_DLG_VENDOR))
        pref = PREF_VENDOR_PLACEMENT;
    else if (code == GM_VIEW_CONTROL_PARTY_MAIN)
        pref = PREF_PARTY_PLACEMENT;
    else if (code >= GM_VIEW_DIALOG_CODE_FIRST && code < CodeOf(GM_DLG_COUNT))
        pref = s_floatingDialogs[code - GM_VIEW_DIALOG_CODE_FIRST].windowPref;
    if (pref == NO_PREF)
        return false;
    FramePlacement placement{};
    FrameGetPlacement(frame, &placement);
    PrefWindow window{};
    PrefWindowFromPlacement(pref, &placement, &window);
    PrefSetWindow(pref, &window);
    return true;
}

const char16_t* GmViewDialogName(int32_t code) {
    // The subtraction is signed, so a code below the first dialog turns negative and gives nullptr
    // instead of wrapping to a large index. Names are not unique: two codes return NPCInteract.
    const int32_t dialog = code - GM_VIEW_DIALOG_CODE_FIRST;
    return dialog >= 0 && dialog < int32_t(GM_DLG_COUNT) ? s_floatingDialogs[dialog].name : nullptr;
}
