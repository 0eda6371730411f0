// The login control (account, remember, password, security character name),
// its host (a page control with the control as its single page) and the
// account edit with the realm suffix.
#include "ui/login/actlogin.h"

#include "base/rtl/str/str.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Builds the login form, reads what was typed into one data block and tells the parent whether a
// login can be attempted. Messages enter at the host, which forwards them to the control on its
// current page, and the control in turn asks its edits; readiness notifications travel the
// opposite way. The account edit keeps a territory choice in its own frame slot and derives a
// realm from it, the text language and the server territory, shown as an "@realm" label behind the
// typed text. That label is also a data source, since the full account name is the typed text plus
// the label's text. Realm names and the login defaults live in static buffers shared by all
// instances.
constexpr uint32_t PREF_FLAG_REMEMBER = 45;

constexpr uint32_t TEXT_ACCOUNT = 171;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_REMEMBER = 89051;
constexpr uint32_t TEXT_SECURITY_TITLE = 89049;
constexpr uint32_t TEXT_SECURITY_DESC = 89050;
constexpr uint32_t TEXT_PAGE_TITLE = 89218;
constexpr uint32_t URL_SECURITY_HELP = 15;
constexpr int32_t SECURITY_HELP_LINK = 1;

constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t SUFFIX_STYLES = 0x20100;
// The top byte is the alpha: 0x60 is 96 of 255, so the suffix is white at about 38 percent and
// reads as a hint beside the typed name.
constexpr uint32_t SUFFIX_ARGB = 0x60FFFFFF;
constexpr float SUFFIX_GAP = 4;
constexpr uint32_t SECURITY_EDIT_STYLES = 0x92E000;
constexpr uint32_t HOST_PAGE_STYLES = 0x22300;
// Keeps only the bits 0x1000, 0x2000, 0x4000 and 0x10000 of the host's styles for the page. A
// login style outside this mask does not get from the host to the control.
constexpr uint32_t HOST_STYLE_MASK = 0x17000;
constexpr int32_t HOST_CHILD_PAGES = 0;
constexpr int32_t HOST_PAGE_CODE = 0;
constexpr uint32_t ACCOUNT_FIELD_CHARS = 65;    // 64 characters and the terminator
// One more than the longest password that can be typed, for the terminator.
constexpr uint32_t PASSWORD_FIELD_CHARS = ACT_LOGIN_PASSWORD_TYPED + 1;
constexpr uint32_t EMAIL_FLAG_BACKSLASH = 0x4;
// One past the highest territory that can be set, so it can stand for "nothing chosen yet" without
// colliding with a real choice.
constexpr uint32_t NO_TERRITORY = ACT_LOGIN_TERRITORIES;

// Text languages that choose a realm by themselves.
constexpr uint32_t LANGUAGE_KOREAN = 1;
constexpr uint32_t LANGUAGE_CHINESE_TRADITIONAL = 6;
constexpr uint32_t LANGUAGE_JAPANESE = 8;

// Where the control's children go unless the form files have an
// "ActCtlLogin" form (design coordinates, y down from the top).
constexpr uint32_t LR_T = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
const FrameFormControl s_controlForm[] = {
    {ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT, 0, 0, 300, 18, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT, 0, 20, 300, 26, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_BTN_REMEMBER, 0, 50, 300, 22, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_TXT_PASSWORD, 0, 78, 300, 18, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD, 0, 98, 300, 26, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_TXT_SECURITY_TITLE, 0, 132, 300, 18, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_TXT_SECURITY_DESC, 0, 150, 300, 30, LR_T, 0, 0},
    {ACT_CTL_LOGIN_CHILD_EDIT_SECURITY, 0, 182, 300, 26, LR_T, 0, 0},
};
// The lowest row ends at 182 + 26 = 208, inside the height of 210; a row added below it needs a
// larger height here.
constexpr int32_t CONTROL_DESIGN_W = 300, CONTROL_DESIGN_H = 210;

// The deployment's realm names, by realm number.
char16_t s_realmNames[ACT_LOGIN_REALM_NONE][32] = {
    u"", u"t1.zavrenne.net", u"", u"t3.zavrenne.net", u"t4.zavrenne.net", u"t5.zavrenne.net", u"t6.zavrenne.net",
};

// The defaults of the last ActLoginGetDefaults call.
char16_t s_defaultAccount[ACCOUNT_FIELD_CHARS];
// Like the account buffer, overwritten by the next call, so a caller that needs the text for
// longer must copy it.
char16_t s_defaultSecurity[ACT_LOGIN_SECURITY_CHARS];

// A null text counts as empty and gives false.
bool HasChar(const char16_t* text, char16_t c) {
    for (; text && *text; ++text)
        if (*text == c)
            return true;
    return false;
}

// Changes only the 26 ASCII capitals, for example Q to q; accented letters, digits and signs come
// back as they are.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// ---- The account edit -------------------------------------------------------

uintptr_t& ChoiceOf(const FrameMsgHdr* hdr) { return *hdr->param; }

// Gives -1 when the service reports failure with a nonzero result. ActLoginRealmFor has no case
// for -1, so a failed query simply selects no realm.
int32_t ServerTerritory() {
    int32_t territory = -1;
    if (ActLoginGetServices().getServerTerritory(&territory) != 0)
        return -1;
    return territory;
}

// Places the suffix label right behind the typed text. It has to run again after each change of
// the text, of the suffix or of the edit's size, because the position is computed here once and
// not tracked.
void LayoutSuffix(FrameId edit) {
    const FrameId label = FrameGetChild(edit, ACT_LOGIN_EDIT_CHILD_SUFFIX);
    if (!label)
        return;
    char16_t typed[ACCOUNT_FIELD_CHARS] = {};
    CtlEditGetText(edit, typed, ACCOUNT_FIELD_CHARS);
    // With nothing typed the measuring is skipped and the width stays 0, so the label starts at
    // SUFFIX_GAP.
    const uint32_t count = StrLen(typed);
    FrameSize textSize{};
    if (count) {
        // The room is far larger than any edit, so the width is that of the whole text on one line
        // and not of a part cut to the edit.
        const FrameRect room{0, 0, 1e6f, 1e4f};
        FrameMeasureText(&textSize, edit, typed, count, &room, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                         nullptr);
    }
    FrameSize editSize{};
    FrameGetRects(edit, nullptr, &editSize, nullptr, nullptr);
    FrameRect margins{};
    FrameGetMargins(&margins, edit);
    FrameSize labelSize{};
    FrameMeasure(&labelSize, label, {editSize.width, editSize.height});
    // A typed text 80 wide puts the label at 80 + 4 = 84.
    const float x = textSize.width + SUFFIX_GAP;
    // An edit 26 high with margins of 4 and 4 leaves 18 for the label. The clamp keeps the height
    // from going negative while the edit is smaller than its margins, as it can be before its
    // first layout.
    const float height = std::max(0.0f, editSize.height - margins.top - margins.bottom);
    FrameSetRect(label, {x, 0}, {std::max(labelSize.width, 0.0f), height});
}

// Brings the suffix label in line with the current realm by creating, rewriting or destroying it.
// The label's user data holds the realm number it shows, which is how a later call knows that
// nothing changed; force rewrites the text even then.
void UpdateRealm(FrameId edit, uint32_t choice, bool force) {
    char16_t typed[ACCOUNT_FIELD_CHARS] = {};
    CtlEditGetText(edit, typed, ACCOUNT_FIELD_CHARS);
    FrameId label = FrameGetChild(edit, ACT_LOGIN_EDIT_CHILD_SUFFIX);
    // An @ in the typed text means the user gave a full address, so no realm applies and the
    // suffix goes away; otherwise the address would end up with two domains.
    const uint32_t realm =
        HasChar(typed, u'@') ? ACT_LOGIN_REALM_NONE : ActLoginRealmFor(choice, TextGetLanguage(), ServerTerritory());
    if (realm == ACT_LOGIN_REALM_NONE) {
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label) {
        const CtlTextCreateParam param{nullptr};
        label = FrameCreate(edit, SUFFIX_STYLES, ACT_LOGIN_EDIT_CHILD_SUFFIX, CtlTextProc,
                            reinterpret_cast<uintptr_t>(&param), nullptr);
        CtlTextSetColor(label, SUFFIX_ARGB);
        // Clears all mouse flags of the label so that it does not take clicks meant for the edit
        // beneath it.
        FrameSetMouseFlags(label, 0, ~0u);
    } else if (FrameGetUserData(label) == realm && !force) {
        // The text is already right, but the typed text may have grown. This path does not move
        // the label, so callers reacting to a text change call LayoutSuffix themselves.
        return;
    }
    // Room for the longest case: the @, 31 characters of a realm name and the terminator make 33
    // of the 40.
    char16_t suffix[40] = u"@";
    StrCat(suffix, ActLoginGetRealmName(realm), uint32_t(std::size(suffix)));
    CtlTextSetText(label, suffix);
    FrameSetUserData(label, realm);
    LayoutSuffix(edit);
}

// Builds one mark per typed character, 1 for a character the e-mail check refuses and 0 for the
// others, and hands the array to the edit. The marks are rebuilt from scratch on each change, so a
// corrected character loses its mark.
void MarkInvalid(FrameId edit) {
    char16_t typed[ACCOUNT_FIELD_CHARS] = {};
    CtlEditGetText(edit, typed, ACCOUNT_FIELD_CHARS);
    // As long as the text buffer, and the loop stops at the terminator, so at most 64 entries are
    // written.
    uint32_t marks[ACCOUNT_FIELD_CHARS] = {};
    uint32_t count = 0;
    for (const char16_t* read = typed; *read; ++read) {
        ASSERT_MSG(*read, "*readPtr");
        // Capitals are checked as their small letters, so the case of a letter does not decide
        // whether it is marked.
        marks[count++] = ValidateEmailChar(Lower(*read), EMAIL_FLAG_BACKSLASH) ? 0 : 1;
    }
    CtlEditSetCharMarks(edit, count, marks);
}

// Joins the typed text and the visible suffix: "ann" with the label "@realm" gives "ann@realm". A
// request without a buffer or with zero capacity is ignored. No realm is computed here, so the
// result is exactly what the user sees.
void FullText(FrameId edit, const ActLoginFullText* full) {
    if (!full || !full->buffer || !full->maxChars)
        return;
    CtlEditGetText(edit, full->buffer, full->maxChars);
    if (const FrameId label = FrameGetChild(edit, ACT_LOGIN_EDIT_CHILD_SUFFIX)) {
        TArray<char16_t> suffix;
        CtlTextGetText(label, &suffix);
        // The limit is the capacity of the whole buffer, not the space left after the typed text.
        if (suffix.Count() && suffix.Ptr())
            StrCat(full->buffer, suffix.Ptr(), full->maxChars);
    }
}

// ---- The control ------------------------------------------------------------

class CActCtlLogin : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnEnable(uint32_t enabled) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // Fills the data block from the three edits; the password stays in its edit until
    // ClearPassword or ClearAll is called.
    void Read(ActLoginData* data) const;
    void ClearPassword();
    void ClearAll();
    bool IsReady() const;
    void NotifyReady() const { FrameNotifyParent(m_frameId, ACT_LOGIN_NOTIFY_READY, IsReady() ? 1 : 0, nullptr); }
    void FocusAccount() const { FrameSetFocus(Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)); }
    void FocusRight() const;

private:
    // A child that does not exist counts as disabled, so the tab order can ask without checking
    // first.
    bool Enabled(int32_t code) const {
        const FrameId child = Child(code);
        return child && FrameIsEnabled(child);
    }
};

FrameId MakeLabel(FrameId parent, int32_t code, uint32_t textId, const char16_t* name) {
    const CtlTextCreateParam param{TextEncodeId(textId)};
    const FrameId label = FrameCreate(parent, LABEL_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), name);
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    return label;
}

// Creates the children, fills in the given defaults and registers the form that places them. The
// create parameter may be null, as may each text in it; the edit concerned then stays empty.
void CActCtlLogin::OnCreate(uintptr_t createParam) {
    const ActLoginCreate* create = reinterpret_cast<const ActLoginCreate*>(createParam);
    const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
    FrameSetMouseFlags(m_frameId, 0, ~0u);

    MakeLabel(m_frameId, ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT, TEXT_ACCOUNT, u"TxtAccount");
    const FrameId account =
        FrameCreate(m_frameId, 0, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT, ActLoginAccountEditProc, 0, u"EditAccount");
    CtlEditSetMaxChars(account, ACCOUNT_FIELD_CHARS);
    if (create && create->account)
        CtlEditSetText(account, create->account);
    // OnEnable repeats this test and the one for the security edit. Both places must agree, or
    // enabling the control would open a field that its styles keep closed.
    if (styles & ACT_LOGIN_STYLE_ACCOUNT_FIXED)
        FrameEnable(account, 0);

    // With this style the check box is not created at all, so code that looks the child up must
    // expect to find none.
    if (!(styles & ACT_LOGIN_STYLE_NO_REMEMBER)) {
        const CtlBtnCreateParam remember{TextEncodeId(TEXT_REMEMBER)};
        const FrameId box = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECK, ACT_CTL_LOGIN_CHILD_BTN_REMEMBER, UiCtlBtnProc,
                                        reinterpret_cast<uintptr_t>(&remember), u"BtnRemember");
        CtlBtnSetChecked(box, PrefGetFlag(PREF_FLAG_REMEMBER) ? 1 : 0);
    }

    MakeLabel(m_frameId, ACT_CTL_LOGIN_CHILD_TXT_PASSWORD, TEXT_PASSWORD, u"TxtPassword");
    const FrameId password = FrameCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD,
                                         UiCtlEditProc, 0, u"EditPassword");
    // The limit counts the terminator, matching the buffer that Read uses for the typed password.
    CtlEditSetMaxChars(password, PASSWORD_FIELD_CHARS);

    MakeLabel(m_frameId, ACT_CTL_LOGIN_CHILD_TXT_SECURITY_TITLE, TEXT_SECURITY_TITLE, u"TxtSecurityTitle");
    const CtlTextMlCreateParam desc{TextEncodeId(TEXT_SECURITY_DESC)};
    FrameCreate(m_frameId, CTL_TEXTML_STYLE_LINKS, ACT_CTL_LOGIN_CHILD_TXT_SECURITY_DESC, CtlTextMlProc,
                reinterpret_cast<uintptr_t>(&desc), u"TxtSecurityDesc");
    const FrameId security = FrameCreate(m_frameId, SECURITY_EDIT_STYLES, ACT_CTL_LOGIN_CHILD_EDIT_SECURITY,
                                         UiCtlEditProc, 0, u"EditSecurity");
    CtlEditSetMaxChars(security, ACT_LOGIN_SECURITY_CHARS);
    if (create && create->security)
        CtlEditSetText(security, create->security);
    if (styles & ACT_LOGIN_STYLE_NO_SECURITY)
        FrameEnable(security, 0);

    // The built-in table is the fallback layout; its entries refer to the children by code, so a
    // child without an entry has no place in it.
    FrameRegisterForm(m_frameId, u"ActCtlLogin", CONTROL_DESIGN_W, CONTROL_DESIGN_H,
                      uint32_t(std::size(s_controlForm)), s_controlForm);
}

void CActCtlLogin::OnEnable(uint32_t enabled) {
    const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
    const bool on = enabled != 0;
    FrameEnable(Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), on && !(styles & ACT_LOGIN_STYLE_ACCOUNT_FIXED));
    FrameEnable(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), on);
    FrameEnable(Child(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY), on && !(styles & ACT_LOGIN_STYLE_NO_SECURITY));
    if (!on) {
        // Focus is dropped only if it lies inside this control, so disabling the login does not
        // take the keyboard from another part of the screen.
        const FrameId focus = FrameGetFocus();
        if (focus && FrameContains(m_frameId, focus))
            FrameSetFocus(0);
        return;
    }
    if (!CtlEditGetTextLength(Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)))
        FocusAccount();
    else
        FrameSetFocus(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD));
}

void CActCtlLogin::Read(ActLoginData* data) const {
    // Clears the block first, so nothing from an earlier read remains in a field that is now
    // shorter or empty.
    ActLoginDataWipe(data);
    ActLoginFullText full{ACT_LOGIN_ACCOUNT_CHARS, data->account};
    // Asks for the full account by message, since only the account edit knows how to add its
    // suffix.
    FrameSendMsg(Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), ACT_LOGIN_EDIT_MSG_GET_FULL, &full, nullptr);
    // The typed password passes through this one buffer, wiped at once.
    char16_t typed[PASSWORD_FIELD_CHARS] = {};
    CtlEditGetText(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), typed, PASSWORD_FIELD_CHARS);
    // Reports the length as typed, taken before the copy below, which is limited to
    // ACT_LOGIN_PASSWORD_CHARS.
    ActLoginGetServices().setPasswordLength(StrLen(typed));
    StrCopy(data->password, typed, ACT_LOGIN_PASSWORD_CHARS);
    // The writes go through a volatile pointer because the buffer is not read again, and the
    // compiler could otherwise drop them as useless.
    volatile char16_t* wipe = typed;
    for (uint32_t i = 0; i < PASSWORD_FIELD_CHARS; ++i)
        wipe[i] = 0;
    CtlEditGetText(Child(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY), data->security, ACT_LOGIN_SECURITY_CHARS);
}

void CActCtlLogin::ClearPassword() {
    CtlEditSetText(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), u"");
    NotifyReady();
}

void CActCtlLogin::ClearAll() {
    ClearPassword();
    CtlEditSetText(Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), u"");
    FocusAccount();
    // ClearPassword has already notified the parent, but at a moment when the account text was
    // still there. This second notification reports the state with both fields empty, which is not
    // ready.
    NotifyReady();
}

// Ready means an account plus a password, or an account whose full text contains a backslash,
// which needs no password here. So "ann" alone is not ready, while "dom\ann" alone is. The
// security character name plays no part.
bool CActCtlLogin::IsReady() const {
    const FrameId account = Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    if (!account || !CtlEditGetTextLength(account))
        return false;
    if (CtlEditGetTextLength(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD)))
        return true;
    char16_t full[ACT_LOGIN_ACCOUNT_CHARS] = {};
    ActLoginFullText text{ACT_LOGIN_ACCOUNT_CHARS, full};
    FrameSendMsg(account, ACT_LOGIN_EDIT_MSG_GET_FULL, &text, nullptr);
    return HasChar(full, u'\\');
}

// Goes to the password when the account is already filled in or cannot be edited, and to the
// account otherwise.
void CActCtlLogin::FocusRight() const {
    const FrameId account = Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    if (CtlEditGetTextLength(account) || !FrameIsEnabled(account))
        FrameSetFocus(Child(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD));
    else
        FocusAccount();
}

void CActCtlLogin::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT:
    case ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD:
    case ACT_CTL_LOGIN_CHILD_EDIT_SECURITY:
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            NotifyReady();
        } else if (notify->notifyId == CTL_EDIT_NOTIFY_TAB) {
            // Tab runs account, password, security and back to account, leaving out a disabled
            // account or security edit. With both of these disabled, next stays -1 in the password
            // edit and the focus does not move.
            const int32_t code = notify->childCode;
            int32_t next = -1;
            if (code == ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)
                next = ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD;
            else if (code == ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD)
                next = Enabled(ACT_CTL_LOGIN_CHILD_EDIT_SECURITY) ? ACT_CTL_LOGIN_CHILD_EDIT_SECURITY
                       : Enabled(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT) ? ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT
                                                                    : -1;
            else
                next = Enabled(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT) ? ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT
                                                                  : ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD;
            if (next >= 0)
                FrameSetFocus(Child(next));
        }
        return;
    case ACT_CTL_LOGIN_CHILD_BTN_REMEMBER:
        // The preference is written as soon as the box changes, not at login; ActLoginGetDefaults
        // reads the same flag.
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            PrefSetFlag(PREF_FLAG_REMEMBER, 1);
        else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(PREF_FLAG_REMEMBER, 0);
        return;
    case ACT_CTL_LOGIN_CHILD_TXT_SECURITY_DESC:
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK && int32_t(notify->param) == SECURITY_HELP_LINK)
            ActLoginGetServices().openUrlById(URL_SECURITY_HELP);
        return;
    default:
        return;
    }
}

}  // namespace

// ---- Public -------------------------------------------------------------------

uint32_t ActLoginRealmFor(uint32_t territoryChoice, uint32_t textLanguage, int32_t serverTerritory) {
    // An explicit territory choice wins over the language, and the language over the server's
    // territory. Choice 0 with Japanese text and server territory 1 gives realm 4; with a language
    // that has no case here, the same call gives realm 1. If nothing matches, the result is
    // ACT_LOGIN_REALM_NONE and no suffix is shown.
    if (territoryChoice == 2)
        return 6;
    if (territoryChoice == 1)
        return 5;
    switch (textLanguage) {
    case LANGUAGE_KOREAN:
        return 1;
    case LANGUAGE_CHINESE_TRADITIONAL:
        return 3;
    case LANGUAGE_JAPANESE:
        return 4;
    default:
        break;
    }
    switch (serverTerritory) {
    case 1:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return ACT_LOGIN_REALM_NONE;
    }
}

// Replaces a realm's name; a null name empties it and a number out of range is ignored. A suffix
// already on screen keeps its old text until UpdateRealm writes it again, which it does for a
// changed realm or a newly set territory.
void ActLoginSetRealmName(uint32_t realm, const char16_t* name) {
    if (realm >= ACT_LOGIN_REALM_NONE)
        return;
    StrCopy(s_realmNames[realm], name ? name : u"", uint32_t(std::size(s_realmNames[realm])));
}

// Valid for the realms that ActLoginRealmFor can return, other than ACT_LOGIN_REALM_NONE, so
// callers must sort that one out first. The pointer leads into the static table, and
// ActLoginSetRealmName changes the text behind it.
const char16_t* ActLoginGetRealmName(uint32_t realm) {
    ASSERT_MSG(realm == 1 || (realm >= 3 && realm < ACT_LOGIN_REALM_NONE), "No valid case for switch variable");
    return s_realmNames[realm];
}

// Collects the account and character name to pre-fill. Remembered values come first and a
// non-empty switch then replaces its own field only, so a remembered account can go together with
// a character from a switch. A null result means that no source applied; with the remember flag
// set, both results are non-null even if the stored text is empty.
void ActLoginGetDefaults(const char16_t** account, const char16_t** security) {
    s_defaultAccount[0] = 0;
    s_defaultSecurity[0] = 0;
    bool haveAccount = false, haveSecurity = false;
    if (PrefGetFlag(PREF_FLAG_REMEMBER)) {
        StrCopy(s_defaultAccount, PrefGetString(PREF_STRING_EMAIL), ACCOUNT_FIELD_CHARS);
        StrCopy(s_defaultSecurity, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), ACT_LOGIN_SECURITY_CHARS);
        haveAccount = haveSecurity = true;
    }
    // The switches pre-fill names only: never a password.
    const ActLoginServices& services = ActLoginGetServices();
    const char16_t* email = services.getSwitch(PARAM_STRING_EMAIL);
    if (email && *email) {
        StrCopy(s_defaultAccount, email, ACCOUNT_FIELD_CHARS);
        haveAccount = true;
    }
    const char16_t* character = services.getSwitch(PARAM_STRING_CHARACTER);
    if (character && *character) {
        StrCopy(s_defaultSecurity, character, ACT_LOGIN_SECURITY_CHARS);
        haveSecurity = true;
    }
    *account = haveAccount ? s_defaultAccount : nullptr;
    *security = haveSecurity ? s_defaultSecurity : nullptr;
}

// Extends the standard edit with the realm suffix. The frame's parameter slot holds the territory
// choice itself, as a number and not as a pointer to an object.
int32_t ActLoginAccountEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId edit = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, UiCtlEditProc);
        return 0;
    case FRAME_MSG_CREATE:
        ChoiceOf(hdr) = NO_TERRITORY;
        break;
    case CTL_EDIT_MSG_SET_TEXT: {
        // The base stores the new text first, because the realm and the label's position are both
        // worked out from what the edit then contains.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        UpdateRealm(edit, uint32_t(ChoiceOf(hdr)), false);
        LayoutSuffix(edit);
        return result;
    }
    case ACT_LOGIN_EDIT_MSG_GET_FULL:
        FullText(edit, static_cast<const ActLoginFullText*>(msg));
        return 0;
    case ACT_LOGIN_EDIT_MSG_SET_TERRITORY: {
        // The territory travels in the message pointer itself, so it must not be dereferenced.
        const uint32_t territory = uint32_t(reinterpret_cast<uintptr_t>(msg));
        ASSERT_MSG(territory < ACT_LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
        ChoiceOf(hdr) = territory;
        // Forced, so the suffix is written again even when the new territory leads to the same
        // realm.
        UpdateRealm(edit, territory, true);
        return 0;
    }
    case FRAME_MSG_LANGUAGE_CHANGED:
        UpdateRealm(edit, uint32_t(ChoiceOf(hdr)), false);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Reacts only to the edit's own change notification, not to one from a child such as the
        // suffix label.
        if (notify->childId == edit && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            MarkInvalid(edit);
            UpdateRealm(edit, uint32_t(ChoiceOf(hdr)), false);
            LayoutSuffix(edit);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        LayoutSuffix(edit);
        return result;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Answers the login messages once the control object exists. Before that the slot is empty, and
// every message, creation included, goes to the instance helper.
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->param && *hdr->param) {
        CActCtlLogin* control = UiCtlInstance<CActCtlLogin>::Ptr(hdr);
        switch (hdr->msgId) {
        case ACT_LOGIN_MSG_READ:
            control->Read(static_cast<ActLoginData*>(msg));
            return 0;
        case ACT_LOGIN_MSG_CLEAR_ALL:
            control->ClearAll();
            return 0;
        case ACT_LOGIN_MSG_CLEAR_PASSWORD:
            control->ClearPassword();
            return 0;
        case ACT_LOGIN_MSG_IS_READY:
            if (out)
                *static_cast<uint32_t*>(out) = control->IsReady() ? 1 : 0;
            return 0;
        case ACT_LOGIN_MSG_FOCUS_ACCOUNT:
            control->FocusAccount();
            return 0;
        case ACT_LOGIN_MSG_FOCUS:
            control->FocusRight();
            return 0;
        case ACT_LOGIN_MSG_SET_TERRITORY:
            // Passes msg on untouched, since it carries the territory number for the account edit.
            FrameSendMsg(control->Child(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), ACT_LOGIN_EDIT_MSG_SET_TERRITORY, msg,
                         nullptr);
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstance<CActCtlLogin>::Proc(hdr, msg, out);
}

// ---- The host -------------------------------------------------------------------

FrameId ActLoginHostGetControl(FrameId host) {
    const FrameId pages = FrameGetChild(host, HOST_CHILD_PAGES);
    if (!pages)
        return 0;
    // Stays -1 if the pages give no answer, which then counts as having no current page.
    int32_t current = -1;
    FrameSendMsg(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    if (current < 0)
        return 0;
    return FrameGetChild(pages, current);
}

int32_t ActLoginHostProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId host = hdr->frameId;
    // Forwards by number range, so a new control message must lie between ACT_LOGIN_MSG_READ and
    // ACT_LOGIN_MSG_SET_TERRITORY to reach the control through the host. Without a control the
    // answer is 0 and out is left unwritten, so callers should set it beforehand.
    if (hdr->msgId >= ACT_LOGIN_MSG_READ && hdr->msgId <= ACT_LOGIN_MSG_SET_TERRITORY) {
        if (const FrameId control = ActLoginHostGetControl(host))
            return FrameSendMsg(control, hdr->msgId, msg, out);
        return 0;
    }
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message holds the creator's parameter, which is handed on unchanged as the page's
        // own and ends up in the control's OnCreate.
        const uintptr_t createParam = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        const FrameId pages = FrameCreate(host, HOST_PAGE_STYLES, HOST_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        const CtlBtnCreateParam tab{TextEncodeId(TEXT_PAGE_TITLE)};
        const CtlPageDesc page{reinterpret_cast<uintptr_t>(&tab), hdr->styles & HOST_STYLE_MASK, HOST_PAGE_CODE,
                               ActCtlLoginProc, createParam};
        CtlPageAddPage(pages, &page);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode != HOST_CHILD_PAGES)
            break;
        if (notify->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            const FrameId pages = FrameGetChild(host, HOST_CHILD_PAGES);
            FrameId control = 0;
            FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<void*>(notify->param), &control);
            if (control) {
                uint32_t ready = 0;
                // The password is cleared before readiness is asked for, so the value reported to
                // the parent already reflects the empty field.
                FrameSendMsg(control, ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
                FrameSendMsg(control, ACT_LOGIN_MSG_IS_READY, nullptr, &ready);
                FrameNotifyParent(host, ACT_LOGIN_NOTIFY_READY, ready, nullptr);
            }
        } else if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE) {
            const CtlPageNotify* page = reinterpret_cast<const CtlPageNotify*>(notify->param);
            // Only notifications numbered from FRAME_NOTIFY_EX upward are passed to the host's
            // parent; lower ones stop being forwarded here.
            if (page && page->notifyId >= FRAME_NOTIFY_EX)
                FrameNotifyParent(host, page->notifyId, page->value, notify->out);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        if (const FrameId pages = FrameGetChild(host, HOST_CHILD_PAGES))
            FrameSetRect(pages, {0, 0}, {size->width, size->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        if (const FrameId pages = FrameGetChild(host, HOST_CHILD_PAGES)) {
            // The host has no size of its own: it answers with that of its pages and skips the
            // base. Only without pages does the base decide.
            FrameMeasure(measure->size, pages, {measure->width, measure->height});
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
