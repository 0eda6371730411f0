// The guild messages' handlers (281 to 311) on arbitrary server input:
// nothing a server sends reaches an assertion or grows a table beyond its
// bound, and the roster's counts stay those of its members, whatever the
// order.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

void Quiet(uint32_t, void*) {}

void CheckTables() {
    uint32_t cursor = 0, members = 0, counted = 0;
    while (const GuildCliMember* member = GuildCliMemberEnum(&cursor)) {
        ++members;
        if (member->rank >= GUILD_RANKS)
            FuzzFail("fuzz_guild_msgs", "a member's rank out of range", member->rank, 0);
        counted += member->rank >= GUILD_RANK_MEMBER;
        if (GuildCliGetMember(member->rosterIndex) != member)
            FuzzFail("fuzz_guild_msgs", "a member not at its roster index", member->rosterIndex, 0);
    }
    if (members > GUILD_ROSTER_MAX || counted != GuildCliGetMemberCount())
        FuzzFail("fuzz_guild_msgs", "the roster's counts", counted, GuildCliGetMemberCount());
    uint32_t invitations = 0;
    cursor = 0;
    while (GuildCliInvitationEnum(&cursor))
        ++invitations;
    uint32_t byKind = 0;
    for (uint32_t kind = 0; kind < GUILD_INVITE_KINDS; ++kind)
        byKind += GuildCliGetInvitationCount(kind);
    if (invitations > GUILD_INVITATIONS_MAX || invitations != byKind)
        FuzzFail("fuzz_guild_msgs", "the invitations' counts", invitations, byKind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(GUILD_MSG_CHANNEL, [] {
        IoApiInit();
        GuildMsgRegister();
    });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    CommCliSetBroadcastWatch(Quiet);

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        feed.Deliver(id, body, length);
        CheckTables();
        // The queries a window makes of whatever the server left.
        uint32_t faction = 0, points = 0;
        GuildCliGetAllianceFaction(&faction, &points);
        for (const GuildCliAllianceEntry* entry = GuildCliAllianceEnum(nullptr); entry;
             entry = GuildCliAllianceEnum(entry))
            GuildCliGetName(entry->guild);
        GuildCliGetEmblem(0);
        GuildCliGetGuildHall();
    });

    GuildCliClearAll();
    CommCliSetBroadcastWatch(nullptr);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
