// The mission client's small per-map services that the game server drives:
// the mission clock (a countdown or a running time), the feat boards
// (fetched on demand and kept for a minute), the named server settings and
// up to 32 progress bars that fill at a server-given rate.
//
// Game context only.
#pragma once

#include <cstdint>

// The clock's value in ms: the time left of a countdown (0 once it ran out)
// or the time run of a clock that counts up. False and 0 without a clock.
bool MissionCliGetClockTime(uint32_t* value);

// A value of the server's settings (message 395), or def.
uint32_t MissionCliGetConfig(const char* name, uint32_t def);

// One entry of a feat board: the text and up to eight arguments.
constexpr uint32_t MISSION_FEAT_ARGUMENTS = 8;
struct MissionFeat {
    uint32_t category;
    uint32_t value;
    uint32_t board;
    uint32_t index;
    uint32_t value2;
    const char16_t* text;
    uint32_t argumentCount;
    const char16_t* arguments[MISSION_FEAT_ARGUMENTS];   // unused ones null
};
// Null when the board or the entry is missing.
const MissionFeat* MissionCliGetFeat(uint32_t category, uint32_t board, uint32_t index);
// Broadcasts UI_MSG_MISSION_FEATS_READY at once while the board completed
// less than a minute ago; otherwise asks the server (message 147).
void MissionCliRequestFeats(uint32_t category, uint32_t board);

constexpr uint32_t MISSION_PROGRESS_BARS = 32;
struct MissionCliProgressBar {
    uint32_t id;
    const char16_t* text;      // coded text or null
    const char16_t* tooltip;   // coded text or null
    int32_t orientation;
    float rate;                // fill change per second
    float fill;                // 0 to 1
    uint32_t colour1;
    uint32_t colour2;
};
// Every frame, with the frame's time: the bars fill at their rates.
void MissionCliUpdateProgressBars(float seconds);
// False and a zeroed record when no bar has the id. The texts are valid
// until the bar changes.
bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBar* out);
