// The handlers of the hero and pet messages, and of the AI mode and target
// messages that reach both.
#include "game/char/charhero.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charprofession.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Hands one decoded agent and mode to the hero side and then the pet side. Nothing here tests
// which kind of agent was named, so both calls have to cope with an agent that is not theirs.
int OnAiMode(const void* record, void*) {
    const auto msg = CharRecvAiModeDecode(record);
    CharHeroSetAiMode(msg.agent, msg.mode);
    CharPetSetAiMode(msg.agent, msg.mode);
    return 1;
}

// Reaches heroes and pets in the same two steps as OnAiMode, with a target in place of the mode.
int OnAiTarget(const void* record, void*) {
    const auto msg = CharRecvAiTargetDecode(record);
    CharHeroSetTarget(msg.agent, msg.target);
    CharPetSetTarget(msg.agent, msg.target);
    return 1;
}

int OnCommandMove(const void* record, void*) {
    const auto msg = CharRecvHeroCommandMoveDecode(record);
    // Both coordinates must be finite. This is stricter than the marker positions in
    // charmsg_quest.cpp, where an infinity is let through, because a move order needs a real
    // destination.
    SERVER_CHECK(msg.id, std::isfinite(msg.point[0]) && std::isfinite(msg.point[1]));
    CharHeroCommandMoveToPoint(msg.agent, msg.point[0], msg.point[1], msg.value);
    return 1;
}

int OnActivate(const void* record, void*) {
    const auto msg = CharRecvHeroActivateDecode(record);
    CharHeroActivate(msg.hero, msg.agent, msg.inventoryId, msg.aiMode);
    return 1;
}

// Both forms: hero, level, three values, two values, the disabled flag.
template <class TMsg>
CharHeroAddRecord Common(const TMsg& msg) {
    // Value-initialised because the short form sets only the fields below. The mercenary value,
    // equipment, colours and name keep their defaults unless OnDataAddFull fills them in.
    CharHeroAddRecord add{};
    add.hero = msg.value;
    add.level = msg.value2;
    add.values[0] = msg.value3;
    add.values[1] = msg.value4;
    add.values[2] = msg.value5;
    add.values[3] = msg.value6;
    add.values[4] = msg.value7;
    add.disabled = msg.value8;
    return add;
}

int OnDataAdd(const void* record, void*) {
    CharHeroDataAdd(Common(CharRecvHeroDataAddDecode(record)));
    return 1;
}

int OnDataAddFull(const void* record, void*) {
    // Kept in a local, not decoded inside the call as in OnDataAdd, since the fields after the
    // common part are read from it too and its text must still exist while CharHeroDataAdd runs.
    const auto msg = CharRecvHeroDataAddFullDecode(record);
    CharHeroAddRecord add = Common(msg);
    add.mercenary = msg.value9;
    // Gathers ten separate fields so that they can be split by position: value10 to value14 become
    // the equipment, value15 to value19 the colours. Slot 2, for example, takes value12 and
    // value17, so the order here must not change.
    const uint32_t words[10] = {msg.value10, msg.value11, msg.value12, msg.value13, msg.value14,
                                msg.value15, msg.value16, msg.value17, msg.value18, msg.value19};
    std::copy(words, words + 5, add.equipment);
    std::copy(words + 5, words + 10, add.colours);
    add.name = msg.text;
    CharHeroDataAdd(add);
    return 1;
}

int OnDeactivate(const void* record, void*) {
    CharHeroDeactivate(CharRecvHeroDeactivateDecode(record).agent, false);
    return 1;
}

// Disable and enable share CharHeroEnable. The message carries only the hero, and its id decides
// the flag.
int OnDisable(const void* record, void*) {
    CharHeroEnable(CharRecvHeroDisableDecode(record).hero, false);
    return 1;
}

int OnEnable(const void* record, void*) {
    CharHeroEnable(CharRecvHeroEnableDecode(record).hero, true);
    return 1;
}

int OnValue(const void* record, void*) {
    const auto msg = CharRecvHeroValueDecode(record);
    CharHeroSetValue(msg.hero, msg.value);
    return 1;
}

int OnPetAdd(const void* record, void*) {
    const auto msg = CharRecvPetAddDecode(record);
    CharPetAdd(msg.pet, msg.owner, msg.name, msg.value1, msg.value2, msg.aiMode);
    return 1;
}

int OnPetRemove(const void* record, void*) {
    CharPetRemove(CharRecvPetRemoveDecode(record).pet, false);
    return 1;
}

int OnPetRename(const void* record, void*) {
    const auto msg = CharRecvPetRenameDecode(record);
    CharPetRename(msg.pet, msg.name);
    return 1;
}

const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_AI_MODE, OnAiMode},
    {CHAR_SMSG_AI_TARGET, OnAiTarget},
    {CHAR_SMSG_HERO_COMMAND_MOVE, OnCommandMove},
    {CHAR_SMSG_HERO_ACTIVATE, OnActivate},
    {CHAR_SMSG_HERO_DATA_ADD, OnDataAdd},
    {CHAR_SMSG_HERO_DATA_ADD_FULL, OnDataAddFull},
    {CHAR_SMSG_HERO_DEACTIVATE, OnDeactivate},
    {CHAR_SMSG_HERO_DISABLE, OnDisable},
    {CHAR_SMSG_HERO_ENABLE, OnEnable},
    {CHAR_SMSG_HERO_VALUE, OnValue},
    {CHAR_SMSG_PET_ADD, OnPetAdd},
    {CHAR_SMSG_PET_REMOVE, OnPetRemove},
    {CHAR_SMSG_PET_RENAME, OnPetRename},
};

}  // namespace

// The table has static storage, so the returned pointer stays valid after the call. The count is
// taken from the array, so a new row needs no other change here.
CharMsgHandlerRows CharMsgHeroHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
