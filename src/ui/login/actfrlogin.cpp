// The login front frame: the logo, the login dialog and the steps after it,
// the options button, the hide-UI toggle, the bottom bar and the rating
// marks of the one territory that shows them.
#include "ui/login/actlogin.h"

#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "game/const/gametable.h"
#include "net/cli/gcterritory.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlhideui.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"
#include "ui/uiart.h"
#include "ui/uimsg.h"

#include <cstring>
#include <iterator>

namespace {

// The stored preference behind the hide-UI toggle: OnCreate reads it for the initial check state
// and OnChildNotify writes it back when the box changes.
constexpr uint32_t PREF_FLAG_AUTO_HIDE_UI = 20;
constexpr uint32_t TEXT_OPTIONS = 1345;
constexpr uint32_t TEXT_RATING = 73187;
constexpr uint32_t TEXT_NOTICE_EMAIL_CHANGED = 315;
constexpr uint32_t TEXT_VALIDATION_SENT = 338;
constexpr uint32_t OPTIONS_STYLES = 0x20000;
constexpr uint32_t RATING_TEXT_STYLES = 0x4000;
constexpr uint32_t RATING_TEXT_STYLE = 7;
constexpr uint32_t LOGO_LAYER = 5;
constexpr int32_t TERRITORY_RATED = 1;
constexpr uint32_t EULA_NO_REGION = 0xFFFFFFFF;
constexpr uint32_t CHANGE_REPLY_ADDRESS = 4;
constexpr uint32_t CHANGE_REPLY_SECOND = 132;
// Passed to showError with a rejected matrix-card record, so the error box knows which event the
// result code answers.
constexpr uint32_t CONTEXT_MATRIX = ACT_EVENT_MATRIX_RESULT;
// Upper bound for a row's title id; ActFrLoginOpenDialog sets no title for an id at or above it.
constexpr TextStringId TITLE_LIMIT = TEXT_STRING_COUNT;

// The dialog rows: class (null: this build has none), name, title.
struct DialogRow {
    const char16_t* name;
    uint32_t titleId;
};
// Indexed by the ACT_DLG_ constants, so the order here must follow them: row 1 is the login dialog
// and row 6, the access code, has a null name. The class of a row is not stored here but comes
// from RowClass.
const DialogRow s_rows[ACT_DLG_COUNT] = {
    {u"Eula", 292},         {u"Login", 173},         {u"MatrixCard", 58760}, {u"Rename", 311},
    {u"ValidationError", 333}, {u"ChooseAccount", 1}, {nullptr, 1},
};
// Static storage starts zeroed, so until ActFrLoginSetDialogClasses is called each optional step
// counts as absent and a plain login runs straight from the reply to Finish.
ActFrLoginDialogClasses s_classes;

// Maps a dialog row to its frame class. The login row is built in and so has a class in any case;
// the others come from s_classes and may be null, which ActFrLoginOpenDialog turns into "no
// dialog".
FrameProc RowClass(uint32_t n) {
    switch (n) {
    case ACT_DLG_EULA:
        return s_classes.eula;
    case ACT_DLG_LOGIN:
        return ActDlgLoginProc;
    case ACT_DLG_MATRIX_CARD:
        return s_classes.matrixCard;
    case ACT_DLG_RENAME:
        return s_classes.changeEmail;
    case ACT_DLG_VALIDATION_ERROR:
        return s_classes.validationError;
    case ACT_DLG_CHOOSE_ACCOUNT:
        return s_classes.chooseAccount;
    case ACT_DLG_ACCESS_CODE:
        return s_classes.accessCode;
    default:
        return nullptr;
    }
}

// Where the children go unless the form files have an "ActFrLogin" form
// (design coordinates of a 1024 x 768 screen, y down from the top); the
// dialogs stand in the middle, below the logo.
constexpr uint32_t BOTTOM_LEFT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t BOTTOM_RIGHT = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t TOP_LEFT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP;
// Fields are child code, x, y, width, height and anchors. The dialogs are centred by their
// numbers: the login dialog starts at 337 and is 350 wide, so its middle is 337 + 175 = 512, half
// of 1024. A new dialog row needs an entry here too, or the built-in form has no place for it.
const FrameFormControl s_frameForm[] = {
    {ACT_FR_LOGIN_CHILD_BOTTOM_BAR, 0, 640, 1024, 128,
     FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_FR_LOGIN_CHILD_HIDE_UI, 24, 722, 220, 26, BOTTOM_LEFT, 0, 0},
    {ACT_FR_LOGIN_CHILD_OPTIONS, 860, 720, 140, 30, BOTTOM_RIGHT, 0, 0},
    {ACT_FR_LOGIN_CHILD_MOTD, 700, 180, 300, 400, FRAME_FORM_ANCHOR_RIGHT, 0, 0},
    {ACT_FR_LOGIN_CHILD_RATING, 24, 24, 85, 128, TOP_LEFT, 0, 0},
    {ACT_FR_LOGIN_CHILD_RATING_REASON, 120, 24, 85, 128, TOP_LEFT, 0, 0},
    {ACT_FR_LOGIN_CHILD_RATING_TEXT, 24, 160, 200, 40, TOP_LEFT, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_EULA, 262, 150, 500, 460, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_LOGIN, 337, 170, 350, 370, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_MATRIX_CARD, 337, 200, 350, 300, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_RENAME, 312, 200, 400, 300, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_VALIDATION_ERROR, 312, 200, 400, 300, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_CHOOSE_ACCOUNT, 337, 200, 350, 320, 0, 0, 0},
    {ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_ACCESS_CODE, 337, 200, 350, 260, 0, 0, 0},
};
constexpr int32_t FRAME_DESIGN_W = 1024, FRAME_DESIGN_H = 768;

// Places the children of the front frame by the form. A child created later is not covered by an
// earlier call, so code that adds one calls this again afterwards, as ActFrLoginOpenDialog,
// EnsureMotd and UpdateRating do.
void ApplyForm(FrameId frame) {
    FrameRegisterForm(frame, u"ActFrLogin", FRAME_DESIGN_W, FRAME_DESIGN_H, uint32_t(std::size(s_frameForm)),
                      s_frameForm);
    FrameApplyForm(frame, u"ActFrLogin");
}

// ---- Rating marks ----------------------------------------------------------------

constexpr GrDims RATING_ART{256, 128};
// One of three images side by side in the 256 wide art: 3 x 85 = 255, so image n starts at x =
// 85n.
constexpr GrDims RATING_IMAGE{85, 128};
constexpr GrDims RATING_FRAME_ART{128, 128};

// The rating mark: image 1 of the three in the rating art.
int32_t RatingMarkProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint->layers & 1u) {
            const FrameRect rect{0, 0, paint->width, paint->height};
            // The source offset {85, 0} skips the first image and picks the second, while
            // RatingReasonProc uses offset {0, 0} of the same art.
            FrameSetContentArt(hdr->frameId, &rect, UiArtName(ACT_ART_RATING), RATING_ART, {RATING_IMAGE.x, 0},
                               RATING_IMAGE, 7, 0, 0, nullptr);
        }
    }
    return 0;
}

// The rating reason: the art's first image inside the nine-part frame art,
// grown by 3 left and right, 5 below and 12 above.
int32_t RatingReasonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        if (paint->layers & 1u) {
            // The frame system's y runs up, so -5 extends the rectangle below the frame and height
            // + 12 above it. For the form's 85 x 128 child it runs from (-3, -5) to (88, 140).
            const FrameRect frameRect{-3, -5, paint->width + 3, paint->height + 12};
            FrameSetContentArtNine(hdr->frameId, &frameRect, UiArtName(ACT_ART_RATING_FRAME), RATING_FRAME_ART, 7, 0,
                                   0, nullptr);
            const FrameRect rect{0, 0, paint->width, paint->height};
            FrameSetContentArt(hdr->frameId, &rect, UiArtName(ACT_ART_RATING), RATING_ART, {0, 0}, RATING_IMAGE, 7,
                               0, 1, nullptr);
        }
        break;
    }
    case FRAME_MSG_GET_MARGINS:
        if (FrameRect* margins = static_cast<FrameRect*>(out))
            *margins = {9, 10, 9, 3};
        break;
    default:
        break;
    }
    return 0;
}

// ---- The front frame -------------------------------------------------------------

class CActFrLogin : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override;
    void OnShow(uint32_t shown) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { FrameInvalidate(m_frameId); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

    // Entry for ACT_FR_LOGIN_MSG_REQUEST: hands the password to the login dialog, which supplies
    // the account itself. Nothing happens when that dialog does not exist.
    void Request(const char16_t* password);
    FrameId OpenDialog(uint32_t n, uint32_t styles, uintptr_t createParam);
    // Returns 0 when the dialog is not open; callers use that both to find a dialog and to test
    // whether a step is running.
    FrameId Dialog(uint32_t n) const { return FrameGetChild(m_frameId, ACT_FR_LOGIN_CHILD_DIALOG + int32_t(n)); }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void DestroyChild(int32_t code) {
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    }
    void DestroyDialog(uint32_t n) { DestroyChild(ACT_FR_LOGIN_CHILD_DIALOG + int32_t(n)); }
    // The territory the server reported, or the locale's while the server's is still unknown (-1).
    // OnCreate maps an unknown locale to 0, so with the server silent the result is 0 or above for
    // the country codes the service returns.
    int32_t EffectiveTerritory() const { return m_territory == -1 ? m_localeTerritory : m_territory; }
    void UpdateRating();
    void EnsureMotd();
    void ShowMotd(uint32_t show) {
        if (const FrameId motd = Child(ACT_FR_LOGIN_CHILD_MOTD))
            FrameShow(motd, show);
    }
    void HideLoginAndMotd();
    void ShowLogin();
    void BackToLogin();
    void Finish();
    void OnLoginDone(const ActDlgLoginDone* done);
    void CheckEula();
    void CheckMatrixCard();
    void OnLoginNotify(const FrameNotifyMsg* notify);
    void OnMatrixResult(const uint8_t* record, uint32_t bytes);

    // The server's territory, -1 until it is known. Set in OnCreate if the server has already
    // reported it, otherwise by ACT_EVENT_TERRITORY.
    int32_t m_territory = -1;
    int32_t m_localeTerritory = 0;
    // The frame's own copy of the login reply. The EULA, matrix card and validation steps run from
    // later notifications, after the login dialog's call has returned, and read their fields from
    // here. Wiped when the login is refused and when the frame is destroyed.
    uint8_t m_reply[ACT_REPLY_BYTES] = {};
    uint32_t m_emailStatus = 0;
    // Holds the address of m_reply for the DONE notification, whose parameter is the address of a
    // word and not the value. As a member it stays valid as long as the frame; m_territoryWord
    // does the same for the territory.
    uintptr_t m_replyWord = 0;
    int32_t m_territoryWord = 0;
};

// Builds the fixed children, opens the login dialog and works out the territory for the rating
// marks. The login dialog has to exist before ShowLogin, which shows and focuses it, and the form
// is applied last so that the children made here are placed.
void CActFrLogin::OnCreate(uintptr_t createParam) {
    const ActLoginServices& services = ActLoginGetServices();
    const FrameId hideUi = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECK | UI_BTN_STYLE_FACE, ACT_FR_LOGIN_CHILD_HIDE_UI,
                                       UiCtlHideUiProc, 0, u"HideUi");
    CtlBtnSetChecked(hideUi, PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI) ? 1 : 0);
    OpenDialog(ACT_DLG_LOGIN, 0, createParam);

    const CtlBtnCreateParam options{TextEncodeId(TEXT_OPTIONS)};
    FrameCreate(m_frameId, OPTIONS_STYLES, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&options), u"OptionsBtn");
    const FrameId bar =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc, 0, u"BottomBar");
    // The bar covers the strip from y 640 to 768 over the full width, where the hide-UI toggle (y
    // 722) and the options button (y 720) also stand, so its priority among the siblings matters.
    FrameSetPriority(bar, -1);

    m_territory = -1;
    const int32_t country = services.getLocaleCountry();
    // The service gives -1 for a country it does not map; 0 takes its place, because -1 in
    // EffectiveTerritory means that the server has not reported yet.
    m_localeTerritory = country == -1 ? 0 : country;
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    int32_t territory = -1;
    // A status other than 0 leaves m_territory at -1, and the locale decides the rating marks
    // until the territory event arrives and calls UpdateRating again.
    if (services.getServerTerritory(&territory) == 0)
        m_territory = territory;
    UpdateRating();
    m_emailStatus = 0;

    ShowLogin();
    // Still needed after the calls above: UpdateRating and EnsureMotd may return early without
    // applying the form, which would leave the options button and the bottom bar unplaced.
    ApplyForm(m_frameId);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
}

void CActFrLogin::OnDestroy() {
    // The stored reply is the account's: it goes with the frame.
    std::memset(m_reply, 0, sizeof(m_reply));
}

void CActFrLogin::OnBuildContent(const FrameMsgPaintLayers* content) {
    // The content is built per layer, and the logo lives on layer 5, so bit 5 (value 32) must be
    // set in the request.
    if (!(content->layers & (1u << LOGO_LAYER)))
        return;
    const ActFrLoginLogo logo = ActFrLoginGetLogo(TextGetLanguage(), ActLoginGetServices().getOsLanguage());
    const float w = content->width;
    const float halfArt = float(logo.width) / 2;
    // The frame system's y runs up: the art's top edge sits offset below
    // the frame's top.
    const float top = content->height - float(logo.offset);
    // Left, bottom, right, top. For a 1024 x 768 frame and the 512 x 128 logo with offset -18, top
    // is 768 + 18 = 786 and bottom 658, with x from 256 to 768; the negative offset pushes the art
    // 18 above the frame's edge.
    const FrameRect rect{w / 2 - halfArt, top - float(logo.height), w / 2 + halfArt, top};
    FrameSetContentArt(m_frameId, &rect, UiArtName(logo.fileId), {logo.width, logo.height}, {0, 0},
                       {logo.width, logo.height}, 7, 0, LOGO_LAYER, nullptr);
}

void CActFrLogin::OnShow(uint32_t shown) {
    if (shown)
        ShowLogin();
}

FrameId CActFrLogin::OpenDialog(uint32_t n, uint32_t styles, uintptr_t createParam) {
    return ActFrLoginOpenDialog(m_frameId, n, styles, createParam);
}

void CActFrLogin::Request(const char16_t* password) {
    if (const FrameId login = Dialog(ACT_DLG_LOGIN))
        FrameSendMsg(login, ACT_DLG_LOGIN_MSG_AUTO_LOGIN, const_cast<char16_t*>(password), nullptr);
}

// Brings the three rating children in line with the current territory. With territory 0 at the
// start nothing is made; a change to 1 creates them, a repeated 1 returns early, and a change back
// to 0 destroys them.
void CActFrLogin::UpdateRating() {
    const int32_t territory = EffectiveTerritory();
    const FrameId mark = Child(ACT_FR_LOGIN_CHILD_RATING);
    // The mark's user data holds the territory it was made for, so an unchanged territory does not
    // rebuild the children.
    if (mark && int32_t(FrameGetUserData(mark)) == territory)
        return;
    if (!mark && territory != TERRITORY_RATED)
        return;
    // The three children are created as a group and go as a group; the codes must be free before
    // the same ones are created again below.
    DestroyChild(ACT_FR_LOGIN_CHILD_RATING);
    DestroyChild(ACT_FR_LOGIN_CHILD_RATING_REASON);
    DestroyChild(ACT_FR_LOGIN_CHILD_RATING_TEXT);
    if (territory != TERRITORY_RATED)
        return;
    const FrameId reason =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, RatingReasonProc, 0, u"RatingKoreaReason");
    FrameSetMouseFlags(reason, 0, ~0u);
    const FrameId picture = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_RATING, RatingMarkProc, 0, u"RatingKorea");
    // Read back by the check at the top of this method on the next territory change.
    FrameSetUserData(picture, uint32_t(territory));
    FrameSetMouseFlags(picture, 0, ~0u);
    const CtlTextCreateParam text{TextEncodeId(TEXT_RATING)};
    const FrameId label = FrameCreate(m_frameId, RATING_TEXT_STYLES, ACT_FR_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(&text), u"RatingKoreaTxt");
    FrameSetTextStyle(label, RATING_TEXT_STYLE);
    ApplyForm(m_frameId);
}

// Creates the message panel once, if its class is installed. Called from ShowLogin and from the
// MOTD event, so a second call with the panel present must do nothing.
void CActFrLogin::EnsureMotd() {
    if (Child(ACT_FR_LOGIN_CHILD_MOTD) || !s_classes.motd)
        return;
    const FrameId motd = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_CHILD_MOTD, s_classes.motd, 0, u"Motd");
    ApplyForm(m_frameId);
    // The MOTD event can arrive while the access-code dialog is open and the login dialog is
    // hidden; the new panel then starts hidden and ShowLogin shows it later.
    if (Dialog(ACT_DLG_ACCESS_CODE))
        FrameShow(motd, 0);
}

// Clears the middle of the screen for a follow-up dialog. The login dialog is hidden, not
// destroyed, because the way back through ShowLogin and the refusal message need it; it must exist
// here.
void CActFrLogin::HideLoginAndMotd() {
    const FrameId login = Dialog(ACT_DLG_LOGIN);
    ASSERT_MSG(login, "GetDialog(frame, DLG_LOGIN)");
    FrameShow(login, 0);
    ShowMotd(0);
}

// Makes the login dialog usable again after a step that hid it. It does not enable the front frame
// itself, which BackToLogin does first.
void CActFrLogin::ShowLogin() {
    if (const FrameId login = Dialog(ACT_DLG_LOGIN)) {
        FrameShow(login, 1);
        FrameEnable(login, 1);
        FrameSetFocus(login);
    }
    if (Child(ACT_FR_LOGIN_CHILD_MOTD))
        ShowMotd(1);
    else
        EnsureMotd();
}

// The way back after a step is given up or refused. It restores the screen but does not log out;
// callers that abandon a login call the logout service themselves.
void CActFrLogin::BackToLogin() {
    FrameEnable(m_frameId, 1);
    ShowLogin();
}

// Last step of the road: disables the whole frame, then tells the parent where the stored reply
// is. The parent gets a pointer into this object, so the reply is gone once the frame is
// destroyed.
void CActFrLogin::Finish() {
    FrameEnable(m_frameId, 0);
    m_replyWord = reinterpret_cast<uintptr_t>(m_reply);
    FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&m_replyWord), nullptr);
}

// Start of the steps after a successful login. The order is e-mail validation, EULA, matrix card,
// Finish; each step either opens its dialog and returns, to be resumed from OnChildNotify, or
// falls through to the next.
void CActFrLogin::OnLoginDone(const ActDlgLoginDone* done) {
    std::memcpy(m_reply, done->reply, ACT_REPLY_BYTES);
    m_emailStatus = done->emailStatus;
    // The login has been answered, so an access-code dialog left from the portal's question is no
    // longer needed.
    DestroyDialog(ACT_DLG_ACCESS_CODE);
    if ((m_emailStatus == ACT_MAIL_VALIDATION_REJECTED || m_emailStatus == ACT_MAIL_VALIDATION_RETURNED) &&
        s_classes.validationError) {
        HideLoginAndMotd();
        OpenDialog(ACT_DLG_VALIDATION_ERROR, 0, reinterpret_cast<uintptr_t>(done));
        return;
    }
    CheckEula();
}

void CActFrLogin::CheckEula() {
    const uint32_t region = ActLoginGetServices().getHomeRegion();
    // This test must come before the range check: 0xFFFFFFFF is also above GC_TERRITORIES, and an
    // account without a home region would be refused instead of passing on to the matrix card.
    if (region != EULA_NO_REGION) {
        if (region >= uint32_t(GC_TERRITORIES)) {
            // A home region outside the tables: the reply cannot be used, so
            // the login is refused as a failed one.
            LogMsg(LOG_SEVERITY_WARNING, "Login: home region %u outside the tables; login refused", region);
            ActLoginGetServices().logout();
            BackToLogin();
            uint8_t refused[ACT_REPLY_BYTES];
            // The copy is taken before m_reply is wiped, and its result word is then overwritten
            // with the bad-reply code, so the login dialog shows that code while the rest of the
            // reply stays as received.
            std::memcpy(refused, m_reply, sizeof(refused));
            const uint32_t code = ACT_LOGIN_RESULT_BAD_REPLY;
            std::memcpy(refused + ACT_REPLY_RESULT, &code, sizeof(code));
            std::memset(m_reply, 0, sizeof(m_reply));
            if (const FrameId login = Dialog(ACT_DLG_LOGIN))
                FrameSendMsg(login, ACT_DLG_LOGIN_MSG_REFUSE, refused, nullptr);
            return;
        }
        const ConstEulaData* row = ConstEulaGet(region);
        // The EULA is asked for when the region has a row with a version other than 0 that differs
        // from the one in the reply. Both sides are compared as one byte: row version 3 against
        // reply byte 2 opens the dialog, 3 against 3 goes on.
        if (row && row->version && uint8_t(row->version) != m_reply[ACT_REPLY_EULA_VERSION] && s_classes.eula) {
            HideLoginAndMotd();
            OpenDialog(ACT_DLG_EULA, 0, reinterpret_cast<uintptr_t>(row));
            return;
        }
    }
    CheckMatrixCard();
}

void CActFrLogin::CheckMatrixCard() {
    uint32_t challenge = 0;
    // Copied out because m_reply is a plain byte array with no alignment promise for a 32-bit
    // read.
    std::memcpy(&challenge, m_reply + ACT_REPLY_MATRIX_CHALLENGE, sizeof(challenge));
    // A challenge of 0 means that no card is asked for. The dialog gets a pointer to the cells
    // inside m_reply, not a copy, so m_reply must stay unchanged while it reads them.
    if (challenge && s_classes.matrixCard) {
        HideLoginAndMotd();
        OpenDialog(ACT_DLG_MATRIX_CARD, 0, reinterpret_cast<uintptr_t>(m_reply + ACT_REPLY_MATRIX_CELLS));
        return;
    }
    Finish();
}

void CActFrLogin::OnLoginNotify(const FrameNotifyMsg* notify) {
    switch (notify->notifyId) {
    case ACT_DLG_LOGIN_NOTIFY_DONE:
        if (notify->param)
            OnLoginDone(reinterpret_cast<const ActDlgLoginDone*>(notify->param));
        return;
    case ACT_DLG_LOGIN_NOTIFY_CREATE_ACCOUNT:
        // Passes the effective territory, so the parent gets the locale's when the server has not
        // reported one.
        m_territoryWord = EffectiveTerritory();
        FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT, reinterpret_cast<uintptr_t>(&m_territoryWord),
                          nullptr);
        return;
    case ACT_DLG_LOGIN_NOTIFY_EDIT_ACCOUNT:
        FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_EDIT_ACCOUNT, 0, nullptr);
        return;
    case ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT:
        // Without a class for the choice the login cannot go on, so it is cancelled and the login
        // dialog made usable again.
        if (!s_classes.chooseAccount) {
            ActLoginGetServices().apiCancel(1);
            ShowLogin();
            return;
        }
        HideLoginAndMotd();
        DestroyDialog(ACT_DLG_ACCESS_CODE);
        OpenDialog(ACT_DLG_CHOOSE_ACCOUNT, 0, 0);
        return;
    case ACT_DLG_LOGIN_NOTIFY_ACCESS_CODE:
        // Without the access-code dialog the portal's question cannot be
        // answered: the login is cancelled and the dialog comes back.
        if (!s_classes.accessCode) {
            ActLoginGetServices().apiCancel(1);
            return;
        }
        HideLoginAndMotd();
        // The question may come again while the dialog is open; it is then kept, as
        // ActFrLoginOpenDialog asserts that the child does not exist yet.
        if (!Dialog(ACT_DLG_ACCESS_CODE))
            OpenDialog(ACT_DLG_ACCESS_CODE, 0, notify->param);
        return;
    default:
        return;
    }
}

// Resumes the road when a child answers. The ids are private to each child: 6 accepts in the EULA
// dialog but gives up in the matrix-card dialog, where 7 carries the answer, so read them per
// case.
void CActFrLogin::OnChildNotify(const FrameNotifyMsg* notify) {
    const ActLoginServices& services = ActLoginGetServices();
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case ACT_FR_LOGIN_CHILD_HIDE_UI:
        if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, id == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
        return;
    case ACT_FR_LOGIN_CHILD_OPTIONS:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            FrameBroadcastMsg(UI_MSG_OPTIONS_TOGGLE, nullptr, nullptr);
        return;
    case ACT_FR_LOGIN_CHILD_NOTICE:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7) {
            DestroyChild(ACT_FR_LOGIN_CHILD_NOTICE);
            // The notice follows the validation dialog's choice 9. Closing it continues the login
            // from the stored reply, which is why that choice does not log out.
            CheckEula();
        }
        return;
    case ACT_FR_LOGIN_CHILD_EMAIL_NOTICE:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7)
            DestroyChild(ACT_FR_LOGIN_CHILD_EMAIL_NOTICE);
        return;
    case ACT_FR_LOGIN_CHILD_MATRIX_ERROR:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7) {
            // A rejected card ends the login: the box and the card dialog both go, and the account
            // is logged out before the login dialog returns.
            DestroyChild(ACT_FR_LOGIN_CHILD_MATRIX_ERROR);
            DestroyDialog(ACT_DLG_MATRIX_CARD);
            services.logout();
            BackToLogin();
        }
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_LOGIN:
        OnLoginNotify(notify);
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_EULA:
        if (id == 6) {
            // The parameter points to a 32-bit version, of which the low byte is sent; null sends
            // 0. This runs before the dialog is destroyed, since the word may belong to it.
            services.sendEulaAccepted(uint8_t(notify->param ? *reinterpret_cast<const uint32_t*>(notify->param) : 0));
            DestroyDialog(ACT_DLG_EULA);
            CheckMatrixCard();
        } else if (id == 7) {
            DestroyDialog(ACT_DLG_EULA);
            services.logout();
            BackToLogin();
        }
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_MATRIX_CARD:
        if (id == 7) {
            services.sendMatrixCardAnswer(reinterpret_cast<const void*>(notify->param));
            // Blocks a second answer while the first is on its way; OnMatrixResult enables the
            // dialog again.
            FrameEnable(Dialog(ACT_DLG_MATRIX_CARD), 0);
        } else if (id == 6) {
            DestroyDialog(ACT_DLG_MATRIX_CARD);
            services.logout();
            BackToLogin();
        }
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_RENAME:
        if (id == 6) {
            // The change reply: the new address at byte 4, a second string at 132.
            const uint8_t* change = reinterpret_cast<const uint8_t*>(notify->param);
            char16_t address[64] = {}, second[64] = {};
            if (change) {
                // Copies 63 characters into a zeroed array of 64, so the text is terminated even
                // if the field is full. The two reads end at bytes 130 and 258, so the sender's
                // record must hold at least 258 bytes.
                std::memcpy(address, change + CHANGE_REPLY_ADDRESS, sizeof(address) - sizeof(char16_t));
                std::memcpy(second, change + CHANGE_REPLY_SECOND, sizeof(second) - sizeof(char16_t));
            }
            // The strings come from the server: shown as plain text.
            for (char16_t* text : {address, second})
                for (char16_t* c = text; *c; ++c)
                    if (*c < 0x20 || *c == 0x7F)
                        *c = u' ';
            DestroyDialog(ACT_DLG_RENAME);
            services.logout();
            if (const FrameId login = Dialog(ACT_DLG_LOGIN))
                FrameSendMsg(login, ACT_DLG_LOGIN_MSG_CLEAR_ALL, nullptr, nullptr);
            BackToLogin();
            const char16_t* text =
                TextEncode(TEXT_NOTICE_EMAIL_CHANGED, TEXT_PARAM_LITERAL_FIRST, address, TEXT_PARAM_LITERAL_FIRST + 1,
                           second, 0);
            // A notice of its own: the bottom bar (child 0) stays.
            DestroyChild(ACT_FR_LOGIN_CHILD_EMAIL_NOTICE);
            services.showError(m_frameId, ACT_FR_LOGIN_CHILD_EMAIL_NOTICE, 0, nullptr, 0, text);
        } else if (id == 7) {
            DestroyDialog(ACT_DLG_RENAME);
            services.logout();
            BackToLogin();
        }
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_VALIDATION_ERROR:
        // The frame system's own notices (layout, focus) are no choice.
        if (id < 6 || id > 9)
            return;
        // The choices are 6 change the address, 7 give up, 8 go on to the EULA and 9 return to the
        // login with a notice. The dialog goes first, since the next step may open another in its
        // place.
        DestroyDialog(ACT_DLG_VALIDATION_ERROR);
        if (id == 6) {
            if (const FrameId login = Dialog(ACT_DLG_LOGIN))
                FrameShow(login, 0);
            OpenDialog(ACT_DLG_RENAME, 0, 0);
        } else if (id == 7) {
            services.logout();
            BackToLogin();
        } else if (id == 8) {
            CheckEula();
        } else if (id == 9) {
            BackToLogin();
            // One character more than the field and zeroed, so an address that fills all 64
            // characters is still terminated.
            char16_t email[ACT_REPLY_EMAIL_CHARS + 1] = {};
            std::memcpy(email, m_reply + ACT_REPLY_EMAIL, ACT_REPLY_EMAIL_CHARS * sizeof(char16_t));
            DestroyChild(ACT_FR_LOGIN_CHILD_NOTICE);
            services.showError(m_frameId, ACT_FR_LOGIN_CHILD_NOTICE, 0, nullptr, TEXT_VALIDATION_SENT, email);
        }
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_CHOOSE_ACCOUNT:
        if (id == 6) {
            // The name is handed on before the dialog is destroyed, because the string may live in
            // it.
            services.chooseGameAccount(reinterpret_cast<const char16_t*>(notify->param));
            DestroyDialog(ACT_DLG_CHOOSE_ACCOUNT);
        } else if (id == 7) {
            DestroyDialog(ACT_DLG_CHOOSE_ACCOUNT);
            services.apiCancel(1);
        } else {
            // Other ids are not a choice; returning here keeps the ShowLogin below from bringing
            // back the login dialog behind an open one.
            return;
        }
        ShowLogin();
        return;
    case ACT_FR_LOGIN_CHILD_DIALOG + ACT_DLG_ACCESS_CODE:
        if (id != 6)
            return;
        DestroyDialog(ACT_DLG_ACCESS_CODE);
        services.apiCancel(1);
        ShowLogin();
        return;
    default:
        return;
    }
}

void CActFrLogin::OnMatrixResult(const uint8_t* record, uint32_t bytes) {
    if (const FrameId matrix = Dialog(ACT_DLG_MATRIX_CARD))
        FrameEnable(matrix, 1);
    uint32_t code = 0;
    if (record && bytes >= sizeof(code))
        std::memcpy(&code, record, sizeof(code));
    // A code other than 0 implies a record of at least 4 bytes, so the copy below reads from a
    // valid pointer.
    if (code) {
        DestroyChild(ACT_FR_LOGIN_CHILD_MATRIX_ERROR);
        uint8_t copy[ACT_REPLY_BYTES] = {};
        // The error box expects a full reply record. A shorter one is padded with zeros and a
        // longer one cut: 100 bytes received leave 244 zero bytes at the end.
        std::memcpy(copy, record, std::min<uint32_t>(bytes, ACT_REPLY_BYTES));
        ActLoginGetServices().showError(m_frameId, ACT_FR_LOGIN_CHILD_MATRIX_ERROR, CONTEXT_MATRIX, copy, 0, nullptr);
        return;
    }
    DestroyDialog(ACT_DLG_MATRIX_CARD);
    FrameEnable(m_frameId, 1);
    Finish();
}

void CActFrLogin::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(posted->data);
    // Null data counts as 0 bytes, so the size checks in the cases below cover both a missing and
    // a short payload.
    const uint32_t bytes = data ? posted->bytes : 0;
    switch (posted->code) {
    case ACT_EVENT_TERRITORY:
        if (bytes >= sizeof(int32_t)) {
            std::memcpy(&m_territory, data, sizeof(m_territory));
            UpdateRating();
        }
        return;
    case ACT_EVENT_MOTD:
        EnsureMotd();
        return;
    case ACT_EVENT_MATRIX_RESULT:
        // A result that arrives after the card dialog was closed belongs to a login already given
        // up and is dropped; otherwise it could finish that login.
        if (Dialog(ACT_DLG_MATRIX_CARD))
            OnMatrixResult(data, bytes);
        return;
    default:
        return;
    }
}

}  // namespace

// Copies the table, so the caller's need not live on; null resets to no optional steps. The steps
// look at the table when they are reached, so a change does not touch dialogs already open.
void ActFrLoginSetDialogClasses(const ActFrLoginDialogClasses* classes) {
    s_classes = classes ? *classes : ActFrLoginDialogClasses{};
}

// Either language selects the art, and 6 is tested before 7: text language 7 with system language
// 6 gives the CHT logo, not the CHS one.
ActFrLoginLogo ActFrLoginGetLogo(uint32_t textLanguage, uint32_t osLanguage) {
    constexpr uint32_t CHT = 6, CHS = 7;
    if (textLanguage == CHT || osLanguage == CHT)
        return {ACT_ART_LOGO_CHT, 512, 256, 0};
    if (textLanguage == CHS || osLanguage == CHS)
        return {ACT_ART_LOGO_CHS, 512, 256, 26};
    return {ACT_ART_LOGO, 512, 128, -18};
}

int32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    case ACT_FR_LOGIN_MSG_REQUEST:
        // The frame's parameter points to the slot with the instance. A request to a frame whose
        // instance does not exist, or without a message, is ignored.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstance<CActFrLogin>::Ptr(hdr)->Request(static_cast<const ActFrLoginRequestMsg*>(msg)->password);
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CActFrLogin>::Proc(hdr, msg, out);
}

int32_t ActFrLoginBottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out) { return UiArtBandProc(hdr, msg, out); }

void ActFrLoginRequest(FrameId frame, const char16_t* first, const char16_t* password, const char16_t* third) {
    ActFrLoginRequestMsg request{first, password, third};
    FrameSendMsg(frame, ACT_FR_LOGIN_MSG_REQUEST, &request, nullptr);
}

// Creates the child for a dialog row, adds the dialog class, sets the title and places it. The
// dialog must not be open already. Returns 0, with nothing created, when the row has no class.
FrameId ActFrLoginOpenDialog(FrameId frame, uint32_t dialog, uint32_t styles, uintptr_t createParam) {
    ASSERT_MSG(dialog < ACT_DLG_COUNT, "dialog < DIALOGS");
    const int32_t code = ACT_FR_LOGIN_CHILD_DIALOG + int32_t(dialog);
    ASSERT_MSG(!FrameGetChild(frame, code), "!FrameGetChild(frame, code)");
    const FrameProc proc = RowClass(dialog);
    if (!proc)
        return 0;
    const FrameId made = FrameCreate(frame, styles, code, proc, createParam, s_rows[dialog].name);
    FrameAddClass(made, UiCtlDlgProc, 0);
    if (s_rows[dialog].titleId < TITLE_LIMIT)
        FrameSetTitle(made, TextEncodeId(s_rows[dialog].titleId));
    ApplyForm(frame);
    return made;
}

FrameId ActFrLoginGetDialog(FrameId frame, uint32_t dialog) {
    // The range check keeps a bad row from reaching another child code: row 7 would look up child
    // 17, outside the dialogs.
    return dialog < ACT_DLG_COUNT ? FrameGetChild(frame, ACT_FR_LOGIN_CHILD_DIALOG + int32_t(dialog)) : 0;
}
