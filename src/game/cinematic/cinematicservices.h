// What the cinematic client asks of the modules around it: the map, the
// agent views, the sound engine, the post-processing and the downloads. One
// table, so that tests can record the calls; the product's start-up
// installs the world's (game/cinematic/world).
//
// Game context only.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

struct CinematicCliServices {
    // The map.
    void (*mapPauseStreaming)();
    void (*mapResumeStreaming)();
    uint32_t (*mapGetId)();
    float (*mapGroundHeight)(float x, float y);
    void (*mapEnvFade)(uint32_t fromTag, uint32_t toTag, float seconds);
    void (*mapEnableTerrainUpdates)(uint32_t flag);
    // The agent views.
    void (*viewsCinematicBegin)();
    void (*viewsCinematicEnd)();
    // False for an agent without a view.
    bool (*viewGetPosition)(uint32_t agent, float out[3]);
    float (*viewGetHeight)(uint32_t agent);
    void (*charFadeTo)(uint32_t agent, float opacity, uint32_t milliseconds);
    void (*charLipSyncStart)(uint32_t agent, uintptr_t sound);
    void (*charLipSyncStop)(uint32_t agent);
    void (*charCinematicAct)(uint32_t agent, uint32_t hideWeapons);
    void (*charPlaySpecial)(uint32_t agent, uint32_t sequence, uint32_t loop, uint32_t variant);
    void (*charEndSpecial)(uint32_t agent);
    void (*charPlaySeq)(uint32_t agent, uint32_t sequence, uint32_t once);
    void (*charStopSeq)(uint32_t agent, uint32_t sequence);
    void (*charSetSeqWeight)(uint32_t agent, uint32_t sequence, float weight);
    // The sound engine; sounds are handles, 0 for none.
    float (*soundGetVolume)(uint32_t type);
    void (*soundSetVolume)(uint32_t type, float volume);
    void (*soundSetTypeScale)(uint32_t type, float scale, uint32_t milliseconds);
    // Plays a file by id, at a point when position is not null.
    uintptr_t (*soundPlay)(uint32_t fileId, uint32_t flags, const float* position);
    void (*soundSetHandleVolume)(uintptr_t sound, float volume);
    void (*soundStop)(uintptr_t sound, uint32_t fadeMs);
    void (*soundSetValue)(uint32_t key, uint32_t value);
    void (*soundRegisterCallback)(void (*callback)(uintptr_t), uint32_t key);
    void (*soundUnregisterCallback)(uint32_t key);
    // The post-processing.
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postSetBlur)(float amount);
    void (*postSetLevels)(float a, float b);
    void (*postSetTint)(float amount, uint32_t color, float saturation);
    // The downloads.
    void (*downloadSetSuspended)(bool suspended);
    // The agent model: the cinematic agent's definition.
    void (*agentRegisterDef)(uint32_t agentDef, AgentClassFactoryFunc factory);
};
// A world without map, views, sound or downloads: what the client starts
// with.
const CinematicCliServices& CinematicCliDefaultServices();
// Null restores those. The table must outlive its use.
void CinematicCliSetServices(const CinematicCliServices* services);
