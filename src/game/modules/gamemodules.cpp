#include "game/modules/gamemodules.h"

#include "engine/agent/msg/agentmsg.h"
#include "game/char/charcli.h"
#include "game/char/charmsg.h"
#include "game/chat/chatlog.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemmsg.h"
#include "net/cli/gcgame.h"

void GameModulesRegister() {
    // The agents first: the character and item messages name agents the
    // agent messages made.
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});
    GcGameAddModule({CharMsgRegister, CharCliSetMsgConn});
    GcGameAddModule({ItemMsgRegister, ItemCliSetMsgConn});
    GcGameAddModule({CommMsgRegister, CommCliSetMsgConn});
    GcGameAddModule({GuildMsgRegister, GuildCliSetMsgConn});
    // Shown chat text names players by id; the character client knows them.
    CommCliSetNameResolver(CharCliPlayerGetName);
    static const ChatPlayerLookup s_players = {CharCliPlayerFindByName, CharCliPlayerGetNameString};
    ChatSetPlayerLookup(&s_players);
}
