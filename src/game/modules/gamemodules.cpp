#include "game/modules/gamemodules.h"

#include "engine/agent/msg/agentmsg.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/char/charworldcli.h"
#include "game/char/charmsg.h"
#include "game/chat/chatlog.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/world/cineworld.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/gadget/gadgetcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "net/cli/gcgame.h"

void GameModulesRegister() {
    // The language list follows the user's locale: its language first, the
    // others in their order.
    LangRefreshUserLanguage();
    // The agents first: the character and item messages name agents the
    // agent messages made.
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});
    GcGameAddModule({CharMsgRegister, CharCliSetMsgConn});
    GcGameAddModule({ItemMsgRegister, ItemCliSetMsgConn});
    GcGameAddModule({CommMsgRegister, CommCliSetMsgConn});
    GcGameAddModule({GuildMsgRegister, GuildCliSetMsgConn});
    GcGameAddModule({TradeMsgRegister, TradeCliSetMsgConn});
    GcGameAddModule({PartyMsgRegister, PartyCliSetMsgConn});
    GcGameAddModule({CinematicMsgRegister, CinematicCliSetMsgConn});
    // The account and gadget clients only listen.
    GcGameAddModule({AccountMsgRegister, nullptr});
    GcGameAddModule({GadgetMsgRegister, nullptr});
    // The gadget table and the gadget agents' records live in every property
    // context made from here on.
    GadgetCliRegister();
    // So do the cinematic client's state and the cinematic agent.
    CinematicCliRegister();
    CinematicCliSetServices(&CinematicWorldServices());
    // Shown chat text names players by id; the character client knows them.
    CommCliSetNameResolver(CharCliPlayerGetName);
    static const ChatPlayerLookup s_players = {CharCliPlayerFindByName, CharCliPlayerGetNameString};
    ChatSetPlayerLookup(&s_players);
    // Relayed chat from a player on the friend list's ignore list is never
    // shown; a trade's give side counts whole stacks by the item client's
    // quantities.
    CharCliSetIgnoreCheck(FriendCliIsIgnored);
    CharCliSetItemQuantityCall(ItemCliGetQuantity);
    // A PvP unlock is described by the item name composer.
    AccountCliSetPvpDescribe(ItemCliPvpUnlockDescribe);
}
