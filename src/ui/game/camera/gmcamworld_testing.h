// A camera world of analytic ground for the camera's tests: a height
// function over a finite map rectangle, profiles sampled every unit, and
// scripted agents, character client and cinematic.
#pragma once

#include "ui/game/camera/gmcamworld.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gmcamtest {

// The defaults describe a usable agent at the origin facing along +x, so a test sets just the
// fields it is about.
struct TestAgent {
    CVector3 position = {0, 0, 0};
    CVector2 facing = {1, 0};
    float height = 100;
    uint32_t charFlags = 0;
    uint32_t healthFlags = 0;
    uint32_t team = 0;
};

// Makes itself the camera's world for as long as it lives. The destructor sets null and does not
// put an earlier world back, so the lifetimes of two test worlds must not overlap.
class CTestWorld : public CGmCamWorld {
public:
    CTestWorld() { GmCamSetWorld(this); }
    ~CTestWorld() override { GmCamSetWorld(nullptr); }

    std::function<float(float, float)> ground = [](float, float) { return 1000.0f; };
    CRect rect = {-6144, -6144, 6144, 6144};
    // Greatest distance between two samples of a terrain line; it divides the length, so it must
    // stay above zero.
    float lineStep = 1.0f;
    std::map<uint32_t, TestAgent> agents;
    // The key is the exact filter value, not its bits: a list stored under 3 is not found by a
    // query for 1.
    std::map<uint32_t, std::vector<uint32_t>> lists;   // by filter
    std::map<uint32_t, CVector2> markers;
    uint32_t controlled = 0;
    uint32_t mission = 0;
    CVector2 moveDirection = {0, 0};
    std::vector<CVector2> setMoves;
    bool movedRecently = false;
    std::map<uint32_t, uint8_t> alphas;
    std::vector<bool> hidden;
    std::vector<std::u16string> texts;
    uint32_t budget = 99;
    // The cinematic's answer.
    CVector3 cinEye = {0, 0, 0}, cinTarget = {1, 0, 0};
    float cinFov = 1.0f;
    uint32_t cinFlags = 0;
    // A seeded generator for the shake.
    uint32_t seed = 1;

    CRect MapRect() override { return rect; }
    float MapAltitude(float x, float y) override { return ground(x, y); }
    void MapTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line) override {
        line->SetCount(0);
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Rounding up keeps samples no further apart than lineStep: a length of 2.5 at step 1
        // gives 3 steps and 4 points. The minimum of 1 makes a zero-length line two equal points
        // and keeps the division below from dividing by zero.
        const uint32_t steps = std::max(1u, uint32_t(std::ceil(length / lineStep)));
        for (uint32_t i = 0; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            line->Add({from.x + dx * t, from.y + dy * t, ground(from.x + dx * t, from.y + dy * t)});
        }
    }
    void MapSetTerrainBudget(uint32_t value) override { budget = value; }
    bool AgentValid(uint32_t agent) override { return agents.count(agent) != 0; }
    // The index operator adds a default agent for an unknown id, here and in the getters below,
    // and AgentValid is true for that id afterwards.
    CVector3 AgentPosition(uint32_t agent) override { return agents[agent].position; }
    CVector2 AgentFacing(uint32_t agent) override { return agents[agent].facing; }
    float AgentHeight(uint32_t agent) override { return agents[agent].height; }
    uint32_t AgentCharFlags(uint32_t agent) override { return agents[agent].charFlags; }
    uint32_t AgentHealthFlags(uint32_t agent) override { return agents[agent].healthFlags; }
    uint32_t AgentTeamToken(uint32_t agent) override { return agents[agent].team; }
    uint32_t ControlledAgent() override { return controlled; }
    void AgentSetAlpha(uint32_t agent, uint8_t alpha) override { alphas[agent] = alpha; }
    // Appends to out without clearing it; an unknown filter adds nothing.
    void CollectAgents(uint32_t filter, TArray<uint32_t>* out) override {
        for (uint32_t id : lists[filter])
            out->Add(id);
    }
    CVector2 MoveDirection() override { return moveDirection; }
    // Records the call and also changes what MoveDirection returns next.
    void SetMoveDirection(const CVector2& d) override {
        setMoves.push_back(d);
        moveDirection = d;
    }
    bool MovedRecently(uint32_t) override { return movedRecently; }
    void SetHiddenByCamera(bool on) override { hidden.push_back(on); }
    bool MarkerGet(uint32_t marker, CVector2* position) override {
        auto it = markers.find(marker);
        if (it == markers.end())
            return false;
        *position = it->second;
        return true;
    }
    uint32_t MissionId() override { return mission; }
    uint32_t CinematicUpdate(float, CVector3* eye, CVector3* target, float* fov) override {
        *eye = cinEye;
        *target = cinTarget;
        *fov = cinFov;
        return cinFlags;
    }
    void DisplayText(uint32_t, const char16_t* text) override { texts.push_back(text); }
    // Repeatable values from 0 up to but not including 1, taken from 24 bits of the seed. The
    // starting seed 1 becomes 1103527590, whose shifted bits are 4310654, so the first result is
    // about 0.257.
    float Random() override {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) & 0xFFFFFF) / 16777216.0f;
    }
};

}  // namespace gmcamtest
