#include "game/char/view/charviewcalls.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charview.h"

void CharViewCallsInstall() {
    CharViewCalls calls{};
    calls.setAttackSpeed = AvCharSetAttackSpeed;
    calls.statusDot = AvCharEffect3;
    calls.skillEffect = AvCharSkillEffect;
    calls.projectileHit = AvCharAction12;
    calls.runWhenActionsDone = RunWhenActionsDone;
    calls.setControlledAgent = AvSetControlledAgent;
    calls.selectSetTarget = AvSelectSetTarget;
    calls.selectGetManualTarget = AvSelectGetManualTarget;
    CharCliSetViewCalls(&calls);
}

void CharViewCallsRemove() { CharCliSetViewCalls(nullptr); }
