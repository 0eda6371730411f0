// The calls the game windows make: a test's fake answers first when it has
// the member, then the real module when it is linked, else the empty
// module. Kept apart from the real module so that a program with only the
// windows' fakes links no agent model.
#include "game/char/charcli.h"

#include "game/char/character.h"
#include "game/char/charcontext.h"

#include "core/error/error.h"

namespace {

// Routes the windows' character calls through two tables of function pointers, chosen member by
// member at the moment of each call, and holds the services, views and sender that other modules
// install. The tables are kept by address and not copied, so each must stay alive while it is
// installed. The state is plain statics with no locking. A call that nobody answers does nothing
// or gives a neutral result, so the windows can run before anything is installed.
const CharCliFake* s_fake = nullptr;
const CharCliFake* s_real = nullptr;
// With its members all null, this stands in whenever nothing is installed. s_services is therefore
// never null, and readers test only the member they are about to call.
const CharCliServices s_noServices{};
const CharCliServices* s_services = &s_noServices;
const CharCliViews s_noViews{};
const CharCliViews* s_views = &s_noViews;
// The game connection's sender: here, apart from the character objects, so
// that the requests reach a test's recorder without the agent model.
CharSendFunc s_send = nullptr;

// The fake's member when it has one, else the real module's.
template <class TMember>
TMember Call(TMember CharCliFake::*member) {
    // The test is on the member, not just the table: a fake that sets only agentGetName still
    // leaves playerGetAgent to the real module.
    if (s_fake && s_fake->*member)
        return s_fake->*member;
    // The result is null when no real table is set or its member is empty, so callers must test it
    // before calling.
    return s_real ? s_real->*member : nullptr;
}

}  // namespace

void CharCliSetServices(const CharCliServices* services) { s_services = services ? services : &s_noServices; }
const CharCliServices& CharCliGetServices() { return *s_services; }
void CharCliSetViews(const CharCliViews* views) { s_views = views ? views : &s_noViews; }
const CharCliViews& CharCliGetViews() { return *s_views; }
uint32_t CharCliCurrentPlayerId() { return s_services->getPlayerId ? s_services->getPlayerId() : 0; }
// The current player wins and the context is only a fallback for id 0: current 5 with context 7
// gives 5, current 0 with context 7 gives 7, and current 0 with a null context gives 0.
uint32_t CharCliContextPlayerId(const CharCliContext* context) {
    const uint32_t playerId = CharCliCurrentPlayerId();
    return playerId || !context ? playerId : context->playerId;
}
// Without a getMap service this is false, so the client counts as outside a game instance.
bool CharCliInGameInstance() { return s_services->getMap && s_services->getMap() == CHAR_MAP_GAME; }

void CharCliSetSender(CharSendFunc send) { s_send = send; }
// Without a sender the record is dropped silently; the caller gets no sign of it.
void CharCliSend(uint32_t bytes, const void* record) {
    if (s_send)
        s_send(bytes, record);
}

void CharCliSetFake(const CharCliFake* fake) { s_fake = fake; }
void CharCliSetRealCalls(const CharCliFake* real) { s_real = real; }

void CharCliOnGameLeft() {
    if (auto fn = Call(&CharCliFake::onGameLeft))
        fn();
}

uint32_t CharCliAgentGetControlled() {
    auto fn = Call(&CharCliFake::agentGetControlled);
    return fn ? fn() : 0;
}

const char16_t* CharCliAgentGetName(uint32_t agentId) {
    auto fn = Call(&CharCliFake::agentGetName);
    return fn ? fn(agentId) : nullptr;
}

uint32_t CharCliPlayerGetAgent(uint32_t playerId) {
    auto fn = Call(&CharCliFake::playerGetAgent);
    return fn ? fn(playerId) : 0;
}

const char16_t* CharCliPlayerGetName(uint32_t playerId) {
    auto fn = Call(&CharCliFake::playerGetName);
    return fn ? fn(playerId) : nullptr;
}

const char16_t* CharCliPlayerGetNameString(uint32_t playerId) {
    auto fn = Call(&CharCliFake::playerGetNameString);
    return fn ? fn(playerId) : nullptr;
}

uint32_t CharCliProfessionGetPrimary(uint32_t agentId) {
    auto fn = Call(&CharCliFake::professionGetPrimary);
    // The fallback is CHAR_PROFESSIONS rather than 0, because 0 already means no profession in the
    // class data.
    return fn ? fn(agentId) : CHAR_PROFESSIONS;
}

uint32_t CharCliProfessionGetSecondary(uint32_t agentId) {
    auto fn = Call(&CharCliFake::professionGetSecondary);
    return fn ? fn(agentId) : CHAR_PROFESSIONS;
}

// Both outputs are cleared before the look-up, so they read as an empty slot if nothing answers.
// Neither pointer may be null.
void CharCliSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    *skill = 0;
    *copy = 0;
    if (auto fn = Call(&CharCliFake::skillGetHotkey))
        fn(agentId, slot, skill, copy);
}

uint32_t CharCliSkillIsKnown(uint32_t skill) {
    auto fn = Call(&CharCliFake::skillIsKnown);
    return fn ? fn(skill) : 0;
}

uint32_t CharCliSkillBarExists(uint32_t agentId) {
    auto fn = Call(&CharCliFake::skillBarExists);
    return fn ? fn(agentId) : 0;
}

uint32_t CharCliSkillBarGetAdrenaline(uint32_t agentId, uint32_t slot) {
    auto fn = Call(&CharCliFake::skillBarGetAdrenaline);
    return fn ? fn(agentId, slot) : 0;
}

uint32_t CharCliSkillBarGetRecharge(uint32_t agentId, uint32_t slot) {
    auto fn = Call(&CharCliFake::skillBarGetRecharge);
    // An unanswered call gives 0, which also means ready; CharCliSkillBarExists tells a missing
    // bar apart.
    return fn ? fn(agentId, slot) : 0;
}

uint32_t CharCliSkillBarIsDisabled(uint32_t agentId, uint32_t slot) {
    auto fn = Call(&CharCliFake::skillBarIsDisabled);
    return fn ? fn(agentId, slot) : 0;
}

uint32_t CharCliSkillBarIsPending(uint32_t agentId, uint32_t slot) {
    auto fn = Call(&CharCliFake::skillBarIsPending);
    return fn ? fn(agentId, slot) : 0;
}

uint32_t CharCliSkillBarIsActive(uint32_t agentId, uint32_t slot) {
    auto fn = Call(&CharCliFake::skillBarIsActive);
    return fn ? fn(agentId, slot) : 0;
}

void CharCliSkillUse(uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call) {
    if (auto fn = Call(&CharCliFake::skillUse))
        fn(agentId, slot, target, call);
}

// The entry is reset first, so a caller that ignores a false result still reads zeros and not
// stale data.
bool CharCliAttribGet(uint32_t agentId, uint32_t attrib, CharCliAttrib* out) {
    *out = CharCliAttrib{};
    auto fn = Call(&CharCliFake::attribGet);
    return fn && fn(agentId, attrib, out);
}

uint32_t CharCliAttribGetPoints(uint32_t agentId) {
    auto fn = Call(&CharCliFake::attribGetPoints);
    return fn ? fn(agentId) : 0;
}

// With no handler the cursor stays where it was and false ends the caller's loop on its first
// pass.
bool CharCliAttribEnumShown(uint32_t agentId, uint32_t* cursor, CharCliAttrib* out) {
    *out = CharCliAttrib{};
    auto fn = Call(&CharCliFake::attribEnumShown);
    return fn && fn(agentId, cursor, out);
}

void CharCliAttribIncrease(uint32_t agentId, uint32_t attrib) {
    if (auto fn = Call(&CharCliFake::attribIncrease))
        fn(agentId, attrib);
}

void CharCliAttribDecrease(uint32_t agentId, uint32_t attrib) {
    if (auto fn = Call(&CharCliFake::attribDecrease))
        fn(agentId, attrib);
}

bool CharCliBuffTargetEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffTarget* out) {
    *out = CharCliBuffTarget{};
    auto fn = Call(&CharCliFake::buffTargetEnum);
    return fn && fn(agentId, cursor, out);
}

void CharCliCancelAction() {
    if (auto fn = Call(&CharCliFake::cancelAction))
        fn();
}

void CharCliRequestTrade(uint32_t agentId) {
    if (auto fn = Call(&CharCliFake::requestTrade))
        fn(agentId);
}

void CharCliSendInteract(uint32_t agentId, uint32_t call) {
    if (auto fn = Call(&CharCliFake::sendInteract))
        fn(agentId, call);
}

void CharCliSendDialogChoice(uint32_t value) {
    if (auto fn = Call(&CharCliFake::sendDialogChoice))
        fn(value);
}

void CharCliSendVote(const char16_t* name, uint32_t vote) {
    // Checked before the look-up, so a bad reason is caught even when no table answers: 5 passes,
    // 6 does not.
    ASSERT_MSG(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    if (auto fn = Call(&CharCliFake::sendVote))
        fn(name, vote);
}
