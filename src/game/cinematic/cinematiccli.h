// The cinematic client: the game server sends a compiled cinematic script in
// chunks, starts it and names the groups of its events to play; the client
// drives the camera through keyframes, makes characters act, plays sounds,
// shows texts and screen effects and lets the player ask to skip. While a
// cinematic runs the map's streaming, the agent views, the downloads and
// the sound volumes are in a cinematic mode, restored at its end. State in
// the property context (slot 12).
//
// Game context only.
#pragma once

#include "game/cinematic/cinematicuimsg.h"

#include <cstdint>

// Its UI messages are in cinematicuimsg.h.

// Out flags of CinematicCliUpdate.
constexpr uint32_t CINEMATIC_UPDATE_ENDED = 0x1;
constexpr uint32_t CINEMATIC_UPDATE_LOOK_AT_MOVING = 0x2;

// Makes the client's property-context slot, with the cinematic agent
// definition (5) registered in every context made later. Start-up thread.
void CinematicCliRegister();
// The game channel's cinematic messages (105 sent, 256-263 received).
void CinematicMsgRegister();
struct MsgConn;
using CinematicMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void CinematicCliSetMsgConn(MsgConn* conn, CinematicMsgSendFunc send);

bool CinematicCliIsRunning();
// One frame of the playback: the camera's eye, look-at and field of view
// (radians) and CINEMATIC_UPDATE_* flags. Without a script the flags say
// ended and the points are left as they are.
void CinematicCliUpdate(float elapsed, float eye[3], float lookAt[3], float* fov, uint32_t* flags);
// The skip button: asks the server to skip (message 105) while a script
// exists.
void CinematicCliRequestSkip();
// The game connection ended: a running script ends without a UI message,
// and the received bytes and the cinematic agent are forgotten.
void CinematicCliGameDisconnected();
// The game was left: as a lost connection.
void CinematicCliOnGameLeft();
// The cinematic agent (definition 5), 0 when none.
uint32_t CinematicCliGetAgent();

// What a test puts behind the calls above; null members answer as the
// module. Null removes the fake.
struct CinematicCliFake {
    void (*onGameLeft)();
};
void CinematicCliSetFake(const CinematicCliFake* fake);
