// Alert windows: a problem found before the game's own interface can draw
// anything (above all graphics-driver and device problems at start-up), told
// in a small window of the program's own with a message, an optional second
// message, a help link and one or two buttons. The texts are built-in, so
// they exist in the user's language without any download.
//
// Each call builds its window, runs a modal loop on the calling thread
// (which pumps its own messages) and destroys the window before it returns;
// nothing survives between alerts.
#pragma once

#include <cstdint>

constexpr uint32_t ALERT_WIDTH = 600;
constexpr uint32_t ALERT_HEIGHT = 200;

// Built-in texts of the alerts (ConstTextEmbGet): the title, the two
// buttons of the question, the one button of the notice; and the messages
// and help links of the start-up graphics checks.
constexpr uint32_t ALERT_TEXT_TITLE = 52;
constexpr uint32_t ALERT_TEXT_YES = 53;
constexpr uint32_t ALERT_TEXT_NO = 54;
constexpr uint32_t ALERT_TEXT_OK = 55;

// The one-button alert: returns when the player presses its button or
// closes the window.
void AlertShow(const char16_t* message, uint32_t helpLinkId);
// The two-button alert: true when the player chose the first button (text
// 53), false for the second (text 54) or when the window was closed.
bool AlertAsk(const char16_t* message, const char16_t* secondMessage, uint32_t helpLinkId);
