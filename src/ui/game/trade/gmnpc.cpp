// The NPC dialog: what a character or an object says, the answers the
// player may pick and the buttons at the bottom. A page sends at most one
// choice; the server then replaces the dialog.
#include "ui/game/trade/gmtrade.h"

#include "base/rtl/log/log.h"
#include "base/services/url.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/char/charworldmsg.h"
#include "game/const/table.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Three nested frame classes make up the dialog: the outer frame with name and buttons, a page
// inside its view with the spoken text, and one entry for each answer or link. Dialogue messages
// reach the page, which builds entries itself and passes button records up to the outer frame.
// Clicks on entries go up to the page, while button clicks go from the outer frame down to it, so
// both kinds of choice meet in the page's Send and share its answered bit. A close request travels
// up as a notice and is carried out in GmNpcProc.
constexpr uint32_t TEXT_LINK = 8;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t ENTRY_TEXT_STYLE = 3;
constexpr uint32_t ENTRY_TEXT_STYLE_HOVER = 5;
constexpr float DIALOG_MIN_WIDTH = 272;
// Limits only the height the dialog asks for; a taller page is still laid out in full inside the
// view.
constexpr float PAGE_MAX_HEIGHT = 350;
constexpr float ENTRY_MAX_WIDTH = 250;
constexpr float ENTRY_GAP = 4;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float SKILL_ICON_SIDE = 32;
constexpr uint32_t ART_ENTRY = 134696;
constexpr uint32_t ART_ENTRY_HOVER = 134698;
constexpr uint32_t VALUE_CLOSE = 128;
// The skill icon (the game view's registry holds its class): its skill and
// its highlight.
constexpr uint32_t SKILL_ICON_MSG_SET_SKILL = 87;
constexpr uint32_t SKILL_ICON_MSG_HIGHLIGHT = 81;
// The skill tooltip (also by name): the general description, placed by
// the answer.
constexpr uint32_t SKILL_TIP_POWER_GENERAL = 1;
constexpr uint32_t SKILL_TIP_ANCHOR = 10;
constexpr uint32_t SKILL_TIP_ALIGN = 3;
// FrameSetOrder: after the sibling (after none: first), before it (before
// none: last).
constexpr uint32_t ORDER_AFTER = 0;
constexpr uint32_t ORDER_BEFORE = 1;

// The page tells the dialog.
constexpr uint32_t PAGE_NOTIFY_CLOSE = 6;
// Its param points to an EntryRecord that is good only while the notice runs.
constexpr uint32_t PAGE_NOTIFY_BUTTON = 7;

UiClassArt s_iconLargeImageList{"s_iconLargeImageList", 0, 7, 18, {32, 32}, {256, 128}, 144536, 26};
UiClassArt s_iconSmallImageList{"s_iconSmallImageList", 0, 7, 18, {16, 16}, {128, 64}, 144537, 22};
// GmNpcEntryProc passes the length of this array as a literal 2, so a change here needs one there.
UiClassArt* const s_entryArts[] = {&s_iconLargeImageList, &s_iconSmallImageList};

// Text from the server is shown only when it is whole coded text.
const char16_t* Checked(const char16_t* coded, const char* what) {
    // Null and empty text are normal and give null without a log line; only text that fails
    // validation is logged. The result is the caller's own pointer, not a copy, so it lives no
    // longer than the input.
    if (!coded || !coded[0])
        return nullptr;
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_ERROR, "NPC dialog: %s that is no coded text: not shown", what);
        return nullptr;
    }
    return coded;
}

// Passed by address, both as a create parameter and inside a button notice. The text is borrowed,
// so a receiver has to use it before the call returns. The meaning of extra depends on type: a
// skill id, a URL table id or nothing used here.
struct EntryRecord {
    uint32_t type;
    const char16_t* codedText;
    uint32_t value;
    uint32_t extra;
};

// ---------------------------------------------------------------------------
// Entry

class CNpcEntry : public CUiFrame {
public:
    // The three numbers are kept because a click has to report them, and Hover works out the icon
    // again from type and extra, long after the record is gone.
    uint32_t m_type = 0;
    uint32_t m_value = 0;
    uint32_t m_extra = 0;
    bool m_hovered = false;
    // True between a left press on this entry and the next left release; it also shifts the
    // margins.
    bool m_pressed = false;

    void OnCreate(uintptr_t createParam) override {
        const auto* record = reinterpret_cast<const EntryRecord*>(createParam);
        if (!record)
            return;
        m_type = record->type;
        m_value = record->value;
        m_extra = record->extra;
        // Without this subscription Hover would not learn where the mouse focus goes;
        // GmNpcEntryProc passes the message on.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        const GmNpcIcon icon = GmNpcEntryIcon(m_type, m_extra);
        if (icon.kind == GM_NPC_ICON_SKILL) {
            if (const FrameId skill = FrameCreate(m_frameId, 0x300, GM_NPC_ENTRY_CHILD_SKILL,
                                                  GmViewProcOrPlaceholder("GmCtlSkillImageProc"), 0, nullptr)) {
                FrameSetMouseFlags(skill, 0, ~0u);
                CtlSendValue(skill, SKILL_ICON_MSG_SET_SKILL, icon.index);
            }
            // The skill's general description when the mouse rests on the
            // answer.
            if (const FrameProc tip = GmViewFindProc("GmTipSkillProc")) {
                // This array hides the outer record until the block ends; the text below reads the
                // EntryRecord again. Its size goes along with it, so the two must be changed
                // together.
                const uint32_t record[5] = {icon.index, 0, SKILL_TIP_POWER_GENERAL, 0, 0};
                FrameSetTooltip(m_frameId, 0, tip, record, sizeof record);
                FrameSetTooltipParams(m_frameId, SKILL_TIP_ANCHOR, SKILL_TIP_ALIGN, {0, 0});
            }
        } else if (icon.kind != GM_NPC_ICON_NONE) {
            UiClassArt& art = icon.kind == GM_NPC_ICON_LARGE ? s_iconLargeImageList : s_iconSmallImageList;
            const CtlImageListImage image{art.list, int32_t(icon.index)};
            if (const FrameId picture = FrameCreate(m_frameId, 0x300, GM_NPC_ENTRY_CHILD_ICON, CtlImageListProc,
                                                    reinterpret_cast<uintptr_t>(&image), nullptr))
                FrameSetMouseFlags(picture, 0, ~0u);
        }
        // Text that is refused becomes null, but the label and the entry are still made, so the
        // answer can be clicked even without words.
        const CtlTextMlCreateParam text{Checked(record->codedText, "an answer")};
        if (const FrameId label = FrameCreate(m_frameId, 0x300, GM_NPC_ENTRY_CHILD_TEXT, CtlTextMlProc,
                                              reinterpret_cast<uintptr_t>(&text), nullptr)) {
            FrameSetTextStyle(label, ENTRY_TEXT_STYLE);
            FrameSetMouseFlags(label, 0, ~0u);
        }
    }

    // The answer lies on the stack and is passed by address, so the page has to read it before the
    // notice returns.
    void Click() {
        const GmNpcAnswer answer{m_type, m_value, m_extra};
        FrameNotifyParent(m_frameId, GM_NPC_ENTRY_NOTIFY_CLICKED, reinterpret_cast<uintptr_t>(&answer), nullptr);
    }

    void OnMouseDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == FRAME_MOUSE_BUTTON_LEFT) {
            m_pressed = true;
            // The capture brings the release to this entry even when the pointer has moved off it,
            // so that m_pressed is cleared in that case too.
            FrameCaptureMouse(FRAME_MOUSE_BUTTON_LEFT);
            // The margins depend on m_pressed, so the content has to be laid out again as well as
            // painted.
            FrameInvalidateLayout(m_frameId);
            FrameInvalidate(m_frameId);
        }
    }

    void OnMouseUp(const FrameMsgMouse* mouse) override {
        // A release counts only after a press that began on this entry; a release of another
        // button leaves the press standing.
        if (!mouse || mouse->button != FRAME_MOUSE_BUTTON_LEFT || !m_pressed)
            return;
        m_pressed = false;
        FrameInvalidateLayout(m_frameId);
        FrameInvalidate(m_frameId);
        // Letting go outside the entry cancels the choice. The click comes last, after the state
        // is reset, so nothing here touches the entry once its parents have reacted.
        if (mouse->underMouse)
            Click();
    }

    void Hover(FrameId focus) {
        // A focus on a child, such as the label or the icon, counts as being over the entry, so
        // moving between them changes nothing. A focus of 0 means no frame.
        const bool hovered = focus && (focus == m_frameId || FrameContains(m_frameId, focus));
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        if (FrameId icon = FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_ICON)) {
            const GmNpcIcon normal = GmNpcEntryIcon(m_type, m_extra);
            // The table's indices are all even and the hover picture is the odd one after it: type
            // 0 has large image 20, and 20 | 1 gives 21. The normal index is looked up afresh each
            // time, so hover states can't add up.
            CtlImageListSetImageIndex(icon, int32_t(normal.index | (hovered ? 1 : 0)));
        }
        if (FrameId skill = FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_SKILL))
            CtlSendValue(skill, SKILL_ICON_MSG_HIGHLIGHT, hovered ? 1 : 0);
        if (FrameId label = FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_TEXT))
            FrameSetTextStyle(label, hovered ? ENTRY_TEXT_STYLE_HOVER : ENTRY_TEXT_STYLE);
        FrameInvalidate(m_frameId);
    }

    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!content || !(content->layers & 1))
            return;
        const FrameRect rect{0, 0, content->width, content->height};
        FrameSetContentArtNine(m_frameId, &rect, UiArtName(m_hovered ? ART_ENTRY_HOVER : ART_ENTRY), {64, 64}, 7, 0,
                               0, nullptr);
    }

    // Both sets of margins add up to 8 on each axis, so a press moves the content by one unit
    // without changing the entry's size.
    void OnGetMargins(FrameRect* margins) override {
        if (!margins)
            return;
        *margins = m_pressed ? FrameRect{5, 5, 3, 3} : FrameRect{4, 4, 4, 4};
    }

    // With measured set this only reports a size and moves nothing; with null it places the
    // children in the given space. Both ways share the same text width: at a width of 250 a large
    // icon takes 32 plus the gap of 4, which leaves 214 for the text.
    void Arrange(float width, float height, FrameSize* measured) const {
        const FrameId icon = IconChild();
        const FrameId label = FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_TEXT);
        FrameSize iconSize{0, 0};
        if (icon)
            iconSize = IconSize(icon);
        const float textLeft = icon ? iconSize.width + ENTRY_GAP : 0;
        FrameSize textSize{0, 0};
        if (label)
            FrameMeasure(&textSize, label, {std::max(0.0f, width - textLeft), 10000});
        if (measured) {
            float h = std::max(iconSize.height, textSize.height);
            // An entry with neither icon nor visible text would otherwise have no height and could
            // not be clicked.
            if (!icon && textSize.height <= 0)
                h = 16;
            *measured = {textLeft + textSize.width, h};
            return;
        }
        if (icon)
            FrameSetRect(icon, {0, (height - iconSize.height) / 2}, iconSize);
        if (label)
            FrameSetRect(label, {textLeft, (height - textSize.height) / 2},
                         {std::max(0.0f, width - textLeft), textSize.height});
    }

    // OnCreate makes either a list image or a skill icon, not both, so the first one found is the
    // entry's icon.
    FrameId IconChild() const {
        if (FrameId icon = FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_ICON))
            return icon;
        return FrameGetChild(m_frameId, GM_NPC_ENTRY_CHILD_SKILL);
    }

    // The side comes from the icon's kind rather than from measuring the child: 32 for skills and
    // large images, 16 for small ones.
    FrameSize IconSize(FrameId icon) const {
        if (FrameGetCode(icon) == GM_NPC_ENTRY_CHILD_SKILL)
            return {SKILL_ICON_SIDE, SKILL_ICON_SIDE};
        const GmNpcIcon kind = GmNpcEntryIcon(m_type, m_extra);
        const float side = kind.kind == GM_NPC_ICON_LARGE ? 32.0f : 16.0f;
        return {side, side};
    }

    void OnLayout(const FrameMsgSize* size) override {
        if (size)
            Arrange(size->width, size->height, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            Arrange(measure->width, measure->height, measure->size);
    }
};

using EntryInstance = UiCtlInstance<CNpcEntry>;

// ---------------------------------------------------------------------------
// Page

class CNpcPage : public CUiFrame {
public:
    // The first answer made, not a link; Links uses it as the anchor for the order and checks that
    // the frame still exists.
    FrameId m_firstEntry = 0;
    uint32_t m_flags = 0;   // bit 0: answered
    // Where the dialog came from; Send picks the outgoing call by it.
    uint32_t m_kind = 0;
    // The value of a clicked URL answer, held until the page hears that the address was opened or
    // declined.
    uint32_t m_urlAnswerValue = 0;

    void OnCreate(uintptr_t createParam) override {
        const auto* open = reinterpret_cast<const UiMsgNoticeText*>(createParam);
        // The dialog keeps this rule by setting no page when there are no words.
        ASSERT_MSG(open && open->codedText && open->codedText[0],
                   "interactMsg.codedText && interactMsg.codedText[0]");
        m_kind = open->source;
        // These three messages don't come from the page's children; GmNpcPageProc handles them
        // once subscribed.
        FrameSubscribeMsg(m_frameId, CharWorldUi::UI_MSG_AGENT_DIALOGUE);
        FrameSubscribeMsg(m_frameId, UI_MSG_URL_DECLINED);
        FrameSubscribeMsg(m_frameId, UI_MSG_URL_OPENED);
        const CtlTextMlCreateParam text{Checked(open->codedText, "words")};
        if (const FrameId spoken = FrameCreate(m_frameId, 0x4300, GM_NPC_PAGE_CHILD_TEXT, CtlTextMlProc,
                                               reinterpret_cast<uintptr_t>(&text), nullptr)) {
            const uint32_t color = TEXT_COLOR;
            FrameSendMsg(spoken, CTL_TEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&color), nullptr);
        }
    }

    bool Answered() const { return m_flags & 1; }

    // Entries, links, buttons and URL answers all end here. The bit is set before the call goes
    // out and is not cleared again, so a page's second choice is dropped, whichever control it
    // comes from.
    void Send(uint32_t value) {
        if (Answered())
            return;
        m_flags |= 1;
        if (m_kind == UI_NOTICE_FROM_GADGET)
            CharCliNpcDialog(value);
        else
            CharCliSendDialogChoice(value);
    }

    void AddEntry(const CharCliAgentDialogueMsg& msg) {
        // Buttons are children of the dialog, not of the page, so the record goes up in a notice
        // and no entry is made. In both records value2 is the number to send back and value3 the
        // extra.
        if (msg.value == GM_NPC_TYPE_BUTTON) {
            const EntryRecord record{msg.value, msg.text, msg.value2, msg.value3};
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_BUTTON, reinterpret_cast<uintptr_t>(&record), nullptr);
            return;
        }
        const EntryRecord record{msg.value, msg.text, msg.value2, msg.value3};
        const FrameId entry = FrameCreate(m_frameId, 0x300, GM_NPC_PAGE_CHILD_ANSWER, GmNpcEntryProc,
                                          reinterpret_cast<uintptr_t>(&record), nullptr);
        if (!entry)
            return;
        FrameSetUserData(entry, msg.value2);
        FrameSetOrder(entry, ORDER_BEFORE, 0);   // last, in the order the answers came
        if (!m_firstEntry)
            m_firstEntry = entry;
        FrameInvalidateLayout(m_frameId);
    }

    void Links(const CtlTextMlLinks* links) {
        // The old links are gathered first and destroyed afterwards, since the walk needs the
        // current child to find the next one. Each new list replaces the links before it, and a
        // null list just removes them.
        std::vector<FrameId> old;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetCode(child) == GM_NPC_PAGE_CHILD_LINK)
                old.push_back(child);
        for (FrameId child : old)
            FrameDestroy(child);
        if (!links || !links->links)
            return;
        for (uint32_t i = 0; i < links->count; ++i) {
            const CtlTextMlLink& link = links->links[i];
            const uint32_t kind = uint32_t(link.anchorId);
            // The anchor number picks the type, which here serves mainly to choose the icon.
            // Anchor 128 gives type 15, which is small image 2 in the icon table, and since 128 is
            // also VALUE_CLOSE, a click on that link closes the dialog instead of sending
            // anything.
            const uint32_t type = kind == 127 ? 26u : kind == 128 ? 15u : kind == 130 ? 21u : 11u;
            // The entry accepts only coded text, so the plain link text is wrapped as a literal; a
            // null text becomes an empty one.
            const char16_t* coded = TextEncode(TEXT_LINK, TEXT_PARAM_LITERAL_FIRST, link.text ? link.text : u"", 0);
            const EntryRecord record{type, coded, kind, 0};
            const FrameId entry = FrameCreate(m_frameId, 0x300, GM_NPC_PAGE_CHILD_LINK, GmNpcEntryProc,
                                              reinterpret_cast<uintptr_t>(&record), nullptr);
            if (!entry)
                continue;
            FrameSetUserData(entry, kind);
            // Each link goes straight after the first answer, so of two links the later one ends
            // up nearer to it. Without an answer to anchor to, the order is left as created.
            if (m_firstEntry && FrameIsValid(m_firstEntry))
                FrameSetOrder(entry, ORDER_AFTER, m_firstEntry);
        }
        FrameInvalidateLayout(m_frameId);
    }

    void EntryClicked(const GmNpcAnswer& answer) {
        // This test comes before the one for the type, so the close value is kept from the server
        // even on a URL answer.
        if (answer.value == VALUE_CLOSE) {
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_CLOSE, 0, nullptr);
            return;
        }
        if (answer.type == GM_NPC_TYPE_URL) {
            // The id comes from the server: only a row of the URL table with
            // an address opens, and nothing else is built from it.
            if (answer.extra == URL_ID_NONE || answer.extra >= URL_IDS) {
                LogMsg(LOG_SEVERITY_ERROR, "NPC dialog: URL answer with id %u outside the table", answer.extra);
                return;
            }
            char url[256];
            UrlGet(answer.extra, sizeof url, url);
            // An id inside the table may still have an empty row. Returning here leaves the page
            // unanswered, so the player can pick something else.
            if (!url[0]) {
                LogMsg(LOG_SEVERITY_ERROR, "NPC dialog: URL answer with id %u has no address", answer.extra);
                return;
            }
            // Nothing is sent yet: the choice goes out when the opened or declined message
            // arrives. The value is stored before the call so that it is in place even if the
            // message comes during it.
            m_urlAnswerValue = answer.value;
            UiOpenUrlById(answer.extra);
            return;
        }
        Send(answer.value);
    }

    // Opened and declined both lead here, so the server gets the same choice whether or not the
    // player follows the address.
    void OnUrlAnswered() {
        Send(m_urlAnswerValue);
        m_urlAnswerValue = 0;
    }

    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (!notify)
            return;
        // The link list comes in the notice's out pointer, while an entry's answer comes in param.
        if (notify->childCode == GM_NPC_PAGE_CHILD_TEXT && notify->notifyId == CTL_TEXTML_NOTIFY_LINKS) {
            Links(static_cast<const CtlTextMlLinks*>(notify->out));
            return;
        }
        if ((notify->childCode == GM_NPC_PAGE_CHILD_ANSWER || notify->childCode == GM_NPC_PAGE_CHILD_LINK) &&
            notify->notifyId == GM_NPC_ENTRY_NOTIFY_CLICKED && notify->param)
            EntryClicked(*reinterpret_cast<const GmNpcAnswer*>(notify->param));
    }

    // The text across the top, a gap, then the entries in child order,
    // each centred and at most 250 wide; placed or measured.
    float Arrange(float width, bool place) const {
        const float gap = FrameGetTextStyleHeight(m_frameId);
        float y = 0;
        if (const FrameId spoken = FrameGetChild(m_frameId, GM_NPC_PAGE_CHILD_TEXT)) {
            FrameSize size{0, 0};
            FrameMeasure(&size, spoken, {width, 10000});
            if (place)
                m_rects.push_back({spoken, {0, y}, {width, size.height}});
            y += size.height + gap;
        }
        bool first = true;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
            const int32_t code = FrameGetCode(child);
            if (code != GM_NPC_PAGE_CHILD_ANSWER && code != GM_NPC_PAGE_CHILD_LINK)
                continue;
            // The gap goes before each entry except the first. With a text 40 high, a line height
            // of 10 and entries of 36 and 20, the entries start at 50 and 90 and the total is 110.
            if (!first)
                y += ENTRY_GAP;
            first = false;
            FrameSize size{0, 0};
            // On a page 350 wide an entry gets 250 and starts at (350 - 250) / 2 = 50; on a
            // narrower page it takes the full width.
            const float w = std::min(width, ENTRY_MAX_WIDTH);
            FrameMeasure(&size, child, {w, 10000});
            if (place)
                m_rects.push_back({child, {(width - w) / 2, y}, {w, size.height}});
            y += size.height;
        }
        return y;
    }

    void OnLayout(const FrameMsgSize* size) override {
        if (!size)
            return;
        m_rects.clear();
        // Arrange counts y down from the top, while frame positions count up from the bottom. On a
        // page 200 high, a row at 50 with a height of 36 is therefore set at 200 - 50 - 36 = 114.
        Arrange(size->width, true);
        // Top down: the rows were laid out from the top edge.
        for (const Placed& p : m_rects)
            FrameSetRect(p.frame, {p.pos.x, size->height - p.pos.y - p.size.height}, p.size);
        m_rects.clear();
    }
    // Measuring uses the same walk as the layout but records no places, so the reported height
    // agrees with what OnLayout will fill at that width.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            *measure->size = {measure->width, Arrange(measure->width, false)};
    }

private:
    struct Placed {
        FrameId frame;
        FramePoint pos;
        FrameSize size;
    };
    // Scratch space for a single layout, empty between calls; it is mutable because the const
    // Arrange fills it.
    mutable std::vector<Placed> m_rects;
};

using PageInstance = UiCtlInstance<CNpcPage>;

// ---------------------------------------------------------------------------
// Dialog

class CNpcDialog : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* open = reinterpret_cast<const UiMsgNoticeText*>(createParam);
        ASSERT_MSG(open, "msg.createParam");
        // The sender's text lives in a passing buffer: the page gets a copy.
        const std::u16string words = open->codedText ? open->codedText : u"";
        // The record and the words it points to end with this method, so the page has to be
        // created from them before it returns.
        const UiMsgNoticeText record{open->source, open->agentId, words.c_str()};
        // An object's name comes from the gadget client, which this client
        // does not have yet: objects speak without a name.
        const char16_t* name = nullptr;
        // The agent has to pass validation before its name is asked for; otherwise the label is
        // made without text.
        if (open->source == UI_NOTICE_FROM_CHARACTER && open->agentId && AvValidate(open->agentId))
            name = Checked(CharCliAgentGetName(open->agentId), "a name");
        const CtlTextCreateParam nameParam{name};
        if (const FrameId label = FrameCreate(m_frameId, 0x300, GM_NPC_CHILD_NAME, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(&nameParam), nullptr))
            FrameSetTextStyle(label, NAME_TEXT_STYLE);
        const FrameId view = FrameCreate(m_frameId, 0x20300, GM_NPC_CHILD_VIEW, UiCtlViewProc, 0, nullptr);
        // The page asserts that it has words, so an empty text leaves the view without a page, and
        // button clicks then have nowhere to go.
        if (view && !words.empty()) {
            const CtlViewPageDesc page{0, GmNpcPageProc, reinterpret_cast<uintptr_t>(&record)};
            CtlViewSetPage(view, &page);
        }
    }

    void AddButton(const EntryRecord& record) {
        const CtlBtnCreateParam param{Checked(record.codedText, "a button")};
        const FrameId button = FrameCreate(m_frameId, 0x20300, GM_NPC_CHILD_BUTTON, UiCtlBtnProc,
                                           reinterpret_cast<uintptr_t>(&param), nullptr);
        if (!button)
            return;
        // OnChildNotify reads this value back on a click, so the button needs no record of its
        // own.
        FrameSetUserData(button, record.value);
        FrameSetOrder(button, ORDER_AFTER, 0);   // first: the newest button is rightmost
        FrameInvalidateLayout(m_frameId);
    }

    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (!notify)
            return;
        // Notices from the page arrive under the view's child code. A close is only marked here;
        // GmNpcProc acts on the mark after this method has returned.
        if (notify->childCode == GM_NPC_CHILD_VIEW) {
            if (notify->notifyId == PAGE_NOTIFY_CLOSE)
                m_close = true;
            else if (notify->notifyId == PAGE_NOTIFY_BUTTON && notify->param)
                AddButton(*reinterpret_cast<const EntryRecord*>(notify->param));
            return;
        }
        if (notify->childCode == GM_NPC_CHILD_BUTTON && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            const FrameId view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW);
            // The button's value goes through the page rather than straight to the server, so that
            // it falls under the same single choice as the entries.
            if (const FrameId page = view ? CtlViewGetPage(view) : 0)
                CtlSendValue(page, GM_NPC_PAGE_MSG_CHOOSE, FrameGetUserData(notify->childId));
        }
    }

    // The name across the top, a gap, the buttons from the right along the
    // bottom, the view between; placed (measured null) or measured.
    void Arrange(float width, float height, FrameSize* measured) const {
        const float gap = FrameGetTextStyleHeight(m_frameId);
        float buttonsWidth = 0;
        float buttonsHeight = 0;
        std::vector<std::pair<FrameId, FrameSize>> buttons;
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (FrameGetCode(child) != GM_NPC_CHILD_BUTTON)
                continue;
            FrameSize size{0, 0};
            FrameMeasure(&size, child, {width, 10000});
            // Widths are raised before they are added up: buttons of 80 and 130 count as 100 and
            // 130, together 230, so the dialog stays at its minimum of 272. Three buttons of 100
            // would widen it to 300.
            size.width = std::max(size.width, BUTTON_MIN_WIDTH);
            buttonsWidth += size.width;
            buttonsHeight = std::max(buttonsHeight, size.height);
            buttons.push_back({child, size});
        }
        const FrameId name = FrameGetChild(m_frameId, GM_NPC_CHILD_NAME);
        const FrameId view = FrameGetChild(m_frameId, GM_NPC_CHILD_VIEW);
        if (measured) {
            const float w = std::max(DIALOG_MIN_WIDTH, buttonsWidth);
            FrameSize nameSize{0, 0};
            if (name)
                FrameMeasure(&nameSize, name, {w, 10000});
            FrameSize pageSize{0, 0};
            // The page is measured rather than the view, to learn the full height of the content.
            // A page 500 high adds only 350 to the dialog.
            const FrameId page = view ? CtlViewGetPage(view) : 0;
            if (page)
                FrameMeasure(&pageSize, page, {w, 10000});
            *measured = {w, buttonsHeight + nameSize.height + gap + std::min(pageSize.height, PAGE_MAX_HEIGHT)};
            return;
        }
        float right = width;
        // The first button in child order takes the right edge. In a width of 272, buttons of 100
        // and 130 start at 172 and 42, both at y 0, which is the bottom.
        for (const auto& [button, size] : buttons) {
            right -= size.width;
            FrameSetRect(button, {right, 0}, size);
        }
        FrameSize nameSize{0, 0};
        if (name) {
            FrameMeasure(&nameSize, name, {width, 10000});
            FrameSetRect(name, {0, height - nameSize.height}, {width, nameSize.height});
        }
        // The view starts above the buttons and takes what is left: at a height of 400 with a name
        // of 20, a gap of 12 and buttons of 30 it gets 338. The lower limit of 0 keeps a dialog
        // that is too small from giving a negative height.
        if (view)
            FrameSetRect(view, {0, buttonsHeight},
                         {width, std::max(0.0f, height - nameSize.height - gap - buttonsHeight)});
    }

    void OnLayout(const FrameMsgSize* size) override {
        if (size)
            Arrange(size->width, size->height, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->size)
            Arrange(measure->width, measure->height, measure->size);
    }

    // Set by the page's close notice and taken back by GmNpcProc just before it closes the frame.
    bool m_close = false;
};

using DialogInstance = UiCtlInstance<CNpcDialog>;

// The header's param points to a slot that holds the object. The result is null when there is no
// slot or it is still empty, so a caller has to test it before use.
template <class T>
T* ObjectOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<T*>(*hdr->param) : nullptr;
}

// The class's set-up message: names its base; true when it was that.
bool NameBase(const FrameMsgHdr* hdr, void* msg, FrameProc base) {
    if (hdr->msgId != FRAME_MSG_CLASS_INIT)
        return false;
    // The callers return at once when this was the message, so their instance procedures don't see
    // it.
    static_cast<FrameClassInitMsg*>(msg)->baseProc = base;
    return true;
}

}  // namespace

// Gives the icon in its normal state; Hover derives the highlighted picture from the same result,
// so this is the one place that ties a type to its art.
GmNpcIcon GmNpcEntryIcon(uint32_t type, uint32_t extra) {
    struct Row {
        uint32_t kind;
        uint32_t index;
    };
    constexpr uint32_t L = GM_NPC_ICON_LARGE;
    constexpr uint32_t S = GM_NPC_ICON_SMALL;
    constexpr uint32_t N = GM_NPC_ICON_NONE;
    // Indexed by type, so the order of the rows is fixed: type 3 gives large image 2 and type 19
    // small image 20. Indices must stay even, because Hover sets the lowest bit to reach the
    // highlighted picture.
    static constexpr Row s_rows[GM_NPC_TYPES] = {
        {L, 20}, {L, 12}, {L, 14}, {L, 2},  {L, 16}, {L, 8},  {L, 10}, {L, 6},  {L, 22}, {L, 18},
        {L, 24}, {S, 0},  {N, 0},  {S, 10}, {S, 12}, {S, 2},  {L, 0},  {L, 2},  {S, 4},  {S, 20},
        {S, 18}, {S, 6},  {S, 8},  {L, 4},  {S, 10}, {S, 12}, {S, 14}, {N, 0},  {S, 16},
    };
    // Skills are handled before the table, since their index is the skill id itself and not a
    // row's picture.
    if (type == GM_NPC_TYPE_SKILL) {
        // The skill id comes from the server: one outside the table shows
        // no icon.
        if (extra >= CONST_SKILLS)
            return {GM_NPC_ICON_NONE, 0};
        return {GM_NPC_ICON_SKILL, extra};
    }
    // A type past the last row gives no icon instead of a read beyond the table; the entry still
    // shows its text.
    if (type >= GM_NPC_TYPES)
        return {GM_NPC_ICON_NONE, 0};
    return {s_rows[type].kind, s_rows[type].index};
}

int32_t GmNpcEntryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (UiClassArtHandle(hdr->msgId, s_entryArts, 2) || NameBase(hdr, msg, CtlDefProc))
        return 0;
    switch (hdr->msgId) {
    // After Hover the message still goes on to the instance procedure, unlike the click below,
    // which ends here.
    case FRAME_MSG_MOUSE_FOCUS_CHANGED:
        if (CNpcEntry* entry = ObjectOf<CNpcEntry>(hdr); entry && msg)
            entry->Hover(static_cast<const FrameMsgMouseFocusChanged*>(msg)->focus);
        break;
    // A click sent as a message skips the press and release, so neither m_pressed nor the mouse
    // capture is involved.
    case GM_NPC_ENTRY_MSG_CLICK:
        if (CNpcEntry* entry = ObjectOf<CNpcEntry>(hdr))
            entry->Click();
        return 1;
    default:
        break;
    }
    return EntryInstance::Proc(hdr, msg, out);
}

int32_t GmNpcPageProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (NameBase(hdr, msg, CtlDefProc))
        return 0;
    // Until the object exists, and for messages not listed here, the instance procedure takes
    // over.
    if (CNpcPage* page = ObjectOf<CNpcPage>(hdr)) {
        switch (hdr->msgId) {
        case CharWorldUi::UI_MSG_AGENT_DIALOGUE:
            if (msg)
                page->AddEntry(*static_cast<const CharCliAgentDialogueMsg*>(msg));
            return 1;
        case UI_MSG_URL_DECLINED:
        case UI_MSG_URL_OPENED:
            page->OnUrlAnswered();
            return 1;
        case GM_NPC_PAGE_MSG_CHOOSE:
            // The value travels in the pointer itself, as CtlSendValue passes it from the dialog,
            // so msg must not be dereferenced; a value of 0 is an ordinary choice here.
            page->Send(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 1;
        case GM_NPC_PAGE_MSG_ANSWERED:
            if (out)
                *static_cast<uint32_t*>(out) = page->Answered() ? 1 : 0;
            return 1;
        default:
            break;
        }
    }
    return PageInstance::Proc(hdr, msg, out);
}

int32_t GmNpcProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (NameBase(hdr, msg, CtlDefDlgProc))
        return 0;
    CNpcDialog* dialog = ObjectOf<CNpcDialog>(hdr);
    // Child notices end here and don't reach the instance procedure, so the close mark is checked
    // in the same call that may have set it.
    if (dialog && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        dialog->OnChildNotify(static_cast<const FrameNotifyMsg*>(msg));
        if (dialog->m_close) {
            // The page asked to close: the dialog goes once the notice is
            // back out of the page.
            dialog->m_close = false;
            // The mark is cleared before this call and the dialog object is not used after it,
            // since closing may end the object's life.
            FrameClose(hdr->frameId);
        }
        return 1;
    }
    return DialogInstance::Proc(hdr, msg, out);
}
