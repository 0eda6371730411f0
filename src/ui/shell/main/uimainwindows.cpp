#include "ui/shell/main/uimainwindows.h"

#include "ui/doll/gmdoll.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/effect/gmeffect.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroeslive.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/live/gmsklive.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetlive.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/district/uictldistrict.h"
#include "ui/queue/uiframequeue.h"

void UiMainInstallGameWindows() {
    // - the game view's answers to the game modules' notices, over the
    //   modules that exist.
    GmViewNoticeRegister();
    GmViewSetNoticeCalls(GmViewLiveNoticeCalls());
    // - the heads-up windows the game view makes by name.
    GmTargetRegisterProcs();
    GmTargetUseLiveWorld();
    GmChatRegisterProcs();
    GmHeroesRegisterProcs();
    GmHeroUseLiveWorld();
    GmTradeRegisterProcs();
    GmEffectRegisterProcs();
    GmEffectUseLiveWorld();
    // The NPC dialog and mission selection make the skill icon and the
    // selection highlight by name.
    GmViewRegisterProc("GmCtlSkillImageProc", GmCtlSkillImageProc);
    GmViewRegisterProc("GmCtlSelectionProc", GmCtlSelectionProc);
    // Skill answers and skill controls show the skill's tooltip.
    GmViewRegisterProc("GmTipSkillProc", GmTipSkillProc);
    // The heads-up queues (the agents' spoken lines, hints, blurbs and
    // notices) take turns through the frame queues.
    GmViewRegisterProc("UiFrameQueueProc", UiFrameQueueProc);
    // The outpost's district selector.
    GmViewRegisterProc("UiDistrictProc", UiCtlDistrictProc);
    // The agent dialogue shows the speaker's figure in a doll.
    GmViewRegisterProc("GmDollProc", GmDollProc);
    // - the skill controls' ranks, heroes, skill use, weapons and keys, and
    //   the skill lists' memory of open groups (39 user slots).
    GmSkillUseLiveWorld();
    GmSkillListInstall();
}
