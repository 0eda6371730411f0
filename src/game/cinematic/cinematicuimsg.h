// The cinematic client's UI messages and their records: the letterbox, the
// game view and the game camera read them (ui/uimsg.h lists them with the
// rest). Records of 32-bit fields unless named; words that hold a pointer
// are pointer-sized.
#pragma once

#include <cstdint>

// Skip votes {voted, total} (the letterbox calls it _SKIP_COUNT).
constexpr uint32_t UI_MSG_CINEMATIC_SKIP_VOTES = 0x10000074;
struct UiMsgCinematicSkipVotes {
    uint32_t voted;
    uint32_t total;
};
// A cinematic starts: value 0 started at once, 1 a script the server sent.
constexpr uint32_t UI_MSG_CINEMATIC_START = 0x10000075;
// Subtitles (the letterbox calls it _SUBTITLE).
constexpr uint32_t UI_MSG_CINEMATIC_TEXT = 0x10000076;
struct UiMsgCinematicText {
    const char16_t* codedText;
    uint32_t milliseconds;
};
// Captions: a title and a line under it (the letterbox's _CAPTION).
constexpr uint32_t UI_MSG_CINEMATIC_TITLE = 0x10000077;
struct UiMsgCinematicTitle {
    const char16_t* codedText;
    const char16_t* codedSubText;
    uint32_t milliseconds;
};
constexpr uint32_t UI_MSG_CINEMATIC_END = 0x10000079;
// No skipping (the letterbox's _SKIP_OFF); no record.
constexpr uint32_t UI_MSG_CINEMATIC_NO_SKIP = 0x1000007A;
constexpr uint32_t UI_MSG_CINEMATIC_FADE_IN = 0x1000007B;
struct UiMsgCinematicFadeIn {
    float seconds;
};
// A colour fade (the letterbox's _FADE_OUT).
constexpr uint32_t UI_MSG_CINEMATIC_FADE = 0x1000007C;
struct UiMsgCinematicFade {
    float seconds;
    uint32_t argb;   // A, R, G, B from high to low
    uint32_t mode;   // the blend mode of the colour layer
};

// The view query: the game view hands it to the game camera, which fills
// the three points it is given (GmCamQueryView); unanswered, they stay as
// the sender set them.
constexpr uint32_t UI_MSG_CAMERA_QUERY = 0x1000006E;
struct UiMsgCameraQuery {
    float* eye;      // 3 floats
    float* fov;      // radians
    float* lookAt;   // 3 floats
};
// A camera shake: amplitude and seconds (the character client sends it
// too, under CharWorldUi's name).
constexpr uint32_t UI_MSG_CAMERA_SHAKE = 0x10000070;
struct UiMsgCameraShake {
    float amplitude;
    float seconds;
};
// A swaying shake: its two strengths and seconds (the game view hands it to
// the camera as three floats).
constexpr uint32_t UI_MSG_CAMERA_SHAKE_WAVE = 0x10000071;
struct UiMsgCameraShakeWave {
    float a;
    float b;
    float seconds;
};
