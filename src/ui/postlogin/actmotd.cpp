// The message-of-the-day panel beside the login dialog: a heading and a
// list of announcements, each a header that opens and closes its body.
#include "ui/postlogin/actpostlogin.h"

#include "base/file/exefile.h"
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin_internal.h"

#include <algorithm>

namespace {

constexpr uint32_t TEXT_ANNOUNCE = 33250;
constexpr uint32_t ANNOUNCE_STYLE = 8;
constexpr uint32_t LIST_STYLES = 0x20000;
constexpr uint32_t HEADER_STYLES = 0x300 | CTL_TEXTML_STYLE_LINKS;
constexpr uint32_t BODY_STYLES = 0x301 | CTL_TEXTML_STYLE_LINKS;
constexpr uint32_t ART_PANEL = 192406;
constexpr GrDims PANEL_ART{128, 128};
constexpr float MARGIN = 16;
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t SOUND_TOGGLE = 175330;
constexpr uint32_t LANGUAGE_CHT = 6;
constexpr float TEXT_WIDTH = 310;
constexpr float EXPAND_SIZE = 16;
constexpr uint32_t LINK_CHARS = 256;
constexpr uint32_t CURSOR_HAND = 1;

// The coded text of an item's header or body: the text of the id, or for
// the downloaded file's texts an empty literal whose decoded form the item
// replaces by the file's markup (content, like the string files, read by
// the same bounded parser; nothing typed by anyone is pasted into it).
const char16_t* CodedOf(uint32_t id) {
    if (id == ACT_MOTD_LITERAL)
        return TextEncode(ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"", 0);
    return TextEncodeId(id);
}

// The item's create record.
struct ItemCreate {
    // Points into Load's local vector, so an item may use it only during OnCreate; whatever markup
    // it needs later is copied to m_markup.
    const ActMotdEntry* entry;
    uint32_t expanded;
};

// One announcement: an expand button, a header and a body. A click on the button or on a link in
// the header ends in Toggle, a click on a link in the body in OpenLink. Texts from the downloaded
// file take a detour: the text control decodes an empty literal, asks its parent to edit the
// result, and Edit puts the saved markup in its place.
class CActMotdItem : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Toggle();
    void OpenLink(int32_t anchor);
    // Texts are laid out 310 wide, or narrower in a narrow panel.
    static float TextWidth(float available) {
        // The 20 taken off is the indent left of the texts. 200 available gives 180 and 400 gives
        // the full 310; 40 or less counts as no usable width and also gives 310. OnMeasure and
        // OnLayout must both go through here, or the height reported would belong to other line
        // breaks than those laid out.
        return available > 40 ? std::min(TEXT_WIDTH, available - 20) : TEXT_WIDTH;
    }
    FrameSize Measure(int32_t code, float width) const {
        FrameSize size{0, 0};
        FrameMeasure(&size, Child(code), {width, 0});
        return size;
    }
    // Overwrites the control's decoded text with the markup saved in OnCreate. Every code but the
    // header's selects the body.
    void Edit(int32_t code, TArray<char16_t>* decoded) {
        const std::u16string& markup = m_markup[code == ACT_MOTD_ITEM_CHILD_HEADER ? 0 : 1];
        decoded->SetCount(0);
        // One element more than the markup, for the terminator written last: 5 characters ask for
        // 6 elements and element 5 becomes 0. An empty markup still leaves a terminated, empty
        // text.
        decoded->SetCountAlloc(uint32_t(markup.size()) + 1, uint32_t(markup.size()) + 1);
        std::copy(markup.begin(), markup.end(), decoded->Ptr());
        (*decoded)[uint32_t(markup.size())] = 0;
    }
    // 0 or 1, and in step with the body's visibility and the button's check mark as long as it
    // changes only in Toggle.
    uint32_t m_expanded = 0;
    std::u16string m_markup[2];   // the file's header and body
};

// Works in a fixed order: save the markup, create the controls, have the literal texts decoded
// again, hide the body, and only then open the item if asked to.
void CActMotdItem::OnCreate(uintptr_t createParam) {
    const ItemCreate* create = reinterpret_cast<const ItemCreate*>(createParam);
    ASSERT_MSG(create && create->entry, "createParam");
    const ActMotdEntry* entry = create->entry;
    const FrameId expand = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECK, ACT_MOTD_ITEM_CHILD_EXPAND,
                                       UiCtlBtnExpandProc, 0, nullptr);
    const bool cht = TextGetLanguage() == LANGUAGE_CHT;
    const uint32_t style = cht ? 1 : 7;
    const uint32_t colour = cht ? 0xFFFFFFFF : 0xFFF0F0F0;
    // Filled before the text controls exist, because their edit requests are answered from here. A
    // text that comes from an id leaves its slot empty, and parent edits are not switched on for
    // it.
    m_markup[0] = entry->headerId == ACT_MOTD_LITERAL ? ActLiteralClean(entry->header.c_str(), ACT_MOTD_TEXT_CHARS) : u"";
    m_markup[1] = entry->textId == ACT_MOTD_LITERAL ? ActLiteralClean(entry->text.c_str(), ACT_MOTD_TEXT_CHARS) : u"";
    const CtlTextMlCreateParam header{CodedOf(entry->headerId)};
    const FrameId head = FrameCreate(m_frameId, HEADER_STYLES, ACT_MOTD_ITEM_CHILD_HEADER, CtlTextMlProc,
                                     reinterpret_cast<uintptr_t>(&header), nullptr);
    const CtlTextMlCreateParam body{CodedOf(entry->textId)};
    const FrameId text = FrameCreate(m_frameId, BODY_STYLES, ACT_MOTD_ITEM_CHILD_BODY, CtlTextMlProc,
                                     reinterpret_cast<uintptr_t>(&body), nullptr);
    // The texts may have decoded already: decoded again, the item puts the
    // file's markup in.
    if (entry->headerId == ACT_MOTD_LITERAL) {
        // Edits are switched on before the new decode is requested; the other way round, that
        // decode would not come to Edit and the empty literal would stay.
        CtlTextMlSetParentEdits(head, 1);
        CtlTextMlRedecode(head);
    }
    if (entry->textId == ACT_MOTD_LITERAL) {
        CtlTextMlSetParentEdits(text, 1);
        CtlTextMlRedecode(text);
    }
    for (FrameId part : {head, text}) {
        FrameSetTextStyle(part, style);
        CtlTextMlSetTextColor(part, colour);
    }
    // Matches m_expanded, which is still 0. It has to come before the Toggle below, which shows
    // the body again.
    FrameShow(text, 0);
    FrameSetCursor(head, CURSOR_HAND);
    FrameSetCursor(expand, CURSOR_HAND);
    // Opening goes through Toggle so that flag, body, size and check mark change together; the
    // toggle sound is played here as well.
    if (create->expanded)
        Toggle();
}

void CActMotdItem::Toggle() {
    ActPostLoginGetServices().playSound(SOUND_TOGGLE);
    m_expanded = !m_expanded;
    FrameShow(Child(ACT_MOTD_ITEM_CHILD_BODY), m_expanded);
    // OnMeasure's height depends on m_expanded, so the list has to ask for it again; otherwise the
    // item would keep the room of its former state.
    FrameInvalidateSize(m_frameId);
    CtlBtnSetChecked(Child(ACT_MOTD_ITEM_CHILD_EXPAND), m_expanded);
}

void CActMotdItem::OpenLink(int32_t anchor) {
    const FrameId body = Child(ACT_MOTD_ITEM_CHILD_BODY);
    // Zeroed, so the test for an empty address holds even if nothing is written to it.
    char16_t address[LINK_CHARS] = {};
    // The link's own parameter is preferred; where that is empty, the link's text is taken as the
    // address.
    CtlTextMlGetLinkParamText(body, anchor, address, LINK_CHARS);
    if (!address[0])
        CtlTextMlGetLinkText(body, anchor, address, LINK_CHARS);
    // Only a web address is opened (after the Root frame's question): the
    // shell would open whatever else the file names.
    if (!ActMotdLinkOpenable(address)) {
        LogMsg(LOG_SEVERITY_WARNING, "MotD: a link without a web address was not opened");
        return;
    }
    ActPostLoginGetServices().openUrl(address);
}

void CActMotdItem::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_MOTD_ITEM_CHILD_EXPAND:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Toggle();
        return;
    // A link in the header serves as a second toggle button: its anchor is ignored and no address
    // is opened.
    case ACT_MOTD_ITEM_CHILD_HEADER:
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK)
            Toggle();
        else if (notify->notifyId == CTL_TEXTML_NOTIFY_PARENT_EDIT && notify->out)
            Edit(notify->childCode, static_cast<TArray<char16_t>*>(notify->out));
        return;
    case ACT_MOTD_ITEM_CHILD_BODY:
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK)
            OpenLink(int32_t(notify->param));
        else if (notify->notifyId == CTL_TEXTML_NOTIFY_PARENT_EDIT && notify->out)
            Edit(notify->childCode, static_cast<TArray<char16_t>*>(notify->out));
        return;
    default:
        return;
    }
}

// Places the parts with the same widths and gaps that OnMeasure adds up; a change to one needs the
// same change in the other.
void CActMotdItem::OnLayout(const FrameMsgSize* size) {
    // y runs up: the header sits at the top, the body below it.
    const float width = TextWidth(size->width);
    const FrameSize head = Measure(ACT_MOTD_ITEM_CHILD_HEADER, width);
    // A closed body is neither measured nor placed, so it takes up no room.
    const FrameSize body = m_expanded ? Measure(ACT_MOTD_ITEM_CHILD_BODY, width) : FrameSize{0, 0};
    // With a header 20 high and a body 60 high, OnMeasure gives 110. The top is then 100, the
    // header spans 80 to 100 and the body 10 to 70, which leaves 10 above, between and below.
    const float headerTop = size->height - 10;
    FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_HEADER), {20, headerTop - head.height}, {width, head.height});
    // The button shares the header's top edge, not its centre, so it stays at the first line when
    // the header wraps. Its 16 units fit in the indent of 20.
    FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_EXPAND), {0, headerTop - EXPAND_SIZE}, {EXPAND_SIZE, EXPAND_SIZE});
    if (m_expanded)
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_BODY), {20, headerTop - head.height - 10 - body.height}, {width, body.height});
}

void CActMotdItem::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure->size)
        return;
    const float width = TextWidth(measure->width);
    const FrameSize head = Measure(ACT_MOTD_ITEM_CHILD_HEADER, width);
    // The 20 is 10 above the header and 10 below the last text; an open body adds its own height
    // and the gap of 10 before it.
    float height = head.height + 20;
    if (m_expanded)
        height += Measure(ACT_MOTD_ITEM_CHILD_BODY, width).height + 10;
    *measure->size = {width + 20, height};
}

// The panel itself. It keeps no announcements of its own: at creation, on a language change and on
// the two posted events, Load gathers everything anew and builds a new list. It is visible only
// while there is something to show, which Load controls through the opacity.
class CActMotd : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override;
    void OnGetMargins(FrameRect* margins) override { *margins = {MARGIN, MARGIN, MARGIN, MARGIN}; }
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { Load(); }
    void OnClientNotify(const void* posted) override;

private:
    void Load();
};

// Builds the heading and the view, then subscribes, registers the form and loads. Load comes last
// because it looks up the list child made here.
void CActMotd::OnCreate(uintptr_t) {
    const CtlTextCreateParam announce{TextEncodeId(TEXT_ANNOUNCE)};
    const FrameId heading = FrameCreate(m_frameId, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc,
                                        reinterpret_cast<uintptr_t>(&announce), u"Announce");
    FrameSetTextStyle(heading, ANNOUNCE_STYLE);
    // A text page without text holds the view's place until Load sets a frame list as the page.
    const CtlTextMlCreateParam empty{nullptr};
    const CtlViewPageDesc page{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(&empty)};
    FrameCreate(m_frameId, LIST_STYLES, ACT_MOTD_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                u"List");
    // Starts invisible; only Load fades the panel in, once it has entries.
    FrameSetOpacity(m_frameId, 0);
    // Both subscriptions are undone in OnDestroy; a message added here needs its counterpart
    // there.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    // Positions are for a form of 268 by 368: the list starts at 30, 6 past the heading's 24, and
    // 30 + 338 reaches the full 368. Being anchored to both top and bottom, the list takes up any
    // change in height, while the heading keeps its own.
    static const FrameFormControl form[] = {
        {ACT_MOTD_CHILD_ANNOUNCE, 0, 0, 268, 24,
         FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP, 0, 0},
        {ACT_MOTD_CHILD_LIST, 0, 30, 268, 338, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT |
                                                   FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    };
    FrameRegisterForm(m_frameId, u"Motd", 268, 368, uint32_t(std::size(form)), form);
    Load();
}

void CActMotd::OnDestroy() {
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
}

void CActMotd::OnBuildContent(const FrameMsgPaintLayers* content) {
    // The background belongs to the lowest layer bit alone; requests without it draw nothing.
    if (!(content->layers & 1u))
        return;
    const FrameRect rect = content->outer;
    FrameSetContentArtNine(m_frameId, &rect, UiArtName(ART_PANEL), PANEL_ART, 7, 0, 0, nullptr);
}

// Either event can change what Load finds, so both start it again; a null message or another code
// is ignored.
void CActMotd::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (posted && (posted->code == ACT_EVENT_TERRITORY || posted->code == ACT_EVENT_MOTD))
        Load();
}

// The downloaded announcements, or none when the file is missing or not
// what a profile text can be.
HProfile ReadFile() {
    char16_t path[3];
    FormatArchiveFileId(ACT_MOTD_FILE_ID, path);
    uint32_t error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    // The size is checked before the profile parser gets the file. A failed lock counts as
    // unusable too.
    const bool usable = data && ActMotdFileUsable(bytes);
    if (data)
        FileUnlock(file, data);
    // The file is closed on both paths, and before the profile opens it again by its path.
    HandleClose(file);
    if (!usable) {
        LogMsg(LOG_SEVERITY_WARNING, "MotD: the announcement file (%u bytes) is not a text it can read", bytes);
        return nullptr;
    }
    // The caller owns the returned profile and must close it; one that fails to load the file is
    // closed here.
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return nullptr;
    }
    return profile;
}

// Fades the panel out, collects the entries for the territory and language, sets up a new list and
// fades in again if it has items.
void CActMotd::Load() {
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    const ActPostLoginServices& services = ActPostLoginGetServices();
    int32_t territory = -1;
    // Without a known territory no filter can be made, so the panel stays faded out until an event
    // or language change calls Load again.
    if (services.getServerTerritory(&territory) != 0 || territory == -1)
        return;
    const uint32_t mask = ActMotdFilterMask(territory, TextGetLanguage());
    HProfile profile = ReadFile();
    std::vector<ActMotdEntry> entries;
    // A null profile is fine here: the dated periods and rotations come from built-in tables and
    // still appear.
    ActMotdCollect(profile, mask, ActMotdNow(), services.rotationA(), services.rotationB(), &entries);
    // The entries hold their own strings, so the profile can go before the items are made.
    if (profile)
        HandleClose(profile);

    const FrameId view = FrameGetChild(m_frameId, ACT_MOTD_CHILD_LIST);
    const CtlViewPageDesc page{0, CtlFrameListProc, 0};
    // Each load sets a new list page, so item codes can start from 0 again. The page must be
    // fetched after this, not before.
    FrameSendMsg(view, CTL_VIEW_MSG_SET_PAGE, const_cast<CtlViewPageDesc*>(&page), nullptr);
    const FrameId list = CtlViewGetPage(view);
    int32_t code = 0;
    for (const ActMotdEntry& entry : entries) {
        // The first item opens at once.
        const ItemCreate create{&entry, code == 0 ? 1u : 0u};
        // Both the record and the entry it points to are locals of this function, so the item has
        // to take what it needs while it is being added.
        const CtlFrameListItemDesc item{0, code, ActMotdItemProc, reinterpret_cast<uintptr_t>(&create)};
        CtlFrameListAddItem(list, &item);
        ++code;
    }
    // With no entries the panel simply stays faded out.
    if (!entries.empty())
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

}  // namespace

int32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActMotdItem>::Proc(hdr, msg, out);
}

int32_t ActMotdProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActMotd>::Proc(hdr, msg, out);
}
