#include "ui/game/gmview.h"
#include "ui/game/trade/gmtrade.h"

void GmTradeRegisterProcs() {
    // The floating-dialog table names the windows by these.
    GmViewRegisterProc("GmTradeProc", GmTradeProc);
    GmViewRegisterProc("GmNpcProc", GmNpcProc);
    GmViewRegisterProc("GmSelectMissionProc", GmSelectMissionProc);
}
