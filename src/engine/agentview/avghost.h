// Attached effects (ghosts): short-lived effect models that are not agents
// themselves (skill effects, impacts, beams, splashes, the target cursor).
// They stand at a point or follow an agent's view, face another agent or
// stretch between two, end after their duration (with the model's ending
// animation when it has one) and are recycled. Game thread only.
#pragma once

#include "base/rtl/container/list.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/agentview/avtrigger.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

constexpr uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x1;
constexpr uint32_t GHOST_FLAG_LOAD_NOW = 0x2;
constexpr uint32_t GHOST_FLAG_MODEL_MODE_10 = 0x4;
constexpr uint32_t GHOST_FLAG_WATER_EFFECT = 0x8;
constexpr uint32_t GHOST_FLAG_ENDING = 0x10;
constexpr uint32_t GHOST_FLAG_TWO_POINT = 0x20;
constexpr uint32_t GHOST_FLAG_DIRTY = 0x40;
constexpr uint32_t GHOST_FLAG_FOLLOW_AGENT = 0x80;
constexpr uint32_t GHOST_FLAG_FACE_AGENT = 0x100;

struct CGhost;
using GhostDestroyCallback = void (*)(CGhost* ghost);

struct CGhost {
    AgentId sourceAgent = 0;
    uint32_t actionPointKey = 0;
    GhostDestroyCallback destroyCallback = nullptr;
    CVector2 dir{1, 0};
    uint32_t flags = 0;
    HModel model = nullptr;
    AgentId targetAgent = 0;
    CVector3 pos{0, 0, 0};
    TList<CTrigger> triggers{&CTrigger::m_ownerLink};
    TLink listLink;
};

CGhost* GhostCreate(HModel model, uint32_t anim, float duration, const float pos[3], uint32_t flags);
CGhost* GhostCreateAtAgent(HModel model, uint32_t anim, float duration, AgentId agent, uint32_t flags);
// Null, creating nothing, while the model file is not preloaded (unless
// GHOST_FLAG_LOAD_NOW).
CGhost* GhostCreateFromFile(const char16_t* path, uint32_t anim, float duration, const float pos[3],
                            uint32_t flags);
void GhostAttach(CGhost* ghost, AgentId agent);
void GhostSetTarget(CGhost* ghost, AgentId agent);
void GhostFaceAgent(CGhost* ghost, AgentId agent);
void GhostSetDirection(CGhost* ghost, const float dir[2]);
void GhostSetScale(CGhost* ghost, float scale);
void GhostPlay(CGhost* ghost, uint32_t anim);
// Recolours the model's first blit texture by a team colour's record
// (brightness, contrast, hue, saturation, lightness).
void GhostSetTeamColor(CGhost* ghost, const float adjust[5]);
void GhostEnd(CGhost* ghost, float delay);
// After delay seconds the effect plays that animation (a sequence-change
// trigger carrying one ACTION_GHOST_CHANGE_SEQUENCE action).
CTrigger* GhostChangeSequenceAfter(CGhost* ghost, float delay, uint32_t anim);
void GhostDestroy(CGhost* ghost);
CGhost* GhostFindWater(AgentId agent);
void GhostSetDestroyCallback(CGhost* ghost, GhostDestroyCallback callback);
// The draw pass: true when models were added to the list (each with a
// reference of its own).
bool GhostsUpdate(float dt, TArray<HGrModel>* list);
void GhostsShutdown();
uint32_t GhostsActiveCount();

// How long the model's ending still runs once its emitters stop, in
// seconds (0: none); the model engine's (ModelStopEmitters) unless a test
// sets its own (null: the model engine's again).
using GhostEndTimeFunc = float (*)(HModel model);
void GhostSetEndTimeQuery(GhostEndTimeFunc query);
