// The party messages' handlers (439 to 491) on arbitrary server input,
// between the requests the party windows make: nothing a server sends
// reaches an assertion, and the records stay whole: every roster entry sits
// at its own position and names a member the party holds, the marks name
// own-party players, and a member kind never grows past its bound.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message. The id's low six bits choose the message (439 on), its high byte
// a request made before the frame.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/comm/commcli.h"
#include "game/party/partycli.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

constexpr uint32_t FIRST_ID = 439;
constexpr uint32_t MEMBER_BOUND = 64;

void Act(uint32_t choice) {
    switch (choice % 16) {
    case 1: PartyCliRequestStart(); break;
    case 2: PartyCliRequestCancel(); break;
    case 3: PartyCliRequest170(); break;
    case 4: PartyCliRequestPartyB(choice % 7); break;
    case 5: PartyCliRequest169(); break;
    case 6: PartyCliJoinBattle(choice % 5, u"go"); break;
    case 7: PartyCliRequestBattle(choice % 2 ? 877 : 3, 1, 2); break;
    case 8: PartyCliRequestObserve(); break;
    case 9: PartyCliSetPlayerMark(choice % 5, choice % 3); break;
    case 10: PartyCliAddMinion(choice % 4, 100 + choice % 3); break;
    case 11: PartyCliRemoveMinion(choice % 4, 100 + choice % 3); break;
    case 12: PartyCliGetPartyList(); break;
    case 13: PartyCliRequestSearchPost(1, u"x", choice % 5); break;
    case 14: PartyCliJoinBattleOfTournament(choice % 3); break;
    case 15: PartyCliReset(); break;
    default: break;
    }
}

bool Holds(uint32_t party, const PartyCliRosterEntry& entry) {
    uint32_t owner = 0;
    if (!entry.isAgent)
        return PartyCliFindPlayer(party, entry.id, nullptr);
    if (PartyCliFindAgentMember(party, entry.id, nullptr) || PartyCliFindHeroOwner(party, entry.id, &owner))
        return true;
    for (uint32_t k = 0; k < PartyCliGetMinionCount(party); ++k)
        if (PartyCliGetMinion(party, k) == entry.id)
            return true;
    return false;
}

void Check(uint32_t party) {
    const uint32_t count = PartyCliGetRosterCount(party);
    if (PartyCliGetPlayerCount(party) > MEMBER_BOUND || PartyCliGetAgentMemberCount(party) > MEMBER_BOUND ||
        PartyCliGetHeroCount(party) > MEMBER_BOUND || PartyCliGetMinionCount(party) > MEMBER_BOUND)
        FuzzFail("fuzz_party_msgs", "a member kind past its bound", party, count);
    for (uint32_t k = 0; k < count; ++k) {
        const PartyCliRosterEntry* entry = PartyCliGetRosterEntry(party, k);
        if (!entry || entry->position != k)
            FuzzFail("fuzz_party_msgs", "a roster entry away from its position", party, k);
        if (!Holds(party, *entry))
            FuzzFail("fuzz_party_msgs", "a roster entry the party does not hold", party, entry->id);
        const PartyCliRosterEntry* found = entry->isAgent ? PartyCliGetRosterEntryOfAgent(party, entry->id)
                                                          : PartyCliGetRosterEntryOfPlayer(party, entry->id);
        if (!found)
            FuzzFail("fuzz_party_msgs", "a roster entry its index does not find", party, entry->id);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(PARTY_MSG_CHANNEL, [] {
        IoApiInit();
        PartyMsgRegister();
    });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    PartyCliReset();

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        Act(id >> 8);
        feed.Deliver(FIRST_ID + (id & 0x3F), body, length);
        for (uint32_t party : {0u, 1u, 2u, 3u, 5u})
            Check(party);
        for (uint32_t n = 0; const PartyCliPlayer* marked = PartyCliGetMarkedPlayer(n); ++n)
            if (!PartyCliFindPlayer(PARTY_OWN, marked->playerId, nullptr) || n > MEMBER_BOUND)
                FuzzFail("fuzz_party_msgs", "a mark on no own-party player", n, 0);
    });

    PartyCliReset();
    if (PartyCliIsMembershipLocked() || PartyCliGetPlayerPartyId())
        FuzzFail("fuzz_party_msgs", "a reset left a party behind", 0, 0);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
