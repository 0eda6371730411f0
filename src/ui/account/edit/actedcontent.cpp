// The account content list: two headed lists filled from the account's
// features and purchases, a store or billing text by the kind of account,
// and for a timed-play account the play-time entries the login server
// sends back (client event 25), read only as far as the record reaches.
#include "ui/account/edit/actedit.h"

#include "core/error/error.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "game/const/timetext.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "ui/account/elements/actelements.h"
#include "ui/account/screens/actscreens.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/shell/uiapi.h"

#include <algorithm>

namespace {

// Fills a frame with two headed lists of what an account holds and one linked text below them.
// Creation reads the account through a replaceable table of calls, has ActContentBuild turn it
// into entries and adds one item per entry. If the build asks for play time, the frame subscribes
// to posted messages, sends one request and puts the reply's entries behind those already shown.
// Two members tie creation to the reply: m_majorShown, the major entries on screen, and
// m_subscribed, which lets a single reply in.
constexpr uint32_t TEXT_MAJOR = 126;
constexpr uint32_t TEXT_MINOR = 127;
constexpr uint32_t TEXT_STORE = 53716;
constexpr uint32_t TEXT_BILLING = 59769;
constexpr uint32_t URL_BILLING = 31;
constexpr uint32_t HEADING_TEXT_STYLE = 8;
constexpr uint32_t LIST_STYLES = 0x20000;
constexpr float ENTRY_MARGIN = 3;
constexpr float ENTRY_HEIGHT = 20;
constexpr uint32_t CONTENT_BANNER_STYLE = 1;

ActEditServices s_services{};

}  // namespace

// Works on a copy, so the installed table keeps its nulls and they are filled anew on each call. A
// table that sets only accountKind has that one call replaced and the other six real.
ActEditServices ActEditGetServices() {
    ActEditServices s = s_services;
    if (!s.homeRegion)
        s.homeRegion = GcGetHomeRegion;
    // The real call takes an argument and the table's member takes none; a lambda without captures
    // converts to the plain function pointer needed.
    if (!s.accessA)
        s.accessA = [] { return GcGetAccountAccessWordsA(0); };
    if (!s.accessB)
        s.accessB = [] { return GcGetAccountAccessWordsB(0); };
    if (!s.accountKind)
        s.accountKind = GcGetAccountType;
    if (!s.purchaseCount)
        s.purchaseCount = GcGetPurchaseCount;
    if (!s.requestContent)
        s.requestContent = GcGetAccountContent;
    if (!s.openUrlById)
        s.openUrlById = UiOpenUrlById;
    return s;
}

namespace {

// The user pointer is the m_services that Account() passes, so it must still be good whenever a
// count is asked for.
uint32_t PurchaseCount(uint32_t productId, void* user) {
    return static_cast<const ActEditServices*>(user)->purchaseCount(productId);
}

// The entry's coded text: its number, then its coded argument or its time.
const char16_t* EntryText(const ActContentEntry& entry) {
    // Stays null when the entry has neither a time nor an argument, and that null picks the
    // shorter encodings below.
    const char16_t* segment = nullptr;
    // A time kind wins over argText, which is looked at only when neither kind matches.
    if (entry.timeKind == ACT_TIME_ELAPSED)
        segment = ConstTimeElapsedText(entry.seconds);
    else if (entry.timeKind == ACT_TIME_HOURS_MINUTES)
        segment = ConstTimeHoursMinutesText(entry.seconds);
    else if (entry.argText)
        segment = TextEncodeId(entry.argText);
    if (entry.hasNumber && segment)
        return TextEncode(entry.text, TEXT_PARAM_NUMBER_FIRST, entry.number, TEXT_PARAM_SEGMENT_FIRST, segment, 0);
    if (entry.hasNumber)
        return TextEncode(entry.text, TEXT_PARAM_NUMBER_FIRST, entry.number, 0);
    if (segment)
        return TextEncode(entry.text, TEXT_PARAM_SEGMENT_FIRST, segment, 0);
    return TextEncodeId(entry.text);
}

// An entry: one line of text with a margin on every side.
class CActContentEntry : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        // createParam is the coded text itself, as Add passes it; it is wrapped here in the block
        // CtlTextProc is given.
        const CtlTextCreateParam text{reinterpret_cast<const char16_t*>(createParam)};
        FrameCreate(m_frameId, 0, 0, CtlTextProc, reinterpret_cast<uintptr_t>(&text), nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        // The margin comes off both sides: 300 by 26 leaves 294 by 20. Under 6 units the size
        // stops at 0 instead of going negative.
        FrameSetRect(FrameGetChild(m_frameId, 0), {ENTRY_MARGIN, ENTRY_MARGIN},
                     {std::max(0.0f, size->width - 2 * ENTRY_MARGIN), std::max(0.0f, size->height - 2 * ENTRY_MARGIN)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The height is fixed at 20 + 2 * 3 = 26 whatever the text, and the width offered is taken
        // whole.
        if (measure->size)
            *measure->size = {measure->width, ENTRY_HEIGHT + 2 * ENTRY_MARGIN};
    }
};

int32_t ActContentEntryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActContentEntry>::Proc(hdr, msg, out);
}

constexpr uint32_t TLR = FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT;
// Two columns of 300 with a gap of 20 make the 620 width. The store and billing texts can share
// one rectangle because OnCreate makes only one of them.
const FrameFormControl s_form[] = {
    {ACT_CONTENT_CHILD_TEXT_MAJOR, 0, 0, 300, 24, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT, 0, 0},
    {ACT_CONTENT_CHILD_LIST_MAJOR, 0, 28, 300, 220, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT, 0, 0},
    {ACT_CONTENT_CHILD_TEXT_MINOR, 320, 0, 300, 24, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_RIGHT, 0, 0},
    {ACT_CONTENT_CHILD_LIST_MINOR, 320, 28, 300, 220, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_RIGHT, 0, 0},
    {ACT_CONTENT_CHILD_TEXT_STORE, 0, 256, 620, 40, TLR, 0, 0},
    {ACT_CONTENT_CHILD_BILLING, 0, 256, 620, 40, TLR, 0, 0},
};

class CActEdContent : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Unsubscribe(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Heading(int32_t code, uint32_t text) {
        const CtlTextCreateParam param{TextEncodeId(text)};
        const FrameId heading = FrameCreate(m_frameId, 0, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr);
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
    }
    void List(int32_t code) {
        const CtlViewPageDesc page{0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, LIST_STYLES, code, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    }
    void Add(int32_t list, const std::vector<ActContentEntry>& entries, size_t from) {
        // Items go into the view's page, not the view itself, so without a page nothing is added.
        const FrameId page = CtlViewGetPage(Child(list));
        if (!page)
            return;
        for (size_t i = from; i < entries.size(); ++i) {
            // Slot 0 counts the major list and slot 1 the minor. The count runs on across calls,
            // which keeps item codes unique: three entries at creation take 0 to 2, and the first
            // from the reply takes 3.
            const CtlFrameListItemDesc item{0, int32_t(m_entries[list == ACT_CONTENT_CHILD_LIST_MINOR]++),
                                            ActContentEntryProc,
                                            reinterpret_cast<uintptr_t>(EntryText(entries[i]))};
            CtlFrameListAddItem(page, &item);
        }
    }
    // The flag makes a second call harmless: OnDestroy calls this even when the reply has already
    // ended the subscription.
    void Unsubscribe() {
        if (m_subscribed)
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = false;
    }
    ActContentAccount Account() {
        // Kept in the member because the returned account points at it for purchase counts; a
        // local table would be gone before ActContentBuild used it.
        m_services = ActEditGetServices();
        return {m_services.homeRegion(), m_services.accessA(), m_services.accessB(), m_services.accountKind(),
                PurchaseCount, &m_services, nullptr, nullptr, nullptr};
    }

    ActEditServices m_services{};
    uint32_t m_entries[2] = {};
    size_t m_majorShown = 0;
    bool m_subscribed = false;
};

void CActEdContent::OnCreate(uintptr_t) {
    const ActContentAccount account = Account();
    Heading(ACT_CONTENT_CHILD_TEXT_MAJOR, TEXT_MAJOR);
    List(ACT_CONTENT_CHILD_LIST_MAJOR);
    Heading(ACT_CONTENT_CHILD_TEXT_MINOR, TEXT_MINOR);
    List(ACT_CONTENT_CHILD_LIST_MINOR);
    // The kind picks both the text and the child code, and OnChildNotify later tells the two texts
    // apart by that code alone.
    const bool billed = ActAccountKindIsBilled(account.accountKind);
    const CtlTextMlCreateParam store{TextEncodeId(billed ? TEXT_BILLING : TEXT_STORE)};
    FrameCreate(m_frameId, 0, billed ? ACT_CONTENT_CHILD_BILLING : ACT_CONTENT_CHILD_TEXT_STORE, CtlTextMlProc,
                reinterpret_cast<uintptr_t>(&store), nullptr);

    const ActContentLists lists = ActContentBuild(account);
    Add(ACT_CONTENT_CHILD_LIST_MAJOR, lists.major, 0);
    Add(ACT_CONTENT_CHILD_LIST_MINOR, lists.minor, 0);
    m_majorShown = lists.major.size();
    FrameRegisterForm(m_frameId, u"ActEdContent", 620, 300, uint32_t(std::size(s_form)), s_form);
    if (lists.asksPlayTime) {
        // Subscribing and raising the flag come before the request, so that no reply can come
        // while the frame would still ignore it.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = true;
        m_services.requestContent();
    }
    ActTitleBannerAdd(m_frameId, CONTENT_BANNER_STYLE);
}

void CActEdContent::OnChildNotify(const FrameNotifyMsg* notify) {
    if (notify->notifyId != CTL_TEXTML_NOTIFY_LINK_CLICK)
        return;
    if (notify->childCode == ACT_CONTENT_CHILD_TEXT_STORE)
        FrameNotifyParent(m_frameId, ACT_CONTENT_NOTIFY_STORE, 0, nullptr);
    else if (notify->childCode == ACT_CONTENT_CHILD_BILLING)
        m_services.openUrlById(URL_BILLING);
}

void CActEdContent::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted || posted->code != ACT_EVENT_ACCOUNT_CONTENT || !m_subscribed)
        return;
    // Dropped before the record is read, so a reply too short to use still ends the wait; the
    // request is made only at creation.
    Unsubscribe();
    // The reply adds to the major list; the list built at creation stays.
    ActContentLists lists;
    // Blank entries fill the places of those on screen. With one shown and three added the vector
    // holds 4, and Add starts at index 1, so the blanks are never drawn.
    lists.major.resize(m_majorShown);
    const ActContentAccount account = Account();
    if (!ActContentAddPlayTime(static_cast<const uint8_t*>(posted->data), posted->data ? posted->bytes : 0, account,
                               &lists))
        return;
    // An empty list before the reply took the kind text only if the reply
    // left it empty; ActContentAddPlayTime adds it then.
    Add(ACT_CONTENT_CHILD_LIST_MAJOR, lists.major, m_majorShown);
    m_majorShown = lists.major.size();
}

}  // namespace

int32_t ActEdContentProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActEdContent>::Proc(hdr, msg, out);
}

uint32_t ActEdContentGetEntryCount(FrameId content, int32_t listChild) {
    const FrameId view = FrameGetChild(content, listChild);
    const FrameId page = view ? CtlViewGetPage(view) : 0;
    if (!page)
        return 0;
    uint32_t count = 0;
    int32_t code = 0;
    // Asks for the first item, then for the one after code, which each call overwrites with the
    // code of the item found. An empty page ends the walk at once with 0.
    for (bool first = true;; first = false) {
        FrameId next = 0;
        CtlFrameListGetItem(page, first ? CTL_FRAME_LIST_REL_FIRST : CTL_FRAME_LIST_REL_NEXT, code, &next, &code);
        if (!next)
            return count;
        ++count;
    }
}

// The table is copied, so the caller's struct need not outlive the call. Null puts back an empty
// table, which means the real calls. An open content frame keeps its own copy until Account() runs
// again.
void ActEditSetServices(const ActEditServices* services) { s_services = services ? *services : ActEditServices{}; }
