// The licence-agreement dialog: the agreement of the account's home region
// in the UI language, one paragraph a line frame in a scroll view, with
// Accept (reporting the version) and Decline.
#include "ui/postlogin/actpostlogin.h"

#include "base/file/exefile.h"
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/const/gametable.h"
#include "ui/postlogin/actpostlogin_internal.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t TEXT_TITLE = 82;
constexpr uint32_t TEXT_ACCEPT = 83;
constexpr uint32_t TEXT_DECLINE = 84;
constexpr uint32_t TITLE_STYLE = 8;
// The body text's style: the game's table has 15 styles, and style 16,
// which the agreement's lines were given, fell to the last one, dark blue
// on the dark dialog, where the player could not read what to accept.
constexpr uint32_t LINE_STYLE = 0;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t ACCEPT_STYLES = 0x24000;
constexpr uint32_t DECLINE_STYLES = 0x22000;
constexpr uint32_t TERRITORIES = 7;
// A paragraph longer than this is shown in pieces (a literal stays small).
constexpr uint32_t LINE_CHARS = 1024;

constexpr uint32_t LRT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
// The layout is 480 by 430. The text view is anchored on all four sides and so takes up the growth
// of a resized dialog, while the buttons keep to the lower right corner: 364 + 116 = 480 and 400 +
// 30 = 430.
const FrameFormControl s_form[] = {
    {ACT_EULA_CHILD_TITLE, 0, 0, 480, 24, LRT, 0, 0},
    {ACT_EULA_CHILD_TEXT, 0, 30, 480, 360, LRT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_EULA_CHILD_ACCEPT, 240, 400, 116, 30, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_EULA_CHILD_DECLINE, 364, 400, 116, 30, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

class CActDlgEula : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { FrameUnsubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { Load(); }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Load();
    void Press(uint32_t notifyId, uintptr_t param);

    uint32_t m_territory = 0xFFFFFFFF;
    // 0 means that there is nothing to accept. When Accept is pressed the parent gets the address
    // of this member, not its value.
    uint32_t m_version = 0;
    bool m_pressed = false;
};

// Only the territory is kept from the row; Load looks the row up by it on each call. Load comes
// last because it finds the view and the Accept button by child code.
void CActDlgEula::OnCreate(uintptr_t createParam) {
    const ConstEulaData* row = reinterpret_cast<const ConstEulaData*>(createParam);
    ASSERT_MSG(row, "createParam");
    m_territory = row->territory;
    ASSERT_MSG(m_territory < TERRITORIES, "m_territory < TERRITORIES");
    const CtlTextCreateParam title{TextEncodeId(TEXT_TITLE)};
    const FrameId text = FrameCreate(m_frameId, 0, ACT_EULA_CHILD_TITLE, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(&title), u"TxtTitle");
    FrameSetTextStyle(text, TITLE_STYLE);
    const CtlViewPageDesc page{0, CtlFrameListProc, 0};
    FrameCreate(m_frameId, VIEW_STYLES, ACT_EULA_CHILD_TEXT, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                u"TxtEula");
    const CtlBtnCreateParam accept{TextEncodeId(TEXT_ACCEPT)};
    FrameCreate(m_frameId, ACCEPT_STYLES, ACT_EULA_CHILD_ACCEPT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&accept),
                u"BtnAccept");
    const CtlBtnCreateParam decline{TextEncodeId(TEXT_DECLINE)};
    FrameCreate(m_frameId, DECLINE_STYLES, ACT_EULA_CHILD_DECLINE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&decline), u"BtnDecline");
    FrameRegisterForm(m_frameId, u"ActDlgEula", 480, 430, uint32_t(std::size(s_form)), s_form);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    Load();
}

// Runs once at creation and again on each language change. The page is set anew and the version
// cleared first, so that the former language's version does not outlast a load that fails.
void CActDlgEula::Load() {
    const FrameId view = Child(ACT_EULA_CHILD_TEXT);
    const CtlViewPageDesc page{0, CtlFrameListProc, 0};
    FrameSendMsg(view, CTL_VIEW_MSG_SET_PAGE, const_cast<CtlViewPageDesc*>(&page), nullptr);
    const FrameId list = CtlViewGetPage(view);
    m_version = 0;

    const ConstEulaData* row = ConstEulaGet(m_territory);
    uint32_t language = TextGetLanguage();
    // Keeps the index within row->file: a language number past the table reads the file of
    // language 0. A language inside the table that has no file gets no text and does not fall back
    // to language 0.
    if (language >= CONST_EULA_LANGUAGES)
        language = 0;
    std::u16string text;
    bool loaded = false;
    if (row && row->file[language]) {
        uint32_t error = 0;
        HFile file = FileOpen(row->file[language], FILE_OPEN_READ, &error);
        if (file) {
            uint32_t bytes = 0;
            const void* data = FileLock(file, &bytes);
            // The decoder copies the characters into text, so the bytes can be unlocked and the
            // file closed before the lines are built.
            loaded = data && ActEulaDecodeText(data, bytes, &text);
            if (data)
                FileUnlock(file, data);
            HandleClose(file);
            if (!loaded)
                LogMsg(LOG_SEVERITY_WARNING, "Eula: the agreement text (%u bytes) cannot be read", bytes);
        } else {
            LogMsg(LOG_SEVERITY_WARNING, "Eula: the agreement text of territory %u cannot be opened", m_territory);
        }
    }
    // Without a text nothing can be accepted: no version is taken and only
    // Decline works.
    if (loaded && !text.empty())
        m_version = row->version;
    // After an answer both buttons stay disabled: a language change that reloads the text must not
    // open Accept again.
    if (!m_pressed)
        FrameEnable(Child(ACT_EULA_CHILD_ACCEPT), m_version != 0);

    std::vector<std::u16string> lines;
    ActEulaSplitLines(text, LINE_CHARS, &lines);
    int32_t code = 0;
    for (const std::u16string& line : lines) {
        const CtlTextCreateParam param{ActLiteralCoded(line.c_str(), LINE_CHARS)};
        const CtlFrameListItemDesc item{0, code++, CtlTextProc, reinterpret_cast<uintptr_t>(&param)};
        if (const FrameId made = CtlFrameListAddItem(list, &item))
            FrameSetTextStyle(made, LINE_STYLE);
    }
}

// The flag is set and the buttons are disabled before the parent is told, so a click that arrives
// while it acts on the answer has no effect.
void CActDlgEula::Press(uint32_t notifyId, uintptr_t param) {
    m_pressed = true;
    FrameEnable(Child(ACT_EULA_CHILD_ACCEPT), 0);
    FrameEnable(Child(ACT_EULA_CHILD_DECLINE), 0);
    FrameNotifyParent(m_frameId, notifyId, param, nullptr);
}

void CActDlgEula::OnChildNotify(const FrameNotifyMsg* notify) {
    if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || m_pressed)
        return;
    if (notify->childCode == ACT_EULA_CHILD_ACCEPT && m_version)
        Press(6, reinterpret_cast<uintptr_t>(&m_version));
    else if (notify->childCode == ACT_EULA_CHILD_DECLINE)
        Press(7, 0);
}

}  // namespace

// Reads 16-bit units, low byte first, and skips a leading FF FE mark: FF FE 41 00 42 00 gives AB.
// The text is cleared first, so a refused input (null, odd size or above ACT_EULA_MAX_BYTES)
// leaves it empty. Size 0 at a valid pointer succeeds with an empty text, which Load treats as
// nothing to accept.
bool ActEulaDecodeText(const void* bytes, uint32_t size, std::u16string* text) {
    text->clear();
    if (!bytes || size % 2 || size > ACT_EULA_MAX_BYTES)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t i = 0;
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        i = 2;
    for (; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(p[i] | p[i + 1] << 8);
        if (!unit)
            break;
        *text += unit;
    }
    return true;
}

// A line feed ends a line, carriage returns are dropped and blank lines are kept. With width 8,
// "the quick brown" first fills up as "the quic", breaks after "the" and carries "quic" over; it
// ends as the three lines "the", "quick" and "brown".
void ActEulaSplitLines(const std::u16string& text, uint32_t widthChars, std::vector<std::u16string>* lines) {
    lines->clear();
    if (!widthChars)
        widthChars = 1;
    std::u16string line;
    auto flush = [&] {
        lines->push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            flush();
            continue;
        }
        line += c;
        if (line.size() >= widthChars) {
            // Break at the last blank when there is one, else cut the word.
            const size_t blank = line.find_last_of(u' ');
            // A blank at position 0 does not count, as breaking there would give an empty line.
            // The blank itself is dropped; when it is the last character, rest is empty.
            if (blank != std::u16string::npos && blank > 0) {
                std::u16string rest = line.substr(blank + 1);
                line.resize(blank);
                flush();
                line = rest;
            } else {
                flush();
            }
        }
    }
    // Adds a last line that has no line feed; a text that ends in one gets no extra empty line.
    if (!line.empty())
        flush();
}

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActDlgEula>(hdr, msg, out);
}
