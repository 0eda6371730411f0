#include "app/zv/zvplay.h"

#include "ui/game/gmviewinput.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/play/uiplay.h"
#include "ui/reconnect/uireconnect.h"
#include "ui/screenshot/uiscreenshot.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiroot.h"

void ZvInstallPlay() {
    UiPlayInstall();
    UiGameSetReconnectClass(UiReconnectProc);
    const UiRootScreenshot screenshot{UiScreenshotBegin, UiScreenshotIsPending, UiScreenshotTake};
    UiRootSetScreenshot(&screenshot);
    // The game view's skill keys use the skill bar as the skill texts do.
    GmViewSetSkillUse(GmSkillUseHotkey);
}
