#include "game/char/view/charviewcalls.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charview.h"

void CharViewCallsInstall() {
    CharViewCalls calls{};
    calls.setAttackSpeed = AvCharSetAttackSpeed;
    calls.statusDot = AvCharEffect3;
    calls.skillEffect = AvCharSkillEffect;
    calls.projectileHit = AvCharAction12;
    CharCliSetViewCalls(&calls);
}

void CharViewCallsRemove() { CharCliSetViewCalls(nullptr); }
