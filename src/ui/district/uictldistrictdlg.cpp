// The district selection dialog: region, language and district lists with
// OK and Cancel. Every change of selection is told to the parent, which
// shows the district in its own list.
#include "ui/district/uictldistrict.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/text/text.h"
#include "ui/account/uiaccount.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OK_STYLES = 0x24300;
constexpr uint32_t CANCEL_STYLES = 0x22300;
constexpr uint32_t LIST_STYLES = 0x300;
constexpr float LIST_HEIGHT = 150.0f;
constexpr uint32_t TEXT_TRAVEL = 687;
constexpr uint32_t TEXT_OK = 35;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_ANY_DISTRICT = 68155;
constexpr uint32_t TEXT_NUMBERED_DISTRICT = 68157;
constexpr uint32_t TEXT_INTERNATIONAL_LANGUAGE = 3;
constexpr uint32_t PLACE_BUTTON = 137;
constexpr uint32_t PLACE_COLUMN = 152;
constexpr uint32_t PLACE_REST = 48;
constexpr uint32_t INSET_EDGE = 1;
// Stands for "nothing selected" in values read from the lists. Being the largest uint32_t, it also
// fails any "less than count" range test.
constexpr uint32_t NONE = uint32_t(-1);

// The three lists hold the current choice themselves: Selected() rebuilds a UiDistrict from them
// whenever it is needed, and no copy is stored. The lists depend on one another in the order
// regions, languages, instances, because filling one reads what is selected in those before it.
// Code that refills several must keep that order and finish with UpdateEnabled().
class CDistrictDialog : public CUiFrame {
public:
    // Children are not stored as members; the other methods find them again by child code through
    // Child() and accept that one may be missing. The lists start empty and get their entries when
    // Set() runs.
    void OnCreate(uintptr_t) override {
        const bool travel = FrameTestStyles(m_frameId, UI_DISTRICT_DLG_STYLE_TRAVEL);
        Button(UI_DISTRICT_DLG_CHILD_OK, OK_STYLES, travel ? TEXT_TRAVEL : TEXT_OK);
        Button(UI_DISTRICT_DLG_CHILD_CANCEL, CANCEL_STYLES, TEXT_CANCEL);
        for (int32_t code : {UI_DISTRICT_DLG_CHILD_INSTANCES, UI_DISTRICT_DLG_CHILD_LANGUAGES,
                             UI_DISTRICT_DLG_CHILD_REGIONS}) {
            const FrameId list = FrameCreate(m_frameId, LIST_STYLES, code, UiCtlDropListProc, 0, nullptr);
            if (list && code == UI_DISTRICT_DLG_CHILD_INSTANCES)
                CtlDropListSetListHeight(list, LIST_HEIGHT);
        }
        // Without this subscription the reply that CountsArrived() waits for would not be asked
        // for, and the lists would stay disabled after InstancesOpened() set the waiting flag.
        FrameSubscribeMsg(m_frameId, UI_MSG_DISTRICT_COUNTS);
    }

    void OnChildNotify(const FrameNotifyMsg* notify) override {
        switch (notify->childCode) {
        case UI_DISTRICT_DLG_CHILD_OK:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Finish(true);
            break;
        case UI_DISTRICT_DLG_CHILD_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Finish(false);
            break;
        case UI_DISTRICT_DLG_CHILD_INSTANCES:
        case UI_DISTRICT_DLG_CHILD_LANGUAGES:
        case UI_DISTRICT_DLG_CHILD_REGIONS:
            // Opening matters for the instance list alone, since its entries may need counts that
            // have not been fetched yet. A selection in any of the three lists takes the same
            // path.
            if (notify->notifyId == CTL_DROP_LIST_NOTIFY_OPENED && notify->childCode == UI_DISTRICT_DLG_CHILD_INSTANCES)
                InstancesOpened();
            else if (notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION)
                SelectionChanged(notify->childCode);
            break;
        default:
            break;
        }
    }

    // Besides reporting a size, this records the column widths that OnLayout() uses later, so a
    // measure has to come before a useful layout.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        float tallestList = 0;
        for (int32_t code : {UI_DISTRICT_DLG_CHILD_INSTANCES, UI_DISTRICT_DLG_CHILD_LANGUAGES,
                             UI_DISTRICT_DLG_CHILD_REGIONS}) {
            const FrameId list = Child(code);
            if (!list)
                continue;
            FrameSize size{};
            FrameMeasure(&size, list, {0, 0});
            float& column = Column(code);
            // A column grows but never shrinks, so the dialog does not jump when a refill leaves
            // shorter texts. A column at 120 that now measures 90 stays at 120.
            column = std::max(column, size.width);
            tallestList = std::max(tallestList, size.height);
        }
        FrameSize ok{}, cancel{};
        if (const FrameId button = Child(UI_DISTRICT_DLG_CHILD_OK))
            FrameMeasure(&ok, button, {0, 0});
        if (const FrameId button = Child(UI_DISTRICT_DLG_CHILD_CANCEL))
            FrameMeasure(&cancel, button, {0, 0});
        // The lists share one row and the buttons another, so the wider row decides. Columns of
        // 120, 100 and 140 against two buttons of 100 give max(360, 200) = 360. The language
        // column counts even while its list is hidden, which keeps the width the same when the
        // region changes.
        measure->size->width = std::max(m_instanceWidth + m_languageWidth + m_regionWidth, ok.width + cancel.width);
        measure->size->height = tallestList + std::max(ok.height, cancel.height);
    }

    void OnLayout(const FrameMsgSize* layout) override {
        FrameRect rect{0, 0, layout->width, layout->height};
        // The buttons take their row along the bottom edge; what their
        // placement leaves beside them is not room for the lists, which get
        // the whole width above that row.
        FrameRect buttons = rect;
        FrameMarginsParams cancel, ok;
        // Both placements work on the same remaining rectangle, so Cancel takes its place first
        // and OK is placed in what is left.
        if (const FrameId button = Child(UI_DISTRICT_DLG_CHILD_CANCEL))
            FramePlaceMargins(button, PLACE_BUTTON, &buttons, &cancel);
        if (const FrameId button = Child(UI_DISTRICT_DLG_CHILD_OK))
            FramePlaceMargins(button, PLACE_BUTTON, &buttons, &ok);
        // Takes the height of the taller button off the untouched rectangle, so the lists are laid
        // out above the button row.
        FrameMarginsInset(std::max(cancel.outHeight, ok.outHeight), INSET_EDGE, &rect);
        if (const FrameId list = Child(UI_DISTRICT_DLG_CHILD_INSTANCES))
            PlaceColumn(list, m_instanceWidth, &rect);
        // A hidden language list must not use up its column; skipping it leaves that width to the
        // region list, which is placed last and takes the rest.
        if (const FrameId list = Child(UI_DISTRICT_DLG_CHILD_LANGUAGES); list && FrameIsShown(list))
            PlaceColumn(list, m_languageWidth, &rect);
        if (const FrameId list = Child(UI_DISTRICT_DLG_CHILD_REGIONS))
            FramePlaceMargins(list, PLACE_REST, &rect, nullptr);
    }

    // The mission and both fallbacks are stored first because the fill methods below read them.
    // The lists are then filled in order of dependence, and visibility and enabling come last
    // because they look at the finished lists.
    void Set(const UiDistrict& district) {
        m_mission = district.mission;
        m_fallbackTerritory = district.territory;
        const uint32_t fixed = UiDistrictTerritoryFixedLanguage(district.territory);
        // A language fixed by the territory wins over the one in the district. If the territory
        // fixes 2 and the district says 5, the dialog works with 2.
        m_fallbackLanguage = fixed != UI_DISTRICT_LANGUAGE_NONE ? fixed : district.language;
        FillRegions(UiDistrictTerritoryRegion(district.territory));
        FillLanguages(fixed != UI_DISTRICT_LANGUAGE_NONE ? fixed : district.language);
        FillInstances(district.instance);
        ShowLanguages();
        UpdateEnabled();
    }

    // Accepts a reply only while one is awaited and only for the mission and territory now
    // selected. Anything else is dropped and the wait goes on.
    void CountsArrived(const UiMsgDistrictCounts* counts) {
        if (!m_waitingForCounts || !counts || counts->mission != m_mission)
            return;
        const UiDistrict selected = Selected();
        if (int32_t(counts->territory) != selected.territory)
            return;
        // The flag has to be cleared before UpdateEnabled(), which keeps all lists disabled while
        // it is set. Passing 0 as the extra instance lets the fill keep the earlier selection if
        // it is still listed.
        m_waitingForCounts = false;
        FillInstances(0);
        UpdateEnabled();
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

    float& Column(int32_t code) {
        if (code == UI_DISTRICT_DLG_CHILD_INSTANCES)
            return m_instanceWidth;
        if (code == UI_DISTRICT_DLG_CHILD_LANGUAGES)
            return m_languageWidth;
        return m_regionWidth;
    }

    void Button(int32_t code, uint32_t styles, uint32_t textId) {
        // The parameter block lives on the stack and is passed by address, so it has to outlive
        // the FrameCreate() call but nothing more.
        const CtlBtnCreateParam param{TextEncodeId(textId)};
        const FrameId button =
            FrameCreate(m_frameId, styles, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), nullptr);
        if (button)
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_FLAG_MIN_WIDTH_100, 0);
    }

    static void PlaceColumn(FrameId list, float width, FrameRect* rect) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::INPUT_WIDTH;
        params.width = width;
        FramePlaceMargins(list, PLACE_COLUMN, rect, &params);
    }

    // Returns the item data of the selected entry, not its index. A missing list, an empty one or
    // a selection index at or beyond the count all give NONE.
    static uint32_t SelectedValue(FrameId list) {
        if (!list)
            return NONE;
        const uint32_t selection = CtlDropListGetSelection(list);
        return selection < CtlDropListGetCount(list) ? CtlDropListGetItemData(list, selection) : NONE;
    }

    // Selects the first entry carrying the value. On false the selection is left as it was, so
    // callers can chain several candidates with || in order of preference.
    static bool SelectValue(FrameId list, uint32_t value) {
        const uint32_t count = list ? CtlDropListGetCount(list) : 0;
        for (uint32_t index = 0; index < count; ++index)
            if (CtlDropListGetItemData(list, index) == value) {
                CtlDropListSetSelection(list, index);
                return true;
            }
        return false;
    }

    // Turns NONE, or any other value out of range, into UI_DISTRICT_REGIONS, one past the last
    // valid region.
    uint32_t SelectedRegion() const {
        const uint32_t region = SelectedValue(Child(UI_DISTRICT_DLG_CHILD_REGIONS));
        return region < UI_DISTRICT_REGIONS ? region : UI_DISTRICT_REGIONS;
    }

    UiDistrict Selected() const {
        const uint32_t language = SelectedValue(Child(UI_DISTRICT_DLG_CHILD_LANGUAGES));
        return UiDistrictFromSelection(m_mission, SelectedRegion(),
                                       language == NONE ? UI_DISTRICT_LANGUAGE_NONE : language,
                                       SelectedValue(Child(UI_DISTRICT_DLG_CHILD_INSTANCES)));
    }

    static bool Complete(const UiDistrict& district) {
        return district.mission != UI_DISTRICT_MISSION_NONE && district.territory != UI_DISTRICT_TERRITORY_NONE &&
               district.language != UI_DISTRICT_LANGUAGE_NONE && district.instance != UI_DISTRICT_INSTANCE_NONE;
    }

    // Must run before the other fills. The candidates are tried in order: the wanted region, the
    // one selected before the refill, the region of the current territory, and then the first
    // entry.
    void FillRegions(uint32_t wanted) {
        const FrameId list = Child(UI_DISTRICT_DLG_CHILD_REGIONS);
        if (!list)
            return;
        // Has to be read before the list is emptied, or the earlier choice would be lost.
        const uint32_t before = SelectedValue(list);
        CtlDropListRemoveAll(list);
        for (uint32_t region : UiDistrictDialogRegions(m_fallbackTerritory))
            CtlDropListAddCodedItem(list, TextEncodeId(UiDistrictRegionTextId(region)), region);
        if (SelectValue(list, wanted) || SelectValue(list, before))
            return;
        if (SelectValue(list, UiDistrictTerritoryRegion(UiDistrictGetServices().currentTerritory())))
            return;
        // The current connection's territory is not among the listed ones
        // (a server value): the first listed region stands in.
        if (CtlDropListGetCount(list))
            CtlDropListSetSelection(list, 0);
    }

    // Uses the region selected at this moment, so the region list must already be filled. The
    // wanted language comes first, then the earlier one, then the first entry.
    void FillLanguages(uint32_t wanted) {
        const FrameId list = Child(UI_DISTRICT_DLG_CHILD_LANGUAGES);
        if (!list)
            return;
        const uint32_t before = SelectedValue(list);
        const uint32_t region = SelectedRegion();
        CtlDropListRemoveAll(list);
        const std::vector<uint32_t> languages = UiDistrictDialogLanguages(region, m_fallbackLanguage);
        for (uint32_t language : languages) {
            // In the international region every entry shows the same text; the entries differ only
            // in the language they carry as item data.
            if (region == UI_DISTRICT_REGION_INTERNATIONAL) {
                CtlDropListAddCodedItem(list, TextEncodeId(TEXT_INTERNATIONAL_LANGUAGE), language);
                continue;
            }
            const TextStringId name = LangGetNameStringId(language);
            CtlDropListAddCodedItem(list, TextEncodeId(name == TEXT_STRING_NONE ? TEXT_INTERNATIONAL_LANGUAGE : name),
                                    language);
        }
        if (!SelectValue(list, wanted) && !SelectValue(list, before) && CtlDropListGetCount(list))
            CtlDropListSetSelection(list, 0);
    }

    // An extra of 0 means no particular instance is asked for. Any other value is handed to the
    // list builder and then preferred for selection.
    void FillInstances(uint32_t extra) {
        const FrameId list = Child(UI_DISTRICT_DLG_CHILD_INSTANCES);
        if (!list)
            return;
        const uint32_t before = SelectedValue(list);
        // Taken before the list is emptied, together with the earlier value. If it has no
        // territory or language, the list stays empty and UpdateEnabled() disables it.
        const UiDistrict selected = Selected();
        CtlDropListRemoveAll(list);
        if (selected.territory == UI_DISTRICT_TERRITORY_NONE || selected.language == UI_DISTRICT_LANGUAGE_NONE)
            return;
        for (uint32_t instance :
             UiDistrictDialogInstances(m_mission, selected.territory, selected.language, extra)) {
            if (instance == UI_DISTRICT_INSTANCE_ANY)
                CtlDropListAddCodedItem(list, TextEncodeId(TEXT_ANY_DISTRICT), instance);
            else
                CtlDropListAddCodedItem(list, TextEncode(TEXT_NUMBERED_DISTRICT, TEXT_PARAM_NUMBER_FIRST, instance, 0),
                                        instance);
        }
        // With extra 0 and 3 selected before, 3 is kept if still listed, otherwise the "any" entry
        // is tried. With a nonzero extra the earlier value is not considered.
        if (!SelectValue(list, extra ? extra : before))
            SelectValue(list, UI_DISTRICT_INSTANCE_ANY);
    }

    // The international region hides the language list, but the list stays filled and Selected()
    // still reads its language. The layout is invalidated only on a real change, because
    // OnLayout() shares out the width differently when the list is hidden.
    void ShowLanguages() {
        const FrameId list = Child(UI_DISTRICT_DLG_CHILD_LANGUAGES);
        if (!list)
            return;
        const uint32_t show = SelectedRegion() != UI_DISTRICT_REGION_INTERNATIONAL ? 1 : 0;
        if ((FrameIsShown(list) ? 1u : 0u) == show)
            return;
        FrameShow(list, show);
        FrameInvalidateLayout(m_frameId);
    }

    // A list with fewer than two entries offers no choice and is disabled. While counts are
    // awaited all three are disabled, so the user cannot move away from the territory the reply is
    // for.
    void UpdateEnabled() {
        for (int32_t code : {UI_DISTRICT_DLG_CHILD_INSTANCES, UI_DISTRICT_DLG_CHILD_LANGUAGES,
                             UI_DISTRICT_DLG_CHILD_REGIONS})
            if (const FrameId list = Child(code))
                FrameEnable(list, !m_waitingForCounts && CtlDropListGetCount(list) >= 2 ? 1 : 0);
    }

    void InstancesOpened() {
        if (m_waitingForCounts)
            return;
        const UiDistrict selected = Selected();
        if (selected.territory == UI_DISTRICT_TERRITORY_NONE)
            return;
        const UiDistrictServices& s = UiDistrictGetServices();
        const uint32_t territory = uint32_t(selected.territory);
        // Read before the request, since requesting may itself change the status. With counts
        // already known the request merely refreshes them and the list stays open.
        const bool known = s.countsStatus(m_mission, territory) != UI_DISTRICT_COUNTS_NONE;
        s.requestCounts(m_mission, territory);
        if (known)
            return;
        // The entries cannot be trusted to be complete without counts, so the list is closed until
        // CountsArrived() refills it.
        if (const FrameId list = Child(UI_DISTRICT_DLG_CHILD_INSTANCES))
            CtlDropListClose(list);
        m_waitingForCounts = true;
        UpdateEnabled();
    }

    // A change refills just the lists that depend on it: a region refills languages and instances,
    // a language refills instances, an instance refills nothing. The parent hears of it only after
    // that, and only if the result is complete.
    void SelectionChanged(int32_t code) {
        if (code == UI_DISTRICT_DLG_CHILD_REGIONS) {
            FillLanguages(UI_DISTRICT_LANGUAGE_NONE);
            FillInstances(0);
            ShowLanguages();
        } else if (code == UI_DISTRICT_DLG_CHILD_LANGUAGES) {
            FillInstances(0);
        }
        UpdateEnabled();
        UiDistrict selected = Selected();
        if (!Complete(selected))
            return;
        // The district is a local variable, so the parent must copy what it wants to keep past the
        // notification.
        FrameNotifyParent(m_frameId, UI_DISTRICT_DLG_NOTIFY_CHANGED, reinterpret_cast<uintptr_t>(&selected), nullptr);
    }

    void Finish(bool chosen) {
        // The parent may destroy this dialog while handling the notification, after which
        // m_frameId must not be read. The local copy lets the validity check below work without
        // touching the object.
        const FrameId self = m_frameId;
        if (chosen) {
            UiDistrict selected = Selected();
            // A choice the lists could not complete (a territory the tables
            // do not know) is not sent anywhere.
            if (!Complete(selected)) {
                LogMsg(LOG_SEVERITY_WARNING, "Ui: the district dialog's choice is incomplete");
                // Returning here leaves the dialog open, so the user can choose again or cancel.
                return;
            }
            FrameNotifyParent(self, UI_DISTRICT_DLG_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&selected), nullptr);
        } else {
            FrameNotifyParent(self, UI_DISTRICT_DLG_NOTIFY_CANCELLED, 0, nullptr);
        }
        if (FrameIsValid(self))
            FrameDestroy(self);
    }

    uint32_t m_mission = UI_DISTRICT_MISSION_NONE;
    // The territory and language last given to Set(), not the current selection. They are passed
    // to the functions that build the region and language entries.
    int32_t m_fallbackTerritory = UI_DISTRICT_TERRITORY_NONE;
    uint32_t m_fallbackLanguage = UI_DISTRICT_LANGUAGE_NONE;
    // Widest measured size of each column so far, written by OnMeasure(). The region width counts
    // only towards the measured total, as that list takes whatever the layout leaves.
    float m_instanceWidth = 0;
    float m_languageWidth = 0;
    float m_regionWidth = 0;
    // Set when the instance list is opened without known counts and cleared by the matching reply.
    // While it is set, opening the list again sends no second request.
    bool m_waitingForCounts = false;
};

}  // namespace

// Handles class setup and the two district messages itself and returns at once; everything else
// goes to Inst::Proc. A set message without a district is ignored here, while CountsArrived()
// checks its own pointer.
int32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    using Inst = UiCtlInstance<CDistrictDialog>;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlDlgProc);
        static_cast<FrameClassInitMsg*>(msg)->baseFlags = UI_DLG_FLAG_THIN;
        return 0;
    case UI_DISTRICT_MSG_SET:
        if (msg)
            Inst::Ptr(hdr)->Set(*static_cast<const UiDistrict*>(msg));
        return 0;
    case UI_MSG_DISTRICT_COUNTS:
        Inst::Ptr(hdr)->CountsArrived(static_cast<const UiMsgDistrictCounts*>(msg));
        return 0;
    default:
        break;
    }
    return Inst::Proc(hdr, msg, out);
}
