#include "game/char/charcli.h"

namespace {

const CharCliFake* s_fake = nullptr;

// The fake's member when it has one.
template <class TMember>
TMember Fake(TMember CharCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

}  // namespace

void CharCliOnGameLeft() {
    if (auto fn = Fake(&CharCliFake::onGameLeft))
        fn();
}

uint32_t CharCliAgentGetControlled() {
    auto fn = Fake(&CharCliFake::agentGetControlled);
    return fn ? fn() : 0;
}

const char16_t* CharCliAgentGetName(uint32_t agentId) {
    auto fn = Fake(&CharCliFake::agentGetName);
    return fn ? fn(agentId) : nullptr;
}

uint32_t CharCliPlayerGetAgent(uint32_t playerId) {
    auto fn = Fake(&CharCliFake::playerGetAgent);
    return fn ? fn(playerId) : 0;
}

const char16_t* CharCliPlayerGetName(uint32_t playerId) {
    auto fn = Fake(&CharCliFake::playerGetName);
    return fn ? fn(playerId) : nullptr;
}

const char16_t* CharCliPlayerGetNameString(uint32_t playerId) {
    auto fn = Fake(&CharCliFake::playerGetNameString);
    return fn ? fn(playerId) : nullptr;
}

uint32_t CharCliProfessionGetPrimary(uint32_t agentId) {
    auto fn = Fake(&CharCliFake::professionGetPrimary);
    return fn ? fn(agentId) : CHAR_PROFESSIONS;
}

uint32_t CharCliProfessionGetSecondary(uint32_t agentId) {
    auto fn = Fake(&CharCliFake::professionGetSecondary);
    return fn ? fn(agentId) : CHAR_PROFESSIONS;
}

void CharCliSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    *skill = 0;
    *copy = 0;
    if (auto fn = Fake(&CharCliFake::skillGetHotkey))
        fn(agentId, slot, skill, copy);
}

uint32_t CharCliSkillIsKnown(uint32_t skill) {
    auto fn = Fake(&CharCliFake::skillIsKnown);
    return fn ? fn(skill) : 0;
}

void CharCliCancelAction() {
    if (auto fn = Fake(&CharCliFake::cancelAction))
        fn();
}

void CharCliRequestTrade(uint32_t agentId) {
    if (auto fn = Fake(&CharCliFake::requestTrade))
        fn(agentId);
}

void CharCliSendInteract(uint32_t agentId, uint32_t call) {
    if (auto fn = Fake(&CharCliFake::sendInteract))
        fn(agentId, call);
}

void CharCliSendDialogChoice(uint32_t value) {
    if (auto fn = Fake(&CharCliFake::sendDialogChoice))
        fn(value);
}

void CharCliSetFake(const CharCliFake* fake) { s_fake = fake; }
