// Mission selection: the party leader picks a mission of a list (or a
// random one) and a foe option; the choice goes back to the game view.
#include "ui/game/trade/gmtrade.h"

#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/mission.h"
#include "game/const/table.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/icons/uimapthumb.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ids into the text table, not texts; TextEncodeId turns them into coded text where a control is
// filled.
constexpr uint32_t TEXT_SELECT = 31436;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_FOE_LABEL = 837;
constexpr uint32_t TEXT_FOE_RANDOM = 838;
constexpr uint32_t TEXT_FOE_RANDOM_DESCRIPTION = 839;
constexpr uint32_t TEXT_RANDOM_DESCRIPTION = 840;
constexpr uint32_t TEXT_RANDOM_NAME = 841;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float ITEM_HEIGHT = 100;
constexpr float FOE_PANEL_HEIGHT = 160;
// The highlight (the game view's registry holds its class).
constexpr uint32_t HIGHLIGHT_MSG_HOVER = 70;
constexpr uint32_t HIGHLIGHT_MSG_SELECTED = 71;

// Mission 0 stands for the random entry throughout the dialog. A mission without client data gets
// the random name too, so the result is always a usable text id.
uint32_t MissionName(uint32_t mission) {
    if (!mission)
        return TEXT_RANDOM_NAME;
    const ConstMissionClientData* data = ConstMissionGetClientData(mission);
    return data ? data->name : TEXT_RANDOM_NAME;
}

// Falls back in the same cases as MissionName, so an item never pairs a mission's name with the
// random description.
uint32_t MissionDescription(uint32_t mission) {
    if (!mission)
        return TEXT_RANDOM_DESCRIPTION;
    const ConstMissionClientData* data = ConstMissionGetClientData(mission);
    return data ? data->description : TEXT_RANDOM_DESCRIPTION;
}

// Makes a view whose page is a markup text and returns the view, not the page. The page record and
// the descriptor are locals, so they serve only while FrameCreate runs.
FrameId TextView(FrameId parent, int32_t code, uint32_t text) {
    const CtlTextMlCreateParam page{TextEncodeId(text)};
    const CtlViewPageDesc desc{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(&page)};
    return FrameCreate(parent, 0x20100, code, UiCtlViewProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
}

// The text belongs to the page inside the view. A view of 0 or one without a page is passed over,
// so callers may hand in the result of FrameGetChild unchecked.
void SetTextView(FrameId view, uint32_t text) {
    if (const FrameId page = view ? CtlViewGetPage(view) : 0)
        CtlTextMlSetCodedText(page, TextEncodeId(text));
}

// The width is the real limit and 10000 merely a height that texts are not expected to reach, so
// the result is the height needed at that width. A missing frame measures {0, 0} and takes no room
// in a layout.
FrameSize Measured(FrameId frame, float width) {
    FrameSize size{0, 0};
    if (frame)
        FrameMeasure(&size, frame, {width, 10000});
    return size;
}

// ---------------------------------------------------------------------------
// Foe panel

class CFoePanel : public CUiFrame {
public:
    // Kept in the order of the drop list but shifted by one, since list index 0 is the random
    // entry: index 3 is m_foeOptions[2].
    std::vector<GmFoeOption> m_foeOptions;

    // Takes the same creation record as the dialog and copies the options, because the panel needs
    // them long after creation. A null record or null foes leaves only the random entry, and Value
    // then gives 0.
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const GmSelectMissionCreate*>(createParam);
        if (create && create->foes)
            m_foeOptions.assign(create->foes, create->foes + create->foeCount);
        const FrameId list = FrameCreate(m_frameId, 0x100, GM_FOE_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        if (list) {
            // The random entry has to be added first: Value and OnChildNotify tell it by its index
            // 0, not by its item value.
            CtlDropListAddCodedItem(list, TextEncodeId(TEXT_FOE_RANDOM), 0);
            for (const GmFoeOption& option : m_foeOptions)
                CtlDropListAddCodedItem(list, TextEncodeId(option.nameText), option.value);
            CtlDropListSetSelection(list, 0);
        }
        // Starts with the random text to match the selection set above. A selection notice
        // arriving before this view exists would find no child to change.
        TextView(m_frameId, GM_FOE_CHILD_DESCRIPTION, TEXT_FOE_RANDOM_DESCRIPTION);
        const CtlTextCreateParam label{TextEncodeId(TEXT_FOE_LABEL)};
        FrameCreate(m_frameId, 0x80100, GM_FOE_CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label), nullptr);
        // Created without text; ShowMission fills it when the dialog's list reports a selection.
        if (const FrameId name = FrameCreate(m_frameId, 0x80100, GM_FOE_CHILD_MISSION, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(name, NAME_TEXT_STYLE);
    }

    // Gives the foe value for the answer. With three options, index 2 gives the value of
    // m_foeOptions[1], while index 0, or one past the end, draws Random() % 3. The draw is made
    // anew on each call, so two calls may disagree; the dialog asks once per choice.
    uint32_t Value() const {
        if (m_foeOptions.empty())
            return 0;
        const FrameId list = FrameGetChild(m_frameId, GM_FOE_CHILD_LIST);
        const uint32_t index = list ? CtlDropListGetSelection(list) : 0;
        if (index == 0 || index > m_foeOptions.size())
            return m_foeOptions[Random() % m_foeOptions.size()].value;
        return m_foeOptions[index - 1].value;
    }

    void ShowMission(uint32_t mission) {
        if (const FrameId name = FrameGetChild(m_frameId, GM_FOE_CHILD_MISSION))
            CtlTextSetCodedText(name, TextEncodeId(MissionName(mission)));
    }

    void OnChildNotify(const FrameNotifyMsg* notify) override {
        // Only a changed selection of the drop list matters here; notices of the other children
        // are dropped.
        if (!notify || notify->childCode != GM_FOE_CHILD_LIST || notify->notifyId != CTL_DROP_LIST_NOTIFY_SELECTION)
            return;
        const uint32_t index = uint32_t(notify->param);
        // Uses the same index rule as Value, and the two must stay in step or the description
        // would belong to another foe than the answer.
        const uint32_t text = index == 0 || index > m_foeOptions.size() ? TEXT_FOE_RANDOM_DESCRIPTION
                                                                         : m_foeOptions[index - 1].descriptionText;
        SetTextView(FrameGetChild(m_frameId, GM_FOE_CHILD_DESCRIPTION), text);
    }

    void OnLayout(const FrameMsgSize* size) override {
        if (!size)
            return;
        // The gap is half a text line rounded up, so a line height of 15 gives 8.
        const float g = std::ceil(FrameGetTextStyleHeight(m_frameId) / 2);
        // The left column takes half the panel but at most 200: a width of 500 gives 200, a width
        // of 300 gives 150.
        const float column = std::min(size->width / 2, 200.0f);
        // Heights count up from the bottom edge, so stacking from the top means subtracting. In a
        // panel 160 high with a gap of 8 and children 20 high, the mission name lies at 140, the
        // label at 112 and the list at 84.
        float y = size->height;
        for (int32_t code : {GM_FOE_CHILD_MISSION, GM_FOE_CHILD_LABEL, GM_FOE_CHILD_LIST}) {
            const FrameId child = FrameGetChild(m_frameId, code);
            // A missing child uses up neither height nor gap, so the next one moves up into its
            // place.
            if (!child)
                continue;
            const FrameSize want = Measured(child, column);
            y -= want.height;
            FrameSetRect(child, {0, y}, {column, want.height});
            y -= g;
        }
        // The description fills the rest at the right. In a very narrow panel the gap can exceed
        // what is left, as with width 10 and gap 8, where 10 - 5 - 8 is -3; the width is then held
        // at 0.
        if (const FrameId description = FrameGetChild(m_frameId, GM_FOE_CHILD_DESCRIPTION))
            FrameSetRect(description, {column + g, 0}, {std::max(0.0f, size->width - column - g), size->height});
    }
    // Accepts the offered width and asks for a fixed height, which the dialog reads back through
    // Measured when it places the panel.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            *measure->size = {measure->width, FOE_PANEL_HEIGHT};
    }
};

// ---------------------------------------------------------------------------
// Mission item

class CMissionItem : public CUiFrame {
public:
    // The mission this row stands for, 0 for the random one.
    uint32_t m_mission = 0;

    void OnCreate(uintptr_t createParam) override {
        m_mission = uint32_t(createParam);
        if (const FrameId highlight = FrameCreate(m_frameId, 0x100, GM_MISSION_ITEM_CHILD_HIGHLIGHT,
                                                  GmViewProcOrPlaceholder("GmCtlSelectionProc"), 0, nullptr)) {
            // With their mouse flags cleared, the highlight and the other children leave hover and
            // clicks to the item, which handles them for the whole row.
            FrameSetMouseFlags(highlight, 0, ~0u);
            // The negative priority puts the highlight behind the texts and the thumbnail,
            // although it covers the whole row.
            FrameSetPriority(highlight, -1);
        }
        if (const FrameId description = TextView(m_frameId, GM_MISSION_ITEM_CHILD_DESCRIPTION,
                                                 MissionDescription(m_mission)))
            FrameSetMouseFlags(description, 0, ~0u);
        const CtlTextCreateParam name{TextEncodeId(MissionName(m_mission))};
        if (const FrameId label = FrameCreate(m_frameId, 0x80100, GM_MISSION_ITEM_CHILD_NAME, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(&name), nullptr)) {
            FrameSetTextStyle(label, NAME_TEXT_STYLE);
            FrameSetMouseFlags(label, 0, ~0u);
        }
        // The random entry has no map of its own and hands over MISSIONS, one past the last valid
        // mission, so it cannot be mistaken for a real one.
        const uint32_t map = m_mission ? m_mission : MISSIONS;
        if (const FrameId thumb = FrameCreate(m_frameId, 0x100, GM_MISSION_ITEM_CHILD_THUMB, UiCtlMapThumbProc,
                                              reinterpret_cast<uintptr_t>(&map), nullptr))
            FrameSetMouseFlags(thumb, 0, ~0u);
    }

    // Passes on either highlight message, hover or selected; without a highlight child nothing
    // happens.
    void Highlight(uint32_t msgId, uint32_t on) {
        if (const FrameId highlight = FrameGetChild(m_frameId, GM_MISSION_ITEM_CHILD_HIGHLIGHT))
            CtlSendValue(highlight, msgId, on);
    }

    void OnMouseHover(uint32_t entered) override { Highlight(HIGHLIGHT_MSG_HOVER, entered); }

    void OnMouseDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        // The frame id is copied because the notices below run the parent's code, which may
        // destroy this item; after that m_frameId must not be read.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, CTL_FRAME_LIST_ITEM_NOTIFY_SELECT, 0, nullptr);
        // The selection is reported first, so that the dialog finds this row selected when the
        // double click then makes it choose. The second notice is sent only if the item outlived
        // the first.
        if ((mouse->doubleClick & 1) && FrameIsValid(self))
            FrameNotifyParent(self, GM_MISSION_ITEM_NOTIFY_CHOSEN, 0, nullptr);
    }

    void OnLayout(const FrameMsgSize* size) override {
        if (!size)
            return;
        const float g = std::ceil(FrameGetTextStyleHeight(m_frameId) / 2);
        if (const FrameId highlight = FrameGetChild(m_frameId, GM_MISSION_ITEM_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {size->width, size->height});
        // The thumbnail is a square as high as the row. In a row of 400 by 100 with a gap of 8,
        // the texts start at 108 and are 292 wide.
        const float side = size->height;
        if (const FrameId thumb = FrameGetChild(m_frameId, GM_MISSION_ITEM_CHILD_THUMB))
            FrameSetRect(thumb, {0, 0}, {side, side});
        const float left = side + g;
        const float width = std::max(0.0f, size->width - left);
        float nameHeight = 0;
        if (const FrameId name = FrameGetChild(m_frameId, GM_MISSION_ITEM_CHILD_NAME)) {
            // The name is measured at the text width, so a wrapped name takes more height and
            // leaves less for the description. A name 20 high in a row of 100 lies at 80, and with
            // a gap of 8 the description gets 72.
            nameHeight = Measured(name, width).height;
            FrameSetRect(name, {left, size->height - nameHeight}, {width, nameHeight});
        }
        if (const FrameId description = FrameGetChild(m_frameId, GM_MISSION_ITEM_CHILD_DESCRIPTION))
            FrameSetRect(description, {left, 0}, {width, std::max(0.0f, size->height - nameHeight - g)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            *measure->size = {measure->width, ITEM_HEIGHT};
    }
};

// ---------------------------------------------------------------------------
// Dialog

class CSelectMission : public CUiFrame {
public:
    // The missions on offer in the order received, without 0, without unknown ones and without
    // repeats. The rows and the random draw both use it, so a random choice is always one the
    // player could see.
    std::vector<uint32_t> m_missionList;

    // The record, its mission pointer and at least one foe option are required. A mission count of
    // 0 is allowed and ends, like a list of unknown missions, with the Select button disabled.
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const GmSelectMissionCreate*>(createParam);
        ASSERT_MSG(create && create->missions, "createParam.list");
        ASSERT_MSG(create->foes && create->foeCount, "createParam.Count()");
        // The list comes from the server through the party window: missions
        // the game's table does not know, and repeats, are left out.
        for (uint32_t i = 0; i < create->missionCount; ++i) {
            const uint32_t mission = create->missions[i];
            // Zero is refused because the dialog uses it for the random entry. From 5, 0, 5,
            // MISSIONS, with 5 a known mission, only a single 5 stays.
            if (!mission || mission >= MISSIONS) {
                LogMsg(LOG_SEVERITY_ERROR, "Mission selection: mission %u is not in the game's table", mission);
                continue;
            }
            if (std::find(m_missionList.begin(), m_missionList.end(), mission) == m_missionList.end())
                m_missionList.push_back(mission);
        }
        CreateButton(GM_SELECT_MISSION_CHILD_SELECT, TEXT_SELECT);
        CreateButton(GM_SELECT_MISSION_CHILD_CANCEL, TEXT_CANCEL);
        // The list is the page of a view, so it is reached through CtlViewGetPage here and in
        // List(), not as a direct child.
        const CtlViewPageDesc page{0x18000, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(m_frameId, 0x20000, GM_SELECT_MISSION_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        const FrameId list = view ? CtlViewGetPage(view) : 0;
        if (list) {
            FrameAddClass(list, UiCtlBackgroundProc, 0);
            // The random entry stands first, and only when there is a mission to draw.
            if (!m_missionList.empty())
                AddItem(list, 0);
            for (uint32_t mission : m_missionList)
                AddItem(list, mission);
        }
        // The panel gets the dialog's own creation record and reads the foe options from it.
        FrameCreate(m_frameId, 0x100, GM_SELECT_MISSION_CHILD_FOES, GmSelectMissionFoeProc, createParam, nullptr);
        if (m_missionList.empty()) {
            LogMsg(LOG_SEVERITY_ERROR, "Mission selection: no mission of the list is known");
            // The disabled button also stops a double click on a row, since that path checks
            // FrameIsEnabled before it clicks.
            if (const FrameId select = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_SELECT))
                FrameEnable(select, 0);
        }
    }

    void CreateButton(int32_t code, uint32_t text) {
        const CtlBtnCreateParam param{TextEncodeId(text)};
        if (const FrameId button =
                FrameCreate(m_frameId, 0x20100, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr))
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_FLAG_MIN_WIDTH_100, 0);
    }

    // The mission goes in twice and both must agree: as the item's code, which Select reads back
    // as the selection, and as the creation value, which CMissionItem shows.
    static void AddItem(FrameId list, uint32_t mission) {
        const CtlFrameListItemDesc item{0, int32_t(mission), GmSelectMissionItemProc, mission};
        CtlFrameListAddItem(list, &item);
    }

    FrameId List() const {
        const FrameId view = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }

    // Settles the mission, asks the foe panel for its value, tells the parent and closes the
    // dialog. With no row selected or no known mission it returns without doing any of this.
    void Select() {
        int32_t code = 0;
        const FrameId list = List();
        if (!list || !CtlFrameListGetSelection(list, &code) || m_missionList.empty())
            return;
        uint32_t mission = uint32_t(code);
        // The random entry is settled only now: with missions 12, 40 and 7, a draw of 8 gives 8 %
        // 3 = 2 and so mission 7.
        if (mission == 0)
            mission = m_missionList[Random() % m_missionList.size()];
        const FrameId foes = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES);
        // Asked through a message, since the panel is a frame of its own; a missing panel counts
        // as value 0.
        const uint32_t value = foes ? CtlSendGet<uint32_t>(foes, GM_FOE_MSG_VALUE) : 0;
        const GmSelectMissionAnswer answer{mission, value};
        const FrameId self = m_frameId;
        // The answer is a local whose address travels in the notice, so the parent has to copy
        // what it needs before it returns.
        FrameNotifyParent(self, GM_SELECT_MISSION_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&answer), nullptr);
        // The parent may already have closed the dialog in its handler. The check uses the copied
        // id, as the object may be gone by then.
        if (FrameIsValid(self))
            FrameDestroy(self);
    }

    // Returns whether the dialog is gone.
    bool ChildNotify(const FrameNotifyMsg* notify) {
        if (!notify)
            return false;
        switch (notify->childCode) {
        case GM_SELECT_MISSION_CHILD_SELECT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                Select();
                return true;
            }
            return false;
        case GM_SELECT_MISSION_CHILD_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameDestroy(m_frameId);
                return true;
            }
            return false;
        case GM_SELECT_MISSION_CHILD_LIST:
            if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && notify->param) {
                // The list wraps a row's own notice: the param of the outer notice points to the
                // inner one, whose id tells what the row reported.
                const auto* item = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
                if (item->notifyId == GM_MISSION_ITEM_NOTIFY_CHOSEN)
                    if (const FrameId select = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_SELECT);
                        select && FrameIsEnabled(select)) {
                        // The click below comes back into ChildNotify as the Select button's
                        // notice and can destroy the dialog before CtlBtnClick returns. The saved
                        // id then tells the caller whether the object still exists.
                        const FrameId self = m_frameId;
                        CtlBtnClick(select);
                        return !FrameIsValid(self);
                    }
            } else if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_SELECTED) {
                // The param is handed on as the mission, so the foe panel names the row just
                // selected.
                if (const FrameId foes = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES))
                    CtlSendValue(foes, GM_FOE_MSG_SHOW_MISSION, notify->param);
            }
            return false;
        default:
            return false;
        }
    }

    // Built up from the bottom: the button row, then the foe panel, then the list with whatever
    // height is left. At 600 by 500 with buttons 30 high and the panel at 160, the list starts at
    // 190 and gets 310.
    void OnLayout(const FrameMsgSize* size) override {
        if (!size)
            return;
        const FrameId cancel = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_CANCEL);
        const FrameId select = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_SELECT);
        FrameSize cancelSize = Measured(cancel, size->width);
        FrameSize selectSize = Measured(select, size->width);
        // The minimum also holds for a missing button, which measures 0, so the Select button
        // keeps its place even without Cancel. At a width of 600 and both at 100, Cancel lies at
        // 500 and Select at 400.
        cancelSize.width = std::max(cancelSize.width, BUTTON_MIN_WIDTH);
        selectSize.width = std::max(selectSize.width, BUTTON_MIN_WIDTH);
        if (cancel)
            FrameSetRect(cancel, {size->width - cancelSize.width, 0}, cancelSize);
        if (select)
            FrameSetRect(select, {size->width - cancelSize.width - selectSize.width, 0}, selectSize);
        // The taller button sets the row's height, so the foe panel overlaps neither.
        const float buttons = std::max(cancelSize.height, selectSize.height);
        float foesHeight = 0;
        if (const FrameId foes = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES)) {
            foesHeight = Measured(foes, size->width).height;
            FrameSetRect(foes, {0, buttons}, {size->width, foesHeight});
        }
        if (const FrameId view = FrameGetChild(m_frameId, GM_SELECT_MISSION_CHILD_LIST))
            FrameSetRect(view, {0, buttons + foesHeight},
                         {size->width, std::max(0.0f, size->height - buttons - foesHeight)});
    }
};

// Reads the object from the frame's class slot and gives null while the slot or its content is
// empty. The cast is unchecked, so T must be the class that the calling procedure hands to
// UiCtlInstance.
template <class T>
T* ObjectOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<T*>(*hdr->param) : nullptr;
}

// Answers the class set-up message by naming the base procedure. The callers handle this message
// first and return, before they look for an object.
int32_t BaseInit(const FrameMsgHdr* hdr, void* msg, FrameProc base) {
    (void)hdr;
    static_cast<FrameClassInitMsg*>(msg)->baseProc = base;
    return 0;
}

}  // namespace

// Answers the panel's two own messages and leaves the rest to UiCtlInstance. While there is no
// object yet, these two go there as well.
int32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return BaseInit(hdr, msg, CtlDefProc);
    if (CFoePanel* panel = ObjectOf<CFoePanel>(hdr)) {
        switch (hdr->msgId) {
        case GM_FOE_MSG_VALUE:
            if (out)
                *static_cast<uint32_t*>(out) = panel->Value();
            return 1;
        case GM_FOE_MSG_SHOW_MISSION:
            // The mission travels in the message pointer itself, as CtlSendValue sends it, so the
            // pointer must not be followed.
            panel->ShowMission(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 1;
        default:
            break;
        }
    }
    return UiCtlInstance<CFoePanel>::Proc(hdr, msg, out);
}

// The selected look changes only when the list says so; a click merely reports to the list, which
// keeps the highlight in step with the real selection.
int32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return BaseInit(hdr, msg, CtlDefProc);
    if (CMissionItem* item = ObjectOf<CMissionItem>(hdr)) {
        switch (hdr->msgId) {
        case CTL_FRAME_LIST_ITEM_MSG_DESELECT:
            item->Highlight(HIGHLIGHT_MSG_SELECTED, 0);
            return 1;
        case CTL_FRAME_LIST_ITEM_MSG_SELECT:
            item->Highlight(HIGHLIGHT_MSG_SELECTED, 1);
            return 1;
        default:
            break;
        }
    }
    return UiCtlInstance<CMissionItem>::Proc(hdr, msg, out);
}

int32_t GmSelectMissionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return BaseInit(hdr, msg, CtlDefDlgProc);
    // Child notices are taken here, ahead of UiCtlInstance, because handling one may destroy the
    // dialog. On true the procedure returns at once and touches the object no more; otherwise the
    // notice goes on to the usual handling.
    if (CSelectMission* dialog = ObjectOf<CSelectMission>(hdr); dialog && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        if (dialog->ChildNotify(static_cast<const FrameNotifyMsg*>(msg)))
            return 1;
    }
    return UiCtlInstance<CSelectMission>::Proc(hdr, msg, out);
}
