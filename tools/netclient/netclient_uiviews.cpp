// The characters in netclient's game UI as the client shows them: the
// character client makes agent views, the views take their actions, and
// players stand as composite models built from their looks.
#include "netclient_ui.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/player/avplayermodel.h"
#include "game/char/view/charviewcalls.h"
#include "game/char/view/charviews.h"
#include "ui/pregame/pgplayercomposite.h"

void NetUiInstallViews() {
    CharViewsInstall();
    AvActionInit();
    CharViewCallsInstall();
    static const CharViewModels s_models{AvPlayerCreateModel, AvPlayerReleaseModel};
    CharViewsSetModels(&s_models);
    PgPlayerCompositesStartup();
}

void NetUiRemoveViews() {
    CharViewsSetModels(nullptr);
    CharViewsUninstall();
    PgPlayerCompositesShutdown();
}
