#include "ui/shell/main/uiscreens.h"

#include "ui/create/crframe.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uipvppve.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/game/gmview.h"
#include "ui/loading/ldframe.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin.h"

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

void UiMainInstallScreens() {
    // The pregame hosts the login screen, character select, and the PvP or
    // PvE choice that leads into character creation.
    const PgSceneClasses pregame{ActFrLoginProc, UiCharSelectProc, PvpPveChoiceProc};
    PgSceneSetClasses(&pregame);
    const UiGameScreenClasses classes = UiMainScreenClasses();
    UiGameSetScreenClasses(&classes);
    // The login screen's steps after the login dialog and its announcements.
    ActPostLoginInstall();
}
