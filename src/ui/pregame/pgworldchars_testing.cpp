/*
 * Connects the character views to the agent views, with player models, equipment and a map world,
 * and later disconnects them; the two calls are meant as a pair.
 */
#include "ui/pregame/pgworldchars_testing.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avworld.h"
#include "engine/agentview/player/avequip.h"
#include "engine/agentview/player/avplayermodel.h"
#include "game/char/view/charviewcalls.h"
#include "game/char/view/charviews.h"
#include "ui/pregame/pgplayercomposite.h"

void PgTestingInstallWorldCharacters() {
    CharViewsInstall();
    AvActionInit();
    CharViewCallsInstall();
    // Static, so the pointer handed over stays valid after this function returns.
    static const CharViewModels s_models{AvPlayerCreateModel, AvPlayerReleaseModel};
    CharViewsSetModels(&s_models);
    AvEquipInstall();
    AvUseMapWorld();
    PgPlayerCompositesStartup();
}

void PgTestingRemoveWorldCharacters() {
    CharViewsSetModels(nullptr);
    CharViewsUninstall();
    AvSetWorld(nullptr);
    AvEquipRemove();
    // Started last yet also shut down last, after the model functions are unhooked.
    PgPlayerCompositesShutdown();
}
