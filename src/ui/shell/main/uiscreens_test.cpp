// The product's Game frame gets the real loading screen, network wait,
// error box, character creation and the game view rather than its blank
// stand-ins.
#include "ui/account/create/actcreate.h"
#include "ui/account/edit/actedit.h"
#include "ui/account/offer/actoffer.h"
#include "ui/create/crframe.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/district/uictldistrict.h"
#include "ui/doll/gmdoll.h"
#include "ui/error/uierror.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/gmcoreaction.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/loading/ldframe.h"
#include "ui/login/actlogin.h"
#include "ui/pregame/pgscene.h"
#include "ui/queue/uiframequeue.h"
#include "ui/shell/main/uimainwindows.h"
#include "ui/shell/main/uiscreens.h"
#include "ui/uireauth.h"

#include "testing/zv_test.h"

namespace {

TEST(UiMainScreens, TheProductsTableHoldsTheLoadingScreenTheNetworkWaitTheErrorBoxAndCharacterCreation) {
    const UiGameScreenClasses classes = UiMainScreenClasses();
    EXPECT_EQ(classes.loading, LdFrameProc);
    EXPECT_EQ(classes.netWait, UiDlgNetCancelProc);
    EXPECT_EQ(classes.errorBox, UiErrorGameBoxProc);
    EXPECT_EQ(classes.pregame, UiPregameProc);
    EXPECT_EQ(classes.charCreate, CharCreateProc);
    EXPECT_EQ(classes.gameView, GmViewProc);
    EXPECT_EQ(classes.accountCreate, ActCreateProc);
    EXPECT_EQ(classes.accountEdit, ActEditProc);
    EXPECT_EQ(classes.skillOffer, ActDlgConciseSkillTextOfferProc);
}

TEST(UiMainScreens, ACodeFourteenDuringPlayOpensTheReloginDialog) {
    UiMainInstallReauth();
    // The re-login box holds the account screens' dialog.
    EXPECT_TRUE(UiErrorGetReauthDialogProc() == ActDlgAuthProc);
    UiErrorSetReauthDialogProc(nullptr);
    UiReauthSetDialogCreator(nullptr);
}

// The game view's windows make these by name: an unregistered one would
// be an empty placeholder frame in the product.
TEST(UiMainScreens, TheGameViewFindsTheWindowsItMakesByName) {
    UiMainInstallGameWindows();
    const struct {
        const char* name;
        FrameProc proc;
    } rows[] = {
        {"GmDollProc", GmDollProc},
        {"GmAgentDialogueProc", GmAgentDialogueProc},
        {"GmTipSkillProc", GmTipSkillProc},
        {"UiFrameQueueProc", UiFrameQueueProc},
        {"GmAgentNameLabelProc", GmAgentNameLabelProc},
        {"GmStatusDotProc", GmStatusDotProc},
        {"GmCoreActionProc", GmCoreActionProc},
        {"UiDistrictProc", UiCtlDistrictProc},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GmViewFindProc(row.name), row.proc);
        EXPECT_NE(GmViewProcOrPlaceholder(row.name), UiPlaceholderProc);
    }
    GmViewClearProcs();
}

}  // namespace
