// The live world of the camera: the map, the agent model, the character,
// mission and communication clients. Positions are the agent model's
// predicted ones on the ground under them. What the modules do not answer
// yet is answered as a world without it would: a character of standard
// height with no flags, no agent lists, no markers, and a fade
// that changes nothing on screen.
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/cinematic/cinematiccli.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "ui/game/camera/gmcamworld_map.h"

#include <cmath>

namespace {

constexpr float STANDARD_HEIGHT = 100.0f;
// The coded text that carries one literal.
constexpr TextStringId LITERAL_TEXT = 8;

class CGmCamLiveWorld final : public CGmCamMapWorld {
public:
    bool AgentValid(uint32_t agent) override { return agent && AgentIsActive(agent); }
    CVector3 AgentPosition(uint32_t agent) override {
        if (!AgentValid(agent))
            return {0, 0, 0};
        const CVector2 xy = AgentGetPosition(agent).position;
        return {xy.x, xy.y, MapAltitude(xy.x, xy.y)};
    }
    CVector2 AgentFacing(uint32_t agent) override {
        return AgentValid(agent) ? AgentGetFacingDir(agent) : CVector2{1, 0};
    }
    float AgentHeight(uint32_t) override { return STANDARD_HEIGHT; }
    uint32_t AgentTeamToken(uint32_t agent) override { return AgentValid(agent) ? AgentGetTeamToken(agent) : 0; }
    uint32_t ControlledAgent() override { return CharCliAgentGetControlled(); }

    CVector2 MoveDirection() override {
        const uint32_t agent = CharCliAgentGetControlled();
        if (!AgentValid(agent))
            return {0, 0};
        return AgentGetVelocity(agent);
    }
    bool MovedRecently(uint32_t) override {
        const CVector2 v = MoveDirection();
        return v.x != 0 || v.y != 0;
    }

    uint32_t MissionId() override { return MissionCliGetMission(); }
    // The cinematic client plays the server's script; its flags have the
    // camera's meanings (ended, a moving look-at taken smoothly).
    uint32_t CinematicUpdate(float elapsed, CVector3* eye, CVector3* target, float* fov) override {
        float e[3] = {eye->x, eye->y, eye->z}, t[3] = {target->x, target->y, target->z};
        uint32_t flags = 0;
        CinematicCliUpdate(elapsed, e, t, fov, &flags);
        *eye = {e[0], e[1], e[2]};
        *target = {t[0], t[1], t[2]};
        return (flags & CINEMATIC_UPDATE_ENDED ? GMCAM_CINEMATIC_ENDED : 0u) |
               (flags & CINEMATIC_UPDATE_LOOK_AT_MOVING ? GMCAM_CINEMATIC_SMOOTH : 0u);
    }
    void DisplayText(uint32_t channel, const char16_t* text) override {
        CommCliDisplayText(channel, TextEncode(LITERAL_TEXT, TEXT_PARAM_LITERAL_FIRST, text, 0));
    }
};

}  // namespace

CGmCamWorld* GmCamLiveWorld() {
    static CGmCamLiveWorld s_world;
    return &s_world;
}
