// Shared by the cinematic client's files: the running script with its
// playback state, and the context in slot 12.
#pragma once

#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicservices.h"
#include "game/cinematic/cinescript.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Script flags.
constexpr uint32_t CINE_FLAG_CAMERA_INIT = 0x1;
constexpr uint32_t CINE_FLAG_LOOK_AT_MOVING = 0x2;
constexpr uint32_t CINE_FLAG_VOLUMES = 0x4;
constexpr uint32_t CINE_FLAG_STARTED = 0x8;
constexpr uint32_t CINE_FLAG_ENDING = 0x10;

// Keyframe mode bits.
constexpr uint32_t CINE_MODE_EASE_IN = 0x01;
constexpr uint32_t CINE_MODE_YAW_DOWN = 0x02;
constexpr uint32_t CINE_MODE_YAW_UP = 0x04;
constexpr uint32_t CINE_MODE_EASE_OUT = 0x08;
constexpr uint32_t CINE_MODE_FOLLOW = 0x10;
constexpr uint32_t CINE_MODE_INTERPOLATE = 0x20;
constexpr uint32_t CINE_MODE_CHARACTER = 0x40;
constexpr uint32_t CINE_MODE_RESOLVED = 0x80;

constexpr float CINE_DEFAULT_FOV = 1.308997f;
constexpr uint32_t CINE_SOUND_TYPES = 5;
constexpr uint32_t CINE_SOUND_CALLBACK_KEY = 0x9F04894D;
constexpr uint32_t CINE_SOUND_VALUE_KEY = 0x302FD00D;
// Scheduled events are refused past this many, and the repeats of one
// tag past CINE_MAX_REPEATS: two repeat events of one tag would otherwise
// double the events with every pass.
constexpr uint32_t CINE_MAX_SCHEDULED = 4096;
constexpr uint32_t CINE_MAX_REPEATS = 256;
// Bound characters (message 260) past this many are refused.
constexpr uint32_t CINE_MAX_CHARACTERS = 256;

struct CineAngle {
    float distance, yaw, pitch;
    uint32_t modeWord;
};

struct CineAngleKey {
    float time;
    uint32_t kind, mode;
    CineAngle angle;
};
struct CineFovKey {
    float time;
    uint32_t kind, mode;
    float fov;
    uint32_t b;
};
struct CineLookKey {
    float time;
    uint32_t kind, mode;
    uint32_t a, b, c;
    float point[3];
};
struct CineScheduled {
    float time;
    uint32_t kind, tag, a, b, c;
};

struct CinematicScript {
    CineScriptData data;
    uint32_t flags = 0;
    float savedVolumes[CINE_SOUND_TYPES] = {};

    float time = 0;
    CineAngle angle = {};
    float fov = CINE_DEFAULT_FOV;
    float lookAt[3] = {};
    float heightOffset = 0;
    CineAngle startAngle = {};
    float startFov = CINE_DEFAULT_FOV;
    float startLookAt[3] = {};

    // Front: the current keyframe.
    std::deque<CineAngleKey> angles;
    std::deque<CineFovKey> fovs;
    std::deque<CineLookKey> looks;
    std::deque<CineScheduled> scheduled;   // by time
    std::unordered_map<uint32_t, uint32_t> repeats;   // by tag
    bool scheduleFull = false;

    std::vector<uint32_t> boundTokens;
    std::vector<uint32_t> lipSyncAgents;
    std::vector<uintptr_t> sounds;
};

struct CinematicCliContext {
    uint32_t agent = 0;
    CinematicScript* script = nullptr;
    std::vector<uint8_t> bytes;
    bool bytesRefused = false;
};

CinematicCliContext* CinematicContext();
const CinematicCliServices& CineServices();
void CineBroadcast(uint32_t msgId, void* record);

// Playback (cinematicplay.cpp).
// The game camera's view as the script's camera and start state.
void CinePlayTakeCamera(CinematicScript* script);
void CinePlayGroup(CinematicScript* script, uint32_t group);
// Message 256: the playback empties and the camera goes to its start.
void CinePlaySkip(CinematicScript* script);
// Returns true when the cinematic should end now.
bool CinePlayUpdate(CinematicScript* script, float elapsed, float eye[3], float lookAt[3], float* fov,
                    uint32_t* flags);
// Stops the sounds and undoes what the script did to characters, sound and
// post-processing (the script's deletion).
void CinePlayRelease(CinematicScript* script);
// The repeat text the sound callback shows (empty: none); process-wide.
void CinePlayForgetRepeatText();
void CinePlaySoundCallback(uintptr_t);
