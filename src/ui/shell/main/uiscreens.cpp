#include "ui/shell/main/uiscreens.h"

#include "base/rtl/str/str.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "ui/account/create/actcreate.h"
#include "ui/account/edit/actedit.h"
#include "ui/account/offer/actoffer.h"
#include "ui/create/crframe.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uipvppve.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/game/gmview.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/loading/ldframe.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin.h"
#include "ui/uireauth.h"

namespace {

static_assert(LD_FRAME_MSG_LEAVE == UI_LOADING_MSG_FINISH, "the Game frame tells the loading screen to leave");

struct ScreenClass {
    FrameProc UiGameScreenClasses::*member;
    FrameProc proc;
};

// One line per screen module: a new screen adds its line here.
constexpr ScreenClass s_screens[] = {
    {&UiGameScreenClasses::loading, LdFrameProc},
    // The pregame with its scene, and its login screen.
    {&UiGameScreenClasses::pregame, UiPregameProc},
    {&UiGameScreenClasses::login, ActFrLoginProc},
    {&UiGameScreenClasses::charCreate, CharCreateProc},
    // A new account from the login screen, and the account edit screen
    // with the account's content.
    {&UiGameScreenClasses::accountCreate, ActCreateProc},
    {&UiGameScreenClasses::accountEdit, ActEditProc},
    // The one-time offer of concise skill descriptions after a login.
    {&UiGameScreenClasses::skillOffer, ActDlgConciseSkillTextOfferProc},
    // The wait while a character is made or a world is entered.
    {&UiGameScreenClasses::netWait, UiDlgNetCancelProc},
    // Connection and leave errors.
    {&UiGameScreenClasses::errorBox, UiErrorGameBoxProc},
    // Play: the world through the game camera with the heads-up windows.
    {&UiGameScreenClasses::gameView, GmViewProc},
};

}  // namespace

UiGameScreenClasses UiMainScreenClasses() {
    UiGameScreenClasses classes{};
    for (const ScreenClass& screen : s_screens)
        classes.*screen.member = screen.proc;
    return classes;
}

namespace {

// The player of the current game, for the re-login dialog's security name.
void PlayerName(char16_t* name, uint32_t chars) {
    const uint32_t player = MissionCliGetPlayerId();
    const char16_t* known = player ? CharCliPlayerGetNameString2(player) : nullptr;
    StrCopy(name, known ? known : u"", chars);
}

// The offer shows a skill's description from rank 0 to 12, as the skill
// displays do.
const char16_t* OfferDescription(uint32_t skill, bool concise) {
    return GmSkillBuildDescription(skill, 0, 12, concise);
}

}  // namespace

void UiMainInstallReauth() {
    ActLoginSetPlayerNameSource(PlayerName);
    // A code 14 during play asks for the password again in the re-login
    // box, and the re-authentication panel opens the same box.
    UiErrorSetReauthDialogProc(ActDlgAuthProc);
    UiReauthSetDialogCreator(UiReauthDialogCreate);
}

void UiMainInstallScreens() {
    // The pregame hosts the login screen, character select, and the PvP or
    // PvE choice that leads into character creation.
    const PgSceneClasses pregame{ActFrLoginProc, UiCharSelectProc, PvpPveChoiceProc};
    PgSceneSetClasses(&pregame);
    const UiGameScreenClasses classes = UiMainScreenClasses();
    UiGameSetScreenClasses(&classes);
    // The login screen's steps after the login dialog and its announcements.
    ActPostLoginInstall();
    UiMainInstallReauth();
    ActOfferSetDescriber(OfferDescription);
}
