// The loading screen: the frame that covers every map change. The UI shell
// creates it as child 0 of the Game frame when the mission client announces
// a map change and tells it to leave (LD_FRAME_MSG_LEAVE) once the game
// view exists; the screen then fades out over LD_FRAME_FADE_SECONDS and
// destroys itself when the fade ends (the shell may destroy it earlier).
//
// It shows the map's name, a background picture (a still of the map itself
// when the player stays on the map already loaded, else the picture of the
// map's region), the download's progress with its texts, the game server's
// address and the standard bottom band. While it lives the download tracker
// runs in its loading-screen mode and the device's frame cap is 60.
//
// One loading screen at a time: a second one is the shell's own error
// (fatal). Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "game/mission/missionui.h"

#include <cstdint>

// The create parameter: a pointer to the map change's record, as the UI
// shell receives it with UI_MSG_MISSION_CONNECTING, read by position as
// {map id, reuse flag (the map being entered is the one loaded: show a
// still of it), tracking flag (the tracker shows no count of files left)}.
using LdFrameCreateParam = UiMsgMissionConnecting;

// Sent by the UI shell when the game is ready: the screen stops showing
// progress and fades out.
constexpr uint32_t LD_FRAME_MSG_LEAVE = 70;
constexpr float LD_FRAME_FADE_SECONDS = 1.5f;

// The children, by child code.
enum LdFrameChild : int32_t {
    LD_CHILD_HEADER = 0,       // header band art
    LD_CHILD_SERVER_IP = 1,    // "ServerIp": hidden until the address is known
    LD_CHILD_PROGRESS = 2,     // the download's percentage
    LD_CHILD_MISSION = 3,      // "Mission": the map's name
    LD_CHILD_PHASE = 4,        // what the download does now
    LD_CHILD_FILES = 5,        // files left, right-aligned with the bar
    LD_CHILD_BACKGROUND = 6,   // the picture behind everything
    LD_CHILD_BAND = 8,         // the bottom band art
};

// The frame classes of the screen and of its bottom band.
int32_t LdFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t LdFrameBandProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The loading screen's frame while one exists, else 0.
FrameId LdFrameGet();
