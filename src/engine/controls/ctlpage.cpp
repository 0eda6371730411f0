// The page control. Pages and tabs are told apart by the sign of their
// child code; each child keeps, as its user data, the index of the skin
// class added to it so that a later metrics change can replace it.
#include "engine/controls/ctlpage.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Keeps a set of child pages with one tab button for each, shows one page at a time and places the
// tabs in a row, or in several. A page is added by message, which creates both children, skins
// them from the metrics and selects the first page. A tab click or a select message ends in the
// same Select, which swaps the shown page and the checked tab, while size and measure messages go
// to Layout and Measure. These share the current page code and the row count of the last layout,
// so a measure depends on the layout before it.
constexpr uint32_t PAGE_STYLES = FRAME_STYLE_SIZE_TO_PARENT | FRAME_STYLE_HIDDEN;
constexpr uint32_t TAB_STYLES = CTL_BTN_STYLE_ACT_ON_PRESS | FRAME_STYLE_RELAYOUT_PARENT;
// Marks a child that has no skin class yet. AddPage has to store it in both children before the
// first SetSkin, which would otherwise take the user data for a class index.
constexpr uint32_t NO_CLASS = std::numeric_limits<uint32_t>::max();
constexpr int32_t NO_PAGE = -1;

// A page with code n has its tab at ~n: 0 gives -1 and 3 gives -4. The complement is its own
// inverse and, unlike a minus sign, also gives page 0 a negative tab code.
bool IsBtnCode(int32_t code) { return code < 0; }

int32_t CodeOf(const void* msg) { return int32_t(reinterpret_cast<intptr_t>(msg)); }

// The width cap for a single row of tabs: the cap falls through the
// measured widths until the row fits, or to an even share of the row once
// that share is above the next width down. The share leaves room for the
// gap after each tab, as the fit test counts it: a share of the whole row
// would put the last tabs past the control's edge by the gaps.
float TabWidthCap(const std::vector<float>& widths, float gap, float available) {
    float cap = std::numeric_limits<float>::infinity();
    for (;;) {
        float total = 0;
        for (float width : widths)
            total += std::min(width, cap) + gap;
        if (total <= available)
            return cap;
        // Only widths strictly below the cap count, so each round either returns or lowers the cap
        // to a smaller measured width, and the loop ends even when several tabs are equally wide.
        float next = 0;
        for (float width : widths)
            if (width < cap)
                next = std::max(next, width);
        float share = std::max(0.0f, available / float(widths.size()) - gap);
        // With no width left below the cap (a row too narrow even for its
        // gaps) the cap could fall no further: the share is the answer.
        if (share > next || next <= 0)
            return share;
        cap = next;
    }
}

// Holds the state of one page control. OnMsg is the way in for messages and tab clicks alike, and
// the helpers find the children through the frame tree each time instead of keeping their own
// lists.
class CPage : public CtlInstance {
public:
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

private:
    // Takes a page code, not a tab code, and requires the tab to exist.
    FrameId Tab(int32_t pageCode) const {
        ASSERT_MSG(!IsBtnCode(pageCode), "!IsBtnCode(pageCode)");
        FrameId tab = FrameGetChild(m_frameId, ~pageCode);
        ASSERT_MSG(tab, "btnFrame");
        return tab;
    }

    // Returns the ids as a separate list, so callers can reskin, show or move the children without
    // walking the tree at the same time.
    std::vector<FrameId> Children(bool tabs) const {
        std::vector<FrameId> found;
        for (FrameId id = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); id;
             id = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, id))
            if (IsBtnCode(FrameGetCode(id)) == tabs)
                found.push_back(id);
        return found;
    }

    // The tab row is left out while at most one tab exists under the
    // hide-single-tab style.
    bool TabRowHidden() const {
        // Counts the tabs that exist, not those shown. The first tab is hidden under this style
        // but still counts, so a second one brings the total to two and the row appears.
        return FrameTestStyles(m_frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && Children(true).size() < 2;
    }

    CtlPageMetrics Metrics() {
        CtlPageMetrics metrics{};
        // Sent to the control's own frame and not answered directly, so that a class layered on
        // the frame can give other metrics. The message word tells it whether the tab row is left
        // out.
        FrameSendMsg(m_frameId, CTL_PAGE_MSG_GET_METRICS, CtlWord(TabRowHidden()), &metrics);
        return metrics;
    }

    // The first class given is added and its index kept; a later one replaces it at that index, so
    // repeated calls do not stack classes. A null class leaves the child as it is.
    static void SetSkin(FrameId child, FrameProc proc) {
        uint32_t index = FrameGetUserData(child);
        if (index != NO_CLASS && proc)
            FrameSetClass(child, index, proc, 0);
        else if (proc)
            FrameSetUserData(child, FrameAddClass(child, proc, 0));
    }

    FrameId AddPage(const CtlPageDesc* desc) {
        const FrameId frameId = m_frameId;
        int32_t pageCode = int32_t(desc->pageCode);
        ASSERT_MSG(!IsBtnCode(pageCode), "!IsBtnCode(pageCode)");
        FrameId page = FrameCreate(frameId, uint32_t(desc->pageStyles) | PAGE_STYLES, pageCode, desc->pageProc,
                                   desc->pageCreateParam, nullptr);
        FrameId tab = FrameCreate(frameId, TAB_STYLES, ~pageCode, CtlBtnProc, desc->tabCreateParam, nullptr);
        // Tabs that are not selected have priority -1 and the selected one has 1. Select moves
        // both whenever the page changes.
        FrameSetPriority(tab, -1);
        FrameSetUserData(page, NO_CLASS);
        FrameSetUserData(tab, NO_CLASS);
        // Asked for after the new tab exists, so that TabRowHidden counts it: under the hide style
        // the first page gets the metrics of a hidden row and the second those of a full one.
        CtlPageMetrics metrics = Metrics();
        SetSkin(tab, metrics.tabClass);
        SetSkin(page, metrics.pageClass);
        // The first page becomes current without telling the parent. Select needs both children in
        // place, and the tab is hidden only afterwards.
        if (m_current == NO_PAGE) {
            Select(pageCode, false);
            if (FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB))
                FrameShow(tab, 0);
        } else if (FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB)) {
            // The tab row appears: every child takes the skin of a full row.
            for (FrameId child : Children(false))
                SetSkin(child, metrics.pageClass);
            // This runs for every page after the first, and also shows the first tab again, which
            // was hidden when it stood alone.
            for (FrameId child : Children(true)) {
                SetSkin(child, metrics.tabClass);
                FrameShow(child, 1);
            }
        }
        FrameInvalidate(frameId);
        FrameInvalidateLayout(frameId);
        return page;
    }

    void Select(int32_t code, bool notify) {
        ASSERT_MSG(!IsBtnCode(code), "!IsBtnCode(code)");
        // Selecting the current page again does nothing, so a second click on its tab sends no
        // notification.
        if (code == m_current)
            return;
        const FrameId frameId = m_frameId;
        FrameId page = FrameGetChild(frameId, code);
        ASSERT_MSG(page, "itemFrame");
        // Nothing needs to be hidden or unchecked when the first page is selected.
        if (m_current != NO_PAGE) {
            FrameShow(FrameGetChild(frameId, m_current), 0);
            FrameId oldTab = Tab(m_current);
            CtlBtnSetChecked(oldTab, 0);
            FrameSetPriority(oldTab, -1);
        }
        FrameShow(page, 1);
        FrameId tab = Tab(code);
        CtlBtnSetChecked(tab, 1);
        FrameSetPriority(tab, 1);
        FrameInvalidate(frameId);
        FrameInvalidateLayout(frameId);
        // Only under the fit styles does the measure depend on which page is current; otherwise a
        // new selection needs just a new layout.
        if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT | CTL_PAGE_STYLE_FIT_CURRENT_WIDTH))
            FrameInvalidateSize(frameId);
        // Stored before the parent is told, so a parent that asks for the current page while
        // handling the notification gets the new one.
        m_current = code;
        if (notify)
            FrameNotifyParent(frameId, CTL_PAGE_NOTIFY_SELECTED, uintptr_t(intptr_t(code)), nullptr);
    }

    void OnChildNotify(const FrameNotifyMsg* note) {
        if (note->notifyId < FRAME_NOTIFY_EX)
            return;
        // Of a tab's notifications only the click has an effect, and the rest end here. The
        // complement turns the tab's code back into its page's.
        if (IsBtnCode(note->childCode)) {
            if (note->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Select(~note->childCode, true);
            return;
        }
        // The wrapper lives on the stack and is valid only during the call. The page's own out
        // pointer is handed on, so the parent can answer the page directly.
        CtlPageNotify page{note->childCode, note->notifyId, note->param};
        FrameNotifyParent(m_frameId, CTL_PAGE_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(&page), note->out);
    }

    void Layout(float width, float height) {
        std::vector<FrameId> pages = Children(false);
        // Pages that are not shown get the rectangle too, so a later Select finds them already
        // placed.
        if (TabRowHidden()) {
            for (FrameId page : pages)
                FrameSetRect(page, {0, 0}, {width, height});
            return;
        }
        CtlPageMetrics metrics = Metrics();
        std::vector<FrameId> tabs;
        std::vector<float> widths;
        for (FrameId tab : Children(true)) {
            // A hidden tab takes no width and no gap.
            if (!FrameIsShown(tab))
                continue;
            FrameSize size{};
            FrameMeasure(&size, tab, {0, 0});
            tabs.push_back(tab);
            widths.push_back(size.width);
        }
        const bool multiRow = FrameTestStyles(m_frameId, CTL_PAGE_STYLE_MULTI_ROW);
        // Tabs in several rows wrap instead of shrinking, so their cap stays infinite.
        float cap = std::numeric_limits<float>::infinity();
        if (!multiRow && !tabs.empty())
            cap = TabWidthCap(widths, metrics.tabGap, std::max(0.0f, width - metrics.leftInset));
        float x = metrics.leftInset;
        // The first row lies at the largest y and further rows move towards the page. With a
        // height of 200, tabs of 20 and two rows, y goes from 180 to 160, and the page gets 160
        // less the page gap.
        float y = height - metrics.tabHeight;
        uint32_t rows = tabs.empty() ? 0 : 1;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The minimum is applied last and wins over the cap: a cap of 30 with a minimum of 40
            // gives 40.
            float tabWidth = std::max(std::min(widths[i], cap), metrics.minTabWidth);
            // The test against the left inset keeps a tab wider than the whole row in place as the
            // first of its row; wrapping it would leave an empty row behind.
            if (multiRow && x > metrics.leftInset && x + tabWidth + metrics.tabGap > width) {
                x = metrics.leftInset;
                y -= metrics.tabHeight;
                ++rows;
            }
            FrameSetRect(tabs[i], {x, y}, {tabWidth, metrics.tabHeight});
            x += tabWidth + metrics.tabGap;
        }
        float pageHeight = std::max(0.0f, y - metrics.pageGap);
        for (FrameId page : pages)
            FrameSetRect(page, {0, 0}, {width, pageHeight});
        // Only a change of rows changes the measure; asking again for the
        // same rows would lay the control out without end.
        if (multiRow && rows != m_rows)
            FrameInvalidateSize(m_frameId);
        m_rows = rows;
    }

    void Measure(const FrameMsgMeasure* measure) {
        FrameSize desired{0, 0};
        FrameSize current{0, 0};
        // Every page is measured, shown or not, so the size normally stays the same when the
        // selection changes. Pages of 100 by 50 and 80 by 120 give 100 by 120; fitting the height
        // to the first gives 100 by 50.
        for (FrameId page : Children(false)) {
            FrameSize size{};
            FrameMeasure(&size, page, {measure->width, measure->height});
            desired.width = std::max(desired.width, size.width);
            desired.height = std::max(desired.height, size.height);
            if (FrameGetCode(page) == m_current)
                current = size;
        }
        if (FrameTestStyles(m_frameId, CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT))
            desired.height = current.height;
        if (FrameTestStyles(m_frameId, CTL_PAGE_STYLE_FIT_CURRENT_WIDTH))
            desired.width = current.width;
        if (!TabRowHidden()) {
            float tabHeight = Metrics().tabHeight;
            // The rows come from the last layout, and before any layout one row is assumed. Three
            // rows of 20 add 40 here and 20 below.
            if (FrameTestStyles(m_frameId, CTL_PAGE_STYLE_MULTI_ROW) && m_rows > 1)
                desired.height += float(m_rows - 1) * tabHeight;
            desired.height += tabHeight;
        }
        *measure->size = desired;
    }

    // Holds a page code, never a tab code. NO_PAGE has the same number as the tab code of page 0,
    // but page codes are not negative, so the two cannot be confused.
    int32_t m_current = NO_PAGE;
    uint32_t m_rows = 0;
};

int32_t CPage::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    switch (hdr->msgId) {
    case CTL_PAGE_MSG_ADD_PAGE: {
        FrameId page = AddPage(static_cast<const CtlPageDesc*>(msg));
        // The caller may leave out the result here, unlike with the queries below, which assert
        // it.
        if (out)
            *static_cast<FrameId*>(out) = page;
        break;
    }
    case CTL_PAGE_MSG_DISABLE_PAGE:
    case CTL_PAGE_MSG_ENABLE_PAGE:
        // Only the tab is enabled or disabled. Select does not look at this, so a select message
        // can still open a page whose tab is disabled.
        FrameEnable(Tab(CodeOf(msg)), hdr->msgId == CTL_PAGE_MSG_ENABLE_PAGE);
        break;
    case CTL_PAGE_MSG_GET_CURRENT:
        ASSERT_MSG(out, "code");
        *static_cast<int32_t*>(out) = m_current;
        break;
    case CTL_PAGE_MSG_GET_PAGE_FRAME:
        ASSERT_MSG(out, "itemFrame");
        ASSERT_MSG(!IsBtnCode(CodeOf(msg)), "!IsBtnCode(code)");
        *static_cast<FrameId*>(out) = FrameGetChild(m_frameId, CodeOf(msg));
        break;
    case CTL_PAGE_MSG_GET_PAGE_CODE:
        ASSERT_MSG(out, "pageCode");
        // Takes a tab's code and gives its page's, for example -4 gives 3.
        ASSERT_MSG(IsBtnCode(CodeOf(msg)), "IsBtnCode(btnCode)");
        *static_cast<int32_t*>(out) = ~CodeOf(msg);
        break;
    case CTL_PAGE_MSG_IS_PAGE_ENABLED:
        ASSERT_MSG(out, "isEnabled");
        *static_cast<uint32_t*>(out) = FrameIsEnabled(Tab(CodeOf(msg)));
        break;
    case CTL_PAGE_MSG_SELECT:
        // A selection by message is not reported to the parent, while a click on a tab is.
        Select(CodeOf(msg), false);
        break;
    // The default answer, used when no class above has given its own. The values are positional
    // and have to follow the field order of CtlPageMetrics.
    case CTL_PAGE_MSG_GET_METRICS:
        *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // Only the extended notifications are taken and stopped here; lower ids leave passOn
        // alone.
        if (note->notifyId >= FRAME_NOTIFY_EX) {
            OnChildNotify(note);
            *passOn = false;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        Layout(size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE:
        Measure(static_cast<const FrameMsgMeasure*>(msg));
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int32_t CtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CPage, CtlDefProc>(hdr, msg, out);
}

FrameId CtlPageAddPage(FrameId frameId, const CtlPageDesc* desc) {
    FrameId page = 0;
    // The cast only satisfies the message signature, since the handler reads the description as
    // const. The page id starts at 0, which is what the caller gets if nothing answers.
    FrameSendMsg(frameId, CTL_PAGE_MSG_ADD_PAGE, const_cast<CtlPageDesc*>(desc), &page);
    return page;
}
