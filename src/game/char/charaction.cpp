#include "game/char/charaction.h"

#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"

namespace {

const CharCliActionHooks s_noHooks{};
const CharCliActionHooks* s_hooks = &s_noHooks;

template <class TRecord>
void Send(const TRecord& record) {
    CharCliSend(sizeof record, &record);
}

uint32_t Controlled() { return CharCliAgentGetControlled(); }
bool Present() { return Controlled() != 0; }
bool Alive() {
    const uint32_t agent = Controlled();
    return agent && !(s_hooks->isDead && s_hooks->isDead(agent));
}
bool InGame() { return CharCliInGameInstance(); }

// The controlled character stops where it is before it goes for the target.
void Stop() {
    if (s_hooks->stopMoving)
        s_hooks->stopMoving(Controlled());
}

template <class TRecord>
void SendWorldAction(uint32_t agentId, uint32_t call) {
    if (!Alive())
        return;
    Stop();
    TRecord msg;
    msg.agent = agentId;
    msg.value = call;
    Send(msg);
}

}  // namespace

void CharCliSetActionHooks(const CharCliActionHooks* hooks) { s_hooks = hooks ? hooks : &s_noHooks; }

void CharCliSendTargetCall(uint32_t kind, uint32_t agentId) {
    CharSendCallTarget msg;
    msg.value = kind;
    msg.agent = agentId;
    Send(msg);
}

void CharCliWorldAction0(uint32_t agentId, uint32_t call) {
    if (!InGame() || !Present())
        return;
    Stop();
    CharSendWorldAction0 msg;
    msg.agent = agentId;
    msg.value = call;
    Send(msg);
}

void CharCliWorldAction1(uint32_t agentId) {
    if (!Alive())
        return;
    Stop();
    CharSendWorldAction1 msg;
    msg.agent = agentId;
    Send(msg);
}

void CharCliWorldAction2(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction2>(agentId, call); }
void CharCliWorldAction3(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction3>(agentId, call); }
void CharCliWorldAction4(uint32_t agentId, uint32_t call) { SendWorldAction<CharSendWorldAction4>(agentId, call); }

void CharCliActionCancel() {
    if (!Alive())
        return;
    Send(CharSendActionCancel{});
}

void CharCliGameViewAgent(uint32_t agentId) {
    CharSendGameViewAgent msg;
    msg.agent = agentId;
    Send(msg);
}

void CharCliGameViewValue(uint32_t value) {
    CharSendGameViewValue msg;
    msg.value = value;
    Send(msg);
}

void CharCliGameViewAgentValue(uint32_t agentId, uint32_t value) {
    if (!Alive())
        return;
    Stop();
    CharSendGameViewAgentValue msg;
    msg.agent = agentId;
    msg.value = value;
    Send(msg);
}

void CharCliGameViewRequest(uint32_t value) { CharCliGameViewRequest2(value, 1); }

void CharCliGameViewRequest2(uint32_t value, uint32_t count) {
    if (!InGame())
        return;
    CharSendGameViewRequest msg;
    msg.value = value;
    msg.value2 = count;
    Send(msg);
}

void CharCliGameViewConfirm(uint32_t value) {
    CharSendGameViewConfirm msg;
    msg.value = value;
    Send(msg);
}

uint32_t CharCliAgentGetBundle(uint32_t agentId) {
    return agentId && s_hooks->bundle ? s_hooks->bundle(agentId) : 0;
}

uint32_t CharCliAgentGetWeapon(uint32_t agentId) {
    return agentId && s_hooks->weapon ? s_hooks->weapon(agentId) : 0;
}

void CharCliSendPosition() {
    if (s_hooks->reportPosition)
        s_hooks->reportPosition();
}

void CharCliGoToPoint(float x, float y, uint32_t plane) {
    if (s_hooks->walkToPoint)
        s_hooks->walkToPoint(x, y, plane);
}

void CharCliDropBundle() {
    if (!CharCliAgentGetBundle(Controlled()))
        return;
    Send(CharSendBundleDrop{});
}
