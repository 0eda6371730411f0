#include "game/modules/gamemodules.h"

#include "engine/agent/msg/agentmsg.h"
#include "game/char/charmsg.h"
#include "game/item/itemmsg.h"
#include "net/cli/gcgame.h"

void GameModulesRegister() {
    // The agents first: the character and item messages name agents the
    // agent messages made.
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});
    GcGameAddModule({CharMsgRegister, CharCliSetMsgConn});
    GcGameAddModule({ItemMsgRegister, ItemCliSetMsgConn});
}
